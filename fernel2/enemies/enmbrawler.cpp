/*
 * Drives two ground fighters that share walking, hopping and lunging; the second keeps its
 * distance and also spits. Each frame one mode handler picks speed, facing, animation bits and
 * perhaps the next mode, and only then does the common part apply the flinch, the move and the
 * contact blow, so a handler's speed counts in the same frame. A template flag chooses the
 * handlers and animation table of each fighter. Two words of the record link the modes: one paces
 * the decisions, the other keeps attacks apart.
 */
#include "fernel2/enemies/enmbrawler.h"

#include <cstdlib>

#include "engine/mth.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/utl.h"

namespace {

// WALL is the height MAPwallUnder gives for a cell with the wall bit; hop() rules it out before
// comparing heights.
constexpr Fixed16 PX = 0x10000, GRAVITY = 0xC000, WALL = 0x7FFFFFFF;
// DECIDE counts the frames to the next decision. OWED is set to 1 by an attack and lowered only
// when a new leg is chosen, so a fighter must pick at least one leg between attacks.
constexpr int DECIDE = 77, OWED = 78, HOME = 108;
constexpr int LIFE = ENM_FUSE;  // the shot's lifetime word

// Only the Brawler names a held mode in its frame settings; the spitter leaves it out.
constexpr EnmPrologue BRAWLER = {701, BRAWL_DYING, 0, false, true, BRAWL_HELD};
constexpr EnmPrologue SPITTER = {701, BRAWL_DYING, 0, false, true};

constexpr EnmAnimSet WAIT = {1, {2}, {30}, 0, 0}, WALK = {6, {0, 1, 2, 3, 4, 2}, {8, 8, 8, 8, 8, 8}, 0, 0},
                     LUNGE = {3, {5, 6, 7}, {12, 8, 30}, 4, 0}, HURT = {1, {8}, {30}, 0, 0};
constexpr EnmAnimSet BRAWLER_SETS[5] = {WAIT, WALK, LUNGE, HURT, {1, {5}, {12}, 0, 0}};
constexpr EnmAnimSet SPITTER_SETS[5] = {WAIT, WALK, LUNGE, HURT, {2, {9, 10}, {16, 30}, 2, 0}};
constexpr auto BRAWLER_ANIMATION = ENManimTable(BRAWLER_SETS, 16);
constexpr auto SPITTER_ANIMATION = ENManimTable(SPITTER_SETS, 16);

void countDown(ActRecord* a, int word) {
  if (ACTwordRef(a, word) > 0) ACTwordRef(a, word)--;
}
// modes() raises the timer before it calls a handler, so the reset to 0 lets the new mode see 1 on
// its first frame. The timer tests in lunge() and spit() rely on that.
void toMode(ActRecord* a, int32_t mode) { ACTwordRef(a, ENM_MODE) = mode, ACTwordRef(a, ENM_MODE_TIMER) = 0; }

// A ledge of up to 64 px ahead is hopped onto (while the phase allows); a cell with
// the wall bit is no ledge.
bool hop(ActRecord* a, int32_t p) {
  const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  const Fixed16 next[3] = {a->pos[0] + a->vel[0], a->pos[1] + a->vel[1], a->pos[2]};
  const Fixed16 ahead = MAPwallUnder(next, a->size, a);
  // A step of exactly 64 px is still hopped. The difference is taken in 64 bits because two far
  // heights could overflow.
  if (ahead == WALL || ahead <= g || int64_t(ahead) - g > 64 * PX || p < 0x2000) return false;
  // 12 px a frame upward against a gravity of 0.75 px rises about 96 px, enough for the 64 px
  // limit.
  a->vel[2] += 0xC0000;
  return true;
}

// A leg along one axis: the farther one toward the target, or the nearer one away from
// it; now and then the other axis.
void chooseLeg(ActRecord* a, const ActRecord* t, bool away) {
  // Target 100 px toward +x and 20 px toward +y: dx is -100 and dy is -20. Toward it, x is the
  // longer way and the facing is 1; away from it, y is the shorter and the facing is 0, toward -y.
  const int64_t dx = int64_t(a->pos[0]) - t->pos[0], dy = int64_t(a->pos[1]) - t->pos[1];
  bool alongX = away ? std::llabs(dx) < std::llabs(dy) : std::llabs(dx) > std::llabs(dy);
  // Swapped before the sign is taken, so the other axis also leads toward the target, or away from
  // it.
  if (UTLrand(4) == 0) alongX = !alongX;
  const bool positive = alongX ? (away ? dx >= 0 : dx < 0) : (away ? dy >= 0 : dy < 0);
  ACTwordRef(a, ENM_FACING) = alongX ? (positive ? 1 : 3) : (positive ? 2 : 0);
}

void wait(ActRecord* a, const ActRecord* t) {
  countDown(a, DECIDE);
  if (ACTwordRef(a, DECIDE) == 0) {
    // It starts walking below 256 px but gives up only beyond 304, so a target near either limit
    // does not make it switch back and forth.
    if (PLYdistance3D(a->pos, t->pos) < 256) toMode(a, BRAWL_WALK);
    // Also set when the walk begins, which therefore keeps its old facing for up to 30 frames
    // before it picks a leg.
    ACTwordRef(a, DECIDE) = 30;
  }
  ENMdampXY(a, 90);
}

void walk(ActRecord* a, const ActRecord* t, int32_t p) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  const int32_t d = PLYdistance3D(a->pos, t->pos);
  countDown(a, DECIDE);
  if (d > 304) toMode(a, BRAWL_WAIT);
  if (ACTwordRef(a, DECIDE) == 0) {
    // After a hop the facing is kept, so it lands on the ledge ahead, and the hop does not count
    // toward the next attack.
    if (!hop(a, p)) {
      countDown(a, OWED);
      chooseLeg(a, t, false);
    }
    // 24 or 48 frames until the next decision.
    ACTwordRef(a, DECIDE) = (int32_t(UTLrand(2)) + 1) * 24;
  }
  ENMvelocityAlong(a, ACTwordRef(a, ENM_FACING), 0x18000);
  if (d < 33 && p >= 16384 && ACTwordRef(a, OWED) == 0) toMode(a, BRAWL_LUNGE), ACTwordRef(a, OWED) = 1;
}

