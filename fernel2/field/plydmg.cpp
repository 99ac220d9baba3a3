/*
 * Settles what a blow does to the player and what a kill pays out. PLYonHit takes power, result
 * and hitInfo from the player's record, tries the guard first, then sets knock-back and timers by
 * the kind of blow, wears the armour and lowers HP; hitInfo goes back out as 1 for a guarded blow
 * and 0 otherwise. PLYkillReward works on the game variables and drops items at the enemy's place.
 * Shields and armour wear out through one shared path.
 */
#include "fernel2/field/plydmg.h"

#include <algorithm>
#include <cstdint>

#include "engine/gsq.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int GV_DEFENCE = 26, GV_EXP = 28, GV_NEXT_EXP = 29, GV_CONTROL = 64, GV_LIVE_ENEMIES = 85;
constexpr int kArmourSlot = 2;

int32_t& gv(int n) { return gsqGame.vars[n]; }
// Experience, kills and HP use the full 32 bits, so comparing them signed would take large values
// for negative ones.
uint32_t& gvu(int n) { return reinterpret_cast<uint32_t&>(gsqGame.vars[n]); }

// The record an equipment slot names; an index outside the item area names none.
ItemRecord* equipped(int slot) { return ITMrecord(gv(GV_EQUIP_SLOTS + slot)); }

// Wears the item of equipment slot 0-2 by loss; at the end of its durability it breaks.
void wear(const ActRecord* p, int slot, int64_t loss) {
  ItemRecord* r = equipped(slot);
  if (!r || r->maxDur == 0xFFFF) return;  // unbreakable
  // Durability equal to the loss already breaks the item: 5 left and a loss of 5 ends here, 6 left
  // keeps 1.
  if (r->dur > loss) {
    r->dur = uint16_t(r->dur - loss);
    return;
  }
  ITMunequip(slot);
  EFFbanner(5);
  SFXplaySE(64);
  PLYbreakEmbers(p);
  ITMapplyEquipment();
}

// The unit vectors of the push directions up, right, down, left and none.
constexpr int kUnit[5][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};

// k indexes kUnit. The product is made in 64 bits and cut to 32, so a huge power used as speed
// wraps without signed overflow. The vertical knock-back word stays as it was.
void knock(ActRecord* p, int k, int64_t speed) {
  ACTwordRef(p, PLY_KNOCK / 4) = int32_t(uint32_t(int64_t(kUnit[k][0]) * speed));
  ACTwordRef(p, PLY_KNOCK / 4 + 1) = int32_t(uint32_t(int64_t(kUnit[k][1]) * speed));
}

// What the blow takes from HP, from the whole attack bits.
uint32_t damageOf(uint32_t power, uint32_t bits, uint32_t extra) {
  auto resisted = [&](int var) { return uint32_t(uint64_t(power) * uint32_t(100 - gv(var)) / 100); };
  // With several element bits set the highest one decides, since each line overwrites d. Power 40
  // against 75 % gives 40 * 25 / 100 = 10.
  if (bits & 0x7000) {
    uint32_t d = 0;
    if (bits & 0x1000) d = resisted(GV_RESIST);
    if (bits & 0x2000) d = resisted(GV_RESIST + 1);
    if (bits & 0x4000) d = resisted(GV_RESIST + 2);
    return d;  // no minimum for element blows
  }
  // A blow of the fourth element bit alone takes the plain formula with the defence.
  uint32_t d;
  if (bits & 0x200000) {
    d = uint32_t(uint64_t(power) * gvu(GV_BASE_MAX_HP) / 100);
  } else if (extra & 4) {
    d = power;
  } else {
    uint32_t def = gvu(GV_DEFENCE);
    // Equal or stronger power gains a quarter of the surplus: 10 against 0 deals 10 + 10 / 4 = 12.
    // Weaker power shrinks by its ratio: 4 against 8 deals 16 / 8 = 2. A defence of 0 takes the
    // first branch, so the division never sees it.
    d = power >= def ? power + (power - def) / 4 : uint32_t(uint64_t(power) * power / def);
  }
  return std::max<uint32_t>(d, 1);
}

// Passes null through, so the result of a failed drop can be handed straight in. The item starts
// 48 pixels above the enemy, rising, with up to one pixel per frame of sideways drift on each
// axis.
ActRecord* place(ActRecord* drop, const ActRecord* enemy) {
  if (!drop) return nullptr;
  drop->pos[0] = enemy->pos[0], drop->pos[1] = enemy->pos[1], drop->pos[2] = enemy->pos[2] + 48 * PX;
  drop->vel[2] = 4 * PX;
  drop->vel[0] = Fixed16((int32_t(UTLrand(256)) - 128) * (PX / 128));
  drop->vel[1] = Fixed16((int32_t(UTLrand(256)) - 128) * (PX / 128));
  return drop;
}

