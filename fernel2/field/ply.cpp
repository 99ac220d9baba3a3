/*
 * Drives the player's figure through one frame: pad input becomes facing, speed and commands, the
 * ground is probed, the box is moved and carried, then pickups, hand actions, menus, animation and
 * drawing follow. The steps share the actor's own words, above all the state bits, and a small
 * frame record holding the lifted object and the probe's result. Their order matters, because
 * walking and conveyors use the probe made just before, and the lifted object's kind is taken away
 * during the move and must be given back by the end of the frame. A simpler step moves figures led
 * by a script with the same animation tables.
 */
#include "fernel2/field/ply.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/gmover.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/plycam.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/field/uisys.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;

// The tables: cel animation x 4 + facing of the player sheet for 8 frames, looping.
struct AnimTables {
  uint32_t t[PLY_ANIMS * 4][PLY_ANIM_WORDS];
};
// Row i belongs to animation i / 4 and facing i % 4, so animation 5 with facing 2 is row 22.
// PLYanimTable relies on the same layout.
constexpr AnimTables makeAnimTables() {
  AnimTables a{};
  for (uint32_t i = 0; i < PLY_ANIMS * 4; i++) {
    a.t[i][0] = 32u << 16 | i;
    a.t[i][1] = 8;
    a.t[i][2] = 0xFFFF;
  }
  return a;
}
constexpr AnimTables kAnim = makeAnimTables();

}  // namespace

// A facing or animation out of range gets the first row, so callers can pass words set by scripts
// without checking them.
const uint32_t* PLYanimTable(int facing, int animation) {
  if (facing < 0 || facing > 3 || animation < 0 || animation >= PLY_ANIMS) return kAnim.t[0];
  return kAnim.t[facing + animation * 4];
}

void PLYdustPuff(const ActRecord* p) {
  ActRecord* s = EFFsmoke();
  if (!s) return;
  s->chr = 0x250060;
  s->pos[0] = p->pos[0], s->pos[1] = p->pos[1] - 8 * PX, s->pos[2] = p->pos[2];
  s->vel[0] = Fixed16(UTLrand(65536) * 2) - PX;
  s->vel[1] = Fixed16(UTLrand(65536) * 2) - PX;
  s->vel[2] = Fixed16(UTLrand(65536) / 2);
  int32_t* w = reinterpret_cast<int32_t*>(s);
  w[296 / 4] = 9;
  w[528 / 4] = int32_t(UTLrand(8));
}

// Works in whole pixels and takes two roots, first over the ground and then with the height:
// differences of 3, 4 and 12 give 5 and then 13. The differences are 64-bit so that far corners do
// not wrap, and a sum of squares over 32 bits is capped before the root.
int32_t PLYdistance3D(const Fixed16* a, const Fixed16* b) {
  auto sq = [](int64_t d) { return uint64_t(d * d); };
  auto root = [](uint64_t v) { return UTLsqrt(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v)); };
  int64_t dx = (int64_t(a[0]) - b[0]) >> 16, dy = (int64_t(a[1]) - b[1]) >> 16, dz = (int64_t(a[2]) - b[2]) >> 16;
  uint64_t h = root(sq(dx) + sq(dy));
  return int32_t(root(h * h + sq(dz)));
}

void PLYloadSheet() { UTLloadCelSys(32, "p_zabu.cnx", 10, "p_zabu.cel"); }

namespace {
// The life of the record the player took up, seen first right after the lift: a record
// freed and made again for another actor (a spark of the block's own break) is not it.
struct LiftLife {
  // Serial of the lifted actor, valid only together with the player's serial and the record
  // address beside it.
  uint32_t player = 0, addr = 0, serial = 0;
} gLiftLife;
}  // namespace

// Forgets the lift of an earlier player first, and returns null when no record can be had. The
// player starts 512 pixels up and falls to the ground.
ActRecord* PLYcreate(uint32_t kind) {
  gLiftLife = {};
  ActRecord* p = ACTcreate(PLYexec, 2);
  if (!p) return nullptr;
  p->flags = ACT_DRAWN;
  p->attr = 0x4030032;
  p->chr = 0x200000;
  p->kind = kind;
  p->onDamage = SPCfuncId(PLYonHit);
  p->scaleX = p->scaleY = PX;
  p->pos[0] = 320 * PX, p->pos[1] = 240 * PX, p->pos[2] = 512 * PX;
  p->size[0] = 15, p->size[1] = 15, p->size[2] = 63;
  p->vulnMask = 0x0FFFFFFF;
  return p;
}


