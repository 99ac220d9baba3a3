// Message fonts, text on surfaces, the markup runner and the window actors.
#include "fernel2/gfx/msq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "fernel2/gfx/gsqtesting.h"
#include "tools/writers/sqasm.h"

namespace {

// Group 0x41 of this test: gives the actor its script back as exec and yields.
void tScript(ActRecord* a) {
  a->exec = SPCfuncId(GSQexec);
  a->pc += 4;
  gsq2dYield = 1;
}
const GsqExecHandler kOwn[] = {tScript};

// A control code of four bytes (u16 argument) and of eight (two u16 arguments).
std::string c4(uint8_t code, uint16_t v = 0) { return std::string{'@', char(code), char(v), char(v >> 8)}; }
std::string c8(uint8_t code, uint16_t a, uint16_t b) {
  return c4(code, a) + std::string{char(b), char(b >> 8), 0, 0};
}
// Opens cell 2 (origin 0, 112) with font 1 (fake: 8 pixels a half-width character), white.
std::string opening() { return c4(11, 2) + c4(1, 1) + c4(9, 1); }

struct Msq : sqtest::Scripts {
  Msq() {
    plat::setFakeFonts(true);
    GSQexecSetGroup(0x41, kOwn, 1);
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    EXPECT_EQ(MSQinitGame(), 1);
    msqKeyDelay = 0;
    padPressed = 0;
    plat::clearDebugLog();
  }
  ~Msq() override {
    MSQreleaseFonts();
    DGLrelease();
  }
  // The file into data slot 3; a runner at its label 0.
  ActRecord* runner(SqAsm& a, int list = 2) {
    put("seq/text.sq", a.bytes());
    EXPECT_EQ(GSQloadScript("text.sq", 3), 1);
    return MSQcreate(list, 3, 0);
  }
  ActRecord* runner(const std::string& text) {
    SqAsm a;
    a.label("t").text(text);
    return runner(a);
  }
  // The cursor's x in the cell.
  static int32_t x(const ActRecord* a) { return int32_t(a->msg[MSQ_CURX]); }
  // A step; false when the actor is gone after it.
  static bool step(ActRecord* a) {
    uint32_t s = ACTserial(a);
    MSQexec(a);
    return ACTserial(a) == s;
  }
  static int lit(int x0, int y0, int w, int h) {
    int32_t pitch = 0;
    const DglSurface* s = DGLsurface(MSQ_TEXT_SURFACE);
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) n += s->ddSurface->row(y)[x] != 0;
    (void)pitch;
    return n;
  }
};

TEST_F(Msq, FontsOfTheEightSlotsMeetTheirWidths) {
  // Fake fonts: the widest character is twice the trial width, plus one pixel bold.
  struct Case { int height, width, trial; } want[] = {{26, 23, 11}, {16, 16, 8}, {20, 22, 11}, {24, 21, 10},
                                                      {16, 15, 7},  {12, 23, 11}, {18, 23, 11}, {22, 19, 9}};
  for (int i = 0; i < MSQ_FONTS; i++) {
    const MsqFont* r = MSQfontRecord(i);
    ASSERT_NE(MSQfont(i), nullptr) << i;
    EXPECT_EQ(r->height, want[i].height) << i;
    EXPECT_EQ(r->width, want[i].width) << i;
    EXPECT_EQ(r->nominalWidth, msqGameFonts[i].width) << i;
    EXPECT_EQ(plat::fontMetrics(*MSQfont(i)).aveCharWidth, want[i].trial) << i;
  }
  // The installed font: each search ends within twice the nominal width.
  MSQreleaseFonts();
  plat::setFakeFonts(false);
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  ASSERT_EQ(MSQinitGame(), 1);
  for (int i = 0; i < MSQ_FONTS; i++) {
    const MsqFont* r = MSQfontRecord(i);
    ASSERT_NE(MSQfont(i), nullptr) << i;
    EXPECT_EQ(r->height, msqGameFonts[i].height) << i;
    EXPECT_LE(r->width, 2 * msqGameFonts[i].width) << i;
    EXPECT_GE(r->width, 2 * msqGameFonts[i].width - 2) << i;
    EXPECT_LE(plat::fontMetrics(*MSQfont(i)).aveCharWidth, msqGameFonts[i].width) << i;
  }
}