ItemRecord* carried(ActRecord* drop) { return reinterpret_cast<ItemRecord*>(drop->stats); }

}  // namespace

void PLYbreakEmbers(const ActRecord* p) {
  int n = 2 + int(UTLrand(3));
  for (int i = 0; i < n; i++) {
    ActRecord* e = EFFemberDrop(p->pos);
    // The first ember that cannot be made ends the burst.
    if (!e) return;
    e->vel[0] = Fixed16((int32_t(UTLrand(256)) - 128) * 0x600);
    e->vel[1] = Fixed16((int32_t(UTLrand(256)) - 128) * 0x600);
    e->vel[2] = Fixed16(UTLrand(256) * 0x1800 + 2 * PX);
    ACTwordRef(e, 524 / 4) = 0;
  }
}

void PLYonHit(ActRecord* p) {
  uint32_t power = uint32_t(p->power), bits = uint32_t(p->result), extra = p->hitInfo;
  uint32_t d = (bits >> 24) & 15;
  // Bits 24-27 give the push direction as 1 up, 2 right, 4 down, 8 left; 15 means no direction and
  // picks the zero vector.
  int k = d == 15 ? 4 : d >= 8 ? 3 : d >= 4 ? 2 : d >= 2 ? 1 : 0;
  int64_t s = 4 * PX;
  // The later tests win: extra bit 4 beats bit 0, which beats bit 1.
  if (extra & 2) s = 16 * PX;
  if (extra & 1) s = 12 * PX;
  if (extra & 0x10) s = 2 * PX;
  bool guardable = bits & 0xF080;
  int facing = ACTwordRef(p, PLY_FACING / 4) & 3;
  // Swapping the two bit pairs turns each direction into its opposite. A blow pushing down (4)
  // becomes 1, the bit of facing up, so a player looking up guards it. Direction 15 stays 15 and
  // can be guarded from every facing.
  uint32_t from = (d >> 2) | ((d & 3) << 2);  // the side the blow comes from
  if (guardable && (uint32_t(ACTwordRef(p, PLY_STATE / 4)) & PLY_GUARD) && ((1u << facing) & from)) {
    int64_t g = s;
    if (extra & 2) g = 6 * PX;
    if (extra & 1) g = 4 * PX;
    if (extra & 0x10) g = 2 * PX;
    knock(p, k, g);
    int32_t ctl = gv(GV_CONTROL);
    int hand = ctl == 1 ? 0 : ctl == 2 ? 1 : -1;  // both shields up: neither wears
    if (hand >= 0)
      if (ItemRecord* r = equipped(hand)) {
        int64_t loss = 1;
        if (bits & 0xF000) {
          uint8_t guard = uint8_t(r->element);
          int nibble = guard >> 4;
          // The shield's low nibble is taken off a cost of 8 unless its high nibble is 1 or 2:
          // 0x33 costs 8 - 3 = 5, 0x13 costs 8.
          loss = (nibble == 1 || nibble == 2) ? 8 : 8 - (guard & 15);
          // A strong guard element costs at least 1: never a gain.
          loss = std::max<int64_t>(loss, 1);
        }
        wear(p, hand, loss);
      }
    p->hitInfo = 1;
    return;
  }
  if (guardable) {
    knock(p, k, 4 * PX);
    ACTwordRef(p, PLY_STUN / 4) = 25, ACTwordRef(p, PLY_INVULN / 4) = 50, p->vel[2] = 0;
  } else if (bits & 0x40) {
    p->vel[2] = 8 * PX;
    ACTwordRef(p, PLY_STUN / 4) = 25, ACTwordRef(p, PLY_INVULN / 4) = 60;
  } else if (bits & 0x300) {
    knock(p, k, s);
    ACTwordRef(p, PLY_STUN / 4) = 15, ACTwordRef(p, PLY_INVULN / 4) = 50, p->vel[2] = 4 * PX;
  } else if (bits & 0x100000) {
    // Here power is a speed in pixels per frame, not damage. The early return keeps such a push
    // from wearing armour or taking HP.
    knock(p, k, int64_t(int32_t(power)) * PX);
    if (k != 4) p->vel[2] = 4 * PX;
    p->hitInfo = 0;
    return;
  } else if (bits & 0x200000) {
    p->vel[2] = 8 * PX;
    ACTwordRef(p, PLY_STUN / 4) = 15;
    knock(p, k, int64_t(int32_t(power)) * PX);
    ACTwordRef(p, PLY_INVULN / 4) = 50;
  }
  int32_t armour = gv(GV_EQUIP_SLOTS + kArmourSlot);
  // Unlike the hands, the armour slot also treats item index 0 as empty.
  if (armour != -1 && armour != 0) wear(p, kArmourSlot, (extra & 0x80) ? int64_t(power) : 1);
  uint32_t dmg = damageOf(power, bits, extra);
  uint32_t& hp = gvu(GV_HP);
  // A blow that would kill leaves 1 HP if the player had more than 1: 5 HP hit for 7 becomes 1.
  // Only a player already at 1 falls to 0.
  if (hp > dmg) hp -= dmg;
  else hp = hp > 1 ? 1 : 0;
  p->hitInfo = 0;
}