void lunge(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  const int32_t mt = ACTwordRef(a, ENM_MODE_TIMER);
  if (mt == 12) ENMvelocityAlong(a, ACTwordRef(a, ENM_FACING), 3 * PX);
  // The walking speed fades through frame 8. The 3 px thrust of frame 12 is left undamped through
  // frame 15, and then it brakes until the walk returns at 42.
  if (mt < 9 || mt >= 16) ENMdampXY(a, 80);
  if (mt == 42) toMode(a, BRAWL_WALK);
}

void spitterWait(ActRecord* a, const ActRecord* t) {
  countDown(a, DECIDE);
  if (ACTwordRef(a, DECIDE) == 0) {
    const int32_t d = PLYdistance3D(a->pos, t->pos);
    if (d < 128) {
      // Closer than 128 px it backs off before it does anything else. From 240 px on nothing is
      // chosen and DECIDE stays 0, so the distance is tested every frame.
      toMode(a, BRAWL_WALK), ACTwordRef(a, DECIDE) = 30;
    } else if (d < 200 || (d > 200 && d < 240)) {
      toMode(a, d < 200 ? BRAWL_SPIT : BRAWL_WALK);
      ACTwordRef(a, DECIDE) = 10;
    }
  }
  ENMdampXY(a, 90);
}

