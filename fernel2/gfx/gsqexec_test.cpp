// The 2D game's data slots, dispatcher, operand kinds and two-thread step.
#include "fernel2/gfx/gsqexec.h"

#include "fernel2/gfx/gsqtesting.h"
#include "platform/backend/headless/headless_boxes.h"
#include "tools/writers/cnxwriter.h"

using namespace sqtest;
using Bytes = std::vector<uint8_t>;

TEST_F(Scripts, ScriptFilesPlainInvertedAndPacked) {
  SqAsm a;
  a.label("main").op(0x40, 0, 7).op(0x40, 1).label("two").op(0x40, 0, 8).op(0x40, 1);
  Bytes plain = a.bytes();
  ASSERT_EQ(plain[0], 8);  // the first word is the offset of label 0
  put("seq/plain.sq", plain);
  put("seq/inv.sq", SqAsm::invert(plain));
  put("seq/packed.cnx", CNXencode(plain.data(), plain.size()));
  ASSERT_EQ(GSQloadScript("plain.sq", 1), 1);
  ASSERT_EQ(GSQloadScript("inv.sq", 2), 1);
  uint32_t data = 0;
  ASSERT_EQ(GSQloadSlot("seq\\packed.cnx", &data, 3), 1);
  EXPECT_EQ(data, GSQslotBase(3));
  EXPECT_STREQ(gsqSlots[3].name, "seq\\packed.cnx");
  for (int s = 1; s <= 3; s++) {
    EXPECT_EQ(gsqSlots[s].size, plain.size());
    EXPECT_EQ(GSQgetLabel(s, 1), GSQslotBase(s) + a.offsetOf("two"));
    ActRecord* t = GSQcreateTask(s, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->slot, s);
    EXPECT_EQ(t->kindWords[2], 0x2800000u);
    EXPECT_EQ(t->kindWords[13], 0xFFFFFFFFu);
  }
  ACTexecLists(0, 8);
  EXPECT_EQ(var(7), 3);
  ACTexecLists(0, 8);
  EXPECT_EQ(var(8), 3);
  // Files loaded by the control instructions' path are never inverted.
  ASSERT_EQ(GSQloadSlot("seq\\inv.sq", nullptr, 4), 1);
  EXPECT_EQ(SPCread8(GSQslotBase(4)), uint8_t(~plain[0]));
  EXPECT_EQ(GSQgetLabel(4, 0), 0u);  // its entry points far past the file
}

TEST_F(Scripts, InversionStopsAtTheLoadedBlock) {
  // An inverted file of 9 bytes: the inversion covers exactly those.
  Bytes f = {0xF7, 0xFF, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55};
  put("seq/odd.sq", f);
  ASSERT_EQ(GSQloadScript("odd.sq", 5), 1);
  EXPECT_EQ(SPCread32(GSQslotBase(5)), 8u);
  EXPECT_EQ(SPCread8(GSQslotBase(5) + 8), 0xAA);
  EXPECT_EQ(SPCpeek(GSQslotBase(5) + 9, 1), nullptr);
}

TEST_F(Scripts, LabelsRefuseWhatLiesOutsideTheFile) {
  SqAsm a;
  a.label("a").op(0x40, 1).label("b").w32(0);
  Bytes f = a.bytes();
  f[4] = 0xF0;  // label 1's entry now points past the end
  put("seq/x.sq", f);
  ASSERT_EQ(GSQloadScript("x.sq", 0), 1);
  EXPECT_EQ(GSQgetLabel(0, 0), GSQslotBase(0) + 8);
  EXPECT_EQ(GSQgetLabel(0, 1), 0u);        // target past the file
  EXPECT_EQ(GSQgetLabel(0, 1000), 0u);     // entry past the file
  EXPECT_EQ(GSQgetLabel(1, 0), 0u);        // empty slot
  EXPECT_EQ(GSQgetLabel(100, 0), 0u);      // no such slot
  EXPECT_EQ(GSQgetLabel(-1, 0), 0u);
  EXPECT_EQ(GSQloadSlot("seq\\x.sq", nullptr, 100), 0);
}

