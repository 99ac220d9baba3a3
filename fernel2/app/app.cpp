/*
 * Runs the game's window, message loop and shutdown. GMwinMain refuses a second instance, sets up
 * folders and window, starts the game, then dispatches messages and runs a frame whenever the
 * queue is empty and the pacing finds one due. The window procedure passes activation on to the
 * input devices, while a timer posts wake-up messages to the same window. Closing, destroying and
 * a refused start share one release step, guarded by gmResourcesHeld so that its work is done
 * once. Scripted runs can also choose a start mode and save slot, trace passes and write out the
 * final state.
 */
#include "fernel2/app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "fernel2/app/pace.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/gmstate.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "services/lang.h"
#include "services/reg.h"

// 1 from a successful GMinit until the release; palette messages are ignored outside that time.
uint32_t gmStarted;
uint32_t gmResourcesHeld = 1;
uintptr_t gmHook;
uint32_t gmTimerId;
uint32_t gmTimerPeriod;
char gmExePath[GM_PATH];
char gmExeFolder[GM_PATH];
uint32_t gmLanguage;
char gmDroppedFile[GM_PATH];
// Rises only when releaseOnce really releases, not when it finds nothing held.
uint32_t gmReleaseCount;
GmRunOptions gmRunOptions;

namespace {
constexpr const char* kClass = "TALVERO_GAME";
constexpr const char* kTitle = "FernelQuorra2nd";
constexpr uint32_t kLoopPeriod = 2;  // the clock resolution the loop asks for
// Set only when timeBeginPeriod succeeded, because Windows expects each begin to be matched by one
// timeEndPeriod.
bool gPeriodBegun;

// Cuts a path that is too long and always terminates the result; dst must hold GM_PATH characters.
void copyPath(char* dst, const char* src) { std::snprintf(dst, GM_PATH, "%s", src); }

// Hook off, then the game's resources; once, by WM_CLOSE or else by WM_DESTROY.
void releaseOnce() {
  if (!gmResourcesHeld) return;
  gmStarted = 0;
  if (gmHook) plat::unhookKeyboard(gmHook);
  gmHook = 0;
  GMshutdown();
  gmReleaseCount++;
  gmResourcesHeld = 0;
}

// The timer fires once, so GMtimerProc has to arm it again each time to keep it going.
void armTimer() { gmTimerId = plat::timeSetEvent(gmTimerPeriod, 0, GMtimerProc, 0, plat::TIME_ONESHOT); }

void reapplyPalette() {
  if (gmStarted != 1) return;
  DGLattachedPalette(DGL_PRIMARY);
  plat::invalidateWindow(gmWindow);
  plat::updateWindow(gmWindow);
}

FILE* gTrace;
uint32_t gTracePass;

// The passes of a frame whose drawing the pacing skipped are marked.
void tracePass() {
  std::fprintf(gTrace, "pass %u%s\n%s", ++gTracePass, gmLogicOnly ? " logic-only" : "", GMactorLines().c_str());
}

// A scripted run's start: the mode to set up first, the save to load, the trace.
void applyRunOptions() {
  // A negative number means the option was not given and leaves the current mode alone.
  if (gmRunOptions.startMode >= 0) gmMode = uint32_t(gmRunOptions.startMode);
  if (gmRunOptions.loadSlot >= 0) gmLoadChoice = uint32_t(gmRunOptions.loadSlot);
  if (!gmRunOptions.trace.empty() && !gTrace) {
    gTrace = std::fopen(gmRunOptions.trace.c_str(), "w");
    if (!gTrace) std::perror(gmRunOptions.trace.c_str());
    gTracePass = 0;
    // Stays null when the trace file could not be opened, because tracePass writes to gTrace
    // without testing it.
    gmPassHook = gTrace ? tracePass : nullptr;
  }
}

// A scripted run's end: the trace closed, the state written.
void finishRun() {
  if (gTrace) std::fclose(gTrace);
  gTrace = nullptr;
  gmPassHook = nullptr;
  const std::string& out = plat::options().stateOut;
  if (out.empty()) return;
  std::string text = GMstateText();
  FILE* f = std::fopen(out.c_str(), "w");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered text may reach the disk only on closing, so a full disk can first show here.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::perror(out.c_str());
}

// Runs the frame the pacing asks for; false when none was due.
bool paceFrame() {
  int flag = GMframeDecision(plat::timeGetTime());
  if (flag == GM_NO_FRAME) return false;
  // --frames counts the game's frames: a mode that draws nothing still ends the run.
  plat::countProgramFrame();
  GMframe(flag);
  bltPollCube();
  return true;
}
}  // namespace

// Takes the three run options and their values out of args and leaves the others in order. On an
// error args is unchanged, since it is replaced only at the end, but options read before the error
// are already stored.
bool GMtakeRunOptions(std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    int64_t* number = a == "--start-mode" ? &gmRunOptions.startMode : a == "--load-slot" ? &gmRunOptions.loadSlot : nullptr;
    if (!number && a != "--trace") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      *error = a + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    if (!number) {
      gmRunOptions.trace = v;
      continue;
    }
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // Trailing text such as 12x stops at x and is refused. The upper limit lets applyRunOptions
    // cast to 32 bits without loss, and it also catches numbers too large for strtoll, which
    // returns its maximum for them.
    if (v.empty() || *end || n < 0 || n > 0xFFFFFFFFll) {
      *error = a + " needs a number, not '" + v + "'";
      return false;
    }
    *number = n;
  }
  args = rest;
  return true;
}

