// The Leaper: landing, crouch and jump by its damage share, the small one's grab and
// hold, hard landings, the handlers of both variants, the large one's exposure and
// vertical marks, their dying and the core.
#include "fernel2/enemies/enmleaper.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmharness.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"

namespace {

using enmtest::PX;

// The high byte is the family that the stats in the fixture answer to; the low byte picks the
// variant.
constexpr uint32_t SMALL = 0x1200, BIG = 0x1210;

// Shared setup: a flat map and fixed stats of 100 HP, defence 10 and attack 8, from which the
// damage figures below follow. With 100 HP, damage taken and percentage lost are the same number.
struct Leaper : enmtest::Harness {
  Leaper() {
    map("flat");
    load([](int f, int) {
      enmtest::Stats s;
      if (f == 0x12) s.hp = 100, s.defence = 10, s.attack = 8;
      return s;
    });
    enmfield::recordStart(1);
  }
  // A Leaper of slot 3 without spread; phase 0.
  ActRecord* leaper(uint32_t code, int x = 320, int y = 240) {
    mapSpawnSlots[3] = code;
    // Draws made while spawning are forced to 0, so the starting state is the same in each test.
    enmfield::randForced.assign(5, 0);
    const Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(3, at, 0);
    EXPECT_NE(a, nullptr);
    // Drops the events of the spawn, so a test sees only what it causes itself.
    events();
    return a;
  }
  // Values are handed out in the order of the code's draws: for a jump the aim, then x, y, speed
  // and hop.
  static void force(std::initializer_list<uint32_t> r) { enmfield::randForced.assign(r.begin(), r.end()); }
  // The folded phase of the next frame.
  static void phase(ActRecord* a, int32_t p) { ACTwordRef(a, ENM_PHASE) = (p - 290) & 0xFFFF; }
  // Calls the damage handler directly, with no frame in between. The answer is cleared first, so
  // the returned value comes from this blow.
  static int32_t blow(ActRecord* a, uint32_t bits, int32_t power) {
    a->result = int32_t(bits), a->power = power, a->hitInfo = 0;
    if (ActDamageFn f = SPCfunc<ActDamageFn>(a->onDamage)) f(a);
    return int32_t(a->hitInfo);
  }
  // The damage numbers shown since the last call. Reading takes them out, so a bare call serves to
  // discard them.
  std::vector<int32_t> digits() {
    std::vector<int32_t> out;
    for (const auto& e : events("digits")) out.push_back(e.args[0]);
    return out;
  }
};

TEST_F(Leaper, SpawnsEitherVariant) {
  struct Case {
    uint32_t code;
    ActExecFn exec;
    ActDamageFn hit;
    int32_t box[3];
  } cases[] = {{SMALL, ENMleaperExec, ENMleaperHit, {31, 31, 96}}, {BIG, ENMbigLeaperExec, ENMbigLeaperHit, {55, 47, 128}}};
  for (const Case& c : cases) {
    ActRecord* a = leaper(c.code, 300, 200);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec));
    EXPECT_EQ(a->onDamage, SPCfuncId(c.hit));
    EXPECT_EQ(ACTlistOf(a), 3);
    EXPECT_EQ(a->vulnMask, 0x000FF7D0u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(a->size[i], c.box[i]);
    // The spawn x is kept as home, in fixed point.
    EXPECT_EQ(ACTwordRef(a, 108), 300 * PX);
    ACTdelete(a);
  }
}

