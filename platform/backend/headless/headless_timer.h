#pragma once
// The timer device's range as a test sets it.
#include <cstdint>

namespace plat {

namespace headless {
// The device's range, or a device that fails.
void setTimerCaps(uint32_t periodMin, uint32_t periodMax, bool works = true);
}  // namespace headless

}  // namespace plat
