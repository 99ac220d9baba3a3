/*
 * Runs two related enemies that share their spawn settings, movement, damage and frame: one walks
 * up, winds up and throws a blade, the other also circles and dashes. The common frame calls
 * modes, which advances the mode timer, lets the slasher or dasher plan choose velocity and
 * animation, and then moves the actor and deals the contact blow. The slasher plans with its mode
 * word; the dasher stays in one mode and plans with words of its own. Both hold back attacks with
 * counts of chances to let pass. Blades, ghosts and smoke are separate actors that keep no pointer
 * to their maker.
 */
#include "fernel2/enemies/enmslasher.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000, GRAVITY = 0xC000;
constexpr int MODE_LEFT = 77, OWED = 78, HOME = 108;
// These are the same two words as MODE_LEFT and OWED above. An actor is either a slasher or a
// dasher, so the uses never meet, but the spawn code clears them for both under the slasher's
// names.
constexpr int DASHES_OWED = 77, BLADES_OWED = 78;
constexpr int SE_WIND_UP = 28, SE_CONTACT = 29;
constexpr uint32_t VISIBLE = 0x20000000;

constexpr EnmPrologue PROLOGUE = {71, SLASH_DYING, 0, false, true};

constexpr EnmAnimSet SLASHER_SETS[4] = {
    {4, {0, 1, 2, 1}, {12, 12, 10, 12}, 0, 0},
    {4, {3, 4, 5, 4}, {8, 8, 8, 8}, 0, 0},
    {1, {6}, {30}, 0, 0},
    {2, {7, 8}, {4, 60}, 2, 0},
};
// The dasher differs only in its walk, whose cels last 4 frames instead of 8.
constexpr EnmAnimSet DASHER_SETS[4] = {
    SLASHER_SETS[0], {4, {3, 4, 5, 4}, {4, 4, 4, 4}, 0, 0}, SLASHER_SETS[2], SLASHER_SETS[3]};
constexpr auto SLASHER_ANIMATION = ENManimTable(SLASHER_SETS, 16);
constexpr auto DASHER_ANIMATION = ENManimTable(DASHER_SETS, 16);

int32_t distance(const ActRecord* a, const ActRecord* t) { return PLYdistance3D(a->pos, t->pos); }
void faceTarget(ActRecord* a, const ActRecord* t) { ACTwordRef(a, ENM_FACING) = ENMfacingOf(ENMangleTo(a->pos, t->pos)); }
// Turning only on every 16th frame lets a quick player get round the enemy. A mode that starts its
// timer at 0 first sees 1 here, so it keeps the old facing for 15 frames.
void faceEvery16(ActRecord* a, const ActRecord* t) {
  if ((ACTwordRef(a, ENM_MODE_TIMER) & 15) == 0) faceTarget(a, t);
}

// A blow on the player when the boxes meet, as the contact blow strikes it; true when
// the player's handler was called.
bool strike(const ActRecord* a, ActRecord* player, int32_t power) {
  // The blow goes along the attacker's facing, not away from its position. The contact bits are
  // set even when the player has no handler, but the answer is then false, so the caller plays no
  // contact sound.
  if (!player || player == a) return false;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return false;
  player->contact |= 0x300;
  ActDamageFn f = player->onDamage ? SPCfunc<ActDamageFn>(player->onDamage) : nullptr;
  if (!f) return false;
  player->power = power;
  player->result = int32_t((0x1000000u << (ACTwordRef(a, ENM_FACING) & 3)) | 0x300);
  f(player);
  return true;
}

// A spark placed so that it flies in to the thrower, 48 px over it.
void gatherSpark(const ActRecord* a) {
  ActRecord* s = EFFscatterSpark();
  if (!s) return;
  // The spark starts k frames of its own flight away, so at constant velocity it reaches the
  // thrower after k frames. A draw of 0 gives 32 frames and a draw of 7 gives 46.
  const int32_t k = 2 * int32_t(UTLrand(8)) + 32;
  for (int i = 0; i < 3; i++) s->pos[i] = Fixed16(int64_t(a->pos[i]) - int64_t(s->vel[i]) * k);
  s->pos[2] += 48 * PX;
}

// Draws of 0 to 2 give a watch of 138, 184 or 230 frames and an approach of 64, 96 or 128.
int32_t watchFrames() { return 46 * (int32_t(UTLrand(3)) + 3); }
int32_t approachFrames() { return (int32_t(UTLrand(3)) + 2) * 32; }

