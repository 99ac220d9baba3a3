/*
 * Drives a hovering enemy that patrols sideways in random legs, then stops to charge either one
 * large ball or a burst of eight swaying waves, while two arms beside it throw small shots.
 * Spawning links the body to both arms and a core. The body's mode, state, timer and pattern words
 * are what ties them together: the arms take their pose, tilt and firing from them, and the core
 * opens or closes with them and can be hurt only during a charge. The killing blow puts the body
 * in its dying mode, which lands it, waits and then collapses it.
 */
#include "fernel2/enemies/enmdekuarmed.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmdekuparts.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int SEL = ENM_ANIM_BITS, EMBER_TURN = 74, GLOW_KIND = 167;
constexpr uint32_t GIMMICK = 56u << 16;

// Body: animation k is cel k for 16 frames (0 still, 1-2 toward -x, 3-4 toward +x).
constexpr EnmAnimSet BODY_SETS[] = {{1, {0}, {16}, 0}, {1, {1}, {16}, 0}, {1, {2}, {16}, 0}, {1, {3}, {16}, 0},
                                    {1, {4}, {16}, 0}};
constexpr auto BODY_ANIM = ENManimTable(BODY_SETS, 0);
// Shots: eight cels of a frame each.
constexpr EnmAnimSet SHOT_SETS[] = {{8, {88, 89, 90, 91, 92, 93, 94, 95}, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
                                    {8, {80, 81, 82, 83, 84, 85, 86, 87}, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
                                    {8, {72, 73, 74, 75, 76, 77, 78, 79}, {1, 1, 1, 1, 1, 1, 1, 1}, 0}};
// The kind passed to shot and shotFrame indexes this table, so the sets must stay in the order
// WAVE, BALL, ARM_SHOT.
constexpr auto SHOT_ANIM = ENManimTable(SHOT_SETS, 0);
enum { WAVE, BALL, ARM_SHOT };

// The arm pattern table: (pattern, frames) pairs, then the end mark.
constexpr int32_t PATTERNS[] = {1, 128, 0, 128, 2, 128, 0, 64, 2, 64, 999};

// The high half of chr selects the sheet and the low half the cel, so an arm can draw its own cels
// from the body's sheet.
uint32_t surface(const ActRecord* a) { return a->chr & 0xFFFF0000; }
int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

// ---- the body ------------------------------------------------------------------------

void startAttack(ActRecord* a) {
  // Pattern 0 sends the arms back to pose 0 for the charge. The place in the pattern table is
  // kept, so the next patrol carries on from the interrupted pair.
  ACTwordRef(a, DKA_PATTERN) = 0;
  // The phase advances by 701 a frame, so this bit depends on the exact frame of arrival and makes
  // the choice between the attacks look random.
  ACTwordRef(a, ENM_STATE) = (ACTwordRef(a, ENM_PHASE) & 2) ? DKA_BALL : DKA_BURST;
  ACTwordRef(a, DKA_TIMER) = 120;
  SFXplaySE(28);
}

void patrol(ActRecord* a, int32_t t) {
  ACTwordRef(a, SEL) = 0;
  ACTwordRef(a, DKA_SWAY) = (ACTwordRef(a, DKA_SWAY) + 800) & 0xFFFF;
  a->vel[1] = MTHcos(uint32_t(ACTwordRef(a, DKA_SWAY))) * 3 / 2;
  const Fixed16 target = ACTwordRef(a, DKA_TARGET);
  // The base push is 1/8 px a frame, doubled near the middle of the phase cycle and tripled while
  // still moving away from the target. Both together give 0xC000, or 3/4 px, so the body turns
  // quickly but gathers speed slowly.
  int32_t accel = target >= a->pos[0] ? 0x2000 : -0x2000;
  if (t > 0x6000) accel *= 2;
  if ((accel > 0 && a->vel[0] < 0) || (accel < 0 && a->vel[0] > 0)) accel *= 3;
  a->vel[0] = std::clamp(a->vel[0] + accel, -6 * PX, 6 * PX);
  if (std::abs(a->pos[0] - target) < 8 * PX) {
    int32_t& legs = ACTwordRef(a, DKA_LEGS);
    // Arriving uses up a leg. With 6 legs, five arrivals pick a new target and the sixth starts
    // the attack; a count already at 0 attacks at the next arrival.
    if (legs > 0) legs--;
    if (legs > 0) {
      // A new leg of 64 px or more.
      Fixed16 x;
      // The count bounds the search: after 1000 draws the last x is taken even if it is nearer
      // than 64 px, so the loop can't hang the frame.
      int tries = 0;
      do x = ACTwordRef(a, DKA_ORIGIN) + (rnd(256) - 128) * PX;
      while (std::abs(x - a->pos[0]) < 64 * PX && ++tries < 1000);
      ACTwordRef(a, DKA_TARGET) = x;
    } else {
      startAttack(a);
    }
  }
  // The arms' pattern: the next pair's pattern once the current pair's frames are up.
  int32_t& at = ACTwordRef(a, DKA_PATTERN_AT);
  // The index must be even and at most 8, so that at + 1 is a frame count and at + 2 still falls
  // on the end mark at index 10. Anything else restarts the table.
  if (at < 0 || at > 8 || (at & 1)) at = 0;
  // The frames are counted only while patrolling. From index 8, 64 frames lead to index 10, whose
  // 999 wraps to index 0 and pattern 1.
  if (++ACTwordRef(a, DKA_PAIR_FRAMES) == PATTERNS[at + 1]) {
    ACTwordRef(a, DKA_PAIR_FRAMES) = 0;
    at += 2;
    if (PATTERNS[at] == 999) at = 0;
    ACTwordRef(a, DKA_PATTERN) = PATTERNS[at];
  }
}

// Embers homing in on the body 64 px up, on odd frames of the last 105 of the charge.
void embers(ActRecord* a, int32_t kind) {
  const int32_t timer = ACTwordRef(a, DKA_TIMER);
  if (timer >= 106 || !(timer & 1)) return;
  const Fixed16 target[3] = {a->pos[0], a->pos[1], a->pos[2] + 64 * PX};
  ActRecord* e = EFFhomingEmber(target);
  if (!e) return;
  // Shifting by 15 gives half pixels, so x and z scatter about 64 px either way; shifting by 11
  // puts y 8 to 16 px in front of the body.
  e->pos[0] = a->pos[0] + ((rnd(256) - 128) << 15);
  e->pos[1] = a->pos[1] + ((rnd(256) + 256) << 11);
  e->pos[2] = a->pos[2] + ((rnd(256) - 128) << 15);
  ACTwordRef(e, EMBER_TURN) = 4 + rnd(4);
  ACTwordRef(e, GLOW_KIND) = kind;
  e->scaleX = e->scaleY = PX + rnd(65536);
  if (kind == 0 && rnd(16) == 1) e->pos[1] += (64 + rnd(64)) * PX;
}

ActRecord* shotAt(ActRecord* s, const ActRecord* a, int32_t dy, int32_t dz) {
  // Passing null through lets callers wrap the creating call directly and test for a full pool
  // once.
  if (!s) return nullptr;
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + dy * PX, s->pos[2] = a->pos[2] + dz * PX;
  return s;
}

// Eight wave shots swaying out toward +y.
void burst(ActRecord* a) {
  // The rows form four pairs mirrored in x: start angles such as 0x3000 and 0xD000 are negatives
  // of each other and turn in opposite directions. Changing one row of a pair breaks the symmetry.
  static const struct {
    int32_t h, d;
    uint32_t start;
    int32_t step, amplitude;
    Fixed16 vy;
  } WAVES[8] = {{32, -1, 0x3000, 1024, 400, 6 * PX}, {32, 1, 0xD000, 1024, 400, 6 * PX},
                {32, -1, 0x2000, 1408, 600, 6 * PX}, {48, 1, 0xE000, 1408, 600, 6 * PX},
                {48, -1, 0xC000, 1152, 700, 0x48000}, {48, 1, 0x4000, 1152, 700, 0x48000},
                {48, -1, 0x6000, 768, 800, 5 * PX},  {48, 1, 0xA000, 768, 800, 5 * PX}};
  for (const auto& w : WAVES) {
    ActRecord* s = shotAt(ENMdekuWave(), a, 16, w.h);
    // A failed creation ends the burst early; the waves already made fly on and the sound still
    // plays.
    if (!s) break;
    ACTwordRef(s, DKA_SWAY_DIR) = w.d, ACTwordRef(s, DKA_SWAY_ANGLE) = int32_t(w.start), ACTwordRef(s, DKA_SWAY_STEP) = w.step;
    ACTwordRef(s, DKA_AMPLITUDE) = w.amplitude;
    s->vel[1] = w.vy;
  }
  SFXplaySE(75);
}

// The burst charge: slowing down, embers, six rising glows and the burst at timer 5.
void burstCharge(ActRecord* a) {
  ENMdampXY(a, 50);
  embers(a, 2);
  // The caller has already lowered the timer this frame, so each value below is met once per
  // charge. The gaps between glows shrink from 25 frames to 20, 15, 10 and 5 as the burst nears.
  const int32_t timer = ACTwordRef(a, DKA_TIMER);
  for (int32_t at : {80, 55, 35, 20, 10, 5})
    if (timer == at) {
      const Fixed16 p[3] = {a->pos[0], a->pos[1] + 16 * PX, a->pos[2] + 64 * PX};
      if (ActRecord* g = EFFriseGlow(p)) {
        for (int i = 0; i < 3; i++) g->pos[i] = p[i];
        ACTwordRef(g, GLOW_KIND) = 2;
      }
    }
  if (timer == 5) burst(a);
}

void active0(ActRecord* a, int32_t t) {
  // The timer drops before the state runs, so an attack started at 120 first sees 119. The ball
  // returns straight to patrol at 0, while the burst goes through a 16-frame pause that lets the
  // core close.
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, DKA_TIMER);
  if (timer > 0) timer--;
  a->vel[2] = MTHsin(uint32_t(ACTwordRef(a, ENM_PHASE) * 2) & 0xFFFF);
  switch (st) {
    case DKA_PATROL: patrol(a, t); break;
    case DKA_BALL:
      ENMdampXY(a, 50);
      embers(a, 0);
      if (timer == 5)
        if (ActRecord* b = shotAt(ENMdekuBall(), a, 48, 32)) {
          b->vel[1] = 8 * PX;
          SFXplaySE(69);
        }
      if (timer == 0) ACTwordRef(a, DKA_LEGS) = 6 + rnd(4), st = DKA_PATROL;
      break;
    case DKA_BURST:
      burstCharge(a);
      if (timer == 0) timer = 16, ACTwordRef(a, DKA_LEGS) = 6 + rnd(4), st = DKA_PAUSE;
      break;
    case DKA_PAUSE:
      if (timer == 0) st = DKA_PATROL;
      break;
  }
}

// A held Deku charges one burst and then waits.
void held(ActRecord* a) {
  // This mode reuses the state values with other meanings: DKA_BALL is the burst charge here, and
  // DKA_BURST is the final wait, in which nothing more is started.
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, DKA_TIMER);
  if (timer > 0) timer--;
  a->vel[2] = MTHsin(uint32_t(ACTwordRef(a, ENM_PHASE) * 2) & 0xFFFF);
  if (st == DKA_PATROL && ACTwordRef(a, DKU_FRAMES) >= 30) {
    timer = 120, st = DKA_BALL;
  } else if (st == DKA_BALL) {
    if (timer == 90) SFXplaySE(28);
    burstCharge(a);
    if (timer == 0) st = DKA_BURST;
  }
}

