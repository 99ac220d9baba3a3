/*
 * Carries the disc menu from its start-up checks to its exit code; the loop, the frame and the
 * window procedure share one state object, g. MNUmain refuses or asks first, then makes the
 * window, then starts the engine, and only then sets running, which painting and MNUframe check
 * before they touch the graphics. MNUframeStep adds elapsed time to the accumulator, and MNUframe
 * spends it on a tick before it draws. The loop ends through the window's destroy message, which
 * shuts the engine down if closing has not done so yet and posts the quit code that MNUmain
 * returns.
 */
#include "menu/mnu.h"

#include <cstdio>
#include <cstring>

#include "engine/bld.h"
#include "engine/inp.h"
#include "menu/amv.h"
#include "menu/grpdraw.h"
#include "menu/grpspr.h"
#include "menu/inpmenu.h"
#include "menu/insdx.h"
#include "menu/mnupage.h"
#include "menu/ttl.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/msgbox.h"
#include "platform/version.h"
#include "services/drive.h"
#include "services/exec.h"
#include "services/msd.h"
#include "services/reg.h"
#include "services/sound.h"
#include "services/wav.h"

namespace {

MnuState& g = mnuState;

constexpr uint32_t kTick = 16;
constexpr uint32_t kMenuStyle = plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX;
constexpr int kVK_ESCAPE = 0x1B, kVK_F8 = 0x77;

// Empty or negative sizes are dropped here, so copyAroundMovie can pass strips that miss the paint
// rectangle.
void copyFromBack(int x, int y, int w, int h) {
  if (w > 0 && h > 0) GRPpresentRect(x, y, w, h);
}

// The parts of a rectangle left of, right of, above and below the movie.
void copyAroundMovie(const plat::WinRect& r) {
  int mx0 = kMnuMovieX, my0 = kMnuMovieY, mx1 = kMnuMovieX + kMnuMovieW, my1 = kMnuMovieY + kMnuMovieH;
  auto clip = [&](int x0, int y0, int x1, int y1) {
    if (x0 < r.left) x0 = r.left;
    if (y0 < r.top) y0 = r.top;
    if (x1 > r.right) x1 = r.right;
    if (y1 > r.bottom) y1 = r.bottom;
    copyFromBack(x0, y0, x1 - x0, y1 - y0);
  };
  // The side strips have the movie's height and the other two the full width, so the four never
  // overlap and leave out just the movie.
  clip(0, my0, mx0, my1);
  clip(mx1, my0, 640, my1);
  clip(0, 0, 640, my0);
  clip(0, my1, 640, 480);
}

void realizeTwice() {
  GRPrealizePalette(0);
  GRPrealizePalette(1);
}

void repaintAll(plat::Hwnd w) {
  plat::invalidateRect(w, nullptr);
  plat::updateWindow(w);
}

// Closing leads to destroying, so both messages reach this in one ending; the pending flag, armed
// by MNUreset, lets only the first through. running goes to 0 before the engine is taken down, so
// nothing draws from it afterwards.
void shutdownOnce() {
  if (!g.shutdownPending) return;
  g.running = 0;
  MNUshutdown();
  g.shutdownPending = 0;
}

// Folds only a-z; other bytes must match exactly, and both strings must end together.
bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char x = *a >= 'a' && *a <= 'z' ? char(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Turns button levels into edges by comparing them with the held bits of the tick before. The up
// and down bits are cleared first, so each lasts one tick: a left press held for two ticks gives
// LDOWN|LHELD, then LHELD, then LUP on release, then 0.
void readMouseEdges(uint8_t buttons) {
  uint8_t e = g.mouseEdges & uint8_t(~(MNU_EDGE_LUP | MNU_EDGE_LDOWN | MNU_EDGE_RUP | MNU_EDGE_RDOWN));
  struct Bits {
    uint8_t button, held, up, down;
  } const kBits[] = {{INPM_BIT_LEFT, MNU_EDGE_LHELD, MNU_EDGE_LUP, MNU_EDGE_LDOWN},
                     {INPM_BIT_RIGHT, MNU_EDGE_RHELD, MNU_EDGE_RUP, MNU_EDGE_RDOWN}};
  for (const Bits& b : kBits) {
    if (buttons & b.button) {
      if (!(e & b.held)) e |= b.down;
      e |= b.held;
    } else {
      if (e & b.held) e |= b.up;
      e &= uint8_t(~b.held);
    }
  }
  g.mouseEdges = e;
}

}  // namespace

void MNUreset() {
  g = MnuState{};
  g.shutdownPending = 1;
  MNUresetDrawList();
  AMVreset();
  MNUresetPages();
}

// The first test that decides wins, so each later string is looked at only when those before it
// left the matter open. BIOS "NEC" with computer name "other" stops at the third comparison of
// that chain as a PC-98.
void MNUdetectMachine() {
  MachineInfo m;
  std::memset(&m, 0, sizeof m);
  // A failed read may leave a partly filled record; cleared, its empty BIOS name is not "NEC" and
  // the result is PC/AT.
  if (REGgetMachineInfo(&m) != 1) std::memset(&m, 0, sizeof m);
  int type;
  if (equalNoCase(m.busType, "C98")) {
    type = MNU_MACHINE_PC98;
  } else if (equalNoCase(m.busType, "ISA")) {
    type = MNU_MACHINE_PCAT;
  } else if (!equalNoCase(m.biosName, "NEC")) {
    type = MNU_MACHINE_PCAT;
  } else if (!equalNoCase(m.computerName, "NEC PC-9801/9821")) {
    type = MNU_MACHINE_PC98;
  } else if (!equalNoCase(m.machineType, "IBM PC/AT")) {
    type = MNU_MACHINE_PCAT;
  } else if (!equalNoCase(m.setupMachineType, "NEC PC-9800 ｼﾘｰｽﾞ")) {
    type = MNU_MACHINE_PC98;
  } else {
    // Every string matched, so the keyboard subtype decides: 0xD01 holds all the bits of 0xD00 and
    // means PC-98, 0x0000 has an empty high byte and means PC/AT, and 0x0100 fits neither.
    int sub = plat::getKeyboardType(1);
    if ((sub & 0xD00) == 0xD00) {
      type = MNU_MACHINE_PC98;
    } else if ((sub & 0xFF00) == 0) {
      type = MNU_MACHINE_PCAT;
    } else {
      type = MNU_MACHINE_UNKNOWN;
    }
  }
  g.machineType = type;
}

int MNUcreateWindow(void*) {
  plat::WindowClass c;
  c.name = kMnuClass;
  c.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
  c.proc = MNUwndProc;
  c.iconId = 109;
  c.hasCursor = true;
  plat::registerClass(c);
  plat::WinRect r{0, 0, 640, 480};
  plat::adjustWindowRect(r, kMenuStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Rounds the centred position to the nearest multiple of 8: on a 1024-wide screen a 646-wide
  // window gives 189, plus 4 is 193, cut to 192.
  int x = ((plat::screenWidth() - w) / 2 + 4) & ~7;
  int y = (plat::screenHeight() - h) / 2;
  g.window = plat::createWindow(0, kMnuClass, kMnuTitle, kMenuStyle, x, y, w, h, plat::Hwnd::None);
  return g.window != plat::Hwnd::None;
}

// Needs g.window, which sound, graphics and input are all given. The task system is configured
// before it is initialised, and its clock is set before the pages are created.
int MNUstart() {
  if (REGgetBrowser(g.browserPath, sizeof g.browserPath) != 1) g.browserPath[0] = 0;
  TSKconfigure(GRPtaskBuild());
  TSKinit();
  MSDinit(uintptr_t(g.window), MSD_MIDI | MSD_WAVE);
  g.clickBank = WAVloadBank(0, "GPmenu.wlk");
  GRPinit(g.window, 16);
  GRPsetSpriteMode(GRPMODE_TILES);
  INPmenuInit(g.window);
  INPsetTracking(1);
  TTLinitTables();
  g.frameClock = plat::clockMs();
  TSKsetClock(g.frameClock);
  MNUcreatePages();
  return 1;
}

// Reached through shutdownOnce, while the window still exists; calling it directly would bypass
// the guard against a second run.
void MNUshutdown() {
  g.shutdowns++;
  plat::debugOut("MNUshutdown");
  WAVclose();
  MIDstop();
  MSDterm();
  INPmenuTerm();
  GRPterm();
}

// Returns 1 only when a quit request destroyed the window, otherwise 0, also when nothing ran.
int MNUframe() {
  // Nothing touches the engine once the shutdown ran.
  if (!g.running) return 0;
  g.frameClock = plat::clockMs();
  TSKsetClock(g.frameClock);
  plat::countProgramFrame();
  for (int ticks = 0; g.accumulator >= kTick && ticks < 1; ticks++) {
    plat::inputFrame();
    INPscanKeys();
    InpMenuMouse m{};
    INPreadMouse(&m);
    g.mouseButtons = m.buttons;
    g.mouseX = m.x;
    g.mouseY = m.y;
    readMouseEdges(m.buttons);
    // A move or a held button restarts the idle time. A release without a move does not, so that
    // tick already counts from the last held one.
    if (m.x == g.lastMouseX && m.y == g.lastMouseY && !(m.buttons & (INPM_BIT_LEFT | INPM_BIT_RIGHT))) {
      g.idleTime = g.frameClock - g.lastActivity;
    } else {
      g.idleTime = 0;
      g.lastActivity = g.frameClock;
      g.lastMouseX = m.x;
      g.lastMouseY = m.y;
    }
    TSKexec();
    g.ticks++;
    g.accumulator -= kTick;
    // The graphics are gone by now, so the frame must not go on to draw.
    if (!g.running) return 0;  // a task ended the program
  }
  // Drops whole ticks that were missed instead of catching up: 516 ms leaves 500 after the one
  // tick, and 500 % 16 keeps 4. The loop's wait subtracts this from kTick and relies on it being
  // below 16.
  g.accumulator %= kTick;
  // Destroying the window runs the shutdown from inside this call, so the frame returns before any
  // drawing.
  if (g.quitRequest) {
    plat::destroyWindow(g.window);
    return 1;
  }
  MNUbuildDrawList();
  MNUsortDrawList();
  GRPdrawList(MNUdrawList());
  // While a movie plays its rectangle is never presented. The strip below it is refreshed every
  // frame, the other three only while bandCountdown lasts; they are also invalidated, so a paint
  // message copies them once more.
  if (g.moviePlaying) {
    int below = kMnuMovieY + kMnuMovieH;
    GRPpresentRect(0, below, 640, 480 - below);
    if (g.bandCountdown > 0) {
      g.bandCountdown--;
      struct Band {
        int x, y, w, h;
      } const bands[] = {{0, 0, 640, kMnuMovieY},
                         {0, kMnuMovieY, kMnuMovieX, kMnuMovieH},
                         {kMnuMovieX + kMnuMovieW, kMnuMovieY, 640 - kMnuMovieX - kMnuMovieW, kMnuMovieH}};
      for (const Band& b : bands) {
        GRPpresentRect(b.x, b.y, b.w, b.h);
        plat::WinRect r{b.x, b.y, b.x + b.w, b.y + b.h};
        plat::invalidateRect(g.window, &r);
      }
    }
  } else {
    GRPpresentTiles();
  }
  return 0;
}

// The unsigned difference stays right when the clock wraps. A step that is too early leaves
// lastFrameTime alone, so its time is not lost: nothing happens after 15 ms, and 25 ms later the
// elapsed time is 40. The time is taken before the frame, so a slow frame counts towards the next
// one.
void MNUframeStep() {
  uint32_t now = plat::clockMs();
  uint32_t elapsed = now - g.lastFrameTime;
  if (g.accumulator + elapsed < kTick) return;
  g.accumulator += elapsed;
  MNUframe();
  g.lastFrameTime = now;
}

plat::LResult MNUwndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::WM_PAINT: {
      plat::PaintStruct ps;
      // Begin and end run even when the engine is not running, since an area left unvalidated
      // would bring paint messages without end.
      plat::beginPaint(w, ps);
      if (g.running) {
        if (g.moviePlaying) {
          copyAroundMovie(ps.paint);
        } else {
          copyFromBack(ps.paint.left, ps.paint.top, ps.paint.right - ps.paint.left, ps.paint.bottom - ps.paint.top);
        }
      }
      plat::endPaint(w, ps);
      return 0;
    }
    case plat::WM_KEYDOWN:
      if (wParam == kVK_ESCAPE) plat::destroyWindow(w);
      if (wParam == kVK_F8) GRPcapture(kGrpBackBuffer);
      return 0;
    case plat::WM_CLOSE:
      shutdownOnce();
      // The default handling destroys the window, which brings WM_DESTROY and with it the quit
      // message.
      return plat::defWindowProc(w, message, wParam, lParam);
    case plat::WM_DESTROY:
      shutdownOnce();
      plat::postQuitMessage(1);
      return 0;
    case plat::WM_ACTIVATEAPP:
      g.activeApp = wParam != 0;
      if (g.running && wParam) {
        // The request must be set before the message is sent: the palette handler uses it up, and
        // without it a foreground window falls through to the default handling.
        g.paletteRefresh = 1;
        plat::sendMessage(w, plat::WM_QUERYNEWPALETTE, 0, 0);
      }
      return 0;
    case plat::WM_PALETTECHANGED:
      // The window's own palette change is not answered with another realisation, which could go
      // round in a circle.
      if (plat::Hwnd(wParam) == w) return plat::defWindowProc(w, message, wParam, lParam);
      [[fallthrough]];
    case plat::WM_QUERYNEWPALETTE:
      if (g.running) {
        bool front = plat::foregroundWindow() == w;
        g.activeApp = front;
        if (front && !g.paletteRefresh) return plat::defWindowProc(w, message, wParam, lParam);
        if (front) {
          g.paletteRefresh = 0;
          GRPrealizePalette(g.moviePlaying ? 1 : 0);
        } else {
          GRPrealizePalette(0);
        }
        repaintAll(w);
      }
      return plat::defWindowProc(w, message, wParam, lParam);
    case plat::WM_USER:
      realizeTwice();
      repaintAll(w);
      return 0;
    case plat::WM_USER + 1: {
      plat::Hwnd top = plat::topWindow(w);
      if (top != plat::Hwnd::None) plat::setForegroundWindow(top);
      return 0;
    }
    case plat::WM_SYSCOMMAND:
      // The movie player's state: while it plays the desktop's saver waits.
      if ((wParam & 0xFFF0) == plat::SC_SCREENSAVE && g.moviePlaying) return 0;
      return plat::defWindowProc(w, message, wParam, lParam);
    case plat::WM_DISPLAYCHANGE: {
      plat::WindowPlacement p;
      if (!plat::getWindowPlacement(w, p)) return plat::defWindowProc(w, message, wParam, lParam);
      int width = p.normalPosition.right - p.normalPosition.left;
      int height = p.normalPosition.bottom - p.normalPosition.top;
      int x = ((plat::screenWidth() - width) / 2 + 4) & ~7;
      int y = (plat::screenHeight() - height) / 2;
      // A screen smaller than the window gives a negative origin; at 0 the caption stays on the
      // screen. A width of 320 gives -163, rounded to -160, then 0.
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      p.normalPosition = {x, y, x + width, y + height};
      p.showCmd = plat::SW_SHOWNA;
      plat::setWindowPlacement(w, p);
      plat::greySystemMenuItem(w, 0);
      plat::greySystemMenuItem(w, 4);
      return 0;
    }
    default: return plat::defWindowProc(w, message, wParam, lParam);
  }
}