TEST_F(Msq, FacesFallBackAndTheSearchEnds) {
  struct Case { const char* face; const char* ends; } cases[] = {
      {"ＭＳ 明朝", "ＭＳ ゴシック"}, {"ＦＡ ぽぽる", "ＭＳ ゴシック"}, {"ＤＦまるもじ体", "ＭＳ ゴシック"},
      {"ＭＳ Ｐゴシック", "ＭＳ Ｐゴシック"}, {"Nothing", nullptr}};
  for (const auto& c : cases) {
    MsqFont r = msqGameFonts[1];
    r.face = c.face;
    r.pitchAndFamily = 0x74;
    MSQsetFont(&r, 2);
    if (c.ends) { EXPECT_STREQ(r.face, c.ends) << c.face; }
    else EXPECT_EQ(r.face, nullptr) << c.face;
    EXPECT_EQ(r.pitchAndFamily, c.ends && std::string(c.ends) == c.face ? 0x74 : 0x04) << c.face;
    EXPECT_NE(MSQfont(2), nullptr) << c.face;  // made without a face: the system's choice
    EXPECT_EQ(r.width, 16) << c.face;
  }
  // A width of 0 is never met: the search keeps the font of trial width 1.
  MsqFont r = msqGameFonts[1];
  r.width = 0;
  MSQsetFont(&r, 3);
  EXPECT_EQ(plat::fontMetrics(*MSQfont(3)).aveCharWidth, 1);
  EXPECT_EQ(r.width, 2);
  // 512 or more: no new font, the width left at 1024.
  r = msqGameFonts[1];
  r.width = 512;
  plat::FontRef before = MSQfont(3);
  MSQsetFont(&r, 3);
  EXPECT_EQ(r.width, 1024);
  EXPECT_EQ(MSQfont(3), before);
}

TEST_F(Msq, DrawTextAdvancesByEachCharacterAndStopsAtALoneLeadByte) {
  int32_t end = 0;
  const char* mixed = "Aあ B";
  ASSERT_TRUE(UTLdrawTextRun(MSQ_TEXT_SURFACE, 10, 0, 1, 0xFFFFFF, mixed, std::strlen(mixed), &end));
  EXPECT_EQ(end, 10 + 8 + 16 + 8 + 8);
  // Font 3 is bold: one pixel more a character.
  ASSERT_TRUE(UTLdrawTextRun(MSQ_TEXT_SURFACE, 0, 40, 3, 0xFFFFFF, mixed, std::strlen(mixed), &end));
  EXPECT_EQ(end, 11 + 21 + 11 + 11);
  // "A" and a lead byte before the zero draws the "A" alone.
  ASSERT_TRUE(UTLdrawText(MSQ_TEXT_SURFACE, 0, 80, 1, 0xFFFFFF, "A\x82"));
  EXPECT_GT(lit(0, 80, 8, 16), 0);
  EXPECT_EQ(lit(8, 80, 40, 16), 0);
  EXPECT_FALSE(UTLdrawText(MSQ_TEXT_SURFACE, 0, 0, 9, 0xFFFFFF, "A"));  // no font there
  EXPECT_FALSE(UTLdrawText(77, 0, 0, 1, 0xFFFFFF, "A"));                // no surface
}

