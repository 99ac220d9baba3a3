/*
 * Runs an enemy that stands and fires for a while, vanishes in a cloud of puffs, and reappears
 * somewhere near the spot where it was spawned. Each frame passes through a shared prologue, then
 * the mode step, then animation; the mode step picks standing, vanished or dying behaviour, and
 * movement and contact follow it. One countdown word serves both the standing and the vanished
 * mode, so each change of mode must reload it. Movement is split into carry, own velocity and
 * knockback, and the carry worked out at the end of one frame is applied at the start of the next.
 */
#include "fernel2/enemies/enmblinker.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int TIMER = ENM_TIMER_B, HOME = 108, LIFE = ENM_FUSE;
constexpr uint32_t VULNERABLE = 0x1FFFD0;
// Marks on the standing countdown, which runs down from 120: it turns towards the target through
// 31, chooses whether to shoot at 30, shoots at 18 and vanishes at 0.
constexpr int32_t STAND = 120, FACE_UNTIL = 31, DECIDE = 30, FIRE = 18;
// IN_LINE is already fixed point, while NEAR_HOME is a plain pixel count that is multiplied by PX
// where it is used.
constexpr Fixed16 IN_LINE = 64 * PX, NEAR_HOME = 160;
constexpr int DRAWS = 256;  // a boxed-in Blinker goes home instead
constexpr EnmPrologue PROLOGUE = {701, BLINK_DYING, 1u << 0 | 1u << 1, true, false};
const int32_t DIR[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

constexpr EnmAnimSet SETS[] = {
    {3, {0, 1, 2}, {8, 8, 8}, 0},           // idle
    {4, {3, 4, 5, 6}, {4, 4, 4, 60}, 0},    // firing
    {1, {7}, {30}, 0},                      // hurt
};
// Eight cels per facing: set 1 at facing 2 starts at word 20 * (2 + 4) = 120 with cel 8 * 2 + 3 =
// 19.
constexpr auto ANIMATION = ENManimTable(SETS, 8);

// ENM_AIR counts up when MAPmove returns nonzero and restarts at zero otherwise. With two calls a
// frame it can rise by two, and the last call has the final say.
void moveCounted(ActRecord* a, const Fixed16* by) {
  if (MAPmove(a->pos, by, a->size, a))
    ACTwordRef(a, ENM_AIR)++;
  else
    ACTwordRef(a, ENM_AIR) = 0;
}

// 16 puffs rising from around its feet.
void puffs(const ActRecord* a) {
  for (int i = 0; i < 16; i++) {
    const Fixed16 at[3] = {a->pos[0] + (int32_t(UTLrand(8)) - 4) * PX, a->pos[1] + (int32_t(UTLrand(8)) - 4) * PX,
                           a->pos[2] + int32_t(UTLrand(48)) * PX};
    const Fixed16 vel[3] = {(int32_t(UTLrand(256)) - 128) << 9, (int32_t(UTLrand(256)) - 128) << 9,
                            int32_t(UTLrand(256)) << 9};
    // All random values are drawn before the puff is requested, so a failed request uses up as
    // many draws as a successful one.
    const int32_t delay = int32_t(UTLrand(8));
    ActRecord* p = EFFpuffRise();
    if (!p) continue;
    for (int k = 0; k < 3; k++) p->pos[k] = at[k], p->vel[k] = vel[k];
    ACTwordRef(p, ENM_MODE_TIMER) = delay;
  }
}

void fire(ActRecord* a) {
  SFXplaySE(71);
  const int f = ACTwordRef(a, ENM_FACING) & 3;
  for (Fixed16 up : {64 * PX, 8 * PX}) {
    ActRecord* s = ENMhopperSpit(f);
    if (!s) continue;
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + 4 * PX, s->pos[2] = a->pos[2] + up;
    ACTwordRef(s, LIFE) = 60;
    s->vel[0] = DIR[f][0] * 4 * PX, s->vel[1] = DIR[f][1] * 4 * PX;
  }
  // The recoil is 8 px against the facing; the move step applies it and then shrinks it.
  ACTwordRef(a, ENM_KNOCK) = -DIR[f][0] * 8 * PX, ACTwordRef(a, ENM_KNOCK + 1) = -DIR[f][1] * 8 * PX;
}

void vanish(ActRecord* a) {
  puffs(a);
  ACTwordRef(a, ENM_MODE) = BLINK_VANISHED;
  ACTwordRef(a, TIMER) = STAND + int32_t(UTLrand(60));
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  ACTwordRef(a, ENM_FLINCH) = 0;
  a->flags &= ~ACT_DRAWN;
}

// A free place within 160 px of home, at home's height.
void reappear(ActRecord* a) {
  // Home itself is the fallback, kept when none of the draws is accepted.
  Fixed16 at[3] = {ACTwordRef(a, HOME), ACTwordRef(a, HOME + 1), ACTwordRef(a, HOME + 2)};
  for (int i = 0; i < DRAWS; i++) {
    const Fixed16 c[3] = {ACTwordRef(a, HOME) + (int32_t(UTLrand(320)) - NEAR_HOME) * PX,
                          ACTwordRef(a, HOME + 1) + (int32_t(UTLrand(320)) - NEAR_HOME) * PX, ACTwordRef(a, HOME + 2)};
    if (MAPwallUnder(c, a->size, a) != MAP_OUTSIDE) {
      at[0] = c[0], at[1] = c[1];
      break;
    }
  }
  for (int k = 0; k < 3; k++) a->pos[k] = at[k];
  puffs(a);
  ACTwordRef(a, ENM_MODE) = BLINK_STANDING;
  ACTwordRef(a, TIMER) = STAND;
  a->vel[0] = a->vel[1] = 0;
  for (int k = 0; k < 3; k++) ACTwordRef(a, ENM_KNOCK + k) = 0, ACTwordRef(a, ENM_CARRY + k) = 0;
  a->vulnMask = VULNERABLE;
  // A plain assignment, so every other flag is dropped as well.
  a->flags = ACT_DRAWN;
  a->kind |= 0x20000;
}

void stand(ActRecord* a, const ActRecord* target) {
  int32_t& timer = ACTwordRef(a, TIMER);
  if (timer > 0) timer--;
  if (timer <= 0) {
    vanish(a);
    return;
  }
  if (timer >= FACE_UNTIL) {
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    // Adding 0x2000 rounds to the nearest quarter turn and 0x4000 shifts the numbering by one:
    // angle 0 gives 0x6000 >> 14 = 1, which is +x in DIR. The mask wraps 0xE000 from 5 back to 1.
    ACTwordRef(a, ENM_FACING) = int32_t(((ENMangleTo(a->pos, target->pos) + 0x6000) >> 14) & 3);
  }
  if (timer == DECIDE) {
    // The differences are taken in 64 bits so that distant positions can't overflow. Being within
    // 64 px on either axis is enough, however far away the target is on the other.
    const int64_t dx = int64_t(target->pos[0]) - a->pos[0], dy = int64_t(target->pos[1]) - a->pos[1];
    const bool inLine = (dx > -IN_LINE && dx < IN_LINE) || (dy > -IN_LINE && dy < IN_LINE);
    ACTwordRef(a, ENM_ANIM_BITS) = inLine ? 1 : 0;
  }
  if (timer == FIRE && ACTwordRef(a, ENM_ANIM_BITS) == 1) fire(a);
}

// Selector values not handled here keep the current set; bit 0x10 is tested last so that hurt
// overrides idle and firing.
void animate(ActRecord* a) {
  const int32_t sel = ACTwordRef(a, ENM_ANIM_BITS);
  int32_t set = ACTwordRef(a, ENM_ANIM_SET);
  if (sel == 0 || sel == 2) set = 0;
  if (sel == 1) set = 1;
  if (sel & 0x10) set = 2;
  ENManimStep(a, ANIMATION.data(), uint32_t(ANIMATION.size()), set);
}

// The modes of one frame; false when the Blinker is gone.
bool modes(ActRecord* a, ActRecord* target) {
  if (ACTwordRef(a, ENM_MODE) == BLINK_DYING) {
    ACTwordRef(a, ENM_MODE_TIMER)++;
    ENMdeathBurst(a);
    return false;
  }
  if (ACTwordRef(a, ENM_MODE) == BLINK_STANDING) stand(a, target);
  // Tested after standing, so a Blinker that has just vanished already counts down in the same
  // frame.
  if (ACTwordRef(a, ENM_MODE) == BLINK_VANISHED) {
    // Must come before reappear, which sets bit 0x20000 again; the other way round this mask would
    // wipe it.
    a->kind &= 0xC000FFFF;
    if (--ACTwordRef(a, TIMER) <= 0) reappear(a);
  }
  if (ENMflinchStep(a))
    for (int k = 0; k < 2; k++) a->vel[k] = Fixed16(int64_t(a->vel[k]) * 80 / 100);
  if (!ENMrunScript(a)) return false;
  ENMblinkerMove(a, true, 0x6000);
  if (ACTwordRef(a, ENM_MODE) == BLINK_STANDING) ENMblinkerTouch(a, target, 0x300, true, 5);
  return true;
}

}  // namespace

