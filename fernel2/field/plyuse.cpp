/*
 * Carries out the use of the item in one hand. PLYattack plays the charge effects, drops a charge
 * the held item cannot keep and hands over to a routine chosen by the item's category. These
 * routines share the player's lock, lag and charge words, the step bits in the state word and the
 * charge and guard bits in GV_CONTROL. A use normally starts an attack object, sets the timers
 * from the item's wait and clears the hand's buffered bit; weapons and some other items set that
 * bit when pressed under a lock.
 */
#include "fernel2/field/plyuse.h"

#include <algorithm>
#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/snd.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/atkmag.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/plydmg.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int GV_CONTROL = 64;
constexpr uint16_t kLeft = 1, kRight = 2, kUp = 4, kDown = 8;
constexpr int kUnit[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// What differs between the hands: equipment slot, pad button, the bits in GV_CONTROL and the state
// bit that remembers an early press. The guard bits matter outside too: the damage callback reads
// the variable as 1 for hand 0's shield alone and 2 for hand 1's.
struct Hand {
  int slot;
  uint16_t button;
  int32_t chargeBit, guardBit;
  uint32_t buffered;
};
constexpr Hand kHands[2] = {{16, 0x100, 4, 1, PLY_USE_HAND0}, {17, 0x800, 8, 2, PLY_USE_HAND1}};

int32_t& gv(int n) { return gsqGame.vars[n]; }
uint32_t& state(ActRecord* p) { return reinterpret_cast<uint32_t&>(ACTwordRef(p, PLY_STATE / 4)); }

// The record in a hand: none for -1 or any index outside the item area (an empty hand).
ItemRecord* held(int hand) { return ITMrecord(gv(kHands[hand].slot)); }
// An empty hand gives 0, which matches no category.
uint32_t category(const ItemRecord* r) { return r ? r->code & 0xFF00 : 0; }

// The mask only clears; value is or-ed in whole, so heavyWeapon may clear and set in one call.
void setBits(ActRecord* p, uint32_t mask, uint32_t value) { state(p) = (state(p) & ~mask) | value; }
// Touches bits 8-11 alone and leaves the upper half of the attack kind standing.
void setStep(ActRecord* p, uint32_t n) { setBits(p, 0xF00, (n & 15) << 8); }

void timers(ActRecord* p, int32_t lock, int32_t anim) {
  ACTwordRef(p, PLY_LAG / 4) = lock, ACTwordRef(p, PLY_LOCK / 4) = lock, ACTwordRef(p, PLY_ATTACK_ANIM / 4) = anim;
}

// Accepts null from a failed creation and returns it, so callers can nest the calls. The item's
// record is handed over before the object gets its delay, lock and kind.
ActRecord* startObject(ActRecord* a, ActRecord* p, const ItemRecord* r, int32_t delay, int32_t lock, int32_t kind) {
  if (!a) return nullptr;
  a->parent = ACTaddr(p);
  ATKsetRecord(a, r);
  ACTwordRef(a, ATK_DELAY / 4) = delay, ACTwordRef(a, ATK_LOCK / 4) = lock, ACTwordRef(a, ATK_KIND / 4) = kind;
  return a;
}

// No voice while the id's guard runs (-1) or with the effects off: no pitch.
void repitch(int32_t voice, uint32_t hz) {
  if (voice >= 0 && gmSeOn) SNDsetFrequency(uint32_t(voice), hz);
}
// Sound 28 at percent of its entry's sample rate.
void chargeSound(int percent) { repitch(SFXplaySE(28), uint32_t(uint64_t(SNDgetWaveRate(28)) * percent / 100)); }
// Sound 28 set to its own current frequency.
void spellSound() {
  int32_t v = SFXplaySE(28);
  if (v >= 0) repitch(v, SNDgetFrequency(uint32_t(v)));
}

// Centres a roll of 0-255 on zero: unit PX / 2 gives -64 to 63.5 pixels.
Fixed16 spread(uint32_t r, int32_t unit) { return (int32_t(r) - 128) * unit; }

void ember(ActRecord* p, int set) {
  Fixed16 target[3] = {p->pos[0], p->pos[1] - 16 * PX, p->pos[2] + 32 * PX};
  ActRecord* e = EFFhomingEmber(target);
  if (!e) return;
  e->pos[0] = p->pos[0] + spread(UTLrand(256), PX / 2);
  e->pos[2] = p->pos[2] + spread(UTLrand(256), PX / 2);
  // One ember in sixteen is scattered twice as wide along y.
  e->pos[1] = p->pos[1] + (UTLrand(16) == 1 ? spread(UTLrand(256), PX) : spread(UTLrand(256), PX / 2));
  ACTwordRef(e, 296 / 4) = 4 + int32_t(UTLrand(4));
  ACTwordRef(e, EFFB_SET / 4) = set;
  e->scaleX = e->scaleY = PX + Fixed16(UTLrand(65536));
}

// The charge's effects, first on every call.
void chargeEffects(ActRecord* p) {
  // The counter drives everything by thresholds: nothing below 25, a sound at 25, embers of one
  // set up to 88, a burst of puffs at 88 and embers of another set above it.
  int32_t c = ACTwordRef(p, PLY_CHARGE / 4);
  if (c < 25) return;
  // A charging player is slowed to 2.5 pixels and stops dashing, except during a hop.
  if (!(state(p) & PLY_HOP)) ACTwordRef(p, PLY_SPEED / 4) = 0x28000, state(p) &= ~PLY_DASHRUN;
  if (c == 25) chargeSound(150);
  if (c <= 88) ember(p, 0);
  if (c == 88) {
    chargeSound(200);
    for (int i = 0; i < 16; i++) {
      ActRecord* f = EFFpuff(3);
      if (!f) break;
      f->blend = 192 - int32_t(UTLrand(64));
      f->pos[0] = p->pos[0] + spread(UTLrand(256), PX / 16);
      f->pos[1] = p->pos[1] + spread(UTLrand(256), PX / 16);
      f->pos[2] = p->pos[2] + int32_t(UTLrand(256)) * (PX / 8);
      f->vel[0] = spread(UTLrand(256), PX / 32);
      f->vel[1] = spread(UTLrand(256), PX / 32);
      f->vel[2] = (int32_t(UTLrand(256)) + 256) * (PX / 64);
      f->scaleX = f->scaleY = PX / 4 + Fixed16(UTLrand(65536) / 2);
      ACTwordRef(f, EFFB_AGE / 4) = 35 + int32_t(UTLrand(15));
    }
    // Reaching 88 costs 1 MP once; an amount of 1 or less ends at 0, never below.
    gv(GV_MP) = gv(GV_MP) >= 2 ? gv(GV_MP) - 1 : 0;
  }
  if (c > 88) ember(p, 2);
}

// The charge counter while the button is held; whether a finished charge was released.
bool charge(ActRecord* p, int hand) {
  const Hand& h = kHands[hand];
  const Hand& o = kHands[1 - hand];
  int32_t& ctl = gv(GV_CONTROL);
  // Counting needs the hand's control bit as well as the button. The first held call without the
  // bit falls through to the end, which sets it, so counting begins on a later call.
  if ((padHeld & h.button) && (ctl & h.chargeBit)) {
    if (ACTwordRef(p, PLY_CHARGE / 4) < 255) ACTwordRef(p, PLY_CHARGE / 4)++;
    uint32_t other = category(held(1 - hand));
    // If the other hand also holds its button with a weapon or tool, the count starts over.
    if ((padHeld & o.button) && (other == 0x100 || other == 0x200 || other == 0x800)) {
      ACTwordRef(p, PLY_CHARGE / 4) = 0;
      ctl = (ctl | h.chargeBit) ^ o.chargeBit;
    }
    return false;
  }
  // 90 is the shortest finished charge, just past the burst at 88; letting go at 89 gives nothing.
  bool released = ACTwordRef(p, PLY_CHARGE / 4) >= 90;
  if (released) setStep(p, 4);
  ACTwordRef(p, PLY_CHARGE / 4) = 0;
  // The or sets this hand's bit and the xor flips the other's: for hand 0, 8 becomes 4.
  ctl = (ctl | h.chargeBit) ^ o.chargeBit;
  return released;
}

// The 16 sparks of a charged attack and its burst when there is MP.
void chargedAttack(ActRecord* p, const ItemRecord* r) {
  int f = ACTwordRef(p, PLY_FACING / 4) & 3;
  for (int i = 0; i < 16; i++) {
    ActRecord* s = EFFspark(1);
    if (!s) break;
    s->pos[0] = p->pos[0], s->pos[1] = p->pos[1] - 16 * PX, s->pos[2] = p->pos[2] + 48 * PX;
    ACTwordRef(s, EFFB_AGE / 4) = 30 + int32_t(UTLrand(15));
    // The sparks fly along the axis the player faces, both ways: x for right and left, y for up
    // and down.
    s->vel[f & 1 ? 0 : 1] = spread(UTLrand(256), PX / 32);
  }
  // MP is only tested here, not spent; the cost was taken while charging.
  if (gv(GV_MP) != 0) startObject(ATKchargeBurst(), p, r, 0, 0, 0);
}

// A worn-out weapon breaks on its use.
void breakIfWorn(ActRecord* p, int hand, ItemRecord* r) {
  if (r->dur != 0) return;
  PLYbreakEmbers(p);
  EFFbanner(5);
  SFXplaySE(64);
  // The clear reads the index out of the slot, so it must come before the slot is set to -1. The
  // record is empty afterwards, which is why callers make this their last step.
  ITMclear(gv(kHands[hand].slot));
  gv(kHands[hand].slot) = -1;
  ITMapplyEquipment();
}

// Runs a chain of strikes whose position is kept in the step bits: 0, 1, 2, then 3, which has no
// row and so starts nothing. Commands 1 and 2 and a dash branch off to the stronger rows 8 and 4,
// and a released charge takes row 0x10.
void comboWeapon(ActRecord* p, int hand, int command, ItemRecord* r) {
  const Hand& h = kHands[hand];
  int32_t t = r->wait;
  // Called before the early return, because the charge has to be counted and released on calls
  // without a fresh press too.
  bool released = charge(p, hand);
  bool pressed = padPressed & h.button, buffered = state(p) & h.buffered;
  if (!pressed && !buffered && !released) return;
  uint32_t n = 0x10;
  // A press or a buffered press goes before a released charge and replaces row 0x10.
  if (pressed || buffered) {
    n = (state(p) >> 8) & 15;
    if (command == 2 && n == 0) n = 4, setStep(p, 0);
    else if (command == 2 && n == 2) n = 4, setStep(p, 4);
    // The step is stored as 8 so that a buffered strike keeps its kind on later calls, when the
    // command may be gone.
    if (command == 1 && n == 0) n = 8, setStep(p, 8);
    if ((state(p) & PLY_DASHRUN) && n == 0) {
      n = 4, setStep(p, 4);
      // Only near the ground does the strike end the dash; in the air the speed is kept.
      if (ACTwordRef(p, PLY_AIR / 4) < 2) ACTwordRef(p, PLY_SPEED / 4) = 0x28000, state(p) &= ~PLY_DASHRUN;
    }
  }
  struct Step {
    uint32_t n;
    int kind;
    int32_t lock, delay;
    uint32_t next;
  };
  // Times derive from the item's wait t. With t = 20 the first two strikes lock for 20 frames with
  // delay 5, the stronger ones for 100 >> 2 = 25 with delay 100 >> 4 = 6, and the charged one for
  // 20 with delay 2.
  const Step steps[] = {{0, 0, t, t >> 2, 1},
                        {1, 1, t, t >> 2, 2},
                        {2, 2, (5 * t) >> 2, (5 * t) >> 4, 3},
                        {4, 3, (5 * t) >> 2, (5 * t) >> 4, 3},
                        {8, 4, (5 * t) >> 2, (5 * t) >> 4, 3},
                        {0x10, 5, t, t >> 3, 3}};
  for (const Step& s : steps) {
    if (s.n != n) continue;
    // The opening strike needs the lock run out; the others may start in its last four frames,
    // which lets the chain flow.
    bool allowed = n == 0 ? ACTwordRef(p, PLY_LOCK / 4) == 0 : ACTwordRef(p, PLY_LOCK / 4) < 5;
    if (!allowed) {
      state(p) |= h.buffered;
      break;
    }
    if (n == 0x10) chargedAttack(p, r);
    startObject(ATKcomboStrike(), p, r, s.delay, s.lock, s.kind);
    timers(p, s.lock, s.delay);
    setStep(p, s.next);
    state(p) &= ~h.buffered;
  }
  breakIfWorn(p, hand, r);
}

// Like the combo weapon it strikes by press, buffer or charge, but there is no early chaining: the
// lock must be 0. It looks at the whole attack-kind byte, not just the step nibble.
void heavyWeapon(ActRecord* p, int hand, int command, ItemRecord* r) {
  const Hand& h = kHands[hand];
  int32_t t = r->wait;
  bool released = charge(p, hand);
  bool pressed = padPressed & h.button, buffered = state(p) & h.buffered;
  if (!pressed && !buffered && !released) return;
  uint32_t s = (state(p) >> 8) & 0xFF;
  uint32_t strike;
  if (released) {
    strike = 4;
  } else if (command == 1 && s == 0) {
    setBits(p, 0xF00, 0), state(p) |= 0x2000;
    strike = 2;
  } else if (command == 2 && s == 0) {
    setBits(p, 0xFF00, 0x2000);
    strike = 1;
  } else if (command == 1 || command == 2) {
    // In mid-attack the byte itself is the strike number. 1, 2 and 4 match a row; others, such as
    // 0x20 left by a strike, start nothing.
    strike = s;
  } else {
    setBits(p, 0xFF00, (s == 0 ? 0x20u : 0x01u) << 8);
    strike = 0;
  }
  struct Strike {
    uint32_t n;
    int kind;
    int32_t lock, delay;
  };
  // With t = 24 the plain strike locks for 24 frames with delay 8 - 3 = 5, the command strikes for
  // 30 with delay 7 - 3 = 4, and the charged one for 24 with delay 3.
  const Strike strikes[] = {{0, 8, t, t / 3 - t / 8},
                            {1, 9, (5 * t) >> 2, ((5 * t) >> 4) - ((5 * t) >> 5)},
                            {2, 10, (5 * t) >> 2, ((5 * t) >> 4) - ((5 * t) >> 5)},
                            {4, 11, t, t >> 3}};
  for (const Strike& k : strikes) {
    if (k.n != strike) continue;
    if (ACTwordRef(p, PLY_LOCK / 4) != 0) {
      // Keeps the press for a later call, once the lock has run out.
      state(p) |= h.buffered;
      break;
    }
    if (k.kind == 11) chargedAttack(p, r);
    startObject(ATKheavyStrike(), p, r, k.delay, k.lock, k.kind);
    timers(p, k.lock, k.delay);
    setBits(p, 0xFF00, 0x2000);
    state(p) &= ~h.buffered;
  }
  breakIfWorn(p, hand, r);
}

// Does not look at the pad: being called with no lock is enough to raise the guard. The state bit
// and the control bit go together, as the damage callback needs the first to guard and the second
// to know whose shield wears.
void shield(ActRecord* p, int hand, ItemRecord* r) {
  const Hand& h = kHands[hand];
  if (ACTwordRef(p, PLY_LOCK / 4) == 0) {
    startObject(ATKguard(), p, r, 0, 0, 0);
    state(p) |= PLY_GUARD;
    gv(GV_CONTROL) |= h.guardBit;
  }
  if (r->dur == 0) {  // a worn-out shield vanishes without a word
    ITMclear(gv(h.slot));
    gv(h.slot) = -1;
    ITMapplyEquipment();
  }
  state(p) &= ~h.buffered;
}

void placeAbove(ActRecord* a, const ActRecord* p, int px) {
  // The null test lets the spells pass on a failed object unchecked.
  if (a) a->pos[0] = p->pos[0], a->pos[1] = p->pos[1], a->pos[2] = p->pos[2] + px * PX;
}

void spell(ActRecord* p, int hand, ItemRecord* r) {
  const Hand& h = kHands[hand];
  if (!(padPressed & h.button)) return;  // a buffered use without a press does nothing
  // Under a lock the press is remembered, but it still takes a new press to cast.
  if (ACTwordRef(p, PLY_LOCK / 4) != 0) {
    state(p) |= h.buffered;
    return;
  }
  int32_t t = r->wait;
  int facing = ACTwordRef(p, PLY_FACING / 4) & 3;
  int32_t& mp = gv(GV_MP);
  switch (r->code & 0xFF) {
    case 0: {
      // The price is a share of the base maximum MP that falls with the level down to 20 %. At
      // level 10 with 40 MP it is 45 * 40 / 100 = 18; from level 60 on the share stays at 20 %.
      int32_t cost = std::max(20, 50 - gv(GV_LEVEL) / 2) * gv(GV_BASE_MAX_MP) / 100;
      if (mp < cost) return;
      mp -= cost;
      spellSound();
      EFFdelayedSound(13, 20);
      EFFhealAura(p);
      if (ActRecord* a = EFFhealAura(p)) ACTwordRef(a, 296 / 4) = 0x8000, ACTwordRef(a, 304 / 4) = 0x500;
      // Restores half the maximum HP, capped at the maximum.
      gv(GV_HP) = std::min(gv(GV_HP) + gv(GV_MAX_HP) / 2, gv(GV_MAX_HP));
      ACTwordRef(p, PLY_INVULN / 4) = 45;
      ACTwordRef(p, PLY_EFFECTS / 4) |= 4;
      timers(p, t, t / 2);
      setBits(p, 0xFF00, 0x8000);
      break;
    }
    case 1: {
      if (mp < 5) return;
      mp -= 5;
      SFXplaySE(28);
      ActRecord* b = startObject(ATKflameBolt(facing), p, r, t / 2, t, 2);
      placeAbove(b, p, 32);
      timers(p, t, t / 2);
      setBits(p, 0xFF00, 0x4000);
      break;
    }
    case 2: {
      if (mp < 5) return;
      mp -= 5;
      spellSound();
      EFFdelayedSound(9, 20);
      ActRecord* s = startObject(ATKiceSpray(facing), p, r, t / 2, t, 0);
      placeAbove(s, p, 32);
      timers(p, t, t / 2);
      setBits(p, 0xFF00, 0x4000);
      break;
    }
    // Uses fixed times in place of the item's wait and takes no MP here.
    case 3:
      SFXplaySE(28);
      SCRfade(0x18000, PX, 2, 0);
      startObject(ATKthunderBeam(facing), p, r, 0, 0, 0);
      ACTwordRef(p, PLY_LOCK / 4) = 30, ACTwordRef(p, PLY_LAG / 4) = 25;
      setBits(p, 0xFF00, 0x4000);
      break;
    default:
      return;
  }
  // Stops the caster on the ground only, so a spell cast in the air keeps its drift. Spells
  // refused for want of MP have returned before this.
  if (ACTwordRef(p, PLY_AIR / 4) == 0) p->vel[0] = p->vel[1] = 0;
  state(p) &= ~h.buffered;
}

void dropCharge(ActRecord* p) {
  ACTwordRef(p, PLY_CHARGE / 4) = 0;
  // 12 is the charge bits of both hands together, 4 and 8.
  gv(GV_CONTROL) &= ~12;
}

// The probe boxes ahead of the player by facing: offsets and sizes.
struct Probe {
  int dx, dy;
  int32_t size[3];
};

void tool(ActRecord* p, int hand, int command, ItemRecord* r) {
  const Hand& h = kHands[hand];
  bool pressed = padPressed & h.button, buffered = state(p) & h.buffered;
  int32_t t = r->wait;
  int f = ACTwordRef(p, PLY_FACING / 4) & 3;
  switch (r->code & 0xFF) {
    case 0:  // jump
      // A buffered jump counts only while the button is still down.
      if (!pressed && !(buffered && (padHeld & h.button))) return;
      // Allows a few frames after leaving the ground, but not while rising or during the lock of a
      // lift.
      if (ACTwordRef(p, PLY_AIR / 4) < 3 && p->vel[2] < 1 && !((state(p) & PLY_LIFTING) && ACTwordRef(p, PLY_LOCK / 4) >= 1)) {
        // The floor must lie within 3 pixels of the feet; the difference is taken in 64 bits so
        // that distant heights cannot overflow.
        if (std::abs(int64_t(MAPwallUnder(p->pos, p->size, p)) - p->pos[2]) < 3 * PX) {
          p->vel[2] = 12 * PX;
          ACTwordRef(p, PLY_AIR / 4) = 1;
          state(p) &= ~h.buffered;
          SFXplaySE(0x2C);
        }
      } else if (pressed) {
        state(p) |= h.buffered;
      }
      return;
    case 1:  // smash
      if (!pressed || ACTwordRef(p, PLY_LOCK / 4) != 0) return;
      startObject(ATKsmash(), p, r, t / 2, t, 0);
      timers(p, t, t / 2);
      ACTwordRef(p, PLY_CHARGE / 4) = 0;
      setStep(p, 1);
      gv(GV_CONTROL) &= ~12;
      return;
    case 2: {  // bombs
      if (!pressed || ACTwordRef(p, PLY_LOCK / 4) != 0 || r->dur < 1) return;
      // Durability serves as the number of bombs left.
      r->dur--;
      // Starts as a bomb that is set down, kind 1; a held direction turns it into a thrown one,
      // kind 0.
      ActRecord* b = startObject(ATKbomb(), p, r, t / 4, t, 1);
      placeAbove(b, p, 64);
      timers(p, t, t / 4);
      if (!b) return;
      int dx = (padHeld & kRight ? 1 : 0) - (padHeld & kLeft ? 1 : 0);
      int dy = (padHeld & kDown ? 1 : 0) - (padHeld & kUp ? 1 : 0);
      if (dx || dy) {
        // Diagonals use 4.5 pixels per axis, about 6.4 along the path, to stay close to the
        // straight throw's 6. Opposite keys cancel out.
        Fixed16 speed = dx && dy ? 0x48000 : 6 * PX;
        b->vel[0] = dx * speed, b->vel[1] = dy * speed, b->vel[2] = 12 * PX;
        ACTwordRef(b, ATK_KIND / 4) = 0;
        setStep(p, 1);
        // Without command 2 the throw has half the sideways speed, 3 pixels straight ahead, but
        // the same height.
        if (command != 2) b->vel[0] /= 2, b->vel[1] /= 2;
      } else {
        b->vel[0] = b->vel[1] = 0, b->vel[2] = 2 * PX;
      }
      return;
    }
    case 3: {  // push
      if (!pressed || ACTwordRef(p, PLY_AIR / 4) > 2 || ACTwordRef(p, PLY_LOCK / 4) != 0) return;
      static const Probe kPush[4] = {{0, -42, {6, 8, 32}}, {20, -14, {8, 6, 32}}, {0, 4, {6, 8, 32}}, {-26, -14, {8, 6, 32}}};
      Fixed16 at[3] = {p->pos[0] + kPush[f].dx * PX, p->pos[1] + kPush[f].dy * PX, p->pos[2] + 24 * PX};
      MAPhitScan(at, kPush[f].size, p, 0x800);
      ActRecord* hits[8];
      int n = ATKtakeHits(p, hits);
      bool any = false;
      for (int i = 0; i < n; i++) {
        ActRecord* o = hits[i];
        // Passes over dead actors and those with nothing in the upper half of their kind.
        if (!ACTisLive(o) || !(o->kind & 0xFFFF0000u)) continue;
        any = true;
        o->contact |= 0x1000000u << f;
        Fixed16 c[3];
        ACTboxCentre(at, kPush[f].size, o->pos, o->size, c);
        EFFhitSparks(c, 3, (f & 1) + 1);
        if (!o->onDamage) continue;
        // The damage inputs must stand in the target's record before the call. The direction uses
        // the same bits 24-27 that the player's own callback decodes, 1 for up to 8 for left.
        o->hitInfo = 0, o->power = 1, o->result = int32_t((0x1000000u << f) | 0x800);
        ATKcall(o);
      }
      if (any) {
        SFXplaySE(0x41);
        if (f & 1) SCRshake(4, 0);
        else SCRshake(0, 4);
      }
      // The lock falls due even when nothing was hit.
      ACTwordRef(p, PLY_LOCK / 4) = ACTwordRef(p, PLY_LAG / 4) = 15, ACTwordRef(p, PLY_ATTACK_ANIM / 4) = 4;
      setStep(p, 4);
      dropCharge(p);
      return;
    }
    case 4: {  // throw the item
      if (!pressed || ACTwordRef(p, PLY_LOCK / 4) != 0) return;
      SFXplaySE(0x31);
      ActRecord* o = ATKthrownItem();
      if (o) {
        placeAbove(o, p, 32);
        o->vel[0] = kUnit[f][0] * 2 * PX, o->vel[1] = kUnit[f][1] * 2 * PX, o->vel[2] = 2 * PX;
        // The copy has to come before the clear below, which empties the record r points to.
        std::memcpy(o->stats, r, sizeof *r);
      }
      // The equipment's bonuses stay until they are next recomputed.
      ITMclear(gv(h.slot));
      gv(h.slot) = -1;
      return;
    }
    case 5: {  // lift
      if (!pressed || ACTwordRef(p, PLY_AIR / 4) > 2 || ACTwordRef(p, PLY_LOCK / 4) != 0 || (state(p) & (PLY_RELEASING | PLY_GUARD_PREV))) return;
      static const Probe kLift[4] = {{0, -42, {2, 8, 16}}, {20, -12, {8, 2, 16}}, {0, 4, {2, 8, 16}}, {-26, -12, {8, 2, 16}}};
      // Probes from the top down and takes the first object that qualifies, so the upper one of a
      // stack is lifted first.
      for (int z : {72, 40, 8}) {
        Fixed16 at[3] = {p->pos[0] + kLift[f].dx * PX, p->pos[1] + kLift[f].dy * PX, p->pos[2] + z * PX};
        MAPhitScan(at, kLift[f].size, p, 0x20);
        ActRecord* hits[8];
        int n = ATKtakeHits(p, hits);
        for (int i = 0; i < n; i++) {
          ActRecord* o = hits[i];
          if (!ACTisLive(o) || !(o->kind & 0xFFFF0000u) || (o->contact & 1)) continue;
          o->contact |= 0x1000000u << f;
          Fixed16 c[3];
          ACTboxCentre(at, kLift[f].size, o->pos, o->size, c);
          EFFhitSparks(c, 3, (f & 1) + 1);
          ACTwordRef(p, PLY_LIFTED / 4) = int32_t(ACTaddr(o));
          o->vel[0] = o->vel[1] = o->vel[2] = 0;
          ACTwordRef(o, PLY_EFFECTS / 4) |= 0x30;
          SFXplaySE(0x4B);
          ACTwordRef(p, PLY_LAG / 4) = ACTwordRef(p, PLY_LOCK / 4) = ACTwordRef(p, PLY_ATTACK_ANIM / 4) = 24;
          // Replaces the whole state word, which also drops a guard, a dash and buffered uses.
          state(p) = PLY_LIFTING;
          p->vel[0] = p->vel[1] = 0;
          dropCharge(p);
          return;
        }
      }
      return;
    }
    case 6:  // arrows
      if ((!pressed && !buffered) || ACTwordRef(p, PLY_LOCK / 4) != 0 || r->dur < 1) return;
      r->dur--;
      if (state(p) & 0xF0) return;  // stunned, grabbed or hopping: the arrow is spent
      startObject(ATKarrow(), p, r, t / 4, t, 0);
      timers(p, t, t / 4);
      setBits(p, 0xFF00, 0x800);
      state(p) &= ~h.buffered;
      dropCharge(p);
      return;
    default:
      return;
  }
}

}  // namespace

// Any hand but 0 and 1 is turned away before it can index the table. Command 1 or 2 selects
// special strikes and the longer bomb throw.
void PLYattack(ActRecord* p, int hand, int command) {
  if (hand < 0 || hand > 1) return;
  chargeEffects(p);
  ItemRecord* r = held(hand);
  uint32_t cat = category(r);
  // Only the two weapon categories can charge. Without this, changing to another item would leave
  // the counter and the control bit standing.
  if (cat != 0x100 && cat != 0x200 && (gv(GV_CONTROL) & kHands[hand].chargeBit)) {
    ACTwordRef(p, PLY_CHARGE / 4) = 0;
    gv(GV_CONTROL) &= ~kHands[hand].chargeBit;
  }
  switch (cat) {
    case 0x100: comboWeapon(p, hand, command, r); break;
    case 0x200: heavyWeapon(p, hand, command, r); break;
    case 0x400: shield(p, hand, r); break;
    case 0x700: spell(p, hand, r); break;
    case 0x800: tool(p, hand, command, r); break;
    default: break;  // an empty hand, and categories without a use (0x300 among them)
  }
}
