// The player: its starting record, walking, dashing off the pad, jumps and the jump
// buffer, lifting, putting down and throwing, pickups and the hand they equip, death
// and revival, conveyors, grabs, freezes, touching, the draw effects and the hero
// figures that scripts move.
#include "fernel2/field/ply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/gmover.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/uitesting.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/testing.h"
#include "tools/writers/itemwriter.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr uint16_t L = 1, R = 2, U = 4, D = 8, HAND0 = 0x100, JUMP = 0x200;

void idle(ActRecord*) {}
// Takes a byte offset, as the PLY_ constants are, and turns it into the word index ACTword wants.
// Constants that are already word indices, such as ITM_LIFE, must be multiplied by 4 first. The
// result is a reference, so it also serves to set words.
int32_t& W(ActRecord* a, int byteOffset) { return *reinterpret_cast<int32_t*>(ACTword(a, byteOffset / 4)); }
int32_t& gv(int n) { return gsqGame.vars[n]; }

// Each test gets a flat map, a cleared pad and one player on the ground. The state lives in
// globals, so the constructor sets what the tests depend on and the destructor puts back what
// would leak into the next test.
struct Ply : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  ActRecord* p = nullptr;

  Ply() {
    FLDsetBuild(FLD_BUILD_2D);
    mapTileset[0] = 0;
    std::memset(&gsqGame, 0, sizeof gsqGame);
    gv(GV_MAX_HP) = gv(GV_BASE_MAX_HP) = gv(GV_HP) = 50;
    // The slots hold item record indices, where 0 is a real record, so the zeroes left by the
    // memset would mean "record 0 equipped". Empty is -1.
    for (int i = 0; i < 4; i++) gv(GV_EQUIP_SLOTS + i) = -1;
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    PADclearHistory();
    padHeld = padPrev = padPressed = 0;
    fieldtest::loadMap(sb, fieldtest::flat(20, 20));
    p = PLYcreate(PLY_KIND);
    // Creation places the player 512 pixels up; without this the first frames of each test would
    // be a fall.
    p->pos[2] = 0;
  }
  ~Ply() override {
    mapGroundMode = 0;
    actFreezeMask = 0;
    gmMode = 0;
    gmFastForward = 0;
    GSQfreeSlots();
    MAPfree();
    BGinitView();
    UTLfreeCels();
    FLDsetBuild(FLD_BUILD_3D);
  }
  // One logic pass with the pad word held.
  void frame(uint16_t pad = 0) {
    // Only bits that were up on the previous call count as pressed: 0x201 after 0x001 gives 0x200.
    // Both words then take the raw pad before the actors run, because the player may rewrite
    // padHeld, as when opposite directions cancel.
    padPressed = uint16_t(pad & ~padPrev);
    padHeld = padPrev = pad;
    ACTexecLists(0, 8);
  }
  void frames(int n, uint16_t pad = 0) {
    for (int i = 0; i < n; i++) frame(pad);
  }
  uint32_t state() { return uint32_t(W(p, PLY_STATE)); }
  // The actor's own callback does nothing, so a change seen in its record does not come from its
  // own exec.
  ActRecord* object(int list, int hw, int hd, int h) {
    ActRecord* o = ACTcreate(idle, list);
    o->size[0] = hw, o->size[1] = hd, o->size[2] = h;
    return o;
  }
  // Puts the player straight into the lifting state without playing the pickup. The state word is
  // assigned, not ORed, so other state bits are dropped.
  void lift(ActRecord* o) {
    W(p, PLY_LIFTED) = int32_t(ACTaddr(o));
    W(p, PLY_STATE) = int32_t(PLY_LIFTING);
  }
};

TEST_F(Ply, CreationGivesTheStartingRecordAndDistancesAreWholePixels) {
  // A second player beside the fixture's, so that the search can be checked first with both alive
  // and then with only the restart kind left.
  ActRecord* q = PLYcreate(PLY_KIND_RESTART);
  EXPECT_EQ(q->flags, ACT_DRAWN);
  EXPECT_EQ(q->attr, 0x4030032u);
  EXPECT_EQ(q->chr, 0x200000u);
  EXPECT_EQ(q->kind, PLY_KIND_RESTART);
  EXPECT_EQ(q->onDamage, SPCfuncId(PLYonHit));
  EXPECT_EQ(q->exec, SPCfuncId(PLYexec));
  EXPECT_EQ(q->scaleX, PX);
  EXPECT_EQ(q->pos[0], 320 * PX);
  EXPECT_EQ(q->pos[1], 240 * PX);
  EXPECT_EQ(q->pos[2], 512 * PX);
  EXPECT_EQ(q->size[2], 63);
  EXPECT_EQ(q->vulnMask, 0x0FFFFFFFu);
  EXPECT_EQ(PLYfind(), p);
  ACTdelete(p);
  EXPECT_EQ(PLYfind(), q);  // the top bits of the kind do not count

  // The third row shows that half a pixel is cut to 0. In the last, 64000 pixels on each axis give
  // about 90510, which does not fit in 16 whole bits, so the result stops at 65535.
  struct Case {
    Fixed16 a[3], b[3];
    int32_t d;
  } cases[] = {{{0, 0, 0}, {3 * PX, 4 * PX, 0}, 5},
               {{3 * PX, 4 * PX, 12 * PX}, {0, 0, 0}, 13},
               {{PX / 2, 0, 0}, {0, 0, 0}, 0},
               {{-32000 * PX, -32000 * PX, 0}, {32000 * PX, 32000 * PX, 0}, 65535}};  // beyond 32 bits: saturated
  for (const Case& c : cases) EXPECT_EQ(PLYdistance3D(c.a, c.b), c.d) << c.d;
}

