// The player's damage: guard sides and shields, knock-back and timers by the kind of
// blow, armour and shield wear, the damage formulas and HP; the reward of a kill:
// experience with its bonus and the level-up rule, saturation, gold and potions.
#include "fernel2/field/plydmg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/testing.h"
#include "tools/writers/itemwriter.h"

namespace {

constexpr Fixed16 PX = 0x10000;
int32_t& gv(int n) { return gsqGame.vars[n]; }
uint32_t gvu(int n) { return uint32_t(gsqGame.vars[n]); }

// Gives each test a flat map, a player standing on it and cleared game variables. The reward tests
// build on it too.
struct Fight : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  ActRecord* p = nullptr;

  Fight() {
    FLDsetBuild(FLD_BUILD_2D);
    mapTileset[0] = 0;
    std::memset(&gsqGame, 0, sizeof gsqGame);
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    // Zeroed slots would name item 0, so empty hands and armour need -1.
    for (int i = 0; i < 4; i++) gv(GV_EQUIP_SLOTS + i) = -1;
    // A base maximum of 100 makes a percent blow's power equal to the HP it takes.
    gv(GV_MAX_HP) = gv(GV_BASE_MAX_HP) = gv(GV_HP) = 100;
    fieldtest::loadMap(sb, fieldtest::flat(20, 20));
    p = PLYcreate(PLY_KIND);
    p->pos[0] = p->pos[1] = 320 * PX, p->pos[2] = 0;
    // A fixed seed makes the random rolls repeat from run to run.
    UTLsrand(3);
  }
  // Frees what the field set-up and the reward fixture loaded and puts the build back to 3D, as
  // the constructor changed a setting that outlives the test.
  ~Fight() override {
    GSQfreeSlots();
    MAPfree();
    BGinitView();
    UTLfreeCels();
    FLDsetBuild(FLD_BUILD_3D);
  }
  // Calls the damage callback directly. hitInfo is both input and answer, so it has to be written
  // anew before each blow.
  void blow(uint32_t power, uint32_t bits, uint32_t extra = 0) {
    p->power = int32_t(power), p->result = int32_t(bits), p->hitInfo = extra;
    PLYonHit(p);
  }
  // Writes the record straight into the item area without equipping it; the test must point a slot
  // at the index. The guard argument lands in element, whose two nibbles set a shield's cost
  // against elements.
  ItemRecord* item(int index, uint32_t code, uint16_t dur, uint16_t maxDur = 100, uint8_t guard = 0) {
    ItemRecord* r = ITMrecord(index);
    *r = ItemRecord{};
    r->code = code, r->dur = dur, r->maxDur = maxDur, r->element = guard;
    return r;
  }
  // Takes a full guard count as the sign that a sound was started; the counts are zeroed
  // beforehand, so a full one stems from the test.
  bool played(uint32_t id) { return sfxSeGuards[id].frames == SFX_GUARD_FRAMES; }
};

// Covers each damage formula and both ends of the HP rule. Flame 3 against 75 % is 3 * 25 / 100 =
// 0 and must stay 0, while a percent blow of power 0 is raised to 1.
TEST_F(Fight, HpFallsByTheFormulaOfTheBlow) {
  struct Case {
    const char* name;
    int32_t hp, defence, resist;
    uint32_t power, bits, extra;
    int32_t hpAfter;
  } cases[] = {
      {"5 hit for 7 leaves 1", 5, 0, 0, 7, 0x300, 4, 1},
      {"1 hit for 1 goes to 0", 1, 0, 0, 1, 0x300, 4, 0},
      {"power 10 against defence 0 deals 12", 100, 0, 0, 10, 0x300, 0, 88},
      {"power 4 against defence 8 deals 2", 100, 8, 0, 4, 0x300, 0, 98},
      {"power 1 against defence 100 deals 1", 100, 100, 0, 1, 0x300, 0, 99},
      {"ignoring the defence deals the power", 100, 100, 0, 10, 0x300, 4, 90},
      {"flame 3 against 75 % deals 0", 100, 0, 75, 3, 0x1000, 0, 100},
      {"flame 40 against 75 % deals 10", 100, 0, 75, 40, 0x1000, 0, 90},
      {"the fourth element alone takes the plain formula", 100, 0, 0, 10, 0x8000, 0, 88},
      {"percent of the base maximum HP", 100, 0, 0, 10, 0x200000, 0, 90},
      {"a percent blow deals at least 1", 100, 0, 0, 0, 0x200000, 0, 99},
  };
  for (const Case& c : cases) {
    // All three inputs are set again per case, since the previous blow lowered HP and defences
    // differ. Variable 26 is the defence the damage formula reads.
    gv(GV_HP) = c.hp, gv(26) = c.defence, gv(GV_RESIST) = c.resist;
    blow(c.power, c.bits, c.extra);
    EXPECT_EQ(gv(GV_HP), c.hpAfter) << c.name;
    EXPECT_EQ(p->hitInfo, 0u) << c.name;
  }
}

