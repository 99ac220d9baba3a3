/*
 * Runs the Caster from spawn to death, with its state kept in the words of its actor record. Each
 * frame ENMcasterExec finds the player and calls frame(), which runs the script, acts by mode,
 * moves, deals contact blows and picks the cel. While active, choose() steps through an attack
 * cycle picked by the share of HP lost, and each attack returns to it when its timer ends.
 * ENMcasterHit changes the mode from outside the frame: it floors the Caster, adds up the damage
 * that choose() later reads through ENMcasterPercent, and marks the kill that the next unfrozen
 * frame carries out.
 */
#include "fernel2/enemies/enmcaster.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmdekuparts.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

// Signed on purpose: callers subtract from the result, and rnd(256) - 128 would wrap if it stayed
// unsigned.
int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t GIMMICK = 56u << 16;
constexpr uint32_t SOLID = 0x30000000;
constexpr uint32_t VULNERABLE = 0xFF740;
constexpr int EMBER_SET = 167, EMBER_DIV = 74;

// The attack cycles; R (-1) is 4 or 8 by chance.
constexpr int32_t R = -1;
// The entries are states of mode 0. A 0 is CST_CHOOSE itself, which spends a frame and steps on to
// the next entry. The lengths 6, 9 and 12 are written out again in choose() and must change with
// the tables.
constexpr int32_t CYCLE_A[] = {0, 1, 0, 4, 0, 8};
constexpr int32_t CYCLE_B[] = {0, 1, 0, 8, 0, 4, 8, 0, 4};
constexpr int32_t CYCLE_C[] = {1, 12, R, 16, 1, 4, R, 12, 1, 8, 16, 12};

Fixed16* home(ActRecord* a) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, CST_HOME)); }
// Each point takes two words, x and y, so the three corners fill words 175 to 180.
Fixed16* point(ActRecord* a, int k) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, CST_POINTS + 2 * k)); }
Fixed16* carry(ActRecord* a) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, ENM_CARRY)); }

// A point about home: up to 256 px across and 160 px deep.
void aboutHome(ActRecord* a, Fixed16* out) {
  // One step of the draw is 2 px across and 1.25 px deep, giving -256 to 254 px and -160 to 158.75
  // px.
  out[0] = home(a)[0] + ((rnd(256) - 128) << 17);
  out[1] = home(a)[1] + (rnd(256) - 128) * 0x14000;
}

// Sets, not adds, a 24th of the height still missing, so the approach slows as it nears home: 48
// px too low gives 2 px up this frame.
void heightCorrection(ActRecord* a) { carry(a)[2] = (home(a)[2] - a->pos[2]) / 24; }

void halveXY(ActRecord* a) { a->vel[0] /= 2, a->vel[1] /= 2; }

// Toward a target that sweeps about home on two angles, 1/16 px a frame a frame.
void circle(ActRecord* a) {
  // The angles wrap at 65536, after about 468 and 364 frames. As their steps differ, the target
  // does not repeat the same round each time.
  const uint32_t a1 = uint32_t(ACTwordRef(a, CST_ANGLE1) = (ACTwordRef(a, CST_ANGLE1) + 140) & 0xFFFF);
  const uint32_t a2 = uint32_t(ACTwordRef(a, CST_ANGLE2) = (ACTwordRef(a, CST_ANGLE2) + 180) & 0xFFFF);
  // Both factors are divided before they are multiplied, which keeps the product within 32 bits.
  // At most it is 3276 * 4096, about 205 px from home; a negative r puts the target on the
  // opposite side.
  const int32_t r = MTHsin(a2) / 20;
  const Fixed16 target[2] = {home(a)[0] + r * (MTHcos(a1) / 16), home(a)[1] + r * (MTHsin(a1) / 16)};
  for (int k = 0; k < 2; k++) {
    Fixed16& v = a->vel[k];
    if (a->pos[k] > target[k]) v -= 0x1000;
    if (a->pos[k] < target[k]) v += 0x1000;
    v = std::clamp(v, -2 * PX, 2 * PX);
  }
}

