/*
 * Runs the frames of four block kinds: plain, stacking, sliding and spring. An unstacked block
 * updates its contact bits, skips to drawing when frozen, steps its script, then does its own
 * physics or state change and ends in finish, which draws and sets the contact word for the next
 * frame. The script and the code here steer each other through the object words, such as
 * direction, options and state. Velocity is worked out at the end of a physics step, so the move
 * that uses it comes one frame later. A block that has stacked leaves this path: it drops its
 * collision box and from then on copies its base's position.
 */
#include "fernel2/field/objblk.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/field/obj.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
// The mask drops the top four bits, where GMK_SOLID lives, and the low byte, so a base matches
// whether or not it is solid at the moment.
constexpr uint32_t STACK_BASE = 0x30200;  // kind & 0x0FFFFF00 of a base to stack on
constexpr int GMK_BASE_SERIAL = 680;      // the base's record serial when it was stacked on
// Entry 0 is no movement, so direction 0 can be looked up like the others; a direction above 4
// must be rejected before indexing.
constexpr int kUnit[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // by direction 0-4

uint32_t options(ActRecord* a) { return uint32_t(ACTwordRef(a, GMK_OPTIONS / 4)); }
// Adds as unsigned so that an overflow wraps around instead of being undefined behaviour.
Fixed16 add(Fixed16 a, Fixed16 b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

// The cels of kinds 0-39: 2 x kind up to 24, then 49-54 and 56-62 by twos.
constexpr uint8_t kTileCel[GMK_BLOCK_KINDS] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26,
                                               28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 49, 50, 51,
                                               52, 53, 54, 56, 58, 60, 62, 0,  0,  0,  0,  0};
// Agrees with kTileCel up to kind 28, then leaves out cels 53 and 58: kind 29 is 54 here and 53
// there. Kinds from 33 on show cel 0.
constexpr uint8_t kStackCel[GMK_BLOCK_KINDS] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26,
                                                28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 49, 50, 51,
                                                52, 54, 56, 60, 62, 0,  0,  0,  0,  0,  0,  0};
constexpr uint8_t kClassOf[35] = {0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, 7, 7, 1, 1,
                                  1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 3, 8, 0, 0, 0, 0};
// hw and hd are half extents and h the full height, in whole pixels; they are multiplied by PX
// where a position is computed.
struct BlockClass {
  int32_t hw, hd, h, upperMode, upperH;
};
// Indexed by kClassOf. Kind 21 is class 2: a box 128 high with upper mode 2 and upper height 32,
// so its upper sprite is drawn at y - 16, z + 96.
constexpr BlockClass kClasses[10] = {{15, 15, 32, 0, 16}, {31, 31, 64, 0, 32}, {31, 15, 128, 2, 32},
                                     {31, 15, 64, 1, 0},  {31, 15, 96, 1, 0},  {31, 15, 192, 1, 0},
                                     {47, 15, 64, 1, 0},  {15, 15, 64, 1, 0},  {31, 15, 64, 1, 0},
                                     {15, 15, 48, 0, 16}};

// Address words can outlast the actor they name, so they are turned into pointers here and give
// null once the actor is no longer live.
ActRecord* live(uint32_t addr) {
  auto* r = static_cast<ActRecord*>(ACTrecord(addr));
  return r && ACTisLive(r) ? r : nullptr;
}

uint32_t blockKind(ActRecord* a) { return uint32_t(ACTwordRef(a, GMK_BLOCK_KIND / 4)); }

// The extra sprites and the end of the frame, also for a frozen block.
void finish(ActRecord* a, uint32_t contact = 0) {
  // The contact value passed in is what GMKcontactBits reads next frame, so an event raised now
  // reaches the script then, as a new bit if it was not already set the frame before.
  GMKextraSprites(a);
  a->contact = contact;
}

// The player is pushed out of the block, or the block out of the walls without one.
void pushOutPlayer(ActRecord* a) {
  if (ActRecord* p = PLYfind()) MAPpushOut(p->pos, p->size, p);
  else MAPpushOut(a->pos, a->size, a);
}

