/*
 * Carries a guardian from the blow on its core to its removal, and moves it while it lives.
 * ENMdekuCoreBody finds the living body behind a core and ENMdekuCoreBlow charges that body's hit
 * points; at zero it pays the reward and sets off the burst, and its false return tells the caller
 * to begin the collapse. ENMdekuCollapse is then called once a frame until it frees both actors.
 * ENMdekuMove keeps its state between frames in the actor's carry, knock-back and moved words.
 * Effects are optional: when none can be made, the loops stop and the rest goes on.
 */
#include "fernel2/enemies/enmdekuparts.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"

namespace {

// Views three words in a row as one vector, so writing through it changes the actor itself.
Fixed16* vec(ActRecord* a, int word) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, word)); }

constexpr Fixed16 PX = 0x10000;
constexpr int EMBER_TRAIL = 131, EMBER_LIFE = 132, PUFF_LIFE = 134, SMOKE_SET = 74;

int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

}  // namespace

void ENMdekuEmbers(const ActRecord* at, int n, int32_t trail, bool wide) {
  for (int i = 0; i < n; i++) {
    ActRecord* e = EFFemberDrop(at->pos);
    if (!e) break;
    // A roll of 0 gives -128 x 1536 = -0x30000, 3 px a frame; shifted by 12 instead, the same roll
    // gives 8 px.
    for (int k = 0; k < 2; k++) e->vel[k] = wide ? (rnd(256) - 128) << 12 : (rnd(256) - 128) * 1536;
    e->vel[2] = rnd(256) * 6144 + 2 * PX;
    ACTwordRef(e, EMBER_TRAIL) = trail;
    if (wide) ACTwordRef(e, EMBER_LIFE) = 60 + rnd(30);
  }
}

void ENMdekuSpark(ActRecord* body) {
  ENMdekuEmbers(body, 2 + rnd(2), 0);
  body->result = 0;
  body->hitInfo = 0;
}

int32_t ENMdekuCoreDamage(const ActRecord* core) { return std::clamp(core->power, 5, 10); }

ActRecord* ENMdekuCoreBody(ActRecord* core) {
  // A body at 0 hit points is turned away like a missing one, so a dying guardian cannot be killed
  // and rewarded twice.
  ActRecord* body = ENMfollowed(core, DKU_BODY);
  if (!body || ENMhp(body) == 0) return nullptr;
  core->hitInfo = 2;
  return body;
}

bool ENMdekuCoreBlow(ActRecord* core, ActRecord* body, bool digitsOnKill, const EnmDekuRing& ring2) {
  const int32_t d = ENMdekuCoreDamage(core);
  // Strictly more, so 10 hit points against a damage of 10 is a kill. It also keeps the unsigned
  // subtraction from going below zero.
  const bool survives = ENMhp(body) > d;
  ENMsetHp(body, survives ? uint16_t(ENMhp(body) - d) : 0);
  if (!survives) {
    ENMdekuKill(body);
    ENMdekuKillBurst(core, ring2);
  }
  if (survives || digitsOnKill) {
    ENMdigitsAt(core, d);
    core->result = 0;
  }
  return survives;
}

void ENMdekuKill(ActRecord* body) {
  PLYkillReward(body);
  // The mask keeps the index within eight counters, whatever the slot word holds.
  int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(body, ENM_WORD_SLOT) & 7)];
  if (live > 0) live--;
}

void ENMdekuDustRing(const ActRecord* at, const EnmDekuRing& ring, int32_t delay) {
  const uint32_t base = UTLrand(65535);
  for (int i = 0; i < 15; i++) {
    ActRecord* d = EFFdust();
    if (!d) break;
    const uint32_t angle = (base + uint32_t(i) * 65536 / 15) & 0xFFFF;
    const int32_t c = MTHcos(angle), s = MTHsin(angle);
    d->pos[0] = at->pos[0], d->pos[1] = at->pos[1] - 16 * PX, d->pos[2] = at->pos[2] + 64 * PX;
    d->vel[0] = c * ring.cx, d->vel[1] = s * ring.sy;
    d->vel[2] = ring.rise == DKU_RISE_COS ? c : ring.rise == DKU_RISE_SIN ? s * 3 / 2 : 0;
    // Puff 8 starts first and the ring opens from it both ways: puff 0 waits 16 frames and puff 14
    // waits 12.
    ACTwordRef(d, EFF_TIMER) = std::abs(i - 8) * 2 + delay;
  }
}