void spitterWalk(ActRecord* a, const ActRecord* t, int32_t p) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  const int32_t d = PLYdistance3D(a->pos, t->pos);
  countDown(a, DECIDE);
  if (d > 128 && d < 240) toMode(a, BRAWL_WAIT);
  bool turned = false;
  if (ACTwordRef(a, DECIDE) == 0) {
    ACTwordRef(a, DECIDE) = (int32_t(UTLrand(2)) + 1) * 24;
    if (!hop(a, p)) {
      countDown(a, OWED);
      chooseLeg(a, t, true);
      if (d >= 240) {
        // The leg chosen above leads away, so from 240 px on it is reversed: 1 becomes 3, and 0
        // becomes 2.
        ACTwordRef(a, ENM_FACING) = (ACTwordRef(a, ENM_FACING) - 2) & 3;  // back toward the target
        // 48, 72 or 96 frames, longer than an ordinary leg, to close the distance.
        ACTwordRef(a, DECIDE) = (int32_t(UTLrand(3)) + 2) * 24;
        turned = true;
      }
    }
  }
  ENMvelocityAlong(a, ACTwordRef(a, ENM_FACING), turned ? 0x18000 : 2 * PX);
  if (d >= 160 && ACTwordRef(a, OWED) == 0) toMode(a, BRAWL_WAIT), ACTwordRef(a, OWED) = 1;
  if (d < 49 && p >= 0x2000 && ACTwordRef(a, OWED) == 0) {
    // It has been walking away, so it must first turn to the target, or the lunge would go the
    // wrong way.
    ACTwordRef(a, ENM_FACING) = ENMfacingOf(ENMangleTo(a->pos, t->pos));
    toMode(a, BRAWL_LUNGE), ACTwordRef(a, OWED) = 1;
  }
}

// The spit: only at a target within 22.5 degrees of an axis, the shot flying at 6 px
// a frame along the angle of the first frame.
void spit(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 4;
  ENMdampXY(a, 90);
  const int32_t mt = ACTwordRef(a, ENM_MODE_TIMER);
  if (mt <= 1) {
    // Angle 0xF800 plus 0x1000 wraps to axis 0, and the signed 16-bit difference is -0x800, which
    // is accepted. Angle 0x2000 also gives axis 0 but differs by 0x2000 and is refused.
    const uint32_t angle = ENMangleTo(a->pos, t->pos), axis = (angle + 0x1000) & 0xC000;
    if (std::abs(int16_t(uint16_t(angle - axis))) < 0x1000) {
      ACTwordRef(a, BRAWL_AIM) = int32_t(angle);
      // Axis 0 is +x and facing 1, 0x4000 is +y and facing 2, and 0xC000 wraps round to facing 0.
      ACTwordRef(a, ENM_FACING) = int32_t(((axis >> 14) + 1) & 3);
    } else {
      // The bits are cleared again so that a refused spit does not show its animation.
      toMode(a, BRAWL_WAIT), ACTwordRef(a, ENM_ANIM_BITS) = 0;
      return;
    }
  }
  if (mt == 16)
    if (ActRecord* s = ENMhopperSpit(ACTwordRef(a, ENM_FACING))) {
      s->pos[0] = a->pos[0], s->pos[1] = a->pos[1], s->pos[2] = a->pos[2] + 32 * PX;
      ACTwordRef(s, LIFE) = 60;
      // The aim was stored 15 frames earlier, so a target that has moved since is not followed. A
      // shot that cannot be made is skipped, and the mode still runs on to frame 32.
      const uint32_t aim = uint32_t(ACTwordRef(a, BRAWL_AIM)) & 0xFFFF;
      s->vel[0] = MTHcos(aim) * 6, s->vel[1] = MTHsin(aim) * 6;
    }
  if (mt == 32) toMode(a, BRAWL_WAIT);
}

// Blocked short of its step, it slides around a corner through the next frame's carry.
void slide(ActRecord* a, const Fixed16* keptPos, const Fixed16* keptVel) {
  // A full step matches the kept speed on both axes; any shortfall means that something stood in
  // the way.
  if (a->pos[0] - keptPos[0] == keptVel[0] && a->pos[1] - keptPos[1] == keptVel[1]) return;
  MAPslideCorner(a->pos, a->vel, a->size, &a->pushX, a);
}

int32_t walkingPower(const ActRecord* a, int32_t power) {
  const int32_t mode = ACTwordRef(a, ENM_MODE);
  // Waiting or walking, a touch deals about half: power 10 becomes 6. Other modes, such as the
  // lunge, deal it all.
  return mode == BRAWL_WAIT || mode == BRAWL_WALK ? power / 2 + 1 : power;
}