TEST_F(Leaper, CrouchesAndJumpsAtThePlayerOrARandomPointByItsShare) {
  struct Case {
    uint32_t code;
    int32_t taken;
    uint16_t hp;
    uint32_t chance;
  } cases[] = {{SMALL, 0, 100, 25}, {SMALL, 49, 51, 25}, {SMALL, 50, 50, 50}, {BIG, 80, 20, 50}, {BIG, 81, 19, 75}};
  // The cases sit on both sides of each limit: 49 and 50 percent, then 80 and 81.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " " << c.taken);
    for (bool atPlayer : {true, false}) {
      // The player stands 100 px right and 70 px down of the Leaper, which makes the expected
      // speeds 100/70 px and exactly 1 px a frame.
      ActRecord* p = player(420, 310);
      ActRecord* a = leaper(c.code, 320, 240);
      // Taken damage and HP add up to 100, and the percentage is worked out again from them each
      // frame, so setting the percentage word itself would have no effect.
      ACTwordRef(a, LPR_TAKEN) = c.taken;
      ENMsetHp(a, c.hp);
      const bool big = c.code == BIG;
      // Landed: the small one crouches for 10 frames, the big one rests 30 first.
      run(1);
      EXPECT_EQ(ACTwordRef(a, ENM_STATE), 1);
      EXPECT_EQ(ACTwordRef(a, LPR_COUNTDOWN), big ? 30 : 10);
      EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), big ? 0 : 1);
      if (big) {
        // Skips the long rest: the next frame counts 1 down to 0 and enters the crouch.
        ACTwordRef(a, LPR_COUNTDOWN) = 1;
        run(1);
        EXPECT_EQ(ACTwordRef(a, ENM_STATE), 2);
        EXPECT_EQ(ACTwordRef(a, LPR_COUNTDOWN), 10);
      }
      // One frame lowers this to 1, the value on which the jump fires.
      ACTwordRef(a, LPR_COUNTDOWN) = 2;
      // At the player; or 100 px toward +x at 2 px a frame with a hop of 8 + 3 (12 + 3).
      if (atPlayer)
        force({c.chance + 1});
      else
        force({c.chance, 400, 240, 4, 3});
      // The aim must be greater than the chance, so chance + 1 goes for the player and the chance
      // itself does not. The other draws give 400 - 300 = 100 px in x, 240 - 240 = 0 in y, and (4
      // + 4) / 4 = 2 px a frame.
      run(1);
      if (atPlayer) {
        EXPECT_EQ(a->vel[0], 100 * PX / 70);
        EXPECT_EQ(a->vel[1], 70 * PX / 70);
        // Half a pixel less than the jump gave, because gravity is applied at the end of the same
        // frame.
        EXPECT_EQ(a->vel[2], 18 * PX - PX / 2);
      } else {
        EXPECT_EQ(a->vel[0], 2 * PX);
        EXPECT_EQ(a->vel[1], 0);
        EXPECT_EQ(a->vel[2], ((big ? 12 : 8) + 3) * PX - PX / 2);
      }
      EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 1);
      // Back to landed once it rests on the ground again.
      for (int i = 0; i < 80 && ACTwordRef(a, ENM_STATE) != 0; i++) run(1);
      // A jump at the player lasts a little over 70 frames, so 80 are enough. Starting from phase
      // 0 the small one stays below the upper grab window that whole time, so coming down on the
      // player does not turn into a grab.
      EXPECT_EQ(ACTwordRef(a, ENM_STATE), 0);
      EXPECT_EQ(a->pos[2], 0);
      ACTdelete(a), ACTdelete(p);
    }
  }
}

TEST_F(Leaper, GrabsOnlyInItsPhaseWindowAndAFreePlayer) {
  struct Case {
    int32_t folded;
    bool ungrabbable, grabbed, hurt;
    bool grabs;
  } cases[] = {{0x7801, false, false, false, true}, {0x7800, false, false, false, false},
               {0x7FF, false, false, false, true},  {0x800, false, false, false, false},
               {0x10, true, false, false, false},   {0x10, false, true, false, false},
               {0x4000, false, false, true, false}};
  // The first four cases sit on the edges of the window: 0x7801 and 0x7FF grab, 0x7800 and 0x800
  // do not. The next two are inside it but refused by the state of the player.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.folded << " " << c.ungrabbable << c.grabbed << c.hurt);
    ActRecord* p = player(320, 240);
    ActRecord* a = leaper(SMALL, 320, 240);
    ACTwordRef(p, ENM_ANIM_BITS) = c.ungrabbable ? 0x100000 : 0;
    ACTwordRef(p, ENM_GRABBED) = c.grabbed ? 30 : 0;
    // The hurt case uses a phase outside the window, so it checks the kind of contact blow and not
    // the grab.
    ACTwordRef(a, LPR_HIT_TIMER) = c.hurt ? 5 : 0;
    phase(a, c.folded);
    enmfield::standInBlows.clear();
    run(1);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), c.grabs ? LPR_GRABBING : LPR_ACTIVE);
    if (c.grabs) {
      EXPECT_EQ(ACTwordRef(p, ENM_GRABBED), 24);
      EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 5);
      EXPECT_TRUE(enmfield::standInBlows.empty());
    } else {
      ASSERT_EQ(enmfield::standInBlows.size(), 1u);
      const auto& b = enmfield::standInBlows[0];
      // The top byte holds the direction and is masked off. A hurt Leaper pushes with 0x100000 at
      // its own push power of 4, otherwise it strikes with 0x300.
      EXPECT_EQ(b.bits & 0x00FFFFFF, c.hurt ? 0x100000u : 0x300u);
      if (c.hurt) {
        EXPECT_EQ(b.power, 4);
      }
    }
    // Holds on both paths, since a grab marks the contact itself although it sends no blow.
    EXPECT_NE(p->contact & 0x300, 0u);
    ACTdelete(a), ACTdelete(p);
  }
}