TEST_F(Msq, SlowPrintingAndTheHurryingKey) {
  ActRecord* a = runner(opening() + c4(2, 2) + "ABCDEF" + c4(2, 0) + c4(3, 0x8064) + "G" + c4(4));
  std::vector<int32_t> xs;
  for (int i = 0; i < 7; i++) {
    ASSERT_TRUE(step(a));
    xs.push_back(x(a));
  }
  // One character per three frames.
  EXPECT_EQ(xs, (std::vector<int32_t>{8, 8, 8, 16, 16, 16, 24}));
  // The confirm key held: the rest of the run at once, then a 15-frame key delay.
  scrPadHeld = 0x100;
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 48);
  EXPECT_EQ(msqKeyDelay, 15u);
  // The skippable wait cannot be skipped until the key delay has run out.
  int steps = 0;
  while (x(a) == 48 && steps < 40) {
    ASSERT_TRUE(step(a));
    steps++;
  }
  EXPECT_EQ(steps, 16);
  EXPECT_EQ(x(a), 56);  // "G" printed at once (delay 0) after the skip
  // The confirm key alone does not end a wait for a key: the pressed edge does.
  msqKeyDelay = 0;
  ASSERT_TRUE(step(a));
  EXPECT_TRUE(msqStop);
  padPressed = 0;
  scrPadPressed = 0x200;
  EXPECT_FALSE(step(a));  // past the wait, the end of the text deletes the actor
}

TEST_F(Msq, OnlyInstantPrintingStartsTheKeyDelay) {
  // Script code sets the instant switch before a run; the confirm key is held but does
  // not hurry. Only instant printing (1) makes the run start the key delay that holds
  // the skippable wait after it.
  struct Case {
    uint16_t instant;
    int steps;
  } cases[] = {{0, 1}, {1, 17}, {2, 1}};  // the steps until "C" shows
  for (const Case& c : cases) {
    SqAsm f;
    f.label("t").text(opening() + c4(2, 0) + c4(16, 1) + "AB" + c4(3, 0x8000 | 30) + "C" + c4(4));
    f.label("code").op16(0x10, 50, c.instant).op(0x40, 1);
    ActRecord* a = runner(f);
    msqKeySpeedUp = 0, msqKeyDelay = 0;
    scrPadHeld = 0x100;
    int steps = 0;
    while (x(a) != 24 && steps < 40) {
      ASSERT_TRUE(step(a)) << c.instant;
      steps++;
    }
    EXPECT_EQ(steps, c.steps) << c.instant;
    ACTdelete(a);
  }
  scrPadHeld = 0;
}

TEST_F(Msq, TimedWaits) {
  // u16 0x8000 without a key: this step ends, the next goes on.
  ActRecord* a = runner(opening() + c4(3, 0x8000) + "A" + c4(2, 3) + c4(3, 5) + "BC" + c4(4));
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 0);
  ASSERT_TRUE(step(a));
  // "A", then the wait counts the delay field (3) down from this step: reaching 0
  // moves on.
  EXPECT_EQ(x(a), 8);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 8);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 24);  // after the wait the delay is 0: "BC" at once
  EXPECT_EQ(a->msg[MSQ_DELAY], 0u);
  // An unskippable wait from a delay field of 0 takes u16 frames.
  a = runner(opening() + c4(3, 3) + "A" + c4(4));
  int steps = 0;
  while (x(a) == 0 && steps < 10) {
    ASSERT_TRUE(step(a));
    steps++;
  }
  EXPECT_EQ(steps, 4);
}

TEST_F(Msq, CursorMarginsWindowAndColours) {
  ActRecord* a = runner(c4(11, 6) + c4(1, 1) + c4(9, 1) + "AB" + c4(5) + "C" + c8(12, 4, 2) + c4(5) + "D" + c8(7, 10, 20) +
                        c8(8, 100, 200) + c4(9, 3) + c4(4) + c4(13) + c4(6) + c8(10, 0, 0) + c4(4));
  // c8(10) carries its colour in bytes 5-7: the test writes them below.
  ASSERT_TRUE(step(a));
  EXPECT_EQ(a->chr, 6u);
  EXPECT_TRUE(a->flags & ACT_DRAWN);
  EXPECT_EQ(a->msg[MSQ_ORIGINX], 0u);
  EXPECT_EQ(a->msg[MSQ_ORIGINY], 256u);
  EXPECT_EQ(a->msg[MSQ_MARGINX], 4u);
  EXPECT_EQ(a->msg[MSQ_MARGINY], 258u);
  EXPECT_EQ(x(a), 14);
  EXPECT_EQ(a->msg[MSQ_CURY], 278u);
  EXPECT_EQ(a->scrX, 100 << 16);
  EXPECT_EQ(a->scrY, 200 << 16);
  EXPECT_EQ(a->msg[MSQ_COLOR], msqGameColors[3]);
  // "AB" then "C" a line lower (font 1: 16 pixels) and "D" below the moved margin.
  EXPECT_GT(lit(0, 257, 16, 14), 0);
  EXPECT_GT(lit(0, 273, 8, 14), 0);
  EXPECT_GT(lit(4, 291, 8, 14), 0);
  scrPadPressed = 0x100;
  ASSERT_TRUE(step(a));
  EXPECT_EQ(a->msg[MSQ_MARGINX], 0u);
  EXPECT_EQ(lit(0, 256, 384, 176), 0);  // cleared
  EXPECT_EQ(x(a), 0);
  EXPECT_EQ(a->msg[MSQ_COLOR], 0u);
}

