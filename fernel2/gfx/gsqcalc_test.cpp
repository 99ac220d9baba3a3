// Expression instructions of the 2D game: operators, instruction layouts, register
// and table bounds, fatal faults.
#include "fernel2/gfx/gsqcalc.h"

#include <climits>

#include "fernel2/gfx/gsqtesting.h"
#include "platform/backend/headless/headless_boxes.h"

using namespace sqtest;

namespace {

// Each row is operator, a, b and the expected result. The rows aim at the edges: INT_MAX x 2 wraps
// to -2, 7 / -2 truncates towards zero to -3, and a shift count of 63 is cut to 31, so -1 stays
// -1.
TEST(Calc, Operators) {
  struct Case {
    uint32_t k;
    int32_t a, b, r;
  };
  const Case cases[] = {
      {2, 7, -3, -21},         {2, INT_MAX, 2, -2},     {3, 7, -2, -3},        {3, -7, 2, -3},
      {3, INT_MIN, -1, INT_MIN}, {4, INT_MAX, 1, INT_MIN}, {5, INT_MIN, 1, INT_MAX}, {6, 1, 33, 2},
      {6, 3, 31, INT_MIN},     {7, -8, 1, -4},          {7, -1, 63, -1},       {8, 1, 2, 1},
      {8, 2, 2, 0},            {9, 2, 2, 1},            {10, 3, 2, 1},         {11, 2, 3, 0},
      {12, 5, 5, 1},           {13, 5, 5, 0},           {14, 6, 3, 2},         {15, 6, 3, 5},
      {16, 6, 3, 7},
  };
  // The operator and both operands are printed on failure, since the loop alone would not show
  // which row broke.
  for (const Case& c : cases) EXPECT_EQ(GSQcalc(c.k, c.a, c.b), c.r) << c.k << " " << c.a << " " << c.b;
}

TEST(Calc, FaultsEndTheProgram) {
  plat::Sandbox sb;
  // With this hook the program's exit arrives as an ExitCalled exception, so one test can go
  // through several fatal faults.
  plat::setThrowingExitHook();
  struct Case {
    uint32_t k;
    int32_t b;
    const char* text;
  };
  // Operators 1, 17 and 32 lie just outside the accepted ranges 2-16 and 30-31.
  for (Case c : {Case{3, 0, "Division by 0"}, Case{17, 1, "Calculation error"}, Case{1, 1, "Calculation error"},
                 Case{32, 1, "Calculation error"}}) {
    try {
      GSQcalc(c.k, 5, c.b);
      FAIL() << c.k;
    } catch (const plat::ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    // The box shown last must belong to this case, as earlier rounds of the loop have left theirs
    // in the list.
    EXPECT_EQ(plat::headless::shownBoxes().back().text, c.text);
  }
}

// One script runs through all sixteen groups, with later instructions using the results of earlier
// ones. R3 = -3 and R5 = -4 give R7 = 12, which goes to variable 20, and R6 = 100 - 1000 = -900
// reaches variable 21 through the index in R8.
TEST_F(Scripts, InstructionLayouts) {
  SqAsm a;
  a.label("main")
      .op16(0x01, 32, 1).w32(1000)                  // R1 = 1000
      .op16(0x01, 17, 2).w32(0)                     // R2 = 1
      .op16(0x04, 3, 3).w32(7).w32(uint32_t(-2))    // R3 = 7 / -2
      .op16(0x01, 32, 4).w32(uint32_t(-8))          // R4 = -8
      .op16(0x03, 7, 5).w16(4).w16(0).w32(1)        // R5 = R4 >> 1
      .op16(0x05, 5, 6).w32(100).w16(1).w16(0)      // R6 = 100 - R1
      .op16(0x06, 2, 7).w16(3).w16(5)               // R7 = R3 x R5
      .op16(0x07, 24, 7).w32(20)                    // var 20 = R7
      .op16(0x01, 32, 8).w32(21)                    // R8 = 21
      .op16(0x08, 24, 6).w16(8).w16(0)              // var R8 = R6
      .op16(0x02, 24, 9).w16(8).w16(0)              // R9 = var R8
      .op16(0x01, 23, 10).w32(10).opL(0x0D, 0, "table")  // R10 = label "table" (its number 10 bytes on)
      .op16(0x01, 32, 11).w32(55)                   // R11 = 55
      .op16(0x09, 30, 11).w16(10).w16(0).w32(1)     // table[1] = R11
      .op16(0x01, 32, 12).w32(2)                    // R12 = 2
      .op16(0x0C, 30, 1).w16(10).w16(12)            // table[R12] = R1
      .op16(0x06, 30, 13).w16(10).w16(12)           // R13 = table[R12]
      .op16(0x04, 31, 14).w32(0).w32(1)             // R14 = label 1 of slot 0
      .op16(0x00, 28, 15)                           // R15 = held pad
      .op16(0x07, 25, 2).w32(100)                   // flag 100 = R2
      .op(0x0E, 0).op(0x0F, 0)
      .op(0x40, 1)
      .label("table").w32(0).w32(0).w32(0);
  // The held word is set by hand because this script never reads the pads itself.
  scrPadHeld = 0x31;
  ActRecord* t = start(a);
  frames(1);
  // Pairs of register and value. R10 and R14 hold an address known only after loading, so they are
  // compared with the label below.
  const int32_t want[][2] = {{1, 1000}, {2, 1}, {3, -3}, {4, -8}, {5, -4}, {6, -900}, {7, 12}, {9, -900},
                             {11, 55}, {13, 1000}, {15, 0x31}};
  for (const auto& w : want) EXPECT_EQ(GsqRegs[w[0]], w[1]) << w[0];
  uint32_t table = GSQgetLabel(0, 1);
  EXPECT_EQ(uint32_t(GsqRegs[10]), table);
  EXPECT_EQ(uint32_t(GsqRegs[14]), table);
  // Indexes count 32-bit words: table[1] lies 4 bytes on and table[2] 8 bytes on.
  EXPECT_EQ(SPCread32(table + 4), 55u);
  EXPECT_EQ(SPCread32(table + 8), 1000u);
  EXPECT_EQ(var(20), 12);
  EXPECT_EQ(var(21), -900);
  EXPECT_EQ(GSQtestFlag(100), 1);
  EXPECT_EQ(t->pc, table);  // past the yield
}

TEST_F(Scripts, RegistersAndTablesOutOfRange) {
  SqAsm a;
  a.label("main")
      .op16(0x01, 32, 201).w32(5)                   // D past the registers
      .op16(0x06, 4, 1).w16(201).w16(0)             // A
      .op16(0x05, 4, 1).w32(1).w16(300).w16(0)      // B
      .op16(0x01, 32, 3).w32(9)
      .op16(0x0A, 30, 3).w32(0x12345678).w32(0)     // a table word nowhere: nothing written
      .op16(0x04, 30, 2).w32(0x12345678).w32(0)     // read: 0
      .op(0x40, 0, 1).op(0x40, 1);
  // A start value other than 0 shows that the failed table read really stores 0 in R2, rather than
  // leaving it alone.
  GsqRegs[2] = 77;
  start(a);
  frames(1);
  EXPECT_EQ(var(1), 0);  // each bad register ends the turn
  EXPECT_EQ(GsqRegs[1], 0);
  // The three bad registers use up one frame each, so the fourth frame is the first to reach the
  // rest of the script.
  frames(3);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(GsqRegs[1], 0);
  EXPECT_EQ(GsqRegs[2], 0);
  EXPECT_TRUE(plat::debugLogHas("register out of range"));
  EXPECT_TRUE(plat::debugLogHas("GSQcalc : no table word at 12345678"));
}

// Operator 2 is valid as a multiplication in GSQcalc, but a store group accepts operator 30 alone.
TEST_F(Scripts, TableStoreWithAnotherOperatorEndsTheProgram) {
  plat::setThrowingExitHook();
  SqAsm a;
  a.label("main").op16(0x0A, 2, 1).w32(0).w32(0);
  start(a);
  try {
    frames(1);
    FAIL();
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(plat::headless::shownBoxes().back().text, "Calculation error");
}

}  // namespace