TEST_F(Leaper, HoldsThePlayer180FramesHurtingEvery30AndSpringsOff) {
  ActRecord* p = player(320, 240);
  ActRecord* a = leaper(SMALL, 320, 240);
  phase(a, 0);
  run(1);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), LPR_GRABBING);
  // The approach onto the player's head, 15 frames at most.
  int approach = 1;
  while (ACTwordRef(a, LPR_COUNTDOWN) == 0 && approach < 20) run(1), approach++;
  // The count began at 1 because the frame of the grab already made the first step of the
  // approach.
  EXPECT_LE(approach, 15);
  EXPECT_EQ(ACTwordRef(a, LPR_COUNTDOWN), 180);
  std::vector<int32_t> ticks;
  enmfield::standInBlows.clear();
  for (int i = 0; i < 200 && ACTwordRef(a, ENM_MODE) == LPR_GRABBING; i++) {
    const size_t n = enmfield::standInBlows.size();
    // The frame lowers the countdown before it tests for a hurt, so the value it will see is one
    // less than the present one.
    const int32_t left = ACTwordRef(a, LPR_COUNTDOWN) - 1;
    run(1);
    if (enmfield::standInBlows.size() > n) {
      ticks.push_back(left);
      const auto& b = enmfield::standInBlows.back();
      EXPECT_EQ(b.bits, 0x0F000300u);
      EXPECT_GE(b.power, 2);  // (112 + r) x 8 / 128 / 4 + 1
      EXPECT_LE(b.power, 3);
    }
  }
  // Six hurts, 30 frames apart, the last on the very frame that lets the player go.
  EXPECT_EQ(ticks, (std::vector<int32_t>{151, 121, 91, 61, 31, 1}));
  EXPECT_EQ(ACTwordRef(p, ENM_GRABBED), 0);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_ACTIVE);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), 1);
  // The upward 14 px a frame of the spring, less the gravity of the same frame.
  EXPECT_EQ(a->vel[2], 14 * PX - PX / 2);

  // A player who struggles free makes it spring off at once.
  ActRecord* b = leaper(SMALL, 500, 300);
  // The first Leaper is removed before the player moves, so only the second can touch the player.
  ACTdelete(a);
  enmtest::Field::place(p, 500, 300);
  ACTwordRef(p, ENM_GRABBED) = 0;
  phase(b, 0);
  run(1);
  ASSERT_EQ(ACTwordRef(b, ENM_MODE), LPR_GRABBING);
  // Twenty frames pass the 15 of the longest approach, so the struggle starts during the hold.
  run(20);
  ASSERT_EQ(ACTwordRef(b, ENM_MODE), LPR_GRABBING);
  // Six presses are enough to bring the grab word from 24 to 0, and the very next frame must
  // spring off with most of the 180 frames unused.
  for (int i = 0; i < 6; i++) enmfield::standInPress(p);
  run(1);
  EXPECT_EQ(ACTwordRef(b, ENM_MODE), LPR_ACTIVE);
  EXPECT_EQ(b->vel[2], 14 * PX - PX / 2);
}

