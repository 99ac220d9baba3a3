/*
 * Runs a hovering enemy whose core can be hurt only after the body has been knocked down, plus the
 * seeds it drops and helpers shared with another Deku. A blow with bit 0x400 turns roaming into a
 * descent; the landed body stays down for up to 180 frames, then climbs and roams again. The core
 * is a separate hidden record that takes its mode from the body and answers an accepted blow by
 * making the body rise or collapse. Seeds fall in pairs and burst into four shots each. Where a
 * step returns false its record may be gone, so callers stop at once.
 */
#include "fernel2/enemies/enmdekuhover.h"

#include <algorithm>
#include <cstdlib>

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
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

constexpr Fixed16 PX = 0x10000;
// SEL is the selector word that the logic writes before the animation step reads it; on the core,
// a nonzero value also makes it visible.
constexpr int SEL = ENM_ANIM_BITS, ORDER = 107, SPARKLE_PULL = 67;
constexpr uint32_t GIMMICK = 56u << 16;

// Body: flying, down, (unused), (unused), holding.
constexpr EnmAnimSet BODY_SETS[] = {
    {4, {0, 1, 2, 1}, {12, 12, 12, 12}, 0}, {1, {3}, {4}, 0}, {1, {3}, {4}, 0}, {1, {3}, {4}, 0}, {1, {9}, {30}, 0},
};
constexpr auto BODY_ANIM = ENManimTable(BODY_SETS, 0);
// Core: closed, opening, open, closing.
constexpr EnmAnimSet CORE_SETS[] = {
    {3, {5, 6, 5}, {3, 3, 4}, 0},
    {5, {5, 6, 7, 8, 9}, {4, 4, 4, 4, 30}, 8},
    {1, {9}, {30}, 0},
    {5, {9, 8, 7, 6, 5}, {4, 4, 4, 4, 4}, 8},
};
constexpr auto CORE_ANIM = ENManimTable(CORE_SETS, 0);

// Signed, so that differences such as rnd(480) - 240 can go below zero instead of wrapping.
int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

// ---- the body ------------------------------------------------------------------------

// Down toward the fixed landing height of 32 px, slowly while the timer runs; true once
// it is there.
bool descend(ActRecord* a) {
  ENMdampXY(a, 90);
  if (a->pos[2] <= 32 * PX) return true;
  // In the flying mode flying() also takes one off this timer each frame, so the 60 set by a hit
  // last 30 frames of slow sinking at 1 px. After that the fall gains 0.75 px a frame, up to 16.
  int32_t& timer = ACTwordRef(a, DKH_TIMER);
  if (timer == 0) {
    a->vel[2] = std::max(a->vel[2] - 0xC000, -16 * PX);
  } else {
    a->vel[2] = -PX;
    timer--;
  }
  return false;
}

// A slow bob about the home height.
void keepHeight(ActRecord* a) {
  // Lift depends on the band around the home height h, and 0.875 px of gravity is taken off
  // afterwards. More than 32 px below, the net push is +0.625 px for 17 of every 32 frames and
  // +0.125 for the rest; inside the band the speed only decays by 5 % and sinks; above it the net
  // is -0.375.
  const Fixed16 h = ACTwordRef(a, DKH_HOME_Z), z = a->pos[2];
  Fixed16& vz = a->vel[2];
  if (z <= h - 32 * PX)
    vz += (ACTwordRef(a, DKU_FRAMES) & 31) <= 16 ? 0x18000 : PX;
  else if (z < h + 32 * PX)
    vz = Fixed16(int64_t(vz) * 95 / 100);
  else
    vz += 0x8000;
  // Clamped before gravity is applied, so the final speed can reach -20.875 px. The sparkle
  // appears only if the body is still sinking after the lift.
  vz = std::clamp(vz, -20 * PX, 8 * PX);
  if (vz < 0) ENMdekuSparkle(a, false);
  vz -= 0xE000;
}