TEST_F(Msq, NumbersInAField) {
  struct Case { int32_t value; uint8_t field; const char* shown; } cases[] = {
      {1234, 6, "  1234"}, {-12, 4, " -12"}, {123456, 3, "456"}, {7, 0, ""}};
  for (const auto& c : cases) {
    DGLfill(MSQ_TEXT_SURFACE, nullptr, 0);
    ActRecord* a = runner(opening() + std::string{'@', 14, 0, char(c.field)} + c4(4));
    a->result = c.value;
    ASSERT_TRUE(step(a));
    EXPECT_EQ(x(a), 8 * c.field) << c.value;
    for (int i = 0; i < c.field; i++)
      EXPECT_EQ(lit(8 * i, 112, 8, 16) > 0, c.shown[i] != ' ') << c.value << " " << i;
    ACTdelete(a);
  }
}

TEST_F(Msq, DoubledAtSignAndTheEndOfTheFile) {
  ActRecord* a = runner(opening() + "ab@@c" + c4(4));
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 32);  // a, b, one at sign, c
  // A text without its zero: the run ends with the file, and so does the text.
  SqAsm f;
  f.label("t");
  for (char ch : opening() + "xyz") f.b8(uint8_t(ch));
  DGLfill(MSQ_TEXT_SURFACE, nullptr, 0);
  a = runner(f);
  EXPECT_FALSE(step(a));
  EXPECT_GT(lit(16, 112, 8, 16), 0);
  EXPECT_EQ(lit(24, 112, 40, 16), 0);
  EXPECT_TRUE(plat::debugLogHas("MSQexec : no text"));
}

TEST_F(Msq, JumpsCallsAndTheirBounds) {
  SqAsm f;
  f.label("t").text(opening() + c4(17, 2));
  f.label("dead").text("Z" + c4(4));
  f.label("main").text(c4(19, 1) + c4(20, 3) + c4(21, 4) + c4(18, 4));
  f.label("sub").text("A" + c4(22));
  f.label("tbl").w16(5).w16(6);
  f.label("sub2").text("BB" + c4(22));
  f.label("fin").text("CCC" + c4(4));
  ActRecord* a = runner(f);
  // Jump, no branch (result 0), call, call through T[0], jump through T[0]; its return
  // at depth 0 is refused and ends the step; the next goes on after it.
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 8 + 16 + 16);
  EXPECT_EQ(a->callDepth, 0);
  EXPECT_TRUE(plat::debugLogHas("MSQexec : text return without a call"));
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 40 + 24);
  // result 1: the branch is taken; T[1] and T[1000] (past the file).
  a = runner(f);
  a->result = 1;
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 8);  // "Z"
  SqAsm g;
  g.label("t").text(opening() + c4(18, 1) + "A" + c4(4));
  g.label("tbl").w16(0).w16(0);
  a = runner(g);
  a->result = 1000;
  ASSERT_TRUE(step(a));
  EXPECT_TRUE(plat::debugLogHas("MSQexec : no table entry"));
  EXPECT_EQ(x(a), 0);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 8);
  // A text calling itself: eight calls are kept, the ninth is refused.
  SqAsm h;
  h.label("t").text(opening());
  h.label("again").text("A" + c4(20, 1));
  a = runner(h);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 9 * 8);
  EXPECT_EQ(a->callDepth, 8);
  EXPECT_TRUE(plat::debugLogHas("MSQexec : text calls too deep"));
}

