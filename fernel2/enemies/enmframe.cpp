/*
 * Gives enemies a common frame and the movement, damage, contact and animation steps that fill it.
 * ENMrunFrame runs the prologue, the enemy's own mode function, the animation and the epilogue,
 * and stops at once when the actor is gone. State passes between the steps through the actor's
 * words: damage sets the flinch and knock, ENMmoveWith spends the knock, and ENMflinchStep turns
 * the flinch into the animation bit that ENMcontactBlow reads. Contact bits gather from one
 * epilogue to the next prologue, which extracts the new ones.
 */
#include "fernel2/enemies/enmframe.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

Fixed16* vec(ActRecord* a, int word) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, word)); }


// The links the followers keep, by the follower's record: the follower's own life
// (a record used again forgets them), the word, what it named and that actor's life.
struct Link {
  uint32_t self, word, addr, serial;
};
constexpr uint32_t LINK_RECORDS = 4000, LINKS = 6;
Link gLinks[LINK_RECORDS][LINKS];

Link* linksOf(const ActRecord* a) {
  uint32_t addr = ACTaddr(a), size = ACTbuild().recordSize;
  if (!addr || !size) return nullptr;
  // An address below the base wraps to a huge index and is refused by the range test as well.
  uint32_t i = (addr - SPC_TASK_BASE) / size;
  return i < LINK_RECORDS ? gLinks[i] : nullptr;
}

}  // namespace

int32_t ENMknockSpeed(uint32_t x, bool light) {
  // The later test wins; no speed bit is the same 6 in both scales.
  int32_t s = 6;
  // With bits 8 and 1 both set, the heavy scale first takes 16 and then ends at 10.
  if (x & 8) s = light ? 12 : 16;
  if (x & 2) s = light ? 10 : 12;
  if (x & 1) s = light ? 8 : 10;
  if (x & 16) s = light ? 2 : 4;
  return s;
}

// With a share of 4 and defence 12, power 20 gives 20 + 8 / 4 = 22 and power 6 gives 36 / 12 = 3.
// The zero test keeps a negative power from dividing by a defence of 0.
int32_t ENMweigh(int32_t p, int32_t d, int32_t share) { return p >= d ? p + (p - d) / share : d ? p * p / d : p; }

// ENMmoveWith calls this twice a frame, so the count can rise by two; a second move that returns
// false clears it.
void ENMmoveCounted(ActRecord* a, const Fixed16* by) {
  if (MAPmove(a->pos, by, a->size, a))
    ACTwordRef(a, ENM_AIR)++;
  else
    ACTwordRef(a, ENM_AIR) = 0;
}

ActRecord* ENMcreate(const EnmSpawnSettings& s, const Fixed16* pos, int argument) {
  ActRecord* a = ACTcreate(s.exec, s.list);
  if (!a) return nullptr;
  a->flags = 0x20000000;
  a->attr = 0x04030032;
  a->draw = 0;
  a->chr = 0;
  for (int i = 0; i < 3; i++) a->pos[i] = pos[i];
  if (s.argumentIsFacing) ACTwordRef(a, ENM_FACING) = argument;
  // A random start keeps enemies spawned together from swaying in step.
  ACTwordRef(a, ENM_PHASE) = int32_t(UTLrand(65535));
  for (int i = 0; i < 3; i++) a->size[i] = s.box[i];
  a->vulnMask = s.vulnerable;
  a->onDamage = SPCfuncId(s.onDamage);
  ACTwordRef(a, ENM_ANIM_BITS) = s.animBits;
  ACTwordRef(a, ENM_MODE) = s.mode;
  return a;
}

bool ENMrunScript(ActRecord* a) {
  if (!a->pc) return true;
  uint32_t serial = ACTserial(a);
  GSQstep(a);
  // The script may delete the actor and its record may be taken again, so both the serial and the
  // exec are checked.
  return ACTserial(a) == serial && a->exec != 0;
}

