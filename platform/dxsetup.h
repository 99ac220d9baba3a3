#pragma once
// The DirectX set-up component: its version query and its set-up call, and the
// request to restart the system that a finished set-up may end with.
//
// There is nothing to set up on this system: the query reports DirectX present and
// the call does nothing and returns 0. Headless, --dx-needed makes the query report
// that set-up is needed and --dx-result N gives the call's result; each call is
// logged on standard error as "directx setup FLAGS" (hexadecimal). A restart is only
// recorded, never performed: a "restart requested" line (standard error headless, the
// debug log on the real backend).
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

// The version query: bit 0 of *first is set when nothing needs setting up.
int directXVersion(uint32_t* first, uint32_t* second);
// The set-up call on a source folder with a flag word: 0 done, 1 done and a restart
// is needed, anything else failure.
int directXSetup(Hwnd owner, const std::string& sourceFolder, uint32_t flags);
void requestRestart();

}  // namespace plat