// Home at up to 8 px a frame; true within 4 px of it.
bool goHome(ActRecord* a) {
  ACTwordRef(a, CST_ROW) = 3;
  heightCorrection(a);
  // A 16th of the distance a frame, so the 8 px limit acts only beyond 128 px. The result is
  // judged on the position before this frame's move.
  for (int k = 0; k < 2; k++) a->vel[k] = std::clamp((home(a)[k] - a->pos[k]) / 16, -8 * PX, 8 * PX);
  return std::abs(home(a)[0] - a->pos[0]) < 4 * PX && std::abs(home(a)[1] - a->pos[1]) < 4 * PX;
}

// Shots are tied to the companion, not to the Caster itself. A null shot passes through, so
// callers need to test only once.
ActRecord* withCompanion(ActRecord* shot, ActRecord* a) {
  if (shot) ENMlink(shot, CST_COMPANION, ENMfollowed(a, CST_COMPANION));
  return shot;
}

void orbVolley(ActRecord* a) {
  // All three orbs are made at once and their delays set them 20 frames apart. If one cannot be
  // made, the volley stays short.
  for (int32_t delay : {5, 25, 45}) {
    ActRecord* o = withCompanion(ENMcasterOrb(a->pos), a);
    if (!o) break;
    ACTwordRef(o, CST_DELAY) = delay;
    ACTwordRef(o, CST_MODE) = CST_ORB_WAITING;
  }
}

void bolts(ActRecord* a, int count, bool aimed) {
  for (int k = 0; k < count; k++) {
    ActRecord* b = withCompanion(ENMcasterBolt(a->pos), a);
    if (!b) break;
    // Later bolts get longer counts: the fourth (k = 3) has an age of 90 and a delay of 60. The
    // offsets are -32 to 31 px in x and y and 32 to 95 px in z.
    ACTwordRef(b, CST_AGE) = 60 + 10 * k;
    ACTwordRef(b, CST_DELAY) = 20 * k;
    ACTwordRef(b, CST_OFFSET) = (rnd(64) - 32) * PX;
    ACTwordRef(b, CST_OFFSET + 1) = (rnd(64) - 32) * PX;
    ACTwordRef(b, CST_OFFSET + 2) = (32 + rnd(64)) * PX;
    if (aimed) aboutHome(a, reinterpret_cast<Fixed16*>(&ACTwordRef(b, CST_TARGET)));
  }
}

// An ember homing on `target` from an offset about (x, y) that narrows as t grows, at
// height z and `up` (+1 above, -1 below) 32 px and more.
void ember(const Fixed16* target, const Fixed16* from, Fixed16 z, int up, int32_t t) {
  ActRecord* e = EFFhomingEmber(target);
  if (!e) return;
  // 128 * 512 is 1 px, so the spread is 90 - t px to either side: 89 px on the first charging
  // frame, 30 px at t = 60. Callers keep t below 90.
  for (int k = 0; k < 2; k++) e->pos[k] = from[k] + Fixed16(int64_t(90 - t) * (rnd(256) - 128) * 512);
  e->pos[2] = z + up * (32 * PX + rnd(256) * t * 256);
  ACTwordRef(e, EMBER_SET) = 2;
  ACTwordRef(e, EMBER_DIV) = 4 + rnd(4);
  e->scaleX = e->scaleY = PX + rnd(65536);
}

// A one-frame sparkle of the ground shot's cels within 8 px of (x, y) at height z.
void sparkle(const ActRecord* a, const Fixed16* at, Fixed16 z, Fixed16 scale) {
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return;
  ACTwordRef(s, EFF_TIMER) = 1;
  s->flags = a->flags;
  s->attr = a->attr + 0x40000;
  s->draw = 0;
  s->chr = ChrNo(GIMMICK | uint32_t(108 + rnd(8)));
  s->pos[0] = at[0] + (rnd(16) - 8) * PX, s->pos[1] = at[1] + (rnd(16) - 8) * PX, s->pos[2] = z;
  s->scaleX = s->scaleY = scale;
}