// A conveyor cell under the object (terrain mode 3) drives it: the carry move it adds.
void conveyor(ActRecord* a, Fixed16* out) {
  out[0] = out[1] = out[2] = 0;
  Fixed16 x = a->pos[0], y = a->pos[1];
  Fixed16 hw = a->size[0] * PX, hd = a->size[1] * PX;
  Fixed16 g = MAPwallUnder(a->pos, a->size, a);
  // The middle of the box's footprint is tried first, then the middles of its four edges. A point
  // counts only when its height equals the surface the object rests on, so a neighbouring cell of
  // another height does not drive it.
  int32_t attr = MAPattrAt(x, y - hd);
  bool found = MAPheightAt(x, y - hd) == g;
  if (!found) {
    const Fixed16 probes[4][2] = {{x, y - 2 * hd}, {x, y}, {x - hw, y - hd}, {x + hw, y - hd}};
    for (const auto& p : probes)
      if (MAPheightAt(p[0], p[1]) == g) {
        attr = MAPattrAt(p[0], p[1]), found = true;
        break;
      }
  }
  // The airborne count is still last frame's here, as the moves come later. Up to two moves a
  // frame can count, so 1 still passes.
  if (!found || mapGroundMode != 3 || ACTwordRef(a, GMK_AIR / 4) > 1) return;
  int dir = attr & 7;
  if (dir < 1 || dir > 4) return;
  // Bits 0-2 are the direction and bits 3-4 the speed less one: 0x0A gives direction 2 and speed
  // 2, a move of 2 pixels towards +x.
  Fixed16 speed = ((attr >> 3 & 3) + 1) * PX;
  out[0] = kUnit[dir][0] * speed, out[1] = kUnit[dir][1] * speed;
}

// The wind push once, then cleared.
void windMove(ActRecord* a) {
  Fixed16 v[3] = {ACTwordRef(a, GMK_WIND / 4), ACTwordRef(a, GMK_WIND / 4 + 1), ACTwordRef(a, GMK_WIND / 4 + 2)};
  MAPmoveLoose(a->pos, v, a->size, a);
  // Wind objects must write the push again for each frame it should act; without the clearing one
  // push would go on forever.
  ACTwordRef(a, GMK_WIND / 4) = ACTwordRef(a, GMK_WIND / 4 + 1) = ACTwordRef(a, GMK_WIND / 4 + 2) = 0;
}

// Debug display: values in hexadecimal beside the block, one a line.
void debugValues(ActRecord* a, const uint32_t* v, int n) {
  int32_t x = (a->scrX >> 16) + 16, y = a->scrY >> 16;
  for (int i = 0; i < n; i++) UTLprintHex8(x, y + 10 * i, v[i]);
}

// ---- plain blocks -------------------------------------------------------------------

void blockPhysics(ActRecord* a) {
  GmkKept k;
  GMKkeep(a, &k);
  GMKmoveCarry(a, MAPmoveLoose);
  GMKmoveVel(a, MAPmoveLoose);
  GMKdisplacement(a, k);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  GMKplatform(a, kept);
  // Needs the displacement computed above. The pushing out comes after block, passengers and
  // player have all moved, so it works on their final positions.
  MAPmovePassengers(a);
  MAPcarryPlayer(a);
  pushOutPlayer(a);
  // The new fall speed is first used by the next frame's velocity move.
  if (options(a) & GMK_OPT_GRAVITY) GMKgravity(a, ACTwordRef(a, GMK_GRAVITY / 4));
}

// ---- stacking blocks ----------------------------------------------------------------

// The base a stacked block follows while it is the actor it stacked on; null when it
// is gone (the block then stays where it last was).
ActRecord* stackBase(ActRecord* a) {
  ActRecord* b = live(uint32_t(ACTwordRef(a, GMK_BASE / 4)));
  // A record can be taken by a new actor at the same address, so being live is not enough; the
  // serial saved by stackOnto must match as well.
  return b && ACTserial(b) == uint32_t(ACTwordRef(a, GMK_BASE_SERIAL / 4)) ? b : nullptr;
}

