/*
 * Runs a jumping enemy in two variants that share the same functions and differ through a constant
 * record passed down the calls. An unfrozen frame handles death and script first, then lets the
 * current mode pick the velocity and test contact with the player, and only then moves, lands and
 * animates the body. State lives in numbered words of the actor, so steps hand over to each other
 * by writing mode, state and timers. Blows arrive separately through the damage handler, and the
 * next frame acts on what it left there. Steps that can end the actor return false, and the frame
 * then stops touching it.
 */
#include "fernel2/enemies/enmleaper.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

// One pixel in 16.16 fixed point; positions and velocities use this scale, while box sizes are
// whole pixels.
constexpr Fixed16 PX = 0x10000;
constexpr uint32_t VULNERABLE = 0x000FF7D0;
constexpr int HOME = 108, SHADOW_ANY_HEIGHT = 167;
constexpr uint32_t PLAYER_UNGRABBABLE = 0x100000;

// Standing, crouch and rise, falling, hurt; then holding and grabbing (small) or the
// last frames of dying (large). Every facing is the same.
constexpr EnmAnimSet SMALL_SETS[6] = {
    {5, {0, 1, 2, 1, 0}, {4, 4, 4, 4, 30}, 8},
    {7, {1, 2, 1, 3, 4, 5, 6}, {4, 4, 4, 6, 6, 6, 30}, 12},
    {2, {6, 7}, {8, 16}, 2},
    {1, {8}, {16}, 0},
    {1, {0}, {8}, 0},
    {4, {0, 1, 2, 1}, {8, 8, 8, 8}, 0},
};
// The large one shares sets 0 to 3, so selectors up to 3 mean the same for both. Selector 4
// differs: held for the small one, late dying for the large one.
constexpr EnmAnimSet BIG_SETS[5] = {SMALL_SETS[0], SMALL_SETS[1], SMALL_SETS[2], SMALL_SETS[3], {1, {9}, {16}, 0}};
constexpr auto SMALL_ANIMATION = ENManimTable(SMALL_SETS, 0);
constexpr auto BIG_ANIMATION = ENManimTable(BIG_SETS, 0);

// What the two variants do differently.
struct Variant {
  bool big;
  int32_t box[3];
  ActExecFn exec;
  ActDamageFn hit;
  int32_t pushPower;     // of the contact push while hurt
  int32_t shake;         // of a hard landing
  int32_t hopBase;       // px a frame up of a hop toward a random point
  const uint32_t* animation;
  uint32_t animationWords;
  int32_t sets;          // selectors shown as themselves, the rest as hurt
};
const Variant SMALL = {false, {31, 31, 96}, ENMleaperExec, ENMleaperHit, 4, 3, 8,
                       SMALL_ANIMATION.data(), uint32_t(SMALL_ANIMATION.size()), 6};
const Variant BIG = {true, {55, 47, 128}, ENMbigLeaperExec, ENMbigLeaperHit, 6, 6, 12,
                     BIG_ANIMATION.data(), uint32_t(BIG_ANIMATION.size()), 5};

// Views three consecutive words, from the given one on, as an x, y, z vector in fixed point.
Fixed16* vec(ActRecord* a, int word) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, word)); }
int32_t& selector(ActRecord* a) { return ACTwordRef(a, ENM_ANIM_BITS); }
// One word with several uses: rest or crouch time while jumping, hold time while grabbing. Code
// that changes mode must leave a value that the next user expects.
int32_t& countdown(ActRecord* a) { return ACTwordRef(a, LPR_COUNTDOWN); }
// Strictly less than 2 px apart. The difference is taken in 64 bits so that distant coordinates
// cannot overflow.
bool within2(Fixed16 a, Fixed16 b) { return std::llabs(int64_t(a) - b) < 2 * PX; }

