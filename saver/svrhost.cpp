/*
 * Turns an argument text into a run and an exit code. The text picks a mode; the password and
 * settings modes return without a saver window, the other two register the class, make the window
 * and pump messages until the quit message. A timer message is the unit of work: input is taken,
 * the message dispatched, the drawing presented and the trace written, in that order. SVRdefProc
 * shares the full-screen flag and the first cursor position with SVRhostMain, which sets the flags
 * before the window exists.
 */
#include "saver/svrhost.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "saver/svr.h"
#include "saver/svrpanel.h"
#include "saver/svrwalk.h"

namespace {

const char* const kClass = "WindowsScreenSaverClass";
constexpr int kPreviewW = 152, kPreviewH = 112;
bool gFullScreen = false;
// Set by the first mouse move of a run; until then gFirstX and gFirstY hold nothing usable.
bool gSeen = false;
int32_t gFirstX = 0, gFirstY = 0;

}  // namespace

// Only the first non-blank characters count, and of a switch only its letter: "/saver" reads as
// 's'. A lone "/" or a text without a mark leaves the loop and opens the settings.
SvrMode SVRparseMode(const std::string& cmdLine) {
  for (size_t i = 0; i < cmdLine.size(); i++) {
    char c = cmdLine[i];
    if (c == ' ' || c == '\t') continue;
    if ((c != '/' && c != '-') || i + 1 >= cmdLine.size()) break;
    switch (std::tolower(static_cast<unsigned char>(cmdLine[i + 1]))) {
      case 's': return SvrMode::Saver;
      case 'p': return SvrMode::Preview;
      case 'a': return SvrMode::Password;
      default: return SvrMode::Configure;
    }
  }
  return SvrMode::Configure;
}

uint64_t SVRpreviewParent(const std::string& cmdLine) {
  size_t at = 0;
  while (at < cmdLine.size() && (cmdLine[at] == ' ' || cmdLine[at] == '\t')) at++;
  if (at + 1 >= cmdLine.size() || (cmdLine[at] != '/' && cmdLine[at] != '-') ||
      std::tolower(static_cast<unsigned char>(cmdLine[at + 1])) != 'p')
    return 0;
  at += 2;
  while (at < cmdLine.size() && (cmdLine[at] == ' ' || cmdLine[at] == '\t' || cmdLine[at] == ':')) at++;
  uint64_t n = 0;
  // The bound is tested before each digit, so n ends below about 1.1e13 and cannot wrap; an
  // overlong number just stops being read.
  for (; at < cmdLine.size() && cmdLine[at] >= '0' && cmdLine[at] <= '9' && n < (uint64_t(1) << 40); at++)
    n = n * 10 + uint64_t(cmdLine[at] - '0');
  return n;
}

plat::LResult SVRdefProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::WM_DESTROY:
      plat::postQuitMessage(0);
      return 0;
    case plat::WM_SETCURSOR:
      // No class cursor: answered, the cursor is hidden over the saver.
      if (gFullScreen) return 1;
      break;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
      // Posted, not sent, so the window outlives the handling of this message.
      if (gFullScreen) plat::postMessage(w, plat::WM_CLOSE, 0, 0);
      return 0;
    case plat::WM_MOUSEMOVE: {
      if (!gFullScreen) break;
      // The halves are signed: 0xFFFF is -1, a point just left of or above the client area.
      int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
      // Moves are measured from the first position, not the previous one, so a slow drift adds up.
      // First seen at x 100, 103 keeps the saver running and 104 closes it.
      if (!gSeen) {
        gSeen = true;
        gFirstX = x;
        gFirstY = y;
      } else if (std::abs(x - gFirstX) > 3 || std::abs(y - gFirstY) > 3) {
        plat::postMessage(w, plat::WM_CLOSE, 0, 0);
      }
      return 0;
    }
    case plat::WM_ACTIVATE:
      if (gFullScreen && (wParam & 0xFFFF) == plat::WA_INACTIVE) plat::postMessage(w, plat::WM_CLOSE, 0, 0);
      break;
    case plat::WM_ACTIVATEAPP:
      if (gFullScreen && wParam == 0) plat::postMessage(w, plat::WM_CLOSE, 0, 0);
      break;
    case plat::WM_CLOSE:
      // Destroying leads to WM_DESTROY above, whose quit message ends the host's loop.
      plat::destroyWindow(w);
      return 0;
    default:
      break;
  }
  return plat::defWindowProc(w, message, wParam, lParam);
}

