#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmside.h"

#include <array>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr Fixed16 GRAVITY = 0x6000;
constexpr uint32_t AWAKE = 0x1FFFD0;
constexpr int32_t WAKE = 128, ROAM = 256, SLEEP = 288;  // distances in pixels
constexpr Fixed16 RIDE = 56 * PX;                        // over the player's feet
constexpr int32_t FUSE = 180, DRAIN = 30, HOLD_FRAMES = 240;
constexpr int LIFE = ENM_FUSE;  // the shot's lifetime word
const int32_t DIR[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

enum Form { SPITTER, EATER, BOMBER };

constexpr EnmPrologue PROLOGUE = {701, HOP_DYING, 1u << HOP_HOPPING | 1u << HOP_SPITTING, true, false};

// The sheet: 8 cels a facing (cel 8 x facing + k). Each set as (k, frames) pairs and
// the word its repeat starts from (0: the whole set again).
struct Set {
  int pairs;
  uint32_t k[5], frames[5];
  uint32_t repeatFrom;
};
constexpr Set SETS[5] = {
    {4, {0, 1, 2, 1}, {4, 4, 4, 60}, 6},           // hopping
    {3, {3, 4, 5}, {8, 12, 12}, 4},                // spitting
    {5, {0, 0, 1, 2, 1}, {16, 8, 8, 8, 8}, 2},     // dying, grabbing
    {1, {6}, {4}, 0},                              // hurt
    {1, {7}, {30}, 0},                             // dormant
};
constexpr int ENTRY = 20;
constexpr std::array<uint32_t, 5 * 4 * ENTRY> makeAnimation() {
  std::array<uint32_t, 5 * 4 * ENTRY> t{};
  for (int set = 0; set < 5; set++)
    for (int facing = 0; facing < 4; facing++) {
      uint32_t* e = &t[size_t(ENTRY * (facing + 4 * set))];
      const Set& s = SETS[set];
      int w = 0;
      for (int i = 0; i < s.pairs; i++) e[w++] = uint32_t(8 * facing) + s.k[i], e[w++] = s.frames[i];
      if (s.repeatFrom)
        e[w++] = 0xFFFE, e[w++] = s.repeatFrom;
      else
        e[w++] = 0xFFFF;
    }
  return t;
}
constexpr std::array<uint32_t, 5 * 4 * ENTRY> ANIMATION = makeAnimation();

// The shot's and its puffs' whole sprite numbers on the magic sheet.
constexpr uint32_t MAGIC = 37u << 16;
constexpr uint32_t SPIT[] = {MAGIC | 24, 2, MAGIC | 25, 2, MAGIC | 26, 2, MAGIC | 25, 2, 0xFFFF};
constexpr uint32_t TRAIL[] = {MAGIC | 27, 1, MAGIC | 28, 1, MAGIC | 29, 1, MAGIC | 30, 1, MAGIC | 31, 1, 0xFFFF};
constexpr uint32_t LOOPED = 0xFFFF0000;  // the animation came back to its start

bool active(int32_t mode) { return mode >= HOP_DORMANT && mode <= HOP_SPITTING; }
bool awake(int32_t mode) { return mode == HOP_HOPPING || mode == HOP_SPITTING; }
int facingOf(uint32_t angle) { return int(((angle + 0x6000) >> 14) & 3); }

// Every frame on the ground: a new hop unless dormant, and the animation from its start.
void land(ActRecord* a) {
  if (ACTwordRef(a, ENM_MODE) != HOP_DORMANT) a->vel[2] = 0x60000;
  a->animCtl = 1;
}

void wakeOrSleep(ActRecord* a, const ActRecord* target) {
  if (PLYdistance3D(a->pos, target->pos) > WAKE) {
    ACTwordRef(a, ENM_ANIM_BITS) = 4;
    a->vulnMask = 0;
  } else {
    ACTwordRef(a, ENM_MODE) = HOP_HOPPING;
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
    a->vulnMask = AWAKE;
  }
  a->vel[0] = a->vel[1] = 0;
}

// On the ground: roam far from the target or while the phase is low, else chase it
// with an aim that wavers with the phase; the spitter may stop to spit.
void chooseHop(ActRecord* a, const ActRecord* target, int32_t p, Form form) {
  const int32_t d = PLYdistance3D(a->pos, target->pos);
  const bool roam = d >= ROAM || p < 0x1800;
  if (d >= SLEEP) ACTwordRef(a, ENM_MODE) = HOP_DORMANT;
  uint32_t heading = uint32_t(ACTwordRef(a, ENM_HEADING));
  if (roam)
    heading = (heading + UTLrand(0x4000) - 0x2000) & 0xFFFF;
  else
    heading = (ENMangleTo(a->pos, target->pos) + uint32_t((int32_t(UTLrand(0x8000)) - 0x4000) * p >> 15)) & 0xFFFF;
  ACTwordRef(a, ENM_HEADING) = int32_t(heading);
  a->vel[0] = MTHcos(heading), a->vel[1] = MTHsin(heading);
  ACTwordRef(a, ENM_FACING) = facingOf(heading);
  if (form != SPITTER || roam || ACTwordRef(a, ENM_TIMER_A) != 0 || p <= 0x7000 || d <= 64) return;
  const int64_t dx = int64_t(target->pos[0]) - a->pos[0], dy = int64_t(target->pos[1]) - a->pos[1];
  if (std::llabs(dx) >= 80 * PX && std::llabs(dy) >= 80 * PX) return;
  ACTwordRef(a, ENM_MODE) = HOP_SPITTING;
  ACTwordRef(a, ENM_TIMER_A) = 128, ACTwordRef(a, ENM_TIMER_B) = 28;
  a->vel[0] = a->vel[1] = 0;
  ACTwordRef(a, ENM_FACING) = facingOf(ENMangleTo(a->pos, target->pos));
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
}

// The spit: the shot leaves 4 px lower on the screen than the Hopper, flying
// toward its facing, and the Hopper slides back.
void spit(ActRecord* a) {
  SFXplaySE(71);
  const int f = ACTwordRef(a, ENM_FACING) & 3;
  if (ActRecord* s = ENMhopperSpit(f)) {
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + 4 * PX, s->pos[2] = a->pos[2];
    ACTwordRef(s, LIFE) = 60;
    s->vel[0] = DIR[f][0] * 4 * PX, s->vel[1] = DIR[f][1] * 4 * PX;
  }
  ACTwordRef(a, ENM_KNOCK) = -DIR[f][0] * 6 * PX, ACTwordRef(a, ENM_KNOCK + 1) = -DIR[f][1] * 6 * PX;
}

void spitCountdown(ActRecord* a) {
  const int32_t t = ACTwordRef(a, ENM_TIMER_B);
  if (t == 8) spit(a);
  if (t > 1 && t < 16) a->vel[2] = 0;
  if (t == 1) {
    ACTwordRef(a, ENM_TIMER_B) = 0;
    ACTwordRef(a, ENM_MODE) = HOP_DORMANT;
    ACTwordRef(a, ENM_ANIM_BITS) = 0;
  }
}

// A hurt Hopper shows it, and a spit that has not left yet is called off.
void flinch(ActRecord* a) {
  if (ENMflinchStep(a) && ACTwordRef(a, ENM_MODE) == HOP_SPITTING) ACTwordRef(a, ENM_MODE) = HOP_HOPPING, ACTwordRef(a, ENM_TIMER_B) = 0;
}

// The contact blow, or in its place the jump onto the player's head.
void touch(ActRecord* a, ActRecord* player, int32_t p, Form form) {
  if (player == a) return;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  const bool chance = form == SPITTER ? p > 0x7800 || p < 0x800 : (p & 0x1000) != 0;
  if (ACTwordRef(player, ENM_GRABBED) == 0 && !(ACTwordRef(player, ENM_ANIM_BITS) & 0x100000) && chance) {
    ACTwordRef(player, ENM_GRABBED) = 16;
    ACTwordRef(a, ENM_MODE) = HOP_GRABBING;
    ACTwordRef(a, ENM_ANIM_BITS) = 3;
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    if (form == EATER) ACTwordRef(a, ENM_FUSE) = DRAIN;
    if (form == BOMBER) ACTwordRef(a, ENM_FUSE) = FUSE;
    return;
  }
  ENMcontactBlow(a, player, 4);
}

void letGo(ActRecord* a) {
  ACTwordRef(a, ENM_MODE) = HOP_HOPPING;
  a->vel[2] = 0xA0000;
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
}

Fixed16 closeIn(Fixed16 from, Fixed16 to, int share) { return Fixed16(from + (int64_t(to) - from) / share); }

// Holding on: first onto the player's head, then riding there; the eater drains MP.
void ride(ActRecord* a, ActRecord* player, Form form) {
  if (player == a) {  // the player is gone
    letGo(a);
    return;
  }
  const Fixed16 head[3] = {player->pos[0], player->pos[1], player->pos[2] + RIDE};
  if (ACTwordRef(a, ENM_MODE_TIMER) == 0) {
    a->pos[0] = closeIn(a->pos[0], head[0], 4);
    a->pos[1] = closeIn(a->pos[1], head[1], 4);
    a->pos[2] = closeIn(a->pos[2], head[2], 8);
    bool near = true;
    for (int i = 0; i < 3; i++) near &= std::llabs(int64_t(head[i]) - a->pos[i]) <= 2 * PX;
    if (near) ACTwordRef(a, ENM_MODE_TIMER) = 1;
  } else {
    UTLprint(320, 0, "EATING NOW!");
    UTLprintHex8(320, 10, uint32_t(ACTwordRef(a, ENM_MODE_TIMER)));
    ACTwordRef(a, ENM_MODE_TIMER)++;
    for (int i = 0; i < 3; i++) a->pos[i] = head[i];
    ACTwordRef(a, ENM_FACING) = ACTwordRef(player, ENM_FACING);
    a->shake[0] = player->shake[0], a->shake[1] = player->shake[1];
    if (form == EATER && --ACTwordRef(a, ENM_FUSE) == 0) {
      ACTwordRef(a, ENM_FUSE) = DRAIN;
      int32_t& mp = gsqGame.vars[GV_MP];
      mp = mp < 2 ? 0 : mp - 2;
    }
    if (ACTwordRef(a, ENM_MODE_TIMER) == HOLD_FRAMES) ACTwordRef(player, ENM_GRABBED) = 0;
  }
  if (ACTwordRef(player, ENM_GRABBED) == 0) letGo(a);
}

// The bomber's fuse: a count of three over its head, then the explosion. Going off
// removes the bomber without a reward and without counting it down.
bool burnFuse(ActRecord* a, ActRecord* target) {
  int32_t& fuse = ACTwordRef(a, ENM_FUSE);
  if (fuse <= 0) return true;
  if (--fuse == 0) {
    if (ACTwordRef(a, ENM_MODE) == HOP_GRABBING && target != a) ACTwordRef(target, ENM_GRABBED) = 0;
    ENMexplosion(a->pos);
    ACTdelete(a);
    return false;
  }
  ActRecord* c = ACTcreate(EFFexpire, 5);
  if (!c) return true;
  ACTwordRef(c, EFF_TIMER) = 1;
  c->flags = 0x20000000;
  c->attr = 0x04030032;
  c->scaleX = c->scaleY = PX;
  c->kind = 0;
  c->draw = 0;
  c->pos[0] = a->pos[0], c->pos[1] = a->pos[1], c->pos[2] = a->pos[2] + 0x400000;
  const int32_t e = FUSE - fuse, second = e < 0 ? 0 : e >= FUSE ? 2 : e / 60, tick = e % 60;
  c->chr = ChrNo(33u << 16 | uint32_t(23 + second));
  if (tick >= 0 && tick < 10) c->shake[0] = (fuse & 1 ? -1 : 1) * (10 - tick) * PX / 2;
  return true;
}

// The sets by animBits: dying and grabbing share one.
constexpr EnmAnimChoice CHOICES[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0x10, 3}, {4, 4}};
void animate(ActRecord* a) { ENManimStepBy(a, ANIMATION.data(), uint32_t(ANIMATION.size()), CHOICES); }

