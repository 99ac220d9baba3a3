// The Spinner: its flights south of the anchor and the hover, the bands of its
// chances and speeds, its sprays and heavy shots, its damage count, the swing of the
// dead and the hold, the tether, the flash and the marker.
#include "fernel2/enemies/enmspinner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmcharger.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmharness.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/gfx/actblend.h"

namespace {

using enmtest::PX;

struct Spinner : enmtest::Harness {
  Spinner() {
    map("flat");
    load([](int f, int) {
      enmtest::Stats s;
      if (f == 0x14) s.hp = 100, s.defence = 10;
      return s;
    });
    enmfield::recordStart(1);
  }
  // A Spinner of slot 2 without spread (its phase 0).
  ActRecord* spinner(int x = 320, int y = 120) {
    mapSpawnSlots[2] = 0x1400;
    enmfield::randForced.clear();
    for (int i = 0; i < 5; i++) enmfield::randForced.push_back(0);
    const Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(2, at, 0);
    EXPECT_NE(a, nullptr);
    events();
    return a;
  }
  static void force(std::initializer_list<uint32_t> r) { enmfield::randForced.assign(r.begin(), r.end()); }
  // Hovering with this much damage taken and HP left, far from its next target.
  static void hovering(ActRecord* a, int32_t taken, uint16_t hp) {
    ACTwordRef(a, SPN_TAKEN) = taken;
    ENMsetHp(a, hp);
    ACTwordRef(a, ENM_STATE) = SPN_HOVERING;
    ACTwordRef(a, SPN_HOVER) = 1000;
  }
  static int32_t blow(ActRecord* a, uint32_t bits, int32_t power) {
    a->result = int32_t(bits), a->power = power, a->hitInfo = 0;
    ENMspinnerHit(a);
    return int32_t(a->hitInfo);
  }
};

TEST_F(Spinner, FliesOffOnItsFirstFrameTowardAPointSouthOfItsAnchor) {
  ActRecord* a = spinner(320, 120);
  EXPECT_EQ(ACTlistOf(a), 3);
  EXPECT_EQ(a->vulnMask, 0x000FF7C0u);
  EXPECT_EQ(a->size[0], 47);
  EXPECT_EQ(a->size[2], 96);
  EXPECT_EQ(ACTwordRef(a, SPN_TARGET), 320 * PX);
  // a1 0x3800 at 100 px, a2 0x4000 at 136 px, height 42 px over the anchor's y; a
  // hover of 50, sound 88, an attack (10 < 40) of sprays: hover 80, window 65.
  force({0x1000, 4, 0x1800, 8, 10, 2, 1, 10, 0});
  run(1);
  EXPECT_EQ(enmfield::randLog.size(), 5u + 9u);
  const uint32_t want[9] = {0x3000, 32, 0x3000, 16, 16, 48, 5, 100, 2};
  for (int i = 0; i < 9; i++) EXPECT_EQ(enmfield::randLog[size_t(5 + i)].first, want[i]) << i;
  EXPECT_EQ(ACTwordRef(a, SPN_TARGET), 320 * PX + MTHcos(0x3800) * 100);
  EXPECT_EQ(ACTwordRef(a, SPN_TARGET + 1), 256 * PX);
  EXPECT_EQ(ACTwordRef(a, SPN_TARGET + 2), 162 * PX);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), SPN_HOVERING);
  EXPECT_EQ(ACTwordRef(a, SPN_HOVER), 80);
  EXPECT_EQ(ACTwordRef(a, SPN_WINDOW), 65);
  EXPECT_EQ(ACTwordRef(a, SPN_KIND), SPN_SPRAY);
  EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), 0);
  auto se = events("se");
  ASSERT_EQ(se.size(), 1u);
  EXPECT_EQ(se[0].args[0], 88);
  // It flew on the same frame: 162 px of height is the largest distance, 162 steps.
  EXPECT_EQ(a->pos[2], 162 * PX / 162);
  // The hover counts down, then it flies again.
  ACTwordRef(a, SPN_HOVER) = 2;
  run(2);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), SPN_FLYING);
}

