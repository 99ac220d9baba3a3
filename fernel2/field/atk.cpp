/*
 * Runs the player's attack objects. A creator function allocates an actor with its exec function
 * and starting words, and the exec then moves or places the object, counts its timers and deletes
 * it when done. A hit goes through shared steps: MAPhitScan fills the object's hit slots,
 * ATKtakeHits drains them, power and result are written into the target, and ATKcall runs its
 * damage callback. Those words must be written before the call, and a target must be left alone
 * once ATKcall returns false. Strikes and smash also recoil into the owner's knock words.
 */
#include "fernel2/field/atk.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

// 1.0 in 16.16 fixed point. Positions, velocities, pushes and knock-back use this scale, while
// size[] holds plain integers, so offsets need the factor and box sizes must not have it.
constexpr Fixed16 PX = 0x10000;
// Item-area records are named by index under this tag, above every script address.
constexpr uint32_t kAreaTag = 0xF1000000u;
constexpr int kMode = 532;  // the thrown item's mode: 0 resting, 1 flying
// Unit step per facing: 0 is -y, 1 is +x, 2 is +y, 3 is -x. Odd facings therefore lie on the x
// axis, which the f & 1 tests throughout rely on.
constexpr int kUnit[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// One bit per facing, from 0x1000000 for 0 to 0x8000000 for 3; 0xF000000 is all four together.
uint32_t dirBit(int facing) { return 0x1000000u << (facing & 3); }
// Strips the hit flag, which shares the word with the kind, so a strike of kind 3 still reads as 3
// after it has hit.
int kindOf(ActRecord* a) { return int(ACTwordRef(a, ATK_KIND / 4) & ~ATK_HIT); }

// True when the ground found under the box is higher than the object's own z, meaning the object
// has run into raised terrain.
bool groundAbove(ActRecord* a) { return MAPgroundUnder(a->pos, a->size, a) > a->pos[2]; }

void show(ActRecord* a) { a->flags |= ACT_DRAWN; }
void stepContacts(ActRecord* a) {
  // Keeps only the bits that were absent at the previous step, so a contact held over several
  // frames reacts once. Callers clear contact at the end of their frame, and a bit must be posted
  // again to persist.
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
}

// Sets the owner's knock-back along (sign 1) or against (-1) its facing on that axis.
void setKnock(ActRecord* owner, int facing, int sign, Fixed16 speed) {
  int f = facing & 3;
  int axis = f & 1 ? 0 : 1;
  // Overwrites one axis and leaves the other alone. Facing 2 with sign -1 and speed 5 * PX gives a
  // y knock of -5 * PX. Because it replaces the value, repeated calls do not build up speed,
  // unlike addKnock.
  ACTwordRef(owner, PLY_KNOCK / 4 + axis) = sign * kUnit[f][axis] * speed;
}
void addKnock(ActRecord* owner, int facing, int sign, Fixed16 speed) {
  int f = facing & 3;
  int axis = f & 1 ? 0 : 1;
  ACTwordRef(owner, PLY_KNOCK / 4 + axis) += sign * kUnit[f][axis] * speed;
}

// The fade of the strikes and the smash.
void fade(ActRecord* a) {
  int32_t t = ACTwordRef(a, ATK_TIMER / 4);
  // Full blend down to 16, then a linear fall starting at half: 15 gives 128, 8 gives 68, 0 gives
  // 0.
  a->blend = t >= 16 ? 256 : t * 128 / 15;
}

// The weapon's wear of one strike; unbreakable records keep their durability.
void wearWeapon(ItemRecord* r) {
  if (!r || r->maxDur == 0xFFFF) return;
  uint16_t loss = uint16_t(1 + UTLrand(2));
  // The comparison comes first because dur is unsigned: subtracting 2 from 1 would wrap to a huge
  // durability instead of stopping at 0.
  r->dur = r->dur > loss ? uint16_t(r->dur - loss) : 0;
}

// Plays the sound at percent of its voice's frequency.
void pitched(uint32_t id, int percent) {
  int32_t voice = SFXplaySE(id);
  // No voice while the id's guard runs (-1) or with the effects off: no pitch.
  if (voice >= 0 && gmSeOn) SNDsetFrequency(uint32_t(voice), uint32_t(uint64_t(SNDgetFrequency(uint32_t(voice))) * percent / 100));
}

// The strike's second blow and life drain by the record's element.
void elementExtra(ActRecord* t, const ItemRecord* r, uint32_t dir) {
  if (!r) return;
  // The high nibble of elementCopy selects the effect and the low nibble is its level. Level 3
  // gives n = 8, which both raises the chance of the second blow and bounds its power.
  int nibble = r->elementCopy >> 4, level = r->elementCopy & 15, n = level * 2 + 2;
  if (nibble >= 1 && nibble <= 3) {
    t->hitInfo = 0;
    // Nibbles 1, 2 and 3 become bits 0x10000, 0x20000 and 0x40000. The word is written even when
    // the roll below denies the second blow.
    t->result = int32_t(dir | (0x10000u << (nibble - 1)));
    if (int(UTLrand(256) / 8) <= n) {
      t->power = int32_t(UTLrand(uint32_t(n)) / 2 + 1);
      t->pos[0] += 6 * PX, t->pos[2] += 10 * PX;
      // The target is displaced just for the duration of the callback. Subtracting the same
      // offset, rather than restoring a saved position, keeps any movement the callback made, and
      // it is skipped when the actor is gone because the slot may hold another one.
      if (ATKcall(t)) t->pos[0] -= 6 * PX, t->pos[2] -= 10 * PX;
    }
  } else if (nibble == 5) {
    if (int(UTLrand(32)) <= level + 1 && gsqGame.vars[GV_HP] < gsqGame.vars[GV_MAX_HP]) gsqGame.vars[GV_HP]++;
  }
}

// Places a strike by its owner's facing; shift moves it further along the facing.
void placeStrike(ActRecord* a, const ActRecord* owner, ChrNo cel, int shift) {
  // Facing is read from the owner on each call, so a strike turns and moves with its owner.
  // Example: facing 1 with shift 16 puts the strike 16 + 16 = 32 to the +x side.
  int f = ACTwordRef(const_cast<ActRecord*>(owner), PLY_FACING / 4) & 3;
  ACTwordRef(a, ATK_FACING / 4) = f;
  static const int kOff[4][2] = {{0, -8}, {16, 0}, {0, 34}, {-16, 0}};
  a->chr = cel;
  a->pos[0] = owner->pos[0] + (kOff[f][0] + kUnit[f][0] * shift) * PX;
  a->pos[1] = owner->pos[1] + (kOff[f][1] + kUnit[f][1] * shift) * PX;
  a->pos[2] = owner->pos[2] + 16 * PX;
  bool side = f & 1;
  a->size[0] = side ? 32 : 15, a->size[1] = side ? 15 : 32, a->size[2] = 48;
  a->shake[1] = side ? 16 * PX : 0;
}

// The timer value is part of the contract with the exec functions, which compare against fixed
// frames: the combo strike plays its sound at 20, before its countdown, and the heavy one at 29,
// after it. Cel and box are starting values that placeStrike replaces while an owner lives.
ActRecord* makeStrike(void (*exec)(ActRecord*), int32_t timer) {
  ActRecord* a = ACTcreate(exec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030032;
  a->draw = SPCfuncId(ACTdrawAdd);
  a->chr = 0x220000;
  a->scaleX = a->scaleY = PX;
  a->blend = 256;
  a->size[0] = a->size[1] = 32, a->size[2] = 48;
  ACTwordRef(a, ATK_TIMER / 4) = timer;
  return a;
}

// Both percentages apply in turn, each truncating: 125 and 125 turn a power of 100 into 125 and
// then 156. An effect of 0 leaves the target's word untouched.
struct StrikeKind {
  int percent, percent2;  // power multipliers (100 none)
  int32_t effect;         // the target's word at byte 516
  uint32_t extra;         // bits ORed into its extra word
};

// One scan of a weapon strike over the counted targets; whether it rebounds.
bool strikeScan(ActRecord* a, uint32_t mask, const StrikeKind& k, int sparkMode, bool heavy) {
  ItemRecord* r = ATKrecord(a);
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  uint32_t dir = dirBit(f);
  bool rebound = false, any = false;
  ActRecord* hits[8];
  MAPhitScan(a->pos, a->size, a, int32_t(mask));
  int n = ATKtakeHits(a, hits);
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    // Liveness is tested again although ATKtakeHits checked it, because the callback of an earlier
    // target in this list may have deleted a later one.
    if (!ACTisLive(t) || !ATKcounts(t)) continue;
    any = true;
    t->contact |= dir;
    ATKsparks(a, t, 1, sparkMode);
    // A target without a callback still counts as hit and shows sparks, but takes no damage and
    // costs no durability. It throws back light strikes and lets heavy ones through.
    if (!t->onDamage) {
      if (!heavy) rebound = true;
      continue;
    }
    bool sharp = r && (r->b19 & 1);
    // With an attack of 64 and a roll of 0, the base of 128 yields 64 where 112 yields 56.
    int32_t p = ATKpower(r, sharp ? 128 : 112);
    if (sharp) t->hitInfo |= 4;
    else t->hitInfo = 0;
    t->result = int32_t(dir | (heavy ? 0x200u : 0x300u));
    if (k.effect) ACTwordRef(t, 516 / 4) = k.effect;
    t->hitInfo |= k.extra;
    if (k.percent != 100) p = int32_t(int64_t(p) * k.percent / 100);
    if (k.percent2 != 100) p = int32_t(int64_t(p) * k.percent2 / 100);
    t->power = p;
    // Wear is charged for each damaged target, not once per swing, and before the callback so that
    // a target deleted by the blow still costs durability.
    wearWeapon(r);
    if (!ATKcall(t)) continue;  // a handler that deleted its target ends it here
    // Read after the callback, so any change the handler made to hitInfo decides the sound. Light
    // strikes stay silent when the low byte exceeds 2; heavy ones always sound.
    uint32_t low = t->hitInfo & 0xFF;
    if (heavy) SFXplaySE(low == 2 ? 0x44 : 0x43);
    else if (low <= 1) SFXplaySE(0x43);
    else if (low == 2) SFXplaySE(0x44);
    // elementExtra may call the damage callback a second time and lose the target, so the serial
    // is compared again before the target is read or cleared below.
    uint32_t serial = ACTserial(t);
    elementExtra(t, r, dir);
    if (ACTserial(t) != serial) continue;
    if (!heavy && ((t->kind & (1u << 29)) || (t->hitInfo & 0x100))) rebound = true;
    t->hitInfo = 0;
  }
  // Set once the whole list is done, so one scan can strike several targets, while the exec
  // functions skip scanning on later frames.
  if (any) ACTwordRef(a, ATK_KIND / 4) |= ATK_HIT;
  return rebound;
}

// The thrown item's and the bomb's moves of a frame; returns false when the object was
// freed by its script.
bool looseMove(ActRecord* a, bool push, bool leaveFirst) {
  // Bits 28 and 29 are held only while the object moves and are removed at the end. The early
  // return leaves them, since the record no longer belongs to this object.
  a->kind |= 0x30000000;
  if (a->pc) {
    uint32_t serial = ACTserial(a);
    GSQstep(a);
    if (ACTserial(a) != serial) return false;
  }
  // Taken after the script step, so the displacement computed below covers the platform carry, the
  // push and the object's own motion, but not a jump made by the script.
  Fixed16 before[3] = {a->pos[0], a->pos[1], a->pos[2]};
  Fixed16 carry[3] = {a->pushX, a->pushY, 0};
  MAPmove(a->pos, carry, a->size, a);
  if (push) {
    Fixed16 v[3] = {ACTwordRef(a, PLY_PUSH / 4), ACTwordRef(a, PLY_PUSH / 4 + 1), ACTwordRef(a, PLY_PUSH / 4 + 2)};
    MAPmoveLoose(a->pos, v, a->size, a);
    // The push is consumed here so that it acts for one frame; whoever pushes must write it again.
    ACTwordRef(a, PLY_PUSH / 4) = ACTwordRef(a, PLY_PUSH / 4 + 1) = ACTwordRef(a, PLY_PUSH / 4 + 2) = 0;
  }
  Fixed16 v[3];
  // Added as unsigned so that an extreme sum wraps instead of being signed overflow.
  for (int i = 0; i < 3; i++) v[i] = Fixed16(uint32_t(a->vel[i]) + uint32_t(ACTwordRef(a, PLY_KNOCK / 4 + i)));
  // Counts consecutive moves for which MAPmove returned nonzero. The thrown item uses this count
  // to tell flying from resting.
  if (MAPmove(a->pos, v, a->size, a)) ACTwordRef(a, ATK_AIR / 4)++;
  else ACTwordRef(a, ATK_AIR / 4) = 0;
  for (int i = 0; i < 3; i++) ACTwordRef(a, PLY_DISP / 4 + i) = a->pos[i] - before[i];
  a->pushX = a->pushY = 0, a->w67 = 0;
  int32_t r = MAPstandOnObjects(a);
  if (r == 0) ACTwordRef(a, ATK_AIR / 4) = 0;
  else if (r > 0) a->pos[2] = std::max(a->pos[2] - r, MAPgroundUnder(a->pos, a->size, a));
  if (leaveFirst)
    if (ActRecord* old = MAPplatformOf(a)) MAPremovePassenger(a, old);
  if (ActRecord* p = MAPfindPlatform(a->pos, a->size, a, &a->platform)) {
    MAPaddPassenger(a, p);
    p->contact |= 2;
    // The platform's displacement is stored here and applied as carry on the next call, so a rider
    // trails its platform by one update.
    a->pushX = ACTwordRef(p, PLY_DISP / 4), a->pushY = ACTwordRef(p, PLY_DISP / 4 + 1), a->w67 = uint32_t(ACTwordRef(p, PLY_DISP / 4 + 2));
  } else if (ActRecord* old = MAPplatformOf(a)) {
    MAPremovePassenger(a, old);
  }
  if (leaveFirst) MAPpushOut(a->pos, a->size, a);
  a->kind &= ~0x30000000u;
  return true;
}

bool groundBelowNext(ActRecord* a) {
  // Looks one horizontal step ahead at the current height. True means there is still room to fall,
  // and callers apply gravity; otherwise they bounce.
  Fixed16 next[3] = {a->pos[0] + a->vel[0], a->pos[1] + a->vel[1], a->pos[2]};
  return a->pos[2] > MAPgroundUnder(next, a->size, a);
}

void shadow(ActRecord* a, int size) {
  ActRecord* s = EFFshadow(size);
  if (!s) return;
  // The 1 here is a raw fixed-point unit, 1/65536 of PX, so the shadow differs in y without
  // visibly shifting.
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
  s->parent = ACTaddr(a);
}


}  // namespace