// One row per kind of blow; the top digits of bits hold the direction. Rows with several extra
// bits pin down which speed wins: 3 gives 12 pixels, 0x13 gives 2.
TEST_F(Fight, TheKindOfBlowSetsKnockBackStunAndInvulnerability) {
  struct Case {
    const char* name;
    uint32_t power, bits, extra;
    Fixed16 kx, ky, vz;
    int32_t stun, invuln, hpAfter;
  } cases[] = {
      {"element from the left", 1, 0x2001000, 0, 4 * PX, 0, 0, 25, 50, 99},
      {"explosion", 1, 0x40, 0, 0, 0, 8 * PX, 25, 60, 99},
      {"body blow down, extra bit 1", 1, 0x4000300, 2, 0, 16 * PX, 4 * PX, 15, 50, 99},
      {"body blow up, extra bit 0 wins", 1, 0x1000300, 3, 0, -12 * PX, 4 * PX, 15, 50, 99},
      {"body blow left, extra bit 4 wins", 1, 0x8000300, 0x13, -2 * PX, 0, 4 * PX, 15, 50, 99},
      {"push only, right", 3, 0x2100000, 0, 3 * PX, 0, 4 * PX, 0, 0, 100},
      {"push only, no direction", 3, 0xF100000, 0, 0, 0, -7, 0, 0, 100},
      {"percent blow", 2, 0x4200000, 0, 0, 2 * PX, 8 * PX, 15, 50, 98},
  };
  for (const Case& c : cases) {
    gv(GV_HP) = 100, gv(26) = 0;
    // The odd speed -7 shows which blows leave the vertical speed alone: the push without
    // direction must still have it afterwards.
    ACTwordRef(p, PLY_KNOCK / 4) = ACTwordRef(p, PLY_KNOCK / 4 + 1) = 0, p->vel[2] = -7;
    ACTwordRef(p, PLY_STUN / 4) = ACTwordRef(p, PLY_INVULN / 4) = 0;
    // Extra bit 2 makes body blows deal exactly their power, so the expected HP follows from the
    // power column.
    blow(c.power, c.bits, c.extra | 4);
    EXPECT_EQ(ACTwordRef(p, PLY_KNOCK / 4), c.kx) << c.name;
    EXPECT_EQ(ACTwordRef(p, PLY_KNOCK / 4 + 1), c.ky) << c.name;
    EXPECT_EQ(p->vel[2], c.vz) << c.name;
    EXPECT_EQ(ACTwordRef(p, PLY_STUN / 4), c.stun) << c.name;
    EXPECT_EQ(ACTwordRef(p, PLY_INVULN / 4), c.invuln) << c.name;
    EXPECT_EQ(gv(GV_HP), c.hpAfter) << c.name;
  }
}