// Facings are 0 up, 1 right, 2 down and 3 left. A diagonal moves each axis at three quarters of
// the speed: 0x28000 * 3 / 4 = 0x1E000. When both axes are held, the vertical one decides the
// facing in the right-and-down case.
TEST_F(Ply, WalkingAcceleratesToTheSpeedAndOppositeDirectionsCancel) {
  struct Case {
    const char* name;
    uint16_t pad;
    Fixed16 vx, vy;
    int facing;
    uint16_t heldAfter;
  } cases[] = {
      {"right", R, 0x28000, 0, 1, R},
      {"diagonal at 75 %", uint16_t(R | D), 0x1E000, 0x1E000, 2, uint16_t(R | D)},
      {"left and right", uint16_t(L | R), 0, 0, 0, 0},
      {"up and down, left", uint16_t(U | D | L), -0x28000, 0, 3, L},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the 0 expected after left and right together shows that a
    // cancelled direction leaves the facing alone.
    W(p, PLY_FACING) = 0;
    p->vel[0] = p->vel[1] = 0;
    p->pos[0] = 320 * PX, p->pos[1] = 320 * PX;
    frame();  // the speed word is set on a frame without a direction
    EXPECT_EQ(W(p, PLY_SPEED), 0x28000) << c.name;
    frames(10, c.pad);
    EXPECT_EQ(padHeld, c.heldAfter) << c.name;
    EXPECT_EQ(p->vel[0], c.vx) << c.name;
    EXPECT_EQ(p->vel[1], c.vy) << c.name;
    EXPECT_EQ(W(p, PLY_FACING), c.facing) << c.name;
    EXPECT_EQ(p->pos[0] != 320 * PX, c.vx != 0) << c.name;
    // Walking shows animation 1, standing animation 0, each by the facing.
    int anim = c.vx || c.vy ? 1 : 0;
    // The low part of chr is animation * 4 + facing: walking right is 1 * 4 + 1 = 5, so chr is
    // 0x200005.
    EXPECT_EQ(p->chr, 0x200000u | uint32_t(anim * 4 + c.facing)) << c.name;
    frames(30);
    EXPECT_EQ(p->vel[0], 0) << c.name;
    EXPECT_EQ(p->vel[1], 0) << c.name;
  }
}

TEST_F(Ply, DashTwiceForwardRunsAtFourPixels) {
  // Starting near the left side leaves room to run: fifteen frames of input at no more than 4
  // pixels stay under 60 pixels.
  p->pos[0] = 64 * PX, p->pos[1] = 320 * PX;
  frame();
  // A dash is a direction pressed, released and pressed again within a short time. The two idle
  // frames make the second press a new one, and the last twelve frames give the run time to reach
  // full speed.
  frames(3, R);
  frames(2);
  frames(12, R);
  EXPECT_EQ(W(p, PLY_SPEED), 4 * PX);
  EXPECT_TRUE(state() & PLY_DASHRUN);
  EXPECT_EQ(p->vel[0], 4 * PX);
  EXPECT_EQ(p->chr, 0x200000u | (2 * 4 + 1));  // running
}

TEST_F(Ply, JumpsLandAndAHeldButtonJumpsAgainOnLanding) {
  p->pos[0] = p->pos[1] = 320 * PX;
  frame();
  frame(JUMP);
  EXPECT_EQ(p->vel[2], 12 * PX);
  EXPECT_EQ(W(p, PLY_AIR), 1);
  EXPECT_GT(sfxSeGuards[0x2C].frames, 0u);
  frames(5);
  EXPECT_GT(p->pos[2], 0);
  EXPECT_EQ(p->chr, 0x200000u | 3 * 4);  // airborne
  // Pressed in the air: buffered, and taken on the first frame back on the ground.
  frame(JUMP);
  EXPECT_TRUE(state() & PLY_JUMP_BUFFER);
  // The button stays down through this loop, so padPressed is clear from here on and the jump on
  // landing must come from the buffered press. The limit of 60 frames keeps a failure from looping
  // forever.
  int n = 0;
  while (p->vel[2] != 12 * PX && n < 60) frame(JUMP), n++;
  EXPECT_LT(n, 60);
  EXPECT_FALSE(state() & PLY_JUMP_BUFFER);
  EXPECT_GT(sfxSeGuards[0x2B].frames, 0u);  // the landing
  EXPECT_EQ(p->pos[2], 0);
}