void dropSeeds(ActRecord* a) {
  // One draw decides both kinds: bit 0 for the left seed, bit 1 for the right. A draw of 2 gives
  // kind 0 on the left and kind 1 on the right.
  const uint32_t r = UTLrand(4);
  for (int side = 0; side < 2; side++) {
    ActRecord* s = ENMdekuSeed();
    // With a full pool the remaining seeds are skipped, but the sound still plays.
    if (!s) break;
    s->pos[0] = a->pos[0] + (side ? 48 : -48) * PX, s->pos[1] = a->pos[1] - 16 * PX, s->pos[2] = a->pos[2] - 16 * PX;
    ACTwordRef(s, DKH_KIND) = int32_t(r >> side & 1);
    s->chr = ChrNo(GIMMICK | uint32_t(60 + ACTwordRef(s, DKH_KIND)));
  }
  SFXplaySE(71);
}

void roam(ActRecord* a) {
  ACTwordRef(a, SEL) = 0;
  // The target x and y lie in neighbouring words, so they can be handed to ENMangleTo as a
  // position.
  Fixed16* target = reinterpret_cast<Fixed16*>(&ACTwordRef(a, DKH_TARGET));
  // Arrival means within 24 px on both axes. The new target is taken around the origin, not the
  // current position, so the body cannot wander off step by step; seeds fall only on arrival, and
  // only when more than 120 frames have passed since the last drop.
  if (std::abs(a->pos[0] - target[0]) < 24 * PX && std::abs(a->pos[1] - target[1]) < 24 * PX) {
    target[0] = ACTwordRef(a, DKH_ORIGIN) + (rnd(480) - 240) * PX;
    target[1] = ACTwordRef(a, DKH_ORIGIN + 1) + (rnd(240) - 120) * PX;
    if (ACTwordRef(a, DKH_SINCE_DROP) > 120) dropSeeds(a), ACTwordRef(a, DKH_SINCE_DROP) = 0;
  }
  ACTwordRef(a, DKH_SINCE_DROP)++;
  // The speed limit on each axis swings between 0.75 and 1.75 px with the phase, which gains 701
  // of 65536 a frame and so repeats about every 93 frames.
  const Fixed16 limit = MTHsin(uint32_t(ACTwordRef(a, ENM_PHASE))) / 2 + 0x14000;
  const uint32_t angle = ENMangleTo(a->pos, target);
  // The pull toward the target is 1/24 px a frame, doubled for 31 of every 64 frames, which makes
  // the drift surge.
  const int32_t twice = (ACTwordRef(a, DKU_FRAMES) & 63) > 32 ? 2 : 1;
  a->vel[0] = std::clamp(a->vel[0] + MTHcos(angle) / 24 * twice, -limit, limit);
  a->vel[1] = std::clamp(a->vel[1] + MTHsin(angle) / 24 * twice, -limit, limit);
  keepHeight(a);
}

void flying(ActRecord* a) {
  int32_t &st = ACTwordRef(a, ENM_STATE), &timer = ACTwordRef(a, DKH_TIMER);
  if (timer > 0) timer--;
  if (st == DKH_ROAM) return roam(a);
  ACTwordRef(a, SEL) = 1;
  if (st == DKH_RISE) {
    // Gains 1 px a frame up to 16, and hands over to roaming at 128 px whatever the home height
    // is.
    a->vel[2] = std::min(a->vel[2] + PX, 16 * PX);
    if (a->pos[2] >= 128 * PX) st = DKH_ROAM;
  } else if (st == DKH_DESCEND && descend(a)) {
    // Landing switches the mode, which is what lets the core open, and the timer now counts the
    // 180 frames until the body rises by itself. Height and speed are set exactly because the last
    // fall step may have passed 32 px.
    ACTwordRef(a, ENM_MODE) = DKH_DOWN;
    a->pos[2] = 32 * PX, a->vel[2] = 0;
    timer = 180;
    SCRshake(0, 6);
    SFXplaySE(66);
  }
}