// Rows vary the direction, the shield's guard byte and the raised hand. With 50 durability, 0x33
// leaves 50 - 5 = 45, 0x13 leaves 42, and 0x3C would cost 8 - 12 = -4 but is held at 1, leaving
// 49.
TEST_F(Fight, AShieldTakesGuardableBlowsFromTheFrontAndWears) {
  struct Case {
    const char* name;
    uint32_t bits, extra;
    int facing;
    int32_t control;
    uint16_t maxDur;
    uint8_t guard;
    bool guarded;
    uint16_t durAfter;
    Fixed16 ky;
  } cases[] = {
      {"flame against 0x33 costs 5", 0x4001000, 0, 0, 1, 100, 0x33, true, 45, 4 * PX},
      {"flame against 0x13 costs 8", 0x4001000, 0, 0, 1, 100, 0x13, true, 42, 4 * PX},
      {"level 12 costs at least 1", 0x4001000, 0, 0, 1, 100, 0x3C, true, 49, 4 * PX},
      {"a shot costs 1, extra bit 1 pushes 6", 0x4000080, 2, 0, 1, 100, 0x33, true, 49, 6 * PX},
      {"hand 1's shield", 0x4000080, 1, 0, 2, 100, 0, true, 49, 4 * PX},
      {"unbreakable does not wear", 0x4001000, 0, 0, 1, 0xFFFF, 0x33, true, 50, 4 * PX},
      {"both shields up: neither wears", 0x4001000, 0, 0, 3, 100, 0x33, true, 50, 4 * PX},
      {"from behind is not guarded", 0x1001000, 0, 0, 1, 100, 0x33, false, 50, -4 * PX},
      {"a plain blow is not guarded", 0x4000300, 0, 0, 1, 100, 0x33, false, 50, 4 * PX},
      {"facing right, from the right", 0x8001000, 0, 1, 1, 100, 0x33, true, 45, 0},
  };
  for (const Case& c : cases) {
    gv(GV_HP) = 100, gv(26) = 0;
    // Both hands hold equal shields under different indices, so a change in one record tells which
    // hand paid.
    item(3, 0x401, 50, c.maxDur, c.guard);
    item(4, 0x402, 50, c.maxDur, c.guard);
    gv(GV_EQUIP_SLOTS) = 3, gv(GV_EQUIP_SLOTS + 1) = 4;
    gv(64) = c.control;
    ACTwordRef(p, PLY_FACING / 4) = c.facing;
    ACTwordRef(p, PLY_STATE / 4) = int32_t(PLY_GUARD);
    ACTwordRef(p, PLY_KNOCK / 4) = ACTwordRef(p, PLY_KNOCK / 4 + 1) = 0;
    blow(10, c.bits, c.extra);
    EXPECT_EQ(p->hitInfo, c.guarded ? 1u : 0u) << c.name;
    // An unguarded blow of power 10 costs HP in each such row, so full HP stands for a successful
    // guard.
    EXPECT_EQ(gv(GV_HP) == 100, c.guarded) << c.name;
    // With both shields up the record of hand 0 is the one looked at.
    EXPECT_EQ(ITMrecord(c.control == 2 ? 4 : 3)->dur, c.durAfter) << c.name;
    // Only rows facing up compare the vertical push; the sideways row moves the player along x.
    if (c.facing == 0) {
      EXPECT_EQ(ACTwordRef(p, PLY_KNOCK / 4 + 1), c.ky) << c.name;
    }
  }
}

TEST_F(Fight, WornOutShieldsAndArmourBreak) {
  // Flame costs this shield exactly its 5 durability, the boundary at which it must break.
  item(3, 0x401, 5, 100, 0x33);
  gv(GV_EQUIP_SLOTS) = 3, gv(64) = 1;
  ACTwordRef(p, PLY_STATE / 4) = int32_t(PLY_GUARD);
  blow(10, 0x4001000);
  // The blow that breaks the shield is still guarded.
  EXPECT_EQ(p->hitInfo, 1u);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS), -1);
  EXPECT_EQ(ITMrecord(3)->code, 0u);
  EXPECT_TRUE(played(64));

  struct Case {
    const char* name;
    int32_t slot;
    uint16_t maxDur;
    uint32_t extra;
    uint16_t durAfter;
  } cases[] = {
      {"a blow costs 1", 5, 100, 0, 9},
      {"extra bit 7 costs the power", 5, 100, 0x80, 6},
      {"unbreakable", 5, 0xFFFF, 0x80, 10},
      {"slot 0 is skipped", 0, 100, 0x80, 10},
      {"slot -1 is skipped", -1, 100, 0x80, 10},
  };
  // Without the guard bit the following blows get past the hands and reach the armour.
  ACTwordRef(p, PLY_STATE / 4) = 0;
  for (const Case& c : cases) {
    // Record 0 is refilled as well: the rows with slot 0 and slot -1 check that it keeps its 10
    // durability.
    item(0, 0x301, 10, c.maxDur);
    item(5, 0x301, 10, c.maxDur);
    gv(GV_EQUIP_SLOTS + 2) = c.slot;
    blow(4, 0x300, c.extra);
    EXPECT_EQ(ITMrecord(c.slot == 5 ? 5 : 0)->dur, c.durAfter) << c.name;
  }
  // The shield's breaking already filled this sound's count; clearing it lets the last check speak
  // for the armour alone.
  std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
  item(5, 0x301, 4, 100);
  gv(GV_EQUIP_SLOTS + 2) = 5;
  blow(4, 0x300, 0x80);
  EXPECT_EQ(gv(GV_EQUIP_SLOTS + 2), -1);
  EXPECT_TRUE(played(64));
}

