/*
 * Runs a floating enemy and the shots it throws, two variants over one body of code. A frame
 * passes through the common prologue, then the current mode, which sets velocity and look, then
 * the flinch, the move and the contact blow, and last animation and epilogue. The mode word leads
 * from drifting to a spray, a pause and back, or to a blink and back. All state lives in the
 * actor's words, and one of them serves two modes. Shots are actors of their own, and the exec
 * function they are created with decides their element.
 */
#include "fernel2/enemies/enmwisp.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
// CHANGE counts frames to the next direction, CHANGES_LEFT the direction changes still due before
// a spray is allowed, BLINK the frames to the next blink. HOME is the first of three words holding
// the spawn point.
constexpr int CHANGE = 77, CHANGES_LEFT = 78, BLINK = 134, HOME = 108;
// The word is shared with BLINK, so drift() clears it on the way into a spray and spray() reloads
// it on the way out. A spray broken off by a flinch leaves a count of 0-4 there, and a blink
// follows within a few frames.
constexpr int NEXT_SHOT = BLINK;  // during a spray
constexpr Fixed16 HOME_PULL = 160 * PX;
constexpr EnmPrologue PROLOGUE = {701, WISP_DYING, 0, false, true};
constexpr EnmMoveRule MOVE_DRIFT = {0x1000, nullptr, true, nullptr, -4 * PX};
// Facings are 0 for -y, 1 for +x, 2 for +y and 3 for -x. The way home, the fan of shots and the
// direction bit of a blow all rely on this order.
const int32_t DIR[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// The sheet: 8 cels a facing.
constexpr EnmAnimSet SETS[] = {
    {4, {0, 1, 2, 3}, {12, 12, 10, 12}, 0},  // float
    {3, {4, 5, 6}, {6, 8, 30}, 4},           // spray
    {2, {5, 4}, {8, 6}, 2},                  // pause
    {1, {7}, {30}, 0},                       // hurt
    {1, {4}, {30}, 0},                       // blink
};
// The order of SETS is the set number that animate() chooses.
constexpr auto ANIMATION = ENManimTable(SETS, 8);

// The shot's whole sprite numbers on the magic sheet: 40 frames, then it is gone.
constexpr uint32_t MAGIC = 37u << 16;
// Pairs of a sprite and its frames: 4 * 4 + 4 * 6 = 40, closed by the end mark.
constexpr uint32_t SHOT[] = {MAGIC | 24, 4, MAGIC | 25, 4, MAGIC | 26, 4, MAGIC | 27, 4, MAGIC | 28, 6,
                             MAGIC | 29, 6, MAGIC | 30, 6, MAGIC | 31, 6, 0xFFFF};
constexpr uint32_t LOOPED = 0xFFFF0000;

uint32_t angle(ActRecord* a, int word) { return uint32_t(ACTwordRef(a, word)) & 0xFFFF; }
// Stops at 0, so a timer that ran out stays out until someone reloads it.
void lower(int32_t& v) {
  if (v > 0) v--;
}
// Covers an eighth of the gap. The division truncates, so it stops up to 7 units short and the
// exact value must be set afterwards.
Fixed16 toward(Fixed16 v, Fixed16 to) { return v + (to - v) / 8; }

// Drifting: the pulse of its brightness and speed, a new direction every 128-192
// frames (back toward home when it strayed 160 px), upward puffs, a wobble, a turn
// where the ground changes, the next blink, and the spray at an aligned player.
void drift(ActRecord* a, const ActRecord* target, int32_t p) {
  // Each cosine lies within 0x10000 of zero, so the sum maps to 32-256. When the two cancel,
  // 0x20000 / 4 / 256 = 128, then 128 * 224 / 256 + 32 = 144.
  const int32_t pulse = MTHcos(angle(a, ENM_TIMER_B)) + MTHcos(angle(a, ENM_TIMER_A));
  a->blend = (pulse + 0x20000) / 4 / 256 * 224 / 256 + 32;
  lower(ACTwordRef(a, CHANGE));
  // The unequal steps give periods of about 73 and 119 frames, so the pulse does not repeat
  // evenly.
  ACTwordRef(a, ENM_TIMER_A) = int32_t((angle(a, ENM_TIMER_A) + 900) & 0xFFFF);
  ACTwordRef(a, ENM_TIMER_B) = int32_t((angle(a, ENM_TIMER_B) + 550) & 0xFFFF);
  int32_t& facing = ACTwordRef(a, ENM_FACING);
  if (ACTwordRef(a, CHANGE) == 0) {
    lower(ACTwordRef(a, CHANGES_LEFT));
    // Yields 128, 160 or 192.
    ACTwordRef(a, CHANGE) = (int32_t(UTLrand(3)) + 4) * 32;
    facing = (p >> 4) & 3;
    const int64_t dx = int64_t(a->pos[0]) - ACTwordRef(a, HOME), dy = int64_t(a->pos[1]) - ACTwordRef(a, HOME + 1);
    // Later tests win, so a Wisp that strayed on both axes first returns along y.
    if (dx <= -HOME_PULL) facing = 1;
    if (dx >= HOME_PULL) facing = 3;
    if (dy <= -HOME_PULL) facing = 2;
    if (dy >= HOME_PULL) facing = 0;
  }
  // A count of 128 passes 121, 81, 41 and 1, so it gets four kicks, each just under 2 px a frame
  // at most.
  if (ACTwordRef(a, CHANGE) % 40 == 1) a->vel[2] += int32_t(UTLrand(64)) << 11;
  // Between 0x4000 and 0x14000, a quarter to 1.25 px a frame: it never stops or runs backward. The
  // cosines are taken again because the timers have moved on.
  const int32_t s = (MTHcos(angle(a, ENM_TIMER_B)) + MTHcos(angle(a, ENM_TIMER_A)) + 0x30000) / 4;
  const int f = facing & 3;
  a->vel[0] = DIR[f][0] * s + MTHcos(uint32_t(2 * p)) / 4;
  a->vel[1] = DIR[f][1] * s + MTHsin(uint32_t(2 * p)) / 4;
  const Fixed16 next[3] = {a->pos[0] + a->vel[0], a->pos[1] + a->vel[1], a->pos[2] + a->vel[2]};
  // Compares the ground here with the ground after the coming step, so an edge up or down counts
  // alike. The zeroed count brings a new direction in the next frame.
  if (MAPgroundUnder(a->pos, a->size, a) != MAPgroundUnder(next, a->size, a)) {
    ACTwordRef(a, CHANGE) = 0;
    ACTwordRef(a, BLINK) = std::max(ACTwordRef(a, BLINK) - 60, 0);
  }
  lower(ACTwordRef(a, BLINK));
  if (ACTwordRef(a, BLINK) == 0) {
    ACTwordRef(a, ENM_MODE) = WISP_BLINK;
    // Loaded on entry and untouched by blink(), so the 600-719 frames start to run once it drifts
    // again.
    ACTwordRef(a, BLINK) = int32_t(UTLrand(120)) + 600;
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
  }
  const int64_t tx = int64_t(target->pos[0]) - a->pos[0], ty = int64_t(target->pos[1]) - a->pos[1];
  // Checked after the blink on purpose of order: if both fall due in one frame, the spray
  // overwrites the mode. The reach is 32 px to the sides and 64 px up or down.
  if (ACTwordRef(a, CHANGES_LEFT) == 0 && tx > -32 * PX && tx < 32 * PX && ty > -64 * PX && ty < 64 * PX) {
    // Rounds to the nearest quarter turn. A player straight below is at 0x4000, and (0x4000 +
    // 0x6000) >> 14 = 2, facing +y.
    facing = int32_t(((ENMangleTo(a->pos, target->pos) + 0x6000) >> 14) & 3);
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    ACTwordRef(a, ENM_MODE) = WISP_SPRAY;
    ACTwordRef(a, CHANGES_LEFT) = int32_t(UTLrand(3)) + 2;
    ACTwordRef(a, BLINK) = 0;
  }
}

void shoot(ActRecord* a, ActExecFn shotExec) {
  const int f = ACTwordRef(a, ENM_FACING) & 3;
  // A fan 0x1000 wide centred on the facing: for facing 2 it is 0x8000 - 0x4800 = 0x3800 up to
  // 0x47FF, around 0x4000. The mask wraps the negative sum of facing 0.
  const uint32_t at = (UTLrand(0x1000) + uint32_t(f) * 0x4000 - 0x4800) & 0xFFFF;
  ActRecord* s = ACTcreate(shotExec, 5);
  // With a full pool this shot is skipped and the spray goes on.
  if (!s) return;
  s->flags = 0;
  s->attr = 0x04070012;
  s->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  s->chr = 0;
  s->blend = 255;
  s->scaleX = s->scaleY = PX / 2;
  ACTwordRef(s, ENM_MODE_TIMER) = 0;
  s->size[0] = s->size[1] = 8, s->size[2] = 16;
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1], s->pos[2] = a->pos[2] + 40 * PX;
  if (f == 0) s->pos[1] -= 32 * PX;
  if (f == 1) s->pos[0] += 16 * PX;
  if (f == 3) s->pos[0] -= 16 * PX;
  // 192-255 over 48 gives 4 to 5.3 px a frame. The two axes draw separately, which scatters the
  // shots further.
  s->vel[0] = Fixed16(int64_t(MTHcos(at)) * (int32_t(UTLrand(64)) + 192) / 48);
  s->vel[1] = Fixed16(int64_t(MTHsin(at)) * (int32_t(UTLrand(64)) + 192) / 48);
  // It starts sinking at 2 to 3 px a frame and turns upward after some 16-24 frames, as
  // shotFrame() adds 0x2000 each time. The fastest sinks 37.5 px, less than the 40 px it starts
  // above the Wisp's position.
  s->vel[2] = int32_t(UTLrand(0xFFFF)) - 0x30000;
  ACTwordRef(s, ENM_FACING) = f;
}

