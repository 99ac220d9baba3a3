/*
 * Runs a jumping body, the core that rides 128 px above it and the bombs it throws. The body
 * sleeps until a blow on the core wakes it, then state() repeats jumps and throws while contact()
 * hurts a player it falls on. Body and core steer each other through their mode words:
 * ENMdekuCoreHit writes both, coreModes() hands the body back to its routine once the core has
 * closed, and active() waits for that. Modes only choose a selector word, which animate() and
 * coreAnimate() turn into an animation set. volley() creates the bombs, which then fly, rest, burn
 * and burst by themselves.
 */
#include "fernel2/enemies/enmdeku.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmanim.h"
#include "fernel2/enemies/enmdekuparts.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

constexpr Fixed16 PX = 0x10000;
// Body and core read this word differently: for the body 3 is landing, for the core 4 is closing.
constexpr int SEL = ENM_ANIM_BITS;

// Body: idle, crouch, in the air, landing, reacting/asleep/holding, throwing.
constexpr EnmAnimSet BODY_SETS[] = {
    {1, {0}, {30}, 0},          {3, {0, 1, 2}, {4, 4, 24}, 4}, {1, {3}, {4}, 0},
    {2, {1, 0}, {8, 30}, 0},    {1, {7}, {30}, 0},             {3, {4, 5, 6}, {16, 8, 32}, 4},
};
constexpr auto BODY_ANIM = ENManimTable(BODY_SETS, 0);
// Core: closed, opening, open, closing, the long blink of a sleeping body.
constexpr EnmAnimSet CORE_SETS[] = {
    {3, {24, 25, 24}, {3, 3, 4}, 0},
    {5, {24, 25, 26, 27, 28}, {4, 4, 4, 4, 30}, 8},
    {1, {28}, {30}, 0},
    {5, {28, 27, 26, 25, 24}, {4, 4, 4, 4, 4}, 8},
    {9, {24, 25, 26, 27, 28, 27, 26, 25, 24}, {4, 4, 4, 4, 360, 4, 4, 4, 4}, 16},
};
constexpr auto CORE_ANIM = ENManimTable(CORE_SETS, 0);

// The high half of chr names the surface and the low half the cel, so the cel can change without
// losing the surface.
uint32_t surface(const ActRecord* a) { return a->chr & 0xFFFF0000; }
void setCel(ActRecord* a, uint32_t cel) { a->chr = ChrNo(surface(a) | cel); }

// ---- the body ------------------------------------------------------------------------

// Velocity x and y toward the player (y offset by dy), a sixteenth of the way, at
// most 6 px a frame.
void chase(ActRecord* a, const ActRecord* target, Fixed16 dy) {
  // A gap of 64 px gives 4 px a frame, and from 96 px on the limit of 6 holds. Worked out anew
  // each frame, the approach slows as the gap closes.
  a->vel[0] = std::clamp((target->pos[0] - a->pos[0]) / 16, -6 * PX, 6 * PX);
  a->vel[1] = std::clamp((target->pos[1] - a->pos[1] + dy) / 16, -6 * PX, 6 * PX);
}
// Speeds under a quarter of a pixel are cut to 0, so it comes to a real stop instead of creeping
// on.
void drift(ActRecord* a) {
  ENMdampXY(a, 90);
  for (int i = 0; i < 2; i++)
    if (a->vel[i] > -0x4000 && a->vel[i] < 0x4000) a->vel[i] = 0;
}

// Shared by both jumps. It starts the 24 frames of the landed state, but the caller must set that
// state itself.
void land(ActRecord* a) {
  ACTwordRef(a, SEL) = 3;
  ACTwordRef(a, DKU_TIMER) = 24;
  a->vel[0] = a->vel[1] = 0;
  SCRshake(0, 12);
  // The frame count was cleared at take-off, so a value under 5 means it came down again almost at
  // once.
  if (ACTwordRef(a, DKU_FRAMES) < 5) a->pos[1] += PX;
  SFXplaySE(66);
}

