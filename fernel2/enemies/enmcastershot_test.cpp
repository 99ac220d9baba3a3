// The Caster's shots and lights: orbs homing by their kind and sent back to strike enemies,
// bolts and their flames, flames that burn before they show, puffs, the flash and
// its echoes, and shots whose Caster is gone.
#include "fernel2/enemies/enmcastershot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/act.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmcastertesting.h"
#include "fernel2/enemies/enmspawn.h"

namespace {

using enmtest::PX;

// The tests reach into an actor's words to put a shot straight into the moment they need, then run
// single frames and compare. at() takes whole pixels and scales them by PX, so coordinates in the
// tests are pixels while pos and vel are 16.16 fixed point.
struct Shots : enmtest::CasterField {
  ActRecord* caster() { return started(); }
  static ActRecord* at(ActRecord* (*make)(const Fixed16*), int x, int y, int z) {
    const Fixed16 p[3] = {x * PX, y * PX, z * PX};
    return make(p);
  }
};

TEST_F(Shots, OrbsHomeOnThePlayerByTheirKind) {
  // Kinds 2 and 7 repeat the values of kind 0, so only kind 1 is faster here and other kinds fall
  // back to the common pair.
  const struct {
    int32_t kind;
    Fixed16 acc, cap;
  } cases[] = {{0, 0x3000, 3 * PX}, {1, 0x4000, 4 * PX}, {2, 0x3000, 3 * PX}, {7, 0x3000, 3 * PX}};
  // The player shares the orb's y, so the whole pull falls on x and vel[1] must stay 0.
  player(600, 240);
  for (const auto& c : cases) {
    ActRecord* o = at(ENMcasterOrb, 320, 240, 16);
    ACTwordRef(o, CST_MODE) = CST_ORB_HOMING, ACTwordRef(o, CST_KIND) = c.kind;
    run(1);
    EXPECT_EQ(o->vel[0], c.acc) << c.kind;
    EXPECT_EQ(o->vel[1], 0);
    // Both pairs reach their cap in 16 steps: 3 px / 0x3000 and 4 px / 0x4000. The 31 frames are
    // enough for that, and at under 4 px a frame the orb is still far from the player, 280 px
    // away.
    run(30);
    EXPECT_EQ(o->vel[0], c.cap) << c.kind;
    ACTdelete(o);
  }
  // A launch aims at the player's middle, with sound 47.
  ActRecord* o = at(ENMcasterOrb, 420, 240, 16);
  // Reading the events empties the list, so the next reading holds only what the launching frame
  // did.
  events();
  run(1);
  EXPECT_EQ(ACTwordRef(o, CST_MODE), CST_ORB_HOMING);
  EXPECT_EQ(pick(events(), "se")[0].args[0], 47);
  EXPECT_GT(o->vel[2], 0);
  // On the player it hurts without a sound and flies on.
  ActRecord* on = at(ENMcasterOrb, 600, 240, 16);
  ACTwordRef(on, CST_MODE) = CST_ORB_HOMING;
  enmfield::standInBlows.clear();
  run(1);
  ASSERT_EQ(enmfield::standInBlows.size(), 1u);
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x4000080u);
  EXPECT_EQ(enmfield::standInBlows[0].extra, 1u);
  EXPECT_GE(enmfield::standInBlows[0].power, 8);
  EXPECT_TRUE(ACTisLive(on));
}

TEST_F(Shots, OrbsLiveThreeHundredFramesAndSinkIntoTheGround) {
  ActRecord* o = at(ENMcasterOrb, 320, 240, 200);
  ACTwordRef(o, CST_MODE) = CST_ORB_HOMING;
  // The serial is kept from while the orb exists, so that live() can ask about this very orb after
  // its record has been given up.
  const uint32_t serial = ACTserial(o);
  run(299);
  EXPECT_TRUE(live(o, serial));
  run(1);
  EXPECT_FALSE(live(o, serial));
  ActRecord* s = at(ENMcasterOrb, 320, 240, 4);
  ACTwordRef(s, CST_MODE) = CST_ORB_HOMING;
  // From 4 px up, 8 px down in one frame carries it below height 0, well before its age could end
  // it.
  s->vel[2] = -8 * PX;
  const uint32_t sunk = ACTserial(s);
  run(1);
  EXPECT_FALSE(live(s, sunk));
}