void chargeRing(ActRecord* a, int32_t t) {
  const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  const Fixed16 under[3] = {a->pos[0], a->pos[1], g};
  ember(a->pos, a->pos, a->pos[2], -1, t);
  ember(under, a->pos, g, 1, t);
  // The scale starts at a quarter (15 * 1280 - 2816 = 16384) and reaches about 1.1 at t = 59.
  // Below t = 3 the formula would be negative.
  if (t >= 15) sparkle(a, a->pos, g, t * 1280 - 2816);
}

void chargeTriangle(ActRecord* a, int32_t t) {
  ember(a->pos, a->pos, a->pos[2], -1, t);
  for (int k = 0; k < 3; k++) {
    const Fixed16* p = point(a, k);
    // Corner embers come on odd frames only, as there are three corners to feed; the sparkles at
    // all three come every frame from t = 15.
    if (t & 1) {
      Fixed16 at[3] = {p[0], p[1], 0};
      at[2] = MAPgroundAt(at);
      ember(at, a->pos, at[2], 1, t);
    }
    if (t >= 15) sparkle(a, p, 0, t * 960 + 1984);
  }
}

void ring(ActRecord* a) {
  SFXplaySE(77);
  const uint32_t base = UTLrand(65536);
  const int32_t speed = 5 + ACTwordRef(a, CST_BAND);
  for (uint32_t i = 0; i < 19; i++) {
    ActRecord* s = ENMcasterGroundShot(a->pos);
    if (!s) break;
    // Multiplying before dividing keeps the rounding from adding up around the ring, and the mask
    // wraps angles past a full turn. The random base moves the gaps from ring to ring.
    const uint32_t angle = (base + i * 65536 / 19) & 0xFFFF;
    s->vel[0] = MTHcos(angle) * speed, s->vel[1] = MTHsin(angle) * speed;
  }
}

void triangle(ActRecord* a) {
  SFXplaySE(77);
  for (int side = 0; side < 3; side++) {
    const Fixed16 *p = point(a, side), *q = point(a, (side + 1) % 3);
    // k stops at 5, since k = 6 would be the next side's first corner and put two shots there. The
    // 64-bit step keeps the product with k from overflowing.
    for (int k = 0; k < 6; k++) {
      const Fixed16 at[3] = {p[0] + Fixed16((int64_t(q[0]) - p[0]) * k / 6), p[1] + Fixed16((int64_t(q[1]) - p[1]) * k / 6),
                             a->pos[2]};
      if (!ENMcasterGroundShot(at)) return;
    }
  }
}

void choose(ActRecord* a) {
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, ENM_MODE_TIMER);
  const int32_t p = ENMcasterPercent(a);
  // An unhurt Caster does not touch its cycle: it brakes and waits, still sending an orb volley
  // each time round.
  if (p == 0) {
    st = CST_WAIT, timer = 0;
    halveXY(a);
    return;
  }
  const int32_t* cycle = p <= 20 ? CYCLE_A : p <= 60 ? CYCLE_B : CYCLE_C;
  const uint32_t len = p <= 20 ? 6 : p <= 60 ? 9 : 12;
  ACTwordRef(a, CST_BAND) = p <= 20 ? 0 : p <= 60 ? 1 : 2;
  // The position is advanced before it is read and is kept when the band changes: from place 5 of
  // the first cycle, a step into the second reads its place 6, CST_BOLTS or ring as listed there.
  const uint32_t at = (uint32_t(ACTwordRef(a, CST_CYCLE)) + 1) % len;
  ACTwordRef(a, CST_CYCLE) = int32_t(at);
  // UTLrand(20) / 10 is 0 or 1 with equal chance. R must be replaced here because -1 is not a
  // state.
  st = cycle[at] == R ? (UTLrand(20) / 10 ? CST_BOLTS : CST_HOME_RING) : cycle[at];
  if (st == CST_CHOOSE || st == CST_ORBS || st == CST_BOLTS) timer = 0;
  if (st == CST_HOME_RING) timer = 0, ACTwordRef(a, CST_TIMER) = 2;
}