TEST_F(Scripts, AnAddressTakenBeforeAReloadReadsTheNewFileOrNothing) {
  SqAsm longer;
  longer.label("main").op(0x40, 1).op(0x40, 1).label("late").op(0x40, 0, 1).op(0x40, 1);
  SqAsm shorter;
  shorter.label("main").op(0x40, 1).op(0x40, 0, 2).op(0x40, 1);
  put("seq/long.sq", longer.bytes());
  put("seq/short.sq", shorter.bytes());
  ASSERT_EQ(GSQloadScript("long.sq", 6), 1);
  ActRecord* t = GSQcreateTask(6, 0, 0);
  ActRecord* u = GSQcreateTask(6, 1, 0);
  uint32_t oldMain = t->pc;
  ASSERT_EQ(GSQloadScript("short.sq", 6), 1);
  EXPECT_EQ(t->pc, oldMain);
  ACTexecLists(0, 8);
  EXPECT_EQ(var(2), 1);                // t ran the new contents at its old address
  EXPECT_EQ(var(1), 0);                // u's address lies past the new file: refused
  EXPECT_EQ(SPCpeek(u->pc, 4), nullptr);
  EXPECT_TRUE(plat::debugLogHas("GSQexec : no script at"));
  GSQfreeSlots();
  EXPECT_EQ(gsqSlots[6].data, 0u);
  ACTexecLists(0, 8);                  // nothing to run, nothing read
  EXPECT_EQ(var(2), 1);
}