// Merges the block into the base's box. The base grows by the block's height, and the block's
// size[2] becomes its offset above the base: two 32-pixel blocks give a base 64 high and an offset
// of 32, and a third gets offset 64. The block keeps no box or kind of its own, so the base alone
// collides for the stack. The stack count adds the block itself and whatever was stacked on it.
void stackOnto(ActRecord* a, ActRecord* base) {
  ACTwordRef(a, GMK_BASE / 4) = int32_t(ACTaddr(base));
  ACTwordRef(a, GMK_BASE_SERIAL / 4) = int32_t(ACTserial(base));
  int32_t old = base->size[2];
  base->size[2] = int32_t(uint32_t(old) + uint32_t(a->size[2]));
  a->size[2] = old;
  a->kind = 0, a->vulnMask = 0, a->size[0] = a->size[1] = 0;
  ACTwordRef(base, GMK_STACK_COUNT / 4) = int32_t(uint32_t(ACTwordRef(base, GMK_STACK_COUNT / 4)) + uint32_t(ACTwordRef(a, GMK_STACK_COUNT / 4)) + 1);
  ACTwordRef(a, GMK_STACK_COUNT / 4) = 0;
  base->vulnMask &= ~0x800u;
}

// The platform step of a stacking block: a moving platform is ridden only when the
// block already stood on it; a stack base takes the block for good.
void stackPlatform(ActRecord* a, const Fixed16* keptCarry) {
  // Read before the search, which is handed the address of a->platform.
  ActRecord* was = MAPplatformOf(a);
  ActRecord* p = MAPfindPlatform(a->pos, a->size, a, &a->platform);
  bool still = p && ACTwordRef(p, GMK_DISP / 4) == 0 && ACTwordRef(p, GMK_DISP / 4 + 1) == 0 && ACTwordRef(p, GMK_DISP / 4 + 2) == 0;
  // A moving platform the block was not already on is treated as no platform at all, so a block
  // neither starts riding it nor stacks on it.
  if (p && !still && p != was) p = nullptr;
  if (!p) {
    for (int i = 0; i < 3; i++) ACTwordRef(a, GMK_CARRY / 4 + i) = keptCarry[i];
    if (was) MAPremovePassenger(a, was);
    a->platform = 0;
    return;
  }
  if ((p->kind & 0x0FFFFF00) == STACK_BASE) {
    // The passenger link is dropped first, because a stacked block follows its base through
    // GMK_BASE and must not be carried a second time.
    if (was) MAPremovePassenger(a, was);
    a->platform = 0;
    stackOnto(a, p);
    return;
  }
  MAPaddPassenger(a, p);
  p->contact |= 2;
  for (int i = 0; i < 3; i++) ACTwordRef(a, GMK_CARRY / 4 + i) = add(ACTwordRef(p, GMK_DISP / 4 + i), keptCarry[i]);
}

void stackPushProbe(ActRecord* a) {
  uint32_t dir = uint32_t(ACTwordRef(a, GMK_DIR / 4));
  if (dir == 0) {
    a->vel[0] = a->vel[1] = 0;
    return;
  }
  if (dir > 4) return;
  // Looks 4 pixels ahead, one frame's push. Ground there higher than the block's foot is an
  // obstacle: the push ends before GMKmoveVel runs, and step 8 keeps stackPushMotion from starting
  // it again.
  Fixed16 ahead[3] = {add(a->pos[0], kUnit[dir][0] * 4 * PX), add(a->pos[1], kUnit[dir][1] * 4 * PX), a->pos[2]};
  if (MAPgroundUnder(ahead, a->size, a) > a->pos[2]) {
    a->vel[0] = a->vel[1] = 0;
    ACTwordRef(a, GMK_TIMER / 4) = 0;
    ACTwordRef(a, GMK_PUSH_STEP / 4) = 8;
  }
}

void stackPushMotion(ActRecord* a) {
  uint32_t dir = uint32_t(ACTwordRef(a, GMK_DIR / 4));
  int32_t& step = ACTwordRef(a, GMK_PUSH_STEP / 4);
  // Steps 0-7 each set a speed of 4 pixels, so a full push covers 8 x 4 = 32 pixels. While
  // GMK_KEEP_PUSH is set the step does not advance and the push goes on.
  if (step > 7 || dir > 4) {
    a->vel[0] = a->vel[1] = 0;
  } else {
    a->vel[0] = kUnit[dir][0] * 4 * PX, a->vel[1] = kUnit[dir][1] * 4 * PX;
  }
  if (ACTwordRef(a, GMK_KEEP_PUSH / 4) == 0 && step < 8) step++;
}