void active(ActRecord* a) {
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, ENM_MODE_TIMER);
  switch (st) {
    case CST_CHOOSE: choose(a); break;
    case CST_ORBS:
    case CST_WAIT:
      ACTwordRef(a, CST_ROW) = 0;
      if (st == CST_ORBS) heightCorrection(a), circle(a);
      // The state ends at 220, so the volley comes once, at 160.
      if (++timer % 160 == 0) orbVolley(a);
      if (timer >= 220) st = CST_CHOOSE;
      break;
    case CST_BOLTS:
    case CST_AIMED: {
      const bool aimed = st == CST_AIMED;
      ACTwordRef(a, CST_ROW) = 1;
      heightCorrection(a);
      circle(a);
      // Two volleys fit in either state: at 160 and 320 of 380 when aimed, at 120 and 240 of 350
      // when not.
      if (++timer % (aimed ? 160 : 120) == 0) bolts(a, aimed ? 4 : 3, aimed);
      if (timer >= (aimed ? 380 : 350)) st = CST_CHOOSE, timer = 0;
      break;
    }
    case CST_HOME_RING:
    case CST_HOME_TRIANGLE:
      if (!goHome(a)) break;
      timer = 0;
      SFXplaySE(10);
      if (st == CST_HOME_RING) {
        st = CST_RING;
        break;
      }
      st = CST_TRIANGLE;
      // The corners are drawn once, on arrival, so that the charge shows the same points the shots
      // will appear on.
      for (int k = 0; k < 3; k++) aboutHome(a, point(a, k));
      break;
    case CST_RING:
    case CST_TRIANGLE: {
      const bool tri = st == CST_TRIANGLE;
      const int32_t fire = tri ? 90 : 60;
      heightCorrection(a);
      halveXY(a);
      const int32_t t = ++timer;
      // Charging covers frames 1 to fire - 1, the shots come on the frame itself, and 60 frames of
      // rest follow: 120 frames for the ring, 150 for the triangle.
      if (t < fire) tri ? chargeTriangle(a, t) : chargeRing(a, t);
      if (t == fire) tri ? triangle(a) : ring(a);
      if (t >= fire + 60) st = CST_CHOOSE, timer = 0;
      break;
    }
    default: break;
  }
}

void floored(ActRecord* a) {
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, CST_TIMER);
  if (st == CST_FALLING) {
    halveXY(a);
    a->vel[2] = std::max(a->vel[2] - PX / 2, -16 * PX);
    const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
    if (g >= a->pos[2]) {
      a->pos[2] = g;
      // It bounces with a quarter of its speed: landing at 8 px a frame sends it up at 2, and a
      // landing at 2 gives 0.5, under the 1 px limit, so it lies down for 120 frames.
      a->vel[2] = -(a->vel[2] / 4);
      if (std::abs(a->vel[2]) < PX) st = CST_LYING, a->vel[2] = 0, timer = 120;
    }
  } else if (st == CST_LYING) {
    // Left alone it returns straight to attacking, without the get-up and its untouchable frames.
    if (--timer <= 0) ACTwordRef(a, ENM_MODE) = CST_ACTIVE, st = CST_CHOOSE;
  } else if (st == CST_GETTING_UP) {
    a->kind |= SOLID;
    ACTwordRef(a, CST_CEL_PHASE) += 6;  // the get-up runs twice as fast
    if (++timer == 1) ENMcasterFlash(a);
    if (timer >= 90) {
      ACTwordRef(a, ENM_MODE) = CST_ACTIVE, st = CST_CHOOSE;
      a->kind &= ~SOLID;
      ACTwordRef(a, CST_UNTOUCHABLE) = 30;
    }
  }
}