ActRecord* spawn(const Variant& v, const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {v.exec, 3, {v.box[0], v.box[1], v.box[2]}, VULNERABLE, v.hit, 0, LPR_ACTIVE, false};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->kind = 0x20000;
  // The spawn point is kept because random jumps are aimed around it, not around the current
  // position, which stops the Leaper from drifting away over many jumps.
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  ACTwordRef(a, ENM_STATE) = 0;
  for (int w : {LPR_MODE_TIMER, LPR_COUNTDOWN, LPR_FRAMES, ENM_HEADING, 78, LPR_HIT_TIMER, LPR_TAKEN_SHOWN,
                LPR_PERCENT, LPR_TAKEN})
    ACTwordRef(a, w) = 0;
  return a;
}

void jump(ActRecord* a, const ActRecord* p, const Variant& v) {
  const int32_t pc = ACTwordRef(a, LPR_PERCENT);
  // Share lost under 50 gives 25, 50 to 80 gives 50, above that 75. The draw must exceed this
  // number to aim at the player, so at 80 percent a draw of 50 still goes to a random point and 51
  // goes to the player.
  const uint32_t c = pc < 50 ? 25 : pc <= 80 ? 50 : 75;
  if (UTLrand(100) > c) {
    // Rising at 18 px a frame against the half pixel of gravity in move(), the body is back at its
    // starting height after a little over 70 frames. A seventieth of the distance per frame
    // therefore lands it about where the player stood at takeoff. With no player p is the Leaper
    // itself, and it hops on the spot.
    a->vel[0] = Fixed16((int64_t(p->pos[0]) - a->pos[0]) / 70);
    a->vel[1] = Fixed16((int64_t(p->pos[1]) - a->pos[1]) / 70);
    a->vel[2] = 18 * PX;
    return;
  }
  const Fixed16* home = vec(a, HOME);
  // Aims up to about 300 px in x and 240 px in y from home. A draw of 400 gives 400 - 300, a point
  // 100 px to the right of it.
  const Fixed16 tx = home[0] + (int32_t(UTLrand(600)) - 300) * PX;
  const Fixed16 ty = home[1] + (int32_t(UTLrand(480)) - 240) * PX;
  const uint32_t an = uint32_t(MTHbearing(int32_t(uint32_t(a->pos[0]) - uint32_t(tx)),
                                          int32_t(uint32_t(a->pos[1]) - uint32_t(ty)))) & 0xFFFF;
  const int32_t k = 4 + int32_t(UTLrand(8));
  // The horizontal speed is k quarters of a pixel: k = 4 moves 1 px a frame, k = 8 moves 2. It
  // does not depend on the distance, so the hop may stop short of the point or pass it.
  a->vel[0] = MTHcos(an) / 4 * k;
  a->vel[1] = MTHsin(an) / 4 * k;
  a->vel[2] = (v.hopBase + int32_t(UTLrand(6))) * PX;
}

// The crouch: the jump as its countdown reaches 1, the look of the rise and the fall,
// and back to landed once it rests on the ground again.
void crouch(ActRecord* a, const ActRecord* p, const Variant& v) {
  // frame() lowers the countdown before calling this, so the value 1 is seen on a single frame and
  // the jump fires once.
  if (countdown(a) == 1) jump(a, p, v);
  selector(a) = a->vel[2] >= 0 ? 1 : 2;
  // The countdown must be 0 as well, since during the crouch the body also rests with no vertical
  // speed and would otherwise count as landed before it has jumped.
  if (a->vel[2] == 0 && ACTwordRef(a, ENM_AIR) == 0 && countdown(a) == 0) ACTwordRef(a, ENM_STATE) = 0;
}

// The small one goes from state 0 straight to the crouch in state 1. The large one first rests 30
// frames in state 1 and crouches in state 2. Any other state value leaves the velocity alone.
void jumpStates(ActRecord* a, const ActRecord* p, const Variant& v) {
  int32_t& state = ACTwordRef(a, ENM_STATE);
  auto landed = [&](int32_t rest, int32_t look) {
    selector(a) = look, countdown(a) = rest, state = 1;
    a->vel[0] = a->vel[1] = 0;
  };
  if (!v.big) {
    if (state == 0 && countdown(a) == 0 && a->vel[2] == 0)
      landed(10, 1);
    else if (state == 1)
      crouch(a, p, v);
    return;
  }
  if (state == 0 && a->vel[2] == 0 && ACTwordRef(a, ENM_AIR) < 2) {
    landed(30, 0);
  } else if (state == 1) {
    if (countdown(a) == 0 && a->vel[2] == 0) selector(a) = 1, state = 2, countdown(a) = 10;
  } else if (state == 2) {
    crouch(a, p, v);
  }
}