// False once the body is gone.
bool dying(ActRecord* a) {
  // State 0 falls by 3/4 px more each frame up to 16 px, state 1 lies still for 45 frames and
  // state 2 collapses. DKU_FRAMES is zeroed at each change because the next stage, and the arms,
  // count from it.
  int32_t& st = ACTwordRef(a, ENM_STATE);
  if (st == 0) {
    ACTwordRef(a, SEL) = 0;
    a->vel[2] = std::max(a->vel[2] - 0xC000, -16 * PX);
    const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
    if (a->pos[2] <= g) {
      a->pos[2] = g;
      SCRshake(0, 6);
      a->vel[2] = 0;
      ACTwordRef(a, DKU_FRAMES) = 0;
      st = 1;
    }
  } else if (st == 1) {
    if (ACTwordRef(a, DKU_FRAMES) >= 45) st = 2, ACTwordRef(a, DKU_FRAMES) = 0;
  } else if (st == 2) {
    return ENMdekuCollapse(a);
  }
  return true;
}

void animate(ActRecord* a) {
  // Selector 0 picks the lean from the sideways speed: within 1 px stands still, up to 2 px leans
  // slightly, beyond that fully. A speed of exactly 2 px matches no branch and keeps the previous
  // set.
  const int32_t s = ACTwordRef(a, SEL);
  const Fixed16 vx = a->vel[0];
  int32_t set = ACTwordRef(a, ENM_ANIM_SET);
  if (s == 0) {
    if (vx >= -PX && vx <= PX)
      set = 0;
    else if (vx >= PX && vx < 2 * PX)
      set = 3;
    else if (vx > 2 * PX)
      set = 4;
    else if (vx > -2 * PX && vx <= -PX)
      set = 1;
    else if (vx < -2 * PX)
      set = 2;
  } else if (s == 1) {
    set = 1;
  } else if (s & 0x10) {
    set = 4;
  }
  ENManimStep(a, BODY_ANIM.data(), BODY_ANIM.size(), set);
}