// The modes of one frame; false when the Hopper is gone.
bool modes(ActRecord* a, ActRecord* target, int32_t p, Form form) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (active(mode))
    for (int t : {ENM_TIMER_B, ENM_TIMER_A})
      if (ACTwordRef(a, t) > 0) ACTwordRef(a, t)--;
  if (mode == HOP_DORMANT) wakeOrSleep(a, target);
  if (awake(mode) && ACTwordRef(a, ENM_AIR) == 0) chooseHop(a, target, p, form);
  if (form == SPITTER && awake(mode)) spitCountdown(a);
  if (awake(mode)) flinch(a);
  if (active(mode) && !ENMmove(a, GRAVITY, land)) return false;
  if (form == BOMBER && !burnFuse(a, target)) return false;
  if (mode == HOP_DYING) {
    mode = HOP_DEAD;
    ACTwordRef(a, ENM_ANIM_BITS) = 2;
    a->blend = 255;
    a->vulnMask = 0;
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
  }
  if (mode == HOP_DEAD) {
    ENMdeathBurst(a);
    return false;
  }
  if (awake(mode)) touch(a, target, p, form);
  if (mode == HOP_GRABBING) ride(a, target, form);
  return true;
}

template <Form F>
bool modesOf(ActRecord* a, ActRecord* target, int32_t p) {
  return modes(a, target, p, F);
}