// The grab of a small Leaper landing on the player in its phase window.
bool grab(ActRecord* a, ActRecord* p, int32_t folded) {
  // The folded phase must lie under 0x800 or above 0x7800. At 290 a frame a full turn takes about
  // 226 frames and opens two windows of roughly 14 frames each. A player already held is refused,
  // so two Leapers cannot hold the same one.
  if (ACTwordRef(p, ENM_GRABBED) != 0 || (folded <= 0x7800 && folded >= 0x800) || (ACTwordRef(p, ENM_ANIM_BITS) & PLAYER_UNGRABBABLE))
    return false;
  ACTwordRef(p, ENM_GRABBED) = 24;
  // Both timers restart at 0: a countdown of 0 tells grabbing() that it is still approaching, and
  // the mode timer limits that approach.
  ACTwordRef(a, ENM_MODE) = LPR_GRABBING, selector(a) = 5, countdown(a) = 0, ACTwordRef(a, LPR_MODE_TIMER) = 0;
  return true;
}

void contact(ActRecord* a, ActRecord* p, const Variant& v, int32_t folded) {
  ACTwordRef(a, LPR_SIDE) = p == a ? 0 : ENMsideOf(a, p);
  if (v.big && std::abs(a->vel[2]) > PX) {
    // The scan uses the body's box lowered by 16 px, so things just below are marked before the
    // body reaches them.
    const Fixed16 low[3] = {a->pos[0], a->pos[1], a->pos[2] - 16 * PX};
    MAPhitScan(low, a->size, a, 0x400);
    // The scan's hit slots are emptied at once, so its marks do not stay behind as hits of this
    // actor.
    for (int i = 0; i < 8; i++) a->hitTargets[i] = 0, a->hitBits[i] = 0;
  }
  if (p == a || !MAPboxOverlap(a->pos, a->size, p->pos, p->size) || !(p->vulnMask & 0x300)) return;
  // The grab is tried before the blow and replaces it, so the frame that seizes the player deals
  // no contact damage.
  if (!v.big && p->onDamage && grab(a, p, folded)) {
    p->contact |= 0x300;
    return;
  }
  // While flinching, whatever the sign of the timer, or while the large one is exposed, touching
  // it pushes the player instead of hurting.
  const bool push = ACTwordRef(a, LPR_HIT_TIMER) != 0 || (v.big && ACTwordRef(a, ENM_MODE) == LPR_EXPOSED);
  ENMsideBlow(a, p, ACTwordRef(a, LPR_SIDE), push, v.pushPower);
}

void springOff(ActRecord* a) {
  ACTwordRef(a, ENM_MODE) = LPR_ACTIVE;
  // Lifted off the player before rising. State 1 with a countdown of 0 lets crouch() show the
  // flight and return to landed without starting another jump in the air.
  a->pos[2] += 8 * PX;
  a->vel[2] = 14 * PX;
  selector(a) = 0, ACTwordRef(a, ENM_STATE) = 1, countdown(a) = 0;
}