TEST_F(Spinner, AttackChanceHoverAndSpeedGoByTheDamageShare) {
  struct Case {
    int32_t taken;
    uint16_t hp;
    uint32_t chance;  // the roll below which it attacks
    uint32_t counterRoll;  // 0: no roll
    int32_t hoverCut;
    Fixed16 step;  // toward a target 200 px away
  } cases[] = {{0, 100, 40, 0, 0, PX},          {49, 51, 40, 0, 0, PX},
               {50, 50, 70, 10, 5, 13107200 / 133}, {79, 21, 70, 10, 5, 13107200 / 133},
               {80, 20, 90, 30, 10, 2 * PX},    {99, 1, 90, 30, 10, 2 * PX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taken << "/" << c.hp);
    for (uint32_t roll : {c.chance - 1, c.chance}) {
      ActRecord* a = spinner();
      ACTwordRef(a, SPN_TAKEN) = c.taken;
      ENMsetHp(a, c.hp);
      ACTwordRef(a, ENM_MODE) = SPN_ACTIVE;
      ACTwordRef(a, SPN_COUNTER) = 50;
      const bool attacks = roll < c.chance;
      // The rolls of the flight, hover 10, no sound; the attack roll; heavy shots;
      // the counter's extra.
      force({0, 0, 0, 0, 0, 10, 0, roll, 1, 3});
      run(1);
      EXPECT_EQ(ACTwordRef(a, SPN_WINDOW), attacks ? 48 + 10 + 20 - 15 : 0);
      EXPECT_EQ(ACTwordRef(a, SPN_HOVER), attacks ? 48 + 10 + 20 - c.hoverCut : 58);
      EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), attacks ? (c.counterRoll ? 3 : 0) : 51);
      ACTdelete(a);
    }
    ActRecord* a = spinner();
    ACTwordRef(a, SPN_TAKEN) = c.taken;
    ENMsetHp(a, c.hp);
    ACTwordRef(a, SPN_TARGET) += 200 * PX;
    const Fixed16 x = a->pos[0];
    run(1);
    EXPECT_EQ(a->pos[0] - x, c.step);
    ACTdelete(a);
  }
}

TEST_F(Spinner, SpraysFiveSlowAndFiveFastShotsDownTheScreen) {
  ActRecord* a = spinner();
  hovering(a, 0, 100);
  ACTwordRef(a, SPN_KIND) = SPN_SPRAY, ACTwordRef(a, SPN_WINDOW) = 30, ACTwordRef(a, SPN_COUNTER) = 0;
  int slow = 0, fast = 0, sounds = 0;
  for (int t = 1; t <= 30; t++) {
    run(1);
    for (const auto& e : events("se")) sounds += e.args[0] == 86 ? t : 0;
    // Shots of this frame have run once (list 4 after the Spinner's list 3).
    for (ActRecord* s : enmtest::actors(4, ENMspinnerSprayExec)) {
      if (ACTwordRef(s, SPN_SHOT_AGE) != 1) continue;
      EXPECT_EQ(ACTwordRef(s, SPN_SHOT_DIR), 2);
      EXPECT_EQ(s->chr, ChrNo(56u << 16 | 121));
      EXPECT_EQ(s->scaleX, PX / 2 + PX / 12);
      if (s->vel[1] >= 4 * PX) {
        fast++;
        EXPECT_LT(s->vel[1], 12 * PX);
        EXPECT_GE(s->vel[2], -0x1AAAA);
        EXPECT_LT(s->vel[2], -0x12AAA);
      } else {
        slow++;
        EXPECT_LT(s->vel[1], 2 * PX);
        EXPECT_EQ(s->vel[2], 0);
      }
    }
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), t < 30 ? 2 : 0) << t;
  }
  EXPECT_EQ(slow, 5);  // counts 1, 5, 9, 13, 17
  EXPECT_EQ(fast, 5);  // counts 20-28, even; the window closed at 30
  EXPECT_EQ(sounds, 20);
}

