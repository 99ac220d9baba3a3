// What the guardians share, shown on a jumping Deku: the damage of core blows, the
// kill with its reward and burst, the collapse frame by frame, the core freed with
// its body, and the fall of the movement step.
#include "fernel2/enemies/enmdekuparts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fernel2/enemies/enmdeku.h"
#include "fernel2/enemies/enmdekutesting.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"

namespace {

using enmtest::PX;

struct Parts : enmtest::Deku {
  // A Deku with its core open.
  ActRecord* opened() {
    ActRecord* a = spawn(0x1000);
    // The modes are set by hand on both actors, so a blow counts at once without playing the
    // opening through.
    ACTwordRef(a, ENM_MODE) = DKU_OPENED, ACTwordRef(core(a), ENM_MODE) = DKU_CORE_OPEN, ACTwordRef(core(a), ENM_FLINCH) = 500;
    return a;
  }
};

TEST_F(Parts, CoreBlowsDealTheirPowerHeldTo5To10) {
  const struct {
    int32_t power, damage;
  } cases[] = {{0, 5}, {3, 5}, {5, 5}, {7, 7}, {10, 10}, {40, 10}};
  for (const auto& c : cases) {
    // Each case gets a fresh Deku with 15 hit points. Even the largest damage leaves 5, so no case
    // turns into a kill.
    ActRecord* a = opened();
    EXPECT_EQ(blow(core(a), c.power, 0x300), 0u);
    EXPECT_EQ(ENMhp(a), 15 - c.damage) << c.power;
    // The core is freed first, since it is looked up through the body.
    ACTdelete(core(a));
    ACTdelete(a);
  }
}

TEST_F(Parts, DamageEqualToTheHpKillsRewardsFromTheBodyAndBursts) {
  // Emptied before the spawn, so that this Deku alone is counted and its death is seen as the step
  // from 1 to 0.
  gsqGame.vars[GV_ENM_SLOT_LIVE + SLOT] = 0;
  ActRecord* a = opened();
  ActRecord* c = core(a);
  ENMsetHp(a, 10);
  // Drops what the spawn recorded; everything read below comes from the killing blow.
  events();
  EXPECT_EQ(blow(c, 10, 0x300), 0u);
  EXPECT_EQ(ENMhp(a), 0);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), DKU_COLLAPSING);
  auto all = events();
  auto reward = pick(all, "reward");
  ASSERT_EQ(reward.size(), 1u);
  EXPECT_EQ(reward[0].made, a);
  const std::vector<int32_t> slotDown = {GV_ENM_SLOT_LIVE + SLOT, 1, 0};
  auto vars = pick(all, "var");
  // Other variables may change in the same blow, so the wanted change is looked for among them
  // all.
  EXPECT_TRUE(std::any_of(vars.begin(), vars.end(), [&](const enmfield::Event& e) { return e.args == slotDown; }));
  EXPECT_EQ(pick(all, "digits")[0].args[0], 10);
  auto dust = pick(all, "EFFdust");
  ASSERT_EQ(dust.size(), 30u);
  EXPECT_EQ(ACTwordRef(dust[0].made, EFF_TIMER), 16);  // |0 - 8| x 2
  EXPECT_EQ(ACTwordRef(dust[8].made, EFF_TIMER), 0);
  // Entry 15 is puff 0 of the second ring: its own 16 frames plus the ring's 25.
  EXPECT_EQ(ACTwordRef(dust[15].made, EFF_TIMER), 41);  // the second ring, 25 frames on
  EXPECT_EQ(dust[0].pos[2], c->pos[2] + 64 * PX);
  const size_t embers = pick(all, "EFFemberDrop").size();
  // The burst throws 8 plus a roll below 8, hence 8 to 15.
  EXPECT_GE(embers, 8u);
  EXPECT_LE(embers, 15u);
  EXPECT_EQ(pick(all, "fade")[0].args, (std::vector<int32_t>{PX, PX + PX / 2, 3, 15}));
  EXPECT_EQ(pick(all, "shake")[0].args, (std::vector<int32_t>{8, 0}));
  auto sounds = pick(all, "EFFdelayedSound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].args, (std::vector<int32_t>{32, 1}));
  EXPECT_EQ(sounds[1].args, (std::vector<int32_t>{31, 8}));
  EXPECT_EQ(sounds[2].args, (std::vector<int32_t>{32, 16}));
  // A dead guardian takes no more blows.
  EXPECT_EQ(blow(c, 10, 0x300), 0u);
  // ENMdekuCoreBody finds no living body, so the blow is never charged and its bits stay
  // uncleared.
  EXPECT_EQ(c->result, 0x300);
}

