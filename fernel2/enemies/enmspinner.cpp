/*
 * Flies an enemy about a fixed anchor, lets it fire two kinds of shot and swings it from the
 * anchor when it dies. In a frame that is not frozen, run settles the mode, moves the body,
 * attacks and steps the animation; tether, flash and marker then draw from what it left. On
 * arrival chooseFlight picks the next target, a hover time and perhaps an attack window, and the
 * body flies on when the hover runs out. Hits go through ENMspinnerHit to ENMspinnerTake, and the
 * share of life lost there raises the speed and the attack chance. The shots are actors of their
 * own that end on ground or a hit.
 */
#include "fernel2/enemies/enmspinner.h"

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
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t VULNERABLE = 0x000FF7C0;
constexpr uint32_t GIMMICK = 56u << 16;
constexpr uint32_t LOOPED = 0xFFFF0000;
// The anchor's x, y and z, in words 108 to 110. They are set at spawn, and the flight, the swing
// and the tether are measured from them.
constexpr int HOME = 108;

// Idle, charging, firing, hurt or dying; the Spinner has one facing.
constexpr EnmAnimSet SETS[4] = {
    {4, {0, 1, 2, 3}, {8, 8, 8, 8}, 0},
    {1, {4}, {8}, 0},
    {1, {5}, {8}, 0},
    {1, {6}, {8}, 0},
};
constexpr auto ANIMATION = ENManimTable(SETS, 0);

constexpr uint32_t SPRAY[] = {GIMMICK | 121, 2, GIMMICK | 122, 2, GIMMICK | 123, 4, GIMMICK | 124, 5,
                              GIMMICK | 125, 6, GIMMICK | 126, 6, GIMMICK | 127, 6, GIMMICK | 128, 4, 0xFFFF};
constexpr uint32_t BLAST_FLIGHT[] = {GIMMICK | 129, 4, GIMMICK | 130, 3, GIMMICK | 131, 2, GIMMICK | 132, 30,
                                     0xFFFE, 6};
constexpr uint32_t BLAST_IMPACT[] = {GIMMICK | 132, 2, GIMMICK | 131, 2, GIMMICK | 130, 2, GIMMICK | 129, 2, 0xFFFF};

Fixed16* vec(ActRecord* a, int word) { return reinterpret_cast<Fixed16*>(&ACTwordRef(a, word)); }
uint32_t surface(const ActRecord* a) { return a->chr & 0xFFFF0000; }
// The share of life lost in three steps: 0 under 50 percent, 1 from 50 to 79, 2 from 80 on. It
// indexes the speeds and the attack chances.
int band(const ActRecord* a) { return ACTwordRef(a, SPN_PERCENT) < 50 ? 0 : ACTwordRef(a, SPN_PERCENT) < 80 ? 1 : 2; }
int32_t roll(uint32_t n) { return int32_t(UTLrand(n)); }

// An angle of the swing, kept in its half turn and folded back: 0x2000 to 0x6000.
uint32_t swingAngle(int32_t v) {
  // A triangle wave over the half turn: 0 gives 0x2000, 0x4000 the far end 0x6000, and 0x5000
  // folds to 0x3000 and gives 0x5000 on the way back.
  uint32_t a = uint32_t(v) & 0x7FFF;
  if (a >= 0x4000) a = 0x8000 - a;
  return a + 0x2000;
}

void bob(ActRecord* a) {
  const uint32_t ph = uint32_t(ACTwordRef(a, ENM_PHASE));
  a->shake[0] = MTHcos((ph * 5) & 0xFFFF) * 6;
  a->shake[1] = MTHsin((ph * 2) & 0xFFFF) * 2;
}

bool arrived(ActRecord* a) {
  const Fixed16* t = vec(a, SPN_TARGET);
  for (int i = 0; i < 3; i++)
    if (int64_t(std::llabs(int64_t(t[i]) - a->pos[i])) >= 2 * PX) return false;
  return true;
}