void ENMdekuKillBurst(const ActRecord* core, const EnmDekuRing& ring2) {
  ENMdekuDustRing(core, {8, 6, DKU_RISE_NONE}, 0);
  // The last puff of the first ring waits 16 frames, so from 25 on the second starts when the
  // first is fully out.
  ENMdekuDustRing(core, ring2, 25);
  ENMdekuEmbers(core, 8 + rnd(8), 0, true);
  SCRfade(PX, PX + PX / 2, 3, 15);
  SCRshake(8, 0);
  EFFdelayedSound(32, 1);
  EFFdelayedSound(31, 8);
  EFFdelayedSound(32, 16);
}

bool ENMdekuCollapse(ActRecord* body) {
  // The count is only read here. The caller must raise it by exactly one a frame, since the steps
  // at 90, 159 and 160 test for equality and would be lost in a jump.
  const int32_t t = ACTwordRef(body, DKU_FRAMES);
  const Fixed16* at = body->pos;
  if (t < 160)
    if (ActRecord* p = EFFpuff(2)) {
      p->pos[0] = at[0] + (rnd(48) - 24) * PX;
      p->pos[1] = at[1] - (8 + rnd(48)) * PX;
      p->pos[2] = at[2] + rnd(16) * PX;
      p->vel[0] = (rnd(256) - 128) << 9;
      p->vel[1] = (rnd(256) - 128) << 9;
      p->vel[2] = (256 + rnd(256)) << 10;
      ACTwordRef(p, PUFF_LIFE) = 45 + rnd(25);
      p->scaleX = p->scaleY = (512 - rnd(256)) * 64;
      p->blend = 128 + rnd(80);
    }
  if (t == 90) SCRfade(PX, 2 * PX, 60, 0);
  if (t == 159) {
    // Hidden but not yet freed: the body has to live on to undo the brightening at 160.
    body->flags &= ~ACT_DRAWN;
    for (int i = 0; i < 12; i++) {
      ActRecord* s = EFFsmoke();
      if (!s) break;
      s->chr = ChrNo(37u << 16 | 96);
      ACTwordRef(s, SMOKE_SET) = 9;
      s->pos[0] = at[0] + ((rnd(256) - 128) << 13);
      s->pos[1] = at[1] - ((rnd(256) + 128) << 13);
      s->pos[2] = at[2];
      s->vel[0] = rnd(65536) * 3 - 65536;
      s->vel[1] = rnd(65536) * 2 - 65536;
      s->vel[2] = rnd(65536) / 2;
      ACTwordRef(s, EFF_TIMER) = rnd(8);
    }
  }
  if (t == 160) SCRfade(2 * PX, PX, 30, 0);
  if (t < 165) return true;
  // The core goes first because it is found through the body's link. After a false return the
  // caller must touch neither.
  if (ActRecord* core = ENMfollowed(body, DKU_CORE)) ACTdelete(core);
  ACTdelete(body);
  return false;
}