ActRecord* ENMblinkerSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMblinkerExec, 4, {15, 15, 80}, VULNERABLE, ENMblinkerHit, 4, BLINK_STANDING, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  // reappear reads these three words as the centre of its search and as its height.
  for (int k = 0; k < 3; k++) ACTwordRef(a, HOME + k) = pos[k];
  return a;
}

// Returns false once the actor is gone, and the caller must then leave the record alone. A held
// frame skips the modes but still animates; a paused one does neither, yet returns true.
bool ENMblinkerFrame(ActRecord* a, const EnmPrologue& prologue, bool (*modes)(ActRecord*, ActRecord*),
                     void (*animate)(ActRecord*)) {
  ActRecord* target;
  int32_t p;
  switch (ENMprologue(a, prologue, &target, &p)) {
    case ENM_FRAME_GONE: return false;
    case ENM_FRAME_RUN:
      if (!modes(a, target)) return false;
      [[fallthrough]];
    case ENM_FRAME_HELD:
      animate(a);
      ENMshakeDecay(a);
      break;
    case ENM_FRAME_PAUSED: break;
  }
  return true;
}

void ENMblinkerExec(ActRecord* a) {
  if (!ENMblinkerFrame(a, PROLOGUE, modes, animate)) return;
  // Vanished, it casts no shadow.
  if (ACTwordRef(a, ENM_MODE) != BLINK_VANISHED) {
    ENMepilogue(a);
    return;
  }
  MAPdebugPos(a);
  a->contact = 0;
}

void ENMblinkerHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_BLINKER); }

void ENMblinkerMove(ActRecord* a, bool ownVelocity, Fixed16 gravity) {
  Fixed16 pos[3];
  for (int k = 0; k < 3; k++) pos[k] = a->pos[k];
  Fixed16* carry = &ACTwordRef(a, ENM_CARRY);
  Fixed16* knock = &ACTwordRef(a, ENM_KNOCK);
  moveCounted(a, carry);
  Fixed16 step[3];
  for (int k = 0; k < 3; k++) step[k] = Fixed16((ownVelocity ? uint32_t(a->vel[k]) : 0) + uint32_t(knock[k]));
  moveCounted(a, step);
  // Records the distance really covered after collisions, carry included; riders read the same
  // word from their platform. The carry is spent here and rebuilt below for the next frame.
  for (int k = 0; k < 3; k++) ACTwordRef(a, ENM_MOVED + k) = Fixed16(uint32_t(a->pos[k]) - uint32_t(pos[k])), carry[k] = 0;
  // A solid object it sank into lifts it through the next frame's carry.
  const int32_t r = MAPstandOnObjects(a);
  if (r > 0) carry[2] -= r;
  if (r == 0) ACTwordRef(a, ENM_AIR) = 0;
  // The old platform is left before the new one is looked up, so the passenger link is renewed
  // every frame.
  if (ActRecord* old = MAPplatformOf(a)) MAPremovePassenger(a, old);
  if (ActRecord* on = MAPfindPlatform(a->pos, a->size, a, nullptr)) {
    MAPaddPassenger(a, on);
    on->contact |= 2;
    for (int k = 0; k < 3; k++) carry[k] = Fixed16(uint32_t(ACTwordRef(on, ENM_MOVED + k)) + uint32_t(carry[k]));
  }
  std::fill(std::begin(a->kindWords), std::end(a->kindWords), 0u);
  MAPpushOut(a->pos, a->size, a);
  if (gravity && a->pos[2] > MAPgroundUnder(a->pos, a->size, a))
    a->vel[2] = std::max(Fixed16(a->vel[2] - gravity), Fixed16(-0x100000));
  // Knockback keeps its full strength while the hold lasts, then loses a quarter per frame: 8 px,
  // 6, 4.5. The hold is lowered afterwards, so its last frame doesn't decay either.
  if (ACTwordRef(a, ENM_KNOCK_HOLD) <= 0)
    for (int k = 0; k < 3; k++) knock[k] = Fixed16(int64_t(knock[k]) * 75 / 100);
  if (ACTwordRef(a, ENM_KNOCK_HOLD) > 0) ACTwordRef(a, ENM_KNOCK_HOLD)--;
}

void ENMblinkerTouch(ActRecord* a, ActRecord* player, uint32_t mask, bool push, int32_t pushPower) {
  if (!player || player == a) return;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & mask)) return;
  // Contact is marked even if the player has no damage handler; power and result are written only
  // when there is one, and before it is called.
  player->contact |= mask;
  ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage);
  if (!f) return;
  const uint32_t toward = 0x1000000u << (ACTwordRef(a, ENM_FACING) & 3);
  if (push) {
    player->power = pushPower, player->hitInfo = 0, player->result = int32_t(toward | 0x100000);
  } else {
    // With a draw of 0 to 31 the factor runs from 112/128 to 143/128, so an attack of 64 deals 56
    // to 71.
    player->power = (112 + int32_t(UTLrand(32))) * ENMattack(a) / 128;
    player->result = int32_t(toward | mask);
  }
  f(player);
  SFXplaySE(29);
}