void spray(ActRecord* a, ActExecFn shotExec) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  a->blend += (255 - a->blend) >> 3;
  a->vel[0] = Fixed16(int64_t(a->vel[0]) * 90 / 100);
  a->vel[1] = Fixed16(int64_t(a->vel[1]) * 90 / 100);
  lower(ACTwordRef(a, NEXT_SHOT));
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  if (t == 1 || t == 20 || t == 40) SFXplaySE(71);
  // The first 60 frames are a warning with sound only. Then a shot leaves every 2-4 frames up to
  // frame 160, between 26 and 51 in all.
  if (t >= 60 && ACTwordRef(a, NEXT_SHOT) == 0) {
    shoot(a, shotExec);
    ACTwordRef(a, NEXT_SHOT) = int32_t(UTLrand(3)) + 2;
  }
  if (t == 160) {
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    ACTwordRef(a, ENM_MODE) = WISP_PAUSE;
    // Without this reload drift() would find the spent shot count and blink at once.
    ACTwordRef(a, BLINK) = int32_t(UTLrand(120)) + 120;
  }
}

// A new place within 80 px of home on ground of the base level, else home itself.
void relocate(ActRecord* a) {
  // The number of tries is bounded, as there may be no ground of the base level around home at
  // all.
  for (int i = 0; i < 16; i++) {
    Fixed16 at[3] = {ACTwordRef(a, HOME) + (int32_t(UTLrand(160)) - 80) * PX, ACTwordRef(a, HOME + 1) + (int32_t(UTLrand(160)) - 80) * PX,
                     a->pos[2]};
    const Fixed16 ground = MAPgroundUnder(at, a->size, a);
    if (ground < 0x500) {
      a->pos[0] = at[0], a->pos[1] = at[1], a->pos[2] = ground + 32 * PX;
      return;
    }
  }
  for (int i = 0; i < 3; i++) a->pos[i] = ACTwordRef(a, HOME + i);
}