TEST_F(Shots, AStruckOrbReturnsToStrikeItsCasterButNeverThePlayer) {
  ActRecord* a = caster();
  // The player stands at 380, between the orb at 440 and the Caster at 320, so the way back leads
  // past the player, and an empty blow list proves that the orb spares them.
  player(380, 240, 0);
  ActRecord* o = at(ENMcasterOrb, 440, 240, 8);
  linkTo(o, a);
  const uint32_t serial = ACTserial(o);
  blow(o, 10, 0x2000300);
  EXPECT_EQ(ACTwordRef(o, CST_MODE), CST_ORB_RETURNING);
  EXPECT_EQ(o->kind, 0u);
  enmfield::standInBlows.clear();
  events();
  int f = 0;
  // The bound makes an orb that misses fail the test instead of hanging it.
  for (; f < 60 && live(o, serial); f++) run(1);
  EXPECT_FALSE(live(o, serial));
  EXPECT_TRUE(enmfield::standInBlows.empty());
  // The Caster, struck with bit 0x400 and all four directions, lies down.
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), CST_FLOORED);
  auto all = events();
  EXPECT_EQ(pick(all, "se").back().args[0], 29);
}

TEST_F(Shots, AReturningOrbWithoutACasterFliesOnAndBringsDownAHoveringDeku) {
  ActRecord* d = spawn(0x1010, 320, 240, 256);
  run(2);
  ASSERT_EQ(ACTwordRef(d, ENM_STATE), DKH_ROAM);
  // It starts 60 px to the side of the Deku and is never linked to a Caster. At 6 px a frame it
  // needs about ten frames to arrive.
  ActRecord* o = at(ENMcasterOrb, (d->pos[0] >> 16) - 60, d->pos[1] >> 16, (d->pos[2] >> 16) + 48);
  ENMcasterOrbHit(o);
  o->vel[0] = 6 * PX;
  const uint32_t serial = ACTserial(o);
  for (int f = 0; f < 60 && live(o, serial); f++) {
    run(1);
    // The velocity may be read only while the orb lives, since the frame that strikes the Deku
    // also deletes the orb.
    if (live(o, serial)) {
      EXPECT_EQ(o->vel[0], 6 * PX);
    }
  }
  EXPECT_FALSE(live(o, serial));
  EXPECT_EQ(ACTwordRef(d, ENM_STATE), DKH_DESCEND);
}

TEST_F(Shots, WaitingOrbsAndUnflownBoltsGoWithTheirCaster) {
  ActRecord* a = caster();
  ActRecord* o = at(ENMcasterOrb, 0, 0, 0);
  linkTo(o, a), ACTwordRef(o, CST_DELAY) = 10;
  ActRecord* hovering = at(ENMcasterBolt, 320, 240, 0);
  // An age of 50 leaves this bolt hovering through both frames run here, while the next one is put
  // in state 1, already flying.
  linkTo(hovering, a), ACTwordRef(hovering, CST_AGE) = 50;
  ActRecord* flying = at(ENMcasterBolt, 320, 240, 100);
  linkTo(flying, a), ACTwordRef(flying, CST_MODE) = 0, ACTwordRef(flying, CST_STATE) = 1, ACTwordRef(flying, CST_AGE) = 100;
  ActRecord* back = at(ENMcasterOrb, 100, 240, 50);
  linkTo(back, a), ENMcasterOrbHit(back);
  run(1);
  // A waiting orb keeps to its Caster, hidden.
  EXPECT_EQ(o->pos[0], a->pos[0]);
  EXPECT_EQ(o->flags & 0x20000000u, 0u);
  // All serials are taken before the Caster goes, because the following frame deletes two of the
  // four shots.
  const uint32_t so = ACTserial(o), sh = ACTserial(hovering), sf = ACTserial(flying), sb = ACTserial(back);
  ACTdelete(a);
  const Fixed16 v = back->vel[0];
  run(1);
  EXPECT_FALSE(live(o, so));
  EXPECT_FALSE(live(hovering, sh));
  EXPECT_TRUE(live(flying, sf));
  ASSERT_TRUE(live(back, sb));
  EXPECT_EQ(back->vel[0], v);
}