// Adds an item table with gold and the two potions, which the drops are made from, and an enemy to
// be defeated.
struct Reward : Fight {
  ActRecord* enemy = nullptr;
  Reward() {
    ItemSqSpec spec;
    for (uint32_t code : {0x900u, 0x901u, 0x902u}) {
      ItemRecord r{};
      r.code = code, r.icon = 1;
      spec.fixed[code] = r;
    }
    std::vector<uint8_t> sq = ITMWbuild(spec);
    EXPECT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);
    enemy = ACTcreate(efftestIdle, 4);
    enemy->pos[0] = 100 * PX, enemy->pos[1] = 200 * PX, enemy->pos[2] = 8 * PX;
    // The high threshold keeps small kills from levelling up, which would draw random numbers and
    // shift the later rolls.
    gv(GV_LEVEL) = 1, gv(29) = 1000;
  }
  static void efftestIdle(ActRecord*) {}
  // Writes the three reward fields at the byte offsets PLYkillReward reads. A rate of 0 makes the
  // loot roll impossible to win, leaving gold and potions as the only drops.
  void kill(uint16_t exp, uint16_t gold = 0, uint8_t rate = 0) {
    auto* b = reinterpret_cast<uint8_t*>(enemy);
    b[636] = rate;
    std::memcpy(b + 644, &gold, 2);
    std::memcpy(b + 646, &exp, 2);
    PLYkillReward(enemy);
  }
  // The dropped items of list 4: code and amount.
  std::vector<std::pair<uint32_t, uint16_t>> drops() {
    std::vector<std::pair<uint32_t, uint16_t>> out;
    int w = ACTwalkBegin(4);
    // The list can hold actors that are not drops, so the exec id picks out the items.
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
      if (a->exec == SPCfuncId(ITMdropExec)) {
        auto* r = reinterpret_cast<ItemRecord*>(a->stats);
        out.push_back({r->code, r->value});
      }
    ACTwalkEnd(w);
    return out;
  }
  // Needed between kills, or drops() would count earlier items again.
  void clearDrops() {
    int w = ACTwalkBegin(4);
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
      if (a->exec == SPCfuncId(ITMdropExec)) ACTdelete(a);
    ACTwalkEnd(w);
  }
};

// -50 % of 9 is 9 - 4 = 5, as the division cuts 4.5 towards zero. The charm's row must give 0
// although other kills give at least 1.
TEST_F(Reward, ExperienceTakesItsBonus) {
  struct Case {
    const char* name;
    int32_t bonus, special;
    uint16_t exp;
    uint32_t gain;
  } cases[] = {
      {"-100 % gives 1", -100, 0, 50, 1},   {"below -100 counts as -100", -300, 0, 50, 1},
      {"-50 % of 9 gives 5", -50, 0, 9, 5}, {"+50 % of 10 gives 15", 50, 0, 10, 15},
      {"0 EXP gives 1", 0, 0, 0, 1},        {"the revival charm gives none", 0, 1, 50, 0},
  };
  for (const Case& c : cases) {
    // Experience starts at 10 again for each row, far below the threshold of 1000.
    gv(28) = 10, gv(GV_EXP_BONUS) = c.bonus, gv(GV_SPECIAL) = c.special;
    kill(c.exp);
    EXPECT_EQ(gvu(28), 10 + c.gain) << c.name;
  }
}

