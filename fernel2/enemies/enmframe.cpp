#include "fernel2/enemies/enmframe.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

int32_t& W(ActRecord* a, int n) { return reinterpret_cast<int32_t*>(a)[n]; }

// Knock-back speed in pixels a frame by the blow's extra word; the later test wins.
int32_t knockSpeed(uint32_t x, bool light) {
  int32_t s = light ? 0 : 6;
  if (x & 8) s = light ? 12 : 16;
  if (x & 2) s = light ? 10 : 12;
  if (x & 1) s = light ? 8 : 10;
  if (x & 16) s = light ? 2 : 4;
  return s;
}

int32_t weigh(int32_t p, int32_t d, int32_t share) { return p >= d ? p + (p - d) / share : d ? p * p / d : p; }

}  // namespace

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

void ENMdamage(ActRecord* a, EnmDamageForm form) {
  if (ENMhp(a) == 0) return;
  const uint32_t b = uint32_t(a->result), x = a->hitInfo;
  const int32_t p = a->power, d = ENMdefence(a);
  int32_t dx, dy;
  ENMdirection(b >> 24, &dx, &dy);
  Fixed16* knock = reinterpret_cast<Fixed16*>(&W(a, ENM_KNOCK));
  if (b & 0x100000) {
    W(a, ENM_FLINCH) = 20;
    a->vel[2] = 0x40000;
    knock[0] = dx * (p << 16), knock[1] = dy * (p << 16);
    a->hitInfo = 16;
    return;
  }
  const bool light = form == ENM_DAMAGE_LIGHT;
  int32_t damage;
  if (b & (0x300 | 0xC00 | 0x80)) {
    int32_t s = knockSpeed(x, light);
    if (b & (0x300 | 0x80)) W(a, ENM_FLINCH) = 20, knock[0] = dx * (s << 16), knock[1] = dy * (s << 16);
    if (b & 0x800) {
      int32_t far = light ? 12 : 16;
      W(a, ENM_FLINCH) = 20, knock[0] = dx * (far << 16), knock[1] = dy * (far << 16);
    }
    damage = (x & 4) ? p : weigh(p, d, 4);
  } else {
    damage = int32_t(x);
  }
  if ((b & 0xF0000) && form != ENM_DAMAGE_NO_LIFT) damage = p, a->vel[2] = 0x20000, W(a, ENM_FLINCH) = 20;
  if (b & 0xF000) damage = p, a->vel[2] = 0, W(a, ENM_FLINCH) = -30;
  if (b & 0x10) damage = p, a->vel[2] = 0, W(a, ENM_FLINCH) = -30;
  if (b & 0x40) {
    W(a, ENM_FLINCH) = -30, a->vel[2] = 0x80000;
    damage = form == ENM_DAMAGE_STANDARD ? weigh(p, d, 2) : (x & 4) ? p : weigh(p, d, 4);
  }
  int32_t sx, sy;
  ENMdirection(b >> 4, &sx, &sy);
  if (sx)
    a->shake[1] = 0x80000;
  else
    a->shake[0] = 0x80000;
  if (damage < 1) damage = 1;
  uint32_t outcome = 0;
  if (ENMhp(a) > damage) {
    ENMsetHp(a, uint16_t(ENMhp(a) - damage));
  } else {
    ENMsetHp(a, 0);
    PLYkillReward(a);
    int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (W(a, ENM_WORD_SLOT) & 7)];
    if (live > 0) live--;
    outcome = 1;
  }
  if (ActRecord* digits = EFFdamageDigits(damage)) {
    Fixed16 half = Fixed16(((UTLgetChrSize(a->chr) >> 16) << 16) / 2);
    digits->pos[0] = a->pos[0] + knock[0];
    digits->pos[1] = a->pos[1] + knock[1] - half;
    digits->pos[2] = a->pos[2];
    W(digits, 107) = 0x40000000;
  }
  a->result = 0;
  a->hitInfo = outcome;
}

void ENMdamageStandard(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_STANDARD); }
void ENMdamageDefence(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_DEFENCE); }
void ENMdamageLight(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_LIGHT); }
void ENMdamageNoLift(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_NO_LIFT); }

void ENMshakeDecay(ActRecord* a) {
  for (int i = 0; i < 2; i++) {
    a->shake[i] = a->shake[i] * -75 / 100;
    if (a->shake[i] > -0x8000 && a->shake[i] < 0x8000) a->shake[i] = 0;
  }
}

void ENMcontactBlow(ActRecord* a, ActRecord* player, int32_t pushPower) {
  if (!player || player == a) return;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  const uint32_t toward = 0x1000000u << (W(a, ENM_FACING) & 3);
  if (W(a, ENM_ANIM_BITS) & 0x10) {
    player->power = pushPower, player->hitInfo = 0, player->result = int32_t(toward | 0x100000);
  } else {
    player->power = (int32_t(UTLrand(32)) + 112) * ENMattack(a) / 128;
    player->result = int32_t(toward | 0x300);
  }
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  SFXplaySE(29);
}

void ENMdeathBurst(ActRecord* a) {
  W(a, ENM_ANIM_BITS) = 2;
  for (int i = 0; i < 16; i++) {
    ActRecord* d = EFFdustBurst();
    if (!d) continue;
    d->pos[0] = a->pos[0], d->pos[1] = a->pos[1], d->pos[2] = a->pos[2] + 0x100000;
    d->draw = SPCfuncId<ActDrawFn>(ACTdrawHalf);
    d->blend = 128;
    W(d, ENM_MODE_TIMER) = int32_t(UTLrand(4));
  }
  ACTdelete(a);
}

void ENMhitEdges(ActRecord* a) {
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
}

void ENManimStep(ActRecord* a, const uint32_t* table, uint32_t words, int32_t set) {
  constexpr int SET = 124, SET_PREV = 125, ENTRY = 20;
  W(a, SET) = set;
  if (set != W(a, SET_PREV)) a->animCtl = 1;
  uint32_t at = uint32_t(ENTRY * ((W(a, ENM_FACING) & 3) + 4 * set));
  if (at < words) ACTanimate(a, table + at, words - at < ENTRY ? words - at : ENTRY);
  W(a, SET_PREV) = set;
}

void ENMepilogue(ActRecord* a) {
  if (ActRecord* s = EFFshadow(0)) {
    s->parent = ACTaddr(a);
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
  }
  a->contact = 0;
}