std::string SVRtraceLines(uint32_t tick) {
  std::string out;
  for (int list = 0; list < 2; list++)
    for (TaskRecord* r = TSKhead(list)->next; r && r != TSKtail(list); r = r->next) {
      const SvrTask& t = SVRtask(r);
      char line[200];
      std::snprintf(line, sizeof line, "tick %u list %d x %d y %d scale %u seq %u steps %u state %s\n", tick, list,
                    t.x, t.y, t.scale, t.seq, t.steps, SVRstateName(r->callback));
      out += line;
    }
  return out;
}

int SVRhostMain(const std::string& cmdLine, const SvrHostRun& run) {
  RegisterDialogClasses(nullptr);
  SvrMode mode = SVRparseMode(cmdLine);
  if (mode == SvrMode::Password) {
    std::printf("Frnquo: no password is kept, so there is none to change\n");
    return 0;
  }
  if (mode == SvrMode::Configure) {
    plat::dialogBox(SVRdialogTemplate(), plat::Hwnd::None, ScreenSaverConfigureDialog);
    return 0;
  }
  // Set before the window is made, since creating it can already send messages that end up in
  // SVRdefProc. gSeen is cleared because one process may run the host more than once.
  gFullScreen = mode == SvrMode::Saver;
  gSeen = false;
  svrDefProc = SVRdefProc;
  // A run that failed to make its window returns with the class still registered, so an old one is
  // dropped first.
  plat::unregisterClass(kClass);
  if (!plat::registerClass({kClass, plat::CS_HREDRAW | plat::CS_VREDRAW, ScreenSaverProc, 0, false})) {
    std::fprintf(stderr, "Frnquo: the window class cannot be registered\n");
    return 1;
  }
  int w = gFullScreen ? plat::screenWidth() : kPreviewW, h = gFullScreen ? plat::screenHeight() : kPreviewH;
  svrClient = {0, 0, w, h};
  // A preview given a window of the system's that is there draws inside it (its
  // picture scaled to that window) and ends with it; else it has a window of its own.
  uint64_t host = mode == SvrMode::Preview ? SVRpreviewParent(cmdLine) : 0;
  bool inside = plat::hostWindowExists(host);
  uint32_t style = gFullScreen ? plat::WS_POPUP | plat::WS_VISIBLE
                   : inside    ? plat::WS_POPUP
                               : plat::WS_OVERLAPPED | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_VISIBLE;
  // The preview's picture is the client area: its frame goes around it.
  plat::WinRect outer{0, 0, w, h};
  if (!gFullScreen && !inside) plat::adjustWindowRect(outer, style);
  plat::Hwnd win = plat::createWindow(0, kClass, kSvrDescription, style, 0, 0, outer.right - outer.left,
                                      outer.bottom - outer.top, plat::Hwnd::None);
  if (win == plat::Hwnd::None) {
    std::fprintf(stderr, "Frnquo: the saver's window cannot be made\n");
    return 1;
  }
  plat::setWindowImageSize(win, w, h);
  if (inside) {
    plat::embedWindow(win, host);
    plat::showWindow(win, plat::SW_SHOW);
  }
  if (gFullScreen && !plat::options().windowed) plat::setWindowFullScreen(win, true);
  plat::inputStart();
  // A trace file that cannot be opened leaves null here, and the run goes on untraced.
  FILE* trace = run.traceFile.empty() ? nullptr : std::fopen(run.traceFile.c_str(), "wb");
  uint32_t ticks = 0;
  plat::Msg m;
  while (plat::getMessage(m, plat::Hwnd::None, 0, 0)) {
    bool tick = m.message == plat::WM_TIMER;
    // The background is erased as the first tick begins: every frame shown is a tick's
    // drawing (the tick copies the whole back buffer over the black anyway).
    if (tick && ticks == 0) plat::sendMessage(win, plat::WM_ERASEBKGND, 0, 0);
    // A tick is a frame of the input track, taken before the tick runs.
    if (tick) plat::inputFrame();
    plat::translateMessage(m);
    plat::dispatchMessage(m);
    // A tick whose handling destroyed the window is neither counted nor traced.
    if (!tick || !plat::isWindow(win)) continue;
    ticks++;
    // The tick ends with its drawing on the screen, before the window may close.
    plat::presentIfChanged();
    if (trace) std::fputs(SVRtraceLines(ticks).c_str(), trace);
    // A negative limit never closes the window. With a limit of 3 it goes after the third tick;
    // the loop then runs on to the quit message, whose wParam is the exit code.
    if (run.ticks >= 0 && int64_t(ticks) >= run.ticks) plat::destroyWindow(win);
  }
  if (trace) std::fclose(trace);
  plat::inputStop();
  plat::unregisterClass(kClass);
  return int(m.wParam);
}