// The next point south of the anchor and the hover there; an attack is decided only
// here (none while enemies hold).
void chooseFlight(ActRecord* a, bool mayAttack) {
  const Fixed16* home = vec(a, HOME);
  Fixed16* t = vec(a, SPN_TARGET);
  // Two separate angles, both centred on +y (0x4000), spread the points over a block and not along
  // an arc: up to about 70 px to either side of the anchor and about 106 to 143 px along +y.
  const uint32_t a1 = 0x2800 + UTLrand(0x3000);
  const int32_t rx = 96 + roll(32);
  const uint32_t a2 = 0x2800 + UTLrand(0x3000);
  const int32_t ry = 128 + roll(16);
  t[0] = home[0] + MTHcos(a1) * rx;
  t[1] = home[1] + MTHsin(a2) * ry;
  t[2] = home[1] + (32 + roll(16)) * PX;  // from the anchor's y, as it always has
  ACTwordRef(a, ENM_STATE) = SPN_HOVERING;
  int32_t& hover = ACTwordRef(a, SPN_HOVER);
  hover = 48 + roll(48);
  if (UTLrand(5) == 1) SFXplaySE(88);
  static const int32_t CHANCE[3] = {40, 70, 90};
  const int b = band(a);
  if (roll(100) >= CHANCE[b]) return;
  ACTwordRef(a, SPN_COUNTER) = 0;
  if (mayAttack) {
    if (UTLrand(2) == 0)
      ACTwordRef(a, SPN_KIND) = SPN_SPRAY, hover += 30;
    else
      ACTwordRef(a, SPN_KIND) = SPN_HEAVY, hover += 20;
    // The window closes before the hover does, so the attack is over when the body flies on. A
    // spray with a hover of 60 + 30 = 90 gets a window of 75; cut to 80 in the highest band, the
    // hover still outlasts it by 5.
    ACTwordRef(a, SPN_WINDOW) = hover - 15;
  }
  if (b == 2) ACTwordRef(a, SPN_COUNTER) += roll(30), hover -= 10;
  if (b == 1) ACTwordRef(a, SPN_COUNTER) += roll(10), hover -= 5;
}

void fly(ActRecord* a) {
  static const Fixed16 SPEED[3] = {PX, PX * 3 / 2, 2 * PX};
  const Fixed16 s = SPEED[band(a)];
  const Fixed16* t = vec(a, SPN_TARGET);
  int64_t far = 0;
  for (int i = 0; i < 3; i++) far = std::max(far, int64_t(std::llabs(int64_t(t[i]) - a->pos[i])));
  // Steps left on the farthest axis, shared by all three so that the line stays straight. Below 48
  // they are stretched by a quarter, which slows the arrival: 40 px at 1 px a frame becomes 50
  // steps of 0.8 px.
  int64_t n = far / s;
  if (n < 48) n = n * 5 / 4;
  if (n == 0) return;
  for (int i = 0; i < 3; i++) a->pos[i] = Fixed16(a->pos[i] + (int64_t(t[i]) - a->pos[i]) / n);
}

void sprayAt(ActRecord* a, bool fast) {
  ActRecord* s = ENMspinnerSpray(2);
  if (!s) return;
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + 16 * PX, s->pos[2] = a->pos[2] + 8 * PX;
  if (fast) {
    s->vel[0] = (roll(256) - 128) * 1536;
    s->vel[1] = (roll(256) + 512) * 1024;
    s->vel[2] = roll(256) * 128 - 0x1AAAA;
  } else {
    s->vel[0] = (roll(256) - 128) * 1536 / 2;
    s->vel[1] = roll(256) * 512;
    s->vel[2] = 0;
  }
  if (UTLrand(4) == 0) s->blend = 3;
}

void attack(ActRecord* a, bool hurt) {
  // The spray puffs weakly at counts 1, 5, 9, 13 and 17 and fires fast on even counts from 20. The
  // blasts charge up to 30 and then come at multiples of 7: a window of 65 opened at count 0 lets
  // them out at 35, 42, 49, 56 and 63.
  int32_t& c = ACTwordRef(a, SPN_COUNTER);
  if (ACTwordRef(a, SPN_KIND) == SPN_SPRAY) {
    ACTwordRef(a, ENM_ANIM_BITS) = 2;
    if (c >= 20 && c % 2 == 0) sprayAt(a, true);
    if (c == 20) SFXplaySE(86);
    if (c < 20 && c % 4 == 1) sprayAt(a, false);
    return;
  }
  // A hit starts the charge again, so steady hits hold the blasts back.
  if (hurt) c = 1;
  if (c == 30) SFXplaySE(85);
  if (c <= 30) {
    ACTwordRef(a, ENM_ANIM_BITS) = 1;
    return;
  }
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  if (c % 7 != 0) return;
  if (ActRecord* s = ENMspinnerBlast(2)) {
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + 32 * PX, s->pos[2] = a->pos[2] + 24 * PX;
    s->vel[0] = 0, s->vel[1] = 14 * PX, s->vel[2] = -3 * PX;
  }
}

