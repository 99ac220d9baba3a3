/*
 * Builds and runs short-lived effects, visual ones and a delayed sound, as actors of list 5.
 * EFFmake fills a new actor from a row of effMembers, a maker adds given or random values, and the
 * caller may change fields before the row's exec runs. The execs share helpers for motion, delay,
 * animation and expiry, which count in numbered words of the record, so a word's use depends on
 * the exec. When a helper reports that it deleted the record, the exec must return at once.
 * EFFwindExec writes effWind; leaves and smoke read it.
 */
#include "fernel2/field/eff.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

// Current wind on X and Y, at most 2048 (1/32) either way as EFFwindExec computes it. It stays 0
// until a wind actor runs.
Fixed16 effWind[2] = {0, 0};

namespace {

constexpr Fixed16 ONE = 0x10000;
constexpr uint32_t DRAWN = ACT_DRAWN;
constexpr uint32_t GROUP8 = ACT_DRAWN | 0x80000;

// Sheets by surface.
constexpr ChrNo EQUIP = 33 << 16, EFFECT = 36 << 16, MAGIC = 37 << 16, PARTICLE = 39 << 16, GIMMICK = 56 << 16;

// Products of script-set speeds and scales go through 64 bits; results wrap as words.
Fixed16 mulDiv(int64_t v, int64_t m, int64_t d) { return Fixed16(uint32_t(int64_t(v * m / d))); }
// Adds as unsigned because signed overflow is undefined: 0x7FFFFFFF plus 1 wraps to the lowest
// negative value.
Fixed16 add(Fixed16 a, int64_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

void move(ActRecord* a) {
  for (int i = 0; i < 3; i++) a->pos[i] = add(a->pos[i], a->vel[i]);
}
void dampXY(ActRecord* a, int p) {
  a->vel[0] = EFFdamp(a->vel[0], p);
  a->vel[1] = EFFdamp(a->vel[1], p);
}
void dampAll(ActRecord* a, int p) {
  dampXY(a, p);
  a->vel[2] = EFFdamp(a->vel[2], p);
}
void scaleBy(ActRecord* a, int m, int d) {
  a->scaleX = mulDiv(a->scaleX, m, d);
  a->scaleY = mulDiv(a->scaleY, m, d);
}
// Counts first, so a word that starts at 0 gives 1 on the first frame.
int32_t age(ActRecord* a) { return ++ACTwordRef(a, EFFB_AGE / 4); }
bool plain() { return gmEffectsLevel < 2; }

// The start delay in word `at`: hidden while it counts down.
bool waiting(ActRecord* a, int at = EFFB_TIMER) {
  // A delay of 3 hides the actor for three calls and shows it on the fourth. The word then rests
  // at 0, so later calls return false and just set the drawn flag again.
  if (ACTwordRef(a, at / 4) > 0) {
    a->flags &= ~DRAWN;
    ACTwordRef(a, at / 4)--;
    return true;
  }
  a->flags |= DRAWN;
  return false;
}

// The frames left in word `at` count down; true once they are over (the record deleted).
bool expired(ActRecord* a, int at = EFFB_TIMER) {
  // Counts before testing, so 1 and 0 both end on the first call and 30 ends on the thirtieth.
  // After true the record must not be touched.
  if (--ACTwordRef(a, at / 4) > 0) return false;
  ACTdelete(a);
  return true;
}

// Cels first .. first + n - 1, `frames` each, then the loop code.
struct Anim {
  // Room for 16 pairs of cel and frames plus a closing pair, so n may not exceed 16 in the
  // builders below.
  uint32_t t[2 * 16 + 2];
  uint32_t words;
};
Anim cels(uint32_t first, int n, int frames) {
  Anim r{};
  for (int i = 0; i < n; i++) r.t[2 * i] = first + uint32_t(i), r.t[2 * i + 1] = uint32_t(frames);
  // The closing pair is the loop code and the 0 left by the initialiser; words counts both, so 8
  // cels give 18 words.
  r.t[2 * n] = 0xFFFF;
  r.words = uint32_t(2 * n + 2);
  return r;
}
Anim list(const uint32_t* c, const uint32_t* frames, int n) {
  Anim r{};
  for (int i = 0; i < n; i++) r.t[2 * i] = c[i], r.t[2 * i + 1] = frames[i];
  r.t[2 * n] = 0xFFFF;
  r.words = uint32_t(2 * n + 2);
  return r;
}
// One step; true when the animation ended (the record deleted).
bool animate(ActRecord* a, const Anim& t, bool whole = false) {
  // Pass whole for tables whose cels carry the sheet in the high half, like EFFECT | 0x18. Other
  // tables hold the low 16 bits alone.
  uint32_t r = whole ? ACTanimateChr(a, t.t, t.words) : ACTanimate(a, t.t, t.words);
  if (r != 0xFFFF0000) return false;
  ACTdelete(a);
  return true;
}
// Ignores the end result, so the animation repeats and something else has to end the actor.
void loop(ActRecord* a, const Anim& t) { ACTanimate(a, t.t, t.words); }

// Smoke set n: cels 0x18 + 8n .. + 7 with the puff's frame counts.
Anim smokeSet(int32_t n) {
  static const uint32_t kFrames[8] = {8, 7, 6, 5, 4, 5, 7, 8};
  uint32_t c[8];
  // Set 1 gives 0x20 to 0x27. The mask keeps an odd set number out of the sheet half. One pass of
  // a set lasts 50 frames.
  for (int i = 0; i < 8; i++) c[i] = uint32_t(0x18 + 8 * n + i) & 0xFFFF;
  return list(c, kFrames, 8);
}
// Ember set n: cels 0x68 + 8n .. + 7, 1 frame each in sets 0-3, 2 in sets 4-5.
Anim emberSet(int32_t n) { return cels(uint32_t(0x68 + 8 * n) & 0xFFFF, 8, n >= 4 ? 2 : 1); }

void setDraw(ActRecord* a, EffDraw d) {
  a->draw = d == EFF_DRAW_ADD ? SPCfuncId(ACTdrawAdd) : d == EFF_DRAW_ADDMIX ? SPCfuncId(ACTdrawAddMix) : 0;
}

// The bouncing motion of debris and particles: walls reverse at 90 %, gravity down to
// -16.0, the ground bounces at 40 % and a bounce below 1.0 comes to rest.
void bounce(ActRecord* a) {
  // Each axis is tried alone, so a wall met on X reverses X while Y still slides along it.
  for (int i = 0; i < 2; i++) {
    Fixed16 was = a->pos[i];
    a->pos[i] = add(was, a->vel[i]);
    // Ground higher than the actor at the new place counts as a wall; the step on this axis is
    // undone before the speed turns round.
    if (a->pos[2] < MAPgroundAt(a->pos)) {
      a->pos[i] = was;
      a->vel[i] = mulDiv(-int64_t(a->vel[i]), 90, 100);
    }
  }
  a->pos[2] = add(a->pos[2], a->vel[2]);
  Fixed16 g = MAPgroundAt(a->pos);
  // Still in the air: gravity takes 0.5 a frame.
  if (a->pos[2] > g) {
    a->vel[2] = a->vel[2] - 32768 < -16 * ONE ? -16 * ONE : a->vel[2] - 32768;
    return;
  }
  a->pos[2] = g;
  // Landing at -4.0 gives 1.6 upward; landing at -2.0 gives 0.8, which is below 1.0 and becomes
  // rest.
  a->vel[2] = mulDiv(-int64_t(a->vel[2]), 40, 100);
  dampXY(a, 90);
  if (std::abs(int64_t(a->vel[2])) < ONE) a->vel[2] = 0;
}
// Frames at rest (vz 0; any motion starts the count again); true at 120.
bool rested(ActRecord* a) {
  if (a->vel[2] != 0) {
    ACTwordRef(a, EFFB_REST / 4) = 0;
    return false;
  }
  return ++ACTwordRef(a, EFFB_REST / 4) >= 120;
}
ActRecord* particleAt(const ActRecord* a) {
  // Null when no actor could be made, which the bursts take as the sign to stop.
  ActRecord* p = EFFbounceParticle();
  if (p) p->pos[0] = a->pos[0], p->pos[1] = a->pos[1], p->pos[2] = a->pos[2];
  return p;
}

// The fragment's motion: walls by the box reverse at 80 %, the ground stops a slow fall
// and halves the slide, a fast one bounces at a quarter; gravity 0.375 down to -16.0.
void tumble(ActRecord* a) {
  for (int i = 0; i < 2; i++) {
    Fixed16 was = a->pos[i];
    a->pos[i] = add(was, a->vel[i]);
    if (a->pos[2] < MAPgroundUnder(a->pos, a->size, a)) {
      a->pos[i] = was;
      a->vel[i] = mulDiv(-int64_t(a->vel[i]), 80, 100);
    }
  }
  a->pos[2] = add(a->pos[2], a->vel[2]);
  Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  if (a->pos[2] > g) {
    a->vel[2] = a->vel[2] - 24576 < -16 * ONE ? -16 * ONE : a->vel[2] - 24576;
    return;
  }
  a->pos[2] = g;
  // Unlike bounce, this tests the speed before it is reduced: -0.4 stops and halves the slide,
  // while -4.0 rebounds at 1.0.
  if (std::abs(int64_t(a->vel[2])) < ONE / 2) {
    a->vel[2] = 0;
    dampXY(a, 50);
  } else {
    a->vel[2] = -a->vel[2] / 4;
  }
}
void fragmentStep(ActRecord* a, const Anim& set) {
  // The start delay sits in the age word here, because the timer word holds the life.
  if (waiting(a, EFFB_AGE)) return;
  if (expired(a)) return;
  int32_t t = ACTwordRef(a, EFFB_TIMER / 4);
  // Blinks through the last 13 frames by hiding on odd counts; waiting sets the drawn flag again
  // each frame.
  if (t < 14 && (t & 1)) a->flags &= ~DRAWN;
  loop(a, set);
  tumble(a);
}

// A new random position on the map's tiles.
int32_t tileRand(int32_t n) { return int32_t(UTLrand(uint32_t(n))); }

}  // namespace

// name, exec, flags, chr, attr, draw, plain below level 2, blend, scale, box, timer, freeze
const EffMember effMembers[EFF_MEMBERS] = {
    {"delayedSound", EFFdelayedSoundExec, 0, 0, 0, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"glint", EFFglintExec, DRAWN, 0, 0x4070032, EFF_DRAW_ADD, false, 64, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"sparkle", EFFsparkleExec, 0, GIMMICK | 119, 0x4070032, EFF_DRAW_ADD, false, 255, ONE, {0, 0, 0}, 16, EFF_FREEZE_N},
    {"debris", EFFdebrisExec, GROUP8, PARTICLE | 56, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_G},
    {"bounceParticle", EFFbounceParticleExec, GROUP8, PARTICLE | 24, 0x4070012, EFF_DRAW_PLAIN, false, 0, ONE / 2, {0, 0, 0}, 0,
     EFF_FREEZE_G},
    {"magicBolt", EFFmagicBoltExec, DRAWN, MAGIC | 0, 0x4030032, EFF_DRAW_ADD, false, 255, ONE, {0, 0, 0}, 120, EFF_FREEZE_A},
    {"boltTrail", EFFboltTrailExec, DRAWN, MAGIC | 0, 0x4030032, EFF_DRAW_ADD, false, 255, ONE, {0, 0, 0}, 0, EFF_FREEZE_A},
    {"swirl", EFFswirlExec, DRAWN, PARTICLE | 82, 0x4070032, EFF_DRAW_ADD, false, 255, 0, {0, 0, 0}, 120, EFF_FREEZE_A},
    {"healAura", EFFhealAuraExec, DRAWN, PARTICLE | 0, 0x4030032, EFF_DRAW_ADD, false, 255, ONE, {0, 0, 0}, 120, EFF_FREEZE_N},
    {"healSpark", EFFhealSparkExec, DRAWN, PARTICLE | 0, 0x4030032, EFF_DRAW_ADDMIX, true, 2, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"hitSpark", EFFhitSparkExec, DRAWN, EQUIP | 9, 0x4070032, EFF_DRAW_ADDMIX, true, 4, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"flashRing", EFFflashRingExec, DRAWN, EQUIP | 9, 0x4070032, EFF_DRAW_ADD, true, 255, ONE, {0, 0, 0}, 25, EFF_FREEZE_N},
    {"fragment", EFFfragmentExec, DRAWN, EFFECT | 0, 0x4030032, EFF_DRAW_PLAIN, false, 0, ONE, {4, 4, 8}, 0, EFF_FREEZE_N},
    {"bounceChip", EFFbounceChipExec, DRAWN, EFFECT | 0, 0x4030032, EFF_DRAW_PLAIN, false, 0, ONE, {4, 4, 8}, 0, EFF_FREEZE_N},
    {"driftGlow", EFFdriftGlowExec, DRAWN, PARTICLE | 80, 0x4070032, EFF_DRAW_ADD, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"fallingLeaf", EFFfallingLeafExec, DRAWN, MAGIC | 156, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"wind", EFFwindExec, 0, 0, 0, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"floatLeaf", EFFfloatLeafExec, DRAWN, EFFECT | 158, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {1, 1, 8}, 120, EFF_FREEZE_A},
    {"puffRise", EFFpuffRiseExec, DRAWN, EFFECT | 0x12, 0x4030032, EFF_DRAW_ADD, false, 192, ONE, {4, 4, 8}, 0, EFF_FREEZE_N},
    {"fallingSpark", EFFfallingSparkExec, DRAWN, 0, 0x4030032, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 1, EFF_FREEZE_L},
    {"sparkTrail", EFFsparkTrailExec, DRAWN, EQUIP | 1, 0x4030032, EFF_DRAW_ADD, true, 128, ONE, {0, 0, 0}, 0, EFF_FREEZE_L},
    {"dust", EFFdustExec, DRAWN, EFFECT | 24, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 1, EFF_FREEZE_N},
    {"dustBurst", EFFdustBurstExec, DRAWN, EFFECT | 24, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 1, EFF_FREEZE_N},
    {"splash", EFFsplashExec, DRAWN, EFFECT | 32, 0x4070012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"magicSparkle", EFFmagicSparkleExec, DRAWN, MAGIC | 80, 0x40300B2, EFF_DRAW_PLAIN, false, 128, ONE, {0, 0, 0}, 0,
     EFF_FREEZE_F},
    {"smoke", EFFsmokeExec, DRAWN, 0, 0x40300B2, EFF_DRAW_PLAIN, false, 192, ONE, {4, 4, 8}, 0, EFF_FREEZE_F},
    {"smokeRing", EFFsmokeRingExec, DRAWN, MAGIC | 0, 0x4030032, EFF_DRAW_PLAIN, false, 192, ONE, {4, 4, 8}, 0, EFF_FREEZE_F},
    {"burstPuff", EFFburstPuffExec, DRAWN, MAGIC | 48, 0x4030032, EFF_DRAW_PLAIN, false, 128, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"scatterSpark", EFFscatterSparkExec, DRAWN, EFFECT | 34, 0x4030012, EFF_DRAW_ADD, false, 255, ONE, {0, 0, 0}, 0,
     EFF_FREEZE_N},
    {"emberDrop", EFFemberDropExec, DRAWN, MAGIC | 104, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"emberGlow", EFFemberGlowExec, DRAWN, MAGIC | 104, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"homingEmber", EFFhomingEmberExec, DRAWN, MAGIC | 104, 0x4070012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0,
     EFF_FREEZE_N},
    {"riseGlow", EFFriseGlowExec, DRAWN, MAGIC | 152, 0x4070012, EFF_DRAW_ADD, false, 64, 2 * ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"puff", EFFpuffExec, DRAWN, EQUIP | 9, 0x4070012, EFF_DRAW_ADD, true, 64, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"spark", EFFsparkExec, DRAWN, EQUIP | 9, 0x4070012, EFF_DRAW_ADD, false, 64, ONE / 2, {0, 0, 0}, 0, EFF_FREEZE_N},
    {"particle", EFFparticleExec, DRAWN, PARTICLE | 0, 0x4030012, EFF_DRAW_PLAIN, false, 0, ONE, {0, 0, 0}, 0, EFF_FREEZE_N},
};

// Keeps p percent and rounds toward zero, so with p below 100 a speed does reach 0: 10 at 96
// percent becomes 9.
Fixed16 EFFdamp(Fixed16 v, int p) { return mulDiv(v, p, 100); }

// The rules differ in which bits matter: a mask of 0x20 stops A but not L, 0x3 stops A and L but
// not F, and F needs exactly 15. G asks about the actor itself.
bool EFFfrozen(const ActRecord* a, EffFreeze rule) {
  switch (rule) {
    case EFF_FREEZE_G: return ACTisFrozen(a);
    case EFF_FREEZE_A: return actFreezeMask != 0;
    case EFF_FREEZE_L: return (actFreezeMask & 15) != 0;
    case EFF_FREEZE_F: return actFreezeMask == 15;
    default: return false;
  }
}

// The number indexes the table directly, so enum order and row order must agree. Null means no
// actor could be made.
ActRecord* EFFmake(int m) {
  const EffMember& e = effMembers[m];
  ActRecord* a = ACTcreate(e.exec, 5);
  if (!a) return nullptr;
  a->flags = e.flags;
  a->chr = e.chr;
  a->attr = e.attr;
  a->scaleX = a->scaleY = e.scale;
  // The plain choice is fixed at creation; a later change of the effects level does not reach the
  // actor through this.
  setDraw(a, e.plainBelow2 && plain() ? EFF_DRAW_PLAIN : e.draw);
  a->blend = e.blend;
  for (int i = 0; i < 3; i++) a->size[i] = e.box[i];
  ACTwordRef(a, EFFB_TIMER / 4) = e.timer;
  return a;
}

void EFFexpire(ActRecord* a) {
  // Tests before counting, unlike expired: a timer of 1 survives this call and ends on the next.
  int32_t& timer = reinterpret_cast<int32_t*>(a)[EFF_TIMER];
  if (timer > 0) timer--;
  else ACTdelete(a);
}

// ---- sound, glints and sparkles ---------------------------------------------------------

ActRecord* EFFdelayedSound(uint32_t id, int32_t frames) {
  ActRecord* a = UTLtrace("EFFdelayedSound", EFFmake(EFF_DELAYED_SOUND), {int32_t(id), frames});
  if (!a) return nullptr;
  ACTwordRef(a, EFFB_ARG / 4) = int32_t(id);
  ACTwordRef(a, EFFB_TIMER / 4) = frames;
  return a;
}

void EFFdelayedSoundExec(ActRecord* a) {
  // 0 and 1 both play on the first frame.
  if (--ACTwordRef(a, EFFB_TIMER / 4) > 0) return;
  SFXplaySE(uint32_t(ACTwordRef(a, EFFB_ARG / 4)));
  ACTdelete(a);
}

ActRecord* EFFglint(const ActRecord* at) {
  ActRecord* a = EFFmake(EFF_GLINT);
  // With no actor given, the position is left for the caller to set.
  if (a && at) a->pos[0] = at->pos[0], a->pos[1] = at->pos[1], a->pos[2] = at->pos[2];
  return a;
}

void EFFglintExec(ActRecord* a) {
  move(a);
  dampAll(a, 96);
  // From 64 in steps of 4, blend reaches 4 on the fifteenth frame, and that ends it.
  a->blend -= 4;
  if (a->blend <= 4) ACTdelete(a);
}

ActRecord* EFFsparkle() { return UTLtrace("EFFsparkle", EFFmake(EFF_SPARKLE)); }

void EFFsparkleExec(ActRecord* a) {
  static const uint32_t kCels[4] = {0x78, 0x77, 0x76, 0x75}, kFrames[4] = {2, 2, 2, 180};
  // The last cel is held for 180 frames, longer than the actor lives, so the loop does not start
  // over within its life.
  static const Anim kAnim = list(kCels, kFrames, 4);
  int32_t t = ++ACTwordRef(a, EFFB_TIMER / 4);
  // The table row leaves the drawn flag off, so a sparkle stays hidden until its exec first runs.
  a->flags |= DRAWN;
  // The timer counts up, and the row starts it at 16, so fading begins on the first frame unless
  // the caller sets it lower. From 16 it runs 74 frames to the end at 90.
  if (t > 16) a->blend = a->blend > 4 ? a->blend - 4 : 0;
  loop(a, kAnim);
  if (t >= 90) ACTdelete(a);
}

void EFFcelBurstExec(ActRecord* a) {
  // Four cels of 4 frames; animate deletes the actor after them.
  static const Anim kAnim = cels(0x242, 4, 4);
  if (ACTisFrozen(a)) return;
  animate(a, kAnim);
}

void EFFscreenDriftExec(ActRecord* a) {
  if (ACTisFrozen(a)) return;
  // Moves the screen position instead of the map position, and the timer alone decides how long.
  a->scrX = add(a->scrX, a->vel[0]);
  a->scrY = add(a->scrY, a->vel[1]);
  if (--ACTwordRef(a, EFFB_TIMER / 4) <= 0) ACTdelete(a);
}

// ---- debris and bouncing particles ------------------------------------------------------

ActRecord* EFFdebris() { return UTLtrace("EFFdebris", EFFmake(EFF_DEBRIS)); }

void EFFdebrisExec(ActRecord* a) {
  static const Anim kAnim = cels(0x38, 8, 2);
  if (ACTisFrozen(a)) return;
  bounce(a);
  // Lying still for 120 frames sets off the burst below; until then the debris spins through its
  // cels.
  if (!rested(a)) {
    loop(a, kAnim);
    return;
  }
  for (int i = 0; i < 48; i++) {
    ActRecord* p = particleAt(a);
    // A full pool cuts the burst short, but the debris is still deleted.
    if (!p) break;
    uint32_t angle = UTLrand(65536);
    int64_t s = UTLrand(128);
    // A random direction at under 2.0: the most is 256 * 127 * 4 = 130048, about 1.98. The upward
    // speed below runs from 4.0 to just under 8.0.
    p->vel[0] = Fixed16(MTHcos(angle) / 256 * s * 4);
    p->vel[1] = Fixed16(MTHsin(angle) / 256 * s * 4);
    p->vel[2] = Fixed16((256 + UTLrand(256)) << 10);
    // Needed because the row's timer is 0, which would end the particle on its first run. This
    // gives 30 to 45 frames.
    ACTwordRef(p, EFFB_TIMER / 4) = int32_t(30 + UTLrand(16));
  }
  ACTdelete(a);
}

ActRecord* EFFbounceParticle() { return UTLtrace("EFFbounceParticle", EFFmake(EFF_BOUNCE_PARTICLE)); }

void EFFbounceParticleExec(ActRecord* a) {
  if (ACTisFrozen(a)) return;
  bounce(a);
  // Only a particle with a long timer can rest 120 frames and split. Its 32 children live 45
  // frames at most, so they expire before they could split in turn.
  if (rested(a)) {
    for (int i = 0; i < 32; i++) {
      ActRecord* p = particleAt(a);
      if (!p) break;
      // From -2.0 to just under 2.0 on each axis, so the spread is square rather than round.
      p->vel[0] = Fixed16((int32_t(UTLrand(256)) - 128) * 1024);
      p->vel[1] = Fixed16((int32_t(UTLrand(256)) - 128) * 1024);
      p->vel[2] = Fixed16(UTLrand(256) << 10);
      ACTwordRef(p, EFFB_TIMER / 4) = int32_t(30 + UTLrand(16));
    }
    ACTdelete(a);
    return;
  }
  expired(a);
}

// ---- bolts and swirls -------------------------------------------------------------------

ActRecord* EFFmagicBolt() {
  ActRecord* a = UTLtrace("EFFmagicBolt", EFFmake(EFF_MAGIC_BOLT));
  // Divisor for the pull in the exec; a larger value turns the bolt back later.
  if (a) ACTwordRef(a, 308 / 4) = 32;
  return a;
}

void EFFmagicBoltExec(ActRecord* a) {
  if (actFreezeMask) return;
  int32_t n = age(a);
  // Read on the first frame, not in the maker, because the caller sets the speed after the maker
  // returns. The pull is the launch speed reversed, so the bolt slows, stops and comes back.
  if (n == 1) ACTwordRef(a, 260 / 4) = -a->vel[0], ACTwordRef(a, 264 / 4) = -a->vel[1];
  int32_t div = ACTwordRef(a, 308 / 4) ? ACTwordRef(a, 308 / 4) : 1;  // a divisor of 0 counts as 1
  // Moving comes first, so the first step uses the full launch speed. With 32.0 and divisor 32 the
  // speed then loses 1.0, and next frame 1.01, as the pull grows by 1 percent.
  move(a);
  a->vel[0] = add(a->vel[0], ACTwordRef(a, 260 / 4) / div);
  a->vel[1] = add(a->vel[1], ACTwordRef(a, 264 / 4) / div);
  ACTwordRef(a, 260 / 4) = mulDiv(ACTwordRef(a, 260 / 4), 101, 100);
  ACTwordRef(a, 264 / 4) = mulDiv(ACTwordRef(a, 264 / 4), 101, 100);
  // Frames 1, 5, 9 and so on leave a trail that copies the bolt's look and drifts at 1/32 of its
  // speed.
  if ((n & 3) == 1) {
    if (ActRecord* t = EFFmake(EFF_BOLT_TRAIL)) {
      t->chr = a->chr, t->attr = a->attr, t->draw = a->draw, t->blend = a->blend;
      for (int i = 0; i < 3; i++) t->pos[i] = a->pos[i], t->vel[i] = a->vel[i] / 32;
    }
  }
  expired(a);
}

void EFFboltTrailExec(ActRecord* a) {
  static const Anim kAnim = cels(0x20, 8, 6);
  if (actFreezeMask) return;
  a->flags |= DRAWN;
  move(a);
  dampAll(a, 98);
  // Fades slowly from the copied blend; the animation of 8 cels at 6 frames is what ends the
  // trail.
  a->blend--;
  animate(a, kAnim);
}

ActRecord* EFFswirl() {
  ActRecord* a = UTLtrace("EFFswirl", EFFmake(EFF_SWIRL));
  // Divides the height in the exec, so 2 would make the swirl half as tall.
  if (a) ACTwordRef(a, 268 / 4) = 1;
  return a;
}

void EFFswirlExec(ActRecord* a) {
  if (actFreezeMask) return;
  a->flags |= DRAWN;
  // A full turn is 65536, so the height pulses on a cycle of about 18 frames; the factor made from
  // it runs from 1.0 to 1.5.
  ACTwordRef(a, 300 / 4) += 3584;
  int32_t div = ACTwordRef(a, 268 / 4) ? ACTwordRef(a, 268 / 4) : 1;
  int64_t c = std::abs(int64_t(MTHcos(uint32_t(ACTwordRef(a, 300 / 4))))) / 2 + ONE;
  int32_t& level = ACTwordRef(a, 296 / 4);
  // The rest word serves as the phase here: 0 while growing, 1 while shrinking.
  if (ACTwordRef(a, EFFB_REST / 4) == 0) {  // rising
    if (level < 32) level++;
    a->scaleX = Fixed16((std::abs(int64_t(MTHsin(uint32_t(ACTwordRef(a, 304 / 4))))) * 4 + ONE) / 3);
    // Grows over 32 frames to between 3.0 and 4.5 at divisor 1.
    a->scaleY = Fixed16(c * level / 32 * 3 / div);
    a->chr = PARTICLE | (82 + UTLrand(4));
    // The shrinking phase divides by 16 instead of 32, so a full level of 32 carries on from 16
    // without a jump in height.
    if (--ACTwordRef(a, EFFB_TIMER / 4) <= 0) level = 16, ACTwordRef(a, EFFB_REST / 4) = 1;
    return;
  }
  level--;
  // Sixteen frames take the height down to 0, where the actor ends.
  a->scaleY = Fixed16(c * level / 16 * 3 / div);
  if (level <= 0) ACTdelete(a);
}

// ---- heal aura and sparks ---------------------------------------------------------------

ActRecord* EFFhealAura(ActRecord* owner) {
  ActRecord* a = EFFmake(EFF_HEAL_AURA);
  if (!a) return nullptr;
  if (owner) a->pos[0] = owner->pos[0], a->pos[1] = owner->pos[1], a->pos[2] = owner->pos[2];
  // Start values for the spiral, in order: angle 0, turn per frame, radius 24.0, shrink per frame
  // 1/16, and height 0.
  ACTwordRef(a, 296 / 4) = 0, ACTwordRef(a, 304 / 4) = 1536, ACTwordRef(a, 260 / 4) = 24 * ONE, ACTwordRef(a, 264 / 4) = 4096, ACTwordRef(a, 268 / 4) = 0;
  a->parent = ACTaddr(owner);
  ACTwordRef(a, EFFB_REST / 4) = int32_t(ACTserial(owner));  // the owner's life it was made for
  return a;
}

void EFFhealAuraExec(ActRecord* a) {
  auto* o = static_cast<ActRecord*>(ACTrecord(a->parent));
  if (!o || !ACTisLive(o) || ACTserial(o) != uint32_t(ACTwordRef(a, EFFB_REST / 4))) {
    ACTdelete(a);  // the owner is gone (its record may be someone else's now)
    return;
  }
  // The growth applies to the whole angle, not just the step, so the turning gets faster as the
  // angle builds up.
  ACTwordRef(a, 296 / 4) = mulDiv(int64_t(ACTwordRef(a, 296 / 4)) + ACTwordRef(a, 304 / 4), 1008, 1000);
  ACTwordRef(a, 260 / 4) -= ACTwordRef(a, 264 / 4);
  ACTwordRef(a, 264 / 4) = mulDiv(ACTwordRef(a, 264 / 4), 1008, 1000);
  // Height above the owner rises by 1.0 a frame; the position below follows the owner wherever it
  // moves.
  ACTwordRef(a, 268 / 4) += ONE;
  uint32_t angle = uint32_t(ACTwordRef(a, 296 / 4));
  a->pos[2] = add(o->pos[2], ACTwordRef(a, 268 / 4));
  // Just the whole part of the radius counts, so 23.9 acts as 23. Y uses 8/10 of it to flatten the
  // circle and is shifted by -16.0.
  a->pos[0] = add(o->pos[0], int64_t(MTHcos(angle)) * (ACTwordRef(a, 260 / 4) >> 16));
  a->pos[1] = add(o->pos[1], int64_t(MTHsin(angle)) * (ACTwordRef(a, 260 / 4) / 65536) * 8 / 10 - 16 * ONE);
  // Odd ages leave a spark, one every second frame.
  if (age(a) & 1) EFFhealSpark(a);
  expired(a);
}

ActRecord* EFFhealSpark(const ActRecord* aura) {
  ActRecord* a = EFFmake(EFF_HEAL_SPARK);
  if (!a) return nullptr;
  int32_t c = int32_t(UTLrand(3));
  // The starting stage picks the cel and the life below: stages 0, 1 and 2 get 10, 20 and 30
  // frames.
  ACTwordRef(a, EFFB_ARG / 4) = c;
  a->chr = PARTICLE | uint32_t(c + (plain() ? 64 : 0));
  // Scatters by -0.5 to about 3.5 on each axis around the aura, or around 0 without one.
  for (int i = 0; i < 3; i++) a->pos[i] = add(aura ? aura->pos[i] : 0, (int32_t(UTLrand(256)) - 32) * 1024);
  // A quarter turn past the aura's angle sends the spark along the circle rather than outward.
  uint32_t angle = uint32_t((aura ? ACTwordRef(aura, 296 / 4) : 0) + 16384);
  int64_t s = 128 + UTLrand(128);
  a->vel[0] = Fixed16(MTHcos(angle) * s / 512);
  a->vel[1] = Fixed16(MTHsin(angle) * s / 512);
  a->vel[2] = Fixed16(UTLrand(65536));
  ACTwordRef(a, 268 / 4) = int32_t(4096 + UTLrand(4096));
  ACTwordRef(a, EFFB_TIMER / 4) = (c + 1) * 10;
  return a;
}

void EFFhealSparkExec(ActRecord* a) {
  move(a);
  dampXY(a, 98);
  a->vel[2] = add(a->vel[2], -int64_t(ACTwordRef(a, 268 / 4)));
  if (expired(a)) return;
  int32_t n = age(a);
  // Stage 1 moves to the next cel at age 15 and expires at 20. Stage 2 has no next cel and goes at
  // 15, before its 30 frames are up. Stage 0 expires at 10 and gets here too early to change.
  if (n == 15 || n == 23) {
    if (++ACTwordRef(a, EFFB_ARG / 4) >= 3) {
      ACTdelete(a);
      return;
    }
    // Steps the low half alone, so the sheet in the high half stays the same.
    a->chr = (a->chr & 0xFFFF0000) | ((a->chr + 1) & 0xFFFF);
  }
}

// ---- hit sparks -------------------------------------------------------------------------

ActRecord* EFFhitSpark(int kind) {
  ActRecord* a = EFFmake(EFF_HIT_SPARK);
  if (!a) return nullptr;
  a->chr = EQUIP | uint32_t(9 + kind);
  // A random size from 0.875 to about 1.12.
  a->scaleX = a->scaleY = Fixed16((224 + UTLrand(64)) * 256);
  a->blendColor = 255;
  a->shake[2] = 64 * ONE;
  ACTwordRef(a, EFFB_TIMER / 4) = int32_t(30 + UTLrand(10));
  return a;
}

namespace {
// False tells the caller that the actors ran out; the sparks made so far stay.
bool sparks(const Fixed16* pos, int kind, int mode, int n) {
  for (int i = 0; i < n; i++) {
    ActRecord* s = EFFhitSpark(kind);
    if (!s) return false;
    for (int k = 0; k < 3; k++) s->pos[k] = pos[k];
    // A mode outside 0 to 2 places the sparks without giving them a speed.
    if (mode < 0 || mode > 2) continue;
    for (int k = 0; k < 3; k++) {
      // Up to 6.0 either way on each axis; mode 1 doubles Y and mode 2 doubles X.
      int64_t r = (int64_t(UTLrand(65536)) - 32768) * 12;
      if ((mode == 1 && k == 1) || (mode == 2 && k == 0)) r *= 2;
      s->vel[k] = Fixed16(r);
    }
  }
  return true;
}
}  // namespace

void EFFhitSparks(const Fixed16* pos, int kind, int mode) {
  UTLtrace("EFFhitSparks", nullptr, {pos[0], pos[1], pos[2], kind, mode});
  // The sparks are tried in any case; the ring follows only when all five were made and the
  // effects level is 2 or more.
  if (!sparks(pos, kind, mode, 5) || plain()) return;
  if (ActRecord* r = EFFflashRing()) {
    r->chr = EQUIP | uint32_t(9 + kind);
    for (int k = 0; k < 3; k++) r->pos[k] = pos[k];
    r->scaleX = r->scaleY = 2 * ONE;
  }
}

void EFFsparkBurst(const Fixed16* pos, int kind, int mode) { sparks(pos, kind, mode, 3); }

void EFFhitSparkExec(ActRecord* a) {
  if (expired(a)) return;
  int32_t t = ACTwordRef(a, EFFB_TIMER / 4);
  // Scales what is left, not the starting value, so the fade speeds up: with a timer of 30, 255
  // becomes 246 and then 229.
  a->blendColor = uint32_t(int64_t(a->blendColor) * t / 30);
  int32_t b = int32_t(a->blendColor);
  // As the colour falls past 160 and 96 the blend steps through 2, 3 and 4; at 0 it keeps its last
  // value.
  if (b > 160) a->blend = 2;
  else if (b > 96) a->blend = 3;
  else if (b > 0) a->blend = 4;
  scaleBy(a, 98, 100);
  move(a);
  dampAll(a, 95);
}

ActRecord* EFFflashRing() {
  ActRecord* a = EFFmake(EFF_FLASH_RING);
  if (a) a->shake[2] = 64 * ONE;
  return a;
}

void EFFflashRingExec(ActRecord* a) {
  a->blend = mulDiv(a->blend, 85, 100);
  // Covers an eighth of the gap to 4.0 each frame: 2.0 grows to 2.25, so growth is quick at first
  // and then eases off.
  a->scaleX = add(a->scaleX, (4 * int64_t(ONE) - a->scaleX) / 8);
  a->scaleY = add(a->scaleY, (4 * int64_t(ONE) - a->scaleY) / 8);
  expired(a);
}

// ---- fragments and chips ----------------------------------------------------------------

ActRecord* EFFfragment() {
  ActRecord* a = EFFmake(EFF_FRAGMENT);
  if (a) ACTwordRef(a, EFFB_TIMER / 4) = int32_t(30 + UTLrand(20));
  return a;
}

void EFFfragmentExec(ActRecord* a) {
  // The set word is read each frame, as callers may fill it after creation. Set 1 uses cels 0x4A
  // to 0x4D.
  fragmentStep(a, cels(uint32_t(0x46 + 4 * ACTwordRef(a, EFFB_SET / 4)) & 0xFFFF, 4, 6));
}

ActRecord* EFFbounceChip() {
  ActRecord* a = EFFmake(EFF_BOUNCE_CHIP);
  if (a) ACTwordRef(a, EFFB_TIMER / 4) = int32_t(30 + UTLrand(20));
  return a;
}

void EFFbounceChipExec(ActRecord* a) {
  // Shares the fragment's motion but has 8 cels a set: set 1 uses 0x36 to 0x3D.
  fragmentStep(a, cels(uint32_t(0x2E + 8 * ACTwordRef(a, EFFB_SET / 4)) & 0xFFFF, 8, 6));
}

// ---- drifting glows, leaves and the wind ------------------------------------------------

ActRecord* EFFdriftGlow() {
  ActRecord* a = EFFmake(EFF_DRIFT_GLOW);
  if (a) ACTwordRef(a, EFFB_TIMER / 4) = int32_t(120 + UTLrand(120));
  return a;
}

void EFFdriftGlowExec(ActRecord* a) {
  int32_t n = age(a);
  int32_t t = --ACTwordRef(a, EFFB_TIMER / 4);
  if (t <= 0) {
    // An ended glow makes its own successor at a random place, so their number holds while actors
    // can be made. Its chr is copied before the old record is deleted.
    if (ActRecord* g = EFFdriftGlow()) {
      g->chr = a->chr;
      // A shift of 21 turns a tile number into a position, 32.0 a tile.
      g->pos[0] = tileRand(mapWidth) << 21;
      g->pos[1] = Fixed16(uint32_t(tileRand(mapHeight) + 256) << 21);
      g->pos[2] = 0x40000000;
      ACTwordRef(g, 296 / 4) = int32_t(UTLrand(65536));
      ACTwordRef(g, 300 / 4) = int32_t(UTLrand(65536));
    }
    ACTdelete(a);
    return;
  }
  // Fades in over 29 frames to 232, holds, and fades out over the last 29.
  if (n < 30) ACTwordRef(a, 512 / 4) = n * 8;
  if (t < 30) ACTwordRef(a, 512 / 4) = t * 8;
  ACTwordRef(a, 304 / 4)++;
  // Adds a flicker of up to 32 either way on a cycle of 128 frames, so 232 can go past 255 and
  // needs the clamp below.
  int32_t b = MTHsin(uint32_t(ACTwordRef(a, 304 / 4)) << 9) / 2048 + ACTwordRef(a, 512 / 4);
  a->blend = b > 255 ? 255 : b;
  uint32_t p = uint32_t(ACTwordRef(a, 296 / 4)), q = uint32_t(ACTwordRef(a, 300 / 4));
  // Two headings are summed: q turns slowly at full weight and p faster at half weight, which
  // makes the path wander at up to 1.5 a frame.
  a->pos[0] = add(a->pos[0], int64_t(MTHcos(q)) + MTHcos(p) / 2);
  a->pos[1] = add(a->pos[1], int64_t(MTHsin(q)) + MTHsin(p) / 2);
  ACTwordRef(a, 296 / 4) += int32_t(256 + UTLrand(512));
  ACTwordRef(a, 300 / 4) += int32_t(UTLrand(64));
  // Checked every frame, so living glows follow a change of the effects level. The test is level
  // 0, not the below 2 that plain() uses.
  bool lit = gmEffectsLevel != 0;
  setDraw(a, lit ? EFF_DRAW_ADD : EFF_DRAW_PLAIN);
  a->chr = (a->chr & 0xFFFF0000) | (lit ? 80 : 81);
}

ActRecord* EFFfallingLeaf() {
  ActRecord* a = EFFmake(EFF_FALLING_LEAF);
  if (!a) return nullptr;
  ACTwordRef(a, EFFB_TIMER / 4) = int32_t(300 + UTLrand(300));
  // Replaces the plain drawing of the table row with a routine that skips leaves outside the
  // screen.
  a->draw = SPCfuncId(EFFleafDraw);
  return a;
}

void EFFfallingLeafExec(ActRecord* a) {
  int32_t n = age(a);
  int32_t t = --ACTwordRef(a, EFFB_TIMER / 4);
  if (t <= 0) {
    // Like the glow, an ended leaf makes the next one, which keeps the number of leaves steady.
    if (ActRecord* l = EFFfallingLeaf()) {
      l->pos[0] = tileRand(mapWidth) << 21;
      l->pos[1] = tileRand(mapHeight) << 21;
      // Starts at a height of 1536.0 to 1984.0.
      l->pos[2] = Fixed16((24 + UTLrand(8)) << 22);
    }
    ACTdelete(a);
    return;
  }
  if (n < 30) a->blend = n * 8;
  if (t < 30) a->blend = t * 8;
  if (a->blend > 255) a->blend = 255;
  uint32_t p = uint32_t(ACTwordRef(a, 296 / 4)), q = uint32_t(ACTwordRef(a, 300 / 4));
  // Sways by up to 0.75 on X and a quarter of that on Y. The wind speed added here was stored on
  // the frame before.
  a->pos[0] = add(a->pos[0], (int64_t(MTHcos(p)) / 2 + MTHcos(q)) / 2 + a->vel[0]);
  a->pos[1] = add(a->pos[1], (int64_t(MTHsin(p)) / 2 + MTHsin(q)) / 8 + a->vel[1]);
  // The full wind of 2048 becomes 2.0 on X but just 1/64 on Y. Shifting as unsigned keeps negative
  // wind defined.
  a->vel[0] = Fixed16(uint32_t(effWind[0]) << 6);
  a->vel[1] = effWind[1] / 2;
  ACTwordRef(a, 296 / 4) += int32_t(256 + UTLrand(512));
  ACTwordRef(a, 300 / 4) += int32_t(UTLrand(64));
  // Falls slightly more than 2.0 a frame. Nothing here looks at the ground; the timer ends the
  // leaf.
  a->pos[2] = add(a->pos[2], -int64_t((512 + UTLrand(16)) << 8));
}

uint32_t EFFleafDraw(ActRecord* a) {
  int32_t x = a->scrX >> 16, y = a->scrY >> 16;
  // Returns 0 without drawing when the screen position is outside 0 to 607 by 0 to 447.
  if (x < 0 || x > 607 || y < 0 || y > 447) return 0;
  return ACTdrawAdd(a);
}

ActRecord* EFFwind() {
  ActRecord* a = EFFmake(EFF_WIND);
  if (a) ACTwordRef(a, 296 / 4) = int32_t(UTLrand(65536));
  return a;
}

void EFFwindExec(ActRecord* a) {
  // Picks a new heading every 1800 to 2399 frames; between those picks the heading drifts.
  if (--ACTwordRef(a, EFFB_TIMER / 4) <= 0) {
    ACTwordRef(a, EFFB_TIMER / 4) = int32_t(1800 + UTLrand(600));
    ACTwordRef(a, 296 / 4) = int32_t(UTLrand(65535));
  }
  if (--ACTwordRef(a, 304 / 4) <= 0) {
    ACTwordRef(a, 304 / 4) = int32_t(8 + UTLrand(16));
    // The heading turns by -128 to 120 a frame and keeps that rate for 8 to 23 frames.
    ACTwordRef(a, 300 / 4) = int32_t(UTLrand(32)) * 8 - 128;
  }
  ACTwordRef(a, 296 / 4) = (ACTwordRef(a, 296 / 4) + ACTwordRef(a, 300 / 4)) & 0xFFFF;
  ACTwordRef(a, 260 / 4) += int32_t(64 + UTLrand(256));
  // The gust strength runs from 0 to 512 as its angle advances by 64 to 319 a frame.
  int64_t strength = (int64_t(MTHsin(uint32_t(ACTwordRef(a, 260 / 4)))) + ONE) / 256;
  uint32_t d = uint32_t(ACTwordRef(a, 296 / 4));
  // At full strength the wind is 65536 * 512 / 16384 = 2048 along its heading.
  effWind[0] = Fixed16(MTHcos(d) * strength / 16384);
  effWind[1] = Fixed16(MTHsin(d) * strength / 16384);
}

ActRecord* EFFfloatLeaf() {
  ActRecord* a = EFFmake(EFF_FLOAT_LEAF);
  if (a) a->kind = 0x30200;
  return a;
}

void EFFfloatLeafExec(ActRecord* a) {
  static const uint32_t kCels[8] = {0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA1, 0xA0, 0x9F};
  static const uint32_t kFrames[8] = {8, 4, 4, 4, 8, 4, 4, 4};
  static const Anim kAnim = list(kCels, kFrames, 8);
  if (actFreezeMask) return;
  loop(a, kAnim);
  if (expired(a)) return;
  // Other code leaves a push in these three words. It is read once and then zeroed, so it does not
  // repeat on the next frame.
  Fixed16 push[3] = {ACTwordRef(a, 468 / 4), ACTwordRef(a, 472 / 4), ACTwordRef(a, 476 / 4)};
  a->vel[0] = push[0] / 8, a->vel[1] = push[1] / 8, a->vel[2] = push[2];
  ACTwordRef(a, 468 / 4) = ACTwordRef(a, 472 / 4) = ACTwordRef(a, 476 / 4) = 0;
  // The push moves the leaf directly, and the second move adds an eighth of it again on X and Y.
  MAPmoveLoose(a->pos, push, a->size, a);
  MAPmoveLoose(a->pos, a->vel, a->size, a);
  Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  if (a->pos[2] <= g) a->pos[2] = g;
  else a->vel[2] = add(a->vel[2], -ONE / 4);
}

// ---- puffs, dust and smoke --------------------------------------------------------------

ActRecord* EFFpuffRise() { return UTLtrace("EFFpuffRise", EFFmake(EFF_PUFF_RISE)); }

void EFFpuffRiseExec(ActRecord* a) {
  static const uint32_t kCels[6] = {EFFECT | 0x12, EFFECT | 0x13, EFFECT | 0x14,
                                    EFFECT | 0x15, EFFECT | 0x16, EFFECT | 0x17};
  static const uint32_t kFrames[6] = {4, 4, 4, 4, 6, 8};
  static const Anim kAnim = list(kCels, kFrames, 6);
  // The order matters: a delayed puff must not animate yet, and after animate returns true the
  // record is gone.
  if (waiting(a)) return;
  if (animate(a, kAnim, true)) return;
  // Full strength for 7 frames, then 5 percent less each frame until the 30 frames of cels end.
  if (age(a) >= 8) a->blend = mulDiv(a->blend, 95, 100);
  move(a);
  a->vel[2] = add(a->vel[2], 4096);
  dampXY(a, 95);
}

ActRecord* EFFfallingSpark() { return UTLtrace("EFFfallingSpark", EFFmake(EFF_FALLING_SPARK)); }

void EFFfallingSparkExec(ActRecord* a) {
  if (actFreezeMask & 15) return;
  // A limit for sparks that meet no ground within 120 frames.
  if (age(a) >= 120) {
    ACTdelete(a);
    return;
  }
  // The row starts this at 1, so the first trail appears on the first frame and others follow
  // every 2 to 6 frames.
  if (--ACTwordRef(a, EFFB_TIMER / 4) <= 0) {
    ACTwordRef(a, EFFB_TIMER / 4) = int32_t(2 + UTLrand(5));
    if (ActRecord* t = EFFmake(EFF_SPARK_TRAIL)) {
      for (int i = 0; i < 3; i++) t->pos[i] = a->pos[i], t->vel[i] = a->vel[i] / 4;
    }
  }
  move(a);
  a->vel[2] = add(a->vel[2], -ONE / 2);
  if (a->pos[2] <= MAPgroundAt(a->pos)) ACTdelete(a);
}

void EFFsparkTrailExec(ActRecord* a) {
  static const uint32_t kCels[8] = {EQUIP | 1, EQUIP | 2, EQUIP | 3, EQUIP | 4,
                                    EQUIP | 5, EQUIP | 6, EQUIP | 7, EQUIP | 8};
  static const uint32_t kFrames[8] = {3, 3, 3, 3, 3, 3, 4, 4};
  static const Anim kAnim = list(kCels, kFrames, 8);
  if (actFreezeMask & 15) return;
  a->flags |= DRAWN;
  move(a);
  // Its 26 frames of cels are the whole life; the speed is not damped.
  animate(a, kAnim, true);
}

namespace {
const Anim& dustAnim() {
  // Built on the first call and shared by both dusts and the splash. The cels include the sheet,
  // so the callers animate with whole set.
  static const Anim kAnim = [] {
    Anim r = cels(EFFECT | 0x18, 6, 4);
    return r;
  }();
  return kAnim;
}
}  // namespace

ActRecord* EFFdust() {
  ActRecord* a = UTLtrace("EFFdust", EFFmake(EFF_DUST));
  if (!a) return nullptr;
  // Between -2.0 and just under 2.0 on X and Y, with no upward speed.
  a->vel[0] = ((int32_t(UTLrand(256)) - 128) * 65536) / 64;
  a->vel[1] = ((int32_t(UTLrand(256)) - 128) * 65536) / 64;
  return a;
}

void EFFdustExec(ActRecord* a) {
  if (waiting(a)) return;
  if (animate(a, dustAnim(), true)) return;
  move(a);
  dampAll(a, 95);
}

ActRecord* EFFdustBurst() {
  ActRecord* a = UTLtrace("EFFdustBurst", EFFmake(EFF_DUST_BURST));
  if (!a) return nullptr;
  uint32_t angle = UTLrand(65536);
  // Outward at 2.0 in a random direction, with a vertical speed between -1.0 and 1.0.
  a->vel[0] = MTHcos(angle) * 2, a->vel[1] = MTHsin(angle) * 2;
  a->vel[2] = MTHcos(UTLrand(65536));
  return a;
}

void EFFdustBurstExec(ActRecord* a) {
  if (waiting(a)) return;
  if (animate(a, dustAnim(), true)) return;
  move(a);
  // Gains 1/8 upward each frame, so even a puff that starts downward soon rises.
  a->vel[2] = add(a->vel[2], 8192);
  dampXY(a, 95);
}

ActRecord* EFFsplash() {
  ActRecord* a = UTLtrace("EFFsplash", EFFmake(EFF_SPLASH));
  if (!a) return nullptr;
  a->vel[0] = ((int32_t(UTLrand(256)) - 128) * 65536) / 256;
  a->vel[1] = ((int32_t(UTLrand(256)) - 128) * 65536) / 256;
  // At 4.0 or more upward, against a pull of less than 0.1 a frame, the splash is still rising
  // when its 24 frames of cels end.
  a->vel[2] = Fixed16(4 * ONE + UTLrand(16384));
  return a;
}

void EFFsplashExec(ActRecord* a) {
  if (waiting(a)) return;
  if (animate(a, dustAnim(), true)) return;
  a->blend = mulDiv(a->blend, 95, 100);
  move(a);
  a->vel[2] = add(a->vel[2], -int64_t(4096 + UTLrand(2048)));
  a->scaleX = add(a->scaleX, 2048), a->scaleY = add(a->scaleY, 2048);
}

ActRecord* EFFmagicSparkle() {
  ActRecord* a = UTLtrace("EFFmagicSparkle", EFFmake(EFF_MAGIC_SPARKLE));
  if (!a) return nullptr;
  a->vel[0] = (int32_t(UTLrand(256)) - 128) * 512;
  a->vel[1] = (int32_t(UTLrand(256)) - 128) * 512;
  // Between -6.0 and about -11.6. With 0.5 added each frame it falls for 12 to 24 frames before it
  // turns upward.
  a->vel[2] = (-ONE - int32_t(UTLrand(16)) * ONE / 16) * 6;
  ACTwordRef(a, 268 / 4) = ONE / 2;
  return a;
}

void EFFmagicSparkleExec(ActRecord* a) {
  static const Anim kAnim = cels(0x50, 8, 3);
  if (actFreezeMask == 15) return;
  if (waiting(a)) return;
  if (animate(a, kAnim)) return;
  a->blend = mulDiv(a->blend, 95, 100);
  move(a);
  dampXY(a, 95);
  a->vel[2] = add(a->vel[2], ACTwordRef(a, 268 / 4));
}

ActRecord* EFFsmoke() { return UTLtrace("EFFsmoke", EFFmake(EFF_SMOKE)); }

void EFFsmokeExec(ActRecord* a) {
  if (actFreezeMask == 15) return;
  if (waiting(a)) return;
  // The table is built from the set word on each call, as actors may use different sets.
  if (animate(a, smokeSet(ACTwordRef(a, 296 / 4)))) return;
  if (age(a) >= 8) a->blend = mulDiv(a->blend, 98, 100);
  a->pos[0] = add(a->pos[0], a->vel[0]);
  a->pos[1] = add(a->pos[1], a->vel[1]);
  // Rises by 1/16 on top of its own speed, so smoke with no speed still climbs.
  a->pos[2] = add(a->pos[2], int64_t(a->vel[2]) + 4096);
  a->vel[2] = add(a->vel[2], 256);
  // The wind adds to the speed rather than replacing it, so it builds up: 2048 a frame for 50
  // frames comes to about 1.6.
  a->vel[0] = add(a->vel[0], effWind[0]);
  a->vel[1] = add(a->vel[1], effWind[1]);
}

ActRecord* EFFsmokeRing(const Fixed16* pos, int count) {
  UTLtrace("EFFsmokeRing", nullptr, {pos[0], pos[1], pos[2], count});
  // At least one puff, which also keeps the division by count below valid.
  if (count <= 0) count = 1;
  ActRecord* last = nullptr;
  for (int i = 0; i < count; i++) {
    ActRecord* a = EFFmake(EFF_SMOKE_RING);
    if (!a) break;
    // Equal shares of a turn: a count of 4 gives 0, 16384, 32768 and 49152.
    uint32_t angle = uint32_t(int64_t(65536) * i / count);
    for (int k = 0; k < 3; k++) a->pos[k] = pos[k];
    // Leaves at 12.0 and keeps 90 percent a frame, so the ring opens fast and stops a little short
    // of 120.0 out.
    a->vel[0] = MTHcos(angle) * 12, a->vel[1] = MTHsin(angle) * 12;
    last = a;
  }
  return last;
}

void EFFsmokeRingExec(ActRecord* a) {
  if (actFreezeMask == 15) return;
  if (waiting(a)) return;
  if (animate(a, smokeSet(0))) return;
  move(a);
  dampXY(a, 90);
}

ActRecord* EFFburstPuff() { return EFFmake(EFF_BURST_PUFF); }

ActRecord* EFFsmokeBurst(const Fixed16* pos, int set) {
  UTLtrace("EFFsmokeBurst", nullptr, {pos[0], pos[1], pos[2], set});
  ActRecord* last = nullptr;
  for (int i = 0; i < 11; i++) {
    ActRecord* a = EFFburstPuff();
    if (!a) break;
    // Each puff draws its own three angles; i / 11 of a turn spreads them.
    uint32_t b = UTLrand(8192), p = UTLrand(12288), r = UTLrand(65535);
    Fixed16 v[3];
    UTLanglesToVector(b - 4096, 2048 + p, r + uint32_t(65536 * i / 11), v);
    for (int k = 0; k < 3; k++) a->pos[k] = pos[k], a->vel[k] = mulDiv(v[k], 150, 100);
    ACTwordRef(a, 296 / 4) = set;
    // Puff i waits i frames, so the eleven appear one per frame instead of together.
    ACTwordRef(a, EFFB_TIMER / 4) = i;
    last = a;
  }
  return last;
}

void EFFburstPuffExec(ActRecord* a) {
  if (waiting(a)) return;
  if (animate(a, smokeSet(ACTwordRef(a, 296 / 4)))) return;
  int32_t n = age(a);
  move(a);
  dampXY(a, 98);
  a->vel[2] = add(a->vel[2], 4096);
  // With 1/16 added and 80 percent kept, the vertical speed settles near 0.25 for the first 16
  // frames; after that it grows freely.
  if (n <= 16) a->vel[2] = mulDiv(a->vel[2], 80, 100);
  // A puff that sinks below the ground stops moving for this frame and plays its cels there.
  if (a->pos[2] < MAPgroundAt(a->pos)) a->vel[0] = a->vel[1] = a->vel[2] = 0;
}

ActRecord* EFFscatterSpark() {
  ActRecord* a = UTLtrace("EFFscatterSpark", EFFmake(EFF_SCATTER_SPARK));
  if (!a) return nullptr;
  // Three separate draws keep the random sequence fixed, whatever order the arguments are
  // evaluated in.
  uint32_t p = UTLrand(65536), q = UTLrand(65536), r = UTLrand(65536);
  UTLanglesToVector(p, q, r, a->vel);
  return a;
}

void EFFscatterSparkExec(ActRecord* a) {
  static const Anim kAnim = cels(EFFECT | 0x22, 8, 2);
  if (waiting(a)) return;
  if (animate(a, kAnim, true)) return;
  a->pos[0] = add(a->pos[0], a->vel[0]);
  a->pos[1] = add(a->pos[1], a->vel[1]);
  // Speeds grow by 8 percent a frame, about 3.4 times over 16 frames, so the sparks shoot away.
  for (int k = 0; k < 3; k++) a->vel[k] = mulDiv(a->vel[k], 108, 100);
}

// ---- embers -----------------------------------------------------------------------------

ActRecord* EFFemberDrop(const Fixed16* pos) {
  ActRecord* a = UTLtrace("EFFemberDrop", EFFmake(EFF_EMBER_DROP), {pos[0], pos[1], pos[2]});
  if (!a) return nullptr;
  for (int k = 0; k < 3; k++) a->pos[k] = pos[k];
  a->pos[2] = add(a->pos[2], 4 * ONE);
  // The row's timer is 0 and would end the drop at once; this gives 40 to 69 frames.
  ACTwordRef(a, EFFB_TIMER / 4) = int32_t(40 + UTLrand(30));
  ACTwordRef(a, EFFB_ARG / 4) = 0;
  return a;
}

void EFFemberDropExec(ActRecord* a) {
  if (expired(a)) return;
  for (int i = 0; i < 2; i++) {
    Fixed16 was = a->pos[i];
    a->pos[i] = add(was, a->vel[i]);
    // Walls turn the drop back at full speed, with nothing lost.
    if (a->pos[2] < MAPgroundAt(a->pos)) a->pos[i] = was, a->vel[i] = -a->vel[i];
  }
  a->pos[2] = add(a->pos[2], a->vel[2]);
  Fixed16 g = MAPgroundAt(a->pos);
  if (a->pos[2] <= g) {
    a->pos[2] = g;
    a->vel[2] = mulDiv(-int64_t(a->vel[2]), 80, 100);
    // Tested after the loss, so landing slower than 1.25 ends the drop: 1.2 leaves 0.96.
    if (std::abs(int64_t(a->vel[2])) < ONE) {
      ACTdelete(a);
      return;
    }
    dampXY(a, 95);
  } else {
    a->vel[2] = add(a->vel[2], -(ONE + ONE / 8));
  }
  // Every frame the drop survives leaves a standing glow at its place, in the drop's own set,
  // which makes the trail.
  if (ActRecord* g2 = EFFemberGlow()) {
    for (int k = 0; k < 3; k++) g2->pos[k] = a->pos[k];
    ACTwordRef(g2, EFFB_SET / 4) = ACTwordRef(a, EFFB_ARG / 4);
  }
}

ActRecord* EFFemberGlow() { return EFFmake(EFF_EMBER_GLOW); }

// Sets 0 to 3 last 8 frames and sets 4 and 5 last 16; the glow does not move.
void EFFemberGlowExec(ActRecord* a) { animate(a, emberSet(ACTwordRef(a, EFFB_SET / 4))); }

ActRecord* EFFhomingEmber(const Fixed16* target) {
  ActRecord* a = UTLtrace("EFFhomingEmber", EFFmake(EFF_HOMING_EMBER), {target[0], target[1], target[2]});
  if (!a) return nullptr;
  for (int k = 0; k < 3; k++) ACTwordRef(a, 432 / 4 + k) = target ? target[k] : 0;
  ACTwordRef(a, EFFB_SET / 4) = 0;
  // Divisor for the approach in the exec: a sixth of the remaining way each frame.
  ACTwordRef(a, 296 / 4) = 6;
  return a;
}

void EFFhomingEmberExec(ActRecord* a) {
  if (waiting(a)) return;
  int32_t div = ACTwordRef(a, 296 / 4) ? ACTwordRef(a, 296 / 4) : 1;
  // From 6.0 away it moves 1.0, then about 0.83, slowing as it nears. The divisor 1 arrives in one
  // frame. The end of the cels ends the ember, not its arrival.
  for (int k = 0; k < 3; k++) a->pos[k] = add(a->pos[k], (int64_t(ACTwordRef(a, 432 / 4 + k)) - a->pos[k]) / div);
  a->scaleX = add(a->scaleX, (int64_t(ONE) - a->scaleX) / div);
  a->scaleY = add(a->scaleY, (int64_t(ONE) - a->scaleY) / div);
  animate(a, emberSet(ACTwordRef(a, EFFB_SET / 4)));
}

ActRecord* EFFriseGlow(const Fixed16* pos) {
  ActRecord* a = UTLtrace("EFFriseGlow", EFFmake(EFF_RISE_GLOW), {pos[0], pos[1], pos[2]});
  if (a)
    for (int k = 0; k < 3; k++) a->pos[k] = pos[k];
  return a;
}

void EFFriseGlowExec(ActRecord* a) {
  if (waiting(a)) return;
  a->pos[2] = add(a->pos[2], ONE);
  // Closes a quarter of the gap to 255 each frame: 64 becomes 111.
  a->blend += (255 - a->blend) / 4;
  ACTwordRef(a, 304 / 4) += 2048;
  for (Fixed16* s : {&a->scaleX, &a->scaleY}) {
    // The amount taken grows by 1/32 a frame, so the shrinking speeds up. From 2.0 the size
    // reaches its floor of 1/4 on frame 11 of 15.
    int64_t v = int64_t(*s) - ACTwordRef(a, 304 / 4);
    *s = Fixed16(v < ONE / 4 ? ONE / 4 : v);
  }
  if (age(a) >= 15) ACTdelete(a);
}

// ---- puffs, sparks and particles of the attacks -----------------------------------------

ActRecord* EFFpuff(int kind) {
  ActRecord* a = UTLtrace("EFFpuff", EFFmake(EFF_PUFF), {kind});
  if (!a) return nullptr;
  a->chr = EQUIP | uint32_t(9 + kind);
  // The age word counts down from 30 here, because the timer word holds the start delay.
  ACTwordRef(a, EFFB_AGE / 4) = 30;
  return a;
}

void EFFpuffExec(ActRecord* a) {
  if (waiting(a)) return;
  move(a);
  a->vel[2] = add(a->vel[2], 256);
  dampXY(a, 96);
  a->blend = mulDiv(a->blend, 98, 100);
  // Grows by half a percent a frame.
  scaleBy(a, 201, 200);
  if (--ACTwordRef(a, EFFB_AGE / 4) <= 0 || a->blend < 8) ACTdelete(a);
}

ActRecord* EFFspark(int kind) {
  ActRecord* a = EFFmake(EFF_SPARK);
  if (a) a->chr = EQUIP | uint32_t(9 + kind);
  return a;
}

void EFFsparkExec(ActRecord* a) {
  if (waiting(a)) return;
  move(a);
  dampAll(a, 98);
  a->blend = mulDiv(a->blend, 98, 100);
  // The life is in the age word and the maker leaves it to the caller; with 0 there the spark ends
  // on its first frame after the delay.
  expired(a, EFFB_AGE);
}

ActRecord* EFFparticle(int set) {
  ActRecord* a = UTLtrace("EFFparticle", EFFmake(EFF_PARTICLE), {set});
  if (a) ACTwordRef(a, EFFB_SET / 4) = set;
  return a;
}

void EFFparticleExec(ActRecord* a) {
  if (waiting(a)) return;
  move(a);
  dampAll(a, 98);
  // Set 2 uses cels 0x28 to 0x2F at 2 frames each, and the end of the 16 frames deletes the
  // particle.
  animate(a, cels(uint32_t(0x18 + 8 * ACTwordRef(a, EFFB_SET / 4)) & 0xFFFF, 8, 2));
}