ActRecord* spawn(ActExecFn exec, ActDamageFn onDamage, uint32_t vulnerable, const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {exec, 4, {15, 15, 48}, vulnerable, onDamage, 4, HOP_DORMANT, true};
  return ENMcreate(s, pos, argument);
}

// The trail of a flying shot: a puff drifting back and a particle.
void trail(const ActRecord* s) {
  if (ActRecord* t = ACTcreate(ENMhopperTrailExec, 5)) {
    t->flags = 0;
    t->attr = 0x04030012;
    t->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
    t->blend = 255;
    t->scaleX = t->scaleY = PX;
    for (int i = 0; i < 3; i++) t->pos[i] = s->pos[i];
    for (int i = 0; i < 2; i++) t->vel[i] = (int32_t(UTLrand(255)) - 128) * 512 - s->vel[i] / 4;
  }
  if (ActRecord* q = EFFparticle(1)) {
    q->pos[0] = s->pos[0] + (int32_t(UTLrand(256)) - 128) * 4096;
    q->pos[1] = s->pos[1] + (int32_t(UTLrand(256)) - 128) * 4096;
    q->pos[2] = s->pos[2] + (int32_t(UTLrand(256)) + 128) * 4096;
    for (int i = 0; i < 3; i++) q->vel[i] = (int32_t(UTLrand(256)) - 128) * 1024;
  }
}