// Its blow on the player in its box 8 px narrower, 16 px shallower, 32 px lower and 8
// px north, from all four sides.
void contact(ActRecord* a, ActRecord* player) {
  // ENMcasterExec passes the Caster itself when there is no player.
  if (player == a) return;
  const Fixed16 at[3] = {a->pos[0], a->pos[1] - 8 * PX, a->pos[2]};
  const int32_t box[3] = {a->size[0] - 8, a->size[1] - 16, a->size[2] - 32};
  if (!MAPboxOverlap(at, box, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  player->result = int32_t(0x0F000300);
  // Result and power must be in the player's record before the call, because the handler is given
  // nothing but the record.
  player->power = ENMcontactPower(a);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
}

// Walls honoured, the whole carry with its height correction; it falls only while
// floored.
void move(ActRecord* a) { ENMdekuMove(a, {false, ACTwordRef(a, ENM_MODE) == CST_FLOORED, false, true}); }

// The unpaused part of the frame; false once the Caster is gone.
bool frame(ActRecord* a, ActRecord* target) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 701) & 0xFFFF;
  // Without HP the attack count restarts every frame, so no attack gets as far as firing.
  if (ENMhp(a) == 0 && mode >= 0 && mode <= 2) ACTwordRef(a, ENM_MODE_TIMER) = 0;
  // False means the record is gone. Nothing may touch it after that, so false goes up to
  // ENMcasterExec, which then skips the epilogue. The same holds for the second script run below.
  if (!ENMrunScript(a)) return false;
  // A killed Caster is not held: it would outlive its kill.
  if (mode != CST_KILLED) ENMholdMode(a, CST_HELD);
  if (mode >= 0 && mode <= 3) {
    ACTwordRef(a, CST_BOB) = (ACTwordRef(a, CST_BOB) + 576) & 0xFFFF;
    ACTwordRef(a, CST_BIAS) = (ACTwordRef(a, CST_SEL) & 1) ? 0 : MTHcos(uint32_t(ACTwordRef(a, CST_BOB))) * 4;
    int32_t& count = ACTwordRef(a, CST_UNTOUCHABLE);
    if (count > 0) count--;
    // Written anew each frame in modes 0 to 3, so a mask set elsewhere does not last there.
    a->vulnMask = count == 0 ? VULNERABLE : 0;
  }
  switch (mode) {
    case CST_ACTIVE:
      ACTwordRef(a, CST_SEL) |= 1;
      active(a);
      break;
    case CST_FLOORED:
      ACTwordRef(a, CST_SEL) &= ~1;
      floored(a);
      break;
    case CST_KILLED: ACTdelete(a); return false;
    case CST_HELD:
      ACTwordRef(a, ENM_MODE_TIMER)++;
      ACTwordRef(a, CST_ROW) = ACTwordRef(a, ENM_MODE_TIMER) < 24 ? 5 : 0;
      break;
    default: break;
  }
  if (!ENMrunScript(a)) return false;
  // Contact is tested after the move, against the place where the Caster is drawn.
  move(a);
  contact(a, target);
  ACTwordRef(a, CST_CEL_PHASE) = (ACTwordRef(a, CST_CEL_PHASE) + 6) & 0xFF;
  // Eight cels a row, each lasting 16 of the phase: row 3 at phase 0x52 gives 3 * 8 + 5 = 29. The
  // upper half of chr is kept.
  const uint32_t cel = uint32_t(ACTwordRef(a, CST_ROW) * 8 + ((ACTwordRef(a, CST_CEL_PHASE) >> 4) & 7));
  a->chr = ChrNo((a->chr & 0xFFFF0000) | (cel & 0xFFFF));
  ENMshakeDecay(a);
  return true;
}

}  // namespace