void swing(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 3;
  // The hover word serves as the swing's angle here, which is why run zeroes it at death. 0x500 a
  // frame through 0x8000 is a swing to and fro in about 26 frames.
  ACTwordRef(a, SPN_HOVER) = (ACTwordRef(a, SPN_HOVER) + 0x500) & 0x7FFF;
  const uint32_t an = swingAngle(ACTwordRef(a, SPN_HOVER));
  const Fixed16* home = vec(a, HOME);
  a->pos[0] = home[0] + MTHcos(an) * 96;
  a->pos[1] = home[1] + MTHsin(an) * 128;
  a->pos[2] = home[2] + 32 * PX;
}

// Every facing of the table is the same, so the word the step takes the facing from
// (here the target's x) does not matter.
void animate(ActRecord* a) {
  const int32_t bits = ACTwordRef(a, ENM_ANIM_BITS);
  ENManimStep(a, ANIMATION.data(), uint32_t(ANIMATION.size()), bits >= 0 && bits <= 2 ? bits : 3);
}

ActRecord* oneFrame(uint32_t chr, uint32_t attr) {
  ActRecord* m = ACTcreate(EFFexpire, 5);
  if (!m) return nullptr;
  ACTwordRef(m, EFF_TIMER) = 1;
  m->flags = ACT_DRAWN;
  m->attr = attr;
  m->draw = 0;
  m->chr = ChrNo(chr);
  return m;
}

// The three links between the anchor and the body, drawn for one frame.
void tether(ActRecord* a) {
  const Fixed16* home = vec(a, HOME);
  const bool dying = ACTwordRef(a, ENM_MODE) == SPN_DYING;
  const uint32_t ph5 = uint32_t(ACTwordRef(a, ENM_PHASE)) * 5;
  for (int k = 0; k < 3; k++) {
    ActRecord* l = oneFrame(surface(a) | uint32_t(11 + k), 0x4030032);
    if (!l) break;
    if (dying) {
      static const int32_t RX[3] = {16, 40, 56}, RY[3] = {20, 56, 80}, H[3] = {8, 16, 24};
      // The links swing ahead of the body by 0x3000, 0x2000 and 0x1000, the one nearest the anchor
      // most, so the chain bends.
      const uint32_t an = swingAngle(ACTwordRef(a, SPN_HOVER) + 0x3000 - 0x1000 * k);
      l->pos[0] = home[0] + MTHcos(an) * RX[k];
      l->pos[1] = home[1] + MTHsin(an) * RY[k];
      l->pos[2] = home[2] + H[k] * PX;
    } else {
      int64_t d[3];
      for (int i = 0; i < 3; i++) d[i] = int64_t(a->pos[i]) - home[i];
      static const int NUM[3] = {1, 2, 3}, DEN[3] = {6, 5, 5};
      // The links sit at 1/6, 2/5 and 3/5 of the way to the body and 8 px back in y: with the body
      // 120 px along +y they are at 12, 40 and 64 px.
      l->pos[0] = Fixed16(home[0] + d[0] * NUM[k] / DEN[k]);
      l->pos[1] = Fixed16(home[1] + d[1] * NUM[k] / DEN[k] - 8 * PX);
      static const int64_t ZDEN[3] = {0, 6, 3};
      static const int32_t ZADD[3] = {3, 4, 2};
      l->pos[2] = Fixed16(home[2] + (ZDEN[k] ? d[2] / ZDEN[k] : 0) + ZADD[k] * PX);
    }
    l->shake[0] = MTHcos((ph5 - 0x6000 + 0x2000 * uint32_t(k)) & 0xFFFF) * (2 + k);
  }
}

void flash(ActRecord* a) {
  const int32_t p = ACTwordRef(a, SPN_PERCENT), c = ACTwordRef(a, SPN_COUNTER);
  // From 50 to 79 percent the body is tinted for 4 counts of 16, from 80 on for 8 of 16.
  const bool on = (p >= 50 && p < 80 && (c & 12) == 12) || (p >= 80 && (c & 8));
  if (on) {
    a->draw = SPCfuncId<ActDrawFn>(ACTdrawAlpha);
    a->blend = 128;
    a->blendColor = 0x000000FF;
  } else {
    a->draw = 0;
  }
}