template <bool SPITS>
bool modes(ActRecord* a, ActRecord* t, int32_t p) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (mode >= 0 && mode <= 4) {
    ACTwordRef(a, ENM_MODE_TIMER)++;
    // Cleared before the handler runs, so each handler sets just its own bits and waiting needs
    // none.
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    if (mode == BRAWL_WAIT) SPITS ? spitterWait(a, t) : wait(a, t);
    else if (mode == BRAWL_WALK) SPITS ? spitterWalk(a, t, p) : walk(a, t, p);
    else if (mode == BRAWL_LUNGE) lunge(a);
    else if (mode == BRAWL_SPIT && SPITS) spit(a, t);
    else if (mode == BRAWL_HELD) ACTwordRef(a, ENM_ANIM_BITS) = 4, a->vel[0] = a->vel[1] = 0;  // held: standing still
  }
  if (mode != BRAWL_DYING) {
    countDown(a, ENM_TIMER_A);
    if (ENMflinchStep(a) && mode == BRAWL_LUNGE) ACTwordRef(a, ENM_TIMER_B) = 0;
    // The move comes after the flinch and before the contact blow, so the touch is tested at the
    // new position; false ends the frame because the enemy is gone.
    if (!ENMmoveWith(a, {GRAVITY, ENMlandBounce, true, slide})) return false;
  }
  if (mode == BRAWL_DYING) {
    ENMdeathBurst(a);
    return false;
  }
  ENMcontactBlow(a, t, 4, walkingPower);
  return true;
}

// The Brawler's held values 3 and 4 and the spitter's spit value 4 show set 4.
constexpr EnmAnimChoice BRAWLER_CHOICES[] = {{0, 0}, {1, 1}, {2, 2}, {0x10, 3}, {3, 4}, {4, 4}};
constexpr EnmAnimChoice SPITTER_CHOICES[] = {{0, 0}, {1, 1}, {2, 2}, {0x10, 3}, {4, 4}};
// The flag is a template argument, so each version can be passed on as a plain function pointer.
template <bool SPITS>
void animate(ActRecord* a) {
  if (SPITS)
    ENManimStepBy(a, SPITTER_ANIMATION.data(), uint32_t(SPITTER_ANIMATION.size()), SPITTER_CHOICES);
  else
    ENManimStepBy(a, BRAWLER_ANIMATION.data(), uint32_t(BRAWLER_ANIMATION.size()), BRAWLER_CHOICES);
}

ActRecord* spawn(ActExecFn exec, ActDamageFn hit, uint32_t chr, const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {exec, 4, {15, 15, 64}, 0x1FFFD0, hit, 0, BRAWL_WAIT, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  // A failed creation is handed on as null before anything is written.
  if (!a) return nullptr;
  a->blend = 255;
  a->scaleX = a->scaleY = PX;
  a->chr = ChrNo(chr);
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  // With both words at 0, the first frame decides at once and an attack is allowed from the start.
  ACTwordRef(a, DECIDE) = ACTwordRef(a, OWED) = 0;
  return a;
}

}  // namespace

ActRecord* ENMbrawlerSpawn(const Fixed16* pos, int argument) {
  return spawn(ENMbrawlerExec, ENMbasicHit, 0x190000, pos, argument);
}
ActRecord* ENMbrawler2Spawn(const Fixed16* pos, int argument) {
  // Differs from the first fighter in its frame function, damage handler and character number;
  // box, list and starting mode are the same.
  return spawn(ENMbrawler2Exec, ENMbrawler2Hit, 0, pos, argument);
}
void ENMbrawlerExec(ActRecord* a) { ENMrunFrame(a, BRAWLER, modes<false>, animate<false>); }
void ENMbrawler2Exec(ActRecord* a) { ENMrunFrame(a, SPITTER, modes<true>, animate<true>); }
void ENMbrawler2Hit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_NO_LIFT); }