// ---- shared by the attack objects and the shots ------------------------------------------

ItemRecord* ATKrecord(const ActRecord* a) {
  uint32_t v = reinterpret_cast<const uint32_t*>(a)[ATK_RECORD / 4];
  if (!v) return nullptr;
  if ((v & 0xFF000000u) == kAreaTag) return ITMrecord(int(v & 0xFFFF));
  return reinterpret_cast<ItemRecord*>(SPCptr(v, sizeof(ItemRecord)));
}

void ATKsetRecord(ActRecord* a, const ItemRecord* r) {
  uint32_t v = 0;
  if (r) {
    // The search matches by address and stops at the first hit. The tag keeps index 0 distinct
    // from the null word: record 0 is stored as 0xF1000000 and record 5 as 0xF1000005.
    for (int i = 0; i < ITM_RECORDS && !v; i++)
      if (ITMrecord(i) == r) v = kAreaTag | uint32_t(i);
    if (!v) v = SPCaddr(r);
  }
  ACTwordRef(a, ATK_RECORD / 4) = v;
}

ActRecord* ATKowner(const ActRecord* a) {
  auto* o = static_cast<ActRecord*>(ACTrecord(a->parent));
  return o && ACTisLive(o) ? o : nullptr;
}

int32_t ATKpower(const ItemRecord* r, int base) {
  int64_t at = r ? r->attack : 0;
  // The product is formed in 64 bits. An attack of 64 with a roll of 16 and base 112 gives 128 *
  // 64 / 128 = 64; no record gives 0.
  return int32_t((int64_t(UTLrand(32)) + base) * at / 128);
}

