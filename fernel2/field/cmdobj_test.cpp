// The actor commands run from assembled scripts: moves and walking, tests of contact,
// passengers and flags, hero figures, the player and the linked actor, map cells,
// flag items, object control, per-map records and the actor's own sheet.
#include "fernel2/field/cmdobj.h"

#include <cstring>
#include <utility>
#include <vector>

#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/itmflag.h"
#include "fernel2/field/ply.h"

namespace {

using cmdtest::words;
// One pixel in 16.16, the unit of the positions and speeds checked below.
constexpr Fixed16 PX = 0x10000;
using cmdtest::idle;

// The fixture's run starts an actor on a script. With 0 as the last argument no frame has passed
// yet, so a test can fill the record before frames(1); without it the first frame is already done.
struct CmdObj : cmdtest::Field {};

// In these scripts "op 0x40 0 n" adds one to variable n and "op 0x40 1" ends the frame's turn. The
// variables therefore tell how far a script got and in which frame.
TEST_F(CmdObj, TimedMovesWaitStepAndEndInTheFrameTheySay) {
  // moveFrames: starts a move and ends the turn; a second one waits for the first's
  // frames, then starts and ends the turn again.
  ActRecord* r = run(
      "label 0\nmoveFrames 0x10000 -0x8000 0 3\nop 0x40 0 1\nmoveFrames 0 0 0 0\nop 0x40 0 2\nop 0x40 1\n"
      "op 0x40 3\n");
  EXPECT_EQ(r->vel[0], 0x10000);
  EXPECT_EQ(r->vel[1], -0x8000);
  // The frame that starts a move takes nothing off its count.
  EXPECT_EQ(words(r)[132], 3u);
  EXPECT_EQ(var(1), 0);
  frames(1);  // the next instruction, then the second move waits
  EXPECT_EQ(var(1), 1);
  // The waiting instruction lowers the count from 3 to 2 on its first try.
  EXPECT_EQ(words(r)[132], 2u);
  frames(2);
  EXPECT_EQ(words(r)[132], 0u);
  EXPECT_EQ(r->vel[0], 0x10000);  // frames over: the velocity stays
  // With the count at 0 the second move starts, sets its zero velocity and ends the turn, so
  // variable 2 has to wait one more frame.
  frames(1);
  EXPECT_EQ(r->vel[0], 0);
  EXPECT_EQ(var(2), 0);
  frames(1);
  EXPECT_EQ(var(2), 1);

  // moveSteps 3: three frames yield with the velocity set, the fourth clears it and
  // goes on in that frame; 0 clears at once.
  GSQsetVar(1, 0);
  r = run("label 0\nmoveSteps 0 3 0x20000 0 0x10000\nop 0x40 0 1\nmoveSteps 0 0 5 5 5\nop 0x40 0 1\nop 0x40 1\n",
          0);
  // The operand 3 is stored as 4, and these three frames bring it down to 1.
  for (int f = 0; f < 3; f++) {
    frames(1);
    EXPECT_EQ(r->vel[0], 0x20000) << f;
    EXPECT_EQ(var(1), 0);
  }
  frames(1);
  EXPECT_EQ(r->vel[0], 0);
  EXPECT_EQ(r->vel[2], 0);
  // Both additions fall in this frame, because the second moveSteps has operand 0 and ends without
  // a yield.
  EXPECT_EQ(var(1), 2);
  // b2 other than 0: the bad-word path.
  GSQsetVar(1, 0);
  run("label 0\nmoveSteps 1 3 1 1 1\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_TRUE(plat::debugLogHas("moveSteps needs 0"));
  EXPECT_EQ(var(1), 0);
  // The fault ended the turn but stepped over the 16 bytes, so the script goes on with the
  // addition.
  frames(1);
  EXPECT_EQ(var(1), 1);
}

TEST_F(CmdObj, WalkingToAPointBySpeedBands) {
  struct Case {
    Fixed16 x, y;      // start, pixels 16.16
    Fixed16 vx, vy;    // first frame's velocity
    bool done;         // arrived at once
  };
  // target (100, 50)
  const Case cases[] = {{100 * PX - PX / 2, 50 * PX + PX / 2, 0, 0, true},
                        {97 * PX, 50 * PX - PX / 2, 0x28000, PX / 2, false},
                        {102 * PX, 48 * PX - PX / 2, -PX, 0x28000, false},
                        {101 * PX, 50 * PX, -PX, 0, false}};
  // Half a pixel off on both axes counts as arrived. Three pixels give 2.5 and a half gives a
  // half; 2 pixels fall in the band of 1, and exactly 2.5 already gets the full speed. Exactly one
  // pixel is not yet arrival.
  for (const Case& c : cases) {
    GSQsetVar(1, 0);
    ActRecord* r = run("label 0\nwalkTo 100 50\nop 0x40 0 1\nop 0x40 1\n", 0);
    r->pos[0] = c.x, r->pos[1] = c.y;
    // A speed no case expects, so a velocity that was not written would show.
    r->vel[0] = r->vel[1] = 77;
    frames(1);
    EXPECT_EQ(r->vel[0], c.vx) << c.x;
    EXPECT_EQ(r->vel[1], c.vy) << c.x;
    EXPECT_EQ(var(1), c.done ? 1 : 0) << c.x;
    ACTdelete(r);
  }
}

TEST_F(CmdObj, ContactPassengerAndFlagTests) {
  ActRecord* p1 = ACTcreate(idle, 4);
  p1->kind = 0x60000;
  words(p1)[157] = 0xFF;  // generated: the code rebuilt from bytes 634-636
  uint8_t* b = reinterpret_cast<uint8_t*>(p1);
  b[634] = 0x12, b[635] = 0x34, b[636] = 0x56;
  ActRecord* p2 = ACTcreate(idle, 4);
  // The low byte 0x23 is ignored by match 0 and the low half 0x0123 by match 1, which is why
  // 0x50100 and 0x50999 both find this actor.
  p2->kind = 0x50123;
  struct Case {
    const char* line;
    int32_t result;
  };
  // Match 3 compares bits 8-15 of the raw word 0xFF, which are 0: value 0x12 has 0 there and
  // matches, 0x100 has 1 and does not. Match 4 does not exist and must give 0.
  const Case cases[] = {
      {"testContact 0 0x10", 1},        {"testContact 0 0x01", 0},
      {"testContact 1 0x01", 1},        {"testPassenger 0 0 0x50100", 1},
      {"testPassenger 0 0 0x50200", 0}, {"testPassenger 1 0 0x50999", 1},
      {"testPassenger 2 0 0x123456", 1}, {"testPassenger 2 0 0x123457", 0},
      {"testPassenger 3 0 0x12", 1},     {"testPassenger 3 0 0x100", 0},  {"testPassenger 4 0 0", 0},
      {"testPassenger 0 2 0x50123", 1}, {"flagOps 255 5", 0x20},
      {"flagOps 255 6", 0},             {"flagOps 0 0", 0x20},
      {"flagOps 1 0", 0},
  };
  GSQsetFlag(5, 1);
  for (const Case& c : cases) {
    ActRecord* r = run(std::string("label 0\n") + c.line + "\nop 0x40 1\n", 0);
    // Bit 0 is held but not new, so mask 0x01 fails for testContact 0 and passes for testContact
    // 1.
    r->contact = 0x11, r->contactNew = 0x10;
    r->kindWords[0] = 0xDEAD;  // names no actor
    r->kindWords[1] = ACTaddr(p1), r->kindWords[2] = ACTaddr(p2);
    // Ops 0 and 1 of flagOps take the flag number from here, while op 255 has it in the
    // instruction.
    words(r)[100] = 5;
    // None of the cases expects 9, so a result left unwritten fails.
    r->result = 9;
    frames(1);
    EXPECT_EQ(r->result, c.result) << c.line;
    ACTdelete(r);
  }
  // Op 1 deletes the first match.
  ActRecord* r = run("label 0\ntestPassenger 1 1 0x50100\nop 0x40 1\n", 0);
  // Using slot 4 makes the search pass the slots before it.
  r->kindWords[4] = ACTaddr(p2);
  frames(1);
  EXPECT_EQ(r->result, 1);
  EXPECT_FALSE(ACTisLive(p2));
  // The slot has to be emptied along with the delete, or it would keep the address of a freed
  // record.
  EXPECT_EQ(r->kindWords[4], 0u);
  // Setting and clearing flag (word 100).
  r = run("label 0\nflagOps 2 0\nop 0x40 1\nflagOps 3 0\nop 0x40 1\n", 0);
  // Flag 40 lies beyond the first 32-bit word of the flag block.
  words(r)[100] = 40;
  frames(1);
  EXPECT_TRUE(GSQtestFlag(40));
  frames(1);
  EXPECT_FALSE(GSQtestFlag(40));
}

TEST_F(CmdObj, HeroFiguresAndTheLinkedActor) {
  actFreezeMask = 2;  // the figure (group 6 once set) stands still
  ActRecord* r = run(
      "label 0\nspawnHeroFigure 3 4 2 7 fig\nnudgeLinked 5 -3\nsetFreezeGroup 1 6\n"
      "customSprite 4 anim\nsetLinkedSubPc fig\nsetLinkedPc 0x1\nop 0x40 1\nrunLinked fig\nop 0x40 1\n"
      "label 1\nop 0x40 1\nlabel fig\nop 0x40 0 1\nop 0x40 1\nlabel anim\n.w32 0 0\n",
      0);
  frames(1);
  // ACTrecord turns the stored address back into a record and gives null when there is none.
  ActRecord* f = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->list, 3u);
  EXPECT_EQ(f->exec, SPCfuncId(PLYscriptExec));
  EXPECT_EQ(f->flags, ACT_DRAWN | 6u << 16);  // group 3 replaced by setFreezeGroup
  EXPECT_EQ(f->attr, 0x4030032u);
  EXPECT_EQ(f->kind, 0x200u);
  EXPECT_EQ(f->size[2], 64);
  // Column 3 is 96 pixels and the nudge adds 5, so x is 101; y is 128 - 1 - 3 = 124.
  EXPECT_EQ(f->pos[0], (3 << 21) + 5 * PX);
  EXPECT_EQ(f->pos[1], (4 << 21) - PX - 3 * PX);
  EXPECT_EQ(f->pos[2], 2 << 21);
  EXPECT_EQ(words(f)[131], 7u);
  EXPECT_EQ(f->scaleX, PX);
  EXPECT_EQ(f->slot, r->slot);
  // The named labels are numbered after label 1: fig is 2 and anim is 3.
  EXPECT_EQ(f->w92, GSQlabel(r, 0, 3));
  EXPECT_EQ(f->animCtl, 1);
  EXPECT_EQ(f->subPc, GSQlabel(r, 0, 2));
  // The spawn set pc to fig, and setLinkedPc then moved it to label 1. The figure is frozen, so
  // its own script does not move pc before the check.
  EXPECT_EQ(f->pc, GSQlabel(r, 0, 1));
  frames(1);
  EXPECT_EQ(f->pc, GSQlabel(r, 0, 2));  // runLinked is setLinkedPc
  actFreezeMask = 0;
  // With the linked actor gone the linked commands only step over.
  ACTdelete(f);
  GSQsetVar(1, 0);
  run("label 0\nnudgeLinked 1 1\nsetFreezeGroup 1 2\nsetLinkedPc 0\nsetLinkedSubPc 0\nrunLinked 0\n"
      "customSprite 4 0\nobjectControl 0 0\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(var(1), 1);
  // The walker's animation: back to the walk cycle, or a table of its own; op 2 takes
  // the bad-word path.
  r = run("label 0\nwalkerAnimation 1 tab\nop 0x40 1\nwalkerAnimation 0 0\nop 0x40 1\nwalkerAnimation 2 0\n"
          "op 0x40 0 1\nop 0x40 1\nlabel tab\n.w32 0\n");
  EXPECT_EQ(words(r)[100], 0xFFFFFFFFu);
  // Here tab is label 1, the first after label 0.
  EXPECT_EQ(r->hitInfo, GSQlabel(r, 0, 1));
  frames(1);
  EXPECT_EQ(words(r)[100], 0u);
  EXPECT_EQ(r->animCtl, 1);
  GSQsetVar(1, 0);
  frames(1);
  EXPECT_TRUE(plat::debugLogHas("no such walker animation op"));
  // The bad op ended the turn, so the addition behind it runs a frame later.
  EXPECT_EQ(var(1), 0);
  frames(1);
  EXPECT_EQ(var(1), 1);
  ACTdelete(r);
  // setFreezeGroup 0 and customSprite 3 on the running actor; setAnimation.
  r = run("label 0\nsetFreezeGroup 0 0x1F\ncustomSprite 3 0\nsetAnimation 12\nop 0x40 1\n");
  // The operand 0x1F is cut to its low four bits, 15, which fills the whole group field.
  EXPECT_EQ(r->flags & 0xF0000u, 0xF0000u);
  EXPECT_EQ(r->w92, GSQlabel(r, 0, 0));
  EXPECT_EQ(words(r)[131], 12u);
  EXPECT_EQ(r->animCtl, 1);
}

TEST_F(CmdObj, PlayerOperations) {
  ActRecord* p = player();
  struct Case {
    const char* line;
    void (*check)(ActRecord* p, ActRecord* r, ActRecord* other);
  };
  // The cases share one player and their order matters: op 1 undoes the disabling of op 0, and "5
  // 0" clears the bit that "5 1" set.
  const Case cases[] = {
      {"playerControl 0 0",
       [](ActRecord* p, ActRecord*, ActRecord*) {
         EXPECT_EQ(p->flags & ACT_DRAWN, 0u);
         EXPECT_TRUE(words(p)[131] & PLY_DISABLED);
       }},
      {"playerControl 1 0",
       [](ActRecord* p, ActRecord*, ActRecord*) {
         EXPECT_NE(p->flags & ACT_DRAWN, 0u);
         EXPECT_FALSE(words(p)[131] & PLY_DISABLED);
       }},
      {"playerControl 2 0", [](ActRecord* p, ActRecord*, ActRecord* o) { EXPECT_EQ(o->linked, ACTaddr(p)); }},
      {"playerControl 3 0",
       [](ActRecord* p, ActRecord*, ActRecord* o) {
         EXPECT_EQ(o->pos[1], p->pos[1]);
         EXPECT_EQ(words(o)[74], 2u);
       }},
      {"playerControl 4 0",
       [](ActRecord* p, ActRecord* r, ActRecord*) {
         EXPECT_EQ(p->pos[0], r->pos[0]);
         EXPECT_EQ(words(p)[74], 3u);
         EXPECT_EQ(p->vel[0], 0);
         EXPECT_EQ(p->pushX, 0);
       }},
      {"playerControl 5 1", [](ActRecord* p, ActRecord*, ActRecord*) { EXPECT_TRUE(words(p)[131] & PLY_NO_GAUGE); }},
      {"playerControl 5 0", [](ActRecord* p, ActRecord*, ActRecord*) { EXPECT_FALSE(words(p)[131] & PLY_NO_GAUGE); }},
      {"playerControl 8 -3", [](ActRecord* p, ActRecord*, ActRecord*) { EXPECT_EQ(p->pos[0], 97 * PX); }},
      {"playerControl 10 5", [](ActRecord* p, ActRecord*, ActRecord*) { EXPECT_EQ(p->pos[2], 5 * PX); }},
      {"playerControl 16 0x34", [](ActRecord*, ActRecord* r, ActRecord*) { EXPECT_EQ(words(r)[100], 0x1234u); }},
      {"playerControl 17 1", [](ActRecord*, ActRecord* r, ActRecord*) { EXPECT_EQ(words(r)[100], 0x1312u); }},
      {"playerControl 17 0", [](ActRecord*, ActRecord* r, ActRecord*) { EXPECT_EQ(words(r)[100], 0x1212u); }},
      {"playerControl 20 0", [](ActRecord*, ActRecord* r, ActRecord*) { EXPECT_EQ(r->result, 9); }},
      {"playerControl 21 0", [](ActRecord* p, ActRecord*, ActRecord*) { EXPECT_EQ(words(p)[110], 120u); }},
  };
  // Op 21 needs HP above 0 here, since bit 0 of GV_SPECIAL would be the other way to get the 120.
  GSQsetVar(GV_HP, 10);
  for (const Case& c : cases) {
    // Place and speed are reset for each case, because the ops change the same player.
    p->pos[0] = 100 * PX, p->pos[1] = 50 * PX, p->pos[2] = 0;
    p->vel[0] = p->pushX = 3;
    words(p)[74] = 2;
    ActRecord* r = run(std::string("label 0\n") + c.line + "\nop 0x40 1\n", 0);
    ActRecord* other = ACTcreate(idle, 4);
    r->linked = ACTaddr(other);
    r->pos[0] = 7 * PX;
    // Word 74 is the facing. The player has 2 and the running actor 3, so the value shows which
    // way ops 3 and 4 copied.
    words(r)[74] = 3;
    // Op 16 with 0x34 replaces the low byte and gives 0x1234; op 17 sets or clears bit 8, giving
    // 0x1312 or 0x1212.
    words(r)[100] = 0x1212;
    r->result = 9;
    frames(1);
    c.check(p, r, other);
    // Four bytes for the command and four for the op that ends the turn.
    EXPECT_EQ(r->pc, GSQlabel(r, 0, 0) + 8) << c.line;
    ACTdelete(r), ACTdelete(other);
  }
  // Op 20 never matches: the walking state gives 2, airborne 34.
  words(p)[131] = PLY_WALK;
  // Word 135 counts airborne frames; 9 is above the limit of 4, which adds 32 to the state code.
  words(p)[135] = 9;
  ActRecord* r = run("label 0\nplayerControl 20 0\nop 0x40 1\n", 0);
  r->result = 5;
  frames(1);
  EXPECT_EQ(r->result, 5);
  ACTdelete(r);
  // Without a player every op only advances.
  ACTdelete(p);
  GSQsetVar(1, 0);
  run("label 0\nplayerControl 0 0\nplayerControl 16 3\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(var(1), 1);
}

TEST_F(CmdObj, FlagItemsByOperation) {
  fieldtest::loadMap(sb, fieldtest::flat(20, 20));
  struct Case {
    const char* line;
    uint32_t word100;
    int32_t result;
    bool made;
  };
  // Items 3 and 127 are marked, so the count of op 4 is 2. Item 127 is the last one it looks at.
  GSQsetFlag(256 + 3, 1);
  GSQsetFlag(256 + 127, 1);
  const Case cases[] = {
      {"flagItem 0 3", 0, 1, false},   {"flagItem 0 4", 0, 0, false},       {"flagItem 1 3 0 0 0", 0, 1, false},
      {"flagItem 1 4 2 3 1", 0, 0, true}, {"flagItem 2 0", 3, 1, false},    {"flagItem 2 0", 9, 0, true},
      {"flagItem 3 0", 127, 1, false}, {"flagItem 3 0", 126, 0, false},     {"flagItem 4 0", 0, 2, false},
  };
  for (const Case& c : cases) {
    ActRecord* r = run(std::string("label 0\n") + c.line + "\nop 0x40 1\n", 0);
    words(r)[100] = c.word100;
    // With linked at 0, an actor found through it afterwards must have been made by this case.
    r->result = 7, r->linked = 0;
    r->pos[0] = 40 * PX;
    frames(1);
    EXPECT_EQ(r->result, c.result) << c.line;
    // Character 9 of the line is the op digit. Op 1 takes 12 bytes and the others 4, plus 4 for
    // the op that ends the turn.
    EXPECT_EQ(r->pc, GSQlabel(r, 0, 0) + (c.line[9] == '1' ? 16 : 8)) << c.line;
    ActRecord* f = static_cast<ActRecord*>(ACTrecord(r->linked));
    EXPECT_EQ(f != nullptr, c.made) << c.line;
    if (f) {
      EXPECT_EQ(f->exec, SPCfuncId(ITMflagItemExec));
      EXPECT_EQ(f->chr, 0x230099u);
      if (c.line[9] == '1') {
        EXPECT_EQ(f->vel[2], 8 * PX - 0xC000);  // thrown up, one frame of fall
        // Row 3 stands for 96 pixels.
        EXPECT_EQ(f->pos[1], 3 << 21);
      } else {
        EXPECT_EQ(f->pos[0], 40 * PX);
      }
      ACTdelete(f);
    }
    ACTdelete(r);
  }
  // Op 5 sets flag item (word 100); ops above 5 take the bad-word path.
  ActRecord* r = run("label 0\nflagItem 5 0\nop 0x40 1\n", 0);
  words(r)[100] = 50;
  frames(1);
  // Item 50 has flag 256 + 50 = 306.
  EXPECT_TRUE(GSQtestFlag(306));
  GSQsetVar(1, 0);
  run("label 0\nflagItem 6 0\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_TRUE(plat::debugLogHas("no such flag item op"));
  EXPECT_EQ(var(1), 0);
}

TEST_F(CmdObj, FlagItemsAndCollectiblesMarkTheirFlagsWhenTaken) {
  fieldtest::loadMap(sb, fieldtest::flat(20, 20));
  ActRecord* f = ITMflagItem(20);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->list, 4u);
  EXPECT_EQ(f->kind, 0x60000u);
  EXPECT_EQ(reinterpret_cast<ItemRecord*>(f->stats)->code, 0x903u);
  f->pos[0] = f->pos[1] = 100 * PX;
  f->pos[2] = 0;
  frames(1);
  EXPECT_EQ(f->kind, 0u);  // pickup delay still below 20
  // A glow copy of the sprite stands in list 5 for the frame.
  int glows = 0, walk = ACTwalkBegin(5);
  while (void* g = ACTwalkNext(walk)) glows += static_cast<ActRecord*>(g)->chr == f->chr;
  ACTwalkEnd(walk);
  EXPECT_EQ(glows, 1);
  // Marks the item as picked by hand, so the test needs no player.
  words(f)[ITM_PICKED] = 0xFFFFFFFF;
  frames(1);
  EXPECT_FALSE(ACTisLive(f));
  // Item 20 has flag 256 + 20 = 276.
  EXPECT_TRUE(GSQtestFlag(276));

  // The collectible marks its record's flag; with no record (255) nothing.
  for (int32_t m : {2, 255}) {
    GSQsetVar(159, m);
    ActRecord* c = ITMcollectible(40);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->chr, 0x230000u + 58 + 1);
    c->pos[0] = c->pos[1] = 100 * PX;
    c->pos[2] = 10 * PX;
    c->vel[0] = PX;
    frames(1);
    EXPECT_EQ(c->vel[0], PX);  // no drag in the air
    words(c)[ITM_PICKED] = 1;
    frames(1);
    EXPECT_FALSE(ACTisLive(c));
  }
  EXPECT_TRUE(GSQtestFlag(352 + 96 * 2 + 40));
  // Record 2 covers flags 544 to 639, so from 640 on nothing may be set by either pass, least of
  // all by record 255.
  for (uint32_t n = 352 + 96 * 3; n < 2048; n++) EXPECT_FALSE(GSQtestFlag(n)) << n;
}

TEST_F(CmdObj, ThePlayerTakesFlagItemsAndCollectiblesAndTheirFlagsAreSet) {
  fieldtest::loadMap(sb, fieldtest::flat(20, 20));
  GSQsetVar(GV_MAX_HP, 50), GSQsetVar(GV_HP, 50);
  for (int i = 0; i < 4; i++) GSQsetVar(GV_EQUIP_SLOTS + i, -1);
  GSQsetVar(159, 1);
  ActRecord* p = PLYcreate(PLY_KIND);
  ASSERT_NE(p, nullptr);
  // The player starts 120 pixels from the items on both axes, so nothing is picked up while the
  // delay runs.
  p->pos[0] = p->pos[1] = 200 * PX, p->pos[2] = 0;
  ActRecord* items[2] = {ITMflagItem(9), ITMcollectible(70)};
  for (ActRecord* it : items) {
    ASSERT_NE(it, nullptr);
    it->pos[0] = it->pos[1] = 320 * PX, it->pos[2] = 0;
  }
  frames(25);  // the pickup delay over
  EXPECT_TRUE(ACTisLive(items[0]) && ACTisLive(items[1]));
  // Puts the player on top of both items.
  p->pos[0] = p->pos[1] = 320 * PX;
  frames(3);
  EXPECT_FALSE(ACTisLive(items[0]));
  EXPECT_FALSE(ACTisLive(items[1]));
  EXPECT_TRUE(GSQtestFlag(256 + 9));
  // Flag 70 of record 1 is 352 + 96 + 70 = 518.
  EXPECT_TRUE(GSQtestFlag(352 + 96 + 70));
}

TEST_F(CmdObj, MapRecordsCountersAndFlags) {
  struct Case {
    const char* line;
    int32_t record;   // gvMapRecord
    int32_t counter;  // counter B of the record before
    uint32_t b;       // low byte of word 100
    int32_t result;   // 9 untouched
    int32_t after;    // counter B after
  };
  const Case cases[] = {
      {"mapRecord 3 0", 1, 254, 0, 9, 255},  {"mapRecord 3 0", 1, 255, 0, 9, 255},
      {"mapRecord 4 0", 1, 0, 0, 0, 0},      {"mapRecord 4 0", 1, 7, 0, 1, 6},
      {"mapRecord 3 0", 255, 5, 0, 9, 5},    {"mapRecord 4 0", 255, 5, 0, 9, 5},
      {"mapRecord 4 0", 10, 5, 0, 0, 5},     {"mapRecord 7 0", 1, 0, 7, 1, 0},
      {"mapRecord 7 0", 1, 0, 8, 0, 0},      {"mapRecord 7 0", 255, 0, 7, 0, 0},
      {"mapRecord 7 0", 17, 0, 0x5F, 0, 0},  {"mapRecord 9 0", 17, 0, 0x5F, 9, 0},
      {"mapRecord 8 0", 1, 0, 7, 1, 0},      {"mapRecord 11 0", 1, 0, 7, 9, 0},
  };
  // Flag 455, which is number 7 of record 1; the cases with b equal to 7 find it and the one with
  // 8 does not.
  GSQsetFlag(352 + 96 + 7, 1);
  for (const Case& c : cases) {
    GSQsetVar(159, c.record);
    // Counter B is the second of three, so record 1 keeps it in variable 132. For numbers from 10
    // up, record 0's counter is watched instead and must stay unchanged.
    int counterVar = 129 + 3 * (c.record < 10 ? c.record : 0);
    GSQsetVar(uint32_t(counterVar), c.counter);
    ActRecord* r = run(std::string("label 0\n") + c.line + "\nop 0x40 1\n", 0);
    // The 0x300 sits above the low byte and must play no part in choosing the flag.
    words(r)[100] = 0x300 | c.b;
    r->result = 9;
    frames(1);
    EXPECT_EQ(r->result, c.result) << c.line << " m " << c.record;
    EXPECT_EQ(var(counterVar), c.after) << c.line << " m " << c.record;
    ACTdelete(r);
  }
  // Record 17's flag 95 would be flag 2079: nothing was set past the flags.
  for (uint32_t n = 352 + 96 * 2; n < 2048; n++) EXPECT_FALSE(GSQtestFlag(n)) << n;
  // Ops 0 and 10 select the record and the counter mask; op 8 makes the collectible.
  ActRecord* r = run("label 0\nmapRecord 0 3\nmapRecord 10 5\nmapRecord 8 0\nmapRecord 9 0\nop 0x40 1\n", 0);
  words(r)[100] = 33;
  r->pos[0] = 64 * PX;
  frames(1);
  EXPECT_EQ(var(159), 3);
  EXPECT_EQ(var(158), 5);
  // Op 8 runs before op 9 sets the flag, so it finds the flag clear, makes the collectible and
  // answers 0.
  EXPECT_EQ(r->result, 0);
  ActRecord* c = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->exec, SPCfuncId(ITMcollectibleExec));
  EXPECT_EQ(words(c)[100], 33u);
  EXPECT_TRUE(GSQtestFlag(352 + 96 * 3 + 33));
}

// The digit sprites of list 5 as (chr - 0x330026, screen x) pairs.
std::vector<std::pair<uint32_t, int32_t>> digits() {
  std::vector<std::pair<uint32_t, int32_t>> out;
  int walk = ACTwalkBegin(5);
  while (void* v = ACTwalkNext(walk)) {
    auto* d = static_cast<ActRecord*>(v);
    // The closing sprite is ten numbers above digit 0, so it appears in the list as 10.
    if (d->chr >= 0x330026 && d->chr <= 0x330030) out.push_back({d->chr - 0x330026, d->scrX >> 16});
  }
  ACTwalkEnd(walk);
  return out;
}

TEST_F(CmdObj, ObjectControlSubOps) {
  struct Case {
    const char* line;
    int32_t before;  // result before
    int32_t after;   // result after (9: untouched when before is 9)
    void (*check)(ActRecord* r);
  };
  auto none = [](ActRecord*) {};
  const Case cases[] = {
      {"objectControl 1 0", 3723, 3723, [](ActRecord*) { EXPECT_STREQ(cmdText, "01:02:05"); }},
      {"objectControl 1 0", 400000, 400000, [](ActRecord*) { EXPECT_STREQ(cmdText, "99:59:98"); }},
      {"objectControl 3 0", 9, 0xBEEF, none},
      {"objectControl 4 0", 9, 6, none},
      {"objectControl 5 1", 9, 9, [](ActRecord*) { EXPECT_EQ(GSQgetVar(GV_SPECIAL), 0x1000005); }},
      {"objectControl 5 0", 9, 9, [](ActRecord*) { EXPECT_EQ(GSQgetVar(GV_SPECIAL), 5); }},
      {"objectControl 16 0", 9, 9, [](ActRecord*) { EXPECT_EQ(GSQgetVar(160) | GSQgetVar(161), 0); }},
      {"objectControl 19 0", 9, 9, [](ActRecord*) { EXPECT_EQ(GSQgetVar(161), 3); }},
      {"objectControl 32 0", 9, 0xBEEF, none},
      {"objectControl 32 1", 0x12345, 0x12345, [](ActRecord* r) { EXPECT_EQ(LEget16(reinterpret_cast<uint8_t*>(r) + 638), 0x2345); }},
      {"objectControl 33 0", 9, 0x40, none},
      {"objectControl 34 1", 0x1FF, 0x1FF, [](ActRecord* r) { EXPECT_EQ(reinterpret_cast<uint8_t*>(r)[641], 0xFF); }},
      {"objectControl 35 0", 9, 0x646, none},
      {"objectControl 36 0", 9, 0x644, none},
      {"objectControl 37 0", 9, 0x36, none},
      {"objectControl 48 0", 9, 1, [](ActRecord*) { EXPECT_EQ(ITMrecord(3)->dur, 10); }},
      {"objectControl 48 1", 9, 9, none},  // no 0x804 held
      {"objectControl 49 0", 5, 1, none},  // no gold to pay with
      {"objectControl 52 0", 9, 138, none},
      {"objectControl 0 0", 9, 9, [](ActRecord* r) { EXPECT_EQ(static_cast<ActRecord*>(ACTrecord(r->linked))->pos[1], 3 * PX); }},
      {"objectControl 2 0", 9, 9,
       [](ActRecord* r) {
         ActRecord* h = static_cast<ActRecord*>(ACTrecord(words(r)[172]));
         EXPECT_EQ(words(h)[131], 0x1u);
         EXPECT_EQ(words(h)[171], 0u);
       }},
      {"objectControl 99 0", 9, 9, none},
  };
  // This variable lives on between cases: sub-op 5 first adds bit 24 to the 5, and the next case
  // takes it away again.
  GSQsetVar(GV_SPECIAL, 5);
  // Variable 54 holds the kills and 27 the level, so sub-op 52 gives 10 + 2 * 64 = 138.
  GSQsetVar(54, 10), GSQsetVar(27, 2);
  actFreezeMask = 6;
  for (const Case& c : cases) {
    ItemRecord* rec = ITMrecord(3);
    *rec = ItemRecord{};
    // Durability 4 of 10 is restored for each case, so sub-op 48 finds something to repair and
    // answers 1.
    rec->code = 0x802, rec->maxDur = 10, rec->dur = 4;
    ActRecord* r = run(std::string("label 0\n") + c.line + "\nop 0x40 1\n", 0);
    uint8_t* b = reinterpret_cast<uint8_t*>(r);
    // Two-byte fields are stored low byte first, so 0xEF and 0xBE read back as 0xBEEF.
    b[636] = 0x36, b[638] = 0xEF, b[639] = 0xBE, b[640] = 0x40, b[641] = 0x41;
    b[644] = 0x44, b[645] = 6, b[646] = 0x46, b[647] = 6;
    r->result = c.before;
    r->pos[1] = 3 * PX;
    ActRecord* other = ACTcreate(idle, 4);
    r->linked = ACTaddr(other);
    words(r)[172] = ACTaddr(other);
    // Sub-op 2 must clear the lifting bit 0x100000 and the lifted word, and leave the low bit of
    // the state alone.
    words(other)[131] = 0x100001, words(other)[171] = 77;
    actPaused = 0;
    frames(1);
    actFreezeMask = 6;
    EXPECT_EQ(r->result, c.after) << c.line;
    // Eight bytes for the command and four for the op that ends the turn.
    EXPECT_EQ(r->pc, GSQlabel(r, 0, 0) + 12) << c.line;
    c.check(r);
    ACTdelete(r), ACTdelete(other);
  }
  actFreezeMask = 0;
  GSQsetVar(54, 70000), GSQsetVar(27, 3);
  ActRecord* r = run("label 0\nobjectControl 52 0\nop 0x40 1\n");
  // The sum 70000 + 3 * 64 is above 65535 and is capped.
  EXPECT_EQ(r->result, 65535);
  ACTdelete(r);

  // The digit display: 1005 shows every place; 5 only the units and the closing sprite.
  using D = std::vector<std::pair<uint32_t, int32_t>>;
  r = run("label 0\nobjectControl 24 0\nop 0x40 1\n", 0);
  r->result = 1005;
  frames(1);
  EXPECT_EQ(digits(), (D{{1, 512}, {0, 528}, {0, 544}, {5, 560}, {10, 576}}));
  // Digits stay until their list is cleared, so without this the next check would also find those
  // of 1005.
  ACTfreeLists(5, 6);
  ACTdelete(r);
  r = run("label 0\nobjectControl 24 0\nop 0x40 1\n", 0);
  r->result = 5;
  frames(3);
  EXPECT_EQ(digits(), (D{{5, 560}, {10, 576}}));  // they stay
}

TEST_F(CmdObj, MapCellsAndTheGroundAhead) {
  MapLayer h = fieldtest::flat(10, 8);
  h.cells[2 * 10 + 3] = MAPWcell(0);
  h.cells[3 * 10 + 4] = MAPWcell(1);
  h.cells[4 * 10 + 3] = MAPWcell(2);
  h.cells[3 * 10 + 2] = MAPWcell(1);
  for (int i : {3 * 10 + 3}) h.cells[size_t(i)] = MAPWcell(1);
  fieldtest::loadMap(sb, h);
  ActRecord* r = run("label 0\nprobeGround 0\nop 0x40 1\nprobeGround 1\nop 0x40 1\nprobeGround 6\nop 0x40 1\n", 0);
  // The middle of column 3, row 3, at the height that cell value 1 gives. The cell at -y is lower,
  // the one at +x level and the one at +y higher.
  r->pos[0] = 112 * PX, r->pos[1] = 112 * PX, r->pos[2] = 64 * PX;
  // The tiny footprint keeps each probe within a single cell.
  r->size[0] = r->size[1] = 1, r->size[2] = 32;
  for (int32_t want : {-1, 0, 1}) {
    frames(1);
    EXPECT_EQ(r->result, want);
  }
  ACTdelete(r);

  struct Case {
    const char* line;
    int layer, col, row;
    bool written;
  };
  const Case cases[] = {{"setCell 0 0x1234 2 1", 0, 2, 1, true},   {"setCell 3 0x1234 9 7", 3, 9, 7, true},
                        {"setCell 4 0x1234 2 1", 0, 2, 1, false},  {"setCell 0 0x1234 10 1", 0, 0, 1, false},
                        {"setCell 2 0x1234 0 8", 2, 0, 7, false}};
  for (const Case& c : cases) {
    // Clears earlier marks, so a redraw mark found below comes from this case.
    std::memset(bgGrid, 0, sizeof bgGrid);
    const uint8_t* cell = mapLayers[c.layer] + MAP_HEADER + 2 * (c.row * 10 + c.col);
    uint16_t old = LEget16(cell);
    run(std::string("label 0\n") + c.line + "\nop 0x40 3\n");
    EXPECT_EQ(LEget16(cell), c.written ? 0x1234 : old) << c.line;
    // Puts the old cell back, so each case starts from the same map.
    if (c.written) std::memcpy(const_cast<uint8_t*>(cell), &old, 2);
    if (c.written && c.layer == 0) {
      // The 48 x 48 rectangle at (64, 32): grid cells 4-7 x 2-5.
      EXPECT_EQ(bgGrid[0][2][4], BG_REDRAW);
      EXPECT_EQ(bgGrid[0][5][7], BG_REDRAW);
      // The row above and the column to the left must stay unmarked.
      EXPECT_EQ(bgGrid[0][1][4], 0u);
      EXPECT_EQ(bgGrid[0][2][3], 0u);
    } else {
      EXPECT_EQ(bgGrid[0][2][4], 0u) << c.line;
    }
  }
}

TEST_F(CmdObj, TheBlockWheelLinksBothWaysAndTheOwnSheetLoads) {
  ActRecord* r = run("label 0\nspawnBlockWheel\nop 0x40 1\n");
  ActRecord* hub = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->list, 3u);
  // The link must run both ways, so that either actor can reach the other.
  EXPECT_EQ(hub->linked, ACTaddr(r));
  ACTdelete(r), ACTdelete(hub);

