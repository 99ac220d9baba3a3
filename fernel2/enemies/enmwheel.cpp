/*
 * Moves eight solid blocks round a closed loop and lets them release items or bombs on the way.
 * ENMblockWheel makes an undrawn hub and its blocks, giving each block a link to the hub and a
 * ring number. The hub's handler advances one shared phase and eases its speed toward the target
 * of its class. Each block derives its own point from that phase through ENMwheelLoopPoint, moves
 * there, takes its passengers along and then redraws its top and shadow.
 */
#include "fernel2/enemies/enmwheel.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int BLOCKS = 8;
constexpr uint32_t SHEET = 16u << 16, BLOCK_CEL = 544, TOP_CEL = 545;
constexpr uint32_t SOLID = 0x30000000;
constexpr uint32_t POTION = 0x802, GOLD = 0x902;
constexpr int SMOKE_KIND = 74, ITEM_AMOUNT = 164, BOMB_STATE = 131;

// Target speed and step a frame of the speed classes.
struct SpeedClass {
  int32_t target, step;
};
constexpr SpeedClass CLASSES[3] = {{0, 0x10000}, {0x4000, 0x200}, {0xC000, 0x800}};

// A stored address can outlive its block and its record can be reused, so the record counts only
// while it is live, runs the block handler and names this hub as parent.
ActRecord* blockOf(ActRecord* hub, int k) {
  const uint32_t addr = uint32_t(ACTwordRef(hub, WHEEL_BLOCKS + k));
  auto* b = addr ? static_cast<ActRecord*>(ACTrecord(addr)) : nullptr;
  if (!b || !ACTisLive(b) || b->exec != SPCfuncId(ENMwheelBlockExec) || b->parent != ACTaddr(hub)) return nullptr;
  return b;
}

void removeBlocks(ActRecord* hub) {
  for (int k = 0; k < BLOCKS; k++) {
    if (ActRecord* b = blockOf(hub, k)) ACTdelete(b);
    ACTwordRef(hub, WHEEL_BLOCKS + k) = 0;
  }
}

// The release chance: the creator's percentage in three bands; 200 without a creator.
uint32_t threshold(ActRecord* hub) {
  ActRecord* creator = ENMfollowed(hub, WHEEL_CREATOR);
  const int32_t pct = creator ? ACTwordRef(creator, WHEEL_CREATOR_PERCENT) : 0;
  // A draw from 0 to 255 below this gives an item, otherwise a bomb: 200 is about 78% items, 160
  // is 62.5% and 120 about 47%.
  return pct < 50 ? 200 : pct < 80 ? 160 : 120;
}

// An item (mostly a potion, gold while MP runs low) or a live bomb, and smoke.
void release(ActRecord* block, ActRecord* hub) {
  ActRecord* made;
  if (UTLrand(256) < threshold(hub)) {
    // Gold needs MP below an eighth of the maximum and also a one in four draw. With a maximum of
    // 80, 10 MP always gives a potion.
    const bool potion = gsqGame.vars[GV_MP] >= gsqGame.vars[GV_MAX_MP] / 8 || UTLrand(4) != 0;
    const int32_t amount = potion ? 2 + int32_t(UTLrand(2)) : 4 + int32_t(UTLrand(4));
    made = ITMdrop(potion ? POTION : GOLD);
    if (made) ACTwordRef(made, ITEM_AMOUNT) = amount;
  } else {
    made = ATKbomb();
    if (made) {
      ACTwordRef(made, BOMB_STATE) = 1;  // lying, its fuse burning
      // The item record is laid over the bomb's own stats, so it lives as long as the bomb does.
      auto* carried = reinterpret_cast<ItemRecord*>(&made->stats[0]);
      ITMdecode(POTION, carried);
      ATKsetRecord(made, carried);
    }
  }
  const Fixed16 at[3] = {block->pos[0], block->pos[1] - 24 * PX, block->pos[2] + 64 * PX};
  // When nothing could be made, the smoke below still appears at this place.
  if (made)
    for (int k = 0; k < 3; k++) made->pos[k] = at[k], made->vel[k] = 0;
  const int puffs = 2 + int(UTLrand(3));
  for (int i = 0; i < puffs; i++) {
    ActRecord* s = EFFsmoke();
    if (!s) continue;
    s->chr = ChrNo(37u << 16 | 96);
    ACTwordRef(s, SMOKE_KIND) = 9;
    ACTwordRef(s, ENM_MODE_TIMER) = int32_t(UTLrand(8));
    for (int k = 0; k < 3; k++) s->pos[k] = at[k];
    // Sideways speeds run from -1 to just under 1 px a frame.
    s->vel[0] = 2 * int32_t(UTLrand(0x10000)) - 0x10000;
    s->vel[1] = 2 * int32_t(UTLrand(0x10000)) - 0x10000;
    s->vel[2] = int32_t(UTLrand(0x10000)) / 2;
  }
}