TEST_F(Leaper, OnlyHardLandingsShakeTheScreen) {
  struct Case {
    uint32_t code;
    Fixed16 fall;
    int32_t shake;  // 0: none
  } cases[] = {{SMALL, -9 * PX, 3}, {BIG, -9 * PX, 6}, {SMALL, -7 * PX, 0}};
  // The limit is a fall faster than 8 px a frame: 9 shakes by the variant's own strength, 7 lands
  // without a shake.
  for (const Case& c : cases) {
    ActRecord* a = leaper(c.code);
    // Only 4 px up, so each of these falls reaches the ground within the single frame run.
    a->pos[2] = 4 * PX;
    a->vel[2] = c.fall;
    ACTwordRef(a, ENM_STATE) = 5;  // no jump state to change its velocity
    run(1);
    auto s = events("shake");
    ASSERT_EQ(s.size(), c.shake ? 1u : 0u) << c.fall;
    if (c.shake) {
      EXPECT_EQ(s[0].args, (std::vector<int32_t>{0, c.shake}));
    }
    EXPECT_EQ(a->vel[2], 0);
    ACTdelete(a);
  }
}

TEST_F(Leaper, TheSmallOneTakesBlowsAsTheStandardEnemies) {
  struct Case {
    uint32_t bits;
    int32_t power;
    int32_t damage;   // -1: a push
    int32_t timer;
    Fixed16 knockX, velZ;
  } cases[] = {
      {0x2000300, 20, 22, 20, 12 * PX, 0},   {0x2000400, 20, 22, 25, 0, 0},
      {0x8000800, 20, 22, 20, -16 * PX, 0},  {0x2010000, 20, 20, 20, 0, 2 * PX},
      {0x2001000, 20, 20, -30, 0, 0},        {0x2000040, 20, 22, -30, 0, 8 * PX},
      {0x2000040, 3, 1, -30, 0, 8 * PX},     {0x2100000, 5, -1, 20, 5 * PX, 4 * PX},
  };
  // Power 20 against defence 10 weighs in at 22 for the ordinary bits, while the 0xF0000 and
  // 0xF000 groups deal the plain 20. Power 3 shows the minimum of 1. The direction byte 2 knocks
  // toward +x and 8 toward -x.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    ActRecord* a = leaper(SMALL);
    // A speed the handler would not choose itself, so that clearing it to 0 can be told from
    // leaving it alone.
    a->vel[2] = 0x1234;
    const int32_t outcome = blow(a, c.bits, c.power);
    EXPECT_EQ(ACTwordRef(a, LPR_HIT_TIMER), c.timer);
    EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), c.knockX);
    if (c.damage < 0) {
      EXPECT_EQ(outcome, 16);
      EXPECT_EQ(ENMhp(a), 100);
      EXPECT_TRUE(digits().empty());
    } else {
      EXPECT_EQ(outcome, 2);
      EXPECT_EQ(ENMhp(a), 100 - c.damage);
      EXPECT_EQ(digits(), (std::vector<int32_t>{c.damage}));
    }
    // Other blows do not set the vertical speed, so nothing is asked of it for them.
    if (c.velZ || (c.bits & 0xF000)) {
      EXPECT_EQ(a->vel[2], c.velZ);
    }
    ACTdelete(a);
  }
  // The total kept across strikes that write the shown word; the kill counts no slot yet.
  ActRecord* a = leaper(SMALL);
  // One living enemy in the slot: if the kill released it at once, the count would read 0 further
  // down.
  gsqGame.vars[GV_ENM_SLOT_LIVE + 3] = 1;
  for (int i = 0; i < 5; i++) {
    // Overwrites the word scripts read before each blow. It must come back as the full total,
    // which shows that the total is kept elsewhere.
    ACTwordRef(a, LPR_TAKEN_SHOWN) = 6;
    blow(a, 0x2000300, 20);
  }
  // Five times 22 is 110: the total also counts damage beyond the 100 HP.
  EXPECT_EQ(ACTwordRef(a, LPR_TAKEN), 110);
  EXPECT_EQ(ACTwordRef(a, LPR_TAKEN_SHOWN), 110);
  EXPECT_EQ(ENMhp(a), 0);
  EXPECT_EQ(events("reward").size(), 1u);
  EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + 3], 1);
  // A blow at 0 HP still answers 2 but shows no number and changes nothing.
  EXPECT_EQ(blow(a, 0x2000300, 20), 2);  // nothing more
  EXPECT_TRUE(digits().empty());
}