TEST_F(Spinner, HeavyShotsChargeFireAndHoldWhileHurt) {
  ActRecord* a = spinner();
  hovering(a, 0, 100);
  ACTwordRef(a, SPN_KIND) = SPN_HEAVY, ACTwordRef(a, SPN_WINDOW) = 60, ACTwordRef(a, SPN_COUNTER) = 0;
  int shots = 0, sounds = 0;
  for (int t = 1; t <= 59; t++) {
    run(1);
    for (const auto& e : events("se")) sounds += e.args[0] == 85;
    for (ActRecord* s : enmtest::actors(4, ENMspinnerBlastExec))
      if (ACTwordRef(s, SPN_SHOT_AGE) == 1) {
        shots++;
        EXPECT_EQ(s->vel[1], 14 * PX);
        EXPECT_EQ(s->vel[2], -3 * PX - 0x6000);
      }
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), t <= 30 ? 1 : 2) << t;
  }
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(shots, 4);  // counts 35, 42, 49, 56
  // Hurt during the charge: the count is held at 1 while the hit timer runs.
  ACTwordRef(a, SPN_WINDOW) = 100, ACTwordRef(a, SPN_COUNTER) = 24;
  run(1);
  blow(a, 0x2000300, 10);
  run(1);
  EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), 26);
  for (int t = 0; t < 19; t++) {
    run(1);
    EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), 1);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), t < 18 ? 16 : 1);
  }
  run(1);
  EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), 2);
}

TEST_F(Spinner, CountsDamageTakenAcrossStrikesThatWriteItsShownWord) {
  struct Case {
    uint16_t hp;
    uint32_t bits;
    int32_t power;
    int32_t damage, taken;
    uint16_t hpAfter;
    Fixed16 knockX;
  } cases[] = {
      {100, 0x2000300, 20, 22, 22, 78, 12 * PX},  // close: defence weighed, knocked 12 px
      {100, 0x8000800, 20, 22, 22, 78, -16 * PX},  // far: 16 px
      {100, 0x2010000, 20, 20, 20, 80, 0},         // lifting: whole power
      {100, 0x2000040, 5, 2, 2, 98, 0},            // explosion: 5 x 5 / 10
      {22, 0x2000300, 20, 22, 22, 0, 12 * PX},     // equal to the HP: killed and counted
      {21, 0x2000300, 20, 22, 0, 0, 12 * PX},      // more than the HP: killed, not counted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << " " << std::hex << c.bits);
    ActRecord* a = spinner();
    ENMsetHp(a, c.hp);
    gsqGame.vars[GV_ENM_SLOT_LIVE + 2] = 1;
    ACTwordRef(a, SPN_TAKEN_SHOWN) = 5;  // the player's strike writes its effect value there
    EXPECT_EQ(blow(a, c.bits, c.power), 2);
    EXPECT_EQ(ENMhp(a), c.hpAfter);
    EXPECT_EQ(ACTwordRef(a, SPN_TAKEN), c.taken);
    EXPECT_EQ(ACTwordRef(a, SPN_TAKEN_SHOWN), c.taken);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), c.knockX);
    EXPECT_EQ(a->result, 0);
    auto digits = events("digits");
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].args[0], c.damage);
    EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + 2], c.hpAfter ? 1 : 0);
    if (c.hpAfter == 0) {
      EXPECT_EQ(ENMspinnerPercent(uint32_t(ACTwordRef(a, SPN_TAKEN)), 0), 100);
      EXPECT_EQ(blow(a, c.bits, c.power), 2);  // no more
      EXPECT_TRUE(events("digits").empty());
    }
    ACTdelete(a);
  }
  // The total goes on across strikes.
  ActRecord* a = spinner();
  for (int i = 0; i < 3; i++) {
    ACTwordRef(a, SPN_TAKEN_SHOWN) = 8;
    blow(a, 0x2000300, 20);
  }
  EXPECT_EQ(ACTwordRef(a, SPN_TAKEN), 66);
  EXPECT_EQ(ACTwordRef(a, SPN_TAKEN_SHOWN), 66);
  run(1);
  EXPECT_EQ(ACTwordRef(a, SPN_PERCENT), 100 * 66 / 100);
}