TEST_F(Scripts, PathsTooLongFailAsMissingFiles) {
  plat::setThrowingExitHook();
  std::string name(300, 'a');
  try {
    GSQloadScript(name.c_str(), 0);
    FAIL() << "no exit";
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  ASSERT_FALSE(plat::headless::shownBoxes().empty());
  EXPECT_NE(plat::headless::shownBoxes().back().text.find("Cannot open file"), std::string::npos);
  EXPECT_EQ(gsqSlots[0].data, 0u);
}

TEST_F(Scripts, BadWordsAndJumpsToNothing) {
  SqAsm a;
  a.label("main").op(0x40, 0, 1).op(0x55, 0).op(0x40, 0, 2).op(0x12, 80).op(0x40, 0, 3).op(0x11, 0)
      .op(0x40, 0, 4).op(0x20, 0).op(0x40, 0, 5).op16(0x40, 2, 77).op(0x40, 0, 6);
  put("seq/bad.sq", a.bytes());
  ASSERT_EQ(GSQloadScript("bad.sq", 0), 1);
  ActRecord* t = GSQcreateTask(0, 0, 0);
  for (int f = 0; f < 8; f++) ACTexecLists(0, 8);
  // Each bad word ends the turn after stepping over it.
  for (int v = 1; v <= 5; v++) EXPECT_EQ(var(v), 1) << v;
  EXPECT_EQ(var(6), 0);
  EXPECT_EQ(t->pc, 0u);  // the jump to a label that is not there
  EXPECT_TRUE(plat::debugLogHas("GSQexec : no label 77 in data slot 0"));
  EXPECT_TRUE(plat::debugLogHas("GSQexec : unknown instruction"));
  EXPECT_TRUE(plat::debugLogHas("no such sound instruction"));
  EXPECT_TRUE(ACTisLive(t));
}

TEST_F(Scripts, StepRunsBothThreadsAndStopsWhenDeleted) {
  SqAsm a;
  a.label("main").op(0x40, 0, 1).op(0x40, 1).label("sub").op(0x40, 0, 2).op(0x40, 1).op(0x40, 0, 3).op(0x40, 3);
  put("seq/two.sq", a.bytes());
  ASSERT_EQ(GSQloadScript("two.sq", 0), 1);
  auto* t = ACTcreate<ActRecord>(GSQstep, 0);
  t->slot = 0;
  t->subPc = GSQgetLabel(0, 1);
  t->subLoopCount = 9;
  ACTexecLists(0, 8);  // no main thread: only the sub-thread runs
  EXPECT_EQ(var(1), 0);
  EXPECT_EQ(var(2), 1);
  EXPECT_EQ(t->pc, 0u);
  EXPECT_EQ(t->subPc, GSQgetLabel(0, 1) + 8);
  EXPECT_EQ(t->subLoopCount, 9);
  t->pc = GSQgetLabel(0, 0);
  ACTexecLists(0, 8);  // main yields, sub ends the actor: nothing swapped back into it
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(var(3), 1);
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_EQ(t->pc, 0u);
  EXPECT_EQ(t->subPc, 0u);
}

TEST_F(Scripts, OperandKinds) {
  SqAsm a;
  a.label("main").op(0x40, 1).w16L("data").w16(0).label("data").w32(5);
  put("seq/k.sq", a.bytes());
  ASSERT_EQ(GSQloadScript("k.sq", 2), 1);
  ActRecord* t = GSQcreateTask(2, 0, 0);
  ActRecord* other = GSQcreateTask(2, 0, 0);
  EXPECT_EQ(GSQgetOperand(t, 17, 0), 1);
  EXPECT_EQ(GSQgetOperand(t, 17, 5), 0);
  EXPECT_EQ(GSQgetOperand(t, 32, -1000), -1000);
  for (int i = 0; i < 20; i++) EXPECT_EQ(GSQgetOperand(t, 29, 1), 0);
  EXPECT_EQ(GSQgetOperand(t, 29, 0), 0);
  EXPECT_EQ(GSQgetOperand(t, 23, 4), int32_t(GSQgetLabel(2, 1)));  // u16 4 bytes into the instruction
  GSQsetOperand(t, 18, 100, 42);
  EXPECT_EQ(t->w94[6], 42u);
  EXPECT_EQ(GSQgetOperand(t, 18, 100), 42);
  EXPECT_EQ(GSQgetOperand(t, 18, 39), 2);  // the slot word
  GSQsetOperand(t, 24, 4095, 9);
  EXPECT_EQ(GSQgetOperand(t, 24, 4095), 9);
  GSQsetOperand(t, 25, 2047, 5);
  EXPECT_EQ(GSQgetOperand(t, 25, 2047), 1);
  GSQsetOperand(t, 25, 2047, 0);
  EXPECT_EQ(GSQgetOperand(t, 25, 2047), 0);

  // Out of range: reads 0, writes nothing, each with a diagnostic.
  uint32_t links[3] = {t->prev, t->next, t->freeLink};
  struct Case {
    uint32_t kind;
    int32_t n;
  };
  for (Case c : {Case{18, 181}, Case{18, -1}, Case{22, 5}, Case{24, 4096}, Case{25, 2048}, Case{18, 1}, Case{18, 2},
                 Case{18, 3}}) {
    plat::clearDebugLog();
    GSQsetOperand(t, c.kind, c.n, 77);
    if (c.n > 3 || c.n < 1) {
      EXPECT_EQ(GSQgetOperand(t, c.kind, c.n), 0) << c.kind << " " << c.n;
    }
    EXPECT_FALSE(plat::debugLog().empty()) << c.kind << " " << c.n;
  }
  EXPECT_EQ(t->prev, links[0]);
  EXPECT_EQ(t->next, links[1]);
  EXPECT_EQ(t->freeLink, links[2]);
  // Kind 22 through a live linked actor; once it is gone, nothing.
  t->linked = ACTaddr(other);
  GSQsetOperand(t, 22, 100, 7);
  EXPECT_EQ(other->w94[6], 7u);
  EXPECT_EQ(GSQgetOperand(t, 22, 100), 7);
  ACTdelete(other);
  GSQsetOperand(t, 22, 100, 8);
  EXPECT_EQ(GSQgetOperand(t, 22, 100), 0);
}

TEST_F(Scripts, UnknownKindsEndTheProgram) {
  plat::setThrowingExitHook();
  ActRecord* t = GSQcreateTask(0, 0, 0);
  struct Case {
    int what;
    uint32_t kind;
  };
  for (Case c : {Case{0, 19}, Case{1, 17}, Case{1, 32}, Case{2, 25}, Case{0, 33}}) {
    try {
      if (c.what == 0) GSQgetOperand(t, c.kind, 0);
      else if (c.what == 1) GSQsetOperand(t, c.kind, 0, 0);
      else GSQgetInput(c.kind);
      FAIL() << c.kind;
    } catch (const plat::ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    ASSERT_FALSE(plat::headless::shownBoxes().empty());
    EXPECT_EQ(plat::headless::shownBoxes().back().text, "Calculation error");
    EXPECT_EQ(plat::headless::shownBoxes().back().caption, "FernelQuorra2nd");
  }
}

TEST_F(Scripts, InputKinds) {
  scrMouseX = 300;
  scrMouseY = 200;
  scrPadPressed = 0x10;
  scrPadHeld = 0x30;
  EXPECT_EQ(GSQgetInput(26), (200 << 16) + 300);
  EXPECT_EQ(GSQgetInput(27), 0x10);
  EXPECT_EQ(GSQgetInput(28), 0x30);
  EXPECT_EQ(gsqGame.words[1], 0x30u);  // the words between the variables and the flags
}