TEST_F(Leaper, TheBigOneIsHurtOnlyWhileExposedByBit0x10) {
  ActRecord* a = leaper(BIG);
  // Not exposed: digits of 0 and nothing else.
  for (uint32_t bits : {0x2000300u, 0x2010000u, 0x2001000u, 0x2000040u}) {
    // It answers as a normal hit and shows a 0, although HP, mode and flinch timer stay as they
    // were.
    EXPECT_EQ(blow(a, bits, 20), 2);
    EXPECT_EQ(digits(), (std::vector<int32_t>{0}));
    EXPECT_EQ(ENMhp(a), 100);
    EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_ACTIVE);
    EXPECT_EQ(ACTwordRef(a, LPR_HIT_TIMER), 0);
  }
  // Bit 0x10 exposes it for 120 frames with a jolt, and hurts.
  blow(a, 0x2000010, 7);
  // The blow's plain power, with defence left out.
  EXPECT_EQ(digits(), (std::vector<int32_t>{7}));
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_EXPOSED);
  EXPECT_EQ(ACTwordRef(a, LPR_MODE_TIMER), 120);
  EXPECT_EQ(a->shake[0], 8 * PX);
  // Leaves 1 on the timer; the next frame brings it to 0 and ends the exposure.
  run(119);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_EXPOSED);
  EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 3);
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_ACTIVE);
  // Exposed, a damaging blow deals its power and ends the exposure next frame; a lifting
  // one keeps it.
  blow(a, 0x2000010, 1);
  // Discards the number of the blow that opened the exposure, so each case reads only its own.
  digits();
  struct Case {
    uint32_t bits;
    int32_t endsAt;  // the mode timer after the blow
  } cases[] = {{0x2010000, 118}, {0x2000300, 1}, {0x2001000, 1}, {0x2000040, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    // Put back for each case, because most of the blows cut the timer down to 1. A starting value
    // of 118 shows whether it was touched.
    ACTwordRef(a, ENM_MODE) = LPR_EXPOSED, ACTwordRef(a, LPR_MODE_TIMER) = 118;
    const uint16_t hp = ENMhp(a);
    blow(a, c.bits, 5);
    EXPECT_EQ(digits(), (std::vector<int32_t>{5}));
    EXPECT_EQ(ENMhp(a), hp - 5);
    EXPECT_EQ(ACTwordRef(a, LPR_MODE_TIMER), c.endsAt);
  }
  run(1);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), LPR_ACTIVE);
  // The first two blows dealt 7 and 1, the four cases 5 each.
  EXPECT_EQ(ACTwordRef(a, LPR_TAKEN), 7 + 1 + 20);
  EXPECT_EQ(ACTwordRef(a, LPR_TAKEN_SHOWN), 28);
  // No damage and no HP: 100 %.
  ActRecord* b = leaper(BIG, 100, 100);
  // Nothing taken and nothing left gives a total of 0 to divide by, so the percentage needs a
  // defined result here. It is still computed on the frame that starts the dying.
  ENMsetHp(b, 0);
  run(1);
  EXPECT_EQ(ACTwordRef(b, LPR_PERCENT), 100);
}

TEST_F(Leaper, TheBigOneMarksWhatLiesUnderItWhileMovingFastVertically) {
  // The speed must be greater than 1 px a frame in either direction, so exactly 1 px leaves no
  // mark.
  for (Fixed16 vz : {2 * PX, -2 * PX, PX}) {
    ActRecord* a = leaper(BIG, 300, 200);
    // At 40 px the body itself clears an object 30 px tall; only the scan box 16 px lower, at 24,
    // reaches it.
    a->pos[2] = 40 * PX;
    a->vel[2] = vz;
    ACTwordRef(a, ENM_STATE) = 5;
    ActRecord* under = ACTcreate(enmtest::idle, 4);
    under->vulnMask = 0x400;
    under->kind = 0x20000;
    under->size[0] = under->size[1] = 8, under->size[2] = 30;
    enmtest::Field::place(under, 300, 200);
    run(1);
    EXPECT_EQ((under->contact & 0x400) != 0, vz != PX) << vz;
    // The slots are emptied in the same frame, whether or not something was marked.
    for (int i = 0; i < 8; i++) EXPECT_EQ(a->hitTargets[i], 0u);
    ACTdelete(a), ACTdelete(under);
  }
}

