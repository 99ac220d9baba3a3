// The effect commands run from assembled scripts on the fixture disc's field: each kind
// of command 48 with its actors and the linked word, the banner picture, balloons and
// the timer display.
#include "fernel2/field/cmdeff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/efftesting.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"
#include "platform/drives.h"
#include "tools/discs/fielddisc.h"

namespace {

using efftest::list5;
using efftest::PX;
// Put in the linked word before each run, so a command that leaves the word alone can be told from
// one that writes it.
constexpr uint32_t kUnlinked = 0x1234;

// Builds a field with real map data for the commands to work on. The order matters: the disc is
// written before the current directory moves into it, and the map's relative paths are loaded
// after that. The random seed is fixed, so the draws repeat from run to run.
struct EffCmd : sqtest::Scripts {
  EffCmd() {
    CMDinstall();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    std::string err;
    EXPECT_TRUE(FIELDwriteDisc(sb.driveC() + "/disc", {}, &err)) << err;
    EXPECT_TRUE(plat::setCurrentDir("C:\\disc\\Fernel2"));
    MapRecord r{"map\\field0.map", "map\\field1.map", nullptr, nullptr, nullptr, "fieldts"};
    MAPload(&r, 0);
    gmEffectsLevel = 2;
    effWind[0] = effWind[1] = 0;
    UTLsrand(3);
  }
  // Leaves the disc directory and gives back the map, view, cels and display, so the next test
  // starts from its own set-up.
  ~EffCmd() override {
    plat::setCurrentDir("C:\\");
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  // The text assembled into seq\t.sq and run for one turn by a script actor at
  // (160, 480, 16) pixels whose linked word is kUnlinked; the effects it made have not
  // run yet.
  ActRecord* turn(const std::string& src) {
    SqAsm a;
    std::string err;
    EXPECT_TRUE(SQassemble(src, a, &err)) << err;
    put("disc/Fernel2/seq/t.sq", a.bytes());
    EXPECT_EQ(GSQloadScript("t.sq", 0), 1);
    ActRecord* r = GSQcreateTask(0, 0, 0);
    r->pos[0] = 160 * PX, r->pos[1] = 480 * PX, r->pos[2] = 16 * PX;
    r->linked = kUnlinked;
    // Runs list 0 alone, where the script actor is. The effects wait in list 5, so the checks see
    // the values the command wrote, before any exec function has changed them.
    ACTexecLists(0, 1);
    return r;
  }
};

// Goes through a table of kinds: each case gives the repeat count, the exec function expected on
// the actors, whether the linked word should change, and a check of the fields that kind fills in.
// Random values are checked by range, fixed ones exactly.
TEST_F(EffCmd, EachEffectKindMakesItsActorsAndLinksTheLastWhereItShould) {
  ASSERT_EQ(mapWidth, 40);
  ASSERT_EQ(mapHeight, 30);
  using Check = std::function<void(ActRecord* running, ActRecord* e)>;
  struct Case {
    int kind, count;
    ActExecFn exec;
    bool links;
    Check check;
  } cases[] = {
      {0, 3, EFFfragmentExec, true,
       [](ActRecord* r, ActRecord* e) {
         // The script passes -8, 4 and 2 as the offsets, so a negative operand must come through
         // as signed.
         EXPECT_EQ(e->pos[0], r->pos[0] - 8 * PX);
         EXPECT_EQ(e->pos[1], r->pos[1] + 4 * PX);
         EXPECT_EQ(e->pos[2], r->pos[2] + 2 * PX);
         EXPECT_EQ(ACTwordRef(e, 668 / 4), 2);
         EXPECT_LT(ACTwordRef(e, 536 / 4), 8);
         EXPECT_GE(e->vel[0], -128 * 1024);
         EXPECT_LT(e->vel[0], 128 * 1024);
         EXPECT_GE(e->vel[2], -0x10000);
         // The draw times 4 less 0x10000 stays below 3 pixels a frame.
         EXPECT_LT(e->vel[2], 4 * 65536 - 0x10000);
       }},
      {1, 2, EFFpuffRiseExec, true,
       [](ActRecord*, ActRecord* e) {
         EXPECT_GE(e->vel[0], -PX);
         EXPECT_LT(e->vel[0], PX);
         // The vertical speed has half the range of the sideways ones.
         EXPECT_GE(e->vel[2], -PX / 2);
         EXPECT_LT(e->vel[2], PX / 2);
       }},
      {3, 2, EFFbounceChipExec, true, [](ActRecord*, ActRecord* e) { EXPECT_GE(e->vel[2], 0x20000); }},
      {4, 2, EFFsmokeExec, true,
       [](ActRecord* r, ActRecord* e) {
         EXPECT_EQ(e->chr, 0x250060u);
         EXPECT_EQ(e->pos[0], r->pos[0] - 8 * PX);
         EXPECT_EQ(ACTwordRef(e, 296 / 4), 9);
         EXPECT_GE(e->blend, 192);
         EXPECT_LT(e->blend, 224);
         EXPECT_GE(e->vel[2], 1024 * 64);
         // Kind 4 leaves the timer at zero; the same actor made by kind 7 starts at 0 to 7.
         EXPECT_EQ(ACTwordRef(e, 528 / 4), 0);
       }},
      {5, 2, EFFdriftGlowExec, false,
       [](ActRecord*, ActRecord* e) {
         EXPECT_EQ(e->chr, 0x270050u);
         // No bits below the shift of 21 means the place is a whole tile.
         EXPECT_EQ(e->pos[0] & 0x1FFFFF, 0);
         EXPECT_GE(uint32_t(e->pos[1]), 256u << 21);
         EXPECT_EQ(e->pos[2], 0x40000000);
       }},
      {7, 2, EFFsmokeExec, true,
       [](ActRecord* r, ActRecord* e) {
         // Within (+-h4, +-h6, 0..h8) pixels of the actor: here (8, 4, 2).
         EXPECT_LE(std::abs(e->pos[0] - r->pos[0]), 8 * PX);
         EXPECT_LE(std::abs(e->pos[1] - r->pos[1]), 4 * PX);
         EXPECT_GE(e->pos[2], r->pos[2]);
         EXPECT_LT(e->pos[2], r->pos[2] + 2 * PX);
         EXPECT_LT(ACTwordRef(e, 528 / 4), 8);
       }},
      {8, 2, EFFwrapDriftExec, true,
       [](ActRecord*, ActRecord* e) {
         EXPECT_TRUE(e->chr == 0x100240u || e->chr == 0x100241u);
         EXPECT_EQ(e->vel[0], -PX / 4);
         EXPECT_EQ(e->vel[1], -PX / 2);
         // The fixture's map is 40 by 30 tiles, kept here as Fixed16 pixels.
         EXPECT_EQ(ACTwordRef(e, 432 / 4), 40 << 21);
         EXPECT_EQ(ACTwordRef(e, 436 / 4), 30 << 21);
         EXPECT_EQ(e->draw, SPCfuncId(EFFscrollDraw));
         EXPECT_LT(e->pos[0], 40 * 32 * PX);
       }},
      {9, 2, EFFfallingLeafExec, false,
       [](ActRecord*, ActRecord* e) {
         EXPECT_EQ(e->chr, 0x25009Cu);
         EXPECT_GE(e->pos[2], 16 << 22);
         // The height is 16 to 23 steps of 64 pixels, so 24 steps is never reached.
         EXPECT_LT(e->pos[2], 24 << 22);
       }},
      {12, 2, EFFwrapDriftExec, true,
       [](ActRecord*, ActRecord* e) {
         // Both speeds come from the same draw, one times 512 and the other times 1024, so the
         // ratio is exact.
         EXPECT_EQ(e->vel[1], 2 * e->vel[0]);
         EXPECT_GE(e->vel[0], 128 * 512);
         EXPECT_LT(e->vel[0], 192 * 512);
       }},
      {14, 1, EFFdebrisExec, true,
       [](ActRecord*, ActRecord* e) {
         // The actor stands at (160, 480, 16), so plain operand values here show that its position
         // was not added.
         EXPECT_EQ(e->pos[0], -8 * PX);
         EXPECT_EQ(e->pos[1], 4 * PX);
         EXPECT_EQ(e->pos[2], 2 * PX);
       }},
      {99, 1, EFFwindExec, false, [](ActRecord*, ActRecord* e) { EXPECT_EQ(e->flags, 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Empties the lists first, or the actors of the case before would be counted in list 5.
    ACTfreeLists(0, 8);
    // Kind 7 reads its operands as ranges (unsigned), the others as signed offsets.
    const char* ops = c.kind == 7 ? " 8 4 2 2" : " -8 4 2 2";
    ActRecord* r = turn("label 0\neffect " + std::to_string(c.kind) + " " + std::to_string(c.count) + ops +
                        "\nop 0x40 0 1\nop 0x40 1\n");
    EXPECT_EQ(var(1), 1) << "the script goes on";
    std::vector<ActRecord*> made = list5();
    // Must stop the test on a mismatch: made.back() below needs at least one actor.
    ASSERT_EQ(made.size(), size_t(c.count));
    for (ActRecord* e : made) {
      EXPECT_EQ(e->exec, SPCfuncId(c.exec));
      c.check(r, e);
    }
    // For a linking kind the word holds the last actor of the repeats, since each one overwrites
    // the link before it.
    EXPECT_EQ(r->linked, c.links ? ACTaddr(made.back()) : kUnlinked);
    // Back to zero, so that the next case again expects exactly one step of the counter.
    GSQsetVar(1, 0);
  }
  // A count of 0 makes nothing; a kind without effect actors makes none.
  for (const char* line : {"effect 4 0 0 0 0 0", "effect 15 3 0 0 0 0"}) {
    ACTfreeLists(0, 8);
    ActRecord* r = turn(std::string("label 0\n") + line + "\nop 0x40 0 1\nop 0x40 1\n");
    EXPECT_EQ(list5().size(), 0u);
    EXPECT_EQ(r->linked, kUnlinked);
  }
  // The counter was not reset between these two scripts, so 2 means that both went on past the
  // effect command.
  EXPECT_EQ(var(1), 2);
}

// A count of 2 repeats the whole ring, giving 2 * 29 = 58 actors. The second ring is the one
// compared, which also shows that the repeat starts again from column 0.
TEST_F(EffCmd, KindThirteenIsARingOfTwentyNineSwirlColumns) {
  ActRecord* r = turn("label 0\neffect 13 2 100 200 3 0\nop 0x40 1\n");
  std::vector<ActRecord*> ring = list5();
  ASSERT_EQ(ring.size(), 58u);
  for (int i = 0; i < 29; i++) {
    ActRecord* s = ring[size_t(29 + i)];
    // Divides in whole numbers just as the command does; a rounded angle would miss the exact
    // comparisons below.
    uint32_t a = uint32_t(i * 65536 / 29);
    EXPECT_EQ(s->exec, SPCfuncId(EFFswirlExec));
    EXPECT_EQ(s->pos[0], 100 * PX + MTHcos(a) * 56);
    EXPECT_EQ(s->pos[1], 200 * PX + MTHsin(a) * 56);
    EXPECT_EQ(s->pos[2], 3 * PX);
    EXPECT_EQ(ACTwordRef(s, 300 / 4), i * 4096);
    EXPECT_EQ(ACTwordRef(s, 528 / 4), 180);
    EXPECT_EQ(ACTwordRef(s, 304 / 4), int32_t(a));
    EXPECT_EQ(s->scaleX, 0);
  }
  EXPECT_EQ(r->linked, kUnlinked);
  // A column rises for its 180 frames and shrinks for 16 more.
  ActRecord* s = ring[0];
  // The serial tells whether the record still holds the same actor, which the pointer alone can't
  // show once the actor is gone.
  uint32_t serial = ACTserial(s);
  // 180 + 16 = 196 frames in all: the serial holds through 195 runs and changes on the next.
  for (int f = 1; f <= 195; f++) ACTexecLists(5, 6);
  EXPECT_EQ(ACTserial(s), serial);
  ACTexecLists(5, 6);
  EXPECT_NE(ACTserial(s), serial);
}

// The wind controller is made before the smoke and so stands ahead of it in list 5. Each frame the
// puff's velocity must grow by the wind as it is after the run, not by the value from the frame
// before.
TEST_F(EffCmd, TheWindOfKindNinetyNineMovesTheSmoke) {
  turn("label 0\neffect 99 1 0 0 0 0\neffect 4 1 0 0 0 0\nop 0x40 1\n");
  std::vector<ActRecord*> l = list5();
  ASSERT_EQ(l.size(), 2u);
  ActRecord* smoke = l[1];
  for (int f = 0; f < 20; f++) {
    Fixed16 vx = smoke->vel[0], vy = smoke->vel[1];
    ACTexecLists(5, 6);
    // The controller ran first: the puff takes this frame's wind.
    EXPECT_EQ(smoke->vel[0], vx + effWind[0]);
    EXPECT_EQ(smoke->vel[1], vy + effWind[1]);
  }
  // The sums above would also hold with a wind of zero, so this makes sure that it really blew.
  EXPECT_TRUE(effWind[0] != 0 || effWind[1] != 0);
}

// One script runs all three commands plus an objectControl sub-operation that is no timer display.
// The counter step after each shows that the script goes on every time, hence 4, and just three
// actors may result.
TEST_F(EffCmd, BannerBalloonAndTimerDisplayCommands) {
  ActRecord* r = turn(
      "label 0\nbanner 2\nop 0x40 0 1\nemote 3 4 60\nop 0x40 0 1\nobjectControl 17 0\nop 0x40 0 1\n"
      "objectControl 99 0\nop 0x40 0 1\nop 0x40 1\n");
  EXPECT_EQ(var(1), 4);
  std::vector<ActRecord*> l = list5();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0]->exec, SPCfuncId(EFFbannerPictureExec));
  EXPECT_EQ(l[0]->chr, 0x260002u);
  EXPECT_EQ(l[0]->scaleX, PX);
  EXPECT_EQ(l[1]->exec, SPCfuncId(EFFemoteExec));
  EXPECT_EQ(l[1]->chr, 0x230093u);
  // The second and third operands of emote, 4 and 60, arrive in the actor's own words.
  EXPECT_EQ(ACTwordRef(l[1], 664 / 4), 4);
  EXPECT_EQ(ACTwordRef(l[1], 528 / 4), 60);
  EXPECT_EQ(l[1]->parent, ACTaddr(r));
  EXPECT_EQ(l[1]->pos[2], r->pos[2] + 112 * PX);
  EXPECT_EQ(l[2]->exec, SPCfuncId(EFFtimerDisplayExec));
  EXPECT_EQ(r->linked, ACTaddr(l[2]));  // the display, made after the banner
}

}  // namespace