bool ATKcounts(const ActRecord* t) {
  // Only bits 16 to 27 form the class. The bomb's kind 0x70002 has class 0x70000 and counts, while
  // a fresh thrown item with kind 0 does not.
  uint32_t c = t->kind & 0xFFF0000;
  return c != 0 && c != 0x10000;
}

bool ATKcall(ActRecord* t) {
  // A freed slot can be taken by a new actor, so liveness alone would not prove identity; the
  // serial does. A target without a callback is left as it was and still reports true if its
  // serial is nonzero.
  uint32_t serial = ACTserial(t);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(t->onDamage)) f(t);
  return ACTserial(t) == serial && serial != 0;
}

int ATKtakeHits(ActRecord* a, ActRecord** out) {
  int n = 0;
  // The output needs room for 6 pointers. Slots 6 and 7 are cleared without being read, so nothing
  // carries over into the next scan.
  for (int i = 0; i < 8; i++) {
    if (i < 6 && a->hitBits[i]) {
      auto* t = static_cast<ActRecord*>(ACTrecord(a->hitTargets[i]));
      if (t && ACTisLive(t)) out[n++] = t;
    }
    a->hitTargets[i] = a->hitBits[i] = 0;
  }
  return n;
}

bool ATKwaiting(ActRecord* a) {
  // A delay of d hides the object for d - 1 calls: 3 waits twice and acts on the third call, while
  // 1 acts at once. Callers must call show afterwards, since waiting removes the drawn flag.
  if (ACTwordRef(a, ATK_DELAY / 4) > 0 && --ACTwordRef(a, ATK_DELAY / 4) > 0) {
    a->flags &= ~ACT_DRAWN;
    return true;
  }
  return false;
}