void watch(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  a->vel[0] = a->vel[1] = 0;
  if (--ACTwordRef(a, MODE_LEFT) == 0) {
    ACTwordRef(a, ENM_MODE) = SLASH_APPROACH, ACTwordRef(a, ENM_MODE_TIMER) = 0;
    ACTwordRef(a, MODE_LEFT) = approachFrames();
  }
  const int64_t dx = int64_t(t->pos[0]) - a->pos[0], dy = int64_t(t->pos[1]) - a->pos[1];
  // The slasher acts only when the player is near and within 32 px of its row or column, since the
  // blade flies straight along one axis. While OWED is above 0, the chance is used up on another
  // approach.
  if (distance(a, t) < 104 && (std::llabs(dx) < 32 * PX || std::llabs(dy) < 32 * PX)) {
    if (ACTwordRef(a, OWED) == 0) {
      ACTwordRef(a, ENM_MODE) = SLASH_WIND_UP;
    } else {
      ACTwordRef(a, ENM_MODE) = SLASH_APPROACH;
      ACTwordRef(a, OWED)--;
    }
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    // Neither the wind-up nor the slash runs this count down, so after an attack it becomes the
    // length of the watch that follows.
    ACTwordRef(a, MODE_LEFT) = approachFrames();
  }
  faceEvery16(a, t);
}

void approach(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  if (--ACTwordRef(a, MODE_LEFT) == 0) {
    ACTwordRef(a, ENM_MODE) = SLASH_WATCH;
    ACTwordRef(a, MODE_LEFT) = watchFrames();
    return;
  }
  faceEvery16(a, t);
  // It moves only while its walk shows cel 4 or 5.
  if (a->animNext != 4 && a->animNext != 6) {
    a->vel[0] = a->vel[1] = 0;
    return;
  }
  // The goal lies 160 px from the player on the side the slasher comes from: facing up, it is
  // below the player. The slasher thus keeps its distance and lines itself up on one axis.
  static const int32_t BEHIND[4][2] = {{0, 160}, {-160, 0}, {0, -160}, {160, 0}};
  const int f = ACTwordRef(a, ENM_FACING) & 3;
  const Fixed16 goal[3] = {t->pos[0] + BEHIND[f][0] * PX, t->pos[1] + BEHIND[f][1] * PX, t->pos[2]};
  if (std::llabs(int64_t(goal[0]) - a->pos[0]) < 48 * PX && std::llabs(int64_t(goal[1]) - a->pos[1]) < 48 * PX) {
    ACTwordRef(a, ENM_MODE) = SLASH_WATCH, ACTwordRef(a, ENM_MODE_TIMER) = 0;
    ACTwordRef(a, MODE_LEFT) = watchFrames();
    return;
  }
  // The mask cuts the angle down to 16 directions, so 0x2FFF walks as 0x2000. The speed is 1.5 px
  // a frame.
  const uint32_t angle = ENMangleTo(a->pos, goal) & 0xF000;
  a->vel[0] = MTHcos(angle) * 3 / 2, a->vel[1] = MTHsin(angle) * 3 / 2;
}

void windUp(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  faceEvery16(a, t);
  const int32_t mt = ACTwordRef(a, ENM_MODE_TIMER);
  if (mt == 45) SFXplaySE(SE_WIND_UP);
  // The timer restarts at 0 so that the slash first sees 1, the one value on which it throws its
  // blade.
  if (mt == 120) ACTwordRef(a, ENM_MODE) = SLASH_SLASH, ACTwordRef(a, ENM_MODE_TIMER) = 0;
  // This asks for 30 sparks, on frames 1, 4 and so on up to 88, and leaves the last 30 frames of
  // the wind-up without any.
  if (mt < 90 && mt % 3 == 1) gatherSpark(a);
}

void slash(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 3;
  const int32_t mt = ACTwordRef(a, ENM_MODE_TIMER);
  if (mt == 1) ENMslasherBlade(a, false);
  if (mt == 90) {
    ACTwordRef(a, ENM_MODE) = SLASH_WATCH, ACTwordRef(a, ENM_MODE_TIMER) = 0;
    // Two or three later chances must pass before the next wind-up.
    ACTwordRef(a, OWED) = int32_t(UTLrand(2)) + 2;
  }
}

