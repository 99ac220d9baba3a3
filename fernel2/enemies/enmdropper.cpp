/*
 * Runs one flying enemy as a cycle of patrol, dive and climb on top of the shared enemy frame. The
 * mode steps only set velocities and switch modes; modes then lets ENMmove apply the velocity with
 * gravity 0, so height is governed entirely by these steps. The mode, its timer, the dive
 * cooldown, the waypoint and the home point live in numbered words of the actor, which the spawn
 * must fill before the first frame runs.
 */
#include "fernel2/enemies/enmdropper.h"

#include <algorithm>

#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000, HALF = 0x8000;
constexpr int WAYPOINT = 77, HOME = 108;
constexpr int32_t NEAR_WAYPOINT = 32, STALE_WAYPOINT = 480, WAYPOINT_TRIES = 16;
constexpr int32_t DIVE_REACH = 64, DIVE_FLOOR = 32, DIVE_ABOVE = 128, DIVE_COOL = 300, BRAKING = 26, DIVE_LONGEST = 90;
constexpr Fixed16 CRUISE = 160 * PX, CLIMB_TOP = 192 * PX, STEER_LIMIT = 2 * PX;
constexpr Fixed16 BOB_LIMIT = 3 * PX, CLIMB_LIMIT = 6 * PX;
constexpr int SE_CRY = 81;

constexpr EnmPrologue PROLOGUE = {71, DROP_DYING, 0, false, true};

// The sheet has no facings: every facing's entry is the same.
constexpr EnmAnimSet SETS[5] = {
    {4, {0, 1, 2, 3}, {6, 6, 6, 6}, 0, 0},                               // patrol
    {7, {4, 5, 6, 7, 8, 9, 6}, {4, 4, 16, 4, 4, 4, 4}, 6, 0},            // dive
    {1, {0}, {16}, 0, 0},                                                // 2, 3
    {1, {10}, {30}, 0, 0},                                               // hurt
    {4, {0, 1, 2, 3}, {6, 6, 6, 6}, 0, 0},                               // climb
};
constexpr auto ANIMATION = ENManimTable(SETS, 0);

// The distance in whole pixels on the ground plane.
int32_t planeDistance(const Fixed16* p, const Fixed16* q) {
  // The fractions go before the subtraction, so 10.9 and 11.0 count as one pixel apart.
  const int64_t dx = (p[0] >> 16) - (q[0] >> 16), dy = (p[1] >> 16) - (q[1] >> 16);
  return int32_t(UTLsqrt(uint32_t(dx * dx + dy * dy)));
}

Fixed16 clampTo(Fixed16 v, Fixed16 limit) { return std::clamp(v, Fixed16(-limit), limit); }

// A new waypoint within 128 px of home, inside the map's border and off the walls
// (cells with the wall bit count as walls here); home when no try fits.
void chooseWaypoint(ActRecord* a) {
  Fixed16* way = reinterpret_cast<Fixed16*>(&ACTwordRef(a, WAYPOINT));
  const Fixed16* home = reinterpret_cast<const Fixed16*>(&ACTwordRef(a, HOME));
  // Home is stored first, so it stands when all sixteen tries are refused.
  way[0] = home[0], way[1] = home[1];
  // The product is taken in 64 bits because a map 1026 cells wide already reaches 2^31 here.
  const int64_t right = int64_t(mapWidth - 2) * 32 * PX, bottom = int64_t(mapHeight - 2) * 32 * PX;
  for (int i = 0; i < WAYPOINT_TRIES; i++) {
    const Fixed16 x = home[0] + ((int32_t(UTLrand(256)) - 128) << 16);
    const Fixed16 y = home[1] + ((int32_t(UTLrand(256)) - 128) << 16);
    const Fixed16 at[3] = {x, y, a->pos[2]};
    if (x > 64 * PX && x < right && y > 64 * PX && y < bottom && MAPwallUnder(at, a->size, a) < 0x7FFFFFFF) {
      way[0] = x, way[1] = y;
      break;
    }
  }
  // The age restarts even when home was kept, giving that waypoint its full 480 frames too.
  ACTwordRef(a, DROP_WAYPOINT_AGE) = 0;
}

void patrol(ActRecord* a, const ActRecord* target) {
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  const Fixed16* way = reinterpret_cast<const Fixed16*>(&ACTwordRef(a, WAYPOINT));
  // Waypoints are checked at remainder 3 of the timer and dives at remainder 0, so one frame does
  // not do both.
  if ((t & 7) == 3 && (planeDistance(a->pos, way) < NEAR_WAYPOINT || ACTwordRef(a, DROP_WAYPOINT_AGE) >= STALE_WAYPOINT))
    chooseWaypoint(a);
  const uint32_t angle = ENMangleTo(a->pos, way);
  // Frames 33 to 63 of each 64 push twice as hard.
  const int32_t boost = (t & 63) > 32 ? 2 : 1;
  a->vel[0] = clampTo(a->vel[0] + MTHcos(angle) / 16 * boost, STEER_LIMIT);
  a->vel[1] = clampTo(a->vel[1] + MTHsin(angle) / 16 * boost, STEER_LIMIT);
  if ((t & 7) == 0 && planeDistance(a->pos, target->pos) < DIVE_REACH &&
      int64_t(a->pos[2]) - target->pos[2] > DIVE_ABOVE * PX && ACTwordRef(a, ENM_TIMER_A) == 0) {
    // The zeroed timer lets the dive count its braking from 1 on the next frame. The bob below
    // still runs now, so the dive starts with whatever vertical speed that leaves.
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    ACTwordRef(a, ENM_MODE) = DROP_DIVE;
    ACTwordRef(a, ENM_TIMER_A) = DIVE_COOL;
    SFXplaySE(SE_CRY);
  }
  // It bobs about 160 px above the ground.
  const Fixed16 g = MAPgroundUnder(a->pos, a->size, a), c = a->pos[2] - CRUISE;
  // The limit binds only motion away from the 160 px line. Rising from the ground it gains half a
  // pixel per frame unchecked, and is cut to 3 px on the first frame above. Exactly on the line
  // both steps run and cancel.
  if (c >= g) a->vel[2] = std::min(a->vel[2] - HALF, BOB_LIMIT);
  if (c <= g) a->vel[2] = std::max(a->vel[2] + HALF, Fixed16(-BOB_LIMIT));
}