// Above the top of the screen: its marker at the top edge.
void marker(ActRecord* a) {
  if (a->scrY >= 0) return;
  ActRecord* m = oneFrame(surface(a) | (ACTwordRef(a, SPN_WINDOW) ? 15u : 14u), 0x4030002);
  if (!m) return;
  m->scrX = a->scrX, m->scrY = 0;
  m->depth = 0x20000000;
  const uint32_t f = actFrameCount & 31;
  m->blend = f > 24 ? 4 : f > 15 ? 3 : 2;
  m->draw = gmEffectsLevel < 2 ? 0 : SPCfuncId<ActDrawFn>(ACTdrawAddMix);
}

// The modes, the hit timer, the push and the animation; false once its script ended it.
bool run(ActRecord* a) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 290) & 0xFFFF;
  if (ENMhp(a) == 0 && mode >= 0 && mode <= 2) ACTwordRef(a, SPN_HOVER) = 0, mode = SPN_DYING;
  ENMholdMode(a, SPN_HOLDING);
  // The script can end the actor; nothing may touch it after that, so the exec returns at once as
  // well.
  if (!ENMrunScript(a)) return false;
  ACTwordRef(a, SPN_PERCENT) = ENMspinnerPercent(uint32_t(ACTwordRef(a, SPN_TAKEN)), ENMhp(a));
  UTLprintHex2(320, 80, uint32_t(ACTwordRef(a, SPN_PERCENT)));
  // Read before the active mode clears the word, since attack needs to know of the hit.
  const bool hurt = ACTwordRef(a, ENM_ANIM_BITS) & 0x10;
  if (mode == SPN_ACTIVE) {
    ACTwordRef(a, SPN_COUNTER)++;
    if (ACTwordRef(a, SPN_WINDOW) > 0) ACTwordRef(a, SPN_WINDOW)--;
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    if (ACTwordRef(a, ENM_STATE) == SPN_HOVERING) {
      bob(a);
      if (ACTwordRef(a, SPN_HOVER) > 0) ACTwordRef(a, SPN_HOVER)--;
      if (ACTwordRef(a, SPN_HOVER) == 0) ACTwordRef(a, ENM_STATE) = SPN_FLYING;
    } else if (ACTwordRef(a, ENM_STATE) == SPN_FLYING) {
      if (arrived(a)) chooseFlight(a, true);
      fly(a);
      bob(a);
    }
    if (ACTwordRef(a, SPN_WINDOW) != 0) attack(a, hurt);
  }
  if (mode == SPN_HOLDING) {
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    // The hover set by chooseFlight is not waited for here: a held Spinner flies on to the next
    // point as soon as it arrives.
    if (arrived(a)) chooseFlight(a, false);
    fly(a);
    bob(a);
  }
  ENMflinchStep(a);
  Fixed16* push = vec(a, ENM_CARRY);
  Fixed16* knock = vec(a, ENM_KNOCK);
  for (int i = 0; i < 3; i++) {
    a->pos[i] = Fixed16(uint32_t(a->pos[i]) + uint32_t(push[i]) + uint32_t(knock[i]));
    ACTwordRef(a, ENM_MOVED + i) = 0;
    // Half of the knock is left after a frame, so 12 px comes to about 24 px in all unless a new
    // hit renews it.
    knock[i] = Fixed16(int64_t(knock[i]) * 50 / 100);
  }
  // Must follow the push: the swing sets the place from the anchor and overrides it.
  if (mode == SPN_DYING) swing(a);
  animate(a);
  return true;
}

}  // namespace

int32_t ENMspinnerPercent(uint32_t taken, uint32_t hp) {
  // 30 taken with 70 left is 30 percent; nothing taken and no hp left counts as 100. 64 bits keep
  // 100 * taken from overflowing.
  const uint64_t sum = uint64_t(taken) + hp;
  return sum ? int32_t(100 * uint64_t(taken) / sum) : 100;
}

ActRecord* ENMspinnerSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMspinnerExec, 3, {47, 47, 96}, VULNERABLE, ENMspinnerHit, 0, SPN_ACTIVE, false};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->kind = 0x20000;
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i], ACTwordRef(a, SPN_TARGET + i) = pos[i];
  // Flying with the target at its own place counts as arrived, so the first active frame chooses
  // the first real point.
  ACTwordRef(a, ENM_STATE) = SPN_FLYING;
  for (int w : {SPN_HOVER, SPN_WINDOW, SPN_COUNTER, ENM_HEADING, SPN_KIND, SPN_HIT_TIMER, SPN_TAKEN_SHOWN,
                SPN_PERCENT, SPN_TAKEN})
    ACTwordRef(a, w) = 0;
  return a;
}