TEST_F(Spinner, SwingsUnderItsAnchorOnceDeadAndRoamsWhileEnemiesHold) {
  ActRecord* a = spinner(320, 120);
  ENMsetHp(a, 0);
  gsqGame.vars[GV_ENM_FLAGS] |= GV_ENM_HOLD_BIT;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SPN_HOLDING);
  ACTwordRef(a, SPN_TARGET) = a->pos[0];
  force({0, 0, 0, 0, 0, 0, 1, 0, 5});  // an attack roll that would succeed
  ACTwordRef(a, ENM_STATE) = SPN_FLYING;
  ACTwordRef(a, SPN_TARGET) = a->pos[0], ACTwordRef(a, SPN_TARGET + 1) = a->pos[1], ACTwordRef(a, SPN_TARGET + 2) = a->pos[2];
  run(1);
  EXPECT_EQ(ACTwordRef(a, SPN_WINDOW), 0);
  EXPECT_EQ(ACTwordRef(a, SPN_COUNTER), 5);  // reset and raised as at 100 %, no attack
  // Once the hold ends it swings at once.
  gsqGame.vars[GV_ENM_FLAGS] &= ~GV_ENM_HOLD_BIT;
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), SPN_DYING);
  EXPECT_EQ(ACTwordRef(a, SPN_HOVER), 0x500);
  for (int t = 2; t <= 300; t++) {
    run(1);
    const uint32_t v = uint32_t(t * 0x500) & 0x7FFF;
    const uint32_t an = (v >= 0x4000 ? 0x8000 - v : v) + 0x2000;
    ASSERT_EQ(a->pos[0], 320 * PX + MTHcos(an) * 96) << t;
    ASSERT_EQ(a->pos[1], 120 * PX + MTHsin(an) * 128) << t;
    ASSERT_EQ(a->pos[2], 32 * PX);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 3);
  }
  EXPECT_TRUE(ACTisLive(a));  // its script ends it, not its own code
  EXPECT_EQ(a->chr & 0xFFFF, 6u);
}

TEST_F(Spinner, DrawsItsTetherFlashesAndMarksItselfAboveTheScreen) {
  ActRecord* a = spinner(320, 120);
  hovering(a, 0, 100);
  a->pos[0] = 380 * PX, a->pos[1] = 240 * PX, a->pos[2] = 60 * PX;
  ACTdeleteList(5);
  run(1);
  std::vector<ActRecord*> links;
  for (ActRecord* l : enmtest::actors(5, EFFexpire))
    if ((l->chr & 0xFFFF) >= 11 && (l->chr & 0xFFFF) <= 13) links.push_back(l);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]->chr, ChrNo(22u << 16 | 11));
  EXPECT_EQ(links[0]->pos[0], 330 * PX);
  EXPECT_EQ(links[0]->pos[1], 132 * PX);
  EXPECT_EQ(links[0]->pos[2], 3 * PX);
  EXPECT_EQ(links[1]->pos[0], 344 * PX);
  EXPECT_EQ(links[1]->pos[2], 14 * PX);
  EXPECT_EQ(links[2]->pos[1], 184 * PX);
  EXPECT_EQ(links[2]->pos[2], 22 * PX);
  // The flash by band and counter.
  struct Case {
    int32_t taken, hp, counter;
    bool on;
  } cases[] = {{0, 100, 15, false}, {60, 40, 11, true}, {60, 40, 7, false}, {90, 10, 7, true}, {90, 10, 15, false}};
  for (const Case& c : cases) {
    hovering(a, c.taken, uint16_t(c.hp));
    ACTwordRef(a, SPN_COUNTER) = c.counter;
    run(1);
    EXPECT_EQ(a->draw, c.on ? SPCfuncId<ActDrawFn>(ACTdrawAlpha) : 0u) << c.taken << " " << c.counter;
    if (c.on) {
      EXPECT_EQ(a->blendColor, 0xFFu);
    }
  }
  // Above the top of the screen: the marker at the top edge.
  auto markers = [] {
    std::vector<ActRecord*> m;
    for (ActRecord* l : enmtest::actors(5, EFFexpire))
      if ((l->chr & 0xFFFF) >= 14) m.push_back(l);
    return m;
  };
  ACTcalcScreenPos();
  run(1);
  EXPECT_TRUE(markers().empty());
  a->scrY = -PX;
  ACTwordRef(a, SPN_WINDOW) = 0;
  run(1);
  auto m = markers();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]->chr & 0xFFFF, 14u);
  EXPECT_EQ(m[0]->scrY, 0);
  EXPECT_EQ(m[0]->attr, 0x4030002u);
  EXPECT_EQ(m[0]->draw, SPCfuncId<ActDrawFn>(ACTdrawAddMix));
}