// The unpaused part of the frame; false once the body is gone.
bool active(ActRecord* a, ActRecord* target) {
  // The phase wraps every 93 frames or so, and t folds it into a triangle: 0xA000 gives 0x6000. So
  // t exceeds 0x6000 for about a quarter of the cycle, when patrol pushes harder.
  const uint32_t phase = uint32_t(ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 701) & 0xFFFF);
  const int32_t t = int32_t(phase < 0x8000 ? phase : 0x10000 - phase);
  if (!ENMrunScript(a)) return false;
  // This comes before the mode is read, so a change made here already counts in this frame.
  ENMholdMode(a, DKA_HELD);
  const int32_t mode = ACTwordRef(a, ENM_MODE);
  // Modes outside 0 to 4 skip timers, movement and contact, but are still animated below.
  if (mode >= 0 && mode <= 4) {
    ENMdekuTowardZero(ACTwordRef(a, ENM_FLINCH));
    ACTwordRef(a, DKU_FRAMES)++;
    switch (mode) {
      case DKA_ACTIVE: active0(a, t); break;
      case DKA_RESTING: {
        ACTwordRef(a, SEL) = 1;
        int32_t& timer = ACTwordRef(a, DKA_TIMER);
        if (timer > 0) timer--;
        // The upward 2 px serves only this frame's move; from the next frame active0 sets the
        // vertical speed from the phase again.
        if (timer == 0) ACTwordRef(a, ENM_MODE) = DKA_ACTIVE, a->vel[2] = 2 * PX;
        if ((ACTwordRef(a, DKU_FRAMES) & 1) == 0) ENMdekuSparkle(a, true);
        break;
      }
      case DKA_DYING:
        if (!dying(a)) return false;
        break;
      case DKA_HELD: held(a); break;
    }
    if (!ENMrunScript(a)) return false;
    ENMdekuMove(a, {false, false, false});
    ENMdekuHoverContact(a, target, true);
  }
  animate(a);
  ENMshakeDecay(a);
  return true;
}