TEST_F(Shots, BoltsHoverByTheCasterThenLandAndRaiseFiveFlames) {
  ActRecord* a = caster();
  player(320, 440);  // south: the flames stand along x
  // One frame short of the count at which the Caster makes its bolts, so a single run brings all
  // three.
  ACTwordRef(a, ENM_STATE) = CST_BOLTS, ACTwordRef(a, ENM_MODE_TIMER) = 119;
  run(1);
  auto bolts = pick(events(), "ENMcasterBolt");
  ASSERT_EQ(bolts.size(), 3u);
  for (int k = 0; k < 3; k++) {
    ActRecord* b = bolts[size_t(k)].made;
    // The bolts start with delays 0, 20, 40 and ages 60, 70, 80. In the frame that makes them the
    // first, having no delay, counts its age to 59, and the others count their delays to 19 and
    // 39.
    EXPECT_EQ(ACTwordRef(b, CST_DELAY), k ? 20 * k - 1 : 0) << k;
    EXPECT_EQ(ACTwordRef(b, CST_AGE), k ? 60 + 10 * k : 59) << k;  // the first began to count
    EXPECT_LE(std::abs(ACTwordRef(b, CST_OFFSET)), 32 * PX);
    EXPECT_GE(ACTwordRef(b, CST_OFFSET + 2), 32 * PX);
  }
  ActRecord* b = bolts[0].made;
  const uint32_t serial = ACTserial(b);
  ACTwordRef(a, ENM_STATE) = CST_WAIT;  // no more bolts
  // 58 frames take the age from 59 to 1, still hovering. The next one ends the hover, starts the
  // flight and sets a new age of 180.
  run(58);
  EXPECT_EQ(ACTwordRef(b, CST_STATE), 0);
  EXPECT_LT(b->pos[2], ACTwordRef(b, CST_OFFSET + 2) + 1);  // closing on its place over the Caster
  run(1);
  EXPECT_EQ(ACTwordRef(b, CST_STATE), 1);
  EXPECT_EQ(ACTwordRef(b, CST_AGE), 180);
  EXPECT_EQ(pick(events(), "se").back().args[0], 8);
  int f = 0;
  // The limit of 100 frames lies below the new age of 180, so the bolt must have ended by landing
  // and not by running out.
  for (; f < 100 && live(b, serial); f++) run(1);
  ASSERT_FALSE(live(b, serial));
  auto flames = pick(events(), "ENMcasterFlame");
  ASSERT_EQ(flames.size(), 5u);
  // The row spreads outward from the middle: the neighbours have 7 frames of delay left and the
  // outer two 15.
  for (int k = 0; k < 5; k++) {
    ActRecord* fl = flames[size_t(k)].made;
    EXPECT_EQ(fl->pos[0] - flames[2].made->pos[0], (k - 2) * 40 * PX);
    EXPECT_EQ(fl->pos[1], flames[2].made->pos[1]);
    // Made this frame: each has counted down its delay once, the middle one burns.
    EXPECT_EQ(ACTwordRef(fl, CST_DELAY), k == 2 ? 1 : 8 * std::abs(k - 2) - 1) << k;
    EXPECT_EQ(ACTwordRef(fl, CST_AGE), k == 2 ? 179 : 180);
  }
}

TEST_F(Shots, AimedBoltsTakeAPointAboutHomeAndLandThere) {
  ActRecord* a = caster();
  ACTwordRef(a, ENM_STATE) = CST_AIMED, ACTwordRef(a, ENM_MODE_TIMER) = 159;
  run(1);
  auto bolts = pick(events(), "ENMcasterBolt");
  ASSERT_EQ(bolts.size(), 4u);
  for (int k = 0; k < 4; k++) {
    ActRecord* b = bolts[size_t(k)].made;
    EXPECT_EQ(ACTwordRef(b, CST_AGE), k ? 60 + 10 * k : 59) << k;
    EXPECT_EQ(ACTwordRef(b, CST_DELAY), k ? 20 * k - 1 : 0) << k;
    // Home is (320, 240), so the targets lie within x 64 to 576 and y 80 to 400.
    EXPECT_LE(std::abs(ACTwordRef(b, CST_TARGET) - 320 * PX), 256 * PX);
    EXPECT_LE(std::abs(ACTwordRef(b, CST_TARGET + 1) - 240 * PX), 160 * PX);
  }
  ActRecord* b = bolts[0].made;
  const Fixed16 tx = ACTwordRef(b, CST_TARGET), ty = ACTwordRef(b, CST_TARGET + 1);
  ACTwordRef(a, ENM_STATE) = CST_WAIT;
  const uint32_t serial = ACTserial(b);
  // The landing deletes the bolt, so the position before each frame is kept. That is one step
  // short of the landing point, hence the tolerance of 8 px below.
  Fixed16 last[3] = {};
  for (int f = 0; f < 200 && live(b, serial); f++) {
    for (int i = 0; i < 3; i++) last[i] = b->pos[i];
    run(1);
  }
  EXPECT_FALSE(live(b, serial));
  EXPECT_LE(std::abs(last[0] - tx), 8 * PX);
  EXPECT_LE(std::abs(last[1] - ty), 8 * PX);
}