TEST_F(Reward, OneLevelAKillAndCountersSaturate) {
  gv(GV_LEVEL) = 1, gv(29) = 32, gv(28) = 0;
  gv(GV_BASE_MAX_HP) = gv(GV_MAX_HP) = 50, gv(GV_BASE_MAX_MP) = gv(GV_MAX_MP) = 20;
  ACTwordRef(p, PLY_INVULN / 4) = 0, p->vulnMask = 0x300;
  gv(85) = 1, gv(GV_KILLS) = 0;
  // 5000 passes both the first threshold of 32 and the next of 66, yet only one level may come of
  // it.
  kill(5000);
  EXPECT_EQ(gv(GV_LEVEL), 2);
  EXPECT_EQ(gv(29), 66);
  EXPECT_EQ(gv(28), 5000);
  // The rise is random: 2 or 3 for HP, 1 or 2 for MP.
  EXPECT_GE(gv(GV_BASE_MAX_HP), 52);
  EXPECT_LE(gv(GV_BASE_MAX_HP), 53);
  EXPECT_GE(gv(GV_BASE_MAX_MP), 21);
  EXPECT_LE(gv(GV_BASE_MAX_MP), 22);
  EXPECT_EQ(ACTwordRef(p, PLY_INVULN / 4), 30);
  EXPECT_EQ(p->vulnMask, 0u);
  EXPECT_TRUE(played(2));
  EXPECT_EQ(gv(85), 0);
  EXPECT_EQ(gv(GV_KILLS), 1);

  kill(1);  // the next kill takes the next level
  EXPECT_EQ(gv(GV_LEVEL), 3);
  EXPECT_EQ(gv(29), 66 + 22 + 48);

  // Starts each counter at or near its limit: experience would wrap on adding 100, kills stand at
  // their cap and no live enemy is left to count down.
  gv(28) = int32_t(0xFFFFFFF0u), gv(29) = 10, gv(GV_KILLS) = int32_t(0xFFFFFFFEu), gv(85) = 0;
  kill(100);
  EXPECT_EQ(gvu(28), 0xFFFFFFFFu);
  EXPECT_EQ(gv(GV_LEVEL), 3);  // full experience stops levelling
  EXPECT_EQ(gvu(GV_KILLS), 0xFFFFFFFEu);
  EXPECT_EQ(gv(85), 0);
}

TEST_F(Reward, GoldWithItsBonusOrAPotionDrops) {
  int gold = 0, potions = 0;
  // Each seed is played twice. The choice between gold and potion is the first roll, so both
  // passes choose alike and only the bonus differs.
  for (uint32_t seed = 1; seed <= 40; seed++) {
    UTLsrand(seed);
    gv(GV_GOLD_BONUS) = -100;
    kill(1, 30);
    for (auto [code, amount] : drops()) {
      EXPECT_NE(code, ITM_GOLD) << seed;
      if (code == 0x901 || code == 0x902) {
        potions++;
        EXPECT_GE(amount, 4);
        EXPECT_LE(amount, 7);
      }
    }
    clearDrops();
    UTLsrand(seed);
    gv(GV_GOLD_BONUS) = 50;
    kill(1, 30);
    for (auto [code, amount] : drops())
      if (code == ITM_GOLD) {
        gold++;
        // 30 + 50 * 30 / 100 = 45.
        EXPECT_EQ(amount, 45);
      }
    clearDrops();
  }
  EXPECT_GT(potions, 0);
  // Gold comes from five rolls in six, potions from one.
  EXPECT_GT(gold, potions);
  // 60000 at +1000 % would be 660000, far over the 16-bit amount.
  gv(GV_GOLD_BONUS) = 1000;
  for (uint32_t seed = 1; seed <= 6; seed++) {
    UTLsrand(seed);
    kill(1, 60000);
    for (auto [code, amount] : drops())
      if (code == ITM_GOLD) {
        EXPECT_EQ(amount, 0xFFFF);
      }
    clearDrops();
  }
}

}  // namespace