void ENMdekuMove(ActRecord* a, const EnmDekuMove& rule) {
  auto move = rule.loose ? MAPmoveLoose : MAPmove;
  Fixed16 kept[3], keptVel[3], by[3];
  Fixed16 *carry = vec(a, ENM_CARRY), *knock = vec(a, ENM_KNOCK), *moved = vec(a, ENM_MOVED);
  // The start is kept so that the frame's whole movement can be measured after both moves.
  for (int i = 0; i < 3; i++) kept[i] = a->pos[i], keptVel[i] = a->vel[i];
  const Fixed16 byCarry[3] = {carry[0], carry[1], rule.carryZ ? carry[2] : 0};
  move(a->pos, byCarry, a->size, a);
  for (int i = 0; i < 3; i++) by[i] = Fixed16(uint32_t(a->vel[i]) + uint32_t(knock[i]));
  ACTwordRef(a, ENM_AIR) = move(a->pos, by, a->size, a) ? ACTwordRef(a, ENM_AIR) + 1 : 0;
  // The carry is emptied here, before the corner slide and the platform add to it for the next
  // frame; emptied later, both would be lost.
  for (int i = 0; i < 3; i++)
    moved[i] = Fixed16(uint32_t(a->pos[i]) - uint32_t(kept[i]) + uint32_t(a->vel[i]) - uint32_t(keptVel[i])), carry[i] = 0;
  // Blocked short of where the velocity led: slip round the corner next frame.
  if (a->pos[0] != Fixed16(uint32_t(kept[0]) + uint32_t(keptVel[0])) ||
      a->pos[1] != Fixed16(uint32_t(kept[1]) + uint32_t(keptVel[1])))
    MAPslideCorner(a->pos, a->vel, a->size, carry, a);
  // Zero counts as standing. A positive depth lowers the actor by that much, but not below the
  // ground.
  const int32_t sunk = MAPstandOnObjects(a);
  if (sunk == 0) ACTwordRef(a, ENM_AIR) = 0;
  if (sunk > 0) a->pos[2] = std::max(Fixed16(a->pos[2] - sunk), MAPgroundUnder(a->pos, a->size, a));
  ActRecord* on = MAPfindPlatform(a->pos, a->size, a, nullptr);
  ActRecord* old = on ? nullptr : MAPplatformOf(a);
  if (on) {
    MAPaddPassenger(a, on);
    on->contact |= 2;
    for (int i = 0; i < 3; i++) carry[i] = Fixed16(uint32_t(ACTwordRef(on, ENM_MOVED + i)) + uint32_t(carry[i]));
  }
  if (old) MAPremovePassenger(a, old);
  const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  if (a->pos[2] <= g) {
    if (rule.pushOut && a->pos[2] < g) MAPpushOut(a->pos, a->size, a);
    a->vel[2] = 0;
  } else if (rule.fall) {
    const Fixed16 v = a->vel[2];
    // From rest, 11 frames of 0.375 reach -4.125 px; from there each frame adds 1.5 until the cap
    // of 24.
    a->vel[2] = std::max(v - (v > -4 * PX && v < 4 * PX ? 0x6000 : 0x18000), -24 * PX);
  }
  // The product is taken in 64 bits, as a large knock-back times 75 would not fit in 32.
  // Truncation lets the last units die out to 0.
  for (int i = 0; i < 3; i++) knock[i] = Fixed16(int64_t(knock[i]) * 75 / 100);
}

ActRecord* ENMdekuWithCore(ActRecord* body, ActRecord* (*makeCore)(ActRecord* body)) {
  if (!body) return nullptr;
  ActRecord* core = makeCore(body);
  if (!core) {
    ACTdelete(body);
    return nullptr;
  }
  ENMlink(body, DKU_CORE, core);
  return body;
}

ActRecord* ENMdekuBodyStart(ActRecord* body) {
  // The high half of the number is the sheet and the low half the cel, so only the high half is
  // taken over.
  if (ActRecord* core = ENMfollowed(body, DKU_CORE)) core->chr = ChrNo((body->chr & 0xFFFF0000) | (core->chr & 0xFFFF));
  ActRecord* player = PLYfind();
  return player ? player : body;
}

ActRecord* ENMdekuShadow(ActRecord* a, int sizeClass) {
  ActRecord* s = EFFshadow(sizeClass);
  if (!s) return nullptr;
  s->parent = ACTaddr(a);
  // The 1 is a raw fixed-point unit, 1/65536 px, not a pixel.
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
  return s;
}

void ENMdekuTowardZero(int32_t& w) { w += w > 0 ? -1 : w < 0 ? 1 : 0; }