void stackStartPush(ActRecord* a) {
  // Tests contactNew, so a contact that is merely held does not restart the push. A direction is
  // taken only when exactly one side bit is set.
  if (!(a->contactNew & 0x800)) return;
  switch (a->contactNew & 0x0F000000) {
    case 0x1000000: ACTwordRef(a, GMK_DIR / 4) = 1; break;
    case 0x2000000: ACTwordRef(a, GMK_DIR / 4) = 2; break;
    case 0x4000000: ACTwordRef(a, GMK_DIR / 4) = 3; break;
    case 0x8000000: ACTwordRef(a, GMK_DIR / 4) = 4; break;
    default: break;
  }
  ACTwordRef(a, GMK_PUSH_STEP / 4) = 0;
}

void stackPhysics(ActRecord* a) {
  GmkKept k;
  GMKkeep(a, &k);
  Fixed16 belt[3];
  conveyor(a, belt);
  GMKmoveCarry(a, MAPmoveLoose, false, belt);
  // Saved because windMove clears the word, and the base's displacement needs it below.
  Fixed16 windZ = ACTwordRef(a, GMK_WIND / 4 + 2);
  windMove(a);
  stackPushProbe(a);
  GMKmoveVel(a, MAPmoveLoose);
  GMKdisplacement(a, k);
  // A base carries what stands on it up and down with the wind.
  if ((a->kind & 0x0FFFFF00) == STACK_BASE) ACTwordRef(a, GMK_DISP / 4 + 2) = add(ACTwordRef(a, GMK_DISP / 4 + 2), windZ);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  MAPcarryPlayer(a);
  stackPlatform(a, kept);
  // Its size and kind are already given up, so push and gravity must not run on it.
  if (ACTwordRef(a, GMK_BASE / 4)) return;  // stacked this frame: it only follows its base now
  stackPushMotion(a);
  GMKgravity(a, GMK_FALL_STEP);
}

// ---- sliding blocks -----------------------------------------------------------------

constexpr uint32_t EVENT_HIT = 0x310;

// Values under one pixel become 0, so repeated halving comes to a real stop instead of creeping on
// by fractions.
Fixed16 truncateSmall(int64_t v) { return std::llabs(v) < PX ? 0 : Fixed16(v); }

// The hits of a sliding block on what it slides into (never the player).
uint32_t slideHits(ActRecord* a) {
  MAPhitScan(a->pos, a->size, a, 0x10);
  ActRecord* hits[6];
  int n = GMKtakeHits6(a, hits);
  uint32_t events = 0;
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    // Checked again for each target, since ATKcall on an earlier one may have deleted it.
    if (!ACTisLive(t) || !ATKcounts(t)) continue;
    t->contact |= 0x0F000000;
    Fixed16 c[3];
    ACTboxCentre(a->pos, a->size, t->pos, t->size, c);
    EFFsparkBurst(c, 1, 0);
    if (t->onDamage) {
      t->result = 0x0F000010;
      // A draw of 0 gives 17, 16 gives 20 and 31 gives 22, the division dropping the remainder.
      t->power = int32_t((int64_t(UTLrand(32)) + 112) * 20 / 128);
      ATKcall(t);
      events |= EVENT_HIT;
    }
  }
  return events;
}