void ATKsparks(const ActRecord* a, const ActRecord* t, int kind, int mode, bool burst) {
  Fixed16 c[3];
  ACTboxCentre(a->pos, a->size, t->pos, t->size, c);
  if (burst) EFFsparkBurst(c, kind, mode);
  else EFFhitSparks(c, kind, mode);
}

// ---- the weapon strikes ---------------------------------------------------------------------

ActRecord* ATKcomboStrike() { return makeStrike(ATKcomboStrikeExec, 20); }
ActRecord* ATKheavyStrike() { return makeStrike(ATKheavyStrikeExec, 30); }

void ATKcomboStrikeExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (ATKwaiting(a)) return;
  show(a);
  ActRecord* owner = ATKowner(a);
  // Clamped because kind indexes the six-entry tables below.
  int kind = std::clamp(kindOf(a), 0, 5);
  static const int kRow[6] = {0, 1, 2, 3, 3, 3}, kShift[6] = {0, 0, 0, 16, 16, 20};
  // Without a live owner the strike stays where it was last placed and still runs out its timer.
  // Cels come in rows of four by facing: kind 3 facing 1 is 0x220000 + 12 + 1.
  if (owner) placeStrike(a, owner, 0x220000 + uint32_t(kRow[kind] * 4) + uint32_t(ACTwordRef(owner, PLY_FACING / 4) & 3), kShift[kind]);
  if (kind == 5) a->attr |= ATTR_SCALED, a->scaleX = a->scaleY = 0x18000;
  if (ACTwordRef(a, ATK_TIMER / 4) == 20) {
    static const uint32_t kSound[6] = {0x2D, 0x2D, 0x2D, 0x2E, 0x2E, 0x2E};
    static const int kPitch[6] = {100, 100, 125, 125, 125, 150};
    if (kPitch[kind] == 100) SFXplaySE(kSound[kind]);
    else pitched(kSound[kind], kPitch[kind]);
  }
  int32_t t = --ACTwordRef(a, ATK_TIMER / 4);
  fade(a);
  if (t <= 0) {
    ACTdelete(a);
    return;
  }
  static const int kFrom[6] = {15, 15, 15, 15, 13, 11};
  // Kinds 0 and 1 may scan on each frame from 19 down to 15; the others only on odd frames, so
  // kind 5 tries at 19, 17, 15, 13 and 11. The first scan that finds a counted target closes the
  // window.
  bool window = t >= kFrom[kind] && (kind <= 1 || (t & 1)) && !(ACTwordRef(a, ATK_KIND / 4) & ATK_HIT);
  if (!window) return;
  static const StrikeKind kKinds[6] = {{100, 100, 0, 0}, {100, 100, 0, 0}, {125, 100, 2, 1},
                                       {150, 100, 4, 2}, {175, 100, 6, 8}, {200, 100, 2, 1}};
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  bool rebound = strikeScan(a, 0x100, kKinds[kind], kind <= 1 ? 0 : (f & 1) + 1, false);
  if (groundAbove(a)) rebound = true;
  if (!owner) return;
  static const int kLunge[6] = {3, 3, 4, 4, 5, 6}, kBack[6] = {5, 5, 6, 6, 8, 6};
  // The forward step is given once, on the first scan frame, and only while the owner's PLY_AIR is
  // at most 2.
  if (ACTwordRef(owner, PLY_AIR / 4) <= 2 && t == 19) addKnock(owner, f, 1, rebound ? kLunge[kind] * PX / 4 : kLunge[kind] * PX);
  if (rebound) setKnock(owner, f, -1, kBack[kind] * PX);
}

void ATKheavyStrikeExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (ATKwaiting(a)) return;
  show(a);
  ActRecord* owner = ATKowner(a);
  // Heavy kinds are numbered 8 to 11 and shifted to 0 to 3 for the tables.
  int kind = std::clamp(kindOf(a), 8, 11) - 8;
  if (owner) placeStrike(a, owner, 0x220010 + uint32_t(ACTwordRef(owner, PLY_FACING / 4) & 3), 0);
  int32_t t = --ACTwordRef(a, ATK_TIMER / 4);
  fade(a);
  if (t <= 0) {
    ACTdelete(a);
    return;
  }
  if (t == 29) SFXplaySE(0x2F);
  static const int kFrom[4] = {25, 20, 20, 16};
  if (t < kFrom[kind] || (ACTwordRef(a, ATK_KIND / 4) & ATK_HIT)) return;
  static const StrikeKind kKinds[4] = {{100, 100, 4, 1}, {125, 125, 4, 2}, {150, 100, 8, 8}, {200, 100, 6, 1}};
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  strikeScan(a, 0x200, kKinds[kind], kind == 0 ? 0 : (f & 1) + 1, true);
  static const int kBack[4] = {6, 8, 10, 8};
  // strikeScan's result is not used here: a heavy strike recoils from raised ground alone, not
  // from what it hits.
  if (owner && groundAbove(a)) setKnock(owner, f, -1, kBack[kind] * PX);
}

// ---- the guard ----------------------------------------------------------------------------

ActRecord* ATKguard() {
  ActRecord* a = ACTcreate(ATKguardExec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030012;
  a->chr = 0x210010;
  a->scaleX = a->scaleY = PX;
  a->size[0] = a->size[1] = 16, a->size[2] = 48;
  // The timer is reduced before anything else, so a value of 2 buys one working frame and deletion
  // on the next, unless it is raised from outside in between.
  ACTwordRef(a, ATK_TIMER / 4) = 2;
  return a;
}

void ATKguardExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (--ACTwordRef(a, ATK_TIMER / 4) < 1) {
    ACTdelete(a);
    return;
  }
  ActRecord* owner = ATKowner(a);
  if (!owner) return;
  int f = ACTwordRef(owner, PLY_FACING / 4) & 3;
  ACTwordRef(a, ATK_FACING / 4) = f;
  static const int kOff[4][2] = {{0, -20}, {12, 0}, {0, 4}, {-12, 0}};
  a->pos[0] = owner->pos[0] + kOff[f][0] * PX;
  a->pos[1] = owner->pos[1] + kOff[f][1] * PX;
  a->pos[2] = owner->pos[2] + 8 * PX;
  a->chr = 0x210012 + uint32_t(f);
  // The guard follows its owner at all times but strikes only while the owner's state has
  // PLY_LUNGE.
  if (!(uint32_t(ACTwordRef(owner, PLY_STATE / 4)) & PLY_LUNGE)) return;
  MAPhitScan(a->pos, a->size, a, 0x100000);
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  Fixed16 recoil = 0;
  bool any = false;
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    if (!ACTisLive(t) || !ATKcounts(t)) continue;
    any = true;
    if (!t->onDamage) {
      // Recoil is gathered over the list and applied once: 6 if any target took damage, whatever
      // the order, and 4 if the counted ones all lacked a callback.
      if (!recoil) recoil = 4 * PX;
      continue;
    }
    ATKsparks(a, t, 1, 2);
    t->power = 8;
    t->result = int32_t(dirBit(f) | 0x100000);
    ATKcall(t);
    recoil = 6 * PX;
  }
  if (any) addKnock(owner, f, -1, recoil);
}

// ---- the missile ----------------------------------------------------------------------------

ActRecord* ATKarrow() {
  ActRecord* a = ACTcreate(ATKarrowExec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030012;
  a->draw = SPCfuncId(ACTdrawAdd);
  a->blend = 192;
  a->scaleX = a->scaleY = PX;
  ACTwordRef(a, ATK_TIMER / 4) = 20;
  return a;
}

void ATKarrowExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (ATKwaiting(a)) return;
  show(a);
  int state = kindOf(a);
  // Launch setup for the first frame of flight. Without an owner, the position, facing and
  // velocity given by the creator stand.
  if (ACTwordRef(a, ATK_AGE / 4) == 0 && state == 0) {
    if (ActRecord* owner = ATKowner(a)) {
      int f = ACTwordRef(owner, PLY_FACING / 4) & 3;
      static const int kOff[4][2] = {{6, -32}, {16, -6}, {-6, 0}, {-16, -6}};
      ACTwordRef(a, ATK_FACING / 4) = f;
      a->pos[0] = owner->pos[0] + kOff[f][0] * PX;
      a->pos[1] = owner->pos[1] + kOff[f][1] * PX;
      a->pos[2] = owner->pos[2] + 36 * PX;
      a->vel[0] = kUnit[f][0] * 12 * PX, a->vel[1] = kUnit[f][1] * 12 * PX;
    }
    a->size[0] = a->size[1] = 8, a->size[2] = 24;
    SFXplaySE(0x2E);
  }
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  a->chr = 0x21000E + uint32_t(state * 4 + f);
  if (!ACTisFrozen(a)) {
    ACTwordRef(a, ATK_AGE / 4)++;
    if (state == 0) {
      if (ACTwordRef(a, ATK_AGE / 4) > 59) {
        ACTdelete(a);
        return;
      }
      // Ground is tested before moving. Hitting it switches to state 1, which stays put and fades
      // for 30 frames, with blend running 192, 182, 172 and so on.
      if (groundAbove(a)) ACTwordRef(a, ATK_KIND / 4) = 1, ACTwordRef(a, ATK_TIMER / 4) = 30;
      else a->pos[0] += a->vel[0], a->pos[1] += a->vel[1];
    } else {
      a->blend = a->blend * 95 / 100;
      if (--ACTwordRef(a, ATK_TIMER / 4) <= 0) {
        ACTdelete(a);
        return;
      }
    }
  }
  // The state is read again because the block above may have changed it; an arrow that has stuck
  // no longer deals damage.
  if (kindOf(a) != 0) return;
  MAPhitScan(a->pos, a->size, a, 0x80);
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  ItemRecord* r = ATKrecord(a);
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    if (!ACTisLive(t) || !ATKcounts(t)) continue;
    t->contact |= dirBit(f);
    ATKsparks(a, t, 1, 0);
    if (t->onDamage) {
      int32_t p = ATKpower(r);
      if (r && (r->b19 & 1)) t->hitInfo |= 4, p = p * 3 / 2;
      t->power = p;
      t->result = int32_t(dirBit(f) | 0x80);
      if (ATKcall(t) && (t->hitInfo & 0xFF) <= 2) SFXplaySE(0x43);
    }
    // The rest of this scan's targets are still served. The timer is not reset, so the fade after
    // a target lasts the 20 frames set at creation rather than the 30 used for ground.
    ACTwordRef(a, ATK_KIND / 4) = 1;
  }
  if (kindOf(a) == 0) shadow(a, 2);
}