void slasherPlan(ActRecord* a, ActRecord* t) {
  switch (ACTwordRef(a, ENM_MODE)) {
    case SLASH_WATCH: watch(a, t); break;
    case SLASH_APPROACH: approach(a, t); break;
    case SLASH_WIND_UP: windUp(a, t); break;
    case SLASH_SLASH: slash(a); break;
  }
}

// ---- the dasher ----

void countDown(ActRecord* a) {
  // Stops at 0 and never goes below, because the plans test for exactly 0.
  if (ACTwordRef(a, DASH_TIMER) > 0) ACTwordRef(a, DASH_TIMER)--;
}

void dasherWatch(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  countDown(a);
  if (ACTwordRef(a, DASH_TIMER) != 0) return;
  const int32_t d = distance(a, t);
  const int64_t dx = int64_t(t->pos[0]) - a->pos[0], dy = int64_t(t->pos[1]) - a->pos[1];
  int32_t& plan = ACTwordRef(a, DASH_PLAN);
  int32_t& timer = ACTwordRef(a, DASH_TIMER);
  // Off both axes, neither a dash nor a blade would reach the player, so it circles first to line
  // itself up.
  if (d < 256 && std::llabs(dx) > 24 * PX && std::llabs(dy) > 24 * PX) {
    plan = DASH_CIRCLE, timer = 32;
    return;
  }
  if (d <= 128) {
    if (ACTwordRef(a, DASHES_OWED) == 0) {
      plan = DASH_DASH, timer = 90;
      return;
    }
    // There is no return here: within 128 px the blade is considered in the same frame. With two
    // dashes and no blade owed, the wait of 15 is replaced at once by a blade plan of 90.
    timer = 15, ACTwordRef(a, DASHES_OWED)--;
  }
  if (d <= 160) {
    if (ACTwordRef(a, BLADES_OWED) == 0) {
      plan = DASH_BLADE, timer = 90;
      return;
    }
    timer = 15, ACTwordRef(a, BLADES_OWED)--;
  }
  // Between 160 and 256 px and lined up, the timer stays 0 and the choice is made again on the
  // next frame.
  if (d >= 256) timer = 30;
}

// Circling: to the nearest of the four points 128 px about the target, slowing down
// as each 16 frames run out.
void dasherCircle(ActRecord* a, const ActRecord* t) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  countDown(a);
  Fixed16 goal[3] = {t->pos[0], t->pos[1], t->pos[2]};
  if (distance(a, t) <= 160) {
    static const int32_t AROUND[4][2] = {{128, 0}, {0, 128}, {-128, 0}, {0, -128}};
    int64_t best = -1;
    for (const auto& o : AROUND) {
      const int64_t x = int64_t(t->pos[0]) + o[0] * PX, y = int64_t(t->pos[1]) + o[1] * PX;
      // Dropping 8 bits before squaring keeps the sum well inside 64 bits, and only the order of
      // the distances matters.
      const int64_t ex = (x - a->pos[0]) >> 8, ey = (y - a->pos[1]) >> 8;
      const int64_t dd = ex * ex + ey * ey;
      if (best < 0 || dd < best) best = dd, goal[0] = Fixed16(x), goal[1] = Fixed16(y);
    }
  }
  const uint32_t angle = ENMangleTo(a->pos, goal);
  // The plan starts at 32 and counts down before this line, so the speed falls from 15/8 px at 31
  // to 0 at 16, then once more from 15 to 0.
  const int32_t share = ACTwordRef(a, DASH_TIMER) & 15;
  a->vel[0] = MTHcos(angle) * share / 8, a->vel[1] = MTHsin(angle) * share / 8;
  if (ACTwordRef(a, DASH_TIMER) == 0) ACTwordRef(a, DASH_PLAN) = DASH_WATCH;
}

void dasherBlade(ActRecord* a) {
  a->vel[0] = a->vel[1] = 0;
  countDown(a);
  const int32_t timer = ACTwordRef(a, DASH_TIMER);
  if (timer == 0) {
    ACTwordRef(a, DASH_PLAN) = DASH_WATCH, ACTwordRef(a, BLADES_OWED) = 2, ACTwordRef(a, DASH_TIMER) = 15;
    return;
  }
  // Of the 90 frames the first 60 are the wind-up, with sparks on every third frame until 43. The
  // fast blade leaves at 28, and the rest is recovery.
  if (timer >= 30) {
    ACTwordRef(a, ENM_ANIM_BITS) = 2;
    if (timer == 60) SFXplaySE(SE_WIND_UP);
    if (timer % 3 == 1 && timer > 40) gatherSpark(a);
  } else {
    ACTwordRef(a, ENM_ANIM_BITS) = 3;
    if (timer == 28) ENMslasherBlade(a, true);
  }
}