int32_t ENMcasterPercent(const ActRecord* a) {
  auto* w = reinterpret_cast<const int32_t*>(a);
  // In 64 bits, so that the product with 100 cannot overflow.
  const int64_t taken = uint32_t(w[CST_TAKEN]);
  int64_t of = w[CST_RECORDED];
  // Started before any dormant frame recorded its HP: the HP it began with.
  if (of == 0) of = ENMhp(a) + taken;
  // Rounded down: 90 of 400 is 22, the middle band, while 3 of 400 is 0 and still counts as unhurt
  // in choose().
  return of == 0 ? 0 : int32_t(taken * 100 / of);
}

ActRecord* ENMcasterSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s{ENMcasterExec, 3, {20, 20, 48}, VULNERABLE, ENMcasterHit, 0, CST_DORMANT, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->kind = 0x20000;
  for (int i = 0; i < 3; i++) home(a)[i] = pos[i];
  ACTwordRef(a, CST_TIMER) = 0;
  ACTwordRef(a, ENM_STATE) = 0;
  ACTwordRef(a, CST_SEL) = 0;
  ActRecord* c = ACTcreate(ENMcasterCompanionExec, 5);
  if (!c) {
    // Its shots are linked through the companion, so a Caster is not left without one.
    ACTdelete(a);
    return nullptr;
  }
  c->flags = 0, c->attr = 0, c->chr = 0;
  ENMlink(c, CST_CASTER, a);
  ENMlink(a, CST_COMPANION, c);
  return a;
}

void ENMcasterCompanionExec(ActRecord* c) { ENMfollow(c, CST_CASTER); }

void ENMcasterExec(ActRecord* a) {
  ActRecord* player = PLYfind();
  // Stands in for a missing player so that the target is not null; contact() recognises it.
  if (!player) player = a;
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 60, uint32_t(ACTwordRef(a, ENM_MODE)));
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 50, uint32_t(ACTwordRef(a, ENM_STATE)));
  ENMhitEdges(a);
  // Repeated on every dormant frame, so the last HP before the start is what the share is measured
  // against.
  if (ACTwordRef(a, ENM_MODE) == CST_DORMANT) ACTwordRef(a, CST_RECORDED) = ENMhp(a);
  if (!ACTisFrozen(a) && !frame(a, player)) return;
  ENMepilogue(a);
}

void ENMcasterHit(ActRecord* a) {
  a->hitInfo = 2;
  if (ENMhp(a) == 0) return;
  int32_t &mode = ACTwordRef(a, ENM_MODE), &st = ACTwordRef(a, ENM_STATE);
  if (mode == CST_ACTIVE) {
    // 0x40 marks a bomb's blow, which only makes it flash.
    if (a->result & 0x40) {
      ENMcasterFlash(a);
    } else {
      a->hitInfo = 0;
      mode = CST_FLOORED, st = CST_FALLING, ACTwordRef(a, CST_TIMER) = 120;
      ENMdekuEmbers(a, 2 + rnd(2), 0);
    }
  } else if (mode == CST_FLOORED && st == CST_LYING) {
    // The count is cleared only at the third blow, so a floor that timed out leaves
    // the next one fewer damaging blows.
    if (++ACTwordRef(a, CST_BLOWS) == 3) {
      // The third blow does no damage. Zeroing the timer matters because the get-up counts up from
      // it to 90.
      a->result = 0;
      a->hitInfo = 2;
      ACTwordRef(a, CST_BLOWS) = 0;
      st = CST_GETTING_UP, ACTwordRef(a, CST_TIMER) = 0;
      return;
    }
    const int32_t d = ENMdekuCoreDamage(a);
    a->hitInfo = 0;
    ACTwordRef(a, CST_TAKEN) += d;
    // A blow equal to the HP left kills too. The subtraction runs only when something remains, so
    // it cannot wrap.
    if (ENMhp(a) > d) {
      ENMsetHp(a, uint16_t(ENMhp(a) - d));
    } else {
      ENMsetHp(a, 0);
      ENMdekuKill(a);
      mode = CST_KILLED, st = 0;
      ENMdekuKillBurst(a);
    }
    ENMdigitsAt(a, d);
  }
  // Clears the blow as dealt with, also in the states that ignore it, such as getting up.
  a->result = 0;
}