void ENMspinnerExec(ActRecord* a) {
  UTLprintHex8(0, 300, uint32_t(ACTwordRef(a, HOME + 2)));
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 60, uint32_t(ACTwordRef(a, ENM_MODE)));
  UTLprintHex2(a->scrX >> 16, (a->scrY >> 16) - 50, uint32_t(ACTwordRef(a, ENM_STATE)));
  ENMhitEdges(a);
  if (ACTwordRef(a, ENM_MODE) == SPN_SCRIPT) ACTwordRef(a, SPN_HP_COPY) = ENMhp(a);
  // A frozen Spinner skips run but still gets its tether and marker, because those sprites last
  // one frame and must be made anew.
  if (!ACTisFrozen(a) && !run(a)) return;
  tether(a);
  flash(a);
  marker(a);
  MAPdebugPos(a);
  a->contact = 0;
}

void ENMspinnerHit(ActRecord* a) {
  a->hitInfo = 2;
  if (ENMhp(a) == 0) return;
  const uint32_t b = uint32_t(a->result);
  const int32_t p = a->power, d = ENMdefence(a);
  int32_t dx, dy;
  ENMsideDirection(b >> 24, &dx, &dy);
  Fixed16* knock = vec(a, ENM_KNOCK);
  int32_t& timer = ACTwordRef(a, SPN_HIT_TIMER);
  const int32_t weighed = ENMweigh(p, d, 4);
  int32_t damage = 0;
  // The tests run in order and a later one overrides: 0x800 replaces the 12 px push with 16. 0x400
  // alone brings weighed damage without a push; 0xF0000, 0xF000 and 0x10 take the full power past
  // the defence. A blow that matches nothing still costs 1 hp.
  if (b & (0x300 | 0xC00 | 0x80)) {
    if (b & (0x300 | 0x80)) timer = 20, knock[0] = dx * 12 * PX, knock[1] = dy * 12 * PX;
    if (b & 0x800) timer = 20, knock[0] = dx * 16 * PX, knock[1] = dy * 16 * PX;
    damage = weighed;
  }
  if (b & 0xF0000) damage = p, timer = 20;
  if (b & (0xF000 | 0x10)) damage = p, a->vel[2] = 0, timer = -30;
  if (b & 0x40) a->vel[2] = 8 * PX, timer = -30, damage = weighed;
  ENMspinnerTake(a, damage < 1 ? 1 : damage, false, true);
}

void ENMspinnerTake(ActRecord* a, int32_t damage, bool overkillCounts, bool dropSlot) {
  const int32_t hp = ENMhp(a);
  // A blow above the hp left is not added unless the caller asks for it: 20 on 5 hp leaves the sum
  // as it was.
  if (overkillCounts || hp >= damage) ACTwordRef(a, SPN_TAKEN) += damage;
  if (hp > damage) {
    ENMsetHp(a, uint16_t(hp - damage));
  } else {
    ENMsetHp(a, 0);
    PLYkillReward(a);
    int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(a, ENM_WORD_SLOT) & 7)];
    if (dropSlot && live > 0) live--;
  }
  ENMdigitsAt(a, damage);
  a->result = 0;
  ACTwordRef(a, SPN_TAKEN_SHOWN) = ACTwordRef(a, SPN_TAKEN);
}

// ---- the shots -----------------------------------------------------------------------