// The small Leaper's grab: the approach onto the player, then the hold of 180 frames
// hurting every 30; it springs off once the player is free.
void grabbing(ActRecord* a, ActRecord* p) {
  selector(a) = 5;
  if (p == a) return springOff(a);
  Fixed16* push = vec(a, ENM_CARRY);
  const int64_t dx = int64_t(p->pos[0]) - a->pos[0], dy = int64_t(p->pos[1]) - a->pos[1];
  // The target height is 48 px above the player's position.
  const int64_t dz = int64_t(p->pos[2]) - a->pos[2] + 48 * PX;
  // Approach: a quarter of the horizontal gap and an eighth of the vertical gap per frame. The
  // hold starts within 2 px on each axis, or on the 15th frame in any case, so a player who keeps
  // moving cannot stall it.
  if (countdown(a) == 0) {
    push[0] = Fixed16(dx / 4), push[1] = Fixed16(dy / 4), push[2] = Fixed16(dz / 8);
    a->vel[0] = a->vel[1] = a->vel[2] = 0;
    if (within2(a->pos[0], p->pos[0]) && within2(a->pos[1], p->pos[1]) && within2(a->pos[2] - 48 * PX, p->pos[2]))
      countdown(a) = 180;
    if (++ACTwordRef(a, LPR_MODE_TIMER) == 15) countdown(a) = 180;
  } else {
    const int32_t left = --countdown(a);
    push[0] = Fixed16(dx / 2), push[1] = Fixed16(dy / 2), push[2] = Fixed16(dz / 2);
    // Cleared each frame, because move() keeps adding gravity and the fall would build up during
    // the hold.
    a->vel[2] = 0;
    ACTwordRef(a, LPR_SIDE) = ACTwordRef(p, LPR_SIDE);
    a->shake[0] = p->shake[0], a->shake[1] = p->shake[1];
    // True at 151, 121, 91, 61, 31 and 1 frames left, six hurts in a full hold.
    if (left % 30 == 1 && p->onDamage) {
      p->result = 0x0F000300;
      p->power = ENMcontactPower(a) / 4 + 1;
      if (ActDamageFn f = SPCfunc<ActDamageFn>(p->onDamage)) f(p);
      SFXplaySE(29);
    }
    // The last frame hurts first and frees the player afterwards; the check below then springs off
    // in the same frame.
    if (left <= 1) ACTwordRef(p, ENM_GRABBED) = 0;
  }
  if (ACTwordRef(p, ENM_GRABBED) == 0) springOff(a);
}

// Dying; false once it is deleted.
bool dying(ActRecord* a, const Variant& v) {
  int32_t& t = ACTwordRef(a, LPR_MODE_TIMER);
  // The count of living enemies in this one's spawn slot. It is lowered only above 0, so it cannot
  // turn negative.
  int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(a, ENM_WORD_SLOT) & 7)];
  if (!v.big) {
    selector(a) = 3;
    ENMsmokePuffs(a);
    if (++t < 5) return true;
    if (live > 0) live--;
    ACTdelete(a);
    return false;
  }
  // Uses the timer before its increment, so the last look starts one frame after the core is
  // thrown.
  selector(a) = t >= 110 ? 4 : 3;
  ++t;
  // The slot is released at 118, two frames before the actor itself goes at 120.
  if (t == 118 && live > 0) live--;
  if (t == 120) {
    ACTdelete(a);
    return false;
  }
  if (t == 110)
    if (ActRecord* c = ENMleaperCore()) {
      // Keeps the upper half of the Leaper's sprite number and replaces only the lower half. If no
      // core could be created, the dying simply goes on.
      c->chr = ChrNo((a->chr & 0xFFFF0000) | 10);
      c->pos[0] = a->pos[0], c->pos[1] = a->pos[1], c->pos[2] = a->pos[2] + 160 * PX;
      c->vel[2] = 32 * PX;
      ACTwordRef(c, LPR_CORE_FRAMES) = 0;
    }
  if (t >= 30) ENMsmokePuffs(a, 2);
  a->attr |= ATTR_SCALED;
  const uint32_t pulse = uint32_t(ACTwordRef(a, LPR_PULSE)) & 0xFFFF;
  // Width and height swing by a third around normal size, a quarter turn apart, so the body
  // stretches one way while it shrinks the other. A step of 0xF00 makes a turn in about 17 frames.
  a->scaleX = PX + MTHcos(pulse) / 3;
  a->scaleY = PX + MTHsin(pulse) / 3;
  ACTwordRef(a, LPR_PULSE) = int32_t((pulse + 0xF00) & 0xFFFF);
  return true;
}

