/*
 * Hands the fixed sizes on to the drive code, and keeps none itself.
 */
#include "platform/backend/headless/headless_drives.h"

#include "platform/drives.h"

namespace plat::headless {

void setDiskSpace(char letter, uint64_t freeBytes, uint64_t totalBytes) { fixDiskSpace(letter, freeBytes, totalBytes); }
void clearDiskSpace() { clearFixedDiskSpace(); }

}  // namespace plat::headless