// Returns 0 when the start is refused, cancelled or fails, else the quit message's code, which
// WM_DESTROY sets to 1.
int MNUmain(void*, void* previous, const char*, int) {
  MNUreset();
  plat::OsVersionInfo v{};
  plat::getVersionEx(v);
  g.platform = int(v.platformId) + 1;
  if (previous || plat::findWindow("TALVERO_GAME", "") != plat::Hwnd::None ||
      plat::findWindow(kMnuClass, "") != plat::Hwnd::None)
    return 0;
  BLDselect(BLD_MENU);
  INPloadSettings();
  MNUdetectMachine();
  // CoInitialize: nothing to set up here.
  std::string self = plat::moduleFileName();
  // Keeps the part before the last backslash, "D:\gpmenu" for "D:\gpmenu\GPmenu.exe"; a path
  // without one, or with it only at the front, stays whole.
  size_t cut = self.size() > 1 ? self.find_last_of('\\') : std::string::npos;
  if (cut == std::string::npos || cut < 1) cut = self.size();
  std::string folder = self.substr(0, cut);
  std::snprintf(g.menuFolder, sizeof g.menuFolder, "%s", folder.c_str());
  plat::setCurrentDir(g.menuFolder);
  SYSsetMenuFolder(g.menuFolder);
  SYSinitDrives();
  // Any drive kind but 2 brings the question, and only Cancel ends the program, before a window
  // exists.
  if (SYSdriveKind(g.menuFolder) != 2) {
    int a = plat::messageBox(kMnuTitle,
                             "ＣＤから起動されていません。このメニューはＣＤ起動を前提として作られているので、"
                             "ＣＤから起動しない場合正常に動作しない事があります。このまま起動しますか？",
                             plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL);
    if (a == plat::IDCANCEL) return 0;
  }
  // The menu starts whatever the user chose: the games and movies may not run.
  INScheckDirectX();
  if (!AMVprobe()) AMVofferInstall(plat::Hwnd::None);
  if (!MNUcreateWindow(nullptr) || !MNUstart()) return 0;
  // Set only after the engine has started, so messages sent while the window is being made paint
  // nothing.
  g.running = 1;
  GRPresetPalette();
  GRPrealizePalette(g.activeApp);
  // Taken afresh so that the time spent starting up does not count towards the first frame.
  g.lastFrameTime = plat::clockMs();
  plat::Msg m;
  while (true) {
    // Only looks; getMessage then removes the message and returns false for the quit message,
    // which ends the loop.
    if (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE)) {
      if (!plat::getMessage(m, plat::Hwnd::None, 0, 0)) return int(m.wParam);
      plat::translateMessage(m);
      plat::dispatchMessage(m);
      // During a movie a frame may follow every message, so a steady stream of them cannot hold it
      // up; otherwise frames wait until the queue is empty.
      if (g.moviePlaying) {
        MNUframeStep();
        plat::updateWindow(g.window);
      }
      continue;
    }
    MNUframeStep();
    if (g.moviePlaying) plat::updateWindow(g.window);
    // Waits for a message or the next tick instead of spinning.
    plat::waitMessageUntil(g.lastFrameTime + (kTick - g.accumulator));
  }
}