// ---- the bomb -----------------------------------------------------------------------------

ActRecord* ATKbomb() {
  ActRecord* a = UTLtrace("ATKbomb", ACTcreate(ATKbombExec, 4));
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030012;
  a->chr = 0x210000;
  a->kind = 0x70002;
  a->blend = 255;
  a->scaleX = a->scaleY = PX;
  a->size[0] = a->size[1] = 8, a->size[2] = 16;
  a->vulnMask = 0x40;
  ACTwordRef(a, ATK_TIMER / 4) = 20;
  return a;
}

namespace {

// The bomb bursts: the explosion shows, the bomb deals its own blast and goes.
void burst(ActRecord* a) {
  if (ActRecord* e = ENMcallExplosion(a->pos)) {
    reinterpret_cast<uint32_t*>(e)[ENM_EXPLOSION_QUIET] = 1;
    e->pos[1] += 16 * PX;
  }
  Fixed16 c[3] = {a->pos[0], a->pos[1] + 48 * PX, a->pos[2] - 48 * PX};
  const int32_t box[3] = {48, 48, 96};
  MAPhitScan(c, box, a, 0x40);
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  ItemRecord* r = ATKrecord(a);
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    // Wider than ATKcounts: only class 0 is spared, so actors of the player's class are caught in
    // the blast too.
    if (!ACTisLive(t) || (t->kind & 0xFFF0000) == 0 || !t->onDamage) continue;
    t->result = 0x40;
    t->power = ATKpower(r);
    ATKcall(t);
  }
  // The bomb is gone after this, so the caller must return without touching it.
  ACTdelete(a);
}

void fuse(ActRecord* a) {
  int32_t age = ACTwordRef(a, ATK_AGE / 4);
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return;
  s->flags = ACT_DRAWN;
  s->attr = 0x4030032;
  s->scaleX = s->scaleY = PX;
  s->blend = 255;
  ACTwordRef(s, 528 / 4) = 1;
  s->chr = age < 60 ? 0x210017 : age < 119 ? 0x210018 : age == 119 ? 0x210018 : 0x210019;
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1], s->pos[2] = a->pos[2] + 64 * PX;
  int m = age % 60;
  // A jolt at the start of each 60 frames, switching sides with each frame: age 120 shifts by +5,
  // age 121 by -4.5, and by the tenth frame the shift is down to 0.5.
  if (m < 10) s->shake[0] = ((age & 1) ? -1 : 1) * (10 - m) * PX / 2;
}

}  // namespace

void ATKbombExec(ActRecord* a) {
  if (ACTisFrozen(a)) return;
  if (ACTwordRef(a, ATK_DELAY / 4) > 0) {
    // The bomb is put above its owner one frame before it appears, while still hidden. A delay
    // that starts at 1 goes straight to 0 and keeps the creator's position.
    if (--ACTwordRef(a, ATK_DELAY / 4) == 1)
      if (ActRecord* o = ATKowner(a)) a->pos[0] = o->pos[0], a->pos[1] = o->pos[1], a->pos[2] = o->pos[2] + 64 * PX;
    if (ACTwordRef(a, ATK_DELAY / 4) > 0) {
      a->flags &= ~ACT_DRAWN;
      return;
    }
  }
  show(a);
  stepContacts(a);
  if (ACTwordRef(a, ATK_AGE / 4) == 0) SFXplaySE(0x34);
  ACTwordRef(a, ATK_AGE / 4)++;
  // A new contact with bit 0x40 arms the burst instead of firing at once: the timer of 5 runs down
  // through the state 2 code below and the bomb goes off five frames later.
  if (a->contactNew & 0x40) ACTwordRef(a, ATK_KIND / 4) = 2, ACTwordRef(a, ATK_TIMER / 4) = 5;
  int state = kindOf(a);
  if (state == 0) {
    a->pos[0] += a->vel[0], a->pos[1] += a->vel[1];
    Fixed16 push[3] = {ACTwordRef(a, PLY_PUSH / 4), ACTwordRef(a, PLY_PUSH / 4 + 1), ACTwordRef(a, PLY_PUSH / 4 + 2)};
    MAPmoveLoose(a->pos, push, a->size, a);
    ACTwordRef(a, PLY_PUSH / 4) = ACTwordRef(a, PLY_PUSH / 4 + 1) = ACTwordRef(a, PLY_PUSH / 4 + 2) = 0;
    a->pos[2] += a->vel[2];
    // Gravity of 0.625 per frame, with the fall limited to 16. On reaching the ground the timer is
    // set to 0, so the state check below bursts the bomb in the same frame.
    if (a->pos[2] > MAPgroundUnder(a->pos, a->size, a)) a->vel[2] = std::max(a->vel[2] - 0xA000, -16 * PX);
    else ACTwordRef(a, ATK_KIND / 4) = 2, ACTwordRef(a, ATK_TIMER / 4) = 0;
    MAPhitScan(a->pos, a->size, a, 0x40);
    ActRecord* hits[8];
    int n = ATKtakeHits(a, hits);
    for (int i = 0; i < n; i++)
      if ((hits[i]->kind & 0xFFF0000) != 0) ACTwordRef(a, ATK_KIND / 4) = 2, ACTwordRef(a, ATK_TIMER / 4) = 0;
    if (ACTwordRef(a, ATK_AGE / 4) > 60) a->vel[0] = a->vel[0] * 95 / 100, a->vel[1] = a->vel[1] * 95 / 100;
    // The timer is left as it is here, so a bomb still flying at age 180 first counts down what
    // remains of it, whereas state 1 bursts immediately.
    if (ACTwordRef(a, ATK_AGE / 4) > 179) ACTwordRef(a, ATK_KIND / 4) = 2;
  } else if (state == 1) {
    if (!looseMove(a, true, false)) return;
    if (groundBelowNext(a)) {
      a->vel[2] = std::max(a->vel[2] - 0xA000, -16 * PX);
    } else {
      // Each bounce returns half the speed, -4 becoming 2, and anything under 0.5 is zeroed so
      // that the bomb settles.
      a->vel[2] = -a->vel[2] / 2;
      if (std::abs(a->vel[2]) < PX / 2) a->vel[2] = 0;
    }
    if (ACTwordRef(a, ATK_AGE / 4) > 179) ACTwordRef(a, ATK_KIND / 4) = 2, ACTwordRef(a, ATK_TIMER / 4) = 0;
    else fuse(a);
  }
  if (kindOf(a) == 2) {
    if (ACTwordRef(a, ATK_TIMER / 4) < 1) {
      burst(a);
      return;
    }
    ACTwordRef(a, ATK_TIMER / 4)--;
  }
  shadow(a, 1);
  a->contact = 0;
}