TEST_F(Msq, ScriptCodeRunsWithinTheStep) {
  struct Case { uint8_t group, sub; bool lives; int32_t shown; } cases[] = {
      {0x40, 1, true, 8},   // counts and yields: the text goes on in the same step
      {0x40, 3, false, 0},  // ends the actor
      {0x41, 0, true, 0},   // gives the actor its script back
  };
  for (const auto& c : cases) {
    GSQclearVars();
    SqAsm f;
    f.label("t").text(opening() + c4(16, 1) + "A" + c4(4));
    f.label("code").op(0x40, 0, 5).op(c.group, c.sub);
    ActRecord* a = runner(f);
    a->pc = 0x1234;
    ASSERT_EQ(step(a), c.lives) << int(c.sub);
    EXPECT_EQ(GSQgetVar(5), 1) << int(c.sub);
    if (!c.lives) continue;
    EXPECT_EQ(x(a), c.shown) << int(c.sub);
    if (c.group == 0x40) { EXPECT_EQ(a->pc, 0x1234u); }
    else EXPECT_EQ(a->exec, SPCfuncId(GSQexec));
    ACTdelete(a);
  }
  // A text that runs script code in a circle: the step ends after 64 runs.
  GSQclearVars();
  SqAsm f;
  f.label("t").text(opening());
  f.label("loop").text(c4(16, 2) + c4(17, 1));
  f.label("code").op(0x40, 0, 5).op(0x40, 1);
  ActRecord* a = runner(f);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(GSQgetVar(5), 64);
  EXPECT_TRUE(plat::debugLogHas("MSQexec : step ended after 64 script runs"));
  ASSERT_TRUE(step(a));
  EXPECT_EQ(GSQgetVar(5), 128);
}

TEST_F(Msq, ResultWordsAndTheirBounds) {
  ActRecord* other = ACTcreate(+[](ActRecord*) {}, 3);
  ActRecord* a = runner(opening() + c8(23, 4, 77) + c8(24, 0, 10) + c8(24, 1, 3) + c8(24, 2, 35) + c8(23, 4, 5) +
                        c8(24, 3, 35) + c8(24, 2, 181) + c8(23, 0, 10) + c8(24, 2, 36) + c8(23, 1, 3) +
                        c8(24, 3, 36) + c8(23, 9, 0) + c8(23, 2, 181) + c4(4));
  a->linked = ACTaddr(other);
  ASSERT_TRUE(step(a));
  EXPECT_EQ(GSQgetVar(10), 77);
  EXPECT_EQ(GSQtestFlag(3), 1);
  EXPECT_EQ(a->wait, 77);
  EXPECT_EQ(other->wait, 5);
  EXPECT_EQ(other->result, 1);  // the flag read as 1
  EXPECT_EQ(a->result, 0);      // word 181 reads 0
  EXPECT_TRUE(plat::debugLogHas("no actor word 181"));
}

TEST_F(Msq, ArgumentsOutsideTheirTablesAreIgnored) {
  ActRecord* a = runner(opening() + c4(1, 8) + c4(9, 14) + c4(11, 7) + c4(99) + c4(40) + "A" + c4(4));
  ASSERT_TRUE(step(a));
  EXPECT_EQ(x(a), 8);
  EXPECT_EQ(a->msg[MSQ_FONT], 1u);
  EXPECT_EQ(a->chr, 2u);
  for (const char* d : {"no font slot 8", "no text colour 14", "no window cell 7", "no control code 99"})
    EXPECT_TRUE(plat::debugLogHas(d)) << d;
}