// On a level run with its timer out: a release from an empty block (about half of the
// empty ones count as occupied), a later try from an occupied one.
void dropTimer(ActRecord* block, ActRecord* hub) {
  int32_t& timer = ACTwordRef(block, WHEEL_DROP);
  if (timer > 0) timer--;
  // The vertical velocity is still the one from before this frame's move. On a slope the timer
  // waits at 0 until the block runs level.
  if (timer != 0 || block->vel[2] != 0) return;
  bool empty = true;
  for (uint32_t w : block->kindWords) empty &= w == 0;
  if (empty && (UTLrand(65535) & 0x400)) empty = false;
  if (!empty) {
    timer = 300 + int32_t(UTLrand(150));
    return;
  }
  release(block, hub);
  timer = 900 + int32_t(UTLrand(900));
}

// The block's look: its cel, a top sprite for the frame and a shadow when high enough.
void display(ActRecord* block) {
  block->chr = ChrNo(SHEET | BLOCK_CEL);
  if (ActRecord* top = ACTcreate(EFFexpire, 5)) {
    // The top sprite is made anew for every frame, so display also has to run while the block is
    // frozen.
    ACTwordRef(top, EFF_TIMER) = 1;
    top->flags = ACT_DRAWN;
    top->attr = 0x04030032;
    top->draw = 0;
    top->scaleX = top->scaleY = PX;
    top->chr = ChrNo(SHEET | TOP_CEL);
    top->pos[0] = block->pos[0], top->pos[1] = block->pos[1] - 32 * PX, top->pos[2] = block->pos[2];
    for (int k = 0; k < 3; k++) top->shake[k] = block->shake[k];
  }
  if (ActRecord* s = EFFshadow(3)) {
    s->parent = ACTaddr(block);
    s->pos[0] = block->pos[0], s->pos[1] = block->pos[1] - 1, s->pos[2] = block->pos[2];
    // The shadow must exist first, since its own position and size are used to probe the ground.
    if (int64_t(block->pos[2]) < int64_t(MAPgroundUnder(s->pos, s->size, s)) + 32 * PX) ACTdelete(s);
  }
  block->contact = 0;
}

}  // namespace

// Gives whole pixels for a phase of 0 to 0xFFFF: a level run to the right, a slope down, a level
// run back and a slope up. A phase of 0x3000 gives t = 768 and x = 176 + 176 = 352; 0x7000 gives t
// = 256, so y = 576 and z = 140.
void ENMwheelLoopPoint(uint32_t a, int32_t out[3]) {
  a &= 0xFFFF;
  int32_t t;
  if (a < 0x6000) {
    t = int32_t(a / 16);
    out[0] = 176 + t * 352 / 6 / 256, out[1] = 512, out[2] = 192;
  } else if (a < 0x8000) {
    t = int32_t((a - 0x6000) / 16);
    out[0] = 528, out[1] = 512 + t * 128 / 512, out[2] = 192 - t * 104 / 512;
  } else if (a < 0xE000) {
    t = int32_t((a - 0x8000) / 16);
    out[0] = 528 - t * 352 / 6 / 256, out[1] = 640, out[2] = 88;
  } else {
    t = int32_t((a - 0xE000) / 16);
    out[0] = 176, out[1] = 640 - t * 128 / 512, out[2] = 88 + t * 104 / 512;
  }
}

ActRecord* ENMblockWheel() {
  ActRecord* hub = ACTcreate(ENMblockWheelExec, 3);
  if (!hub) return nullptr;
  hub->flags = 0;
  hub->attr = 0x04030032;
  hub->draw = 0;
  hub->chr = 0;
  hub->kind = 0;
  ACTwordRef(hub, WHEEL_PHASE) = 0, ACTwordRef(hub, WHEEL_SPEED) = 0, ACTwordRef(hub, WHEEL_DIRECTION) = 0;
  ACTwordRef(hub, WHEEL_CLASS) = 2;
  ACTwordRef(hub, WHEEL_REMOVE) = 0;
  for (int k = 0; k < BLOCKS; k++) {
    ActRecord* b = ENMwheelBlock(hub);
    if (!b) {  // a full pool: no wheel at all
      // The blocks made so far are already entered in the hub, so this finds them all.
      removeBlocks(hub);
      ACTdelete(hub);
      return nullptr;
    }
    ACTwordRef(b, WHEEL_RING) = k;
    ACTwordRef(hub, WHEEL_BLOCKS + k) = int32_t(ACTaddr(b));
  }
  return hub;
}

