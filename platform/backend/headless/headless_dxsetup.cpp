/*
 * Answers the DirectX query and set-up call from the options or from a test's values, and only
 * records and logs what was asked. setDirectX puts the test's values first until resetDirectX,
 * which also empties the record.
 */
#include "platform/backend/headless/headless_dxsetup.h"

#include <cstdio>

#include "platform/backend.h"

namespace plat::headless {

namespace {
bool gSet = false;  // a test's answers instead of the command line's
bool gNeeded = false;
int gResult = 0;
std::vector<uint32_t> gCalls;
int gRestarts = 0;
}  // namespace

bool directXNeeded() { return gSet ? gNeeded : options().dxNeeded; }

int directXSetup(uint32_t flags) {
  gCalls.push_back(flags);
  std::fprintf(stderr, "directx setup %X\n", unsigned(flags));
  return gSet ? gResult : options().dxResult;
}

void restartRequested() {
  gRestarts++;
  std::fprintf(stderr, "restart requested\n");
}

void setDirectX(bool needed, int result) {
  // From here even false and 0 override the options.
  gSet = true;
  gNeeded = needed;
  gResult = result;
}
const std::vector<uint32_t>& directXCalls() { return gCalls; }
int restartRequests() { return gRestarts; }
void resetDirectX() {
  gSet = false;
  gNeeded = false;
  gResult = 0;
  gCalls.clear();
  gRestarts = 0;
}

}  // namespace plat::headless