TEST_F(Ply, LiftedObjectsRideOnTheHeadArePutDownOrThrown) {
  // Facing is 0, so putting down places the object 32 pixels up the map, at 320 - 32 = 288. A
  // straight throw has 4 pixels per frame, a diagonal one three quarters of that on each axis.
  // Zero in ox means that the place is not checked.
  struct Case {
    const char* name;
    uint16_t pad;
    int32_t timer;
    Fixed16 ox, oy, vx, vy, vz;  // the object after the frame (place or velocity)
  } cases[] = {
      {"put down", HAND0, 23, 320 * PX, 288 * PX, 0, 0, 0},
      {"thrown right", uint16_t(R | HAND0), 31, 0, 0, 4 * PX, 0, 4 * PX},
      {"thrown diagonally", uint16_t(L | U | HAND0), 31, 0, 0, -3 * PX, -3 * PX, 4 * PX},
  };
  frame();  // actions start one frame after the player does
  for (const Case& c : cases) {
    p->pos[0] = p->pos[1] = 320 * PX;
    W(p, PLY_FACING) = 0;
    // A throw leaves its recoil in these words, and the next case compares them exactly.
    W(p, PLY_KNOCK) = W(p, PLY_KNOCK + 4) = 0;
    ActRecord* o = object(4, 10, 10, 16);
    o->kind = 0x30000000;
    lift(o);
    // This frame without a button puts the object on the head. The release needs a fresh press on
    // the following frame.
    frame();
    EXPECT_EQ(o->pos[2], 72 * PX) << c.name;
    EXPECT_EQ(W(o, PLY_EFFECTS) & 0x30, 0x30) << c.name;
    EXPECT_EQ(W(o, PLY_HOLDER), int32_t(ACTaddr(p))) << c.name;
    EXPECT_EQ(o->kind, 0x30000000u) << c.name;  // taken away only during the frame
    EXPECT_EQ(p->chr, 0x200000u | 21 * 4);       // holding at rest
    frame(c.pad);
    EXPECT_EQ(W(p, PLY_LIFTED), 0) << c.name;
    EXPECT_EQ(state(), PLY_RELEASING) << c.name;
    EXPECT_EQ(W(p, PLY_LOCK), c.timer) << c.name;
    EXPECT_EQ(W(o, PLY_HOLDER), 0) << c.name;
    EXPECT_EQ(W(o, PLY_EFFECTS) & 0x10, 0) << c.name;
    EXPECT_EQ(o->kind, 0x30000000u) << c.name;
    if (c.ox) {
      EXPECT_EQ(o->pos[0], c.ox) << c.name;
      EXPECT_EQ(o->pos[1], c.oy) << c.name;
    }
    EXPECT_EQ(o->vel[0], c.vx) << c.name;
    EXPECT_EQ(o->vel[1], c.vy) << c.name;
    EXPECT_EQ(o->vel[2], c.vz) << c.name;
    // The throw pushes the player back by the object's speed.
    EXPECT_EQ(W(p, PLY_KNOCK), -c.vx) << c.name;
    EXPECT_EQ(W(p, PLY_KNOCK + 4), -c.vy) << c.name;
    // Outlasts the longer lock of 31 frames, so the player is idle again before the next case. It
    // also lets go of the button, so the next HAND0 counts as a press.
    frames(40);
    EXPECT_EQ(state(), 0u) << c.name;
    ACTdelete(o);
  }
}

TEST_F(Ply, AnObjectThatIsGoneIsForgottenAndAStunDropsIt) {
  p->pos[0] = p->pos[1] = 320 * PX;
  ActRecord* o = object(4, 10, 10, 16);
  lift(o);
  frame();
  ACTdelete(o);
  // The press would normally release the object. With the record deleted, the player has to drop
  // the reference instead of writing to it.
  frame(HAND0);
  EXPECT_EQ(W(p, PLY_LIFTED), 0);
  EXPECT_FALSE(state() & PLY_LIFTING);

  // Deleted and its record made again for another actor before the player's next frame.
  o = object(4, 10, 10, 16);
  lift(o);
  frame();
  ACTdelete(o);
  ActRecord* other = object(4, 10, 10, 16);
  // The rest of this part depends on the pool giving out the same record again. The address in
  // PLY_LIFTED then points to a live actor that was never lifted, so comparing addresses is not
  // enough to notice the change.
  ASSERT_EQ(other, o);
  frame();
  EXPECT_EQ(W(p, PLY_LIFTED), 0);
  EXPECT_EQ(W(other, PLY_HOLDER), 0);
  EXPECT_NE(other->pos[2], 72 * PX);
  ACTdelete(other);

  o = object(4, 10, 10, 16);
  o->kind = 0x10000000;
  lift(o);
  frame();
  // A positive stun takes away control and drops the object; the negative values used further down
  // only flash.
  W(p, PLY_STUN) = 10;
  frame();
  EXPECT_EQ(W(p, PLY_LIFTED), 0);
  EXPECT_EQ(o->kind, 0x10000000u);
  EXPECT_EQ(W(o, PLY_HOLDER), 0);
  // The object is let go on the stunned frame, but the lifting bit is cleared only on the next
  // one.
  frame();
  EXPECT_FALSE(state() & PLY_LIFTING);
  EXPECT_EQ(p->chr, 0x200000u | 6 * 4);  // stunned
}

