/*
 * Runs the Caster's shots and lights as act records: a maker fills in a record and names its Exec,
 * which moves, draws and at last deletes it. Orbs and bolts first pass through launched, which
 * relies on a companion link that their makers leave to the caller. The damage handlers throw
 * embers and change the mode word, and the next Exec acts on that. The same few words serve as
 * different counters from kind to kind: CST_DELAY is first a countdown, then the age of a burning
 * flame. Once an Exec's own record is deleted, it returns at once.
 */
#include "fernel2/enemies/enmcastershot.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmdekuparts.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

constexpr Fixed16 PX = 0x10000;
// The sheet number fills the high half and the cel the low half, so a cel can be ORed in.
constexpr uint32_t MAGIC = 37u << 16, GIMMICK = 56u << 16;
// Pairs of cel and frame count, closed by 0xFFFF.
constexpr uint32_t SLIDE[] = {GIMMICK | 108, 2, GIMMICK | 109, 2, GIMMICK | 110, 2, GIMMICK | 111, 2, GIMMICK | 112, 2,
                              GIMMICK | 113, 2, GIMMICK | 114, 2, GIMMICK | 115, 2, 0xFFFF};
constexpr uint32_t BURN[] = {GIMMICK | 96, 4, GIMMICK | 97, 4, GIMMICK | 98, 4, GIMMICK | 99, 4, 0xFFFF};
// The puff's sets 0, 1 and 9: eight cels of the magic sheet, one frame each.
constexpr uint32_t PUFF0[] = {MAGIC | 24, 1, MAGIC | 25, 1, MAGIC | 26, 1, MAGIC | 27, 1,
                              MAGIC | 28, 1, MAGIC | 29, 1, MAGIC | 30, 1, MAGIC | 31, 1, 0xFFFF};
constexpr uint32_t PUFF1[] = {MAGIC | 32, 1, MAGIC | 33, 1, MAGIC | 34, 1, MAGIC | 35, 1,
                              MAGIC | 36, 1, MAGIC | 37, 1, MAGIC | 38, 1, MAGIC | 39, 1, 0xFFFF};
constexpr uint32_t PUFF9[] = {MAGIC | 96, 1, MAGIC | 97, 1, MAGIC | 98, 1, MAGIC | 99, 1,
                              MAGIC | 100, 1, MAGIC | 101, 1, MAGIC | 102, 1, MAGIC | 103, 1, 0xFFFF};
// Counts 17 words, eight pairs and the end mark. ENMcasterPuffExec passes it for all three sets,
// so they must keep the same length.
constexpr uint32_t ANIM_WORDS = sizeof PUFF0 / 4;