namespace {

// Pad bits.
constexpr uint32_t PAD_L = 1, PAD_R = 2, PAD_U = 4, PAD_D = 8, PAD_DIRS = 15, PAD_MENU = 0xC0, PAD_HAND0 = 0x100,
                   PAD_JUMP = 0x200, PAD_RING = 0x400, PAD_HAND1 = 0x800;
// Game variables.
constexpr int GV_PLAY_TIME = 56, GV_CONTROL = 64, GV_TIMER = 160, GV_TIMER_MODE = 161;
constexpr int32_t kEmpty = -1;
// The player's own word for the cell attribute of the last terrain probe (the tint of
// ground mode 1 uses it while the probe does not run).
constexpr int kProbeAttr = 700;

int32_t& gv(int n) { return gsqGame.vars[n]; }
uint32_t& state(ActRecord* p) { return reinterpret_cast<uint32_t&>(ACTwordRef(p, PLY_STATE / 4)); }

// The product is 64-bit, and the division drops the fraction toward zero for both signs, so
// repeated damping shrinks a speed evenly either way: 75 percent of 0x28000 is 0x1E000.
Fixed16 pct(Fixed16 v, int percent) { return Fixed16(int64_t(v) * percent / 100); }
// Sums and differences of words that scripts may set anywhere wrap as the words do.
Fixed16 wrapAdd(int32_t a, int32_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }
Fixed16 wrapSub(int32_t a, int32_t b) { return Fixed16(uint32_t(a) - uint32_t(b)); }
// Gravity takes 0.75 pixels a frame from the vertical speed and stops at 16 pixels downward. A
// jump at 12 therefore reaches speed zero after 16 frames.
Fixed16 fall(Fixed16 vz) { return Fixed16(std::max<int64_t>(int64_t(vz) - 0xC000, -16 * PX)); }
Fixed16 zeroBelow(Fixed16 v, Fixed16 limit) { return std::abs(int64_t(v)) < limit ? 0 : v; }

// What a frame carries from step to step.
struct Frame {
  ActRecord* held = nullptr;  // the lifted object
  uint32_t heldKind = 0;      // its kind, taken away for the frame
  int32_t attr = 0;           // the terrain probe's cell attribute
  // Whether the surface under the box is as high as the ground at the probe point. Slow, icy and
  // conveyor cells act only then, so a player on something raised above them is not affected.
  bool atLevel = false;
  // The pad command matched this frame; dash acts on 2, and the attacks are given it as well.
  int command = 0;
  // Set when a press of the hand button reached an object, which keeps the rest of the actions and
  // the menus out of this frame.
  bool touched = false;
};

// The lifted object while it is the same live actor; one that is gone is forgotten.
ActRecord* lifted(ActRecord* p) {
  // The first sight of a new player and address pair records the object's serial, and later calls
  // demand the same one. On a mismatch the word and the lifting bit are cleared too, so nothing
  // goes on treating a reused record as the load.
  uint32_t addr = uint32_t(ACTwordRef(p, PLY_LIFTED / 4));
  if (!addr) {
    gLiftLife = {};
    return nullptr;
  }
  auto* o = static_cast<ActRecord*>(ACTrecord(addr));
  if (o && ACTisLive(o) && o != p) {
    uint32_t player = ACTserial(p);
    if (gLiftLife.player != player || gLiftLife.addr != addr) gLiftLife = {player, addr, ACTserial(o)};
    if (gLiftLife.serial == ACTserial(o)) return o;
  }
  gLiftLife = {};
  ACTwordRef(p, PLY_LIFTED / 4) = 0;
  state(p) &= ~PLY_LIFTING;
  return nullptr;
}

// The object leaves the player's hands with its kind back.
void release(ActRecord* p, Frame& f) {
  // The player's word is cleared even when nothing is held. Setting the held pointer to null also
  // stops endOfFrame from writing the kind a second time.
  if (f.held) {
    ACTwordRef(f.held, PLY_EFFECTS / 4) &= ~0x10;
    f.held->kind = f.heldKind;
    ACTwordRef(f.held, PLY_HOLDER / 4) = 0;
    f.held = nullptr;
  }
  ACTwordRef(p, PLY_LIFTED / 4) = 0;
}

// One tile (32 px) ahead of the player by its facing, at its height.
void ahead(const ActRecord* p, int facing, Fixed16* out) {
  static const int kStep[4][2] = {{0, -32}, {32, 0}, {0, 32}, {-32, 0}};
  int f = facing & 3;
  out[0] = p->pos[0] + kStep[f][0] * PX;
  out[1] = p->pos[1] + kStep[f][1] * PX;
  out[2] = p->pos[2];
}

void puff(const ActRecord* p) { PLYdustPuff(p); }

void shadowOf(ActRecord* a) {
  ActRecord* s = EFFshadow(0);
  if (!s) return;
  // The 1 is a raw fixed-point unit, 1/65536 of a pixel, not a whole pixel.
  s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
  s->parent = ACTaddr(a);
}

// The hit slots of a scan, read and cleared.
template <class F>
void eachHit(ActRecord* p, F fn) {
  // The targets are copied out and the slots emptied before any call, so the callback may scan
  // again with the same actor. Life is tested again just before each call, because an earlier one
  // may have deleted a later target.
  ActRecord* found[8];
  int n = 0;
  for (int i = 0; i < 8; i++) {
    if (p->hitBits[i]) {
      auto* t = static_cast<ActRecord*>(ACTrecord(p->hitTargets[i]));
      if (t && ACTisLive(t)) found[n++] = t;
    }
    p->hitTargets[i] = p->hitBits[i] = 0;
  }
  for (int i = 0; i < n; i++)
    if (ACTisLive(found[i])) fn(found[i]);
}

// Done before a scan so that entries left from an earlier one are not taken for new hits.
void clearHits(ActRecord* p) {
  for (int i = 0; i < 8; i++) p->hitTargets[i] = p->hitBits[i] = 0;
}

// ---- the steps of the frame ---------------------------------------------------------

void deathAndRevival(ActRecord* p) {
  // Called each frame while HP is 0, even under a freeze. The first call only starts the 120-frame
  // count and sets the dying bit; later calls count down.
  ACTwordRef(p, PLY_GRAB / 4) = 0;
  state(p) &= ~PLY_GRABBED;
  if (!(state(p) & PLY_DYING)) {
    ACTwordRef(p, PLY_INVULN / 4) = 16;
    ACTwordRef(p, PLY_DEATH / 4) = 120;
    state(p) |= PLY_DYING;
    return;
  }
  if (ACTwordRef(p, PLY_INVULN / 4) > 0) ACTwordRef(p, PLY_INVULN / 4)--;
  if (ACTwordRef(p, PLY_DEATH / 4) <= 0) return;
  int32_t t = --ACTwordRef(p, PLY_DEATH / 4);
  // Without bit 0 the game ends when the count reaches 1. The count then goes on to 0 and stays
  // there, so the game over is asked for once.
  if (!(gv(GV_SPECIAL) & 1)) {
    if (t == 1) GMgameOver();
    return;
  }
  if (t != 0) return;
  // Refilling HP is what stops PLYexec from calling this again; the dying bit goes at the end.
  gv(GV_HP) = gv(GV_MAX_HP);
  ACTwordRef(p, PLY_INVULN / 4) = 120;
  for (int i = 0; i < 4; i++) {
    int32_t slot = gv(GV_EQUIP_SLOTS + i);
    ItemRecord* r = ITMrecord(slot);
    // Every equipped record with this value is used up, its slot emptied and the equipment worked
    // out anew, not just the first one found.
    if (!r || r->ench[2] != 0x50) continue;
    ITMclear(slot);
    gv(GV_EQUIP_SLOTS + i) = kEmpty;
    ITMapplyEquipment();
  }
  state(p) &= ~PLY_DYING;
}

void counters(ActRecord* p) {
  if (gv(GV_PLAY_TIME) < 21599999) gv(GV_PLAY_TIME)++;
  if (gv(GV_TIMER_MODE) == 2 && gv(GV_TIMER) < 359999) gv(GV_TIMER)++;
  if (gv(GV_TIMER_MODE) == 4 && gv(GV_TIMER) > 0) gv(GV_TIMER)--;
  uint32_t& cool = reinterpret_cast<uint32_t&>(ACTwordRef(p, PLY_MENU_COOL / 4));
  // Read as unsigned, a value above 5 is cut to 5 and so reaches zero in five frames, when the
  // menus can open again. All ones escapes the cut for this frame.
  if (cool > 5 && cool != 0xFFFFFFFF) cool = 5;
  if (cool) cool--;
}

// Facings are 0 up, 1 right, 2 down and 3 left. Up and down are tested last and win on a diagonal,
// and with no direction held the present facing stays.
int candidateFacing(ActRecord* p, uint32_t held) {
  int c = ACTwordRef(p, PLY_FACING / 4);
  if (held & PAD_R) c = 1;
  else if (held & PAD_L) c = 3;
  if (held & PAD_U) c = 0;
  else if (held & PAD_D) c = 2;
  return c;
}

// Turns the matched command into a speed limit for walk, which must run after it. Command 2 gives
// a run, or a hop when guarding on the ground with little lag left.
void dash(ActRecord* p, int candidate, int command) {
  uint32_t& st = state(p);
  bool guarding = st & PLY_GUARD;
  if (command == 2) {
    ACTwordRef(p, PLY_DASH / 4)++;
    // The counter has just been raised, so the dust comes in the first three frames of a dash on
    // the ground.
    if (ACTwordRef(p, PLY_AIR / 4) == 0 && ACTwordRef(p, PLY_DASH / 4) < 4) puff(p);
    if (st & PLY_HOP) PADclearHistory();
    if (!guarding) {
      ACTwordRef(p, PLY_SPEED / 4) = 4 * PX;
      st |= PLY_WALK | PLY_DASHRUN;
    } else if (ACTwordRef(p, PLY_AIR / 4) == 0 && ACTwordRef(p, PLY_LAG / 4) < 2) {
      st = (st & ~PLY_WALK) | PLY_DASHRUN | PLY_HOP;
      p->vel[2] = 6 * PX;
      ACTwordRef(p, PLY_AIR / 4) = 1;
      PADclearHistory();
      ACTwordRef(p, PLY_LAG / 4) = 0;
      int facing = ACTwordRef(p, PLY_FACING / 4) & 3;
      // The guard keeps the facing fixed, so the held direction can differ from it. Facing right
      // (1), holding right lunges at 8 pixels a frame, holding left (3) hops back at 5, and up or
      // down hops sideways at 6.
      if (candidate == facing) {
        ACTwordRef(p, PLY_SPEED / 4) = 8 * PX;
        st |= PLY_LUNGE;
      } else {
        ACTwordRef(p, PLY_SPEED / 4) = candidate == (facing + 2) % 4 ? 5 * PX : 6 * PX;
      }
    } else {
      ACTwordRef(p, PLY_LAG / 4) = 0;
    }
    return;
  }
  ACTwordRef(p, PLY_DASH / 4) = 0;
  // A hop keeps its speed and state until moveAndFall sees it land.
  if (st & PLY_HOP) return;
  if (guarding) ACTwordRef(p, PLY_SPEED / 4) = 0x28000;
  // While a direction stays held the limit is not touched, so a run goes on after its command has
  // passed. Letting go of all directions returns it to 2.5 pixels.
  if (!(padHeld & PAD_DIRS)) {
    ACTwordRef(p, PLY_SPEED / 4) = 0x28000;
    st &= ~(PLY_WALK | PLY_DASHRUN);
  } else {
    st |= PLY_WALK;
  }
}

// Where the player stands: the attribute under it and whether it stands at the level
// of the probe point (solid tops there taken at the player's height).
void terrainProbe(ActRecord* p, Frame& f) {
  // The position lies on the near edge of the box, so its centre is half a depth up, at y - hd.
  // That centre is the probe point.
  int64_t x = p->pos[0], y = p->pos[1], hw = p->size[0] * int64_t(PX), hd = p->size[1] * int64_t(PX);
  Fixed16 qx = Fixed16(x), qy = Fixed16(y - hd);
  Fixed16 h = MAPwallHeightAt(qx, qy);
  int32_t a = MAPattrAt(qx, qy);
  Fixed16 g = MAPwallUnder(p->pos, p->size, f.held ? f.held : p);
  // The box rests on something other than the ground at its centre, for instance a ledge under one
  // edge. The middles of the far, near, left and right edges are tried in that order, and the
  // first at the supporting height gives the attribute. If none matches, the centre's stays.
  if (g != h) {
    const int64_t pts[4][2] = {{x, y - 2 * hd}, {x, y}, {x - hw, y - hd}, {x + hw, y - hd}};
    for (const auto& q : pts)
      if (MAPwallHeightAt(Fixed16(q[0]), Fixed16(q[1])) == g) {
        a = MAPattrAt(Fixed16(q[0]), Fixed16(q[1]));
        break;
      }
  }
  Fixed16 qpos[3] = {qx, qy, p->pos[2]};
  Fixed16 ground = MAPgroundAt(qpos);
  f.atLevel = g == ground;
  f.attr = a;
  ACTwordRef(p, kProbeAttr / 4) = a;
  UTLprintHex8(p->scrX >> 16, p->scrY >> 16, uint32_t(ground));
  if (mapGroundMode != 4 || MAPattrAt(qx, qy) == 0) return;
  // Probing from 4096 pixels up finds the topmost ground at the point. If that lies above the
  // player's head, the player is underneath it and is not hurt. Otherwise the cell strikes on
  // every third frame.
  Fixed16 high[3] = {qx, qy, 0x10000000};
  if (int64_t(MAPgroundAt(high)) > int64_t(p->pos[2]) + int64_t(p->size[2]) * PX || actFrameCount % 3) return;
  // The damage cell strikes the player without pushing it about.
  Fixed16 kx = ACTwordRef(p, PLY_KNOCK / 4), ky = ACTwordRef(p, PLY_KNOCK / 4 + 1), vz = p->vel[2];
  int32_t inv = ACTwordRef(p, PLY_INVULN / 4);
  p->power = 1;
  p->result = 0x200000;
  PLYonHit(p);
  ACTwordRef(p, PLY_KNOCK / 4) = kx, ACTwordRef(p, PLY_KNOCK / 4 + 1) = ky, p->vel[2] = vz;
  ACTwordRef(p, PLY_INVULN / 4) = inv;
  // A negative stun counts up to zero and makes the player flicker without holding it still. It
  // does make the player drop a lifted object and lose its charge.
  ACTwordRef(p, PLY_STUN / 4) = -5;
}

// Works out an acceleration a and a limit m, then applies them to each axis by the held
// directions. Fewer than three frames in the air still count as ground.
void walk(ActRecord* p, const Frame& f) {
  uint32_t st = state(p);
  int32_t air = ACTwordRef(p, PLY_AIR / 4);
  bool mode2 = mapGroundMode == 2 && f.atLevel;
  bool slow = mode2 && (f.attr & 4), ice = mode2 && (f.attr & 8);
  Fixed16 a = air < 3 ? 0x8000 : 0x2000, m = ACTwordRef(p, PLY_SPEED / 4);
  Fixed16 &vx = p->vel[0], &vy = p->vel[1];
  if (slow) m = Fixed16(int64_t(m) * 3 / 4);
  if (ACTwordRef(p, PLY_LAG / 4) > 0 && air < 3) {
    int keep = ice ? 90 : 25;
    vx = pct(vx, keep), vy = pct(vy, keep);
    // No acceleration during lag, so held directions cannot add speed. Ice keeps 90 percent of the
    // old speed and other ground 25.
    a = 0;
  }
  if (ACTwordRef(p, PLY_GRAB / 4) > 0) vx = vy = 0, m = 0;
  // Acceleration equal to the limit gives a hop its full speed in one frame. It comes after the
  // lag and grab cases and overrides both.
  if (st & PLY_HOP) a = m = ACTwordRef(p, PLY_SPEED / 4);
  if (ice && air < 3) a /= 4;
  // From its second frame a hop is steered no more and only glides, losing 5 percent a frame. A
  // dying player glides the same way.
  if (st & (PLY_HOP_PREV | PLY_DYING)) {
    vx = zeroBelow(pct(vx, 95), 0x1000), vy = zeroBelow(pct(vy, 95), 0x1000);
    return;
  }
  uint32_t held = padHeld;
  // On a diagonal each axis gets three quarters of the limit: 4 pixels become 3 and 3, about 4.2
  // along the path instead of 5.7.
  if ((held & (PAD_U | PAD_D)) && (held & (PAD_L | PAD_R))) m = pct(m, 75);
  // Each direction limits only its own sign, so pressing against a faster opposite motion brakes
  // it step by step instead of cutting it.
  auto limit = [](int64_t v, int64_t lo, int64_t hi) { return Fixed16(std::min(std::max(v, lo), hi)); };
  if (held & PAD_U) vy = limit(int64_t(vy) - a, -int64_t(m), INT32_MAX);
  if (held & PAD_R) vx = limit(int64_t(vx) + a, INT32_MIN, m);
  if (held & PAD_D) vy = limit(int64_t(vy) + a, INT32_MIN, m);
  if (held & PAD_L) vx = limit(int64_t(vx) - a, -int64_t(m), INT32_MAX);
  int damp = air >= 3 ? 85 : ice ? 95 : 75;
  if (!(held & (PAD_U | PAD_D))) vy = pct(vy, damp);
  if (!(held & (PAD_L | PAD_R))) vx = pct(vx, damp);
  // The test is strict, and that matters: the first step in the air or on ice is exactly 0x2000,
  // an eighth of a pixel, and would never build up if it were zeroed.
  vx = zeroBelow(vx, 0x2000), vy = zeroBelow(vy, 0x2000);
}

// The box of the moves: taller by what the player carries.
void moveBox(const ActRecord* p, const Frame& f, int32_t* box) {
  // The 8 is the gap between the player's 64 pixels and a load carried at 72. With a load 32
  // pixels tall the box is 104 high, so a low ceiling stops both.
  box[0] = p->size[0], box[1] = p->size[1], box[2] = p->size[2];
  if (f.held) box[2] += 8 + f.held->size[2];
}

// Must run before the move box is measured, because any stun, positive or negative, lets go of the
// lifted object and the box shrinks with it. Only a positive stun stops the player.
void stunAndInvulnerability(ActRecord* p, Frame& f) {
  int32_t stun = ACTwordRef(p, PLY_STUN / 4);
  int32_t& fx = ACTwordRef(p, PLY_EFFECTS / 4);
  if (stun == 0) {
    state(p) &= ~PLY_STUNNED;
    fx &= ~1;
  } else if (stun > 0) {
    p->vel[0] = p->vel[1] = 0;
    state(p) |= PLY_STUNNED;
  } else {
    state(p) &= ~PLY_STUNNED;
  }
  if (stun != 0) {
    ACTwordRef(p, PLY_CHARGE / 4) = 0;
    release(p, f);
  }
  // The draw counter's parity gives the blinking. The effect bits set here are read by
  // drawEffects.
  bool odd = bgDrawCounter & 1;
  int32_t inv = ACTwordRef(p, PLY_INVULN / 4);
  if (inv < 1) {
    p->vulnMask = 0x0FFFFFFF;
    fx &= ~7;
    if (stun < 0) fx = odd ? fx | 1 : fx & ~1;
  } else {
    // An empty mask while the invulnerability lasts; the branch above gives the full one back when
    // it has run out.
    p->vulnMask = 0;
    int32_t bit = stun != 0 ? 1 : 2;
    fx = (!odd && inv != 1) ? fx & ~bit : fx | bit;
  }
}

// Moves in stages, each against the map: conveyor, one-time push, own speed with knock, then the
// carry. Landing and gravity are settled from where the last one ends.
void moveAndFall(ActRecord* p, Frame& f) {
  f.held = lifted(p);
  if (f.held) {
    f.heldKind = f.held->kind;
    // With no kind, the load is not taken for a solid object in the player's way. It gets the kind
    // back in release or endOfFrame, so a new early exit between here and there would leave it
    // without one.
    f.held->kind = 0;
  } else {
    state(p) &= ~PLY_LIFTING;
  }
  stunAndInvulnerability(p, f);
  int32_t box[3];
  moveBox(p, f, box);
  const ActRecord* self = f.held ? f.held : p;

  if (mapGroundMode == 3 && ACTwordRef(p, PLY_AIR / 4) < 2 && f.atLevel) {
    static const int kDir[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    // The low three bits are the direction and the next two the speed less one: attribute 0x0A is
    // direction 2, toward +x, at 2 pixels a frame.
    int d = f.attr & 7;
    Fixed16 s = (((f.attr >> 3) & 3) + 1) * PX;
    if (d >= 1 && d <= 4) {
      Fixed16 v[3] = {kDir[d][0] * s, kDir[d][1] * s, 0};
      MAPmove(p->pos, v, box, self);
    }
  }

  int32_t airBefore = ACTwordRef(p, PLY_AIR / 4);
  // Taken after the conveyor but before the push, so the displacement stored below holds the push
  // and not the conveyor.
  Fixed16 pos0[3] = {p->pos[0], p->pos[1], p->pos[2]}, vel0[3] = {p->vel[0], p->vel[1], p->vel[2]};
  Fixed16 push[3] = {ACTwordRef(p, PLY_PUSH / 4), ACTwordRef(p, PLY_PUSH / 4 + 1), ACTwordRef(p, PLY_PUSH / 4 + 2)};
  MAPmove(p->pos, push, box, self);
  // The push is used up in one frame, whereas the knock stays and fades over several.
  ACTwordRef(p, PLY_PUSH / 4) = ACTwordRef(p, PLY_PUSH / 4 + 1) = ACTwordRef(p, PLY_PUSH / 4 + 2) = 0;
  Fixed16 v[3];
  for (int i = 0; i < 3; i++) v[i] = wrapAdd(p->vel[i], ACTwordRef(p, PLY_KNOCK / 4 + i));
  // A nonzero result means the box is not on the ground. The count, not a flag, gives the other
  // steps their few frames of grace after leaving an edge.
  if (MAPmove(p->pos, v, box, self)) ACTwordRef(p, PLY_AIR / 4)++;
  else ACTwordRef(p, PLY_AIR / 4) = 0;
  for (int i = 0; i < 3; i++)
    ACTwordRef(p, PLY_DISP / 4 + i) = wrapAdd(wrapSub(p->pos[i], pos0[i]), wrapSub(p->vel[i], vel0[i]));

  // The carry: corner slides, solid objects, the platform ridden.
  p->pushX = p->pushY = 0;
  p->w67 = 0;
  if (padHeld & PAD_DIRS) MAPslideCorner(p->pos, p->vel, box, &p->pushX, p);
  int32_t r = MAPstandOnObjects(p);
  if (r == 0) ACTwordRef(p, PLY_AIR / 4) = 0;
  else if (r > 0) p->w67 -= uint32_t(r);
  // Taken off the old platform before the search, so that the player is never listed twice when it
  // finds the same one again.
  if (p->platform) MAPremovePassenger(p, MAPplatformOf(p));
  if (ActRecord* on = MAPfindPlatform(p->pos, box, p, &p->platform)) {
    MAPaddPassenger(p, on);
    // The bit that a floor switch reads to show itself pressed.
    on->contact |= 2;
    p->pushX += Fixed16(on->w108[3]);
    p->pushY += Fixed16(on->w108[4]);
  }
  for (uint32_t& w : p->kindWords) w = 0;
  Fixed16 carry[3] = {p->pushX, p->pushY, Fixed16(p->w67)};
  MAPmove(p->pos, carry, box, self);
  MAPpushOut(p->pos, box, p);

  Fixed16 g = MAPwallUnder(p->pos, box, self);
  Fixed16* knock = &ACTwordRef(p, PLY_KNOCK / 4);
  if (g < p->pos[2]) {
    UTLprint((p->scrX >> 16) + 24, (p->scrY >> 16) - 24, "+");
    // The new speed is used by the next frame's move.
    p->vel[2] = fall(p->vel[2]);
    for (int i = 0; i < 3; i++) knock[i] = pct(knock[i], 95);
  } else {
    // The vertical speed still holds the impact here and is zeroed further down. More than one
    // earlier frame in the air is needed, so a single-frame loss of contact is silent.
    if (ACTwordRef(p, PLY_AIR / 4) == 0 && airBefore > 1) {
      SFXplaySE(0x2B);
      if (p->vel[2] < -8 * PX)
        for (uint32_t n = 1 + UTLrand(2); n > 0; n--) puff(p);
      // Reached only at the falling limit of 16 pixels or beyond: so hard a landing kills the
      // sideways motion.
      if (std::abs(int64_t(p->vel[2])) >= 16 * PX) p->vel[0] = p->vel[1] = 0;
      if (state(p) & PLY_HOP) {
        // A hop ends on landing, with five frames of lag in which walk gives no acceleration.
        state(p) &= ~(PLY_HOP | PLY_LUNGE);
        ACTwordRef(p, PLY_LAG / 4) = 5;
        ACTwordRef(p, PLY_SPEED / 4) = 4 * PX;
      }
    }
    for (int i = 0; i < 3; i++) knock[i] = pct(knock[i], 75);
    p->vel[2] = 0;
  }
  // The previous-hop bit sits just above the hop bit, so the shift copies one to the other. Walk
  // reads it in the next frame to tell a hop's first frame from the rest.
  state(p) = (state(p) & ~PLY_HOP_PREV) | ((state(p) & PLY_HOP) << 1);
}

// Put down or throw what is lifted; true when the rest of the actions are skipped.
bool putDownOrThrow(ActRecord* p, Frame& f) {
  // Needs a fresh press of either hand button and the lock of the lift run out.
  if (!(state(p) & PLY_LIFTING) || ACTwordRef(p, PLY_LOCK / 4) != 0 || !(padPressed & (PAD_HAND0 | PAD_HAND1))) return false;
  ActRecord* o = f.held;
  if (!o) return false;
  Fixed16 at[3];
  ahead(p, ACTwordRef(p, PLY_FACING / 4), at);
  int32_t tall = o->size[2] + 64;
  const int32_t box[3] = {15, 15, tall};
  uint32_t held = padHeld;
  if (!(held & PAD_DIRS)) {
    // There is room when the ground a tile ahead lies lower than the player's feet plus the load's
    // height and 64 pixels: for a load of 32, less than 96 above the feet.
    if (int64_t(MAPwallUnder(at, box, o)) < int64_t(p->pos[2]) + int64_t(tall) * PX) {
      state(p) = PLY_RELEASING;
      ACTwordRef(p, PLY_LAG / 4) = ACTwordRef(p, PLY_LOCK / 4) = ACTwordRef(p, PLY_ATTACK_ANIM / 4) = 24;
      p->vel[2] = 0;
      // Only the ground position changes; the load starts from its carried height.
      o->pos[0] = at[0], o->pos[1] = at[1];
      o->vel[0] = o->vel[1] = o->vel[2] = 0;
      release(p, f);
    }
    // True even without room, so that the press does not turn into an attack while the hands are
    // full.
    return true;
  }
  // The plain assignment drops every other state bit. The releasing state lasts until the lock
  // runs out, here 32 frames.
  state(p) = PLY_RELEASING;
  ACTwordRef(p, PLY_LAG / 4) = ACTwordRef(p, PLY_LOCK / 4) = ACTwordRef(p, PLY_ATTACK_ANIM / 4) = 32;
  Fixed16 vx = held & PAD_R ? 4 * PX : held & PAD_L ? -4 * PX : 0;
  Fixed16 vy = held & PAD_D ? 4 * PX : held & PAD_U ? -4 * PX : 0;
  // Thrown straight, the load leaves at 4 pixels a frame; on a diagonal at 3 on each axis. The
  // player is knocked back by the same amount.
  if (vx && vy) vx = pct(vx, 75), vy = pct(vy, 75);
  o->vel[0] = vx, o->vel[1] = vy, o->vel[2] = 4 * PX;
  p->vel[2] = 0;
  ACTwordRef(p, PLY_KNOCK / 4) = -vx, ACTwordRef(p, PLY_KNOCK / 4 + 1) = -vy;
  release(p, f);
  return true;
}

void actions(ActRecord* p, Frame& f) {
  uint32_t& st = state(p);
  // The guard lasts one frame and has to be raised again in each. Its old value moves to the bit
  // above, and PLYexec still sees last frame's guard when it decides the facing.
  st = (st & ~(PLY_GUARD | PLY_GUARD_PREV)) | ((st & PLY_GUARD) << 1);
  gv(GV_CONTROL) &= ~3;
  if ((st & PLY_LIFTING) && ACTwordRef(p, PLY_LOCK / 4) < 1 && f.held) {
    ActRecord* o = f.held;
    // 72 pixels clears the player's 64 by the 8 that moveBox allows for. Placing the load before
    // the stun and grab test keeps it with a player who cannot act.
    o->pos[0] = p->pos[0], o->pos[1] = p->pos[1], o->pos[2] = p->pos[2] + 72 * PX;
    ACTwordRef(o, PLY_EFFECTS / 4) |= 0x30;
    ACTwordRef(o, PLY_HOLDER / 4) = int32_t(ACTaddr(p));
    // A carried object must not stay a platform's passenger, or the platform would go on moving it
    // too.
    if (ActRecord* on = MAPplatformOf(o)) MAPremovePassenger(o, on);
  }
  if (ACTwordRef(p, PLY_GRAB / 4) != 0 || ACTwordRef(p, PLY_STUN / 4) > 0) return;

  if ((padPressed & PAD_HAND0) && ACTwordRef(p, PLY_AIR / 4) < 2 && !(st & (PLY_LIFTING | PLY_RELEASING))) {
    Fixed16 at[3];
    int facing = ACTwordRef(p, PLY_FACING / 4) & 3;
    ahead(p, facing, at);
    const int32_t box[3] = {16, 16, 48};
    clearHits(p);
    MAPhitScan(at, box, p, 4);
    eachHit(p, [&](ActRecord* t) {
      // One bit for each facing: facing 1 sets 0x2000000, a touch toward +x. Objects use it to
      // know which way they are pushed.
      t->contact |= 0x1000000u << facing;
      f.touched = true;
    });
    if (f.touched) return;
  }
  if (putDownOrThrow(p, f)) return;

  int32_t& ctl = gv(GV_CONTROL);
  // A charge of 90 or more keeps calling the attack after the button is let go, as long as this
  // hand's control bit is set. Otherwise the bit is cleared, and with both hands' bits gone the
  // charge is lost.
  if ((padHeld & PAD_HAND0) || (st & PLY_USE_HAND0) || (ACTwordRef(p, PLY_CHARGE / 4) >= 90 && (ctl & 4)))
    PLYattack(p, 0, f.command);
  else
    ctl &= ~4;
  if ((padHeld & PAD_HAND1) || (st & PLY_USE_HAND1) || (ACTwordRef(p, PLY_CHARGE / 4) >= 90 && (ctl & 8)))
    PLYattack(p, 1, f.command);
  else
    ctl &= ~8;
  if (!(ctl & 12)) ACTwordRef(p, PLY_CHARGE / 4) = 0;

  if ((padPressed & PAD_JUMP) || ((st & PLY_JUMP_BUFFER) && (padHeld & PAD_JUMP))) {
    // Being up to two frames off the ground still allows a jump, provided the player is not rising
    // and the ground is within 3 pixels.
    if (ACTwordRef(p, PLY_AIR / 4) < 3 && p->vel[2] < 1 && !((st & PLY_LIFTING) && ACTwordRef(p, PLY_LOCK / 4) >= 1)) {
      int32_t box[3];
      moveBox(p, f, box);
      Fixed16 g = MAPwallUnder(p->pos, box, f.held ? f.held : p);
      if (std::abs(int64_t(g) - p->pos[2]) < 3 * PX) {
        // Gravity of 0.75 is taken after each frame's move, so the rise adds up to 12 + 11.25 +
        // ... + 0.75 = 102 pixels when nothing stops it.
        p->vel[2] = 12 * PX;
        ACTwordRef(p, PLY_AIR / 4) = 1;
        st &= ~PLY_JUMP_BUFFER;
        SFXplaySE(0x2C);
      }
    } else if (padPressed & PAD_JUMP) {
      // A press that comes too early is remembered, and fires once a jump is allowed if the button
      // is still held.
      st |= PLY_JUMP_BUFFER;
    }
  }
}

void pickups(ActRecord* p) {
  clearHits(p);
  MAPhitScan(p->pos, p->size, p, 1);
  eachHit(p, [&](ActRecord* item) {
    // Only kinds in the 0x60 group whose own latched contact is new are taken, so an item that was
    // refused is not tried again on every frame of the same touch.
    if ((item->kind & 0xFFF000) != 0x60000 || !(item->contactNew & 1)) return;
    if (ITMcollect(item) != 0) {
      // A nonzero result means the item was not taken. It hops up and gets at least 240 frames of
      // life, so a refused item does not vanish at once.
      item->vel[2] = 8 * PX;
      if (ACTwordRef(item, ITM_LIFE) <= 240) ACTwordRef(item, ITM_LIFE) = 240;
      return;
    }
    const ItemRecord* rec = reinterpret_cast<const ItemRecord*>(item->stats);
    if (rec->flags & 4) {
      // Hand 1 is filled before hand 0, and when both are in use the item just stays in the bag.
      // The bag is searched because collecting has already moved it there.
      int hand = gv(GV_EQUIP_SLOTS + 1) == kEmpty ? 1 : gv(GV_EQUIP_SLOTS) == kEmpty ? 0 : -1;
      int found = hand < 0 ? -1 : ITMfindInBag(rec->code);
      if (found != -1) gv(GV_EQUIP_SLOTS + hand) = found;
    }
    ACTwordRef(item, ITM_PICKED) = -1;
  });
}

void menus(ActRecord* p, const Frame& f) {
  // No menu opens in the first frame after a freeze, during the cool-down, while lifting, or when
  // the same frame's press touched something.
  if ((gv(GV_SPECIAL) & (1 << 24)) || ACTwordRef(p, PLY_ACTIVE / 4) == 0 || f.touched || ACTwordRef(p, PLY_MENU_COOL / 4) != 0 ||
      (state(p) & PLY_LIFTING))
    return;
  // The ring menu needs the player on the ground; the main menu does not.
  if ((padPressed & PAD_RING) && ACTwordRef(p, PLY_AIR / 4) == 0) {
    if (ActRecord* m = UIringMenu()) {
      m->scrX = p->scrX;
      m->scrY = p->scrY - 64 * PX;
      m->depth = 0x7FFE0000;
      m->parent = ACTaddr(p);
    }
  } else if (padPressed & PAD_MENU) {
    UImainMenu();
  }
}

// The animation of the state word's selector u; -1 keeps the one running.
int chooseAnimation(ActRecord* p, Frame& f, uint32_t u) {
  bool ground = ACTwordRef(p, PLY_AIR / 4) < 3;
  // True once the attack's animation count has run out, which picks the second of its two
  // pictures.
  bool first = ACTwordRef(p, PLY_ATTACK_ANIM / 4) < 1;
  switch (u) {
    case 0: return ground ? 0 : 3;
    case 1: return ground ? 4 : 18;
    case 4: return ground ? 1 : 3;
    case 5: case 9: case 13: return ground ? 5 : 18;
    case 8: case 12: return ground ? 2 : 3;
    case 0x10: case 0x20: return 6;
    case 0x100: case 0x2000: return first ? 10 : 9;
    case 0x200: return first ? 12 : 11;
    case 0x300: case 0x400: return first ? 14 : 13;
    case 0x800: return first ? 16 : 15;
    case 0x4000: return first ? 14 : ground ? 17 : 19;
    case 0x8000: return ground ? 17 : 19;
    case PLY_LIFTING: {
      int anim;
      if (ACTwordRef(p, PLY_LOCK / 4) >= 1) anim = 22;
      else if (!ground) anim = 23;
      else if (std::abs(int64_t(p->vel[0])) < 0x4000 && std::abs(int64_t(p->vel[1])) < 0x4000) anim = 21;
      else {
        anim = 20;
        // Bobs the load by 0 to 10 pixels with the walk: next step 1 gives 10, step 2 gives 0. It
        // does not add up, because actions sets the height afresh.
        if (f.held) f.held->pos[2] += ((p->animNext + 4) % 6) * 2 * PX;
      }
      if (!f.held) state(p) = 0;
      return anim;
    }
    case PLY_RELEASING:
      // The player stands still until the lock ends, and only then does the state return to zero.
      p->vel[0] = p->vel[1] = 0;
      if (ACTwordRef(p, PLY_LOCK / 4) == 0) state(p) = 0;
      return 22;
    case PLY_DYING: return 24;
    default:
      UTLprint((p->scrX >> 16) - 40, p->scrY >> 16, "?");
      return -1;
  }
}

void stepAnimation(ActRecord* p, int anim) {
  // Restarts only when the animation changes. Turning round swaps the table but not the step, so a
  // walk goes on smoothly.
  if (anim != ACTwordRef(p, PLY_CUR_ANIM / 4)) p->animCtl = 1;
  ACTanimateChr(p, PLYanimTable(ACTwordRef(p, PLY_FACING / 4), anim), PLY_ANIM_WORDS);
  ACTwordRef(p, PLY_CUR_ANIM / 4) = anim;
}

void endOfFrame(ActRecord* p, Frame& f) {
  int32_t& grab = ACTwordRef(p, PLY_GRAB / 4);
  // A grab grows by one a frame and stops at 48, while PLYexec takes 8 off for each fresh
  // direction press. The player breaks free when it falls to zero.
  if (grab >= 1 && grab <= 47) grab++;
  if (ACTwordRef(p, PLY_INVULN / 4) > 0) ACTwordRef(p, PLY_INVULN / 4)--;
  int32_t& stun = ACTwordRef(p, PLY_STUN / 4);
  stun += stun > 0 ? -1 : stun < 0 ? 1 : 0;
  for (int w : {PLY_ATTACK_ANIM, PLY_LAG, PLY_LOCK})
    if (ACTwordRef(p, w / 4) > 0) ACTwordRef(p, w / 4)--;
  uint32_t& st = state(p);
  // The attack's kind lasts as long as the lock.
  if (ACTwordRef(p, PLY_LOCK / 4) == 0) st &= ~PLY_ATTACK_KIND;
  st = grab > 0 ? st | PLY_GRABBED : st & ~PLY_GRABBED;
  if (f.held) f.held->kind = f.heldKind;

  // Later lines win: attack over the plain state, then stun or grab, lifting or releasing, grab
  // alone, and dying over all. The lifting and grab lines also write the state itself, so walking
  // and guarding bits are lost there.
  uint32_t u = st & 0xFFFD;
  if (st & PLY_ATTACK_KIND) u = st & PLY_ATTACK_KIND;
  if (st & (PLY_STUNNED | PLY_GRABBED)) u = st & (PLY_STUNNED | PLY_GRABBED);
  // The reductions keep the dying bit: without it a player at 0 HP who holds
  // something would start dying again every frame and never die.
  if (st & (PLY_LIFTING | PLY_RELEASING)) u = st = (st & (PLY_LIFTING | PLY_RELEASING)) | (st & PLY_DYING);
  if (st & PLY_GRABBED) u = st = PLY_GRABBED | (st & PLY_DYING);
  if (st & PLY_DYING) u = PLY_DYING;
  int anim = chooseAnimation(p, f, u);
  stepAnimation(p, anim < 0 ? ACTwordRef(p, PLY_CUR_ANIM / 4) : anim);

  // Each frame flips the shake and takes a quarter off: 3 pixels, then -2.25, then 1.69, until it
  // is under a quarter of a pixel.
  for (int i = 0; i < 2; i++) p->shake[i] = zeroBelow(-pct(p->shake[i], 75), 0x4000);
}

// Runs during a freeze too. One effect is chosen, with bit 1 before 4 and 4 before 2, and the
// ground's tint shows only when none is set.
void drawEffects(ActRecord* p) {
  int32_t fx = ACTwordRef(p, PLY_EFFECTS / 4), inv = ACTwordRef(p, PLY_INVULN / 4);
  bool rich = gmEffectsLevel >= 2;
  auto use = [&](ActDrawFn fn, int32_t blend) {
    p->draw = SPCfuncId(fn);
    p->blend = blend;
  };
  if (fx & 1) {
    rich ? use(ACTdrawRnd, 255) : use(ACTdrawHalf, 0);
  } else if (fx & 4) {
    int64_t t = inv;
    // Fades out and back in as the count falls: 45 gives 255, 31 gives 31, 30 to 10 stay at 16, 9
    // gives 39 and 0 gives 255.
    use(ACTdrawAlpha, int32_t(t > 30 ? 16 * t - 465 : t < 10 ? 255 - 24 * t : 16));
    p->blendColor = 0xFF80FF;
  } else if (fx & 2) {
    rich ? use(ACTdrawRnd, 0xFFFF) : use(ACTdrawHalf, 0);
  } else if (mapGroundMode == 1) {
    // Attributes of 16 and above (where 256 - 16a would leave the levels) give the
    // white shape of 16.
    uint32_t a = uint32_t(ACTwordRef(p, kProbeAttr / 4));
    use(ACTdrawAlpha, a >= 16 ? 0 : 256 - 16 * int32_t(a));
    p->blendColor = a >= 16 ? 0xFFFFFF : 0x080808;
  } else {
    p->draw = 0;
  }
}

}  // namespace

// Equipment codes, death and contacts are handled before the freeze test, and the drawing after
// it, so a freeze stops only the middle part.
void PLYexec(ActRecord* p) {
  Frame f;
  p->scaleX = p->scaleY = PX;
  for (int i = 0; i < 4; i++) {
    const ItemRecord* r = ITMrecord(gv(GV_EQUIP_SLOTS + i));
    // Keeps variables 0 to 3 equal to the codes of the equipped items, with 0 for an empty slot.
    gv(i) = r ? int32_t(r->code) : 0;
  }
  uint32_t& st = state(p);
  if (!(st & PLY_NO_GAUGE)) {
    PLYcreateHud();
    gmFastForward = 0;
  } else {
    gmFastForward = (padHeld & 0x40) ? 1 : 0;
  }
  if (st & PLY_DISABLED) {
    // A disabled player has no box to hit or stand on, and skips its shadow and the contact words
    // as well.
    p->size[0] = p->size[1] = p->size[2] = 0;
    return;
  }
  p->size[0] = p->size[1] = 15, p->size[2] = 64;
  // Opposite directions cancel in the shared pad word itself, so the later steps that read it
  // never see both.
  if ((padHeld & (PAD_L | PAD_R)) == (PAD_L | PAD_R)) padHeld &= ~(PAD_L | PAD_R);
  if ((padHeld & (PAD_U | PAD_D)) == (PAD_U | PAD_D)) padHeld &= ~(PAD_U | PAD_D);
  if (gv(GV_HP) == 0) deathAndRevival(p);
  UTLprintHex8(0, 400, st);
  UTLprintHex8(0, 410, uint32_t(gv(GV_CONTROL)));
  UTLprintHex8(0, 420, uint32_t(ACTwordRef(p, PLY_CHARGE / 4)));
  p->contactNew = p->contact & ~p->contactOld;
  p->contactOld = p->contact;

  if (ACTwordRef(p, PLY_FREEZE / 4) > 0) ACTwordRef(p, PLY_FREEZE / 4)--;
  if (actFreezeMask || ACTwordRef(p, PLY_FREEZE / 4)) {
    // Counts up again from zero after a freeze, at the end of each frame. Actions and menus
    // therefore wait one frame, and the press that ended a freeze does not act here.
    ACTwordRef(p, PLY_ACTIVE / 4) = 0;
  } else {
    counters(p);
    f.held = lifted(p);
    bool dying = st & PLY_DYING;
    if (!dying) {
      int candidate = candidateFacing(p, padHeld);
      // Guarding, or an attack in progress, keeps the facing while the candidate still serves the
      // command match.
      if (!(st & PLY_GUARD) && ACTwordRef(p, PLY_LOCK / 4) == 0) ACTwordRef(p, PLY_FACING / 4) = candidate;
      if (padPressed & PAD_DIRS) {
        int32_t& grab = ACTwordRef(p, PLY_GRAB / 4);
        if (grab < 8) {
          grab = 0;
        } else {
          grab -= 8;
          p->shake[0] = 3 * PX;
        }
      }
      // Recorded after opposite keys are removed and before the match, so that this frame's keys
      // are part of the command.
      PADrecord(padHeld);
      f.command = PADmatchCommand(candidate);
      dash(p, candidate, f.command);
    }
    // The probe's attribute and level are used by both of the steps that follow it.
    terrainProbe(p, f);
    walk(p, f);
    moveAndFall(p, f);
    if (!(st & PLY_DYING)) pickups(p);
    if (!(st & PLY_DYING) && ACTwordRef(p, PLY_ACTIVE / 4) != 0) {
      actions(p, f);
      menus(p, f);
    }
    endOfFrame(p, f);
    if (ACTwordRef(p, PLY_ACTIVE / 4) < 16) ACTwordRef(p, PLY_ACTIVE / 4)++;
  }
  drawEffects(p);
  shadowOf(p);
  // Contacts set by others from here on are seen in the next frame.
  p->contact = 0;
}

namespace {

// A figure's animation by its mode's low byte; -1 keeps the one running.
int figureAnimation(const ActRecord* a, uint32_t mode) {
  auto below = [](Fixed16 v, Fixed16 limit) { return std::abs(int64_t(v)) < limit; };
  bool rest = below(a->vel[0], 0x8000) && below(a->vel[1], 0x8000);
  switch (mode) {
    case 0:
      if (*ACTword(const_cast<ActRecord*>(a), PLY_AIR / 4) >= 3) return 3;
      if (rest) return 0;
      return !below(a->vel[0], 0x28000) && !below(a->vel[1], 0x28000) ? 2 : 1;
    case 2: return rest ? 4 : 5;
    case 3: return 6;
    case 4: return 9;
    case 5: return 10;
    case 6: return 12;
    case 7: return 14;
    case 8: return 17;
    default: return mode >= 9 && mode <= 15 ? int(mode) - 9 + 24 : -1;
  }
}

}  // namespace

void PLYanimateFromScript(ActRecord* a, uint32_t addr) {
  uint32_t base = 0, size = 0;
  if (!addr || !SPCregion(addr, &base, &size)) return;
  // Only the words between the address and the end of its region are handed on, which bounds a
  // table that lacks its end mark.
  uint32_t words = (base + size - addr) / 4;
  const uint8_t* host = SPCpeek(addr, words * 4);
  if (host && words) ACTanimate(a, reinterpret_cast<const uint32_t*>(host), words);
}

void PLYscriptExec(ActRecord* a) {
  if (!ACTisFrozen(a)) {
    if (a->pc) {
      uint32_t serial = ACTserial(a);
      GSQstep(a);
      // The script may have deleted the figure and its record may already serve another actor, so
      // a changed serial means it must not be touched.
      if (ACTserial(a) != serial) return;
    }
    // The ground is taken before the move and the speed is added directly, so walls do not stop a
    // scripted figure. New ground height counts from the next frame.
    Fixed16 g = MAPwallUnder(a->pos, a->size, a);
    for (int i = 0; i < 3; i++) a->pos[i] = wrapAdd(a->pos[i], a->vel[i]);
    if (a->pos[2] > g) {
      a->vel[2] = fall(a->vel[2]);
      ACTwordRef(a, PLY_AIR / 4)++;
    } else {
      a->pos[2] = g;
      if (std::abs(int64_t(a->vel[2])) >= 12 * PX) a->vel[0] = a->vel[1] = 0;
      ACTwordRef(a, PLY_AIR / 4) = 0;
      a->vel[2] = 0;
    }
    int32_t m = ACTwordRef(a, PLY_ANIM_MODE / 4);
    // Bit 0x100 keeps the facing the script has set, as does mode -1. Otherwise the figure faces
    // its motion, with y winning over x and no motion changing nothing.
    if (m != -1 && !(m & 0x100)) {
      int32_t& facing = ACTwordRef(a, PLY_FACING / 4);
      if (a->vel[0] > 0) facing = 1;
      else if (a->vel[0] < 0) facing = 3;
      if (a->vel[1] > 0) facing = 2;
      else if (a->vel[1] < 0) facing = 0;
    }
    if (m == -1) {
      // In this mode the hit word holds the script address of the figure's own animation table.
      PLYanimateFromScript(a, a->hitInfo);
      ACTwordRef(a, PLY_CUR_ANIM / 4) = 0;
    } else {
      int anim = figureAnimation(a, uint32_t(m) & 0xFF);
      if (anim < 0) anim = ACTwordRef(a, PLY_CUR_ANIM / 4);
      if (anim != ACTwordRef(a, PLY_CUR_ANIM / 4)) a->animCtl = 1;
      // A nonzero state word leaves the picture as it is, though the chosen animation is still
      // remembered.
      if (ACTwordRef(a, PLY_STATE / 4) == 0) ACTanimateChr(a, PLYanimTable(ACTwordRef(a, PLY_FACING / 4), anim), PLY_ANIM_WORDS);
      ACTwordRef(a, PLY_CUR_ANIM / 4) = anim;
    }
  }
  // Applied even when frozen. Values other than 0 and 1 leave the draw function as it was set
  // elsewhere.
  int32_t drawChoice = ACTwordRef(a, PLY_FIG_DRAW / 4);
  if (drawChoice == 1) {
    a->draw = SPCfuncId(ACTdrawAlpha);
    a->blend = 128;
    a->blendColor = 0x080810;
  } else if (drawChoice == 0) {
    a->draw = 0;
  }
  shadowOf(a);
}