TEST_F(Shots, AStruckBoltLandsWhereItIsAndFlamesBurnDuringTheirDelay) {
  ActRecord* a = caster();
  ActRecord* b = at(ENMcasterBolt, 320, 240, 0);
  linkTo(b, a), ACTwordRef(b, CST_AGE) = 50;
  run(3);
  // Taken before the blow: the middle flame must rise at this x, not at any place the bolt was
  // heading for.
  const Fixed16 x = b->pos[0];
  ENMcasterShotHit(b);
  EXPECT_EQ(ACTwordRef(b, CST_MODE), 1);
  events();
  run(1);
  auto flames = pick(events(), "ENMcasterFlame");
  ASSERT_EQ(flames.size(), 5u);
  EXPECT_EQ(flames[2].made->pos[0], x);
  // A flame still in its delay, not yet on the gimmick sheet, burns the player.
  ActRecord* f = at(ENMcasterFlame, 100, 100, 0);
  ACTwordRef(f, CST_DELAY) = 30, ACTwordRef(f, CST_AGE) = 180;
  player(100, 104);
  enmfield::standInBlows.clear();
  run(1);
  EXPECT_NE(f->chr >> 16, 56u);
  ASSERT_EQ(enmfield::standInBlows.size(), 1u);
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x4000300u);
  // Burning, it grows to full size and shrinks through its last 15 frames.
  run(30);
  EXPECT_EQ(f->chr >> 16, 56u);
  run(20);
  EXPECT_EQ(f->scaleX, PX);
  EXPECT_EQ(f->scaleY, PX);
  const uint32_t serial = ACTserial(f);
  // This makes 200 frames in all. A delay of 30 and an age of 180 end by frame 210, so the flame
  // is now in its shrinking frames and ten more must remove it.
  run(149);
  EXPECT_LT(f->scaleX, PX);
  EXPECT_TRUE(live(f, serial));
  run(10);
  EXPECT_FALSE(live(f, serial));
}

TEST_F(Shots, TheFlashEchoesThreeTimesOverSixtyFrames) {
  ActRecord* a = caster();
  ActRecord* f = ENMcasterFlash(a);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pos[1], a->pos[1] + 4 * PX);
  EXPECT_EQ(f->vulnMask, 0u);
  const uint32_t serial = ACTserial(f);
  std::vector<int> echoes;
  // Each pass empties the events, so an echo is counted only in the frame that made it.
  for (int t = 1; t <= 60; t++) {
    run(1);
    if (!pick(events(), "ENMcasterEcho").empty()) echoes.push_back(t);
  }
  EXPECT_EQ(echoes, (std::vector<int>{2, 5, 15}));
  EXPECT_FALSE(live(f, serial));
  EXPECT_TRUE(enmtest::actors(3, ENMcasterEchoExec).empty());
}

TEST_F(Shots, PuffsPlayTheirSetOnceAfterTheirDelay) {
  for (int32_t set : {0, 1, 9}) {
    ActRecord* p = ENMcasterPuff();
    ASSERT_NE(p, nullptr);
    // For a puff CST_DIR picks the set and CST_AGE is the delay.
    ACTwordRef(p, CST_DIR) = set, ACTwordRef(p, CST_AGE) = 3;
    p->pos[2] = 64 * PX;
    const uint32_t serial = ACTserial(p);
    run(3);
    EXPECT_EQ(p->flags & 0x20000000u, 0u);
    run(1);
    // Each set begins at its own cel of sheet 37. After three hidden frames the puff shows from
    // the 4th to the 11th, eight frames, and is gone on the 12th.
    const uint32_t first = set == 1 ? 32 : set == 9 ? 96 : 24;
    EXPECT_EQ(p->chr, ChrNo(37u << 16 | first)) << set;
    run(7);
    EXPECT_TRUE(live(p, serial));
    run(1);
    EXPECT_FALSE(live(p, serial)) << set;
  }
}

}  // namespace