TEST_F(Ply, DeathStartsTheGameOverOrTheCharmRevives) {
  ItemSqSpec spec;
  ItemRecord charm{};
  // The charm must be in the item data before ITMdecode can fill a record from its code.
  charm.code = 0x603, charm.ench[2] = 0x50;
  spec.fixed[0x603] = charm;
  std::vector<uint8_t> sq = ITMWbuild(spec);
  ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);

  // The charm is equipped in both rounds and only GV_SPECIAL differs, so wearing it is not enough
  // to be revived.
  for (bool withCharm : {false, true}) {
    gv(GV_HP) = 0;
    gv(GV_SPECIAL) = withCharm ? 1 : 0;
    gmMode = 0;
    ITMdecode(0x603, ITMrecord(5));
    gv(GV_EQUIP_SLOTS + 3) = 5;
    W(p, PLY_STATE) = 0;
    frame();
    EXPECT_TRUE(state() & PLY_DYING);
    EXPECT_EQ(W(p, PLY_DEATH), 120);
    EXPECT_EQ(p->chr, 0x200000u | 24 * 4);
    // The death counter reads 120 after the first frame, and these 118 frames bring it to 2. The
    // next frame starts the game over; with the charm, the revival shows one frame later.
    frames(118, R);  // no control while dying
    EXPECT_EQ(W(p, PLY_FACING), 0);
    EXPECT_EQ(gmMode, 0u);
    frame();
    if (!withCharm) {
      // The game-over sequence starts; it goes again before the second round.
      int directors = 0;
      uitest::eachActor([&](ActRecord* r) {
        if (r->exec == SPCfuncId(GMgameOverDirector)) directors++, ACTdelete(r);
      });
      EXPECT_EQ(directors, 1);
      continue;
    }
    EXPECT_EQ(gmMode, 0u);
    frame();
    EXPECT_FALSE(state() & PLY_DYING);
    EXPECT_EQ(gv(GV_HP), 50);
    // One frame of the protection has already been counted off. The charm is used up: its slot
    // becomes empty and its record gets code 0.
    EXPECT_EQ(W(p, PLY_INVULN), 119);
    EXPECT_EQ(gv(GV_EQUIP_SLOTS + 3), -1);
    EXPECT_EQ(ITMrecord(5)->code, 0u);
  }
}

TEST_F(Ply, PickupsTakeTheItemAndEquipAtOnceIntoAFreeHand) {
  ItemSqSpec spec;
  for (uint32_t code : {0x101u, 0x102u}) {
    ItemRecord r{};
    // Flag 4 marks an item that goes into a hand as soon as it is taken. 0x102 lacks it and only
    // goes into the bag.
    r.code = code, r.icon = 1, r.flags = code == 0x101 ? 4 : 0;
    spec.fixed[code] = r;
  }
  std::vector<uint8_t> sq = ITMWbuild(spec);
  ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);

  // The expected 0 in a hand is the index of the first bag record, where the item lands. With both
  // hands empty, hand 1 is filled; hand 0 is used when hand 1 is already taken.
  struct Case {
    const char* name;
    uint32_t code;
    int32_t hand0, hand1;  // before
    bool bagFull;
    int32_t hand0After, hand1After;
  } cases[] = {
      {"both hands empty: hand 1", 0x101, -1, -1, false, -1, 0},
      {"hand 0 empty", 0x101, -1, 20, false, 0, 20},
      {"both held", 0x101, 20, 21, false, 20, 21},
      {"not equipped at once", 0x102, -1, -1, false, -1, -1},
      {"bag full: it hops", 0x101, -1, -1, true, -1, -1},
  };
  for (const Case& c : cases) {
    // A nonzero code marks a record as occupied, so 0x999 in all sixteen leaves no room.
    for (int i = 0; i < 16; i++) ITMrecord(i)->code = c.bagFull ? 0x999 : 0;
    gv(GV_EQUIP_SLOTS) = c.hand0, gv(GV_EQUIP_SLOTS + 1) = c.hand1;
    p->pos[0] = p->pos[1] = 320 * PX;
    ActRecord* item = ITMdrop(c.code);
    ASSERT_NE(item, nullptr);
    item->pos[0] = item->pos[1] = 320 * PX;
    // Set low so that a restart shows: the hop of a refused item gives it a new life, read as 239
    // after two frames, which counting down from 100 could not produce.
    W(item, ITM_LIFE * 4) = 100;
    // Deleted records are used again, so the serial, not the pointer, tells whether this is still
    // the same item.
    uint32_t serial = ACTserial(item);
    frames(2);
    EXPECT_EQ(ACTserial(item) == serial, c.bagFull) << c.name;
    EXPECT_EQ(gv(GV_EQUIP_SLOTS), c.hand0After) << c.name;
    EXPECT_EQ(gv(GV_EQUIP_SLOTS + 1), c.hand1After) << c.name;
    if (c.bagFull) {
      EXPECT_EQ(W(item, ITM_LIFE * 4), 239) << c.name;
      EXPECT_GT(item->pos[2], 0) << c.name;
      ACTdelete(item);
    } else {
      EXPECT_EQ(ITMrecord(0)->code, c.code) << c.name;
    }
  }
}