// Sideways speed is at most 1 px a frame divided by velocityShare. A negative delay asks for a
// random one.
void smoke(const Fixed16* at, int32_t velocityShare, int32_t delay) {
  ActRecord* s = EFFsmoke();
  if (!s) return;
  ACTwordRef(s, ENM_FACING) = 9;
  s->chr = ChrNo(0x250060);
  s->pos[0] = at[0], s->pos[1] = at[1] - 8 * PX, s->pos[2] = at[2];
  for (int i = 0; i < 2; i++) s->vel[i] = (2 * int32_t(UTLrand(0x10000)) - 0x10000) / velocityShare;
  s->vel[2] = int32_t(UTLrand(0x10000)) / 2;
  ACTwordRef(s, ENM_MODE_TIMER) = delay < 0 ? int32_t(UTLrand(8)) : delay;
}

// The dash: ten steps of 16 px along the facing, each stopping at walls, striking the
// player at most once at twice the contact power; smoke along the way.
void dash(ActRecord* a, ActRecord* t) {
  const Fixed16 start[3] = {a->pos[0], a->pos[1], a->pos[2]};
  bool hit = false;
  // Facing 0 gives 0xC000, which is up; facing 1 gives 0x10000, which the mask wraps to 0, to the
  // right.
  const uint32_t angle = (uint32_t(ACTwordRef(a, ENM_FACING) + 3) << 14) & 0xFFFF;
  for (int i = 0; i < 10; i++) {
    if (!hit && strike(a, t, 2 * ENMcontactPower(a))) hit = true, SFXplaySE(SE_CONTACT);
    a->vel[0] = MTHcos(angle) * 16, a->vel[1] = MTHsin(angle) * 16;
    MAPmove(a->pos, a->vel, a->size, a);
  }
  static const int32_t SIXTHS[3] = {1, 3, 5}, DELAYS[3] = {4, 3, 2};
  for (int i = 0; i < 3; i++) {
    Fixed16 at[3];
    // The puffs are laid back from the end towards the start: after a full 160 px they lie about
    // 27, 80 and 133 px back. Those nearer the start get the shorter delay, so the trail follows
    // the dash.
    for (int k = 0; k < 3; k++) at[k] = Fixed16(a->pos[k] + (int64_t(start[k]) - a->pos[k]) * SIXTHS[i] / 6);
    smoke(at, 2, DELAYS[i]);
  }
  // Gives back the mask that dasherDash took away at timer 30, so a dash plan that has passed 30
  // must also reach 15.
  a->vulnMask = uint32_t(ACTwordRef(a, DASH_SAVED_VULN));
}

void dasherDash(ActRecord* a, ActRecord* t) {
  countDown(a);
  const int32_t timer = ACTwordRef(a, DASH_TIMER);
  if (timer == 0) {
    ACTwordRef(a, DASH_PLAN) = DASH_WATCH, ACTwordRef(a, DASHES_OWED) = 2, ACTwordRef(a, DASH_TIMER) = 15;
    return;
  }
  // Saved on this one frame only; a second save would store the 0 written just below. From here to
  // the dash at 15 the dasher is unseen and accepts no blows.
  if (timer == 30) {
    ACTwordRef(a, DASH_SAVED_VULN) = int32_t(a->vulnMask);
    a->vulnMask = 0;
    a->flags &= ~VISIBLE;
  }
  if (timer <= 29 && timer >= 26) smoke(a->pos, 1, -1);
  if (timer == 15) dash(a, t);
  const uint32_t base = a->chr & ~15u;
  const Fixed16 at[3] = {a->pos[0], a->pos[1] + 1, a->pos[2]};
  if (timer >= 6 && timer < 15) {
    ENMdampXY(a, 50);
    a->flags |= VISIBLE;
    ACTwordRef(a, ENM_ANIM_BITS) = 3;
    if (ActRecord* g = ACTcreate(EFFexpire, 5)) {
      // The half-drawn double lives for one frame and is made anew each time, its blend falling
      // from 229 at timer 14 to 25 at timer 6 as the dasher itself comes back.
      ACTwordRef(g, EFF_TIMER) = 1;
      g->flags = VISIBLE;
      g->attr = a->attr;
      g->draw = SPCfuncId<ActDrawFn>(ACTdrawHalf);
      g->blend = (timer - 5) * 255 / 10;
      g->chr = ChrNo(base + 10);
      g->scaleX = g->scaleY = PX;
      for (int i = 0; i < 3; i++) g->pos[i] = at[i];
    }
  }
  if (timer > 30) {
    ACTwordRef(a, ENM_ANIM_BITS) = 2;
    // Eight ghosts, seven frames apart, from timer 83 down to 34.
    if (timer % 7 == 6)
      if (ActRecord* g = ENMdasherGhost()) {
        g->chr = ChrNo(base + 9);
        for (int i = 0; i < 3; i++) g->pos[i] = at[i];
      }
  }
}