void ENMdebugMode(const ActRecord* a, bool withAnimBits) {
  const int32_t x = a->scrX >> 16, y = (a->scrY >> 16) - 60;
  UTLprintHex2(x, y, uint32_t(ACTwordRef(a, ENM_MODE)));
  if (withAnimBits) UTLprintHex2(x + 20, y, uint32_t(ACTwordRef(a, ENM_ANIM_BITS)));
}

EnmFrameStep ENMprologue(ActRecord* a, const EnmPrologue& spec, ActRecord** target, int32_t* p) {
  ActRecord* player = PLYfind();
  *target = player ? player : a;
  ENMdebugMode(a, spec.printAnimBits);
  // The edges and the hold mode come before the freeze test, so they are kept up in paused frames
  // too.
  ENMhitEdges(a);
  if (spec.holdMode >= 0) ENMholdMode(a, spec.holdMode);
  *p = 0;
  if (ACTisFrozen(a)) return ENM_FRAME_PAUSED;
  // The phase wraps at 0x10000 and is folded into a triangle for the caller: 0x4000 stays 0x4000,
  // and 0xC000 comes back down to 0x4000.
  uint32_t phase = (uint32_t(ACTwordRef(a, ENM_PHASE)) + uint32_t(spec.phaseStep)) & 0xFFFF;
  ACTwordRef(a, ENM_PHASE) = int32_t(phase);
  *p = int32_t(phase <= 0x7FFF ? phase : 0x10000 - phase);
  const int32_t mode = ACTwordRef(a, ENM_MODE);
  // A zero mask lets death interrupt whatever mode is running; otherwise bit n admits mode n, and
  // the range test keeps the shift valid. The timer is held at 0 for as long as this matches.
  if (ENMhp(a) == 0 && (spec.dyingFrom == 0 || (mode >= 0 && mode < 32 && (spec.dyingFrom >> mode & 1))))
    ACTwordRef(a, ENM_MODE) = spec.dyingMode, ACTwordRef(a, ENM_MODE_TIMER) = 0;
  // The frame that brings the count to 0 runs normally, so a hold of 3 skips two frames.
  if (spec.holds && ACTwordRef(a, ENM_HOLD) > 0 && --ACTwordRef(a, ENM_HOLD) != 0) return ENM_FRAME_HELD;
  return ENMrunScript(a) ? ENM_FRAME_RUN : ENM_FRAME_GONE;
}

// A paused frame gets the epilogue alone, while a held one skips the modes but still animates and
// lets the shake die down.
void ENMrunFrame(ActRecord* a, const EnmPrologue& spec, EnmModesFn modes, void (*animate)(ActRecord* a)) {
  ActRecord* target;
  int32_t p;
  switch (ENMprologue(a, spec, &target, &p)) {
    case ENM_FRAME_GONE: return;
    case ENM_FRAME_PAUSED: ENMepilogue(a); return;
    case ENM_FRAME_RUN:
      if (!modes(a, target, p)) return;
      break;
    case ENM_FRAME_HELD: break;
  }
  animate(a);
  ENMshakeDecay(a);
  ENMepilogue(a);
}

void ENMholdMode(ActRecord* a, int32_t holdMode) {
  if (gsqGame.vars[GV_ENM_FLAGS] & GV_ENM_HOLD_BIT)
    ACTwordRef(a, ENM_MODE) = holdMode;
  else if (ACTwordRef(a, ENM_MODE) == holdMode)
    ACTwordRef(a, ENM_MODE) = 0;
}

void ENMlandBounce(ActRecord* a) {
  // Landing at 2 px a frame bounces at 0.5; landing at 0.75 would give 0.1875, below a quarter
  // pixel, and stops.
  a->vel[2] = -(a->vel[2] / 4);
  if (a->vel[2] > -0x4000 && a->vel[2] < 0x4000) a->vel[2] = 0;
}

bool ENMmove(ActRecord* a, Fixed16 gravity, EnmLandFn land) { return ENMmoveWith(a, {gravity, land, false, nullptr}); }