// An item thrown from the ring starts on the player with no pickup delay left: it is
// not taken while its 20 frames run, nor while the touch goes on, but once the player
// steps off and onto it again.
TEST_F(Ply, AnItemTouchedWhileItCouldNotBeTakenIsTakenOnTheNextTouch) {
  ItemSqSpec spec;
  ItemRecord r{};
  r.code = 0x102, r.icon = 1;
  spec.fixed[0x102] = r;
  std::vector<uint8_t> sq = ITMWbuild(spec);
  ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);
  for (int i = 0; i < 16; i++) ITMrecord(i)->code = 0;
  p->pos[0] = p->pos[1] = 320 * PX;
  ActRecord* item = ITMdrop(0x102);
  ASSERT_NE(item, nullptr);
  item->pos[0] = item->pos[1] = 320 * PX;
  *ACTword(item, ITM_DELAY) = 0;
  uint32_t serial = ACTserial(item);
  frames(30);
  EXPECT_EQ(ACTserial(item), serial) << "taken while the touch goes on";
  // Moving 80 pixels away ends the touch. Coming back then counts as a new one, which is what
  // allows the pickup.
  p->pos[0] = 400 * PX;
  frames(2);
  EXPECT_EQ(ACTserial(item), serial);
  p->pos[0] = 320 * PX;
  frames(3);
  // Taken means that the record is either dead or already belongs to another actor with a
  // different serial.
  EXPECT_FALSE(ACTisLive(item) && ACTserial(item) == serial);
  EXPECT_EQ(ITMrecord(0)->code, 0x102u);
}

TEST_F(Ply, ConveyorCellsCarryThePlayer) {
  struct Case {
    int attr;
    Fixed16 dx, dy;
  } cases[] = {{0x1A, 4 * PX, 0}, {0x01, 0, -PX}, {0x0C, -2 * PX, 0}, {0x05, 0, 0}};
  for (const Case& c : cases) {
    MapLayer h = fieldtest::flat(20, 20);
    // The whole map gets the same cell, so being carried does not change the ground under the
    // player.
    for (auto& cell : h.cells) cell = MAPWcell(0, c.attr);
    fieldtest::loadMap(sb, h);
    mapGroundMode = 3;
    p->pos[0] = p->pos[1] = 320 * PX;
    frame();
    // Measured from the second frame with no direction held and no speed, so the difference is
    // exactly one frame of conveyor movement.
    Fixed16 x = p->pos[0], y = p->pos[1];
    frame();
    EXPECT_EQ(p->pos[0] - x, c.dx) << c.attr;
    EXPECT_EQ(p->pos[1] - y, c.dy) << c.attr;
  }
}

TEST_F(Ply, MashingFreesFromAGrabAndFreezesStopEverything) {
  p->pos[0] = p->pos[1] = 320 * PX;
  frame();
  W(p, PLY_GRAB) = 20;
  frame(R);
  EXPECT_EQ(W(p, PLY_GRAB), 13);  // 8 off, and the grab goes on counting
  EXPECT_EQ(p->shake[0], -0x24000);  // 3 px, already eased once
  EXPECT_TRUE(state() & PLY_GRABBED);
  EXPECT_EQ(p->vel[0], 0);
  // Only a new press counts, so the direction must be let go in between. Each frame adds 1 and
  // each press takes 8: 13 goes to 14, then 14 - 8 + 1 = 7, then 8, and the last press reaches 0
  // and frees the player.
  frame();
  frame(R);
  EXPECT_EQ(W(p, PLY_GRAB), 7);
  frame();
  frame(R);
  EXPECT_EQ(W(p, PLY_GRAB), 0);
  EXPECT_FALSE(state() & PLY_GRABBED);

  actFreezeMask = 1;
  Fixed16 x = p->pos[0];
  frames(5, R);
  EXPECT_EQ(p->pos[0], x);
  EXPECT_EQ(W(p, PLY_ACTIVE), 0);
  actFreezeMask = 0;
  frame(R);
  EXPECT_GT(p->pos[0], x);  // walking resumes at once
  EXPECT_EQ(W(p, PLY_ACTIVE), 1);
}

