/*
 * Tests the progress window from its pure helpers up to a whole install running under it. The
 * digit and animation tests need no window; the others use a fixture that builds a menu from a
 * generated disc and then look at task records, list flags, window state and pixels. Records are
 * identified by their creation order in list 7, so a change to the order in INSprogressOpen shifts
 * the indices used here.
 */
#include "menu/insprog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/grpspr.h"
#include "menu/ins.h"
#include "menu/inpmenu.h"
#include "menu/mnu.h"
#include "menu/tsk.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "tools/discs/insdisc.h"

namespace {

// Gives each test a running menu window with sprite engine and input set up. disc is declared
// before sb because members are built in that order and the sandbox takes the disc's path.
class InsProg : public ::testing::Test {
 protected:
  InsDiscDir disc;
  plat::Sandbox sb{{disc.path}};
  void SetUp() override {
    ASSERT_TRUE(disc.written);
    ASSERT_TRUE(INSDprepareMenu());
    ASSERT_TRUE(MNUcreateWindow(nullptr));
    plat::Hwnd w = MNUstate().window;
    TSKconfigure(GRPtaskBuild());
    TSKinit();
    GRPinit(w, 16);
    GRPsetSpriteMode(GRPMODE_TILES);
    INPmenuInit(w);
    INPsetTracking(1);
    plat::showWindow(w, plat::SW_SHOW);
    MNUstate().running = 1;
  }
  // A progress window left open by a test is closed first, while the engine and the menu window it
  // hands back to still exist.
  void TearDown() override {
    if (INSprogressBusy()) INSprogressCloseDetail();
    INPmenuTerm();
    GRPterm();
    if (plat::isWindow(MNUstate().window)) plat::destroyWindow(MNUstate().window);
  }
  uint32_t pixel(int x, int y) { return plat::windowPixel(INSprogressWindow(), x, y); }
  int cellOf(TaskRecord* t) { return int(t->cell & 0xFFFF); }
  // The list 7 records in creation order.
  std::vector<TaskRecord*> tasks() {
    // Walks from the record after the head to the tail, neither of which is included.
    std::vector<TaskRecord*> out;
    for (TaskRecord* r = TSKhead(7)->next; r != TSKtail(7); r = r->next) out.push_back(r);
    return out;
  }
};

}  // namespace

// Covers three digits at 0, two at 500 and 90, one at 995 and 1000, and 1500, which lies past the
// end and is held at 0. Cell 10 marks an unused leading place.
TEST(InsProgDigits, PercentStillToDo) {
  const struct {
    uint32_t permille;
    int cells[3];
  } kCases[] = {{0, {1, 0, 0}}, {500, {10, 5, 0}}, {995, {10, 10, 1}}, {1000, {10, 10, 0}}, {90, {10, 9, 1}},
                {1500, {10, 10, 0}}};
  for (const auto& c : kCases) {
    int cells[3];
    INSprogressDigits(c.permille, cells);
    EXPECT_EQ(std::vector<int>(cells, cells + 3), std::vector<int>(c.cells, c.cells + 3)) << c.permille;
  }
}

// Each step comes only when more than the interval has passed; the tables loop
// through their jumps.
TEST(InsProgFigure, BothTablesWithTheirJumps) {
  // The first step already moves to index 1, so the expected cells leave out entry 0 of each
  // table. Both lists run past the jump: the copy table returns to index 10 after its 9, the
  // finished table to index 24 after its 1.
  const struct {
    const int* table;
    std::vector<int> cells;
  } kCases[] = {
      {kInsCopyAnim, {2, 5, 3, 5, 4, 6, 6, 7, 7, 8, 8, 8, 8, 9, 8, 8, 8, 8, 9, 8}},
      {kInsDoneAnim, {10, 10, 10, 10, 14, 14, 14, 14, 14, 11, 11, 11, 11, 11, 12, 13, 15, 16, 17, 18, 19, 19, 19,
                      0,  0,  0,  1,  0,  0,  0,  1,  0}},
  };
  for (const auto& c : kCases) {
    TaskRecord t{};
    t.startTime = 200;
    uint32_t clock = 1000;
    t.animTime = clock;
    INSstepFigure(&t, c.table, clock + 200);
    EXPECT_EQ(t.animFrame, 0);  // not more than the interval yet
    std::vector<int> seen;
    for (size_t i = 0; i < c.cells.size(); i++) {
      // 201 is the smallest advance that exceeds the interval of 200, so every call makes one
      // step.
      clock += 201;
      INSstepFigure(&t, c.table, clock);
      seen.push_back(int(t.cell & 0xFFFF));
      EXPECT_EQ(t.cell >> 16, 20u);
    }
    EXPECT_EQ(seen, c.cells);
  }
}