// ---- the arms ------------------------------------------------------------------------

// The fan of an arm's throws: k = 0-4 from 45 to 135 degrees.
void armShot(const ActRecord* arm, int32_t k) {
  static const int32_t XO[5] = {8, 4, 0, -4, -8}, YO[5] = {-4, -2, 0, -2, -4};
  ActRecord* s = ENMdekuArmShot();
  if (!s) return;
  s->pos[0] = arm->pos[0] + XO[k] * PX, s->pos[1] = arm->pos[1] + YO[k] * PX, s->pos[2] = arm->pos[2];
  // A quarter turn is 0x4000, so k = 2 gives 0x4000, straight toward +y; smaller k turns toward +x
  // and larger k toward -x, all at 8 px a frame.
  const uint32_t angle = uint32_t(0x2000 + k * 0x1000);
  s->vel[0] = MTHcos(angle) * 8, s->vel[1] = MTHsin(angle) * 8, s->vel[2] = 0;
  SFXplaySE(76);
}

// ---- the core ------------------------------------------------------------------------

void mirror(ActRecord* c, ActRecord* body) {
  // Runs as the callback of the shared core routine. Body modes not named here, such as resting
  // and held, leave the core's mode as it was.
  const int32_t bm = ACTwordRef(body, ENM_MODE), bs = ACTwordRef(body, ENM_STATE);
  int32_t& m = ACTwordRef(c, ENM_MODE);
  if (bm == DKA_ACTIVE && bs == DKA_PATROL) m = DKH_CLOSED;
  if (bm == DKA_ACTIVE && (bs == DKA_BALL || bs == DKA_BURST)) m = DKH_OPENING;
  if (bm == DKA_ACTIVE && bs == DKA_PAUSE) m = DKH_CLOSING;
  if (bm == DKA_DYING) m = DKH_CLOSED, c->kind = 0;
}