TEST_F(Ply, TouchMarksWhatIsOneTileAheadAndDisabledPlayersHaveNoBox) {
  p->pos[0] = p->pos[1] = 320 * PX;
  W(p, PLY_FACING) = 2;
  frame();
  ActRecord* t = object(4, 8, 8, 16);
  t->vulnMask = 4;
  t->pos[0] = 320 * PX, t->pos[1] = 352 * PX;
  frame(HAND0);
  // The shift binds tighter than the OR, so the expected word is 0x4000004. The low 4 matches the
  // target's vulnMask.
  EXPECT_EQ(t->contact, 4u | 0x1000000u << 2);

  W(p, PLY_STATE) = int32_t(PLY_DISABLED | PLY_NO_GAUGE);
  frame(0x40);
  EXPECT_EQ(p->size[0], 0);
  EXPECT_EQ(p->size[2], 0);
  EXPECT_EQ(gmFastForward, 1u);  // allowed while the gauge is hidden
  W(p, PLY_STATE) = 0;
  // The same button as before, but with the state cleared the gauge shows and fast-forward goes
  // off. The box also returns, 64 high and not the 63 of the starting record.
  frame(0x40);
  EXPECT_EQ(gmFastForward, 0u);
  EXPECT_EQ(p->size[2], 64);
}

TEST_F(Ply, DrawEffectsFollowTheEffectBitsAndTheGroundTint) {
  // Invulnerability drops by one before the blend is worked out: 5 becomes 4, giving 255 - 96 =
  // 159, and 40 becomes 39, giving 624 - 465 = 159. The ground tint rows fit 256 - 16 * attr, with
  // attr held at 16: 8 gives 128 and 20 gives 0. A color of 0 is not compared.
  struct Case {
    int32_t effects, invuln, stun;
    uint32_t level, mode;
    int attr;
    ActDrawFn fn;
    int32_t blend;
    uint32_t color;
  } cases[] = {
      {0, 0, -4, 2, 0, 0, ACTdrawRnd, 255, 0},        // a flash on an odd frame: red
      {0, 0, -4, 1, 0, 0, ACTdrawHalf, 0, 0},
      {4, 5, 0, 2, 0, 0, ACTdrawAlpha, 255 - 24 * 4, 0xFF80FF},  // tint, counted down once
      {4, 40, 0, 2, 0, 0, ACTdrawAlpha, 16 * 39 - 465, 0xFF80FF},
      {0, 3, 0, 2, 0, 0, ACTdrawRnd, 0xFFFF, 0},      // blink on an odd frame: yellow
      {0, 0, 0, 2, 1, 8, ACTdrawAlpha, 128, 0x080808},
      {0, 0, 0, 2, 1, 20, ACTdrawAlpha, 0, 0xFFFFFF},  // above 16 as 16
      {0, 0, 0, 2, 0, 8, nullptr, 0, 0},
  };
  bgDrawCounter = 1;
  for (const Case& c : cases) {
    MapLayer h = fieldtest::flat(20, 20);
    for (auto& cell : h.cells) cell = MAPWcell(0, c.attr);
    fieldtest::loadMap(sb, h);
    mapGroundMode = c.mode;
    gmEffectsLevel = c.level;
    p->pos[0] = p->pos[1] = 320 * PX;
    W(p, PLY_EFFECTS) = c.effects;
    W(p, PLY_INVULN) = c.invuln;
    W(p, PLY_STUN) = c.stun;
    frame();
    EXPECT_EQ(p->draw, SPCfuncId(c.fn)) << c.effects << " " << c.attr;
    EXPECT_EQ(p->blend, c.blend) << c.effects << " " << c.attr;
    if (c.color) {
      EXPECT_EQ(p->blendColor, c.color) << c.effects << " " << c.attr;
    }
  }
  // The fixture does not restore these two, so they are put back here for later tests.
  gmEffectsLevel = 2;
  bgDrawCounter = 0;
}

