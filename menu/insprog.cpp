/*
 * Runs the small window that stands in for the menu window during a copy. INSprogressOpen hides
 * the menu, loads four banks and fills task list 7; INSprogressSetValue stores a value,
 * INSprogressUpdate draws it, INSprogressFinish waits for the user, and one of the two close
 * functions brings the menu back. They share the state g, whose busy flag turns updates into
 * no-ops when it is 0 and keeps the window from being destroyed while it is 1. Record pointers in
 * g can be null, so they are tested before use.
 */
#include "menu/insprog.h"

#include "menu/grpdraw.h"
#include "menu/grpspr.h"
#include "menu/inpmenu.h"
#include "menu/insbusy.h"
#include "menu/mnulist.h"
#include "menu/mnustate.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/input.h"

const char* const kInsProgressClass = "GPinst";

// The last entry jumps to index 10, so after the opening steps the cells 8, 8, 8, 8, 9 repeat. The
// entry a negative jump lands on is not tested again, so it has to be a cell number.
const int kInsCopyAnim[16] = {0, 2, 5, 3, 5, 4, 6, 6, 7, 7, 8, 8, 8, 8, 9, -10};
// The last entry jumps to index 24, which leaves the cells 0, 0, 0, 1 repeating.
const int kInsDoneAnim[29] = {10, 10, 10, 10, 10, 14, 14, 14, 14, 14, 11, 11, 11, 11, 11,
                              12, 13, 15, 16, 17, 18, 19, 19, 19, 0,  0,  0,  1,  -24};

namespace {

constexpr int kList = 7;
constexpr int kBankBg = 17, kBankFont = 18, kBankBar = 19, kBankFigure = 20;
constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kStepMs = 200;
constexpr uint32_t kTickMs = 16;
constexpr uint32_t kHeadlessClickMs = 5000;
constexpr int kVK_F8 = 0x77;
constexpr uint32_t kStyle = plat::WS_VISIBLE | plat::WS_CAPTION;

// Cells 0 to 9 are picked by the value of the digit, so their order is fixed, and cell 10 fills a
// leading place that has no digit. Cells 11 and 13 belong to the message record, cell 12 to the
// strip the digits lie on.
const GrpRect kFontCells[14] = {
    {0, 0, 15, 16},   {16, 0, 15, 16},  {32, 0, 15, 16},   {48, 0, 15, 16},   {64, 0, 15, 16},
    {80, 0, 15, 16},  {96, 0, 15, 16},  {112, 0, 15, 16},  {128, 0, 15, 16},  {144, 0, 15, 16},
    {0, 16, 15, 16},  {0, 32, 160, 32}, {0, 112, 160, 16}, {0, 64, 160, 48},
};

struct State {
  int busy = 0;
  plat::Hwnd window = plat::Hwnd::None;
  plat::Hwnd menuWindow = plat::Hwnd::None;
  int activeApp = 0;
  // Set on activation so that the next palette query realizes the palette even though this window
  // is in front.
  int paletteRefresh = 0;
  // Waiting for the click that ends the finished window, and a close asked meanwhile.
  bool finishing = false;
  bool closeAsked = false;
  uint32_t value = 0;
  // The width at the last update, kept to notice when the bar has to be drawn anew.
  int barWidth = 0;
  TaskRecord* message = nullptr;
  TaskRecord* digits[3] = {};
  TaskRecord* bar = nullptr;
  TaskRecord* figure = nullptr;
};
State g;

void idle(TaskRecord*) {}

uint32_t cellOf(int bank, int index) { return uint32_t(bank) << 16 | uint32_t(index); }

// Positions are 16.16 fixed point, hence the shifts. lastX starts at 640, which differs from every
// x used here, so a new record does not look as if it had already been drawn in place. Returns
// null when the list yields no record.
TaskRecord* makeTask(int x, int y, int priority, uint32_t cell, bool visible) {
  TaskRecord* t = TSKcreateTail(idle, kList);
  if (!t) return nullptr;
  t->flags = visible ? uint32_t(TSK_VISIBLE) : 0u;
  t->x = x << 16;
  t->y = y << 16;
  t->priority = priority;
  t->cell = cell;
  t->lastX = 640 << 16;
  t->spriteFlags = GRPSPR_TRACKED;
  return t;
}

uint32_t setClock() {
  uint32_t now = plat::clockMs();
  MNUstate().frameClock = now;
  TSKsetClock(now);
  return now;
}

// The menu's frame steps without the tick, then every waiting message. A quit taken
// here is held until the window closes, for the loop that owns it.
void drawAndPump() {
  MNUbuildDrawList();
  MNUsortDrawList();
  GRPdrawList(MNUdrawList());
  GRPpresentTiles();
  INSpumpMessages(-1);
}

void repaint(plat::Hwnd w) {
  plat::invalidateRect(w, nullptr);
  plat::updateWindow(w);
}

void (*gDetailPalette)() = nullptr;
void (*gTopPalette)() = nullptr;

void close(void (*palette)(), const int* lists, int count) {
  // Cleared before destroyWindow, because the window procedure swallows WM_DESTROY while busy is
  // set.
  g.busy = 0;
  INSendBusy();
  plat::destroyWindow(g.window);
  g.window = plat::Hwnd::None;
  GRPsetEngineWindow(g.menuWindow);
  // The records go before the banks their cells refer to, and the pointers to them are cleared so
  // that none outlives its record.
  TSKcontrol(TSKC_DELETE, kList);
  g.message = g.bar = g.figure = nullptr;
  for (TaskRecord*& d : g.digits) d = nullptr;
  for (int b = kBankBg; b <= kBankFigure; b++) GRPfreeBank(b);
  if (palette) palette();
  else GRPresetPalette();
  GRPrealizePalette(1);
  TSKcontrol(TSKC_SHOW, 0);
  for (int i = 0; i < count; i++) {
    TSKcontrol(TSKC_SHOW, uint32_t(lists[i]));
    TSKcontrol(TSKC_RESUME, uint32_t(lists[i]));
  }
  // A whole menu frame is drawn before the menu window is shown again.
  MNUbuildDrawList();
  MNUsortDrawList();
  GRPdrawList(MNUdrawList());
  GRPpresentTiles();
  plat::showWindow(g.menuWindow, plat::SW_SHOW);
}

}  // namespace