std::string GMstateText() {
  std::string s = GMvarLines(gsqGame.vars, 4096, 2048);
  // The extra 32 characters hold the name, the equals sign and the newline beside a path of full
  // length.
  char line[GM_PATH + 32];
  const struct {
    const char* name;
    uint32_t value;
  } kApp[] = {{"gmStarted", gmStarted}, {"gmResourcesHeld", gmResourcesHeld}, {"gmLanguage", gmLanguage},
              {"gmSkipCount", gmSkipCount}, {"gmLateness", gmLateness}};
  for (const auto& n : kApp) {
    std::snprintf(line, sizeof line, "%s = %u\n", n.name, n.value);
    s += line;
  }
  for (const auto& t : {std::pair<const char*, const char*>{"gmExePath", gmExePath}, {"gmExeFolder", gmExeFolder}}) {
    std::snprintf(line, sizeof line, "%s = %s\n", t.first, t.second);
    s += line;
  }
  return s + GMglobalLines() + GMactorLines();
}

// Raises the device minimum to at least 17, but the device maximum wins: a minimum of 1 gives 17,
// 20 gives 20, and a maximum of 10 gives 10.
uint32_t GMtimerPeriodFor(uint32_t periodMin, uint32_t periodMax) {
  uint32_t p = periodMin < 17 ? 17 : periodMin;
  return p < periodMax ? p : periodMax;
}

int GMinitEnvironment() {
  copyPath(gmExePath, plat::moduleFileName().c_str());
  copyPath(gmExeFolder, gmExePath);
  // Cuts at the last backslash, so C:\GAME\A.EXE becomes C:\GAME. Index 0 is not tested, so the
  // folder never becomes empty through this cut.
  for (size_t i = std::strlen(gmExeFolder); i-- > 1;)
    if (gmExeFolder[i] == '\\') {
      gmExeFolder[i] = 0;
      break;
    }
  plat::setCurrentDir(gmExeFolder);
  uint32_t size = GM_PATH;
  if (!REGgetSavePath(kTitle, gmSaveFolder, &size)) {
    copyPath(gmSaveFolder, (std::string(gmExeFolder) + "\\savedata").c_str());
    // On the disc itself nothing can be saved.
    if (FLDdriveType(gmSaveFolder) == 3) gmSaveFolder[0] = 0;
  }
  // GMwinMain has already copied the command line here, so a folder given there takes precedence
  // over the stored setting.
  if (!gmPrevSaveFolder[0]) {
    // Set again because the first lookup received its address and may have changed it.
    size = GM_PATH;
    if (!REGgetSavePathAt("Software\\Talvero\\Gramport24\\FernelQuorra1st", gmPrevSaveFolder, &size))
      gmPrevSaveFolder[0] = 0;
  }
  gmLanguage = SYSgetLanguage();
  gsqGame.words[0] = gmLanguage;
  return 1;
}

bool GMcreateWindow(void* /*instance*/, int show) {
  plat::WindowClass c;
  c.name = kClass;
  c.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
  c.proc = GMwndProc;
  c.iconId = 32512;
  plat::registerClass(c);
  // The extra size makes up for the negative origin: -2 + width + 2 ends exactly at the right edge
  // of the screen, and the bottom edge works the same way.
  gmWindow = plat::createWindow(0, kClass, kTitle, plat::WS_POPUP, -2, -32, plat::screenWidth() + 2,
                                plat::screenHeight() + 32, plat::Hwnd::None);
  if (gmWindow == plat::Hwnd::None) return false;
  plat::dragAcceptFiles(gmWindow, true);
  plat::showWindow(gmWindow, show);
  plat::updateWindow(gmWindow);
  return true;
}

