#include "platform/dxsetup.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/debug.h"

namespace plat {

namespace {
bool gSet = false;  // a test's answers instead of the command line's
bool gNeeded = false;
int gResult = 0;
std::vector<uint32_t> gCalls;
int gRestarts = 0;

bool needed() { return gSet ? gNeeded : options().dxNeeded; }
int result() { return gSet ? gResult : options().dxResult; }
}  // namespace

int directXVersion(uint32_t* first, uint32_t* second) {
  bool missing = backendOps().scripted && needed();
  if (first) *first = missing ? 0 : 1;
  if (second) *second = 0;
  return 1;
}

int directXSetup(Hwnd, const std::string&, uint32_t flags) {
  if (!backendOps().scripted) return 0;
  gCalls.push_back(flags);
  std::fprintf(stderr, "directx setup %X\n", unsigned(flags));
  return result();
}

void requestRestart() {
  gRestarts++;
  if (backendOps().scripted) std::fprintf(stderr, "restart requested\n");
  else debugOut("restart requested");
}

namespace headless {
void setDirectX(bool needed, int result) {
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
}  // namespace headless

}  // namespace plat