// The movement of the frame: carried, moved, landed (a hard landing shakes the
// screen) or falling; false when its script ended it.
bool move(ActRecord* a, const Variant& v) {
  if (!ENMsideMove(a, !v.big, false)) return false;
  // Ground is looked up after the movement, at the new position. Asking earlier would land the
  // body on the ground of the place it just left.
  const Fixed16 ground = MAPgroundUnder(a->pos, a->size, a);
  if (a->pos[2] <= ground) {
    if (a->vel[2] < -8 * PX) {
      SCRshake(0, v.shake);
      SFXplaySE(66);
    }
    a->vel[2] = 0;
    a->pos[2] = ground;
  } else {
    // Gravity of half a pixel a frame, limited to a fall of 16 px a frame. It comes after the
    // movement, so a new jump spends its first frame at full speed.
    a->vel[2] = std::max(a->vel[2] - PX / 2, -16 * PX);
  }
  Fixed16* knock = vec(a, ENM_KNOCK);
  // The knock keeps three quarters each frame: 12 px becomes 9, then 6.75.
  for (int i = 0; i < 3; i++) knock[i] = Fixed16(int64_t(knock[i]) * 75 / 100);
  const int32_t s = selector(a);
  ENManimStep(a, v.animation, v.animationWords, s >= 0 && s < v.sets ? s : 3);
  if (v.big) {
    // Loses 60 percent a frame and snaps to 0 under one pixel: a jolt of 8 goes to 3.2, 1.28, then
    // 0.
    a->shake[0] -= Fixed16(int64_t(a->shake[0]) * 60 / 100);
    if (std::abs(a->shake[0]) < PX) a->shake[0] = 0;
  }
  return true;
}

void shadowAndEnd(ActRecord* a, const Variant& v) {
  if (ActRecord* s = EFFshadow(0)) {
    s->parent = ACTaddr(a);
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
    if (v.big) {
      s->chr = ChrNo((a->chr & 0xFFFF0000) | 13);
      ACTwordRef(s, SHADOW_ANY_HEIGHT) = 1;
    }
  }
  if (v.big) {
    MAPdebugPos(a);
  } else {
    UTLprintHex8(240, 400, uint32_t(a->pos[0]));
    UTLprintHex8(240, 410, uint32_t(a->pos[1]));
    UTLprintHex8(240, 420, uint32_t(a->pos[2]));
  }
  // Contact marks last one frame; they are cleared after everything that frame could use them.
  a->contact = 0;
}

void frame(ActRecord* a, const Variant& v) {
  ActRecord* player = PLYfind();
  // Without a player the Leaper stands in for it. contact() and grabbing() test for p == a, so it
  // never strikes or holds itself.
  ActRecord* p = player ? player : a;
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 60, uint32_t(ACTwordRef(a, ENM_MODE)));
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 50, uint32_t(ACTwordRef(a, ENM_STATE)));
  ENMhitEdges(a);
  // A reference, so a mode set by one step is seen by the tests after it. A grab made in contact()
  // already runs grabbing() in the same frame.
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (mode == LPR_SCRIPT) ACTwordRef(a, LPR_HP_COPY) = ENMhp(a);
  ENMholdMode(a, LPR_HOLDING);
  if (!ACTisFrozen(a)) {
    const uint32_t phase = (uint32_t(ACTwordRef(a, ENM_PHASE)) + 290) & 0xFFFF;
    ACTwordRef(a, ENM_PHASE) = int32_t(phase);
    // Folds the turn into a distance from 0: 0x8800 becomes 0x7800, the same as 0x7800 itself.
    const int32_t folded = int32_t(phase <= 0x7FFF ? phase : 0x10000 - phase);
    // Death is noticed here, not in the damage handler. The timer must restart because it may
    // still hold approach or exposure time, and a mode already dying is left out so that its count
    // is not reset each frame.
    if (ENMhp(a) == 0 && mode >= 0 && mode <= 2) ACTwordRef(a, LPR_MODE_TIMER) = 0, mode = LPR_DYING;
    if (!ENMrunScript(a)) return;
    ACTwordRef(a, LPR_PERCENT) = ENMspinnerPercent(uint32_t(ACTwordRef(a, LPR_TAKEN)), ENMhp(a));
    if (mode == LPR_ACTIVE) {
      ACTwordRef(a, LPR_FRAMES)++;
      if (countdown(a) > 0) countdown(a)--;
      jumpStates(a, p, v);
      if (ENMflinchStep(a)) {
        ENMdampXY(a, 80);
        // The large one loses all vertical speed while flinching; the small one only stops rising
        // and may keep falling.
        if (v.big || a->vel[2] > 0) a->vel[2] = 0;
      }
      if (!v.big) contact(a, p, v, folded);
    }
    if (v.big && mode != LPR_DYING) contact(a, p, v, folded);
    if (mode == LPR_GRABBING && !v.big) grabbing(a, p);
    // Value 1 means grabbing for the small one and exposed for the large one, so both tests need
    // the variant as well.
    if (mode == LPR_EXPOSED && v.big) {
      selector(a) = 3;
      if (ACTwordRef(a, LPR_MODE_TIMER) > 0) ACTwordRef(a, LPR_MODE_TIMER)--;
      ENMdampXY(a, 80);
      // State 0 makes it go through landing and rest again before its next jump.
      if (ACTwordRef(a, LPR_MODE_TIMER) == 0) mode = LPR_ACTIVE, ACTwordRef(a, ENM_STATE) = 0;
    }
    if (mode == LPR_HOLDING) {
      if (!v.big) selector(a) = 4;
      if (countdown(a) > 0) countdown(a)--;
    }
    if (mode == LPR_DYING && !dying(a, v)) return;
    if (!move(a, v)) return;
  }
  shadowAndEnd(a, v);
}