  IndexedImage img;
  img.width = img.height = 32;
  img.pixels.assign(32 * 32, 3);
  img.paletteRgb.assign(3 * 16, 0x40);
  sqtest::Bytes gmp = GMPwrite(img, 8);
  // The files are stored under cnx/ and dat/, while the script gives bare names.
  put("cnx/own.cnx", CNXencode(gmp.data(), gmp.size()));
  put("dat/own.cel", CELwrite({{0, 0, 16, 16, 0, 0}, {}}));
  GSQsetVar(1, 0);
  run("label 0\ncustomSprite 1 img cel\nop 0x40 0 1\nop 0x40 3\nlabel img\n.text \"own.cnx\"\nlabel cel\n.text \"own.cel\"\n");
  EXPECT_EQ(var(1), 1);
  // The first cel is 16 by 16, and the two sizes share one word, 16 bits each.
  EXPECT_EQ(UTLgetChrSize(41u << 16), 16u | 16u << 16);
  run("label 0\ncustomSprite 0\nop 0x40 0 1\ncustomSprite 7\nop 0x40 0 1\nop 0x40 3\n");
  // With the surface released, its sprites have no size.
  EXPECT_EQ(UTLgetChrSize(41u << 16), 0u);
  EXPECT_EQ(var(1), 2);  // op 7: the bad-word path ends the turn
  EXPECT_TRUE(plat::debugLogHas("no such custom sprite op"));
}

}  // namespace