// The burn of a player inside the shot's box (8 px smaller, 8 px further north), word
// 37 set to 1 first; then, when told, sound 68 when the player guarded, else 29.
void burn(ActRecord* s, ActRecord* player, uint32_t bits, int32_t scale, bool sound = true) {
  // Orbs and bolts pass themselves when there is no player, flames and ground shots pass null;
  // both cases end here.
  if (!player || player == s) return;
  // A half size of 15 leaves 7 px to burn with, and one of 10 leaves only 2.
  const Fixed16 at[3] = {s->pos[0], s->pos[1] - 8 * PX, s->pos[2]};
  const int32_t box[3] = {s->size[0] - 8, s->size[1] - 8, s->size[2]};
  if (!MAPboxOverlap(at, box, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  player->hitInfo = 1;
  player->result = int32_t(bits);
  // Multiplying before dividing keeps the fraction: at scale 10 a roll of 0 gives 1120 / 128 = 8
  // and a roll of 31 gives 11; at scale 14 they give 12 and 15.
  player->power = (112 + rnd(32)) * scale / 128;
  // The handler may change hitInfo, so the sound is chosen only after it has run.
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  if (sound) SFXplaySE(player->hitInfo ? 68 : 29);
}

// The common make of the list-3 actors: not drawn until their first frame, shots of
// the enemies open to the player's blows.
ActRecord* made(ActExecFn exec, const char* name, const Fixed16* pos, uint32_t attr, int32_t height,
                 int32_t half = 10) {
  ActRecord* a = UTLtrace(name, ACTcreate(exec, 3), {pos[0], pos[1], pos[2]});
  if (!a) return nullptr;
  a->flags = 0;
  a->attr = attr;
  a->draw = 0;
  // This kind fails the 0x20000 test in strikeEnemies, so a returning orb spares actors that carry
  // it.
  a->kind = 0x40000;
  a->scaleX = a->scaleY = PX;
  a->size[0] = a->size[1] = half, a->size[2] = height;
  a->vulnMask = 0xFF700;
  for (int i = 0; i < 3; i++) a->pos[i] = pos[i], a->vel[i] = 0;
  return a;
}

// Must follow made, which clears the draw function.
void additive(ActRecord* a, int32_t blend) {
  a->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  a->blend = blend;
}

// An orb or bolt: drawn additively at full level from that cel of the magic sheet,
// waiting (mode 9) with no delay.
ActRecord* spell(ActExecFn exec, const char* name, const Fixed16* pos, int32_t height, uint32_t cel,
                 ActDamageFn onDamage) {
  ActRecord* a = made(exec, name, pos, 0x4030032, height);
  if (!a) return nullptr;
  additive(a, 255);
  a->chr = ChrNo(MAGIC | cel);
  a->onDamage = SPCfuncId<ActDamageFn>(onDamage);
  ACTwordRef(a, CST_DIR) = 8;
  // The caller writes a longer delay afterwards, along with the companion link.
  ACTwordRef(a, CST_DELAY) = 0;
  ACTwordRef(a, CST_MODE) = CST_ORB_WAITING;
  return a;
}

// On a full pool the puff is simply left out and the shot flies on.
void trail(const ActRecord* a, int32_t set) {
  if (ActRecord* p = ENMcasterPuff()) {
    ACTwordRef(p, CST_DIR) = set;
    for (int i = 0; i < 3; i++) p->pos[i] = a->pos[i];
  }
}

// The frame of a shot that waits by its Caster: false when it is paused, still held
// back, freed for want of a Caster, or freed by its script.
bool launched(ActRecord* a, bool followDuringDelay) {
  // The Caster is looked up here only while a delay is running, so this check does not end a shot
  // already launched when its Caster goes. Bolts pass false because their own Exec keeps them by
  // the Caster.
  if (!ACTisFrozen(a) && ACTwordRef(a, CST_DELAY) != 0) {
    ActRecord* caster = ENMcasterOf(a);
    if (!caster) {
      ACTdelete(a);
      return false;
    }
    if (followDuringDelay)
      for (int i = 0; i < 3; i++) a->pos[i] = caster->pos[i];
  }
  return ENMdekuShotLaunch(a);
}

// The returning orb's strike on each enemy of the first six entries of its hit scan;
// true when it struck any.
bool strikeEnemies(ActRecord* o) {
  MAPhitScan(o->pos, o->size, o, 0x400);
  bool struck = false;
  for (int i = 0; i < 6; i++) {
    auto* t = o->hitBits[i] ? static_cast<ActRecord*>(ACTrecord(o->hitTargets[i])) : nullptr;
    // The top four bits are masked off, so a kind of 0x30020000 still counts as an enemy.
    if (!t || !ACTisLive(t) || (t->kind & 0x0FFF0000) != 0x20000) continue;
    Fixed16 at[3];
    ACTboxCentre(o->pos, o->size, t->pos, t->size, at);
    EFFhitSparks(at, 1, 0);
    // Set before the handler is looked at, so an enemy without one still uses up the orb.
    struck = true;
    if (!t->onDamage) continue;
    // Its blow carries all four direction bits already; nothing is added to them.
    t->result = 0x0F000400;
    // Gives 3 for rolls below 16 and 4 from 16 to 31, since 448 + 4 * 16 = 512 = 4 * 128.
    t->power = (448 + 4 * rnd(32)) / 128;
    if (ActDamageFn f = SPCfunc<ActDamageFn>(t->onDamage)) f(t);
    SFXplaySE(t->hitInfo ? 68 : 29);
  }
  // All eight entries are cleared, though only six are read, so nothing from this scan is left on
  // the record.
  for (int i = 0; i < 8; i++) o->hitBits[i] = 0, o->hitTargets[i] = 0;
  return struck;
}

void home(ActRecord* o, ActRecord* player) {
  // Kinds a script sets beyond 1 home as kind 0.
  const bool fast = ACTwordRef(o, CST_KIND) == 1;
  // From rest either kind reaches its cap in 16 frames: 4 px at a quarter px a frame, or 3 px at
  // three sixteenths.
  const Fixed16 acc = fast ? 0x4000 : 0x3000, cap = fast ? 4 * PX : 3 * PX;
  // Only x and y are steered, each capped on its own; the height keeps the velocity it was given
  // at launch.
  for (int k = 0; k < 2; k++) {
    Fixed16& v = o->vel[k];
    if (o->pos[k] > player->pos[k]) v -= acc;
    if (o->pos[k] < player->pos[k]) v += acc;
    v = std::clamp(v, -cap, cap);
  }
  for (int i = 0; i < 3; i++) o->pos[i] += o->vel[i];
}

// Velocity toward the Caster at 6 px a frame, its height closed over the frames the
// larger component needs.
void returnTo(ActRecord* o, const ActRecord* caster) {
  const uint32_t a = ENMangleTo(o->pos, caster->pos);
  o->vel[0] = MTHcos(a) * 6, o->vel[1] = MTHsin(a) * 6;
  // The larger component is the divisor, which avoids a frame count blown up by a velocity near 0.
  // With 60 px to go at 6 px a frame n is 10, so a height gap of 20 px closes at 2 px a frame.
  // Less than one frame away n is 0 and the height stays.
  const int k = std::abs(o->vel[0]) >= std::abs(o->vel[1]) ? 0 : 1;
  const int64_t n = o->vel[k] ? std::abs((int64_t(caster->pos[k]) - o->pos[k]) / o->vel[k]) : 0;
  o->vel[2] = n ? Fixed16((int64_t(caster->pos[2]) - o->pos[2]) / n) : 0;
}

void boltFlames(ActRecord* b, ActRecord* player) {
  // The line of flames lies across the way to the player: along x when the player is mainly north
  // or south of the bolt.
  const bool alongX = std::abs(player->pos[0] - b->pos[0]) <= std::abs(player->pos[1] - b->pos[1]);
  for (int k = -2; k <= 2; k++) {
    Fixed16 at[3] = {b->pos[0], b->pos[1], b->pos[2]};
    at[alongX ? 0 : 1] += k * 40 * PX;
    const int32_t box[3] = {10, 10, 24};
    // Leaves out a flame where the ground stands higher than the bolt, while the others in the
    // line still rise.
    if (MAPgroundUnder(at, box, b) > b->pos[2]) continue;
    ActRecord* f = ENMcasterFlame(at);
    if (!f) break;
    // ENMcasterFlame gives a life of 0, so it must be written here. The delays run 16, 8, 0, 8,
    // 16, and the line spreads outward from the middle.
    ACTwordRef(f, CST_AGE) = 180;
    ACTwordRef(f, CST_DELAY) = 8 * std::abs(k);
  }
}

// A flame or ground shot of that half size and life, waiting (mode 0, no delay).
ActRecord* burner(ActExecFn exec, const char* name, const Fixed16* pos, int32_t half, int32_t life) {
  ActRecord* a = made(exec, name, pos, 0x4070032, 24, half);
  if (!a) return nullptr;
  a->onDamage = SPCfuncId<ActDamageFn>(ENMcasterShotHit);
  ACTwordRef(a, CST_DELAY) = 0;
  ACTwordRef(a, CST_AGE) = life;
  ACTwordRef(a, CST_MODE) = 0;
  return a;
}

// The start of a flame's or ground shot's frame: GONE when it is paused (only its
// shadow) or its script freed it; LIT when it waited out its delay in this frame and
// now burns (mode 1, its age 0) on the gimmick sheet.
enum Lit { GONE, WAITING_OR_BURNING, LIT };
Lit lit(ActRecord* a) {
  if (ACTisFrozen(a)) {
    ENMepilogue(a);
    return GONE;
  }
  if (!ENMrunScript(a)) return GONE;
  a->flags |= ACT_DRAWN;
  // The mode is tested first so that the delay is no longer counted down once the shot burns,
  // because a flame then keeps its age in that word. Delays of 0 and 1 both end on the first
  // frame.
  if (ACTwordRef(a, CST_MODE) != 0 || --ACTwordRef(a, CST_DELAY) > 0) return WAITING_OR_BURNING;
  ACTwordRef(a, CST_MODE) = 1, ACTwordRef(a, CST_DELAY) = 0;
  // Only the sheet is put in; the cel in the low half stays, so a flame made with 96 shows cel 96
  // of the gimmick sheet.
  a->chr = ChrNo(GIMMICK | (a->chr & 0xFFFF));
  return LIT;
}

// A light drawn additively; freed (false) once its life has run out.
bool lives(ActRecord* a) {
  a->flags |= ACT_DRAWN;
  // Two counters run against each other: CST_DELAY counts the age up while CST_AGE counts the life
  // down. A life of 60 ends on the 60th call.
  ACTwordRef(a, CST_DELAY)++;
  if (--ACTwordRef(a, CST_AGE) > 0) return true;
  ACTdelete(a);
  return false;
}

}  // namespace

ActRecord* ENMcasterOf(ActRecord* shot) {
  ActRecord* companion = ENMfollowed(shot, CST_COMPANION);
  return companion ? ENMfollowed(companion, CST_CASTER) : nullptr;
}

// ---- orbs ----------------------------------------------------------------------------

ActRecord* ENMcasterOrb(const Fixed16* pos) {
  ActRecord* o = spell(ENMcasterOrbExec, "ENMcasterOrb", pos, 32, 32, ENMcasterOrbHit);
  if (!o) return nullptr;
  ACTwordRef(o, CST_KIND) = 0;
  // Counted down from the launch, during homing too, so an orb struck later than that has no
  // frames left to pass through the ground.
  ACTwordRef(o, CST_PASS) = 10;
  ACTwordRef(o, CST_AGE) = 0;
  return o;
}

void ENMcasterOrbExec(ActRecord* o) {
  ActRecord* player = PLYfind();
  // With itself as the target, home adds nothing to its velocity and burn does nothing.
  if (!player) player = o;
  if (!launched(o, true)) return;
  // Counted only after the launch, so a long delay does not shorten the flight.
  if (ACTwordRef(o, CST_AGE) <= 300) ACTwordRef(o, CST_AGE)++;
  if (ACTwordRef(o, CST_AGE) >= 300) {
    ACTdelete(o);
    return;
  }
  if (ACTwordRef(o, CST_PASS) > 0) ACTwordRef(o, CST_PASS)--;
  int32_t& mode = ACTwordRef(o, CST_MODE);
  if (mode == CST_ORB_WAITING) {
    const Fixed16 at[3] = {player->pos[0], player->pos[1], player->pos[2] + 48 * PX};
    // At least 1, so an orb already at its aim does not divide by 0. Homing begins in this same
    // frame, and home cuts the x and y velocities to its cap at once.
    const int32_t n = std::max(PLYdistance3D(o->pos, at) / 6, 1);
    for (int i = 0; i < 3; i++) o->vel[i] = Fixed16((int64_t(at[i]) - o->pos[i]) / n);
    mode = CST_ORB_HOMING;
    SFXplaySE(47);
  }
  if (mode == CST_ORB_HOMING) {
    home(o, player);
    const Fixed16 g = MAPgroundUnder(o->pos, o->size, o);
    if (o->pos[2] < g) {
      ACTdelete(o);
      return;
    }
    // Level with the ground the orb lives on but neither trails nor burns. Burning the player does
    // not end it either.
    if (o->pos[2] > g) {
      trail(o, 9);
      burn(o, player, 0x4000080, 10, false);
    }
  } else if (mode == CST_ORB_RETURNING) {
    // Without a Caster it keeps its last velocity.
    if (ActRecord* caster = ENMcasterOf(o)) returnTo(o, caster);
    for (int i = 0; i < 3; i++) o->pos[i] += o->vel[i];
    if (o->pos[2] < MAPgroundUnder(o->pos, o->size, o) && ACTwordRef(o, CST_PASS) == 0) {
      ACTdelete(o);
      return;
    }
    trail(o, 1);
    if (strikeEnemies(o)) {
      ACTdelete(o);
      return;
    }
  }
  o->chr = ChrNo(MAGIC | 32);
  ENMdekuShotEnd(o);
}

// No velocity is set here: in returning mode the Exec aims at the Caster anew each frame, so the
// orb follows a Caster that moves.
void ENMcasterOrbHit(ActRecord* o) {
  ENMdekuEmbers(o, 2 + rnd(2), 0);
  o->kind = 0;
  ACTwordRef(o, CST_MODE) = CST_ORB_RETURNING;
}

// ---- bolts and flames ----------------------------------------------------------------

ActRecord* ENMcasterBolt(const Fixed16* pos) {
  ActRecord* b = spell(ENMcasterBoltExec, "ENMcasterBolt", pos, 24, 24, ENMcasterShotHit);
  if (!b) return nullptr;
  // This is the same word as the orb's CST_KIND. The hover offset and the aim countdown are not
  // written by this maker and are the caller's to set.
  ACTwordRef(b, CST_STATE) = 0;
  ACTwordRef(b, CST_TARGET) = ACTwordRef(b, CST_TARGET + 1) = 0;
  return b;
}

void ENMcasterBoltExec(ActRecord* b) {
  ActRecord* player = PLYfind();
  if (!player) player = b;
  if (!launched(b, false)) return;
  int32_t &mode = ACTwordRef(b, CST_MODE), &st = ACTwordRef(b, CST_STATE);
  if (mode == 9 || (mode == 0 && st == 0)) {
    // Until it flies it keeps by its Caster.
    ActRecord* caster = ENMcasterOf(b);
    if (!caster) {
      ACTdelete(b);
      return;
    }
    // Done once, on the first frame after the launch: the bolt jumps to the Caster, then drifts
    // out to its offset.
    if (mode == 9) {
      mode = 0;
      SFXplaySE(71);
      for (int i = 0; i < 3; i++) b->pos[i] = caster->pos[i];
    }
    // Closes an eighth of the remaining gap each frame: 80 px away it moves 10 px, then 8.75.
    for (int i = 0; i < 3; i++)
      b->pos[i] += Fixed16((int64_t(caster->pos[i]) + ACTwordRef(b, CST_OFFSET + i) - b->pos[i]) / 8);
    UTLprintHex8(b->scrX >> 16, b->scrY >> 16, uint32_t(ACTwordRef(b, CST_AGE)));
    if (--ACTwordRef(b, CST_AGE) <= 0) {
      const bool point = ACTwordRef(b, CST_TARGET) != 0 || ACTwordRef(b, CST_TARGET + 1) != 0;
      Fixed16 at[3] = {point ? ACTwordRef(b, CST_TARGET) : player->pos[0], point ? ACTwordRef(b, CST_TARGET + 1) : player->pos[1], 0};
      at[2] = MAPgroundAt(at);
      // The mask and a short distance can both give 0, hence the floor of 1. A distance of 160
      // gives 20, so the bolt covers a twentieth of the way each frame.
      const int32_t n = std::max(PLYdistance3D(b->pos, at) / 8 & 0xFFFF, 1);
      for (int i = 0; i < 3; i++) b->vel[i] = Fixed16((int64_t(at[i]) - b->pos[i]) / n);
      st = 1;
      // The countdown word now holds the flight time, and a bolt that meets no ground by then goes
      // without flames.
      ACTwordRef(b, CST_AGE) = 180;
      ACTwordRef(b, CST_PLAYER_Z) = player->pos[2];
      SFXplaySE(8);
    }
  } else if (mode == 0 && st == 1) {
    if (--ACTwordRef(b, CST_AGE) <= 0) {
      ACTdelete(b);
      return;
    }
    for (int i = 0; i < 3; i++) b->pos[i] += b->vel[i];
    const Fixed16 g = MAPgroundUnder(b->pos, b->size, b);
    if (g >= b->pos[2]) {
      SFXplaySE(8);
      b->pos[2] = g;
      // The mode is tested again below, so the flames rise in the frame of the landing.
      mode = 1, st = 0;
      ACTwordRef(b, CST_AGE) = 260;
      b->draw = 0;
    }
  }
  if (mode == 0) {
    b->chr = ChrNo(MAGIC | 24);
    trail(b, 0);
  } else if (mode == 1) {
    boltFlames(b, player);
    ACTdelete(b);
    return;
  }
  ENMdekuShotEnd(b);
}

ActRecord* ENMcasterFlame(const Fixed16* pos) {
  // With a life of 0 it would go out on its first burning frame, so the creator has to write
  // CST_AGE.
  ActRecord* f = burner(ENMcasterFlameExec, "ENMcasterFlame", pos, 10, 0);
  if (f) f->chr = ChrNo(96);  // no sheet until it burns
  return f;
}

void ENMcasterFlameExec(ActRecord* f) {
  ActRecord* player = PLYfind();
  if (lit(f) == GONE) return;
  if (ACTwordRef(f, CST_MODE) == 1) {
    const int32_t age = ++ACTwordRef(f, CST_DELAY);
    // Grows to full height in 15 frames and to full width in 7; at age 5 it stands a third high.
    if (age < 15) f->scaleY = age * PX / 15;
    if (age == 15) f->scaleY = PX;
    if (age < 7) f->scaleX = age * PX / 7;
    if (age == 7) f->scaleX = PX;
    // Over its last 14 frames it narrows by a tenth each time, to about 23 per cent of its width.
    if (--ACTwordRef(f, CST_AGE) < 15) f->scaleX = Fixed16(int64_t(f->scaleX) * 90 / 100);
    if (ACTwordRef(f, CST_AGE) <= 0) {
      ACTdelete(f);
      return;
    }
    ACTanimateChr(f, BURN, sizeof BURN / 4);
  }
  // It burns during its delay too, before it shows.
  burn(f, player, 0x4000300, 10);
  ENMepilogue(f);
}

// ---- ground shots --------------------------------------------------------------------

ActRecord* ENMcasterGroundShot(const Fixed16* pos) {
  return burner(ENMcasterGroundShotExec, "ENMcasterGroundShot", pos, 15, 60);
}

void ENMcasterGroundShotExec(ActRecord* a) {
  ActRecord* player = PLYfind();
  const Lit now = lit(a);
  if (now == GONE) return;
  // Runs during the delay as well, so a delayed shot starts out slower. A speed of 5 px is already
  // 4.9 at the first step.
  a->vel[0] = Fixed16(int64_t(a->vel[0]) * 98 / 100);
  a->vel[1] = Fixed16(int64_t(a->vel[1]) * 98 / 100);
  if (now == LIT) {
    // Set on the ground only once. From then on rising ground ends the shot, while over falling
    // ground it keeps its height.
    a->pos[2] = MAPgroundUnder(a->pos, a->size, a);
    ACTwordRef(a, CST_AGE) = 0;
  }
  if (ACTwordRef(a, CST_MODE) == 1) {
    for (int i = 0; i < 3; i++) a->pos[i] += a->vel[i];
    if (MAPgroundUnder(a->pos, a->size, a) > a->pos[2] || ++ACTwordRef(a, CST_AGE) >= 60) {
      ACTdelete(a);
      return;
    }
    ACTanimateChr(a, SLIDE, sizeof SLIDE / 4);
    burn(a, player, 0x0F004000, 14);
  }
  ENMepilogue(a);
}

void ENMcasterShotHit(ActRecord* a) {
  ENMdekuEmbers(a, 2 + rnd(2), 0);
  // For a bolt mode 1 means it has landed, for the other two that they burn or slide, so a blow
  // does not put those out.
  ACTwordRef(a, CST_MODE) = 1;
}

// ---- puffs, the flash and its echoes -------------------------------------------------

ActRecord* ENMcasterPuff() {
  ActRecord* p = ACTcreate(ENMcasterPuffExec, 5);
  if (!p) return nullptr;
  p->flags = 0;
  p->attr = 0x4030032;
  additive(p, 128);
  p->chr = ChrNo(MAGIC | 24);
  p->scaleX = p->scaleY = PX;
  for (int i = 0; i < 3; i++) p->pos[i] = 0, p->vel[i] = 0;
  ACTwordRef(p, CST_AGE) = 0;
  ACTwordRef(p, CST_DIR) = 0;
  return p;
}

void ENMcasterPuffExec(ActRecord* p) {
  // Here CST_AGE is a start delay, and the puff stays hidden until it has run out.
  if (ACTwordRef(p, CST_AGE) > 0) {
    ACTwordRef(p, CST_AGE)--;
    p->flags &= ~ACT_DRAWN;
    return;
  }
  p->flags |= ACT_DRAWN;
  const int32_t set = ACTwordRef(p, CST_DIR);
  const uint32_t* anim = set == 1 ? PUFF1 : set == 9 ? PUFF9 : PUFF0;
  // A result of -0x10000 ends the puff, so its animation decides how long it lives.
  if (int32_t(ACTanimateChr(p, anim, ANIM_WORDS)) == -0x10000) {
    ACTdelete(p);
    return;
  }
  // The level falls from 128 to 115, then 103, and the first drawn frame is already dimmed.
  p->blend = p->blend * 90 / 100;
  for (int i = 0; i < 3; i++) p->pos[i] += p->vel[i];
  p->vel[0] = Fixed16(int64_t(p->vel[0]) * 92 / 100);
  p->vel[1] = Fixed16(int64_t(p->vel[1]) * 92 / 100);
  // Ground above the puff stops it on all three axes.
  if (MAPgroundAt(p->pos) > p->pos[2])
    for (Fixed16& v : p->vel) v = 0;
}

ActRecord* ENMcasterFlash(ActRecord* caster) {
  const Fixed16 at[3] = {caster->pos[0], caster->pos[1] + 4 * PX, caster->pos[2]};
  ActRecord* f = made(ENMcasterFlashExec, "ENMcasterFlash", at, 0x4070032, 24, 15);
  if (!f) return nullptr;
  // Undoes what made set up for shots: the flash is not one, and no blow reaches it.
  f->kind = 0;
  f->vulnMask = 0;
  f->flags = ACT_DRAWN;
  additive(f, 255);
  // Takes the sheet from the Caster's own cel, so it must be read while the Caster is live.
  f->chr = ChrNo((caster->chr & 0xFFFF0000) | 54);
  ACTwordRef(f, CST_AGE) = 60;
  ACTwordRef(f, CST_DELAY) = 0;
  // The link names the Caster itself, not a companion, so ENMcasterOf does not apply to a flash.
  ENMlink(f, CST_COMPANION, caster);
  return f;
}

void ENMcasterFlashExec(ActRecord* f) {
  if (ACTisFrozen(f) || !lives(f)) return;
  // Over the last 14 frames the level sinks from 255 to 119, then the flash is gone.
  if (ACTwordRef(f, CST_AGE) < 15) f->blend = f->blend * 95 / 100;
  const int32_t age = ACTwordRef(f, CST_DELAY);
  // All three ages fall before the fade begins, so each echo copies the full level.
  if (age == 2 || age == 5 || age == 15) ENMcasterEcho(f);
}

ActRecord* ENMcasterEcho(const ActRecord* flash) {
  ActRecord* e = made(ENMcasterEchoExec, "ENMcasterEcho", flash->pos, 0x4070032, 24, 15);
  if (!e) return nullptr;
  e->kind = 0;
  e->vulnMask = 0;
  e->flags = ACT_DRAWN;
  additive(e, flash->blend);
  e->chr = flash->chr;
  ACTwordRef(e, CST_AGE) = 15;
  ACTwordRef(e, CST_DELAY) = 0;
  return e;
}

void ENMcasterEchoExec(ActRecord* e) {
  if (ACTisFrozen(e) || !lives(e)) return;
  // The level copied from the flash lasts only until this first frame, which sets it to half.
  if (ACTwordRef(e, CST_DELAY) == 1) e->blend = 128;
  if (ACTwordRef(e, CST_AGE) < 10) e->blend = e->blend * 95 / 100;
  // Growing 4 per cent a frame, the echo is about 1.7 times its size when its life of 15 runs out.
  e->scaleX = Fixed16(int64_t(e->scaleX) * 104 / 100);
  e->scaleY = Fixed16(int64_t(e->scaleY) * 104 / 100);
}
