#pragma once
// The drives' free and total space as a scripted run or a test fixes it.
#include <cstdint>

namespace plat {

namespace headless {
// Fixes what diskSpace reports for a drive (a test of the install size checks).
void setDiskSpace(char letter, uint64_t freeBytes, uint64_t totalBytes);
void clearDiskSpace();
}  // namespace headless

}  // namespace plat