// The damage of a blow on either variant; the big one takes most of them only while
// exposed (mode 1), and a blow of bit 0x10 exposes it.
void hit(ActRecord* a, const Variant& v) {
  a->hitInfo = 2;
  if (ENMhp(a) == 0) return;
  const uint32_t b = uint32_t(a->result);
  const int32_t p = a->power, def = ENMdefence(a);
  int32_t dx, dy;
  ENMsideDirection(b >> 24, &dx, &dy);
  Fixed16* knock = vec(a, ENM_KNOCK);
  int32_t& timer = ACTwordRef(a, LPR_HIT_TIMER);
  // A pure push: thrown back by the blow's power in pixels, with no damage. The answer 16 instead
  // of 2 tells the attacker's side which it was.
  if (b & 0x100000) {
    timer = 20, a->vel[2] = 4 * PX, a->hitInfo = 16;
    knock[0] = dx * (p << 16), knock[1] = dy * (p << 16);
    return;
  }
  const int32_t weighed = ENMweigh(p, def, 4);
  int32_t d = 0;
  if (!v.big) {
    // These tests are not exclusive. When a blow carries several bits, the later lines overwrite
    // damage, lift and timer set by the earlier ones.
    if (b & (0x300 | 0xC00 | 0x80)) {
      if (b & 0x400) timer = 25;
      if (b & (0x300 | 0x80)) timer = 20, knock[0] = dx * 12 * PX, knock[1] = dy * 12 * PX;
      if (b & 0x800) timer = 20, knock[0] = dx * 16 * PX, knock[1] = dy * 16 * PX;
      d = weighed;
    }
    if (b & 0xF0000) d = p, a->vel[2] = 2 * PX, timer = 20;
    if (b & (0xF000 | 0x10)) d = p, a->vel[2] = 0, timer = -30;
    if (b & 0x40) a->vel[2] = 8 * PX, timer = -30, d = weighed;
    // Even a weak blow costs the small one a point: power 3 against defence 10 weighs in below 1
    // and still deals 1.
    if (d < 1) d = 1;
  } else {
    // Read before the mode can change below, so the blow that opens the exposure is not also
    // treated as one landing on an exposed body.
    const bool exposed = ACTwordRef(a, ENM_MODE) == LPR_EXPOSED;
    int32_t& exposure = ACTwordRef(a, LPR_MODE_TIMER);
    if (exposed) {
      // Setting the exposure to 1 lets the next frame count it to 0 and close it. A blow of bits
      // 0xF0000 leaves the time running, so further hits can follow.
      if (b & (0xF00 | 0x80)) d = p, a->vel[2] = 0, timer = -30, exposure = 1;
      if (b & 0xF0000) d = p, a->vel[2] = 2 * PX, timer = 20;
      if (b & 0xF000) d = p, a->vel[2] = 0, timer = -30, exposure = 1;
    }
    if (b & 0x10) {
      d = p, a->vel[2] = 0, timer = -30;
      if (exposed)
        exposure = 1;
      else
        ACTwordRef(a, ENM_MODE) = LPR_EXPOSED, exposure = 120, a->shake[0] = 8 * PX;
    }
    if (exposed && (b & 0x40)) d = p, a->vel[2] = 0, timer = -30, exposure = 1;
  }
  // Its slot is counted at the end of its dying.
  ENMspinnerTake(a, d, true, false);
}