// ---- the smash ----------------------------------------------------------------------------

ActRecord* ATKsmash() {
  ActRecord* a = ACTcreate(ATKsmashExec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030012;
  a->scaleX = a->scaleY = PX;
  a->blend = 256;
  ACTwordRef(a, ATK_TIMER / 4) = 20;
  return a;
}

void ATKsmashExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (ATKwaiting(a)) return;
  // Must be evaluated before show and the age write below, as both erase what it tests.
  bool first = !(a->flags & ACT_DRAWN) || ACTwordRef(a, ATK_AGE / 4) == 0;
  show(a);
  ACTwordRef(a, ATK_AGE / 4) = 1;
  ActRecord* owner = ATKowner(a);
  a->chr = 0x210016;
  a->size[0] = a->size[1] = 15, a->size[2] = 48;
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  if (owner) {
    f = ACTwordRef(owner, PLY_FACING / 4) & 3;
    ACTwordRef(a, ATK_FACING / 4) = f;
    a->pos[0] = owner->pos[0] + kUnit[f][0] * 32 * PX;
    a->pos[1] = owner->pos[1] + kUnit[f][1] * 32 * PX;
    a->pos[2] = owner->pos[2];
  }
  if (first) {
    Fixed16 low[3] = {a->pos[0], a->pos[1], a->pos[2] - 2 * PX};
    // Probes 2 lower than the object, so the impact effects play only when there is ground within
    // that distance.
    if (MAPgroundUnder(low, a->size, a) >= a->pos[2] - 2 * PX) {
      SCRshake(0, 3);
      SFXplaySE(0x33);
      PLYdustPuff(a);
    }
  }
  int32_t t = --ACTwordRef(a, ATK_TIMER / 4);
  fade(a);
  if (t <= 0) {
    ACTdelete(a);
    return;
  }
  if (t < 15 || (ACTwordRef(a, ATK_KIND / 4) & ATK_HIT)) return;
  MAPhitScan(a->pos, a->size, a, 0x400);
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  bool rebound = false;
  for (int i = 0; i < n; i++) {
    ActRecord* t2 = hits[i];
    if (!ACTisLive(t2) || !ATKcounts(t2)) continue;
    ACTwordRef(a, ATK_KIND / 4) |= ATK_HIT;
    t2->contact |= dirBit(f);
    ATKsparks(a, t2, 1, 0);
    if (!t2->onDamage) {
      rebound = true;
      continue;
    }
    t2->power = ATKpower(ATKrecord(a));
    t2->result = int32_t(dirBit(f) | 0x400);
    // The kind is read only if ATKcall confirms the target is still the same actor.
    if (ATKcall(t2) && (t2->kind & (1u << 29))) rebound = true;
  }
  if (groundAbove(a)) rebound = true;
  if (rebound) {
    PLYdustPuff(a);
    SCRshake(0, 3);
    SFXplaySE(0x33);
    if (owner) setKnock(owner, f, -1, 4 * PX);
  }
}

// ---- the thrown item ------------------------------------------------------------------------

ActRecord* ATKthrownItem() {
  ActRecord* a = ACTcreate(ATKthrownItemExec, 4);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4030012;
  a->chr = 0x38003A;
  a->kind = 0;
  a->blend = 255;
  a->scaleX = a->scaleY = PX;
  a->size[0] = a->size[1] = 8, a->size[2] = 16;
  a->vulnMask = 1;
  ACTwordRef(a, ATK_TIMER / 4) = 0x10000;
  return a;
}