// ---- shots ---------------------------------------------------------------------------

ActRecord* shot(ActExecFn exec, const char* name, int kind, int32_t hw, int32_t height) {
  ActRecord* s = UTLtrace(name, ACTcreate(exec, 5), {});
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->attr = 0x4030012;
  s->draw = 0;
  // Each kind owns four table entries, so ARM_SHOT starts at entry 8. shotFrame must use the same
  // stride.
  s->chr = ChrNo(GIMMICK | SHOT_ANIM[size_t(4 * ENM_ANIM_ENTRY * kind)]);
  s->size[0] = s->size[1] = hw, s->size[2] = height;
  for (int i = 0; i < 3; i++) s->pos[i] = 0, s->vel[i] = 0;
  s->vel[1] = 6 * PX;
  ACTwordRef(s, DKA_DELAY) = 0, ACTwordRef(s, DKA_KIND) = 0;
  ACTwordRef(s, DKA_SWAY_DIR) = 1, ACTwordRef(s, DKA_SWAY_ANGLE) = 0, ACTwordRef(s, DKA_SWAY_STEP) = 512, ACTwordRef(s, DKA_AMPLITUDE) = 300;
  return s;
}

void shotFrame(ActRecord* s, int kind, int32_t scale) {
  if (!ENMdekuShotLaunch(s)) return;
  if (kind == WAVE) {
    // The amplitude is in hundredths of a pixel a frame: 400 swings between -4 and 4 px.
    s->vel[0] = int32_t(int64_t(MTHsin(uint32_t(ACTwordRef(s, DKA_SWAY_ANGLE)) & 0xFFFF)) * ACTwordRef(s, DKA_AMPLITUDE) / 100);
    ACTwordRef(s, DKA_SWAY_ANGLE) = (ACTwordRef(s, DKA_SWAY_ANGLE) + ACTwordRef(s, DKA_SWAY_DIR) * ACTwordRef(s, DKA_SWAY_STEP)) & 0xFFFF;
    // The turning step loses 2 percent a frame, rounded down: 1024, 1003, 982. The swings
    // therefore grow longer and wider as the wave travels.
    ACTwordRef(s, DKA_SWAY_STEP) = ACTwordRef(s, DKA_SWAY_STEP) * 98 / 100;
  }
  if (!ENMdekuShotFly(s, 0x4000080, scale, true)) return;
  ACTanimate(s, SHOT_ANIM.data() + 4 * ENM_ANIM_ENTRY * kind, ENM_ANIM_ENTRY);
  ENMdekuShotEnd(s);
}

}  // namespace