constexpr uint32_t CORE_LANDED[] = {11, 2, 10, 8, 11, 8, 12, 30, 0xFFFE, 6};

}  // namespace

// The record does not say which variant it is. That is fixed by which exec and damage function the
// spawn registers, so each pair must keep passing the same constant.
ActRecord* ENMleaperSpawn(const Fixed16* pos, int argument) { return spawn(SMALL, pos, argument); }
ActRecord* ENMbigLeaperSpawn(const Fixed16* pos, int argument) { return spawn(BIG, pos, argument); }
void ENMleaperExec(ActRecord* a) { frame(a, SMALL); }
void ENMbigLeaperExec(ActRecord* a) { frame(a, BIG); }
void ENMleaperHit(ActRecord* a) { hit(a, SMALL); }
void ENMbigLeaperHit(ActRecord* a) { hit(a, BIG); }

ActRecord* ENMleaperCore() {
  ActRecord* c = ACTcreate(ENMleaperCoreExec, 3);
  if (!c) return nullptr;
  c->flags = ACT_DRAWN;
  c->attr = 0x4030032;
  c->draw = 0;
  c->kind = 0;
  c->size[0] = c->size[1] = c->size[2] = 4;
  c->vulnMask = VULNERABLE;
  ACTwordRef(c, LPR_CORE_LANDED) = 0, ACTwordRef(c, LPR_CORE_FRAMES) = 0;
  return UTLtrace("ENMleaperCore", c);
}

void ENMleaperCoreExec(ActRecord* c) {
  // Thrown at 32 px a frame and slowed by a quarter pixel, the core climbs for about 128 frames
  // and so outlives the Leaper that threw it.
  c->pos[2] += c->vel[2];
  c->vel[2] = std::max(c->vel[2] - PX / 4, -8 * PX);
  Fixed16 g = MAPwallUnder(c->pos, c->size, c);
  // Over a wall or off the map there is no ground to find: it comes to rest where it is.
  const bool noGround = g == MAP_OUTSIDE;
  if (noGround) g = c->pos[2];
  const uint32_t surface = c->chr & 0xFFFF0000;
  if (!ACTwordRef(c, LPR_CORE_LANDED)) {
    const Fixed16 vz = c->vel[2];
    // The sprite follows the speed: 10 while rising or falling up to 2 px a frame, 11 up to 4, 12
    // beyond that.
    c->chr = ChrNo(surface | (vz >= -2 * PX ? 10u : vz >= -4 * PX ? 11u : 12u));
    if (c->pos[2] < g || noGround) {
      c->pos[2] = g;
      ACTwordRef(c, LPR_CORE_LANDED) = 1;
      // A small rebound on landing. The line for the landed core below catches it at the ground
      // when it comes down again.
      c->vel[2] = 2 * PX;
      ACTwordRef(c, LPR_CORE_FRAMES) = 0;
    }
    return;
  }
  if (c->pos[2] < g) c->pos[2] = g;
  ACTanimate(c, CORE_LANDED, sizeof CORE_LANDED / 4);
  if (++ACTwordRef(c, LPR_CORE_FRAMES) < 90) return;
  ENMsmokePuffs(c, 8);
  if (ActRecord* d = EFFdebris()) {
    d->pos[0] = c->pos[0], d->pos[1] = c->pos[1], d->pos[2] = c->pos[2] + 16 * PX;
    d->vel[0] = d->vel[1] = 0, d->vel[2] = 6 * PX;
  }
  ACTdelete(c);
}