TEST_F(InsProg, OpenShowsTheWindowInTheMenusPlace) {
  TaskRecord* figure = INSprogressOpen("Kyr4_1");
  ASSERT_NE(figure, nullptr);
  plat::Hwnd w = INSprogressWindow();
  EXPECT_EQ(plat::windowClassName(w), "GPinst");
  EXPECT_EQ(plat::windowTitle(w), "Kyr4_1");
  EXPECT_TRUE(plat::setWindowText(w, "「Kyr4_1」をインストール中です"));
  EXPECT_EQ(plat::windowTitle(w), "「Kyr4_1」をインストール中です");
  plat::WinRect outer = plat::windowRect(w), client{0, 0, 320, 240};
  // The window's style also has WS_VISIBLE, which adds nothing to the frame, so WS_CAPTION alone
  // gives the same outer size.
  plat::adjustWindowRect(client, plat::WS_CAPTION);
  EXPECT_EQ(outer.right - outer.left, client.right - client.left);
  EXPECT_EQ(outer.bottom - outer.top, client.bottom - client.top);
  EXPECT_FALSE(plat::isWindowVisible(MNUstate().window));
  EXPECT_EQ(GRPengineWindow(), w);
  // Equality with the paused flag also shows that the visible flag is gone. List 0 is hidden
  // without being paused, so only its visible flag is checked.
  for (int l : {6, 3, 5}) EXPECT_EQ(TSKlistFlags(l), TSKL_PAUSED) << l;
  EXPECT_EQ(TSKlistFlags(0) & TSKL_VISIBLE, 0u);
  std::vector<TaskRecord*> t = tasks();
  ASSERT_EQ(t.size(), 8u);
  // One row for each record in creation order: background, message, strip, three digits, bar,
  // figure. The digits start as 1, 0, 0 for 100 percent, and the bar starts hidden.
  const struct {
    int x, y, priority, bank, cell;
    bool visible;
  } kTasks[] = {{0, 0, 0, 17, 0, true},       {400, 300, 100, 18, 11, true}, {150, 208, 100, 18, 12, true},
                {198, 208, 110, 18, 1, true}, {214, 208, 110, 18, 0, true},  {230, 208, 110, 18, 0, true},
                {0, 188, 60, 19, 0, false},   {96, 50, 60, 20, 0, true}};
  for (size_t i = 0; i < t.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i]->x >> 16, kTasks[i].x);
    EXPECT_EQ(t[i]->y >> 16, kTasks[i].y);
    EXPECT_EQ(t[i]->priority, kTasks[i].priority);
    EXPECT_EQ(t[i]->cell, uint32_t(kTasks[i].bank << 16 | kTasks[i].cell));
    EXPECT_EQ((t[i]->flags & TSK_VISIBLE) != 0, kTasks[i].visible);
  }
  EXPECT_EQ(figure, t[7]);
  EXPECT_EQ(figure->startTime, 200u);
  // Closing is refused while it is busy.
  plat::sendMessage(w, plat::WM_CLOSE, 0, 0);
  plat::sendMessage(w, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
  // The posted close arrives only when INSprogressUpdate pumps messages, so this covers the queue
  // as well as direct sends.
  plat::postMessage(w, plat::WM_CLOSE, 0, 0);
  INSprogressUpdate();
  EXPECT_TRUE(plat::isWindow(w));
  INSprogressCloseDetail();
  EXPECT_FALSE(plat::isWindow(w));
  EXPECT_TRUE(plat::isWindowVisible(MNUstate().window));
  EXPECT_EQ(GRPengineWindow(), MNUstate().window);
  // Equality with the visible flag shows the lists are both shown and no longer paused.
  for (int l : {6, 3, 5, 0}) EXPECT_EQ(TSKlistFlags(l), TSKL_VISIBLE) << l;
  EXPECT_TRUE(tasks().empty());
  EXPECT_EQ(GRPbank(17), nullptr);
  EXPECT_EQ(GRPbank(20), nullptr);
}

TEST_F(InsProg, DigitsAndBarAsTheCopyGoes) {
  INSprogressOpen("Kyr4_1");
  std::vector<TaskRecord*> t = tasks();
  const struct {
    uint32_t permille;
    int digits[3];
    int bar;
  } kCases[] = {{0, {1, 0, 0}, 0}, {500, {10, 5, 0}, 160}, {995, {10, 10, 1}, 318}, {1000, {10, 10, 0}, 320}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.permille);
    INSprogressSetValue(c.permille);
    INSprogressUpdate();
    for (int k = 0; k < 3; k++) EXPECT_EQ(cellOf(t[3 + k]), c.digits[k]);
    EXPECT_EQ((t[6]->flags & TSK_VISIBLE) != 0, c.bar > 0);
    if (c.bar > 0) {
      EXPECT_EQ(GRPbank(19)->cellWidth, c.bar);
      // Row 189 is inside the bar, which covers rows 188 to 191. The last bar pixel and the first
      // one after it pin the width exactly; at 320 there is no pixel after it.
      EXPECT_EQ(pixel(c.bar - 1, 189), kInsDiscBar);
    }
    if (c.bar < 320) { EXPECT_EQ(pixel(c.bar, 189), kInsDiscBackground); }
  }
  // This point is within the figure, whose 128x120 cell is placed at 96,50.
  EXPECT_EQ(pixel(100, 60), kInsDiscFigure);
}

