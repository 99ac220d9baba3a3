/*
 * Runs an enemy that walks about its spawn point, looks along the two map axes for its target,
 * charges in a straight line and is dazed when something stops it. ENMthumperSpawn stores the
 * start position and clears the counters; ENMthumperExec hands modes and animate to ENMrunFrame.
 * In a frame the current mode's handler first sets velocity and animation bits, then ENMmoveWith
 * moves the actor with crashCheck as a callback, which turns a charge cut short into a daze. Mode,
 * mode timer and facing are kept in the actor's words between frames.
 */
#include "fernel2/enemies/enmthumper.h"

#include <cstdlib>

#include "engine/gsq.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int NEXT_TURN = 77, COOL = 78, HOME = 108;
// TURN_FRAMES is one round of the stomping set, 12+12+10+12+12+10 = 68 frames, so turn() sets one
// or two whole rounds.
constexpr int32_t ROAM = 128, TURN_FRAMES = 68, WIND_UP = 60, DAZE = 120;
constexpr Fixed16 STEP = 0x18000, CHARGE = 4 * PX, GRAVITY = 0x10000;
constexpr int SE_STEAM = 16, SE_CRASH = 36;

constexpr EnmPrologue PROLOGUE = {71, THUMP_DYING, 0, false, true};

constexpr EnmAnimSet SETS[3] = {
    {6, {0, 1, 2, 3, 4, 5}, {12, 12, 10, 12, 12, 10}, 0, 0},  // stomping
    {6, {8, 9, 10, 11, 12, 13}, {4, 4, 4, 4, 4, 4}, 0, 0},    // charging
    {1, {6}, {30}, 0, 2},  // dazed: the pose of the facing before the crash turned it
};
constexpr auto ANIMATION = ENManimTable(SETS, 16);

int32_t wholeAbs(int64_t d) { return int32_t(std::llabs(d) >> 16); }

// A new direction: back toward home when 128 px or more away, else by the phase.
void turn(ActRecord* a, int32_t p) {
  // The y tests come last and win when both axes are far out: 130 px left of and 130 px above home
  // sets 1, then 2.
  const int32_t dx = (ACTwordRef(a, HOME) >> 16) - (a->pos[0] >> 16), dy = (ACTwordRef(a, HOME + 1) >> 16) - (a->pos[1] >> 16);
  int32_t& facing = ACTwordRef(a, ENM_FACING);
  if (dx >= ROAM) facing = 1;
  if (dx <= -ROAM) facing = 3;
  if (dy >= ROAM) facing = 2;
  if (dy <= -ROAM) facing = 0;
  if (std::abs(dx) < ROAM && std::abs(dy) < ROAM) facing = (p >> 2) & 3;
  ACTwordRef(a, NEXT_TURN) = (int32_t(UTLrand(2)) + 1) * TURN_FRAMES;
  // The cooldown counts turns, not frames.
  if (ACTwordRef(a, COOL) > 0) ACTwordRef(a, COOL)--;
}

// The line test along one axis: the target near the line and level with it, and the
// ground between the two exactly at the Thumper's height. True when it charges.
bool lookAlong(ActRecord* a, const ActRecord* t, int along, int32_t reach) {
  const int across = 1 - along;
  if (std::llabs(int64_t(t->pos[across]) - a->pos[across]) >= 16 * PX) return false;
  if (std::llabs(int64_t(t->pos[2]) - a->pos[2]) >= 32 * PX) return false;
  const int64_t gap = int64_t(t->pos[along]) - a->pos[along];
  if (std::llabs(gap) >= int64_t(reach) * PX) return false;
  Fixed16 at[3] = {a->pos[0], a->pos[1], a->pos[2]};
  // The probe box covers the whole line: for x 400 and 650 it is centred on 525 with a half length
  // of 125, so even a 1-px block between them changes the ground found.
  at[along] = Fixed16((int64_t(a->pos[along]) + t->pos[along]) / 2);
  int32_t half[3] = {16, 16, 48};
  half[along] = wholeAbs(gap) / 2;
  const Fixed16 g = MAPgroundUnder(at, half, a);
  ACTwordRef(a, THUMP_PROBED) = g;
  if (g != a->pos[2]) {
    // No later frame probes again until a turn has counted this down.
    ACTwordRef(a, COOL) = 1;
    return false;
  }
  ACTwordRef(a, ENM_MODE) = THUMP_CHARGING;
  ACTwordRef(a, ENM_MODE_TIMER) = 0;
  ACTwordRef(a, COOL) = int32_t(UTLrand(3)) + 2;
  ACTwordRef(a, ENM_FACING) = along ? (gap > 0 ? 2 : 0) : (gap > 0 ? 1 : 3);
  a->vel[0] = a->vel[1] = 0;  // it winds up standing still
  return true;
}

void stomp(ActRecord* a, const ActRecord* target, int32_t p) {
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  if (ACTwordRef(a, NEXT_TURN) > 0) ACTwordRef(a, NEXT_TURN)--;
  if (ACTwordRef(a, NEXT_TURN) == 0) turn(a, p);
  // It steps only on the stomping set's third and sixth cels.
  if (a->animNext == 6 || a->animNext == 12)
    ENMvelocityAlong(a, ACTwordRef(a, ENM_FACING), STEP);
  else
    a->vel[0] = a->vel[1] = 0;
  if (ACTwordRef(a, COOL) == 0 && !lookAlong(a, target, 1, 230)) lookAlong(a, target, 0, 300);
  const Fixed16 next[3] = {a->pos[0] + a->vel[0], a->pos[1] + a->vel[1], a->pos[2]};
  // A step onto other ground clears the counter, so the next stomping frame picks a new direction.
  if (MAPgroundUnder(a->pos, a->size, a) != MAPgroundUnder(next, a->size, a)) ACTwordRef(a, NEXT_TURN) = 0;
}