uint32_t slidePhysics(ActRecord* a) {
  uint32_t events = 0, opt = options(a);
  bool sliding = (opt & GMK_OPT_SLIDING) && !(opt & GMK_OPT_WEIGHTLESS);
  GmkKept k;
  GMKkeep(a, &k);
  Fixed16 belt[3];
  conveyor(a, belt);
  GMKmoveCarry(a, MAPmoveLoose, false, belt);
  // Where the block would end up unobstructed, taken after the carry and belt move so that only
  // its own velocity and knock-back are compared. Ending anywhere else means something stopped it,
  // which counts as a hit only in the air.
  Fixed16 target[2] = {add(add(a->pos[0], a->vel[0]), ACTwordRef(a, GMK_KNOCK / 4)),
                       add(add(a->pos[1], a->vel[1]), ACTwordRef(a, GMK_KNOCK / 4 + 1))};
  GMKmoveVel(a, MAPmoveLoose);
  bool blocked = a->pos[0] != target[0] || a->pos[1] != target[1];
  if (sliding && blocked && a->pos[2] > MAPgroundUnder(a->pos, a->size, a)) events |= EVENT_HIT;
  // Comes before GMKdisplacement so that passengers share the wind's push too.
  windMove(a);
  GMKdisplacement(a, k);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  GMKplatform(a, kept);
  MAPcarryPlayer(a);
  // Landing and sliding instead of plain gravity.
  if (a->pos[2] <= MAPgroundUnder(a->pos, a->size, a)) {
    if (a->vel[2] < -12 * PX && !(opt & GMK_OPT_SILENT)) events |= EVENT_HIT;
    // Bounces with a quarter of the fall speed: -16.0 comes back as 4.0, while -3.0 would give
    // 0.75 and is cut to 0.
    a->vel[2] = truncateSmall(-int64_t(a->vel[2]) / 4);
    if (opt & GMK_OPT_SLIDING) {
      // Each frame on the ground halves the slide: 3.0, 1.5, then 0. Once all three speeds are 0
      // the sliding option is cleared, which also ends the hits.
      a->vel[0] = truncateSmall(int64_t(a->vel[0]) * 50 / 100);
      a->vel[1] = truncateSmall(int64_t(a->vel[1]) * 50 / 100);
      if (!a->vel[0] && !a->vel[1] && !a->vel[2]) ACTwordRef(a, GMK_OPTIONS / 4) = int32_t(opt & ~GMK_OPT_SLIDING);
    }
  } else if (!(opt & GMK_OPT_WEIGHTLESS)) {
    // Computed in 64 bits so that a large gravity word cannot overflow before the limit is
    // applied.
    a->vel[2] = Fixed16(std::max<int64_t>(int64_t(a->vel[2]) - ACTwordRef(a, GMK_GRAVITY / 4), GMK_FALL_LIMIT));
  }
  return events;
}

bool hasPassengers(const ActRecord* a) {
  for (uint32_t w : a->kindWords)
    if (w) return true;
  return false;
}

}  // namespace

uint32_t GMKtileCel(uint32_t kind) { return kind < GMK_BLOCK_KINDS ? kTileCel[kind] : 0; }
uint32_t GMKstackCel(uint32_t kind) { return kind < GMK_BLOCK_KINDS ? kStackCel[kind] : 0; }
// Kinds past the end of the table fall back to class 0, the plain 32-pixel block.
int GMKsizeClass(uint32_t kind) { return kind < sizeof kClassOf ? kClassOf[kind] : 0; }

void GMKsetBlockClass(ActRecord* a, uint32_t kind) {
  const BlockClass& c = kClasses[GMKsizeClass(kind)];
  a->size[0] = c.hw, a->size[1] = c.hd, a->size[2] = c.h;
  ACTwordRef(a, GMK_UPPER_MODE / 4) = c.upperMode;
  ACTwordRef(a, GMK_UPPER_H / 4) = c.upperH;
}

void GMKblock(ActRecord* a) {
  GMKcontactBits(a);
  GMKsolidity(a, 608);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    bool still = options(a) & GMK_OPT_STILL;
    // blockPhysics moves the passengers itself, so only a still block does it below; the slots are
    // cleared either way, for the passengers to refill.
    if (!still) blockPhysics(a);
    // A moving block has moved its passengers already.
    if (still) MAPmovePassengers(a);
    GMKclearPassengers(a);
  }
  a->chr = GMK_TILE_CHR + GMKtileCel(blockKind(a));
  finish(a);
}

void GMKstackBlock(ActRecord* a) {
  a->chr = GMK_TILE_CHR + GMKstackCel(blockKind(a));
  // Handled before GMKsolidity, which would make the block solid again. The base word is never
  // cleared here, so the block stays a mere picture even after its base is gone.
  if (ACTwordRef(a, GMK_BASE / 4)) {
    // Stacked for good: it follows its base and only draws.
    a->kind = 0;
    if (ActRecord* b = stackBase(a)) {
      a->pos[0] = b->pos[0], a->pos[1] = b->pos[1];
      a->pos[2] = add(b->pos[2], a->size[2] * PX);
    }
    finish(a);
    return;
  }
  GMKcontactBits(a);
  GMKsolidity(a, 528);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    stackStartPush(a);
    stackPhysics(a);
    uint32_t kinds[1 + MAP_PASSENGERS] = {a->kind};
    int n = 1;
    for (uint32_t w : a->kindWords)
      if (ActRecord* p = live(w)) kinds[n++] = p->kind;
    debugValues(a, kinds, n);
    // A block stacked this frame is skipped because its size[2] is now an offset, no longer the
    // height its passengers would be placed by.
    if (!ACTwordRef(a, GMK_BASE / 4)) GMKpassengers(a);
  }
  finish(a);
}

