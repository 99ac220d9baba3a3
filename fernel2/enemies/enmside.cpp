/*
 * Moves an enemy through one frame and deals its blows, with helpers for its sound, damage digits
 * and smoke. A blow puts its power and attack bits into the target's record first and then calls
 * the target's own damage handler, which finds them there. The movement step links riders and
 * platforms across frames: each enemy notes how far it moved, and a rider takes that over as its
 * carry, which its next step spends.
 */
#include "fernel2/enemies/enmside.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

Fixed16* vec(ActRecord* a, int word) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, word)); }

}  // namespace

int ENMsideOf(const ActRecord* a, const ActRecord* player) {
  const int32_t dx = int32_t(uint32_t(player->pos[0]) - uint32_t(a->pos[0]));
  // The size terms shift the comparison from the positions to the north edges; sizes are whole
  // pixels, hence the factor 0x10000.
  const int32_t dy = int32_t(uint32_t(player->pos[1]) - uint32_t(a->pos[1]) +
                             uint32_t(a->size[1] - player->size[1]) * 0x10000u);
  // Taking off an eighth of a turn centres each quarter on its axis: bearings 0x2000 to 0x5FFF
  // give 0, and those from 0xE000 round to 0x1FFF wrap to 3.
  return int(((uint32_t(MTHbearing(dx, dy)) - 0x2000) >> 14) & 3);
}

void ENMsideBlow(ActRecord* a, ActRecord* player, int dir, bool push, int32_t pushPower) {
  if (!player || player == a) return;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  const uint32_t toward = 0x1000000u << (dir & 3);
  if (push) {
    player->power = pushPower, player->hitInfo = 0, player->result = int32_t(toward | 0x100000);
  } else {
    // The power varies about the attack: with an attack of 40, a draw of 0 gives 35 and a draw of
    // 31 gives 44.
    player->power = (112 + int32_t(UTLrand(32))) * ENMattack(a) / 128;
    player->result = int32_t(toward | 0x300);
  }
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  SFXplaySE(29);
}

// Each direction has its own bit, so 1, 2, 4 and 8 give up, right, down and left. Mixed nibbles go
// by their highest bit, except 5 and 7, which go right.
void ENMsideDirection(uint32_t nibble, int32_t* dx, int32_t* dy) {
  static const int INDEX[8] = {0, 0, 1, 1, 2, 1, 2, 1};
  static const int32_t VEC[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  nibble &= 15;
  const int i = nibble >= 8 ? 3 : INDEX[nibble];
  *dx = VEC[i][0], *dy = VEC[i][1];
}

bool ENMsideMove(ActRecord* a, bool carryZ, bool liftCarry) {
  Fixed16 pos[3], vel[3];
  // Taken before the script runs, so that the movement kept below also counts what the script does
  // to position and velocity.
  for (int i = 0; i < 3; i++) pos[i] = a->pos[i], vel[i] = a->vel[i];
  if (!ENMrunScript(a)) return false;
  Fixed16* carry = vec(a, ENM_CARRY);
  Fixed16* knock = vec(a, ENM_KNOCK);
  Fixed16* moved = vec(a, ENM_MOVED);
  const Fixed16 byCarry[3] = {carry[0], carry[1], carryZ ? carry[2] : 0};
  ENMmoveCounted(a, byCarry);
  Fixed16 step[3];
  for (int i = 0; i < 3; i++) step[i] = Fixed16(uint32_t(a->vel[i]) + uint32_t(knock[i]));
  ENMmoveCounted(a, step);
  for (int i = 0; i < 3; i++) {
    moved[i] = Fixed16(uint32_t(a->pos[i]) - uint32_t(pos[i]) + (uint32_t(a->vel[i]) - uint32_t(vel[i])));
    // The carry is spent; the lift and the platform below fill it again for the next call.
    carry[i] = 0;
  }
  const int32_t r = MAPstandOnObjects(a);
  if (r == 0)
    ACTwordRef(a, ENM_AIR) = 0;
  else if (r > 0 && liftCarry)
    carry[2] = Fixed16(uint32_t(carry[2]) - uint32_t(r));
  else if (r > 0)
    a->pos[2] = std::max(Fixed16(a->pos[2] - r), MAPgroundUnder(a->pos, a->size, a));
  if (ActRecord* old = MAPplatformOf(a)) MAPremovePassenger(a, old);
  if (ActRecord* on = MAPfindPlatform(a->pos, a->size, a, nullptr)) {
    MAPaddPassenger(a, on);
    on->contact |= 2;
    const Fixed16* carried = vec(on, ENM_MOVED);
    for (int i = 0; i < 3; i++) carry[i] = Fixed16(uint32_t(carried[i]) + uint32_t(carry[i]));
  }
  for (uint32_t& w : a->kindWords) w = 0;
  MAPpushOut(a->pos, a->size, a);
  return true;
}

int32_t ENMplayAt(uint32_t id, int percent) {
  const int32_t voice = SFXplaySE(id);
  if (voice >= 0 && gmSeOn) SNDsetFrequency(uint32_t(voice), uint32_t(uint64_t(SNDgetWaveRate(id)) * uint32_t(percent) / 100));
  return voice;
}

void ENMdigitsAt(ActRecord* a, int32_t value) {
  ActRecord* g = EFFdamageDigits(value);
  if (!g) return;
  const Fixed16 half = Fixed16(((UTLgetChrSize(a->chr) >> 16) << 16) / 2);
  g->pos[0] = a->pos[0] + ACTwordRef(a, ENM_KNOCK);
  g->pos[1] = a->pos[1] + ACTwordRef(a, ENM_KNOCK + 1) - half;
  g->pos[2] = a->pos[2];
  ACTwordRef(g, 107) = 0x40000000;
}

void ENMsmokePuffs(const ActRecord* a, int count) {
  for (int i = 0; i < count; i++) {
    ActRecord* s = EFFsmoke();
    if (!s) break;
    s->chr = ChrNo(37u << 16 | 96);
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 8 * 0x10000, s->pos[2] = a->pos[2];
    s->vel[0] = 2 * int32_t(UTLrand(0x10000)) - 0x10000;
    s->vel[1] = 2 * int32_t(UTLrand(0x10000)) - 0x10000;
    s->vel[2] = int32_t(UTLrand(0x10000)) / 2;
    ACTwordRef(s, 74) = 9;
    ACTwordRef(s, EFF_TIMER) = int32_t(UTLrand(8));
  }
}

bool ENMshotHits(ActRecord* s, uint32_t bits, int32_t power) {
  MAPhitScan(s->pos, s->size, s, int32_t(bits));
  bool hit = false;
  for (int i = 0; i < 6; i++) {
    if (!s->hitBits[i]) continue;
    auto* t = static_cast<ActRecord*>(ACTrecord(s->hitTargets[i]));
    // Emptied before the target is judged, so that a dead or skipped target leaves no entry
    // behind.
    s->hitBits[i] = 0, s->hitTargets[i] = 0;
    if (!t || !ACTisLive(t)) continue;
    const uint32_t k = t->kind & 0x0FFF0000;
    if (k == 0 || k == 0x20000) continue;
    Fixed16 at[3];
    ACTboxCentre(s->pos, s->size, t->pos, t->size, at);
    EFFhitSparks(at, 2, 0);
    if (t->onDamage) {
      t->power = power;
      t->result = int32_t(bits);
      if (ActDamageFn f = SPCfunc<ActDamageFn>(t->onDamage)) f(t);
    }
    hit = true;
  }
  return hit;
}
