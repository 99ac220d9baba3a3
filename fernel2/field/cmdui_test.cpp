// The screen commands from scripts: a save point that writes a slot and tells the
// script, the choice list's answer, the shop grids with their own script, and the
// operands that do nothing.
#include "fernel2/field/cmdui.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/field/uitesting.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "platform/debug.h"

namespace {

using CmdUi = uitest::Screens;

TEST_F(CmdUi, SavePointWritesASlotAndTellsTheScript) {
  // The same keys are played with a save folder and without one; the second pass must answer 0 and
  // write no slot.
  for (bool folder : {true, false}) {
    if (!folder) gmSaveFolder[0] = 0;
    // Comes back as the level in the saved header.
    gsqGame.vars[27] = 4;
    ActRecord* s = run(
        "label 0\nsaveLoadMenu 1 loc\nsaveLoadMenu 2 loc\nop 0x40 0 1\nlabel 1\nop 0x40 1\nop 0x40 2 1\nlabel loc\n"
        ".text \"Cave of a name longer than 23\"\n");
    EXPECT_EQ(s->hitInfo, 0xFFFFFFFFu);
    EXPECT_EQ(var(1), 0);  // waiting on op 2
    // The label's text is cut to 23 characters, leaving room for the terminator in the 24 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&gsqGame.vars[257])), "Cave of a name longer t");
    EXPECT_EQ(actFreezeMask & 3, 3u);
    frames(4);
    key(UI_Z);
    frames(6);
    key(UI_DOWN);
    frames(4);
    key(UI_Z);
    frames(3);
    // The waiter has copied the list's answer to the script actor by now, which also lets
    // operation 2 go on.
    EXPECT_EQ(s->hitInfo, folder ? 1u : 0u);
    EXPECT_EQ(var(1), 1);  // op 2 went on
    EXPECT_EQ(actFreezeMask, 0u);
    SavHeader h;
    EXPECT_EQ(SAVslotHeader(0, &h), folder ? 1 : 0);
    if (folder) {
      EXPECT_STREQ(h.text, "Cave of a name longer t");
      EXPECT_EQ(h.level, 4);
    }
    // Frees the actors and variables of this pass so the second one starts from nothing.
    ACTfreeLists(0, 8);
    GSQclearVars();
  }
}

TEST_F(CmdUi, ChoiceAnswersInHitInfo) {
  ActRecord* s = run("label 0\nchoice c 0x20\nlabel 1\nop 0x40 1\nop 0x40 2 1\nlabel c\n.b8 3\n.text \"a\"\n.text \"b\"\n.text \"c\"\n");
  auto* list = static_cast<ActRecord*>(ACTrecord(uint32_t(s->result)));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->parent, ACTaddr(s));
  EXPECT_EQ(*ACTword(list, UI_BITS / 4), 0x20u);
  EXPECT_EQ(s->hitInfo, 0xFFFFFFFFu);
  frames(4);
  // The instruction's second operand, 0x20, serves as the freeze mask while the list is open and
  // is taken back after the answer.
  EXPECT_EQ(actFreezeMask, 0x20u);
  // One step up ends on row 2 of three, so the cursor wraps from the top to the last row.
  key(UI_UP);
  frames(4);
  key(UI_Z);
  EXPECT_EQ(s->hitInfo, 2u);
  EXPECT_EQ(actFreezeMask, 0u);
}

// Visits all actors and returns the last one with this exec, or null when there is none.
ActRecord* findExec(uint32_t exec) {
  ActRecord* found = nullptr;
  uitest::eachActor([&](ActRecord* r) {
    if (r->exec == exec) found = r;
  });
  return found;
}

TEST_F(CmdUi, ShopWindowRunsItsScriptOnTheGrid) {
  items("fixed 0x900 icon=7 name=Gold\n");
  // Modes 0 to 2 open a grid; 3 is the unknown one, which must start neither a grid nor its
  // script.
  for (int mode = 0; mode < 4; mode++) {
    ActRecord* s = run("label 0\nshopWindow " + std::to_string(mode) +
                       " own\nop 0x40 0 1\nlabel 1\nop 0x40 1\nop 0x40 2 1\nlabel own\nop 0x40 0 2\nop 0x40 2 1\n");
    // The opening script is not held up by the window and reaches its next instruction in the same
    // frame.
    EXPECT_EQ(var(1), 1) << mode;  // went on
    ActRecord* g = findExec(SPCfuncId(UIitemGridExec));
    if (mode > 2) {
      EXPECT_EQ(g, nullptr);
      EXPECT_EQ(var(2), 0);
    } else {
      ASSERT_NE(g, nullptr) << mode;
      EXPECT_EQ(*ACTword(g, UIG_MODE / 4), uint32_t(mode));
      EXPECT_EQ(s->hitInfo, 0u);
      EXPECT_EQ(var(2), 1);  // the grid's script ran in its first frame
    }
    ACTfreeLists(0, 8);
    // Set by hand so a freeze left by this grid cannot hold up the next mode.
    actFreezeMask = 0;
    GSQclearVars();
  }
}

TEST_F(CmdUi, UnknownMenuOperationStepsOver) {
  plat::clearDebugLog();
  // Variable 1 can reach 1 only if the unknown operation was passed by exactly its 8 bytes.
  run("label 0\nsaveLoadMenu 3 0\nop 0x40 0 1\nop 0x40 3\n", 2);
  EXPECT_EQ(var(1), 1);
}

}  // namespace