// The blink: it thins to a line, goes out of phase (kind 0: no shadow, no contact, no
// blows that look at kinds), shows itself somewhere near home and swells back.
void blink(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = 4;
  a->attr |= ATTR_SCALED;
  // modes() has already raised the timer, so the first frame here is 1.
  const int32_t t = ACTwordRef(a, ENM_MODE_TIMER);
  if (t == 2) SFXplaySE(22);
  if (t < 20) {
    a->scaleX += (0x200 - a->scaleX) / 8;
    a->scaleY += (0x30000 - a->scaleY) / 8;
    a->blend = a->blend * 90 / 100;
  }
  if (t == 24) {
    a->attr &= ~ATTR_SCALED;
    // The kind must be saved before it is cleared; the frames from 96 on take it back from this
    // word.
    ACTwordRef(a, WISP_KIND_SAVED) = int32_t(a->kind);
    a->kind = 0;
  }
  if (t == 96) {
    a->flags &= ~ACT_DRAWN;
    relocate(a);
    a->attr |= ATTR_SCALED;
    SFXplaySE(23);
  }
  if (t >= 96) {
    a->flags |= ACT_DRAWN;
    a->scaleX = toward(a->scaleX, PX), a->scaleY = toward(a->scaleY, PX);
    a->kind = uint32_t(ACTwordRef(a, WISP_KIND_SAVED));
    a->blend += (255 - a->blend) >> 3;
  }
  if (t == 104) {
    ACTwordRef(a, ENM_MODE_TIMER) = 0;
    // Nine easing steps still leave about 30 % of the gap, so the scale is set outright.
    a->scaleX = a->scaleY = PX;
    ACTwordRef(a, ENM_MODE) = WISP_FLOAT;
    a->attr &= ~ATTR_SCALED;
  }
}