// The finished window waits for the left button; keys do not end it.
TEST_F(InsProg, FinishWaitsForTheLeftButton) {
  std::string err;
  // Return is pressed and released long before the click at 30, so a key that ended the wait would
  // break the lower bound below.
  ASSERT_TRUE(plat::headless::loadInputTrack("2 +RETURN\n4 -RETURN\n30 at=10,10 +LMB\n31 -LMB\n", &err)) << err;
  INSprogressOpen("Kyr4_1");
  uint32_t start = plat::clockMs();
  INSprogressFinish();
  uint32_t waited = plat::clockMs() - start;
  EXPECT_GE(waited, 29u * 16);
  // Staying under 5000 shows that the click ended the wait and not the headless time limit.
  EXPECT_LT(waited, 5000u);
  std::vector<TaskRecord*> t = tasks();
  EXPECT_EQ(t[1]->x >> 16, 60);
  EXPECT_EQ(t[1]->y >> 16, 5);
  EXPECT_EQ(cellOf(t[1]), 13);
  // Steps come 201 ms apart, and the pass that sees the click leaves before stepping, hence the
  // minus 1. A wait of 464 ms gives 463 / 201 = 2 steps.
  EXPECT_EQ(t[7]->animFrame, int(waited - 1) / 201);  // the finished table's steps, 200 ms apart
  EXPECT_EQ(cellOf(t[7]), 10);
  // With no click ahead in the track, a scripted run goes on after 5 s.
  plat::Msg m;
  // Moves the track on to the release at 31 and empties the queue; a button still down would end
  // the second wait at once.
  plat::inputFrame();
  while (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE)) plat::dispatchMessage(m);
  start = plat::clockMs();
  INSprogressFinish();
  EXPECT_GE(plat::clockMs() - start, 5000u);
  EXPECT_TRUE(plat::debugLogHas("INSprogressFinish : no click ahead"));
}

// A window manager's close of the window (its close box, Alt+F4) is ignored while
// the copy runs; once finished it is the click the window waits for.
TEST_F(InsProg, ACloseOfTheFinishedWindowIsTheClick) {
  INSprogressOpen("Kyr4_1");
  plat::Hwnd w = INSprogressWindow();
  plat::postMessage(w, plat::WM_CLOSE, 0, 0);
  INSprogressUpdate();
  EXPECT_TRUE(plat::isWindow(w));
  // Posted before INSprogressFinish, but taken by the pump inside it, when the window already
  // counts as finished.
  plat::postMessage(w, plat::WM_CLOSE, 0, 0);
  uint32_t start = plat::clockMs();
  INSprogressFinish();
  // Far below the 5 s limit, so it was the close that ended the wait.
  EXPECT_LT(plat::clockMs() - start, 100u);
  EXPECT_TRUE(plat::isWindow(w));  // the caller closes it
  INSprogressCloseDetail();
  EXPECT_FALSE(plat::isWindow(w));
}

// An install under the window reports every file: at the end nothing is left to do.
TEST_F(InsProg, AnInstallDrivesTheWindow) {
  INSprogressOpen("Kyr4_1");
  ASSERT_EQ(INSinstallFiles(0, "C:\\"), 1);
  std::vector<TaskRecord*> t = tasks();
  // Packs the three cells into one number: 10, 10, 0 gives 100000 + 1000 + 0, which is 0 percent
  // to do.
  EXPECT_EQ(cellOf(t[3]) * 10000 + cellOf(t[4]) * 100 + cellOf(t[5]), 101000);
  EXPECT_EQ(GRPbank(19)->cellWidth, 320);
  EXPECT_EQ(pixel(319, 189), kInsDiscBar);
}

// While the window is up the menu is not shut down under it, and a quit waits until
// the window has closed.
TEST_F(InsProg, NoShutdownWhileTheWindowIsUp) {
  INSprogressOpen("Kyr4_1");
  // Three ways to end the menu are queued: a close, the Escape key and a quit with code 3.
  // INSprogressFinish pumps them all while the window is busy.
  plat::postMessage(MNUstate().window, plat::WM_CLOSE, 0, 0);
  plat::postMessage(MNUstate().window, plat::WM_KEYDOWN, 0x1B, 0);
  plat::postQuitMessage(3);
  INSprogressFinish();
  EXPECT_EQ(MNUstate().shutdowns, 0);
  EXPECT_TRUE(plat::isWindow(MNUstate().window));
  plat::Msg m;
  // The quit has been taken from the queue and is being held, so nothing is left to see until the
  // window closes.
  EXPECT_FALSE(plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE));
  INSprogressCloseDetail();
  ASSERT_TRUE(plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(m.message, uint32_t(plat::WM_QUIT));
  // The exit code survives being held.
  EXPECT_EQ(m.wParam, 3u);
}