// A case that returns has dealt with the message; one that breaks still goes to defWindowProc. For
// WM_CLOSE that default destroys the window, which brings WM_DESTROY.
plat::LResult GMwndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  using namespace plat;
  switch (message) {
    case WM_ACTIVATE:
      gmActive = wParam != 0;
      INPactiveMouse(int(gmActive));
      INPactiveKeyboard(int(gmActive));
      INPactiveJoystick(int(gmActive));
      if (wParam == 0) {
        setFocus(gmWindow);
        return 0;
      }
      break;
    case WM_CLOSE:
      releaseOnce();
      break;
    case WM_DESTROY:
      // Timer and clock period end before the resources go. After WM_CLOSE the release below finds
      // nothing held and does nothing.
      if (gmTimerId) timeKillEvent(gmTimerId);
      gmTimerId = 0;
      if (gPeriodBegun) timeEndPeriod(kLoopPeriod);
      gPeriodBegun = false;
      releaseOnce();
      // The 1 travels as the wParam of WM_QUIT and becomes the result of GMwinMain.
      postQuitMessage(1);
      return 0;
    case WM_SETCURSOR:
      // Tells Windows that the cursor is dealt with, so it does not set the class cursor.
      return 1;
    case WM_KEYDOWN:
      if (wParam == WParam(VK_F8)) {
        setCurrentDir(gmExeFolder);
        DGLcapture(DGL_BACK);
      }
      break;
    case WM_SYSCOMMAND: {
      // The screen saver keeps its default handling (the desktop's saver still runs).
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) break;
      LResult r = defWindowProc(w, message, wParam, lParam);
      // The default handling of a close command can destroy the window, so the mouse is set again
      // only if the window still exists.
      if (isWindow(w)) INPactiveMouse(int(gmActive));
      return r;
    }
    // Menus and window moves run their own message loop; the mouse is let go meanwhile and taken
    // back on exit only if the window is active and not minimised.
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      gmActive = 0;
      INPactiveMouse(0);
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      gmActive = activeWindow() == w && !isIconic(w);
      INPactiveMouse(int(gmActive));
      break;
    case WM_DROPFILES:
      copyPath(gmDroppedFile, dragQueryFile(wParam, 0).c_str());
      dragFinish(wParam);
      break;
    case WM_QUERYNEWPALETTE:
      reapplyPalette();
      break;
    case WM_PALETTECHANGED:
      // The window that changed the palette gets this message too, and answering its own change
      // could repeat without end.
      if (Hwnd(wParam) != w) reapplyPalette();
      break;
    case WM_USER:
      INPactiveMouse(int(gmActive));
      break;
    default:
      break;
  }
  return defWindowProc(w, message, wParam, lParam);
}

// Returning 1 swallows a key, while passing it on lets it reach the window. Tab is swallowed only
// with Alt, and Escape only with Ctrl or Alt, so both still work alone.
plat::LResult GMkeyboardHook(int code, plat::WParam vk, plat::LParam lParam) {
  using namespace plat;
  // Windows requires negative codes to be passed on unprocessed.
  if (code < 0) return callNextKeyboardHook(gmHook, code, vk, lParam);
  // Bit 29 of a keyboard message's lParam is set while Alt is held.
  bool alt = (uint32_t(lParam) >> 29) & 1;
  bool ctrl = (getAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (int(vk)) {
    case VK_TAB:
      if (alt) return 1;
      break;
    case VK_ESCAPE:
      if (ctrl || alt) return 1;
      break;
    // Print Screen is swallowed; the host clipboard holds the user's own data and
    // no picture of the game, so it is left alone.
    case VK_SNAPSHOT:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_F1:
      return 1;
    default:
      break;
  }
  return callNextKeyboardHook(gmHook, code, vk, lParam);
}

void GMtimerProc(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  armTimer();
  plat::Msg m;
  // Looks without removing and posts only when no wake-up is waiting, so they do not pile up while
  // a long frame keeps the loop busy.
  if (!plat::peekMessage(m, gmWindow, plat::WM_USER, plat::WM_USER, plat::PM_NOREMOVE))
    plat::postMessage(gmWindow, plat::WM_USER, 0, 0);
}

int GMwinMain(void* instance, void* prevInstance, const char* cmdLine, int show) {
  if (prevInstance || plat::findWindow(kClass, "") != plat::Hwnd::None) return 0;
  gmInstance = instance;
  // Setting these again lets a second call in the same process start from the same state as the
  // first.
  gmStarted = 0;
  gmResourcesHeld = 1;
  gmHook = 0;
  gmTimerId = 0;
  gPeriodBegun = false;
  // Must come before GMinitEnvironment, which looks up the folder only when this is empty.
  copyPath(gmPrevSaveFolder, cmdLine ? cmdLine : "");
  GMinitEnvironment();
  if (!GMcreateWindow(instance, show)) return 0;
  ENMinstall();
  if (!GMinit()) return 0;
  applyRunOptions();
  gmStarted = 1;
  gmHook = plat::hookKeyboard(GMkeyboardHook);
  plat::TimeCaps caps;
  if (!plat::timeGetDevCaps(caps)) {
    // Nothing of the game may stay behind the refused start.
    releaseOnce();
    plat::destroyWindow(gmWindow);
    return 0;
  }
  gmTimerPeriod = GMtimerPeriodFor(caps.periodMin, caps.periodMax);
  gPeriodBegun = plat::timeBeginPeriod(kLoopPeriod);
  armTimer();
  GMresetPacing(plat::timeGetTime());
  plat::Msg m;
  while (true) {
    // Waiting messages come before frames: the continue empties the queue before paceFrame is
    // asked again.
    if (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE)) {
      // getMessage returns false for WM_QUIT and leaves it in m, whose wParam is returned at the
      // end.
      if (!plat::getMessage(m, plat::Hwnd::None, 0, 0)) break;
      plat::translateMessage(m);
      plat::dispatchMessage(m);
      continue;
    }
    // Idle: a frame when one is due, else sleep until it is or a message comes.
    if (!paceFrame()) plat::waitMessageUntil(GMnextFrameTime());
  }
  finishRun();
  return int(m.wParam);
}