TEST_F(Msq, TheEndOfATextForMessageAndOtherActors) {
  ActRecord* a = runner("A" + c4(0) + "B");
  a->flags = 0;  // a script actor running a text
  uint32_t code = a->msg[MSQ_TEXT] + 1;
  ASSERT_TRUE(step(a));
  EXPECT_EQ(a->exec, SPCfuncId(GSQexec));
  EXPECT_EQ(a->msg[MSQ_TEXT], code + 4);
  a = runner(c4(0));
  EXPECT_FALSE(step(a));
}

TEST_F(Msq, WindowsFramesAndTheArrow) {
  ActRecord* w = MSQcreateWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ACTlistOf(w), 5);
  EXPECT_EQ(w->chr, 0u);
  EXPECT_EQ(w->scrX, 96 << 16);
  EXPECT_EQ(w->scrY, 316 << 16);
  EXPECT_EQ(w->depth, 0x7FFF0001);
  EXPECT_EQ(w->attr, 0x4010002u);
  EXPECT_TRUE(w->flags & ACT_DRAWN);
  EXPECT_EQ(w->scaleX, 0x10000);
  EXPECT_EQ(w->drawRect[2], 480);
  EXPECT_EQ(w->drawRect[3], 160);
  EXPECT_EQ(*ACTword(w, 100), 2u);
  EXPECT_EQ(*ACTword(w, 132), 1u);
  EXPECT_EQ(*ACTword(w, 170), 4u);
  auto* frame = static_cast<ActRecord*>(ACTrecord(w->parent));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->chr, 49u << 16);
  EXPECT_EQ(frame->scrX, 80 << 16);
  EXPECT_EQ(frame->depth, 0x7FFF0000);
  ActRecord* s = MSQcreateSubWindow();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->chr, 4u);
  EXPECT_EQ(s->scrX, 416 << 16);
  EXPECT_EQ(*ACTword(s, 170), 5u);
  EXPECT_EQ(static_cast<ActRecord*>(ACTrecord(s->parent))->chr, 49u << 16 | 2);

  ActRecord* arrow = MSQcreateArrow(w);
  ASSERT_NE(arrow, nullptr);
  uint32_t serial = ACTserial(arrow);
  std::vector<uint32_t> cels;
  for (int i = 0; i < 34; i++) {
    ACTexecLists(0, 7);
    cels.push_back(arrow->chr & 0xFFFF);
  }
  EXPECT_EQ(*ACTword(w, 100), 0u);  // counted down and kept at 0
  EXPECT_EQ(cels[0], 40u);
  EXPECT_EQ(cels[7], 40u);
  EXPECT_EQ(cels[8], 41u);
  EXPECT_EQ(cels[31], 43u);
  EXPECT_EQ(cels[32], 40u);
  EXPECT_EQ(arrow->scrX, (96 + 416) << 16);
  EXPECT_EQ(arrow->scrY, (316 + 80) << 16);
  // The owner gone: the arrow goes with it.
  ACTdelete(w);
  ACTexecLists(0, 7);
  EXPECT_NE(ACTserial(arrow), serial);
  // The confirm key's edge ends another.
  arrow = MSQcreateArrow(s);
  serial = ACTserial(arrow);
  ACTexecLists(0, 7);
  EXPECT_EQ(ACTserial(arrow), serial);
  padPressed = 0x100;
  ACTexecLists(0, 7);
  EXPECT_NE(ACTserial(arrow), serial);
}

TEST_F(Msq, TheTextSurfaceAndAFailedStart) {
  const DglSurface* s = DGLsurface(MSQ_TEXT_SURFACE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 640);
  EXPECT_EQ(s->info.count, MSQ_CELLS);
  DglRect r;
  ASSERT_EQ(DGLgetChrRect(6, nullptr, &r, nullptr), 1);
  EXPECT_EQ(r.y, 256);
  EXPECT_EQ(r.height, 176);
  DGLrelease();
  plat::clearDebugLog();
  EXPECT_EQ(MSQinit(640, 480, msqGameCells, msqGameColors), 0);
  EXPECT_TRUE(plat::debugLogHas("MSQinit : DDawSurface create Failed."));
}

}  // namespace