TEST_F(Spinner, ShotsHurtThePlayerForTheirFirst30FramesAndNeverAnEnemy) {
  ActRecord* p = player(200, 200);
  auto sprayAt = [&](uint32_t dir, int32_t age) {
    ActRecord* s = ENMspinnerSpray(dir);
    s->pos[0] = p->pos[0], s->pos[1] = p->pos[1], s->pos[2] = 16 * PX;
    ACTwordRef(s, SPN_SHOT_AGE) = age;
    return s;
  };
  struct Case {
    uint32_t dir;
    int32_t age;
    bool hits;
    uint32_t bits;
  } cases[] = {{2, 0, true, 0x4001000}, {2, 28, true, 0x4001000}, {2, 29, false, 0}, {0x3000000, 0, true, 0x3001000}};
  for (const Case& c : cases) {
    enmfield::standInBlows.clear();
    sprayAt(c.dir, c.age);
    run(1);
    ASSERT_EQ(enmfield::standInBlows.size(), c.hits ? 1u : 0u) << c.age;
    if (c.hits) {
      EXPECT_EQ(enmfield::standInBlows[0].power, 8);
      EXPECT_EQ(enmfield::standInBlows[0].bits, c.bits);
      EXPECT_TRUE(enmtest::actors(4, ENMspinnerSprayExec).empty());
    }
    ACTdeleteList(4);
  }
  // An enemy in the way is passed through.
  ActRecord* e = spinner(500, 300);
  ActRecord* s = ENMspinnerSpray(2);
  s->pos[0] = e->pos[0], s->pos[1] = e->pos[1], s->pos[2] = 16 * PX;
  const uint16_t hp = ENMhp(e);
  run(1);
  EXPECT_EQ(ENMhp(e), hp);
  // The Charger's volley shot is the same actor.
  ActRecord* c = ENMchargerShot(0x6000000);
  EXPECT_EQ(c->exec, SPCfuncId(ENMspinnerSprayExec));
  EXPECT_EQ(ACTwordRef(c, SPN_SHOT_DIR), 0x6000000);
}

TEST_F(Spinner, HeavyShotsFallStrikeAndBurst) {
  ActRecord* p = player(200, 200);
  ActRecord* s = ENMspinnerBlast(2);
  s->pos[0] = p->pos[0], s->pos[1] = p->pos[1] - 60 * PX, s->pos[2] = 40 * PX;
  s->vel[1] = 14 * PX, s->vel[2] = -3 * PX;
  EXPECT_EQ(s->size[0], 40);
  enmfield::standInBlows.clear();
  int frames = 0;
  while (ACTwordRef(s, ENM_STATE) == 2 && frames < 40) run(1), frames++;
  ASSERT_EQ(enmfield::standInBlows.size(), 1u);
  EXPECT_EQ(enmfield::standInBlows[0].power, 32);
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x4001000u);
  // The impact: four cels of 2 frames, then gone.
  EXPECT_EQ(s->chr, ChrNo(56u << 16 | 132));
  run(7);
  EXPECT_EQ(s->exec, SPCfuncId(ENMspinnerBlastExec));
  run(1);
  EXPECT_TRUE(enmtest::actors(4, ENMspinnerBlastExec).empty());
  // Without a target it falls to the ground.
  ActRecord* g = ENMspinnerBlast(2);
  g->pos[0] = 100 * PX, g->pos[1] = 100 * PX, g->pos[2] = 40 * PX;
  frames = 0;
  while (ACTwordRef(g, ENM_STATE) == 2 && frames < 40) run(1), frames++;
  EXPECT_LT(frames, 40);
  EXPECT_EQ(ACTwordRef(g, SPN_SHOT_AGE), 30);
}

}  // namespace