std::string MNUstateText() {
  std::string out;
  char line[160];
  for (int l = 0; l < kTskMaxLists; l++) {
    // Lists beyond those configured have no flags to read and come out as hidden and running.
    uint32_t f = l < TSKlistCount() ? TSKlistFlags(l) : 0;
    std::snprintf(line, sizeof line, "list %d %s %s\n", l, (f & TSKL_VISIBLE) ? "shown" : "hidden",
                  (f & TSKL_PAUSED) ? "paused" : "running");
    out += line;
  }
  for (int l = 1; l <= 8 && l < TSKlistCount(); l++) {
    // The head and tail are end markers, not records, so the walk starts after one and stops
    // before the other.
    for (TaskRecord* r = TSKhead(l)->next; r && r != TSKtail(l); r = r->next) {
      // The cell packs the bank in its high 16 bits and the cell number in the low ones. Positions
      // are 16.16 fixed point, so 100.5 is printed as 100.
      std::snprintf(line, sizeof line, "rec %d %d cell %u:%u flags %X buttons %X at %d,%d\n", l, int(r->index),
                    unsigned(r->cell >> 16), unsigned(r->cell & 0xFFFF), unsigned(r->flags),
                    unsigned(r->buttonFlags), int(r->x >> 16), int(r->y >> 16));
      out += line;
    }
  }
  const MnuPages& p = MNUpages();
  out += "player " + std::to_string(p.playerState) + "\n";
  out += std::string("movie ") + (p.moviePath[0] ? p.moviePath : "-") + "\n";
  return out;
}