bool ENMmoveWith(ActRecord* a, const EnmMoveRule& rule) {
  const Fixed16 gravity = rule.gravity;
  const EnmLandFn land = rule.land;
  Fixed16 pos[3], vel[3];
  // Taken before the script runs, so that its changes count in the movement reported to
  // passengers.
  for (int i = 0; i < 3; i++) pos[i] = a->pos[i], vel[i] = a->vel[i];
  if (!ENMrunScript(a)) return false;
  Fixed16* carry = vec(a, ENM_CARRY);
  Fixed16* knock = vec(a, ENM_KNOCK);
  Fixed16* moved = vec(a, ENM_MOVED);
  // The carry was gathered last frame from platforms and side pushes; its vertical part is not
  // applied.
  const Fixed16 byCarry[3] = {carry[0], carry[1], 0};
  ENMmoveCounted(a, byCarry);
  const bool knockOnly = rule.knockOnlyWhenFlinching && ACTwordRef(a, ENM_FLINCH) != 0;
  Fixed16 step[3];
  // The sums are unsigned so that extreme values wrap instead of overflowing a signed type.
  for (int i = 0; i < 3; i++) step[i] = Fixed16((knockOnly ? 0 : uint32_t(a->vel[i])) + uint32_t(knock[i]));
  ENMmoveCounted(a, step);
  for (int i = 0; i < 3; i++) {
    // Passengers receive the distance moved plus the change in velocity since the start of the
    // frame. While only the knock moves the actor, that change is left out.
    const uint32_t turned = knockOnly ? 0 : uint32_t(a->vel[i]) - uint32_t(vel[i]);
    moved[i] = Fixed16(uint32_t(a->pos[i]) - uint32_t(pos[i]) + turned);
    carry[i] = 0;
  }
  if (rule.afterMoved) rule.afterMoved(a, pos, vel);
  // Solid objects: resting on one ends the fall; sinking into one lifts the box out,
  // never below the ground. Side pushes are left in the carry.
  int32_t r = MAPstandOnObjects(a);
  if (r == 0)
    ACTwordRef(a, ENM_AIR) = 0;
  else if (r > 0)
    a->pos[2] = std::max(Fixed16(a->pos[2] - r), MAPgroundUnder(a->pos, a->size, a));
  // The platform's movement is added to the side pushes already in the carry, and both are spent
  // next frame.
  if (ActRecord* on = MAPfindPlatform(a->pos, a->size, a, nullptr)) {
    MAPaddPassenger(a, on);
    on->contact |= 2;
    const Fixed16* carried = vec(on, ENM_MOVED);
    for (int i = 0; i < 3; i++) carry[i] = Fixed16(uint32_t(carried[i]) + uint32_t(carry[i]));
  } else if (ActRecord* old = MAPplatformOf(a)) {
    MAPremovePassenger(a, old);
  }
  // Gravity follows the move, so it acts from the next frame. The landing function runs in each
  // frame spent at or below the ground, not just on touchdown, and must bear repeating.
  if (a->pos[2] > MAPgroundUnder(a->pos, a->size, a))
    a->vel[2] = std::max(Fixed16(a->vel[2] - gravity), rule.terminal);
  else if (land)
    land(a);
  // A knock of 8 px goes on as 6 and 4.5, about 32 px in total. A hold of 1 spares this frame's
  // decay because it is lowered afterwards.
  if (ACTwordRef(a, ENM_KNOCK_HOLD) == 0)
    for (int i = 0; i < 3; i++) knock[i] = Fixed16(int64_t(knock[i]) * 75 / 100);
  if (ACTwordRef(a, ENM_KNOCK_HOLD) > 0) ACTwordRef(a, ENM_KNOCK_HOLD)--;
  return true;
}

void ENMlink(ActRecord* follower, int word, const ActRecord* target) {
  uint32_t* w = ACTword(follower, word);
  if (!w) return;
  *w = target ? ACTaddr(target) : 0;
  Link* links = linksOf(follower);
  if (!links) return;
  const uint32_t self = ACTserial(follower);
  Link* free = nullptr;
  for (uint32_t i = 0; i < LINKS; i++) {
    Link& l = links[i];
    // An entry for the same word is reused; failing that, the first one left by another life of
    // this record. With six other words linked, the address is still stored but no serial is kept.
    if (l.self == self && l.word == uint32_t(word)) {
      free = &l;
      break;
    }
    if (!free && l.self != self) free = &l;
  }
  if (free) *free = {self, uint32_t(word), *w, target ? ACTserial(target) : 0};
}