void INSsetProgressPalettes(void (*detail)(), void (*top)()) {
  gDetailPalette = detail;
  gTopPalette = top;
}

int INSprogressBusy() { return g.busy; }
plat::Hwnd INSprogressWindow() { return g.window; }
void INSprogressSetValue(uint32_t permille) { g.value = permille; }

// The unsigned difference stays right when the clock wraps. animTime takes the current clock
// rather than the due time, so a late call makes one step and missed steps are not caught up.
void INSstepFigure(TaskRecord* figure, const int* table, uint32_t clock) {
  if (!figure || clock - figure->animTime <= figure->startTime) return;
  figure->animTime = clock;
  int i = figure->animFrame + 1;
  if (table[i] == -1) i = 0;
  if (table[i] < -1) i = -table[i];
  figure->animFrame = i;
  figure->cell = cellOf(kBankFigure, table[i]);
}

void INSprogressDigits(uint32_t permille, int cells[3]) {
  // The division drops the remainder: 995 gives 99 done and 1 to do, 90 gives 91 to do.
  int n = 100 - int(permille / 10);
  // Values above 1000 make n negative, such as -50 for 1500, and count as nothing left.
  if (n > 100 || n < 0) n = 0;
  if (n >= 100) {
    cells[0] = 1, cells[1] = 0, cells[2] = 0;
  } else if (n >= 10) {
    cells[0] = 10, cells[1] = n / 10, cells[2] = n % 10;
  } else {
    cells[0] = 10, cells[1] = 10, cells[2] = n;
  }
}