// The shot's blow on the player and objects (never on an enemy); any such hit ends it.
void strike(ActRecord* s) {
  const uint32_t bits = (0x1000000u << (ACTwordRef(s, ENM_FACING) & 3)) | 0x1000;
  if (ENMshotHits(s, bits, 4)) ACTwordRef(s, ENM_ANIM_BITS) = 3;
}

}  // namespace

ActRecord* ENMhopperSpawn(const Fixed16* pos, int argument) {
  return spawn(ENMhopperExec, ENMhopperHit, AWAKE, pos, argument);
}
ActRecord* ENMhopperEaterSpawn(const Fixed16* pos, int argument) {
  return spawn(ENMhopperEaterExec, ENMbasicHit, 0xFFFD0, pos, argument);
}
ActRecord* ENMhopperBombSpawn(const Fixed16* pos, int argument) {
  return spawn(ENMhopperBombExec, ENMhopperBombHit, 0xFFFD0, pos, argument);
}

void ENMhopperExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modesOf<SPITTER>, animate); }
void ENMhopperEaterExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modesOf<EATER>, animate); }
void ENMhopperBombExec(ActRecord* a) { ENMrunFrame(a, PROLOGUE, modesOf<BOMBER>, animate); }

void ENMhopperHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_STANDARD); }
void ENMhopperBombHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_STANDARD); }
void ENMbasicHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_DEFENCE); }

ActRecord* ENMhopperSpit(int facing) {
  ActRecord* s = ACTcreate(ENMhopperSpitExec, 4);
  if (!s) return nullptr;
  s->scaleX = s->scaleY = PX;
  s->flags = 0;  // hidden until its first frame
  s->size[0] = s->size[1] = 14, s->size[2] = 28;
  s->chr = 0;
  const int f = facing & 3;
  s->vel[0] = DIR[f][0] * 8 * PX, s->vel[1] = DIR[f][1] * 8 * PX, s->vel[2] = 0;
  s->attr = 0x04030012;
  s->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  s->blend = 255;
  ACTwordRef(s, ENM_MODE_TIMER) = 10;
  ACTwordRef(s, LIFE) = -1;
  ACTwordRef(s, ENM_ANIM_BITS) = 2;
  ACTwordRef(s, ENM_FACING) = facing;
  return s;
}

void ENMhopperSpitExec(ActRecord* s) {
  ACTanimateChr(s, SPIT, sizeof SPIT / 4);
  if (ACTisFrozen(s)) {
    s->contact = 0;
    return;
  }
  if (--ACTwordRef(s, LIFE) == 0) {
    ACTdelete(s);
    return;
  }
  ACTwordRef(s, ENM_MODE_TIMER)++;
  ENMhitEdges(s);
  s->flags = 0x20000000;
  if (ACTwordRef(s, ENM_ANIM_BITS) == 2) {
    // Flying: it bursts at ground, a wall or a slope it would run into.
    const Fixed16 next[3] = {s->pos[0] + s->vel[0], s->pos[1] + s->vel[1], s->pos[2]};
    if (MAPgroundUnder(next, s->size, s) >= s->pos[2]) ACTwordRef(s, ENM_ANIM_BITS) = 3, ACTwordRef(s, ENM_MODE_TIMER) = 30;
    if (ACTwordRef(s, ENM_MODE_TIMER) & 1) trail(s);
    ACTwordRef(s, ENM_AIR) = MAPmoveLoose(s->pos, s->vel, s->size, s);
    strike(s);
  }
  if (ACTwordRef(s, ENM_ANIM_BITS) == 3) {
    ACTdelete(s);
    return;
  }
  s->contact = 0;
}

void ENMhopperTrailExec(ActRecord* t) {
  if (ACTisFrozen(t)) return;
  for (int i = 0; i < 3; i++) t->pos[i] += t->vel[i];
  for (int i = 0; i < 2; i++) t->vel[i] = Fixed16(int64_t(t->vel[i]) * 95 / 100);
  t->flags = 0x20000000;
  if (ACTanimateChr(t, TRAIL, sizeof TRAIL / 4) == LOOPED) ACTdelete(t);
}