void flinch(ActRecord* a) {
  // Only a spray is broken off. Leaving a blink between frames 24 and 96 would keep the kind at 0
  // and the Wisp out of contact.
  if (ENMflinchStep(a) && ACTwordRef(a, ENM_MODE) == WISP_SPRAY) ACTwordRef(a, ENM_MODE) = WISP_FLOAT;
}

// Only upward speed is limited on the ground, to 8 px a frame.
void land(ActRecord* a) { a->vel[2] = std::min(a->vel[2], 8 * PX); }

// The contact blow at full power; a hurt Wisp still strikes, at power 4.
void touch(ActRecord* a, ActRecord* player) {
  if (player == a || a->kind == 0) return;
  if (!MAPboxOverlap(a->pos, a->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  // One bit for each facing from bit 24 up: facing 1 gives 0x2000000, and with 0x300 the result is
  // 0x2000300.
  const uint32_t toward = 0x1000000u << (ACTwordRef(a, ENM_FACING) & 3);
  // modes() clears these bits before the mode runs, so the hurt bit seen here belongs to this
  // frame.
  if (ACTwordRef(a, ENM_ANIM_BITS) & 0x10)
    player->power = 4, player->hitInfo = 0;
  else
    player->power = (int32_t(UTLrand(32)) + 112) * ENMattack(a) / 128;
  // Power and result must be in place before the call, since the handler gets nothing but the
  // player.
  player->result = int32_t(toward | 0x300);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  SFXplaySE(29);
}

void animate(ActRecord* a) {
  int32_t set;
  switch (ACTwordRef(a, ENM_ANIM_BITS)) {
    case 0: set = 0; break;
    case 1: set = 1; break;
    case 2: set = 2; break;
    case 3:
    case 0x10: set = 3; break;
    case 4: set = 4; break;
    // Other combinations of bits keep the set already playing.
    default: set = ACTwordRef(a, ENM_ANIM_SET);
  }
  ENManimStep(a, ANIMATION.data(), uint32_t(ANIMATION.size()), set);
}

// Out of phase it casts no shadow.
void epilogue(ActRecord* a) {
  if (a->kind) {
    ENMepilogue(a);
    return;
  }
  MAPdebugPos(a);
  // The contact bits are cleared here too, as the common epilogue is skipped.
  a->contact = 0;
}

// The modes of one frame; false when the Wisp is gone.
bool modes(ActRecord* a, ActRecord* target, int32_t p, ActExecFn shotExec) {
  const int32_t mode = ACTwordRef(a, ENM_MODE);
  if (mode == WISP_DYING) {
    ENMdeathBurst(a);
    return false;
  }
  // With an unknown mode the Wisp neither moves nor strikes, though it is still animated.
  if (mode < 0 || mode > WISP_BLINK) return true;
  ACTwordRef(a, ENM_MODE_TIMER)++;
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  switch (mode) {
    case WISP_FLOAT: drift(a, target, p); break;
    case WISP_SPRAY: spray(a, shotExec); break;
    case WISP_PAUSE:
      ACTwordRef(a, ENM_ANIM_BITS) = 2;
      if (ACTwordRef(a, ENM_MODE_TIMER) == 14) ACTwordRef(a, ENM_MODE) = WISP_FLOAT, ACTwordRef(a, ENM_MODE_TIMER) = 0;
      break;
    case WISP_BLINK: blink(a); break;
    default: break;
  }
  lower(ACTwordRef(a, ENM_TIMER_A));
  flinch(a);
  // A copy, because the shared rule is constant and holds no landing function.
  EnmMoveRule move = MOVE_DRIFT;
  move.land = land;
  // After false the record is gone, so neither the blow nor the rest of the frame may use it.
  if (!ENMmoveWith(a, move)) return false;
  touch(a, target);
  return true;
}

void frame(ActRecord* a, ActExecFn shotExec) {
  ActRecord* target;
  int32_t p;
  switch (ENMprologue(a, PROLOGUE, &target, &p)) {
    case ENM_FRAME_GONE: return;
    // A paused frame skips the modes and the animation but still needs its closing work.
    case ENM_FRAME_PAUSED: epilogue(a); return;
    default:
      if (!modes(a, target, p, shotExec)) return;
  }
  animate(a);
  ENMshakeDecay(a);
  epilogue(a);
}

ActRecord* spawn(ActExecFn exec, const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {exec, 4, {15, 15, 64}, 0x1FFFD0, ENMwispHit, 0, WISP_FLOAT, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  a->blend = 255;
  a->scaleX = a->scaleY = PX;
  a->chr = 0x180000;
  for (int i = 0; i < 3; i++) ACTwordRef(a, HOME + i) = pos[i];
  // With both at 0 the first frame picks a direction, and a player already in reach is sprayed at
  // without delay.
  ACTwordRef(a, CHANGE) = ACTwordRef(a, CHANGES_LEFT) = 0;
  return a;
}

// A shot rises ever faster and swells; touching the player it strikes with its
// element and is gone.
void shotFrame(ActRecord* s, uint32_t element) {
  if (ACTisFrozen(s)) return;
  for (int i = 0; i < 3; i++) s->pos[i] += s->vel[i];
  // Losing 4 % a frame, a shot covers about 20 times its first speed in 40 frames, some 80 to 107
  // px.
  s->vel[0] = Fixed16(int64_t(s->vel[0]) * 96 / 100);
  s->vel[1] = Fixed16(int64_t(s->vel[1]) * 96 / 100);
  s->vel[2] += 0x2000;
  s->flags |= ACT_DRAWN;
  // From half size it grows to about 1.1 in width and 1.3 in height by its end.
  s->scaleX += 0x400, s->scaleY += 0x500;
  if (ACTanimateChr(s, SHOT, sizeof SHOT / 4) == LOOPED) {
    ACTdelete(s);
    return;
  }
  ActRecord* player = PLYfind();
  if (!player || !MAPboxOverlap(s->pos, s->size, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  // Without a damage handler the player is passed through and the shot lives on.
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) {
    // 448 to 572 over 128 gives 3 or 4, equally often.
    player->power = (4 * int32_t(UTLrand(32)) + 448) / 128;
    player->result = int32_t((0x1000000u << (ACTwordRef(s, ENM_FACING) & 3)) | element);
    f(player);
    ACTdelete(s);
  }
}

}  // namespace

// The exec function is the only thing in which the variants' Wisps differ; it brings its own shot
// function along.
ActRecord* ENMwispSpawn(const Fixed16* pos, int argument) { return spawn(ENMwispExec, pos, argument); }
ActRecord* ENMwisp2Spawn(const Fixed16* pos, int argument) { return spawn(ENMwisp2Exec, pos, argument); }
void ENMwispExec(ActRecord* a) { frame(a, ENMwispShotExec); }
void ENMwisp2Exec(ActRecord* a) { frame(a, ENMwisp2ShotExec); }
void ENMwispHit(ActRecord* a) { ENMdamage(a, ENM_DAMAGE_HALVED); }
void ENMwispShotExec(ActRecord* s) { shotFrame(s, 0x2000); }
void ENMwisp2ShotExec(ActRecord* s) { shotFrame(s, 0x1000); }