void dive(ActRecord* a, const ActRecord* target) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  if (t < BRAKING) {
    ENMdampXY(a, 80);
  } else {
    // The fall gains half a pixel a frame with no cap here; the terminal speed inside ENMmoveWith
    // bounds it.
    a->vel[2] -= HALF;
    const uint32_t angle = ENMangleTo(a->pos, target->pos);
    a->vel[0] += MTHcos(angle) / 8, a->vel[1] += MTHsin(angle) / 8;
  }
  // Over ground at 0 the dive ends at a height of 32 px or less. The frame limit ends it where no
  // ground comes near.
  if (MAPgroundUnder(a->pos, a->size, a) >= a->pos[2] - DIVE_FLOOR * PX || t >= DIVE_LONGEST) {
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    a->vel[0] = a->vel[1] = a->vel[2] = 0;
    ACTwordRef(a, ENM_MODE) = DROP_CLIMB;
  }
}

void climb(ActRecord* a) {
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  if (t >= 15) {
    // The halving comes before the gain, so the climb surges: 0.25 px at timer 15, then 0.125 +
    // 0.25 = 0.375 at 16.
    if ((t & 15) == 0) a->vel[2] /= 2;
    a->vel[2] = std::min(a->vel[2] + PX / 4, CLIMB_LIMIT);
  }
  // Patrol does not write these bits, so 4 stays after the climb; its set shows the same cels as
  // patrol's.
  ACTwordRef(a, ENM_ANIM_BITS) = 4;
  if (int64_t(a->pos[2]) - MAPgroundUnder(a->pos, a->size, a) > CLIMB_TOP) {
    ACTwordRef(a, ENM_MODE) = DROP_PATROL;
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    a->vel[2] = 0;
  }
}

void land(ActRecord* a) { a->vel[2] = 0; }

// Facing the player, judged from the point where the two boxes' fronts line up.
void faceTarget(ActRecord* a, const ActRecord* target) {
  // With half depths of 15 and 47 the aim point moves 32 px toward smaller y.
  const Fixed16 at[3] = {target->pos[0], target->pos[1] + (a->size[1] - target->size[1]) * PX, target->pos[2]};
  ACTwordRef(a, ENM_FACING) = ENMfacingOf(ENMangleTo(a->pos, at));
}

// False means the actor is gone, through its script or the burst, and the caller must not touch
// it.
bool modes(ActRecord* a, ActRecord* target, int32_t) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (mode >= DROP_PATROL && mode <= DROP_CLIMB) {
    // Counting before the mode step means a timer set to 0 reads 1 on the new mode's first frame.
    ACTwordRef(a, ENM_MODE_TIMER)++;
    ACTwordRef(a, DROP_WAYPOINT_AGE)++;
    if (mode == DROP_PATROL)
      patrol(a, target);
    else if (mode == DROP_DIVE)
      dive(a, target);
    else
      climb(a);
    if (ACTwordRef(a, ENM_TIMER_A) > 0) ACTwordRef(a, ENM_TIMER_A)--;
    // A hit while climbing sends it back into the dive, past the braking.
    if (ENMflinchStep(a) && mode == DROP_CLIMB) mode = DROP_DIVE, ACTwordRef(a, ENM_TIMER_B) = 0;
    if (!ENMmove(a, 0, land)) return false;
  }
  if (mode == DROP_DYING) {
    ENMdeathBurst(a);
    return false;
  }
  // The facing must be set first, since ENMcontactBlow takes the blow's direction from it.
  faceTarget(a, target);
  ENMcontactBlow(a, target, 2);
  return true;
}

constexpr EnmAnimChoice CHOICES[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0x10, 3}, {4, 4}};
void animate(ActRecord* a) { ENManimStepBy(a, ANIMATION.data(), uint32_t(ANIMATION.size()), CHOICES); }

}  // namespace

ActRecord* ENMdropperSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMdropperExec, 4, {15, 15, 48}, 0x1FFFD0, ENMbasicHit, 0, DROP_PATROL, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  // Starting on its own waypoint, it draws a new one at the first check.
  ACTwordRef(a, WAYPOINT) = pos[0], ACTwordRef(a, WAYPOINT + 1) = pos[1];
  return a;
}

void ENMdropperExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modes, animate); }