void volley(ActRecord* a) {
  // The first angle is 22000 to 24047 and each later one 4096 to 7935 less, so the third is still
  // at least 6130. All three stay between 0 and 0x8000, where the sine is positive, and so fly
  // toward +y.
  uint32_t angle = 22000 + UTLrand(2048);
  for (int k = 0; k < 3; k++) {
    ActRecord* b = ENMdekuBomb();
    // With no record free the volley is simply shorter.
    if (!b) break;
    b->pos[0] = a->pos[0] - 32 * PX, b->pos[1] = a->pos[1] + 32 * PX, b->pos[2] = a->pos[2] + 64 * PX;
    b->vel[0] = (60 + int32_t(UTLrand(20))) * MTHcos(angle & 0xFFFF) / 16;
    b->vel[1] = (60 + int32_t(UTLrand(20))) * MTHsin(angle & 0xFFFF) / 16;
    // Shifted by 9, 128 is exactly 1 px a frame upward and 383 just under 3.
    b->vel[2] = (128 + int32_t(UTLrand(256))) << 9;
    // The three appear 0, 3 and 6 frames later, and their fuses after landing are 300, 304 and 308
    // frames, so they do not go off as one.
    ACTwordRef(b, DKU_DELAY) = 3 * k;
    ACTwordRef(b, DKU_REST) = 4 * k;
    b->chr = ChrNo(surface(a) | 32);
    angle -= 4096 + UTLrand(3840);
  }
  SFXplaySE(48);
}

// One round runs: big crouch, big jump, landing, throw, small jump, idle, small jump, idle. The
// first small jump follows the throw directly; the second is the one counted in DKU_SMALL_JUMPS,
// and at 0 the next idle starts the big jump. The timer drops before the switch, so a state given
// 32 acts on the 32nd frame after.
void state(ActRecord* a, const ActRecord* target) {
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, DKU_TIMER), &frames = ACTwordRef(a, DKU_FRAMES);
  if (timer > 0) timer--;
  switch (st) {
    case DKU_IDLE:
      ACTwordRef(a, SEL) = 0;
      if (timer != 0) break;
      if (ACTwordRef(a, DKU_SMALL_JUMPS) != 0)
        ACTwordRef(a, DKU_SMALL_JUMPS)--, st = DKU_CROUCH;
      else
        ACTwordRef(a, DKU_SMALL_JUMPS) = 1, st = DKU_BIG_CROUCH, frames = 0;
      timer = 32;
      break;
    case DKU_CROUCH:
    case DKU_BIG_CROUCH:
      ACTwordRef(a, SEL) = 1;
      if (timer != 0) break;
      a->vel[2] = (st == DKU_CROUCH ? 32 : 44) * PX;
      ACTwordRef(a, SEL) = 2, frames = 0;
      st = st == DKU_CROUCH ? DKU_JUMP : DKU_BIG_JUMP;
      break;
    case DKU_JUMP:
      if (frames >= 4 && frames <= 40)
        chase(a, target, 8 * PX);
      else
        drift(a);
      ACTwordRef(a, SEL) = 2;
      if (ACTwordRef(a, ENM_AIR) == 0) land(a), st = DKU_LANDED;
      break;
    case DKU_BIG_JUMP:
      if (frames >= 24 && frames <= 50) a->vel[2] = PX;  // it hangs in the air
      // The big jump aims 128 px north of the player, which leaves the player on the +y side that
      // volley() throws toward.
      if (frames >= 4 && frames <= 50)
        chase(a, target, -128 * PX);
      else
        drift(a);
      ACTwordRef(a, SEL) = 2;
      // The hang overwrites the vertical speed on frames 24 to 50, so a landing counts only once
      // no vertical speed is left.
      if (a->vel[2] == 0 && ACTwordRef(a, ENM_AIR) == 0) land(a), st = DKU_BIG_LANDED;
      break;
    case DKU_LANDED:
    case DKU_BIG_LANDED:
      ACTwordRef(a, SEL) = 3;
      if (timer != 0) break;
      st = st == DKU_LANDED ? DKU_IDLE : DKU_THROW;
      // This reads the state just assigned: a small landing leads to 60 frames of idling, a big
      // one to 50 of throwing.
      timer = st == DKU_IDLE ? 60 : 50;
      break;
    case DKU_THROW:
      ACTwordRef(a, SEL) = 5;
      // The timer passes 24 once, so there is one volley, 26 frames into the throw.
      if (timer == 24) volley(a);
      if (timer == 0) st = DKU_CROUCH, timer = 32;
      break;
  }
}