void dasherPlan(ActRecord* a, ActRecord* t) {
  if (ACTwordRef(a, ENM_MODE) != 0) return;
  switch (ACTwordRef(a, DASH_PLAN)) {
    case DASH_WATCH: dasherWatch(a, t); break;
    case DASH_CIRCLE: dasherCircle(a, t); break;
    case DASH_BLADE: dasherBlade(a); break;
    case DASH_DASH: dasherDash(a, t); break;
  }
  // From timer 40 of a dash the facing is locked, so the direction is fixed 25 frames before the
  // dash and the player can step aside.
  if (!(ACTwordRef(a, DASH_PLAN) == DASH_DASH && ACTwordRef(a, DASH_TIMER) < 41)) faceEvery16(a, t);
}

int32_t halved(const ActRecord*, int32_t power) { return power / 2; }
int32_t quartered(const ActRecord*, int32_t power) { return power / 4; }

template <bool DASHER>
bool modes(ActRecord* a, ActRecord* t, int32_t) {
  // A reference, so the tests further down see a mode changed by planning, flinching or moving in
  // this same frame.
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (mode >= SLASH_WATCH && mode <= SLASH_SLASH) {
    ACTwordRef(a, ENM_MODE_TIMER)++;
    if (DASHER)
      dasherPlan(a, t);
    else
      slasherPlan(a, t);
    if (ACTwordRef(a, ENM_TIMER_A) > 0) ACTwordRef(a, ENM_TIMER_A)--;
    if (ENMflinchStep(a) && mode == SLASH_WIND_UP) ACTwordRef(a, ENM_TIMER_B) = 0;
    if (!ENMmove(a, GRAVITY, ENMlandBounce)) return false;
  }
  // A dying enemy returns before the contact blow and no longer hurts the player.
  if (mode == SLASH_DYING) {
    ENMdeathBurst(a);
    return false;
  }
  ENMcontactBlow(a, t, 4, DASHER ? quartered : halved);
  return true;
}

// The hurt value keeps the set it shows.
constexpr EnmAnimChoice CHOICES[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
template <bool DASHER>
void animate(ActRecord* a) {
  const auto& t = DASHER ? DASHER_ANIMATION : SLASHER_ANIMATION;
  ENManimStepBy(a, t.data(), uint32_t(t.size()), CHOICES);
}

ActRecord* spawn(ActExecFn exec, ActDamageFn hit, const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {exec, 4, {15, 15, 64}, 0x1FFFD0, hit, 0, SLASH_WATCH, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->chr = ChrNo(0x170000);
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  ACTwordRef(a, MODE_LEFT) = ACTwordRef(a, OWED) = 0;
  return a;
}

}  // namespace

ActRecord* ENMslasherSpawn(const Fixed16* pos, int argument) {
  return spawn(ENMslasherExec, ENMslasherHit, pos, argument);
}
ActRecord* ENMdasherSpawn(const Fixed16* pos, int argument) { return spawn(ENMdasherExec, ENMdasherHit, pos, argument); }
void ENMslasherExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modes<false>, animate<false>); }
void ENMdasherExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modes<true>, animate<true>); }
void ENMslasherHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_LIGHT); }
void ENMdasherHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_LIGHT); }