ActRecord* ENMfollowed(ActRecord* follower, int word) {
  uint32_t* w = ACTword(follower, word);
  if (!w || !*w) return nullptr;
  auto* t = static_cast<ActRecord*>(ACTrecord(*w));
  if (!t || !ACTisLive(t)) return nullptr;
  if (const Link* links = linksOf(follower)) {
    const uint32_t self = ACTserial(follower);
    for (uint32_t i = 0; i < LINKS; i++) {
      const Link& l = links[i];
      // The stored address must match too, so a word written directly is not judged by an old
      // link. A different serial means the record now holds another actor. With no entry, being
      // live is enough.
      if (l.self == self && l.word == uint32_t(word) && l.addr == *w) return ACTserial(t) == l.serial ? t : nullptr;
    }
  }
  return t;
}

ActRecord* ENMfollow(ActRecord* follower, int word, bool freeIfGone) {
  ActRecord* t = ENMfollowed(follower, word);
  // After a null with freeIfGone set, the follower itself is deleted and must not be used.
  if (!t && freeIfGone) ACTdelete(follower);
  return t;
}

// The highest set bit decides: 8 is -x, 4 is +y, 2 is +x, and 1 or 0 is -y. So 6 gives +y, and 15
// gives no direction.
void ENMdirection(uint32_t v, int32_t* dx, int32_t* dy) {
  v &= 15;
  *dx = 0, *dy = 0;
  if (v == 15) return;
  if (v >= 8)
    *dx = -1;
  else if (v >= 4)
    *dy = 1;
  else if (v >= 2)
    *dx = 1;
  else
    *dy = -1;
}

void ENMshakeByBlow(ActRecord* a, uint32_t bits) {
  int32_t sx, sy;
  ENMdirection(bits >> 4, &sx, &sy);
  if (sx)
    a->shake[1] = 0x80000;
  else
    a->shake[0] = 0x80000;
}