// Only while falling: the body comes down on the player from every side.
void contact(ActRecord* a, ActRecord* player) {
  // A target equal to the body itself stands for no player.
  if (player == a || a->vel[2] >= 0) return;
  const Fixed16 at[3] = {a->pos[0], a->pos[1] - 8 * PX, a->pos[2]};
  // Smaller than the body: 47, 39, 224 becomes 39, 23, 192, so grazing its edge does no harm.
  const int32_t box[3] = {a->size[0] - 8, a->size[1] - 16, a->size[2] - 32};
  if (!MAPboxOverlap(at, box, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  // The blow's bits and power must be in the player's record before the handler runs, as it takes
  // no other argument.
  player->result = 0x0F000300;
  player->power = ENMcontactPower(a);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
}

void animate(ActRecord* a) {
  const int32_t s = ACTwordRef(a, SEL);
  int32_t set = ACTwordRef(a, ENM_ANIM_SET);
  // Values that match no branch keep the set now playing.
  if (s >= 0 && s <= 3)
    set = s;
  else if (s == 4 || s == 6)
    set = 4;
  else if (s == 5)
    set = 5;
  else if (s & 0x10)
    set = 4;
  ENManimStep(a, BODY_ANIM.data(), BODY_ANIM.size(), set);
}

// The unpaused part of the frame; false once the body is gone.
bool active(ActRecord* a, ActRecord* target) {
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 701) & 0xFFFF;
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  // Modes are tested as ranges here and below, so the order of their enumerators matters. A body
  // already collapsing is outside this range and keeps its mode.
  if (ENMhp(a) == 0 && mode >= DKU_ACTIVE && mode <= DKU_OPENED) mode = DKU_STOPPED, ACTwordRef(a, DKU_FRAMES) = 0;
  // False means the body is gone; it must not be touched again and every caller returns at once.
  if (!ENMrunScript(a)) return false;
  const ActRecord* core = ENMfollowed(a, DKU_CORE);
  // A missing core counts as closed, so a flinching body cannot wait for it forever.
  const int32_t coreMode = core ? ACTwordRef(const_cast<ActRecord*>(core), ENM_MODE) : DKU_CLOSED;
  // The hold stops only the modes and their counters; movement, contact and animation below still
  // run.
  if (gsqGame.vars[GV_ENM_FLAGS] & GV_ENM_HOLD_BIT) {
    ACTwordRef(a, SEL) = 4;
  } else if (mode >= DKU_ACTIVE && mode <= DKU_COLLAPSING) {
    ENMdekuTowardZero(ACTwordRef(a, ENM_FLINCH));
    ACTwordRef(a, DKU_FRAMES)++;
    if (mode == DKU_ACTIVE) state(a, target);
    if (mode == DKU_FLINCHING || mode == DKU_OPENED) {
      ACTwordRef(a, SEL) = 4;
      // A flinching body resumes at idle once its core has closed. An opened one is normally
      // released by coreModes() before it gets here.
      if (coreMode == DKU_CLOSED) ACTwordRef(a, ENM_STATE) = mode == DKU_FLINCHING ? DKU_IDLE : DKU_CROUCH, mode = DKU_ACTIVE;
    }
    if (mode == DKU_COLLAPSING) {
      ACTwordRef(a, SEL) = 0;
      if (!ENMdekuCollapse(a)) return false;
    }
  }
  if (mode == DKU_ASLEEP) UTLprint(a->scrX >> 16, (a->scrY >> 16) + 30, "deku.");
  if (!ENMrunScript(a)) return false;
  ENMdekuMove(a, {true, true, true});
  // Tested after the move, so the position is this frame's.
  contact(a, target);
  animate(a);
  ENMshakeDecay(a);
  return true;
}

// ---- the core ------------------------------------------------------------------------

// The blinking marker over a sleeping body's core, for one frame.
void sleepMarker(ActRecord* c) {
  // A new record is made every frame and lasts for one, so nothing has to be removed when the body
  // wakes. Without a free record the marker just misses a frame.
  ActRecord* m = ACTcreate(EFFexpire, 5);
  if (!m) return;
  ACTwordRef(m, EFF_TIMER) = 1;
  m->flags = ACT_DRAWN;
  m->attr = 0x4030012;
  m->draw = 0;
  m->pos[0] = c->pos[0], m->pos[1] = c->pos[1] + 2 * PX, m->pos[2] = c->pos[2] + 16 * PX;
  // The cel changes every 8 frames: counts 0 to 7 show 150, 8 to 15 show 151.
  m->chr = ChrNo(36u << 16 | (150 + ((ACTwordRef(c, DKU_MARKS) / 8) & 1)));
}

// The core uses its flinch word as the timer of its current mode. A sleeping body bypasses the
// modes altogether and keeps that timer at 1.
void coreModes(ActRecord* c, ActRecord* body) {
  int32_t &mode = ACTwordRef(c, ENM_MODE), &timer = ACTwordRef(c, ENM_FLINCH);
  if (ACTwordRef(body, ENM_MODE) == DKU_ASLEEP) {
    ACTwordRef(c, SEL) = 2, timer = 1;
    ACTwordRef(c, DKU_MARKS)++;
    sleepMarker(c);
    return;
  }
  // Done before the switch, so the dead core is hidden and loses its kind in the same frame.
  if (ACTwordRef(body, ENM_MODE) == DKU_COLLAPSING) mode = DKU_CORE_DEAD, ACTwordRef(c, SEL) = 0;
  auto countDown = [&] {
    if (timer > 0) timer--;
    return timer == 0;
  };
  switch (mode) {
    case DKU_CLOSED: ACTwordRef(c, SEL) = 0, ACTwordRef(c, DKU_MARKS) = 0; break;
    case DKU_CORE_FLINCH:
      ACTwordRef(c, SEL) = 1;
      if (countDown()) mode = DKU_CLOSED;
      break;
    case DKU_CORE_OPEN:
      ACTwordRef(c, SEL) = 2;
      // 20 frames is the length of the closing set, five cels of 4 frames each.
      if (countDown()) mode = DKU_CLOSING, timer = 20;
      break;
    case DKU_CLOSING:
      ACTwordRef(c, SEL) = 4;
      // The core releases the body as well; it is the end of closing that puts an opened body back
      // to idle.
      if (countDown()) mode = DKU_CLOSED, ACTwordRef(body, ENM_MODE) = DKU_ACTIVE, ACTwordRef(body, ENM_STATE) = DKU_IDLE;
      break;
    case DKU_CORE_DEAD: ACTwordRef(c, SEL) = 0, c->kind = 0; break;
  }
}

void coreAnimate(ActRecord* c) {
  // Indexed by the selector: 4 gives set 3, the closing cels. Entry 0 is never seen, because
  // selector 0 hides the core.
  static const int32_t SET_OF[7] = {2, 0, 1, 2, 3, 0, 4};
  const int32_t s = ACTwordRef(c, SEL);
  if (s == 0)
    c->flags &= ~ACT_DRAWN;
  else
    c->flags |= ACT_DRAWN;
  const int32_t set = s >= 0 && s < 7 ? SET_OF[s] : ACTwordRef(c, ENM_ANIM_SET);
  ENManimStep(c, CORE_ANIM.data(), CORE_ANIM.size(), set);
}

// ---- the bomb ------------------------------------------------------------------------

void bombBlow(ActRecord* player) {
  player->contact |= 0x40;
  if (!player->onDamage) return;
  player->result = 0x40;
  // Gives 14 to 17: 112 * 16 / 128 is 14, and 143 * 16 / 128 is 17 after rounding down.
  player->power = (112 + int32_t(UTLrand(32))) * 16 / 128;
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
}

// The effects read the bomb's position, so the delete comes after them and callers must not use
// the bomb again.
void bombEnd(ActRecord* b, int smoke, int32_t trail) {
  EFFsmokeBurst(b->pos, smoke);
  ENMdekuEmbers(b, 4 + int32_t(UTLrand(3)), trail);
  SCRshake(4, 0);
  ACTdelete(b);
  SFXplaySE(34);
}

// The burst reaches 32 px further toward +x and +y and 32 px down.
void burst(ActRecord* b, ActRecord* player) {
  if (player != b) {
    const Fixed16 at[3] = {b->pos[0] + 32 * PX, b->pos[1] + 32 * PX, b->pos[2] - 32 * PX};
    const int32_t box[3] = {b->size[0], b->size[1] + 32, b->size[2] + 64};
    if (MAPboxOverlap(at, box, player->pos, player->size)) bombBlow(player);
  }
  // Raised only after the hit test, so the smoke starts higher without changing the reach.
  b->pos[2] += 16 * PX;
  bombEnd(b, 0, 3);
}

// False once the bomb is gone.
bool bombActive(ActRecord* b, ActRecord* player) {
  int32_t &fuse = ACTwordRef(b, DKU_FUSE), &st = ACTwordRef(b, ENM_STATE);
  if (fuse > 0) fuse--;
  ENMdekuTowardZero(ACTwordRef(b, ENM_FLINCH));
  ACTwordRef(b, DKU_FRAMES)++;
  if (st == DKU_FLYING) {
    if (b->vel[2] == 0 && ACTwordRef(b, ENM_AIR) == 0) st = DKU_RESTING;
    // Renewed on each flying frame, the landing frame included, so resting always starts with a
    // full fuse.
    fuse = 300 + ACTwordRef(b, DKU_REST);
  } else if (st == DKU_RESTING) {
    ENMdampXY(b, 80);
    for (int i = 0; i < 2; i++)
      if (b->vel[i] > -0x4000 && b->vel[i] < 0x4000) b->vel[i] = 0;
    // Left alone, the first bomb of a volley bursts 315 frames after landing: 300 at rest and 15
    // burning.
    if (fuse == 0) fuse = 15, st = DKU_BURNING;
  } else if (st == DKU_BURNING && fuse == 0) {
    burst(b, player);
    return false;
  }
  ENMdekuMove(b, {false, true, false});
  // The player must be open to 0x40 for a touch to count. In flight it bursts on the player at
  // once, at rest it cuts the fuse to 15, and while burning it changes nothing, so standing on it
  // cannot restart the fuse.
  if (player == b || !MAPboxOverlap(b->pos, b->size, player->pos, player->size) || !(player->vulnMask & 0x40))
    return true;
  if (st == DKU_FLYING) {
    bombBlow(player);
    bombEnd(b, 1, 0);
    return false;
  }
  if (st == DKU_RESTING) fuse = 15, st = DKU_BURNING;
  return true;
}

}  // namespace

