/*
 * Passes the set-up call and the restart request to the backend, and turns its directXNeeded
 * answer into the version query's bit 0.
 */
#include "platform/dxsetup.h"

#include "platform/backendops.h"

namespace plat {

int directXVersion(uint32_t* first, uint32_t* second) {
  if (first) *first = backendOps().directXNeeded() ? 0 : 1;
  if (second) *second = 0;
  return 1;
}

int directXSetup(Hwnd, const std::string&, uint32_t flags) { return backendOps().directXSetup(flags); }

void requestRestart() { backendOps().restartRequested(); }

}  // namespace plat
