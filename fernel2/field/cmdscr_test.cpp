// The screen and run commands from assembled scripts: effects of kinds 2, 6 and 10,
// the wipe, pauses, tile animations, freeze groups and the mode change.
#include "fernel2/field/cmdscr.h"

#include <vector>

#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/enm.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"

namespace {

using cmdtest::words;
constexpr Fixed16 ONE = 0x10000;

// Walks one actor list and keeps the records whose exec id matches, in walk order.
std::vector<ActRecord*> listOf(int list, uint32_t exec) {
  std::vector<ActRecord*> out;
  int walk = ACTwalkBegin(list);
  while (void* r = ACTwalkNext(walk))
    if (static_cast<ActRecord*>(r)->exec == exec) out.push_back(static_cast<ActRecord*>(r));
  ACTwalkEnd(walk);
  return out;
}

struct CmdScr : cmdtest::Field {
  // These globals outlive the actors, so a stale wipe pointer, pause or freeze would leak into the
  // next test.
  ~CmdScr() override {
    cmdWipe = nullptr;
    actPaused = 0;
    actFreezeMask = 0;
  }
};

TEST_F(CmdScr, EffectsShakeFadeAndExplode) {
  // Kind 2 repeats by the count; kind 10 links the last explosion; an unbuilt kind
  // steps over its 12 bytes.
  ActRecord* r = run("label 0\neffect 2 3 4 5 0 0\neffect 10 2 100 80 0 0\neffect 15 1 0 0 0 0\nop 0x40 0 1\nop 0x40 1\n");
  // Explosions add shakes to the same list, so the count below covers both kinds of effect.
  std::vector<ActRecord*> shakes = listOf(5, SPCfuncId(SCRshakeExec));
  EXPECT_EQ(shakes.size(), 5u);  // three of kind 2, one of each explosion
  ActRecord* e = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->list, 4u);
  EXPECT_EQ(e->pos[0], 100 * ONE);
  EXPECT_EQ(e->pos[1], 80 * ONE);
  EXPECT_EQ(listOf(4, e->exec).size(), 2u);
  // The script raises variable 1 after effect 15, so a 1 here shows that pc passed the unbuilt
  // kind correctly.
  EXPECT_EQ(var(1), 1);
  EXPECT_TRUE(plat::debugLogHas("effect kind 15 not built"));
  ACTdelete(r);
  // Empties the lists that hold shakes and explosions, so the fade cases below count just their
  // own actors.
  ACTfreeLists(4, 6);

  // Kind 6: one fade whatever the count, chosen by it.
  struct Fade {
    int choice;
    Fixed16 from, to;
    int32_t frames, back;
  };
  // Each row gives the choice and the four words expected in the fade actor. Choice 5 is past the
  // last one and must make no fade.
  const Fade fades[] = {{0, 0, ONE, 30, 0},       {1, ONE, 0, 30, 0},       {2, ONE, 2 * ONE, 1, 30},
                        {3, ONE, 2 * ONE, 30, 0}, {4, 2 * ONE, ONE, 30, 0}, {5, 0, 0, 0, 0}};
  for (const Fade& f : fades) {
    r = run("label 0\neffect 6 " + std::to_string(f.choice) + " 30 0 0 0\nop 0x40 1\n");
    std::vector<ActRecord*> made = listOf(5, SPCfuncId(SCRfadeExec));
    // One actor is expected even for choice 4, which would give four if the count byte repeated
    // the effect.
    ASSERT_EQ(made.size(), f.choice < 5 ? 1u : 0u) << f.choice;
    if (!made.empty()) {
      EXPECT_EQ(ACTwordRef(made[0], SCRF_FROM / 4), f.from) << f.choice;
      EXPECT_EQ(ACTwordRef(made[0], SCRF_TO / 4), f.to) << f.choice;
      EXPECT_EQ(ACTwordRef(made[0], SCRF_FRAMES / 4), f.frames) << f.choice;
      EXPECT_EQ(ACTwordRef(made[0], SCRF_RETURN / 4), f.back) << f.choice;
    }
    ACTdelete(r);
    ACTfreeLists(5, 6);
  }
}