TEST_F(Ply, ScriptFiguresFallFaceTheirWayAndAnimateByMode) {
  // Mode 0 picks standing, walking or running from the velocity. The other modes name an animation
  // through their low bits, so 0x103 acts as mode 3 while the facing stays 0 despite the rightward
  // speed.
  struct Case {
    int32_t mode;
    Fixed16 vx, vy;
    int facing, anim;
  } cases[] = {
      {0, 3 * PX, 0, 1, 1},
      {0, -3 * PX, 3 * PX, 2, 2},
      {0, 0, 0, 0, 0},
      {2, 0, -PX, 0, 5},
      {12, 0, 0, 0, 27},
      {0x103, PX, 0, 0, 6},  // bit 8: the facing is the script's
  };
  for (const Case& c : cases) {
    ActRecord* f = ACTcreate(PLYscriptExec, 2);
    f->flags = ACT_DRAWN;
    f->size[0] = f->size[1] = 15, f->size[2] = 64;
    f->pos[0] = f->pos[1] = 320 * PX;
    W(f, PLY_ANIM_MODE) = c.mode;
    f->vel[0] = c.vx, f->vel[1] = c.vy;
    frame();
    EXPECT_EQ(W(f, PLY_FACING), c.facing) << c.mode;
    EXPECT_EQ(f->chr, 0x200000u | uint32_t(c.anim * 4 + c.facing)) << c.mode;
    ACTdelete(f);
  }
  // Mode -1 steps the table a script put at +148 (a script address).
  uint32_t addr = SPCalloc(16, "figure table");
  const uint32_t table[4] = {0x33, 2, 0xFFFF, 0};
  // hitInfo holds a script address, not a host pointer, so the table has to be written into script
  // memory word by word.
  for (int i = 0; i < 4; i++) SPCwrite32(addr + 4 * i, table[i]);
  ActRecord* g = ACTcreate(PLYscriptExec, 2);
  g->chr = 0x200000;
  g->hitInfo = addr;
  W(g, PLY_ANIM_MODE) = -1;
  // A nonzero start makes the reset to 0 visible; the figure is no longer on one of the built-in
  // animations.
  W(g, PLY_CUR_ANIM) = 7;
  frame();
  EXPECT_EQ(g->chr, 0x200033u);
  EXPECT_EQ(W(g, PLY_CUR_ANIM), 0);
  ACTdelete(g);

  // Dropped from above, a figure falls and lands.
  ActRecord* f = ACTcreate(PLYscriptExec, 2);
  f->size[0] = f->size[1] = 15, f->size[2] = 64;
  f->pos[0] = f->pos[1] = 320 * PX;
  // At 0.75 pixels per frame gained each frame, 40 pixels take about ten frames, well within the
  // thirty run below.
  f->pos[2] = 40 * PX;
  W(f, PLY_FIG_DRAW) = 1;
  frame();
  EXPECT_EQ(f->vel[2], -0xC000);
  EXPECT_EQ(W(f, PLY_AIR), 1);
  EXPECT_EQ(f->draw, SPCfuncId(ACTdrawAlpha));
  EXPECT_EQ(f->blend, 128);
  frames(30);
  EXPECT_EQ(f->pos[2], 0);
  EXPECT_EQ(W(f, PLY_AIR), 0);
}

}  // namespace