// Takes a blow from the actor's result, power and hitInfo, and answers in hitInfo: 0 for survived,
// 1 for killed, 16 for a push without damage. The incoming hitInfo carries the knock speed bits,
// so it is copied before being overwritten.
void ENMdamage(ActRecord* a, EnmDamageForm form) {
  // The Blinker's and the WallCrawler's forms have no push-only step.
  const bool pushless = form == ENM_DAMAGE_BLINKER || form == ENM_DAMAGE_CRAWLER;
  if (ENMhp(a) == 0) {
    if (pushless) a->hitInfo = 2;
    return;
  }
  const uint32_t b = uint32_t(a->result), x = a->hitInfo;
  const int32_t p = a->power, d = ENMdefence(a);
  int32_t dx, dy;
  ENMdirection(b >> 24, &dx, &dy);
  Fixed16* knock = reinterpret_cast<Fixed16*>(&ACTwordRef(a, ENM_KNOCK));
  // A push costs no HP and returns before the result is cleared; a power of 2 starts the knock at
  // 2 px a frame.
  if ((b & 0x100000) && !pushless) {
    ACTwordRef(a, ENM_FLINCH) = 20;
    a->vel[2] = 0x40000;
    knock[0] = dx * (p << 16), knock[1] = dy * (p << 16);
    a->hitInfo = 16;
    return;
  }
  const bool light = form == ENM_DAMAGE_LIGHT, armoured = form == ENM_DAMAGE_ARMOURED;
  // The armoured form takes blows at full power while it is in its mode 2.
  const bool fullPower = (x & 4) || (armoured && ACTwordRef(a, ENM_MODE) == 2);
  auto knockBy = [&](int32_t s) {
    ACTwordRef(a, ENM_FLINCH) = 20;
    // Armour still flinches but is not moved.
    if (armoured) s = 0;
    knock[0] = dx * (s << 16), knock[1] = dy * (s << 16);
  };
  int32_t damage;
  if (b & (0x300 | 0xC00 | 0x80)) {
    if (b & (0x300 | 0x80)) knockBy(ENMknockSpeed(x, light));
    // Coming second, this speed replaces the one chosen above.
    if (b & 0x800) knockBy(light ? 12 : 16);
    damage = fullPower ? p : ENMweigh(p, d, 4);
    if (form == ENM_DAMAGE_HALVED) damage = damage / 2 + 1;
  } else {
    // Without one of those bits, hitInfo itself is the damage.
    damage = int32_t(x);
  }
  const int32_t element = form == ENM_DAMAGE_BLINKER ? p / 2 : p;
  // The tests from here on run in rising priority: each match replaces the damage, lift and flinch
  // set before it, so 0x40 wins in a mixed blow. A negative flinch is counted up to 0 by
  // ENMflinchStep.
  if ((b & 0xF0000) && form != ENM_DAMAGE_NO_LIFT)
    damage = form == ENM_DAMAGE_HALVED ? 2 * p : element, a->vel[2] = 0x20000, ACTwordRef(a, ENM_FLINCH) = 20;
  if (b & 0xF000) damage = element, a->vel[2] = 0, ACTwordRef(a, ENM_FLINCH) = -30;
  if (b & 0x10) damage = p, a->vel[2] = 0, ACTwordRef(a, ENM_FLINCH) = -30;
  if (b & 0x40) {
    ACTwordRef(a, ENM_FLINCH) = -30, a->vel[2] = 0x80000;
    // With power 20 against defence 12 the standard form takes 20 + 8 / 2 = 24, the others 22
    // unless full power applies.
    damage = form == ENM_DAMAGE_STANDARD ? ENMweigh(p, d, 2) : fullPower ? p : ENMweigh(p, d, 4);
  }
  ENMshakeByBlow(a, b);
  if (damage < 1) damage = 1;
  // This follows the floor of 1, so armour outside mode 2 loses exactly 1 HP to whatever lacks
  // 0x40.
  if (armoured && !(b & 0x40) && ACTwordRef(a, ENM_MODE) != 2) damage = 1;
  uint32_t outcome = 0;
  // Damage equal to the remaining HP kills.
  if (ENMhp(a) > damage) {
    ENMsetHp(a, uint16_t(ENMhp(a) - damage));
  } else {
    ENMsetHp(a, 0);
    PLYkillReward(a);
    // The mask keeps the slot within eight counters, and the test keeps the count from going below
    // 0.
    int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(a, ENM_WORD_SLOT) & 7)];
    if (live > 0) live--;
    outcome = 1;
  }
  if (ActRecord* digits = EFFdamageDigits(damage)) {
    Fixed16 half = Fixed16(((UTLgetChrSize(a->chr) >> 16) << 16) / 2);
    digits->pos[0] = a->pos[0] + knock[0];
    digits->pos[1] = a->pos[1] + knock[1] - half;
    digits->pos[2] = a->pos[2];
    ACTwordRef(digits, 107) = 0x40000000;
  }
  a->result = 0;
  a->hitInfo = outcome;
}

void ENMdamageStandard(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_STANDARD); }
void ENMdamageDefence(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_DEFENCE); }
void ENMdamageLight(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_LIGHT); }
void ENMdamageNoLift(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_NO_LIFT); }
void ENMdamageArmoured(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_ARMOURED); }
void ENMdamageHalved(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_HALVED); }

void ENMshakeDecay(ActRecord* a) {
  for (int i = 0; i < 2; i++) {
    a->shake[i] = a->shake[i] * -75 / 100;
    if (a->shake[i] > -0x8000 && a->shake[i] < 0x8000) a->shake[i] = 0;
  }
}

// An attack of 64 gives 56 on the lowest roll and 71 on the highest.
int32_t ENMcontactPower(const ActRecord* a) { return (int32_t(UTLrand(32)) + 112) * ENMattack(a) / 128; }