void PLYkillReward(ActRecord* enemy) {
  UTLtrace("PLYkillReward", enemy);
  if (gv(GV_LIVE_ENEMIES) > 0) gv(GV_LIVE_ENEMIES)--;
  // The count stops at 0xFFFFFFFE.
  if (gvu(GV_KILLS) < 0xFFFFFFFEu) gvu(GV_KILLS)++;
  const uint8_t* e = reinterpret_cast<const uint8_t*>(enemy);
  uint32_t rate = e[636];
  int64_t gold = *reinterpret_cast<const uint16_t*>(e + 644), exp = *reinterpret_cast<const uint16_t*>(e + 646);

  // A bonus below -100 would make the gain negative and take experience away.
  int64_t bonus = std::max<int64_t>(gv(GV_EXP_BONUS), -100);
  int64_t gain = exp + bonus * exp / 100;
  // The minimum of 1 comes before the charm's test; the other way round the charm could not bring
  // the gain to 0.
  if (gain == 0) gain = 1;
  if (gv(GV_SPECIAL) & 1) gain = 0;  // the revival charm takes the experience
  gvu(GV_EXP) = uint32_t(std::min<int64_t>(int64_t(gvu(GV_EXP)) + gain, 0xFFFFFFFFll));

  // One test and no loop: a kill gives at most one level, however much experience it brings.
  // Experience at its ceiling stops levelling.
  if (gvu(GV_NEXT_EXP) <= gvu(GV_EXP) && gvu(GV_EXP) != 0xFFFFFFFFu) {
    uint32_t level = gvu(GV_LEVEL), next = gvu(GV_NEXT_EXP);
    gvu(GV_LEVEL) = level + 1;
    // Uses the level before the rise: from level 1 with 32 the next threshold is 32 + 10 + 24 =
    // 66.
    gvu(GV_NEXT_EXP) = next + next / 3 + 24 * level;
    uint32_t r = UTLrand(2) + 2;
    // Base and current maximum grow by the same roll; HP itself is not refilled.
    gvu(GV_BASE_MAX_HP) += r, gvu(GV_MAX_HP) += r;
    r = UTLrand(2) + 1;
    gvu(GV_BASE_MAX_MP) += r, gvu(GV_MAX_MP) += r;
    if (ActRecord* p = PLYfind()) ACTwordRef(p, PLY_INVULN / 4) = 30, p->vulnMask = 0;
    ITMapplyEquipment();
    EFFbanner(1);
    SFXplaySE(2);
  }

  // Five kills in six take the gold branch. A gold bonus of -100 or less then drops nothing at
  // all, not a potion instead.
  if (UTLrand(6) != 1) {
    int64_t g = std::max<int64_t>(gv(GV_GOLD_BONUS), -100);
    if (g > -100) {
      // 30 gold at +50 % is 45. The clamp fits the 16-bit value field and turns 0 gold into 1.
      int64_t amount = std::clamp<int64_t>(gold + g * gold / 100, 1, 0xFFFF);
      if (ActRecord* d = place(ITMdrop(ITM_GOLD), enemy)) carried(d)->value = uint16_t(amount);
    }
  } else {
    uint32_t code = (UTLrand(255) & 2) ? 0x901 : 0x902;
    ActRecord* d = place(ITMdrop(code), enemy);
    uint16_t amount = uint16_t(4 + UTLrand(4));
    if (d) carried(d)->value = amount;
  }

  // The roll runs from 0 to 253, so a rate of 10 with bonus 1 wins on 20 of 254 values, and a
  // product of 0 never does.
  int64_t chance = int64_t(rate) * (int64_t(gv(GV_DROP_BONUS)) + 1);
  if (int64_t(UTLrand(254)) < chance) place(ITMdropLoot(), enemy);
}