void animate(ActRecord* a) {
  const int32_t s = ACTwordRef(a, SEL);
  // Selectors 0 and 1 name a set directly and bit 0x10 picks the holding set; other values keep
  // the set already shown.
  const int32_t set = s == 0 || s == 1 ? s : (s & 0x10) ? 4 : ACTwordRef(a, ENM_ANIM_SET);
  ENManimStep(a, BODY_ANIM.data(), BODY_ANIM.size(), set);
}

// The unpaused part of the frame; false once the body is gone.
bool active(ActRecord* a, ActRecord* target) {
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 701) & 0xFFFF;
  int32_t &mode = ACTwordRef(a, ENM_MODE), &st = ACTwordRef(a, ENM_STATE);
  if (ENMhp(a) == 0 && mode >= 0 && mode <= 2) mode = DKH_HELD, ACTwordRef(a, DKU_FRAMES) = 0;
  if (!ENMrunScript(a)) return false;
  ENMholdMode(a, DKH_HELD);
  if (mode >= 0 && mode <= 4) {
    ENMdekuTowardZero(ACTwordRef(a, ENM_FLINCH));
    ACTwordRef(a, DKU_FRAMES)++;
    switch (mode) {
      case DKH_FLYING: flying(a); break;
      case DKH_DOWN: {
        ACTwordRef(a, SEL) = 1;
        int32_t& timer = ACTwordRef(a, DKH_TIMER);
        if (timer > 0) timer--;
        // Time is up without a blow to the core: the climb starts at 2 px and flying() speeds it
        // up from the next frame.
        if (timer == 0) mode = DKH_FLYING, st = DKH_RISE, a->vel[2] = 2 * PX;
        if ((ACTwordRef(a, DKU_FRAMES) & 1) == 0) ENMdekuSparkle(a, true);
        break;
      }
      case DKH_COLLAPSING:
        ACTwordRef(a, SEL) = 1;
        // Collapse has two steps. State 0 brings the body to the landing height, and state 1 runs
        // the shared collapse until that reports the body gone; the frame count restarts between
        // them.
        if (st == 0 && descend(a)) {
          a->pos[2] = 32 * PX, a->vel[2] = 0;
          SCRshake(0, 6);
          st = 1, ACTwordRef(a, DKU_FRAMES) = 0;
        } else if (st == 1 && !ENMdekuCollapse(a)) {
          return false;
        }
        break;
      case DKH_HELD:
        UTLprint(a->scrX >> 16, (a->scrY >> 16) + 30, "deKu");
        keepHeight(a);
        break;
    }
    // The script runs again after the mode logic and can end the body here too, so nothing below
    // may touch the record.
    if (!ENMrunScript(a)) return false;
    ENMdekuMove(a, {false, false, false});
    // Contact is tested after the move, against the position the body has just reached.
    ENMdekuHoverContact(a, target, false);
  }
  animate(a);
  ENMshakeDecay(a);
  return true;
}

// ---- the core ------------------------------------------------------------------------

void mirror(ActRecord* c, ActRecord* body) {
  // The core's mode follows from the body's mode and state. Body modes not listed, such as held,
  // leave the core as it was.
  const int32_t bm = ACTwordRef(body, ENM_MODE), bs = ACTwordRef(body, ENM_STATE);
  int32_t& m = ACTwordRef(c, ENM_MODE);
  if (bm == DKH_FLYING && bs == DKH_ROAM) m = DKH_CLOSED;
  if (bm == DKH_FLYING && bs == DKH_DESCEND) m = DKH_OPENING;
  if (bm == DKH_DOWN) m = DKH_OPEN;
  if (bm == DKH_FLYING && bs == DKH_RISE) m = DKH_CLOSING;
  if (bm == DKH_COLLAPSING) m = DKH_DEAD, ACTwordRef(c, SEL) = 0;
}

// ---- seeds and shots -----------------------------------------------------------------