namespace {

TEST_F(Ply, GroundModesGiveIceSlowCellsAndDamageCells) {
  // The push is 0x8000 per frame, so full speed takes five frames, and 75 % is kept on release. On
  // ice ten pushes of 0x2000 give 0x14000, of which 95 % is 0x13000. Slow cells stop at 0x1E000,
  // and release leaves 0x16800.
  struct Case {
    uint32_t mode;
    int attr;
    Fixed16 first, tenth, released;
  } cases[] = {
      {0, 8, 0x8000, 0x28000, 0x1E000},
      {2, 8, 0x2000, 0x14000, 0x13000},   // ice: a quarter of the push, 95 % kept
      {2, 4, 0x8000, 0x1E000, 0x16800},   // slow: three quarters of the speed
  };
  for (const Case& c : cases) {
    MapLayer h = fieldtest::flat(20, 20);
    for (auto& cell : h.cells) cell = MAPWcell(0, c.attr);
    fieldtest::loadMap(sb, h);
    mapGroundMode = c.mode;
    p->pos[0] = 64 * PX, p->pos[1] = 320 * PX;
    p->vel[0] = 0;
    PADclearHistory();  // no dash from the case before
    frame();
    frame(R);
    EXPECT_EQ(p->vel[0], c.first) << c.mode << " " << c.attr;
    frames(9, R);
    EXPECT_EQ(p->vel[0], c.tenth) << c.mode << " " << c.attr;
    frame();
    EXPECT_EQ(p->vel[0], c.released) << c.mode << " " << c.attr;
  }

  // Damage cells strike every third frame, as a flash without a stun.
  MapLayer h = fieldtest::flat(20, 20);
  for (auto& cell : h.cells) cell = MAPWcell(0, 1);
  fieldtest::loadMap(sb, h);
  mapGroundMode = 4;
  p->pos[0] = p->pos[1] = 320 * PX;
  W(p, PLY_INVULN) = 0;
  // The frame counter is set by hand to fix the phase: a count of 2 strikes and 3 does not. The -4
  // is the flash value, without a stun.
  for (uint32_t count : {2u, 3u}) {
    W(p, PLY_STUN) = 0;
    actFrameCount = count;
    frame();
    EXPECT_EQ(W(p, PLY_STUN), count == 2 ? -4 : 0) << count;
  }
}

TEST_F(Ply, AGuardedDashHopsBySideForwardOrBack) {
  // With the facing kept at 0, up is forward, down is back and right is to the side, which gives
  // the speeds 8, 5 and 6. Only the forward hop is a lunge.
  struct Case {
    uint16_t dir;
    Fixed16 speed;
    bool lunge;
  } cases[] = {{U, 8 * PX, true}, {D, 5 * PX, false}, {R, 6 * PX, false}};
  for (const Case& c : cases) {
    p->pos[0] = p->pos[1] = 320 * PX;
    p->vel[0] = p->vel[1] = p->vel[2] = 0;
    W(p, PLY_FACING) = 0;
    W(p, PLY_LAG) = 0;
    PADclearHistory();
    // The same double press as a dash, but the guard bit, set again before each frame, turns it
    // into a hop. The hop starts on the last entry, and that frame already takes 0xC000 off its
    // upward speed of 6 pixels.
    const uint16_t seq[] = {0, c.dir, c.dir, c.dir, 0, 0, c.dir};
    for (uint16_t pad : seq) {
      W(p, PLY_STATE) |= int32_t(PLY_GUARD);  // as a raised shield keeps it
      frame(pad);
    }
    EXPECT_TRUE(state() & PLY_HOP) << c.dir;
    EXPECT_EQ(W(p, PLY_SPEED), c.speed) << c.dir;
    EXPECT_EQ(bool(state() & PLY_LUNGE), c.lunge) << c.dir;
    EXPECT_EQ(p->vel[2], 6 * PX - 0xC000) << c.dir;
    EXPECT_EQ(W(p, PLY_FACING), 0) << c.dir;  // guarding keeps the facing
    EXPECT_EQ(p->chr, 0x200000u) << c.dir;     // no row for a hop: standing goes on
    int n = 0;
    while (W(p, PLY_AIR) != 0 && n < 40) frame(), n++;
    EXPECT_FALSE(state() & (PLY_HOP | PLY_LUNGE)) << c.dir;
    EXPECT_EQ(W(p, PLY_LAG), 4) << c.dir;
    EXPECT_EQ(W(p, PLY_SPEED), 4 * PX) << c.dir;
    // Lets the landing lag of 4 run out and the speed settle before the next direction.
    frames(10);
  }
}

TEST_F(Ply, CountersAndTheHandsControlWord) {
  // Mode 2 counts up and stops at 359999, mode 4 counts down and stops at 0, and mode 0 leaves the
  // counter alone. Variable 56 goes up by one in each case.
  struct Case {
    int32_t mode, before, after;
  } cases[] = {{2, 10, 11}, {2, 359999, 359999}, {4, 10, 9}, {4, 0, 0}, {0, 10, 10}};
  frame();
  for (const Case& c : cases) {
    gv(161) = c.mode, gv(160) = c.before;
    int32_t played = gv(56);
    frame();
    EXPECT_EQ(gv(160), c.after) << c.mode << " " << c.before;
    EXPECT_EQ(gv(56), played + 1);
  }
  // A large cooldown is cut short, so 100 becomes 4 in a single frame, while 3 simply loses one
  // and 0 stays. 0xFFFFFFFF is -1 in the signed word; it escapes the cut and also loses one.
  struct Cool {
    uint32_t before, after;
  } cools[] = {{100, 4}, {3, 2}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFE}};
  for (const Cool& c : cools) {
    W(p, PLY_MENU_COOL) = int32_t(c.before);
    frame();
    EXPECT_EQ(uint32_t(W(p, PLY_MENU_COOL)), c.after) << c.before;
  }
  gv(64) = 0xF;
  W(p, PLY_CHARGE) = 50;
  frame();
  EXPECT_EQ(gv(64), 0);  // the guard and charge bits come back only from a held item
  EXPECT_EQ(W(p, PLY_CHARGE), 0);
  // The code of the record in slot 2 is copied to variable 2 each frame. Slot 0 holds -1, so
  // variable 0 reads 0.
  ItemRecord* r = ITMrecord(3);
  r->code = 0x456;
  gv(GV_EQUIP_SLOTS + 2) = 3;
  frame();
  EXPECT_EQ(gv(2), 0x456);
  EXPECT_EQ(gv(0), 0);
}

}  // namespace

namespace {

TEST_F(Ply, APlatformTakesThePlayerAsPassengerAndCarriesIt) {
  ActRecord* plat = object(3, 40, 40, 32);
  plat->kind = 0x10000000;
  plat->pos[0] = 320 * PX, plat->pos[1] = 330 * PX;
  // The player's height equals the platform's top, 32 pixels, which counts as standing on it.
  // Being 10 pixels off its centre does not matter.
  p->pos[0] = p->pos[1] = 320 * PX, p->pos[2] = 32 * PX;
  frame();
  EXPECT_EQ(p->platform, ACTaddr(plat));
  EXPECT_EQ(plat->kindWords[0], ACTaddr(p));
  EXPECT_EQ(W(p, PLY_AIR), 0);
  // The first frame only links the two: the player stores the platform and the platform its
  // passenger. The platform never moves itself here, so this displacement alone accounts for the
  // step from 320 to 322, and the height stays 32.
  plat->w108[3] = uint32_t(2 * PX);  // the platform's displacement of its frame
  frame();
  EXPECT_EQ(p->pos[0], 322 * PX);
  EXPECT_EQ(p->pos[2], 32 * PX);
  EXPECT_TRUE(plat->contact & 2);
}

}  // namespace