ActRecord* ENMdekuArmedSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s{ENMdekuArmedExec, 3, {31, 31, 128}, 0, ENMdekuSpark, 0, DKA_ACTIVE, true};
  const Fixed16 at[3] = {pos[0], pos[1], pos[2] / 4};
  ActRecord* a = ENMcreate(s, at, argument);
  if (!a) return nullptr;
  a->kind = 0x30000000;
  // The origin keeps pos as given, although the body is created at a quarter of its height; patrol
  // reads just the x words. The first target is the spawn point itself.
  for (int i = 0; i < 3; i++) ACTwordRef(a, DKA_ORIGIN + i) = pos[i], ACTwordRef(a, DKA_TARGET + i) = pos[i];
  ACTwordRef(a, DKA_TIMER) = 0;
  ACTwordRef(a, ENM_STATE) = DKA_PATROL;
  ACTwordRef(a, DKA_PATTERN) = 0;
  ActRecord* arms[2] = {};
  for (int side = 0; side < 2; side++) {
    // If either arm can't be made, what exists so far is deleted and null returned, so no
    // half-built enemy remains.
    if (!(arms[side] = ENMdekuArm())) {
      if (arms[0]) ACTdelete(arms[0]);
      ACTdelete(a);
      return nullptr;
    }
    ActRecord* arm = arms[side];
    arm->pos[0] = a->pos[0] + (side ? 48 : -48) * PX, arm->pos[1] = a->pos[1], arm->pos[2] = a->pos[2] - 32 * PX;
    ACTwordRef(arm, DKA_SIDE) = side;
    ENMlink(arm, DKU_BODY, a);
  }
  ActRecord* body = ENMdekuWithCore(a, ENMdekuArmedCore);
  // Without a core the spawn fails too, and the arms made above must go with it.
  if (!body)
    for (ActRecord* arm : arms) ACTdelete(arm);
  return body;
}

void ENMdekuArmedExec(ActRecord* a) {
  ActRecord* target = ENMdekuBodyStart(a);
  ENMhitEdges(a);
  // False means the body has been removed, so nothing after this may touch it. A frozen body skips
  // its actions but keeps its shadow.
  if (!ACTisFrozen(a) && !active(a, target)) return;
  ENMdekuShadow(a, 3);
  MAPdebugPos(a);
  a->contact = 0;
}

ActRecord* ENMdekuArm() {
  ActRecord* arm = ACTcreate(ENMdekuArmExec, 5);
  if (!arm) return nullptr;
  arm->flags = ACT_DRAWN;
  arm->attr = 0x4030032;
  arm->draw = 0;
  arm->chr = 0;
  arm->kind = 0x30000000;
  arm->onDamage = 0;
  arm->vulnMask = 0xFF740;
  arm->size[0] = 12, arm->size[1] = 30, arm->size[2] = 24;
  ACTwordRef(arm, ENM_PHASE) = rnd(65535);
  return arm;
}