// Only position and facing are taken from the thrower. Cel, box and speed are set in the blade's
// own first frame, so the blade can outlive its thrower.
ActRecord* ENMslasherBlade(const ActRecord* thrower, bool fast) {
  ActRecord* b = ACTcreate(ENMslasherBladeExec, 5);
  if (!b) return nullptr;
  b->flags = VISIBLE;
  b->attr = 0x04070012;
  b->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  b->blend = 192;
  b->scaleX = b->scaleY = PX;
  for (int i = 0; i < 3; i++) b->pos[i] = thrower->pos[i];
  b->pos[2] += 16 * PX;
  ACTwordRef(b, ENM_FACING) = ACTwordRef(thrower, ENM_FACING);
  ACTwordRef(b, BLADE_FAST) = fast ? 1 : 0;
  ACTwordRef(b, ENM_MODE) = 0, ACTwordRef(b, ENM_MODE_TIMER) = 0;
  return b;
}

void ENMslasherBladeExec(ActRecord* b) {
  int32_t& mode = ACTwordRef(b, ENM_MODE);
  int32_t& mt = ACTwordRef(b, ENM_MODE_TIMER);
  // Runs once: the timer is raised right after, and where it is set back to 0 the mode has already
  // become 1.
  if (mt == 0 && mode == 0) {
    // Its sprite, box, speed and start place by facing.
    struct Start {
      int32_t box[2], vel[2], off[2];
    };
    static const Start BY_FACING[4] = {
        {{32, 16}, {0, -12}, {0, -32}}, {{16, 32}, {12, 0}, {32, 16}}, {{32, 16}, {0, 12}, {0, 16}}, {{16, 32}, {-12, 0}, {-32, 16}}};
    const int f = ACTwordRef(b, ENM_FACING) & 3;
    const Start& s = BY_FACING[f];
    b->chr = ChrNo(36u << 16 | uint32_t(42 + f));
    b->size[0] = s.box[0], b->size[1] = s.box[1], b->size[2] = 32;
    for (int i = 0; i < 2; i++) {
      b->vel[i] = s.vel[i] * PX;
      // The fast blade starts at 21 px a frame instead of 12.
      if (ACTwordRef(b, BLADE_FAST) == 1) b->vel[i] = Fixed16(int64_t(b->vel[i]) * 175 / 100);
      b->pos[i] += s.off[i] * PX;
    }
  }
  mt++;
  if (mode == 0) {
    const Fixed16 g0 = MAPgroundUnder(b->pos, b->size, b);
    for (int i = 0; i < 3; i++) b->pos[i] += b->vel[i];
    // Losing a quarter each frame, a blade of 12 px a frame covers less than 48 px and falls below
    // a quarter pixel after 14 frames, which starts the fade.
    for (int i = 0; i < 3; i++) b->vel[i] = Fixed16(int64_t(b->vel[i]) * 75 / 100);
    if (std::abs(b->vel[0]) < 0x4000 && std::abs(b->vel[1]) < 0x4000) mode = 1;
    // Ground higher than before the step ends the flight. Restarting the timer gives this fade its
    // full 31 frames, while a blade that ran out of speed fades only for what is left of its 31.
    if (MAPgroundUnder(b->pos, b->size, b) > g0) mode = 1, mt = 0;
    reinterpret_cast<uint8_t*>(b)[4 * ENM_WORD_STATS + 12] = 40;  // its attack byte
    // The strike is tried on every frame of flight, the stopping one included, but not during the
    // fade. Draws of 0 and 31 give 35 and 44.
    strike(b, PLYfind(), (int32_t(UTLrand(32)) + 112) * 40 / 128);
  } else {
    b->blend = b->blend * 80 / 100;
    if (mt >= 31) ACTdelete(b);
  }
}

ActRecord* ENMdasherGhost() {
  ActRecord* g = ACTcreate(ENMdasherGhostExec, 5);
  if (!g) return nullptr;
  g->flags = VISIBLE;
  g->attr = 0x04070012;
  g->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  g->blend = 128;
  g->scaleX = g->scaleY = PX;
  ACTwordRef(g, ENM_MODE_TIMER) = 10;
  return g;
}

void ENMdasherGhostExec(ActRecord* g) {
  // Returning before the countdown keeps a frozen ghost from fading, growing or expiring.
  if (actFreezeMask & 15) return;
  g->blend = g->blend * 92 / 100;
  // A sixteenth larger each frame, so the ghost is at about 1.6 times its size when its ten frames
  // end.
  g->scaleX += 0x1000, g->scaleY += 0x1000;
  if (--ACTwordRef(g, ENM_MODE_TIMER) <= 0) ACTdelete(g);
}