ActRecord* shotOf(ActExecFn exec, const char* name) {
  // Common setup for seeds and their shots: at rest at position 0, kind 0. The caller must place
  // it and set picture and size; null means the pool is full.
  ActRecord* s = UTLtrace(name, ACTcreate(exec, 5), {});
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->attr = 0x4030012;
  s->draw = 0;
  for (int i = 0; i < 3; i++) s->pos[i] = 0, s->vel[i] = 0;
  ACTwordRef(s, DKH_KIND) = 0;
  return s;
}

}  // namespace

// ---- shared with the armed Deku ------------------------------------------------------

void ENMdekuHoverContact(ActRecord* body, ActRecord* player, bool sound) {
  if (player == body) return;
  // The striking box is smaller than the body and shifted 8 px toward -y: a size of 31, 31, 128
  // strikes as 23, 23, 96.
  const Fixed16 at[3] = {body->pos[0], body->pos[1] - 8 * PX, body->pos[2]};
  const int32_t box[3] = {body->size[0] - 8, body->size[1] - 8, body->size[2] - 32};
  if (!MAPboxOverlap(at, box, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  // The contact bits are set even when the player has no damage handler; only the blow itself
  // needs one.
  player->contact |= 0x300;
  if (!player->onDamage) return;
  player->power = ENMcontactPower(body);
  // The facing picks the direction bit: facing 2 gives 0x4000300.
  player->result = int32_t((0x1000000u << (ACTwordRef(body, ENM_FACING) & 3)) | 0x300);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  // Read after the handler has run, so the sound can reflect the outcome it stored in hitInfo.
  if (sound) SFXplaySE(player->hitInfo ? 68 : 29);
}

void ENMdekuSparkle(const ActRecord* body, bool thrown) {
  ActRecord* s = EFFmagicSparkle();
  if (!s) return;
  s->pos[0] = body->pos[0], s->pos[1] = body->pos[1] - 16 * PX, s->pos[2] = body->pos[2] - 16 * PX;
  if (!thrown) return;
  // Thrown sparkles scatter by up to 5 px a frame along x and y and start downward at 1 to 2 px.
  s->vel[0] = (rnd(256) - 128) * 2560;
  s->vel[1] = (rnd(256) - 128) * 2560;
  s->vel[2] = -(256 + rnd(256)) * 256;
  ACTwordRef(s, SPARKLE_PULL) = PX / 4;
}

ActRecord* ENMdekuHiddenCore(ActRecord* body, ActExecFn exec, ActDamageFn onDamage) {
  // The core is a target of its own, with its own box and hit handler, linked to the body so that
  // it can follow it and pass blows on.
  const EnmSpawnSettings s{exec, 4, {15, 15, 64}, 0xF740, onDamage, 0, DKH_CLOSED, false};
  ActRecord* c = ENMcreate(s, body->pos, 0);
  if (!c) return nullptr;
  c->flags = 0;
  c->kind = 0x20000;
  ACTwordRef(c, ORDER) = 32 * PX;
  ENMlink(c, DKU_BODY, body);
  return c;
}

void ENMdekuHiddenCoreExec(ActRecord* c, EnmDekuMirror mirrorOf) {
  // Without a body there is nothing to follow, so the frame ends here.
  ActRecord* body = ENMfollow(c, DKU_BODY);
  if (!body) return;
  ENMdebugMode(c, false);
  ENMhitEdges(c);
  // A freeze stops only the mirroring, script and animation; the core still keeps to the body's
  // position.
  if (!ACTisFrozen(c)) {
    ACTwordRef(c, ENM_PHASE) = (ACTwordRef(c, ENM_PHASE) + 701) & 0xFFFF;
    mirrorOf(c, body);
    const int32_t m = ACTwordRef(c, ENM_MODE);
    // Modes outside 0 to 3 have no animation of their own and leave the selector as mirrorOf set
    // it.
    if (m >= 0 && m <= 3) ACTwordRef(c, SEL) = m;
    if (!ENMrunScript(c)) return;
    const int32_t s = ACTwordRef(c, SEL);
    ENManimStep(c, CORE_ANIM.data(), CORE_ANIM.size(), s >= 0 && s <= 3 ? s : ACTwordRef(c, ENM_ANIM_SET));
  }
  for (int i = 0; i < 3; i++) c->pos[i] = body->pos[i];
  // Selector 0, the closed core, shows nothing. Otherwise a copy with a one-frame timer is made
  // anew each frame, carrying the current picture; if the pool is full, the core is just not seen
  // that frame.
  if (ACTwordRef(c, SEL) != 0)
    if (ActRecord* copy = ACTcreate(EFFexpire, 5)) {
      ACTwordRef(copy, EFF_TIMER) = 1;
      copy->flags = ACT_DRAWN;
      copy->attr = 0x4030012;
      copy->draw = 0;
      copy->chr = c->chr;
      copy->pos[0] = body->pos[0], copy->pos[1] = body->pos[1], copy->pos[2] = body->pos[2] + 32 * PX;
    }
  c->flags &= ~ACT_DRAWN;
  MAPdebugPos(c);
  c->contact = 0;
}

// True only when the shot may fly this frame. A delay of 3 means three hidden frames without
// contact, then launch on the fourth.
bool ENMdekuShotLaunch(ActRecord* s) {
  if (ACTisFrozen(s)) {
    ENMdekuShotEnd(s);
    return false;
  }
  if (ACTwordRef(s, DKH_DELAY) != 0) {
    s->flags &= ~ACT_DRAWN;
    ACTwordRef(s, DKH_DELAY)--;
    s->contact = 0;
    return false;
  }
  s->flags |= ACT_DRAWN;
  return ENMrunScript(s);
}

bool ENMdekuShotFly(ActRecord* s, uint32_t bits, int32_t scale, bool presetOutcome) {
  for (int i = 0; i < 3; i++) s->pos[i] += s->vel[i];
  // The shot itself is passed along with its moved position, so the ground height belongs to the
  // place it has just reached.
  const Fixed16 g = MAPgroundUnder(s->pos, s->size, s);
  bool hit = false;
  if (ActRecord* p = PLYfind()) {
    const Fixed16 at[3] = {s->pos[0], s->pos[1] - 8 * PX, s->pos[2]};
    const int32_t box[3] = {s->size[0] - 8, s->size[1] - 8, s->size[2]};
    if (MAPboxOverlap(at, box, p->pos, p->size) && (p->vulnMask & 0x300)) {
      p->contact |= 0x300;
      if (p->onDamage) {
        if (presetOutcome) p->hitInfo = 1;
        // Multiplied before dividing, to keep the spread: scale 4 gives a power of 3 when the
        // random part is below 16, otherwise 4.
        p->power = (112 + rnd(32)) * scale / 128;
        p->result = int32_t(bits);
        if (ActDamageFn f = SPCfunc<ActDamageFn>(p->onDamage)) f(p);
        SFXplaySE(p->hitInfo ? 68 : 29);
      }
      // A vulnerable player uses up the shot even without a damage handler; one lacking both 0x300
      // bits lets it pass through.
      hit = true;
    }
  }
  // Touching the ground exactly already ends the shot. The smoke is optional, the deletion is not,
  // and after false the caller must not use the record.
  if (!hit && s->pos[2] > g) return true;
  if (ActRecord* smoke = EFFsmoke()) {
    smoke->chr = ChrNo(37u << 16 | 24);
    ACTwordRef(smoke, 74) = 0;
    for (int i = 0; i < 3; i++) smoke->pos[i] = s->pos[i], smoke->vel[i] = 0;
  }
  ACTdelete(s);
  return false;
}

void ENMdekuShotEnd(ActRecord* s) {
  ENMdekuShadow(s, 1);
  s->contact = 0;
}

// ---- the hovering Deku ---------------------------------------------------------------

ActRecord* ENMdekuHoverSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s{ENMdekuHoverExec, 3, {31, 31, 128}, 0xFF740, ENMdekuHoverHit, 0, DKH_HELD, true};
  // Starts at a quarter of the home height, so a home of 128 px begins at 32, and keepHeight then
  // lifts it.
  const Fixed16 at[3] = {pos[0], pos[1], pos[2] / 4};
  ActRecord* a = ENMcreate(s, at, argument);
  if (!a) return nullptr;
  a->kind = 0x30000000;
  for (int i = 0; i < 3; i++) ACTwordRef(a, DKH_ORIGIN + i) = pos[i];
  ACTwordRef(a, DKH_TARGET) = pos[0], ACTwordRef(a, DKH_TARGET + 1) = pos[1];
  ACTwordRef(a, DKH_HOME_Z) = pos[2];
  ACTwordRef(a, DKH_TIMER) = 480;
  ACTwordRef(a, ENM_STATE) = DKH_ROAM;
  return ENMdekuWithCore(a, ENMdekuHoverCore);
}

void ENMdekuHoverExec(ActRecord* a) {
  ActRecord* target = ENMdekuBodyStart(a);
  ENMhitEdges(a);
  // False means the body is gone, so the shadow and the contact reset must not run on it.
  if (!ACTisFrozen(a) && !active(a, target)) return;
  ENMdekuShadow(a, 3);
  MAPdebugPos(a);
  a->contact = 0;
}

void ENMdekuHoverHit(ActRecord* a) {
  if (ENMhp(a) == 0) return;
  a->hitInfo = 2;
  const int32_t mode = ACTwordRef(a, ENM_MODE);
  // The body loses no health here. Only while roaming or held, with the guard word at 0, does a
  // blow matter: bit 0x400 starts the descent, anything else throws two or three embers.
  if (((mode == DKH_FLYING && ACTwordRef(a, ENM_STATE) == DKH_ROAM) || mode == DKH_HELD) && ACTwordRef(a, DKH_GUARD) == 0) {
    if (a->result & 0x400) {
      ACTwordRef(a, ENM_MODE) = DKH_FLYING, ACTwordRef(a, ENM_STATE) = DKH_DESCEND, ACTwordRef(a, DKH_TIMER) = 60;
      ENMdekuDustRing(a, {6, 4, DKU_RISE_NONE}, 0);
    } else {
      ENMdekuEmbers(a, 2 + rnd(2), 0);
    }
  }
  a->result = 0;
}

ActRecord* ENMdekuHoverCore(ActRecord* body) {
  return ENMdekuHiddenCore(body, ENMdekuHoverCoreExec, ENMdekuHoverCoreHit);
}

void ENMdekuHoverCoreExec(ActRecord* c) { ENMdekuHiddenCoreExec(c, mirror); }

void ENMdekuHoverCoreHit(ActRecord* c) {
  ActRecord* body = ENMdekuCoreBody(c);
  if (!body) return;
  // Both modes are checked because the core updates its own only when it next runs: after a blow
  // the body is already rising while the core still reads open, and a second blow is refused. The
  // blow must also carry bit 0x1000000, so 0x2000300 is dropped.
  if (ACTwordRef(body, ENM_MODE) != DKH_DOWN || ACTwordRef(c, ENM_MODE) != DKH_OPEN || !(c->result & 0x1000000)) {
    c->result = 0;
    return;
  }
  if (c->result & 0x300) c->hitInfo = 0;
  // Struck, it rises at once; the killing blow shows no digits and leaves the bits.
  const bool survives = ENMdekuCoreBlow(c, body, false, DKU_RING2);
  // State 0 starts the collapse at its descent step.
  ACTwordRef(body, ENM_MODE) = survives ? DKH_FLYING : DKH_COLLAPSING;
  ACTwordRef(body, ENM_STATE) = survives ? DKH_RISE : 0;
  // The dead core gives up its kind along with its drawing.
  if (!survives) c->kind = 0, c->flags &= ~ACT_DRAWN;
}

ActRecord* ENMdekuSeed() {
  ActRecord* s = shotOf(ENMdekuSeedExec, "ENMdekuSeed");
  if (!s) return nullptr;
  s->chr = ChrNo(GIMMICK | 60);
  s->size[0] = s->size[1] = 12, s->size[2] = 24;
  ACTwordRef(s, DKH_AGE) = 0;
  return s;
}

void ENMdekuSeedExec(ActRecord* s) {
  if (!ACTisFrozen(s)) {
    ACTwordRef(s, DKH_AGE)++;
    s->flags |= ACT_DRAWN;
    for (int i = 0; i < 3; i++) s->pos[i] += s->vel[i];
    // Falls 0.625 px faster each frame, at most 16.
    s->vel[2] = std::max(s->vel[2] - 0xA000, -16 * PX);
    const Fixed16 g = MAPgroundUnder(s->pos, s->size, s);
    UTLprintHex8(s->scrX >> 16, (s->scrY >> 16) + 10, uint32_t(g));
    const int32_t kind = ACTwordRef(s, DKH_KIND) & 1;
    // Ground contact counts only from the seed's 15th frame on. The seed is then set onto the
    // ground, so that its shots start 16 px above it.
    if (g >= s->pos[2] && ACTwordRef(s, DKH_AGE) >= 15) {
      s->pos[2] = g;
      // Kind 0 bursts toward -y, +x, +y and -x; kind 1 along the diagonals.
      for (int k = 0; k < 4; k++) {
        ActRecord* shot = ENMdekuSeedShot();
        if (!shot) break;
        // The mask wraps negative angles: kind 0 gives 0xC000, 0, 0x4000, 0x8000 and kind 1 gives
        // 0xE000, 0x2000, 0x6000, 0xA000. The index k is stored as well, since the shot derives
        // its strike direction from it.
        const uint32_t a = uint32_t((kind ? -0x2000 : -0x4000) + k * 0x4000) & 0xFFFF;
        shot->pos[0] = s->pos[0], shot->pos[1] = s->pos[1], shot->pos[2] = s->pos[2] + 16 * PX;
        shot->vel[0] = MTHcos(a) * 4, shot->vel[1] = MTHsin(a) * 4;
        ACTwordRef(shot, DKH_KIND) = kind;
        ACTwordRef(shot, DKH_DIRECTION) = k;
        shot->chr = ChrNo(GIMMICK | uint32_t(63 + kind));
      }
      SFXplaySE(16);
      ACTdelete(s);
      return;
    }
    s->chr = ChrNo(GIMMICK | uint32_t(60 + kind));
  }
  ENMdekuShotEnd(s);
}

ActRecord* ENMdekuSeedShot() {
  ActRecord* s = shotOf(ENMdekuSeedShotExec, "ENMdekuSeedShot");
  if (!s) return nullptr;
  s->chr = ChrNo(GIMMICK | 63);
  s->size[0] = s->size[1] = 6, s->size[2] = 12;
  ACTwordRef(s, DKH_DIRECTION) = 0;
  ACTwordRef(s, DKH_DELAY) = 0;
  return s;
}

void ENMdekuSeedShotExec(ActRecord* s) {
  // Each diagonal joins the bits of its two neighbouring straight directions: k = 0 flies toward
  // +x and -y, so 0x2000000 and 0x1000000 make 0x3000000. The order must match the angles the seed
  // hands out.
  static const uint32_t DIAGONAL[4] = {0x3000000, 0x6000000, 0xC000000, 0x9000000};
  if (!ENMdekuShotLaunch(s)) return;
  const int32_t kind = ACTwordRef(s, DKH_KIND) & 1, k = ACTwordRef(s, DKH_DIRECTION) & 3;
  const uint32_t toward = kind ? DIAGONAL[k] : 0x1000000u << k;
  if (!ENMdekuShotFly(s, 0x80 | toward, 4, false)) return;
  s->chr = ChrNo(GIMMICK | uint32_t(63 + kind));
  ENMdekuShotEnd(s);
}