void ATKthrownItemExec(ActRecord* a) {
  // Compares the whole word, since kindOf would strip bit 31 and never yield -1. Writing -1 here
  // is how other code can have the item removed, even while frozen.
  if (ACTwordRef(a, ATK_KIND / 4) == -1) {
    ACTdelete(a);
    return;
  }
  if (!ACTisFrozen(a)) {
    stepContacts(a);
    ACTwordRef(a, ATK_AGE / 4)++;
    if (ACTwordRef(a, kMode / 4) == 0) {
      // From the 21st counted frame a resting item gets a class that ATKcounts accepts; taking
      // flight removes it again.
      if (ACTwordRef(a, ATK_AGE / 4) >= 21) a->kind |= 0x60000;
      if (ACTwordRef(a, ATK_AIR / 4) > 1) ACTwordRef(a, kMode / 4) = 1, a->kind &= ~0x60000u;
    } else {
      Fixed16 c[3] = {a->pos[0], a->pos[1] + 8 * PX, a->pos[2] - 8 * PX};
      const int32_t box[3] = {15, 15, 32};
      MAPhitScan(c, box, a, 0x400);
      ActRecord* hits[8];
      int n = ATKtakeHits(a, hits);
      // Power comes from the record held in the object's own stats, not from the one named by
      // ATK_RECORD.
      auto* r = reinterpret_cast<ItemRecord*>(a->stats);
      for (int i = 0; i < n; i++) {
        ActRecord* t = hits[i];
        if (!ACTisLive(t) || !ATKcounts(t) || !t->onDamage) continue;
        t->result = 0x400;
        t->power = ATKpower(r);
        ATKcall(t);
      }
    }
  }
  if (!looseMove(a, false, true)) return;
  if (groundBelowNext(a)) {
    a->vel[2] = std::max(a->vel[2] - 0xC000, -16 * PX);
  } else {
    // This must precede the bounce, which replaces the landing speed. A fall at -12 or faster
    // shakes the screen; -8 only bounces back at 2 with a sound.
    if (a->vel[2] <= -12 * PX) SCRshake(0, 4);
    a->vel[2] = -a->vel[2] / 4;
    if (std::abs(a->vel[2]) < PX / 4) a->vel[2] = 0;
    else SFXplaySE(0x33);
    a->vel[0] /= 2, a->vel[1] /= 2;
    if (std::abs(a->vel[0]) < PX) a->vel[0] = 0;
    if (std::abs(a->vel[1]) < PX) a->vel[1] = 0;
  }
  // Mirrors the take-off test above: more than one airborne move starts flight, fewer than two
  // with no vertical speed ends it.
  if (a->vel[2] == 0 && ACTwordRef(a, ATK_AIR / 4) < 2) ACTwordRef(a, kMode / 4) = 0;
  shadow(a, 1);
  a->contact = 0;
}

// ---- the charge burst -----------------------------------------------------------------------

ActRecord* ATKchargeBurst() {
  ActRecord* a = ACTcreate(ATKchargeBurstExec, 5);
  if (!a) return nullptr;
  a->flags = 0;
  a->attr = 0x4030012;
  a->draw = SPCfuncId(ACTdrawAdd);
  a->chr = 0x220018;
  a->scaleX = a->scaleY = PX;
  a->blend = 255;
  a->size[0] = a->size[1] = 0, a->size[2] = 64;
  ACTwordRef(a, ATK_TIMER / 4) = 20;
  return a;
}

void ATKchargeBurstExec(ActRecord* a) {
  if (actFreezeMask) return;
  if (ATKwaiting(a)) return;
  show(a);
  ItemRecord* r = ATKrecord(a);
  uint8_t el = r ? r->elementCopy : 0;
  uint32_t e = el == 0x10 ? 1 : el == 0x20 ? 2 : el == 0x30 ? 3 : 0;
  a->chr = 0x220018 + e;
  if (ActRecord* o = ATKowner(a)) a->pos[0] = o->pos[0], a->pos[1] = o->pos[1] + 48 * PX, a->pos[2] = o->pos[2] + 48 * PX;
  a->size[0] = a->size[1] = a->size[2] = 48;
  int32_t t = --ACTwordRef(a, ATK_TIMER / 4);
  // Dims by a fifth per frame from 17 on: 255, 204, 163.
  if (t < 18) a->blend = a->blend * 80 / 100;
  if (t <= 0) {
    ACTdelete(a);
    return;
  }
  // Scans at 19, 17 and 15. No hit flag is kept, so a target that stays in range can be struck
  // three times.
  if (t < 15 || !(t & 1)) return;
  Fixed16 c[3] = {a->pos[0], a->pos[1], a->pos[2] - 32 * PX};
  MAPhitScan(c, a->size, a, 0x300);
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  int nibble = el >> 4;
  // Nibbles 1, 3 and 4 give a level of 1 to 8 from the low three bits; any other uses 1.
  int level = (nibble == 1 || nibble == 3 || nibble == 4) ? (el & 7) + 1 : 1;
  static const uint32_t kBits[4] = {0xF000300, 0xF010000, 0xF020000, 0xF040000};
  for (int i = 0; i < n; i++) {
    ActRecord* t2 = hits[i];
    if (!ACTisLive(t2) || !ATKcounts(t2)) continue;
    t2->contact |= 0xF000000;
    ATKsparks(a, t2, 1, 0, true);
    if (!t2->onDamage) continue;
    // Power depends on level, not on the record's attack. Level 8 with a roll of 16 gives a span
    // of 128 * 8 / 128 = 8, and a second roll of 5 then gives 6 / 2 + 1 = 4.
    uint32_t span = uint32_t((int64_t(UTLrand(32)) + 112) * level / 128);
    t2->power = int32_t((UTLrand(span) + 1) / 2 + 1);
    t2->result = int32_t(kBits[nibble >= 1 && nibble <= 3 ? nibble : 0]);
    ATKcall(t2);
  }
}