void steam(const ActRecord* a) {
  ActRecord* s = EFFsplash();
  if (!s) return;
  const int f = ACTwordRef(a, ENM_FACING);
  s->pos[0] = a->pos[0] + (f == 1 ? 12 * PX : f == 3 ? -16 * PX : 0);
  s->pos[1] = a->pos[1] - 16 * PX;
  s->pos[2] = a->pos[2] + 80 * PX;
}

void charge(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  if (t < WIND_UP) {
    // The timer is raised before each call, so the first charging frame sees 1 and the puffs fall
    // on 1, 15, 29, 43 and 57. The velocity stays at the 0 set by lookAlong until frame 60.
    if (t % 14 == 1) steam(a), SFXplaySE(SE_STEAM);
    return;
  }
  if (t % 7 == 1) steam(a);
  ENMvelocityAlong(a, ACTwordRef(a, ENM_FACING), CHARGE);
  if (t % 11 == 1) SFXplaySE(SE_STEAM);
}

void daze(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  ENMdampXY(a, 90);
  if (ACTwordRef(a, ENM_MODE_TIMER) == DAZE) ACTwordRef(a, ENM_MODE) = THUMP_STOMPING, ACTwordRef(a, ENM_MODE_TIMER) = 0;
}

// A quarter of the speed comes back: 8 px a frame down gives 2 px up. Landing at 1 px gives
// 0x4000, which is under half a pixel and becomes 0, so the bouncing ends.
void land(ActRecord* a) {
  a->vel[2] = -(a->vel[2] / 4);
  if (a->vel[2] > -0x8000 && a->vel[2] < 0x8000) a->vel[2] = 0;
}

// A charge that did not get its whole way has crashed.
void crashCheck(ActRecord* a, const Fixed16*, const Fixed16*) {
  if (ACTwordRef(a, ENM_MODE) != THUMP_CHARGING) return;
  // A wind-up passes here, as no movement matches a velocity of 0.
  if (ACTwordRef(a, ENM_MOVED) == a->vel[0] && ACTwordRef(a, ENM_MOVED + 1) == a->vel[1]) return;
  ACTwordRef(a, ENM_MODE) = THUMP_DAZED;
  a->vel[2] = 8 * PX;
  const int f = (ACTwordRef(a, ENM_FACING) - 2) & 3;
  ACTwordRef(a, ENM_FACING) = f;
  a->vel[0] = -a->vel[0], a->vel[1] = -a->vel[1];
  ACTwordRef(a, ENM_MODE_TIMER) = 0;
  if (f == 1 || f == 3)
    SCRshake(6, 0);
  else
    SCRshake(0, 6);
  // The mask keeps the index within eight variables. The bit is only set here, so a reader that
  // waits for another crash has to clear it.
  gsqGame.vars[GV_THUMP_CRASH + (ACTwordRef(a, ENM_WORD_SLOT) & 7)] |= 1;
  SFXplaySE(SE_CRASH);
}

// Contact while stomping is weakened, for example from 8 to 5; the other modes keep the full
// power.
int32_t stompingPower(const ActRecord* a, int32_t power) {
  return ACTwordRef(a, ENM_MODE) == THUMP_STOMPING ? power / 2 + 1 : power;
}

bool modes(ActRecord* a, ActRecord* target, int32_t p) {
  // A reference, so the tests below see a mode changed by a handler or by crashCheck in the same
  // frame.
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (mode >= THUMP_STOMPING && mode <= THUMP_DAZED) {
    ACTwordRef(a, ENM_MODE_TIMER)++;
    if (mode == THUMP_STOMPING)
      stomp(a, target, p);
    else if (mode == THUMP_CHARGING)
      charge(a);
    else
      daze(a);
    if (ACTwordRef(a, ENM_TIMER_A) > 0) ACTwordRef(a, ENM_TIMER_A)--;
    if (ENMflinchStep(a) && mode == THUMP_DAZED) ACTwordRef(a, ENM_TIMER_B) = 0;
    if (!ENMmoveWith(a, {GRAVITY, land, false, crashCheck})) return false;
    UTLprintHex8(a->scrX >> 16, (a->scrY >> 16) - 50, uint32_t(ACTwordRef(a, THUMP_PROBED)));
  }
  if (mode == THUMP_DYING) {
    ENMdeathBurst(a);
    return false;
  }
  ENMcontactBlow(a, target, 4, stompingPower);
  return true;
}

// The hurt value keeps the set it shows.
constexpr EnmAnimChoice CHOICES[] = {{0, 0}, {1, 1}, {2, 2}};
void animate(ActRecord* a) { ENManimStepBy(a, ANIMATION.data(), uint32_t(ANIMATION.size()), CHOICES); }

}  // namespace

ActRecord* ENMthumperSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMthumperExec, 4, {15, 15, 64}, 0x1FFFD0, ENMthumperHit, 0, THUMP_STOMPING, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->chr = ChrNo(0x160000);
  // Written after ENMcreate, so that the solid bits replace the kind taken from the statistics.
  a->kind = 0x30020000;
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  // With both at 0 the first frame picks a direction and may already test the lines.
  ACTwordRef(a, NEXT_TURN) = ACTwordRef(a, COOL) = 0;
  return a;
}

void ENMthumperExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modes, animate); }
void ENMthumperHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_ARMOURED); }