TEST_F(Leaper, DiesAfter5Or120FramesAndCountsItsSlotAtTheEnd) {
  ActRecord* s = leaper(SMALL, 200, 200);
  gsqGame.vars[GV_ENM_SLOT_LIVE + 3] = 2;
  blow(s, 0x2000010, 200);
  // The first of these frames both starts the dying and counts 1, so after four the small one is
  // still there and the fifth deletes it.
  run(4);
  EXPECT_EQ(s->exec, SPCfuncId(ENMleaperExec));
  EXPECT_EQ(ACTwordRef(s, ENM_MODE), LPR_DYING);
  EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + 3], 2);
  run(1);
  EXPECT_TRUE(enmtest::actors(3, ENMleaperExec).empty());
  EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + 3], 1);

  ActRecord* b = leaper(BIG, 400, 200);
  // Read after the spawn, so the comparison does not depend on what spawning does to the count.
  const int32_t count = gsqGame.vars[GV_ENM_SLOT_LIVE + 3];
  // This kills and exposes in one blow, leaving 120 on the mode timer. The dying must start from 0
  // all the same, or the 120 frames checked here would not come out.
  blow(b, 0x2000010, 200);
  for (int t = 1; t <= 120; t++) {
    run(1);
    const bool live = !enmtest::actors(3, ENMbigLeaperExec).empty();
    ASSERT_EQ(live, t < 120) << t;
    if (live) {
      EXPECT_NE(b->attr & ATTR_SCALED, 0u);
    }
    auto cores = enmtest::actors(3, ENMleaperCoreExec);
    ASSERT_EQ(cores.size(), t >= 110 ? 1u : 0u) << t;
    if (t == 110) {
      // Upper half from the dying Leaper's own sprite, lower half 10.
      EXPECT_EQ(cores[0]->chr, ChrNo(23u << 16 | 10));
      EXPECT_GE(cores[0]->pos[2], 160 * PX);
    }
    // The count drops at 118 while the actor is still alive until 120.
    EXPECT_EQ(gsqGame.vars[GV_ENM_SLOT_LIVE + 3], count - (t >= 118)) << t;
  }
}

TEST_F(Leaper, TheCoreFallsLandsAndBurstsAfter90Frames) {
  ActRecord* c = ENMleaperCore();
  c->chr = ChrNo(23u << 16 | 10);
  // From 40 px the fall takes about 19 frames and passes 4 px a frame, so all three falling
  // sprites come up before it lands.
  enmtest::Field::place(c, 200, 200, 40);
  int frames = 0;
  while (!ACTwordRef(c, LPR_CORE_LANDED) && frames < 40) {
    run(1), frames++;
    // On the landing frame the speed has already become the rebound, while the sprite was chosen
    // from the fall, so the two no longer match.
    if (ACTwordRef(c, LPR_CORE_LANDED)) break;
    const Fixed16 vz = c->vel[2];
    EXPECT_EQ(c->chr & 0xFFFF, vz >= -2 * PX ? 10u : vz >= -4 * PX ? 11u : 12u) << frames;
  }
  ASSERT_EQ(ACTwordRef(c, LPR_CORE_LANDED), 1);
  EXPECT_EQ(c->pos[2], 0);
  EXPECT_EQ(c->vel[2], 2 * PX);
  // The count starts at 0 on landing: 89 more frames leave the core alive and the 90th bursts it.
  run(89);
  EXPECT_EQ(c->exec, SPCfuncId(ENMleaperCoreExec));
  EXPECT_GE(c->pos[2], 0);
  // Clears earlier events, so the counts below belong to the burst alone.
  events();
  run(1);
  EXPECT_TRUE(enmtest::actors(3, ENMleaperCoreExec).empty());
  int debris = 0, smoke = 0;
  for (const auto& e : events("make")) debris += e.op == "EFFdebris", smoke += e.op == "EFFsmoke";
  EXPECT_EQ(debris, 1);
  EXPECT_EQ(smoke, 8);
}

}  // namespace