// The caller has to set WHEEL_RING and enter the block in the hub; without the entry removeBlocks
// cannot find it.
ActRecord* ENMwheelBlock(ActRecord* hub) {
  ActRecord* b = ACTcreate(ENMwheelBlockExec, 3);
  if (!b) return nullptr;
  b->scaleX = b->scaleY = PX;
  ENMlink(b, WHEEL_HUB, hub);
  b->flags = ACT_DRAWN;
  b->attr = 0x04070012;
  b->draw = 0;
  b->chr = ChrNo(SHEET);
  b->kind = 0x30030000;
  b->size[0] = b->size[1] = 31, b->size[2] = 64;
  ACTwordRef(b, WHEEL_DROP) = 900 + int32_t(UTLrand(600));
  return b;
}

void ENMblockWheelExec(ActRecord* hub) {
  if (!ACTisFrozen(hub)) {
    // Uses the speed left by the previous frame. At 0xC000 the phase gains 192 a frame, about 341
    // frames a round; the mask also wraps a negative result.
    ACTwordRef(hub, WHEEL_PHASE) = (ACTwordRef(hub, WHEEL_PHASE) + ACTwordRef(hub, WHEEL_SPEED) / 256) & 0xFFFF;
    if (!ENMrunScript(hub)) return;
    const uint32_t cls = uint32_t(ACTwordRef(hub, WHEEL_CLASS));
    if (cls < 3) {  // other classes leave the speed as it is
      const SpeedClass& c = CLASSES[cls];
      const int32_t target = ACTwordRef(hub, WHEEL_DIRECTION) & 1 ? -c.target : c.target;
      // The speed stops exactly at the target. From 0xC000 to -0xC000 in steps of 0x800 takes 48
      // frames, while class 0 stops the wheel in one.
      int32_t& speed = ACTwordRef(hub, WHEEL_SPEED);
      if (speed < target) speed = speed + c.step > target ? target : speed + c.step;
      if (speed > target) speed = speed - c.step < target ? target : speed - c.step;
    }
    // removeBlocks zeroes the first entry too, so this runs once and the hub stays.
    if (ACTwordRef(hub, WHEEL_REMOVE) != 0 && ACTwordRef(hub, WHEEL_BLOCKS) != 0) removeBlocks(hub);
  }
  UTLprintHex8(480, 0, uint32_t(ACTwordRef(hub, WHEEL_SPEED)));
  UTLprintHex8(480, 10, uint32_t(ACTwordRef(hub, WHEEL_DIRECTION)));
  UTLprintHex8(480, 20, uint32_t(ACTwordRef(hub, WHEEL_PHASE)));
}

void ENMwheelBlockExec(ActRecord* block) {
  ENMhitEdges(block);
  ActRecord* player = PLYfind();
  // Without a player the block itself takes the place, so the push-out below has a valid record.
  if (!player) player = block;
  block->kind |= SOLID;
  ActRecord* hub = ENMfollow(block, WHEEL_HUB);
  if (!hub) return;  // freed with its hub
  int32_t lp[3];
  // Ring numbers are 0x2000 apart, an eighth of the loop; sums past 0xFFFF are wrapped by the
  // callee.
  ENMwheelLoopPoint(uint32_t(ACTwordRef(hub, WHEEL_PHASE) + ACTwordRef(block, WHEEL_RING) * 0x2000), lp);
  for (int k = 0; k < 3; k++) ACTwordRef(block, WHEEL_LOOP + k) = lp[k] * PX;
  if (!ACTisFrozen(block)) {
    Fixed16 pos[3], vel[3];
    for (int k = 0; k < 3; k++) pos[k] = block->pos[k], vel[k] = block->vel[k];
    if (!ENMrunScript(block)) return;
    dropTimer(block, hub);
    for (int k = 0; k < 3; k++) {
      const Fixed16 to = lp[k] * PX;
      block->vel[k] = to - block->pos[k];
      block->pos[k] = to;
      // This is the way covered since before the script plus the change in velocity: a steady 2 px
      // a frame gives 2, and speeding up from 1 to 2 gives 3.
      ACTwordRef(block, WHEEL_MOVED + k) = to - pos[k] + block->vel[k] - vel[k];
    }
    block->pushX = block->pushY = 0;
    block->w67 = 0;
    // Passengers and the player are moved only after the block has its new position and velocity.
    MAPmovePassengers(block);
    MAPcarryPlayer(block);
    MAPpushOut(player->pos, player->size, player);
    // Cleared after dropTimer has read them, so the next check sees only marks made since this
    // frame.
    for (uint32_t& w : block->kindWords) w = 0;
  }
  display(block);
}