namespace {

ActRecord* shot(ActExecFn exec, Fixed16 scale, uint32_t cel, int32_t halfWidth, uint32_t direction) {
  ActRecord* s = ACTcreate(exec, 4);
  if (!s) return nullptr;
  s->flags = 0;
  s->scaleX = s->scaleY = scale;
  s->attr = 0x4070012;
  s->draw = gmEffectsLevel < 2 ? 0 : SPCfuncId<ActDrawFn>(ACTdrawAddMix);
  s->blend = 2;
  s->chr = ChrNo(GIMMICK | cel);
  ACTwordRef(s, SPN_SHOT_AGE) = 0;
  s->size[0] = halfWidth, s->size[1] = 16, s->size[2] = 48;
  for (Fixed16& v : s->vel) v = 0;
  ACTwordRef(s, SPN_SHOT_GRAVITY) = 0;
  ACTwordRef(s, ENM_STATE) = 2;
  ACTwordRef(s, SPN_SHOT_DIR) = int32_t(direction);
  return s;
}

uint32_t bitsOf(const ActRecord* s) {
  const uint32_t d = uint32_t(ACTwordRef(s, SPN_SHOT_DIR));
  // A direction below 4 is an index and becomes a bit: 2 gives 0x4001000. Larger values are taken
  // as ready bits.
  return (d < 4 ? 0x1000000u << d : d) | 0x1000;
}

bool grounded(ActRecord* s) {
  // Looks one step ahead, so it must come before MAPmove changes the place: true when the ground
  // there is at or above the shot's present height.
  const Fixed16 next[3] = {s->pos[0] + s->vel[0], s->pos[1] + s->vel[1], s->pos[2] + s->vel[2]};
  return MAPgroundUnder(next, s->size, s) >= s->pos[2];
}

// Sparks 4-12 px toward -x and -y of the shot.
void sparksBeside(const ActRecord* s) {
  Fixed16 at[3];
  at[0] = s->pos[0] - (128 + roll(256)) * 2048;
  at[1] = s->pos[1] - (128 + roll(256)) * 2048;
  at[2] = s->pos[2];
  EFFhitSparks(at, 2, 0);
}

}  // namespace

ActRecord* ENMspinnerSpray(uint32_t direction) { return shot(ENMspinnerSprayExec, PX / 2, 121, 23, direction); }

void ENMspinnerSprayExec(ActRecord* s) {
  if (ACTisFrozen(s)) return;
  const int32_t age = ++ACTwordRef(s, SPN_SHOT_AGE);
  s->flags = ACT_DRAWN;
  ENMhitEdges(s);
  if (ACTwordRef(s, ENM_STATE) == 2) {
    const bool ground = grounded(s);
    s->vel[2] += ACTwordRef(s, SPN_SHOT_GRAVITY);
    s->vel[1] = Fixed16(int64_t(s->vel[1]) * 98 / 100);
    // Age 30 shuts off the hit test below, so a spray that meets the ground goes out without a
    // blow.
    if (ground) ACTwordRef(s, ENM_STATE) = 3, ACTwordRef(s, SPN_SHOT_AGE) = 30;
    ACTwordRef(s, ENM_AIR) = MAPmove(s->pos, s->vel, s->size, s);
    if (ACTanimateChr(s, SPRAY, sizeof SPRAY / 4) == LOOPED) {
      ACTdelete(s);
      return;
    }
  }
  if (age < 6) {
    // Grows from half size: 38229 (0.58) at age 1, 60074 (0.92) at 5, full from 6 on.
    s->scaleX = s->scaleY = age * 32768 / 6 + 32768;
  } else {
    s->scaleX = s->scaleY = PX;
    s->attr &= ~ATTR_SCALED;
  }
  if (ACTwordRef(s, SPN_SHOT_AGE) < 30 && ENMshotHits(s, bitsOf(s), 8)) ACTwordRef(s, ENM_STATE) = 3;
  if (ACTwordRef(s, ENM_STATE) == 3) ACTdelete(s);
}

ActRecord* ENMspinnerBlast(uint32_t direction) { return shot(ENMspinnerBlastExec, PX, 132, 40, direction); }

void ENMspinnerBlastExec(ActRecord* s) {
  if (ACTisFrozen(s)) return;
  ACTwordRef(s, SPN_SHOT_AGE)++;
  s->flags = ACT_DRAWN;
  ENMhitEdges(s);
  int32_t& state = ACTwordRef(s, ENM_STATE);
  if (state == 2) {
    const bool ground = grounded(s);
    // 0x6000 is 0.375 px: thrown at -3 px, the blast falls at 3.375 after one call.
    s->vel[2] -= 0x6000;
    if (ground) {
      state = 3, s->animCtl = 1, ACTwordRef(s, SPN_SHOT_AGE) = 30;
      sparksBeside(s);
    }
    ACTwordRef(s, ENM_AIR) = MAPmove(s->pos, s->vel, s->size, s);
    if (state == 2 && ENMshotHits(s, bitsOf(s), 32)) {
      sparksBeside(s);
      state = 3, s->animCtl = 1;
    }
    if (state == 2) ACTanimateChr(s, BLAST_FLIGHT, sizeof BLAST_FLIGHT / 4);
  }
  // Not an else: the impact starts in the same call that ended the flight, and the actor goes when
  // its table has run through.
  if (state == 3 && ACTanimateChr(s, BLAST_IMPACT, sizeof BLAST_IMPACT / 4) == LOOPED) ACTdelete(s);
}