bool ENMcontactBlow(ActRecord* a, ActRecord* player, int32_t pushPower, EnmPowerFn scale) {
  // The prologue passes the actor itself as target when there is no player.
  if (!player || player == a) return false;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return false;
  player->contact |= 0x300;
  if (!player->onDamage) return false;
  // Facing 2 gives 0x4000000, which ENMdirection reads from the top byte as +y.
  const uint32_t toward = 0x1000000u << (ACTwordRef(a, ENM_FACING) & 3);
  // A flinching enemy pushes without hurting. The fields must be filled before the handler is
  // called, since it receives the player's record alone.
  if (ACTwordRef(a, ENM_ANIM_BITS) & 0x10) {
    player->power = pushPower, player->hitInfo = 0, player->result = int32_t(toward | 0x100000);
  } else {
    player->power = ENMcontactPower(a);
    if (scale) player->power = scale(a, player->power);
    player->result = int32_t(toward | 0x300);
  }
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  SFXplaySE(29);
  return true;
}

void ENMdeathBurst(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  for (int i = 0; i < 16; i++) {
    ActRecord* d = EFFdustBurst();
    if (!d) continue;
    d->pos[0] = a->pos[0], d->pos[1] = a->pos[1], d->pos[2] = a->pos[2] + 0x100000;
    d->draw = SPCfuncId<ActDrawFn>(ACTdrawHalf);
    d->blend = 128;
    // Random starting times keep the sixteen puffs from animating in step.
    ACTwordRef(d, ENM_MODE_TIMER) = int32_t(UTLrand(4));
  }
  // The actor is gone from here, so callers must leave its frame at once.
  ACTdelete(a);
}

void ENMhitEdges(ActRecord* a) {
  // With 0x300 touching now and 0x100 last frame, 0x200 is new.
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
}

void ENManimStep(ActRecord* a, const uint32_t* table, uint32_t words, int32_t set) {
  constexpr int SET = 124, SET_PREV = 125, ENTRY = 20;
  ACTwordRef(a, SET) = set;
  if (set != ACTwordRef(a, SET_PREV)) a->animCtl = 1;
  // Entries are 20 words long, four facings to a set: facing 2 of set 3 starts at 20 * 14 = 280. A
  // start beyond the table skips the animation, and a short last entry is passed at its true
  // length.
  uint32_t at = uint32_t(ENTRY * ((ACTwordRef(a, ENM_FACING) & 3) + 4 * set));
  if (at < words) ACTanimate(a, table + at, words - at < ENTRY ? words - at : ENTRY);
  ACTwordRef(a, SET_PREV) = set;
}

int32_t ENManimSetOf(const ActRecord* a, const EnmAnimChoice* choices, int count) {
  // The bits must match exactly; with no match the set in the actor's word is kept.
  for (int i = 0; i < count; i++)
    if (choices[i].bits == ACTwordRef(a, ENM_ANIM_BITS)) return choices[i].set;
  return ACTwordRef(a, ENM_ANIM_SET);
}

void ENMepilogue(ActRecord* a) {
  if (ActRecord* s = EFFshadow(0)) {
    s->parent = ACTaddr(a);
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
  }
  MAPdebugPos(a);
  // Cleared last, so touches made by actors running later are still there for the next prologue.
  a->contact = 0;
}

// Counts toward 0 from either side and reports the flinch while it lasts: 20 gives 19 true frames,
// and the twentieth clears the bit. While it lasts, other animation bits are overwritten, so a
// mode must set its own beforehand.
bool ENMflinchStep(ActRecord* a) {
  int32_t& f = ACTwordRef(a, ENM_FLINCH);
  if (f > 0) f--;
  if (f < 0) f++;
  if (f == 0) {
    ACTwordRef(a, ENM_ANIM_BITS) &= ~0x10;
    return false;
  }
  ACTwordRef(a, ENM_ANIM_BITS) = 0x10;
  return true;
}

void ENMvelocityAlong(ActRecord* a, int facing, Fixed16 speed) {
  static const int32_t DIR[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  a->vel[0] = DIR[facing & 3][0] * speed, a->vel[1] = DIR[facing & 3][1] * speed;
}

void ENMdampXY(ActRecord* a, int32_t num) {
  // The division rounds toward 0, so repeated damping brings a slow speed to a full stop.
  for (int i = 0; i < 2; i++) a->vel[i] = Fixed16(int64_t(a->vel[i]) * num / 100);
}