TEST_F(Parts, TheCollapseBrightensHidesAndFreesBodyAndCore) {
  ActRecord* a = opened();
  ActRecord* c = core(a);
  const uint32_t bodySerial = ACTserial(a), coreSerial = ACTserial(c);
  // The damage is held to 10, so 15 falls to 5 and the second blow finishes it.
  blow(c, 10, 0x300);  // the first of two killing blows
  blow(c, 10, 0x300);
  ASSERT_EQ(ACTwordRef(a, ENM_MODE), DKU_COLLAPSING);
  // The burst has a fade of its own; dropping it here leaves only the two fades of the collapse to
  // be counted.
  events();
  std::vector<std::pair<int, std::vector<int32_t>>> fades;
  int hidden = 0, gone = 0, coreGone = 0, puffs = 0;
  for (int f = 1; f <= 170 && !gone; f++) {
    run(1);
    auto all = events();
    for (const auto& e : pick(all, "fade")) fades.push_back({f, e.args});
    puffs += int(pick(all, "EFFpuff").size());
    // Asked first, because the flags of a freed record say nothing about this body.
    if (!live(a, bodySerial)) {
      gone = f;
    } else if (!hidden && !(a->flags & ACT_DRAWN)) {
      hidden = f;
      EXPECT_EQ(pick(all, "EFFsmoke").size(), 12u);
    }
    if (!coreGone && !live(c, coreSerial)) coreGone = f;
  }
  ASSERT_EQ(fades.size(), 2u);
  EXPECT_EQ(fades[0].first, 90);
  EXPECT_EQ(fades[0].second, (std::vector<int32_t>{PX, 2 * PX, 60, 0}));
  EXPECT_EQ(fades[1].first, 160);
  EXPECT_EQ(fades[1].second, (std::vector<int32_t>{2 * PX, PX, 30, 0}));
  EXPECT_EQ(hidden, 159);
  EXPECT_EQ(gone, 165);
  EXPECT_EQ(coreGone, 165);
  // One puff a frame while the count is below 160. That makes 159, because the first frame already
  // counts as 1.
  EXPECT_EQ(puffs, 159);
}

TEST_F(Parts, ACoreFreesItselfOnceItsBodyIsGone) {
  ActRecord* a = spawn(0x1000);
  ActRecord* c = core(a);
  const uint32_t serial = ACTserial(c);
  // Shows that the core lives on beside its body, so its end below can only come from the body's
  // loss.
  run(2);
  ASSERT_TRUE(live(c, serial));
  // Frees the body alone. The core notices the broken link in its own next frame.
  ACTdelete(a);  // as a script or a list clearing would
  run(1);
  EXPECT_FALSE(live(c, serial));
}

TEST_F(Parts, TheFallGrowsFrom0375To15PxAFrameUpTo24) {
  // High enough that 30 frames, which fall less than 400 px, end before the ground stops the body.
  ActRecord* a = spawn(0x1000, 320, 240, 2000);
  ACTwordRef(a, ENM_MODE) = DKU_STOPPED;  // no AI, only the movement step
  std::vector<Fixed16> v;
  for (int f = 0; f < 30; f++) run(1), v.push_back(a->vel[2]);
  EXPECT_EQ(v[0], -0x6000);
  for (size_t i = 1; i < v.size(); i++) {
    const Fixed16 step = v[i - 1] - v[i], was = v[i - 1];
    // The last step before the cap is cut short: from -23.625 px only 0.375 is left of the 1.5.
    // After that the speed stays put.
    EXPECT_EQ(step, was == -24 * PX ? 0 : was > -4 * PX ? 0x6000 : std::min(0x18000, was + 24 * PX)) << i;
  }
  EXPECT_EQ(v.back(), -24 * PX);
  // It lands and stays on the ground.
  run(200);
  // At 24 px a frame the 200 frames would cover 4800 px, far more than the height left, so the
  // landing is certain to be over.
  EXPECT_EQ(a->pos[2], 0);
  EXPECT_EQ(a->vel[2], 0);
}

}  // namespace
