/*
 * Shields the menu window during long operations by swapping its window procedure for one that
 * swallows close requests and Esc. A nesting count puts the guard on at the first INSbeginBusy and
 * takes it off at the matching last INSendBusy, so calls must come in pairs.
 */
#include "menu/insbusy.h"

#include "menu/mnustate.h"
#include "platform/window.h"

namespace {

constexpr plat::WParam kVK_ESCAPE = 0x1B;

// While a copy pumps messages the menu cannot be closed under it: its window takes
// no Esc and no close, and a quit the pump takes is posted again afterwards.
int gCopyDepth = 0;
plat::Hwnd gGuarded = plat::Hwnd::None;
plat::WndProc gMenuProc = nullptr;
bool gQuitTaken = false;
int gQuitCode = 0;

plat::LResult guardProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  // The low four bits of a system command are used by Windows itself, hence the mask before
  // comparing with SC_CLOSE.
  if (message == plat::WM_CLOSE || (message == plat::WM_KEYDOWN && wParam == kVK_ESCAPE) ||
      (message == plat::WM_SYSCOMMAND && (wParam & 0xFFF0) == plat::SC_CLOSE))
    return 0;
  return gMenuProc ? gMenuProc(w, message, wParam, lParam) : plat::defWindowProc(w, message, wParam, lParam);
}

}  // namespace

void INSbeginBusy() {
  if (gCopyDepth++ > 0) return;
  gQuitTaken = false;
  gGuarded = MNUstate().window;
  // Stays null without a menu window; INSendBusy then has nothing to put back.
  gMenuProc = plat::isWindow(gGuarded) ? plat::setWindowProc(gGuarded, guardProc) : nullptr;
}

void INSendBusy() {
  // An end without a begin is ignored, keeping the count from going below 0.
  if (gCopyDepth == 0 || --gCopyDepth > 0) return;
  if (gMenuProc && plat::isWindow(gGuarded)) plat::setWindowProc(gGuarded, gMenuProc);
  gMenuProc = nullptr;
  if (gQuitTaken) plat::postQuitMessage(gQuitCode);
  gQuitTaken = false;
}

void INSholdQuit(int code) {
  if (gCopyDepth == 0) {
    plat::postQuitMessage(code);
    return;
  }
  gQuitTaken = true;
  gQuitCode = code;
}

void INSpumpMessages(int most) {
  plat::Msg m;
  for (int n = 0; (most < 0 || n < most) && plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE); n++) {
    if (m.message == plat::WM_QUIT) {
      INSholdQuit(int(m.wParam));
      continue;
    }
    plat::translateMessage(m);
    plat::dispatchMessage(m);
  }
}