TEST_F(CmdScr, TheWipeIsMadeSteeredAndForgotten) {
  GSQsetVar(1, 0);
  run("label 0\nwipeControl 1\nop 0x40 0 1\nop 0x40 3\n");  // none yet: nothing
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(cmdWipe, nullptr);
  // Started with 0 turns, so each frames(1) below runs exactly one of the two newWipe
  // instructions.
  ActRecord* r = run("label 0\nnewWipe\nop 0x40 1\nnewWipe\nop 0x40 1\n", 0);
  frames(1);
  ActRecord* first = cmdWipe;
  ASSERT_NE(first, nullptr);
  // The second wipe may land in the same record, so the serial is kept to tell the two lives
  // apart.
  uint32_t firstSerial = ACTserial(first);
  EXPECT_EQ(ACTwordRef(first, SCRW_PHASE / 4), 2);
  frames(1);
  ASSERT_NE(cmdWipe, nullptr);
  EXPECT_TRUE(ACTserial(first) != firstSerial || cmdWipe != first);  // the old one went
  EXPECT_EQ(listOf(2, SPCfuncId(SCRwipeExec)).size(), 1u);
  ACTdelete(r);
  struct Case {
    int op;
    int32_t counter, phase;
  };
  // Operations 0 and 1 load 25 and the other two load 0, while the phase equals the operation.
  for (Case c : {Case{0, 25, 0}, Case{1, 25, 1}, Case{2, 0, 2}, Case{3, 0, 3}}) {
    r = run("label 0\nwipeControl " + std::to_string(c.op) + "\nop 0x40 1\n", 0);
    // A planted 7 makes the load visible. GSQexec is then called directly rather than through a
    // frame, so the wipe's own exec cannot alter the words before they are checked.
    ACTwordRef(cmdWipe, SCRW_COUNTER / 4) = 7;
    GSQexec(r);
    EXPECT_EQ(ACTwordRef(cmdWipe, SCRW_COUNTER / 4), c.counter) << c.op;
    EXPECT_EQ(ACTwordRef(cmdWipe, SCRW_PHASE / 4), c.phase) << c.op;
    ACTdelete(r);
  }
  ActRecord* w = cmdWipe;
  // Operation 9 must be stepped over without effect, or operation 4 behind it would not be reached
  // and the wipe would stay.
  run("label 0\nwipeControl 9\nwipeControl 4\nop 0x40 3\n");
  EXPECT_EQ(cmdWipe, nullptr);
  EXPECT_FALSE(ACTisLive(w));
}

TEST_F(CmdScr, PausesKeepTheGamePausedForAllButTheirLastFrame) {
  struct Case {
    int frames;
    int paused;  // frames with actPaused set
  };
  // The ending frame is not paused, so 5 gives 4; 0 is treated as 1 and gives none.
  for (Case c : {Case{5, 4}, Case{1, 0}, Case{0, 0}}) {
    actPaused = 0;
    run("label 0\npauseFrames " + std::to_string(c.frames) + "\nop 0x40 3\n", 0);
    int paused = 0;
    // Eight frames outlast the longest case, and actPaused is sampled after each of them.
    for (int f = 0; f < 8; f++) {
      frames(1);
      paused += actPaused;
    }
    EXPECT_EQ(paused, c.paused) << c.frames;
    EXPECT_EQ(actPaused, 0);
    EXPECT_EQ(listOf(0, SPCfuncId(CMDpauseTimer)).size(), 0u) << c.frames;  // it went
  }
}

TEST_F(CmdScr, TileAnimationsFreezeGroupsAndTheMode) {
  // A planted count shows that the form with period 0 really clears its entry.
  bgTileAnims[5].count = 3;
  GSQsetVar(1, 0);
  ActRecord* r = run(
      "label 0\ntileAnimation 2 77 4 3 cells\ntileAnimation 5 0 0\ntileAnimation 31 1 1 1 cells\n"
      "op 0x40 0 1\nop 0x40 1\ntileAnimation 40\nop 0x40 0 1\nop 0x40 1\nlabel cells\n.w16 1 2 3 0\n",
      0);
  // The first frame runs a 12-byte, an 8-byte and another 12-byte form in a row; variable 1
  // reaches 1 only if each moved pc by its own length.
  frames(1);
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(bgTileAnims[2].tile, 77);
  EXPECT_EQ(bgTileAnims[2].period, 4);
  EXPECT_EQ(bgTileAnims[2].count, 3);
  EXPECT_EQ(bgTileAnims[2].frameList, GSQlabel(r, 0, 1));
  EXPECT_EQ(bgTileAnims[5].count, 0);
  EXPECT_EQ(bgTileAnims[31].count, 1);
  frames(1);
  EXPECT_EQ(var(1), 2);  // n 40 took only its 4 bytes
  for (const TileAnim& t : bgTileAnims) EXPECT_EQ(t.count, 0);
  ACTdelete(r);

  // Bit 4 lies outside the four script groups and must survive both commands: 0x10 with 0x35 gives
  // 0x15, then thawing 0x14 clears bit 2 alone and leaves 0x11.
  actFreezeMask = 0x10;
  run("label 0\nfreezeGroups 0x35\nop 0x40 3\n");
  EXPECT_EQ(actFreezeMask, 0x15u);
  run("label 0\nthawGroups 0x14\nop 0x40 3\n");
  EXPECT_EQ(actFreezeMask, 0x11u);

  // The mode change ends the turn.
  GSQsetVar(1, 0);
  // The step on variable 1 behind setMode must wait for the next frame, hence 0 first and 1 after
  // one more frame.
  run("label 0\nsetMode 7 3\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(gmMode, 7u);
  EXPECT_EQ(gmNextMode, 3u);
  EXPECT_EQ(var(1), 0);
  frames(1);
  EXPECT_EQ(var(1), 1);
  gmMode = 0, gmNextMode = 0;
}

}  // namespace