ActRecord* ENMdekuSpawn(const Fixed16* pos, int argument) {
  // The body starts asleep with an empty vulnerability mask; damage reaches it through the core.
  const EnmSpawnSettings s{ENMdekuExec, 3, {47, 39, 224}, 0, ENMdekuSpark, 0, DKU_ASLEEP, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->kind = 0x30000000;
  ACTwordRef(a, DKU_TIMER) = 0;
  ACTwordRef(a, ENM_STATE) = DKU_IDLE;
  return ENMdekuWithCore(a, ENMdekuCore);
}

void ENMdekuExec(ActRecord* a) {
  ActRecord* target = ENMdekuBodyStart(a);
  ENMdebugMode(a, false);
  ENMhitEdges(a);
  // A frozen body skips its whole routine but still gets its shadow below.
  if (!ACTisFrozen(a) && !active(a, target)) return;
  if (ActRecord* s = ENMdekuShadow(a, 3)) {
    s->chr = ChrNo(surface(a) | 29);
    s->shake[1] = 8 * PX;
  }
  MAPdebugPos(a);
  a->contact = 0;
}

ActRecord* ENMdekuCore(ActRecord* body) {
  const EnmSpawnSettings s{ENMdekuCoreExec, 4, {15, 15, 64}, 0xF740, ENMdekuCoreHit, 0, DKU_CLOSED, false};
  const Fixed16 at[3] = {body->pos[0], body->pos[1], body->pos[2] + 128 * PX};
  ActRecord* c = ENMcreate(s, at, 0);
  if (!c) return nullptr;
  // Not drawn at first; coreAnimate() turns drawing on when a selector other than 0 is set.
  c->flags = 0;
  c->kind = 0x20000;
  ACTwordRef(c, ENM_FACING) = 0;
  ACTwordRef(c, DKU_MARKS) = 0;
  ENMlink(c, DKU_BODY, body);
  return c;
}

void ENMdekuCoreExec(ActRecord* c) {
  ActRecord* body = ENMfollow(c, DKU_BODY);
  if (!body) return;
  ENMdebugMode(c, false);
  ENMhitEdges(c);
  if (!ACTisFrozen(c)) {
    ACTwordRef(c, ENM_PHASE) = (ACTwordRef(c, ENM_PHASE) + 701) & 0xFFFF;
    coreModes(c, body);
    if (!ENMrunScript(c)) return;
    coreAnimate(c);
  }
  // Outside the frozen test, so the core stays over the body even when its own modes are stopped.
  c->pos[0] = body->pos[0], c->pos[1] = body->pos[1], c->pos[2] = body->pos[2] + 128 * PX;
  MAPdebugPos(c);
  c->contact = 0;
}

void ENMdekuCoreHit(ActRecord* c) {
  ActRecord* body = ENMdekuCoreBody(c);
  if (!body) return;
  int32_t &bodyMode = ACTwordRef(body, ENM_MODE), &mode = ACTwordRef(c, ENM_MODE);
  // Taps from the north on the closed core of an idle body: one flinches, two open it.
  if (bodyMode == DKU_ACTIVE && ACTwordRef(body, ENM_STATE) == DKU_IDLE && mode == DKU_CLOSED && (c->result & 0x1000000)) {
    c->hitInfo = 0;
    // The first tap gives a 10 frame flinch and falls through to the rejection below, doing no
    // damage. The second opens the core for 60 frames, clears the count and goes on to land as a
    // real blow.
    if (++ACTwordRef(c, DKU_TAPS) == 1) {
      ACTwordRef(c, ENM_FLINCH) = 10, mode = DKU_CORE_FLINCH, bodyMode = DKU_FLINCHING;
    } else {
      mode = DKU_CORE_OPEN, bodyMode = DKU_OPENED, ACTwordRef(c, DKU_TAPS) = 0;
      if (ACTwordRef(c, ENM_FLINCH) == 0) ACTwordRef(c, ENM_FLINCH) = 60;
    }
  }
  if (bodyMode == DKU_ASLEEP) {
    // The waking blow is not rejected either: it goes on to ENMdekuCoreBlow.
    mode = DKU_CLOSING, bodyMode = DKU_ACTIVE;
  } else if (bodyMode != DKU_OPENED || mode != DKU_CORE_OPEN) {
    // Clearing the result marks the blow as refused.
    c->result = 0;
    return;
  }
  c->hitInfo = 0;
  if (!ENMdekuCoreBlow(c, body, true, DKU_RING2))
    bodyMode = DKU_COLLAPSING, ACTwordRef(body, ENM_STATE) = 0, ACTwordRef(body, DKU_FRAMES) = 0;
}

// Returns a bomb at position 0, or null when no record is free; the caller must place it and give
// it velocity, delay and cel.
ActRecord* ENMdekuBomb() {
  ActRecord* b = UTLtrace("ENMdekuBomb", ACTcreate(ENMdekuBombExec, 4), {});
  if (!b) return nullptr;
  b->draw = 0;
  b->chr = 0;
  b->kind = 0;
  for (Fixed16& p : b->pos) p = 0;
  ACTwordRef(b, DKU_DELAY) = 0;
  b->flags = ACT_DRAWN;
  b->attr = 0x4030012;
  b->scaleX = b->scaleY = PX;
  ACTwordRef(b, DKU_FRAMES) = 20;
  b->size[0] = b->size[1] = 12, b->size[2] = 31;
  b->vulnMask = 0x40;
  return b;
}

void ENMdekuBombExec(ActRecord* b) {
  ActRecord* player = PLYfind();
  if (!player) player = b;
  if (!ACTisFrozen(b)) {
    // While delayed it is hidden and neither moves nor burns, and a frozen bomb does not count the
    // delay down.
    if (ACTwordRef(b, DKU_DELAY) != 0) {
      b->flags &= ~ACT_DRAWN;
      ACTwordRef(b, DKU_DELAY)--;
      return;
    }
    b->flags |= ACT_DRAWN;
    if (!ENMrunScript(b)) return;
    if (ACTwordRef(b, ENM_MODE) == 0 && !bombActive(b, player)) return;
    const int32_t fuse = ACTwordRef(b, DKU_FUSE);
    // Above 60 frames of fuse it shows cel 32, from 60 to 31 it flickers between 32 and 33, and
    // from 30 down it stays on 33.
    setCel(b, fuse > 60 ? 32 : fuse > 30 ? 32 + (bgDrawCounter & 1) : 33);
    ENMshakeDecay(b);
  }
  ENMdekuShadow(b, 1);
  b->contact = 0;
}