// Returns the figure's record, or null if it could not be created; the window is open and busy in
// either case and still needs a close call.
TaskRecord* INSprogressOpen(const char* caption) {
  g.busy = 1;
  // No shutdown of the menu under the window, copying or waiting for the click.
  INSbeginBusy();
  g.menuWindow = MNUstate().window;
  plat::showWindow(g.menuWindow, plat::SW_HIDE);
  for (int l : {6, 3, 5}) {
    TSKcontrol(TSKC_HIDE, uint32_t(l));
    TSKcontrol(TSKC_PAUSE, uint32_t(l));
  }
  TSKcontrol(TSKC_HIDE, 0);
  plat::WindowClass c;
  c.name = kInsProgressClass;
  c.style = plat::CS_NOCLOSE | plat::CS_HREDRAW | plat::CS_VREDRAW;
  c.proc = INSprogressWndProc;
  c.iconId = 109;
  c.hasCursor = true;
  plat::registerClass(c);
  plat::WinRect r{0, 0, kWidth, kHeight};
  plat::adjustWindowRect(r, kStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Rounds to the nearest multiple of 8: 157 becomes 160, 155 becomes 152.
  int x = ((plat::screenWidth() - w) / 2 + 4) & ~7;
  int y = (plat::screenHeight() - h) / 2;
  g.window = plat::createWindow(0, kInsProgressClass, caption, kStyle, x, y, w, h, plat::Hwnd::None);
  plat::setWindowImageSize(g.window, kWidth, kHeight);
  GRPsetEngineWindow(g.window);
  plat::bringWindowToTop(g.window);
  GrpParams noKey;
  GrpParams keyZero;
  keyZero.colorKey = 0;
  GRPloadGridBank(kBankBg, "instbg.gcs", noKey, 0, 0);
  GRPloadRectBank(kBankFont, "instfont.gcs", keyZero, kFontCells);
  GRPloadGridBank(kBankBar, "mater.gcs", noKey, 320, 4);
  GRPloadGridBank(kBankFigure, "instcha.gcs", noKey, 128, 120);
  GRPresetPalette();
  GRPmergeBankColors(kBankBg, 0, 256);
  GRPrealizePalette(1);
  GRPrealizePalette(0);
  GRPrealizePalette(1);
  repaint(g.window);
  uint32_t now = setClock();
  g.value = 0;
  g.barWidth = 0;
  makeTask(0, 0, 0, cellOf(kBankBg, 0), true);
  // At 400,300 the message lies outside the 320x240 picture; INSprogressFinish moves it into view.
  g.message = makeTask(400, 300, 100, cellOf(kBankFont, 11), true);
  makeTask(150, 208, 100, cellOf(kBankFont, 12), true);
  const int initial[3] = {1, 0, 0};
  for (int k = 0; k < 3; k++) g.digits[k] = makeTask(150 + 16 * (3 + k), 208, 110, cellOf(kBankFont, initial[k]), true);
  // Hidden until the width is at least one pixel.
  g.bar = makeTask(0, 188, 60, cellOf(kBankBar, 0), false);
  g.figure = makeTask(96, 50, 60, cellOf(kBankFigure, 0), true);
  if (g.figure) {
    g.figure->startTime = kStepMs;
    g.figure->animFrame = 0;
    g.figure->animTime = now;
  }
  return g.figure;
}

void INSprogressUpdate() {
  if (!g.busy) return;
  uint32_t now = setClock();
  int cells[3];
  INSprogressDigits(g.value, cells);
  for (int k = 0; k < 3; k++)
    if (g.digits[k]) g.digits[k]->cell = cellOf(kBankFont, cells[k]);
  INSstepFigure(g.figure, kInsCopyAnim, now);
  // Clamped at 1000 per mille, so the bar never exceeds the window; 995 gives 318 pixels.
  int width = int(uint64_t(kWidth) * (g.value > 1000 ? 1000 : g.value) / 1000);
  if (g.bar) {
    if (width > 0) {
      GRPsetCellSize(g.bar->cell, width, 4);
      g.bar->flags |= TSK_VISIBLE;
      // The bar grows by resizing its cell while its x and cell number stay the same, so the
      // remembered ones are spoiled to have the new width drawn.
      if (width != g.barWidth) {
        g.bar->lastX = 640 << 16;
        g.bar->lastCell = 0;
      }
    } else {
      g.bar->flags &= ~TSK_VISIBLE;
    }
  }
  g.barWidth = width;
  drawAndPump();
}

// Blocks until the left button is down or a close is asked, drawing the finished animation
// meanwhile. It leaves the window open, so the caller must still close it.
void INSprogressFinish() {
  if (!g.busy) return;
  uint32_t start = setClock();
  if (g.message) {
    g.message->x = 60 << 16;
    g.message->y = 5 << 16;
    g.message->cell = cellOf(kBankFont, 13);
  }
  if (g.figure) {
    g.figure->animFrame = 0;
    g.figure->animTime = start;
    g.figure->cell = cellOf(kBankFigure, kInsDoneAnim[0]);
  }
  g.finishing = true;
  g.closeAsked = false;
  while (true) {
    plat::inputFrame();
    INPscanKeys();
    InpMenuMouse m{};
    INPreadMouse(&m);
    if ((m.buttons & INPM_BIT_LEFT) || g.closeAsked) break;
    uint32_t now = setClock();
    // A scripted run whose track clicks no more would wait for ever.
    if (plat::isHeadless() && !plat::inputMayPress(0) && now - start >= kHeadlessClickMs) {
      plat::debugOut("INSprogressFinish : no click ahead in the input track, going on after 5 s");
      break;
    }
    INSstepFigure(g.figure, kInsDoneAnim, now);
    drawAndPump();
    // Until the next tick of input or the figure's next step, whichever comes first.
    uint32_t next = now + kTickMs;
    if (g.figure) {
      // A step needs more than the interval, hence the 1: with animTime 1000 and an interval of
      // 200 it is due at 1201.
      uint32_t step = g.figure->animTime + g.figure->startTime + 1;
      // Comparing the signed difference keeps the order right across a wrap of the clock.
      if (int32_t(step - next) < 0) next = step;
    }
    plat::waitMessageUntil(next);
  }
  g.finishing = false;
}

void INSprogressCloseDetail() {
  // A second close, or one without an open, does nothing.
  if (!g.busy && g.window == plat::Hwnd::None) return;
  const int lists[] = {6, 3, 5};
  close(gDetailPalette, lists, 3);
  plat::bringWindowToTop(g.menuWindow);
}

// Shows and resumes lists 1 and 2; lists 6, 3 and 5, which INSprogressOpen hid and paused, are
// left as they are.
void INSprogressCloseTop() {
  if (!g.busy && g.window == plat::Hwnd::None) return;
  const int lists[] = {1, 2};
  close(gTopPalette, lists, 2);
}

plat::LResult INSprogressWndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::WM_PAINT: {
      plat::PaintStruct ps;
      plat::beginPaint(w, ps);
      GRPpresentRect(ps.paint.left, ps.paint.top, ps.paint.right - ps.paint.left, ps.paint.bottom - ps.paint.top);
      plat::endPaint(w, ps);
      return 0;
    }
    case plat::WM_CLOSE:
      // A window manager may give the window a close box and Alt+F4 though the class
      // has none: once finished, a close is the click it waits for (the caller closes
      // the window then); while copying it is ignored.
      if (g.finishing) g.closeAsked = true;
      [[fallthrough]];
    case plat::WM_DESTROY:
      if (g.busy) return 0;
      return plat::defWindowProc(w, message, wParam, lParam);
    // The system uses the low four bits of wParam itself, so they are masked off before comparing.
    case plat::WM_SYSCOMMAND:
      // The class has no close command.
      if ((wParam & 0xFFF0) == plat::SC_CLOSE) return 0;
      return plat::defWindowProc(w, message, wParam, lParam);
    case plat::WM_KEYDOWN:
      if (wParam == kVK_F8) GRPcapture(kGrpBackBuffer);
      return 0;
    case plat::WM_ACTIVATEAPP:
      g.activeApp = wParam != 0;
      if (wParam) {
        // Must be set before the message is sent, since the query handler falls back to default
        // handling for a front window without it.
        g.paletteRefresh = 1;
        plat::sendMessage(w, plat::WM_QUERYNEWPALETTE, 0, 0);
      }
      return 0;
    case plat::WM_PALETTECHANGED:
      // The window's own palette change is not answered with another realize, which would set off
      // the same message again.
      if (plat::Hwnd(wParam) == w) return plat::defWindowProc(w, message, wParam, lParam);
      [[fallthrough]];
    case plat::WM_QUERYNEWPALETTE: {
      bool front = plat::foregroundWindow() == w;
      if (front && !g.paletteRefresh) return plat::defWindowProc(w, message, wParam, lParam);
      if (front) {
        g.paletteRefresh = 0;
        GRPrealizePalette(0);
        GRPrealizePalette(1);
      } else {
        GRPrealizePalette(0);
      }
      repaint(w);
      return 0;
    }
    default: return plat::defWindowProc(w, message, wParam, lParam);
  }
}