void GMKslideBlock(ActRecord* a) {
  GMKcontactBits(a);
  GMKsolidity(a, 608);
  if (GMKfrozen(a)) return finish(a);
  // Read before the script runs, as the script may delete the block and the holder must still be
  // found afterwards.
  uint32_t holder = uint32_t(ACTwordRef(a, GMK_HOLDER / 4));
  if (!GMKscript(a)) {
    // Deleted while held: the holder lets go.
    if (ActRecord* h = live(holder)) {
      ACTwordRef(h, PLY_STATE / 4) = int32_t(uint32_t(ACTwordRef(h, PLY_STATE / 4)) & ~PLY_LIFTING);
      ACTwordRef(h, PLY_LIFTED / 4) = 0;
    }
    return;
  }
  uint32_t events = 0;
  if (!(options(a) & GMK_OPT_STILL)) events |= slidePhysics(a);
  // Read again because slidePhysics may have ended the slide; a block that came to rest this frame
  // hits nothing.
  uint32_t opt = options(a);
  if ((opt & GMK_OPT_SLIDING) && !(opt & GMK_OPT_WEIGHTLESS)) events |= slideHits(a);
  a->chr = GMK_TILE_CHR + GMKtileCel(blockKind(a));
  // Must be tested before GMKpassengers, which empties the slots.
  if (hasPassengers(a)) events |= 2;
  GMKpassengers(a);
  const uint32_t shown[3] = {a->kind, uint32_t(MAPgroundUnder(a->pos, a->size, a)), a->contact};
  debugValues(a, shown, 3);
  finish(a, events);
}

// Does without GMKsolidity because the state decides: 0 is at rest and not solid, 1 launches, 2 is
// extended and turns solid. Only the step from 1 to 2 is made here; entering state 1 or returning
// to 0 takes a write to the state word from elsewhere, such as the script.
void GMKspringBlock(ActRecord* a) {
  GMKcontactBits(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    int32_t& counter = ACTwordRef(a, GMK_COUNTER / 4);
    switch (ACTwordRef(a, GMK_STATE / 4)) {
      case 0:
        a->kind &= ~GMK_SOLID;
        a->vulnMask &= ~0x400u;
        counter = 0;
        break;
      case 1: {
        if (ActRecord* p = PLYfind(); p && MAPboxOverlap(a->pos, a->size, p->pos, p->size)) {
          // Sets the upward speed outright and drops the sideways knock-back, whatever the player
          // was doing before.
          p->vel[2] = 24 * PX;
          ACTwordRef(p, PLY_KNOCK / 4) = ACTwordRef(p, PLY_KNOCK / 4 + 1) = 0;
        }
        MAPhitScan(a->pos, a->size, a, -1);
        ActRecord* hits[6];
        int n = GMKtakeHits6(a, hits);
        for (int i = 0; i < n; i++) {
          ActRecord* t = hits[i];
          if (!ATKcounts(t)) continue;
          t->vel[2] = 24 * PX;
          ACTwordRef(t, GMK_KNOCK / 4) = ACTwordRef(t, GMK_KNOCK / 4 + 1) = 0;
          // A bomb on the spring is sent up anew: its fuse and bounces start again.
          if ((t->kind & 0xFFFFFF) == 0x70002) ACTwordRef(t, 524 / 4) = ACTwordRef(t, 536 / 4) = ACTwordRef(t, 528 / 4) = 0;
        }
        // State 1 lasts two frames, counter 0 and then 1, and launches on both.
        if (counter >= 1) ACTwordRef(a, GMK_STATE / 4) = 2, counter = 0;
        else counter++;
        break;
      }
      case 2:
        if (counter < 255) counter++;
        // Turns solid on the second frame of state 2, which gives what was launched time to rise
        // out of the box first.
        if (counter >= 2) {
          a->kind |= GMK_SOLID;
          a->vulnMask |= 0x400;
        }
        break;
      default: break;
    }
    // The spring runs no physics step, so it must not remain listed as another object's passenger.
    GMKleavePlatform(a);
    GMKpassengers(a);
  }
  uint32_t kind = blockKind(a);
  // The picture of the next kind serves as the extended spring in the states other than 0.
  a->chr = GMK_TILE_CHR + GMKtileCel(ACTwordRef(a, GMK_STATE / 4) == 0 ? kind : kind + 1);
  finish(a);
}