void ENMdekuArmExec(ActRecord* arm) {
  ActRecord* body = ENMfollow(arm, DKU_BODY);
  if (!body) return;
  // The arms tilt with the body's animation: left and right arms opposite in height.
  static const int32_t TILT[5][2] = {{0, 0}, {-2, -8}, {-4, -12}, {2, 8}, {4, 16}};
  const int32_t side = ACTwordRef(arm, DKA_SIDE) & 1, index = std::clamp(ACTwordRef(body, ENM_ANIM_SET), 0, 4);
  const Fixed16 dx = TILT[index][0] * PX, dz = (side ? -1 : 1) * TILT[index][1] * PX;
  if (ACTwordRef(body, ENM_MODE) == DKA_DYING && ACTwordRef(body, ENM_STATE) == 2) {
    const Fixed16 g = MAPgroundUnder(arm->pos, arm->size, arm);
    if (arm->pos[2] < g) arm->pos[2] = g;
    // The count restarted when the collapse began, so each arm stays for 160 frames of it, kept
    // above the ground until then.
    if (ACTwordRef(body, DKU_FRAMES) == 160) {
      ACTdelete(arm);
      return;
    }
  }
  int32_t &pose = ACTwordRef(arm, DKA_POSE), &heldCount = ACTwordRef(arm, DKA_HELD_COUNT);
  const int32_t h = heldCount;
  // The pose must have been held first: shots leave at counts 2, 10, 18, 34, 42 and 50, two
  // volleys of three. The sides mirror each other: at pose 0 the left arm throws at k = 4 and the
  // right at k = 0, both outward, and at pose 4 both throw inward.
  if (ACTwordRef(body, ENM_STATE) == DKA_PATROL && ACTwordRef(body, ENM_MODE) != DKA_HELD && h < 64 && h % 8 == 2 && h % 32 < 20)
    armShot(arm, std::clamp(side ? pose : 4 - pose, 0, 4));
  // The arm closes half of its remaining distance in x and a sixth in z each frame, so it trails
  // the body, settling 56 px to its side and 32 px above its position, plus the tilt.
  arm->pos[0] -= (arm->pos[0] - body->pos[0] - dx + (side ? -56 : 56) * PX) / 2;
  arm->pos[2] -= (arm->pos[2] - body->pos[2] - dz - 32 * PX) / 6;
  arm->pos[1] = body->pos[1] + 32 * PX;
  // Patterns 0, 1 and 2 ask for poses 0, 2 and 4. The pose moves one step every 8 frames, so going
  // from 0 to 4 takes up to 32 frames.
  const int32_t wanted = 2 * std::clamp(ACTwordRef(body, DKA_PATTERN), 0, 2), before = pose;
  if ((ACTwordRef(arm, DKA_ARM_FRAMES) & 7) == 7) pose += wanted > pose ? 1 : wanted < pose ? -1 : 0;
  // Compares the pose from before the step, so the count is still 0 in the frame the pose arrives
  // and any change of pattern restarts the volleys.
  heldCount = before == wanted ? heldCount + 1 : 0;
  ACTwordRef(arm, DKA_ARM_FRAMES)++;
  UTLprintHex2(arm->scrX >> 16, (arm->scrY >> 16) + 20, uint32_t(heldCount));
  arm->chr = ChrNo(surface(body) | uint32_t(side ? 26 + 4 - pose : 26 + pose));
}

ActRecord* ENMdekuArmedCore(ActRecord* body) {
  return ENMdekuHiddenCore(body, ENMdekuArmedCoreExec, ENMdekuArmedCoreHit);
}

void ENMdekuArmedCoreExec(ActRecord* c) { ENMdekuHiddenCoreExec(c, mirror); }

void ENMdekuArmedCoreHit(ActRecord* c) {
  ActRecord* body = ENMdekuCoreBody(c);
  if (!body) return;
  const int32_t bs = ACTwordRef(body, ENM_STATE);
  // The core can be hurt only in the two charging states and by a blow carrying this direction
  // bit. Clearing the result discards any other blow.
  if (ACTwordRef(body, ENM_MODE) != DKA_ACTIVE || (bs != DKA_BALL && bs != DKA_BURST) || !(c->result & 0x1000000)) {
    c->result = 0;
    return;
  }
  c->hitInfo = 1;
  // The killing blow shows no digits and leaves the blow's bits; the body falls.
  if (ENMdekuCoreBlow(c, body, false, {6, 8, DKU_RISE_SIN})) return;
  // The state must return to 0 along with the mode, since dying reads it as its stage and would
  // otherwise start from the attack's value.
  ACTwordRef(body, ENM_MODE) = DKA_DYING, ACTwordRef(body, ENM_STATE) = 0;
  c->kind = 0;
  c->flags &= ~ACT_DRAWN;
}

ActRecord* ENMdekuWave() { return shot(ENMdekuWaveExec, "ENMdekuWave", WAVE, 6, 64); }
ActRecord* ENMdekuBall() { return shot(ENMdekuBallExec, "ENMdekuBall", BALL, 22, 64); }
ActRecord* ENMdekuArmShot() { return shot(ENMdekuArmShotExec, "ENMdekuArmShot", ARM_SHOT, 6, 32); }
void ENMdekuWaveExec(ActRecord* s) { shotFrame(s, WAVE, 12); }
void ENMdekuBallExec(ActRecord* s) { shotFrame(s, BALL, 20); }
void ENMdekuArmShotExec(ActRecord* s) { shotFrame(s, ARM_SHOT, 3); }
