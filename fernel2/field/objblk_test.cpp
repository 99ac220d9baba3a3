// The blocks: pictures and size classes by kind, the plain block's physics, pushing and
// stacking the stacking blocks, the sliding block's landings, events and hits, and the
// spring's launch.
#include "fernel2/field/objblk.h"

#include "fernel2/field/objtesting.h"
#include "fernel2/field/ply.h"

namespace {

using objtest::PX;

int hits = 0;
int32_t hitResult = 0, hitPower = 0;
void onHit(ActRecord* t) {
  hits++;
  hitResult = t->result, hitPower = t->power;
}

struct Blocks : objtest::Objects {
  Blocks() { hits = 0; }
  // A block of `kind` made by the spawn command `cmd` at tile (x, y), script-less; its
  // creator runs in list 5, so that it has not run yet.
  ActRecord* make(const char* cmd, int x, int y, int z, int kind) {
    ActRecord* o = spawn("label 0\n" + std::string(cmd) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                         std::to_string(z) + " " + std::to_string(kind) + " 1\nop 0x40 1\nlabel 1\nop 0x40 1\nop 0x40 2 1\n");
    EXPECT_NE(o, nullptr);
    o->pc = 0;
    return o;
  }
  ActRecord* enemy(int x, int y, int z) {
    ActRecord* e = box(4, x, y, z, 8, 8, 32, 0x20000);
    e->onDamage = SPCfuncId(onHit);
    e->vulnMask = 0x10;
    return e;
  }
};

TEST_F(Blocks, PicturesAndSizeClassesByKind) {
  struct Case {
    uint32_t kind, tile, stack;
    int cls;
  } cases[] = {{0, 0, 0, 0},    {5, 10, 10, 9},   {14, 28, 28, 7}, {24, 48, 48, 3}, {25, 49, 49, 3},
               {28, 52, 52, 6}, {29, 53, 54, 3},  {30, 54, 56, 8}, {31, 56, 60, 0}, {32, 58, 62, 0},
               {34, 62, 0, 0},  {35, 0, 0, 0},    {39, 0, 0, 0},   {40, 0, 0, 0},   {0xFFFF, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GMKtileCel(c.kind), c.tile) << c.kind;
    EXPECT_EQ(GMKstackCel(c.kind), c.stack) << c.kind;
    EXPECT_EQ(GMKsizeClass(c.kind), c.cls) << c.kind;
  }
  // Kind 31 after a frame of each exec; the plain block's spawner showed cel 0.
  struct Exec {
    const char* cmd;
    ChrNo spawned, after;
  } execs[] = {{"spawnBlock", 0x100200, 0x100200 + 56},
               {"spawnStackBlock", 0x100200 + 56, 0x100200 + 60},
               {"spawnSlideBlock", 0x100200 + 56, 0x100200 + 56},
               {"spawnSpringBlock", 0x100200 + 56, 0x100200 + 56}};
  for (const Exec& e : execs) {
    ActRecord* o = make(e.cmd, 2, 3, 0, 31);
    EXPECT_EQ(o->chr, e.spawned) << e.cmd;
    frames(1);
    EXPECT_EQ(o->chr, e.after) << e.cmd;
  }
}

TEST_F(Blocks, PlainBlockFallsWithOptionTwoAndCarriesThePlayer) {
  ActRecord* o = make("spawnBlock", 3, 3, 1, 1);  // 64 pixels up
  frames(2);
  EXPECT_EQ(o->pos[2], 64 * PX);  // no gravity without option 0x2
  ACTwordRef(o, GMK_OPTIONS / 4) = GMK_OPT_GRAVITY;
  for (int f = 0; f < 30; f++) frames(1);
  EXPECT_EQ(o->pos[2], 0);
  // A moving block: its displacement, and a player inside it pushed out.
  ActRecord* p = player();
  p->pos[0] = o->pos[0] + 4 * PX, p->pos[1] = o->pos[1], p->pos[2] = 0;
  Fixed16 x0 = o->pos[0];
  o->vel[0] = 2 * PX;
  frames(1);
  EXPECT_EQ(o->pos[0], x0 + 2 * PX);
  EXPECT_EQ(ACTwordRef(o, GMK_DISP / 4), 2 * PX);
  EXPECT_GE(std::llabs(int64_t(p->pos[0]) - o->pos[0]) + std::llabs(int64_t(p->pos[1]) - o->pos[1]), 8 * PX);
}

TEST_F(Blocks, StackingBlockPushAndWall) {
  // The player's touch toward +x: a push of 8 steps of 4 pixels, one tile.
  ActRecord* o = make("spawnStackBlock", 3, 3, 0, 0);
  frames(1);
  Fixed16 x0 = o->pos[0];
  o->contact = 0x2000800;
  for (int f = 0; f < 12; f++) frames(1);
  EXPECT_EQ(o->pos[0], x0 + 32 * PX);
  EXPECT_EQ(ACTwordRef(o, GMK_DIR / 4), 2);
  EXPECT_EQ(ACTwordRef(o, GMK_PUSH_STEP / 4), 8);
  // Two direction bits keep the direction; the push step starts again.
  o->contact = 0x3000800;
  frames(1);
  EXPECT_EQ(ACTwordRef(o, GMK_DIR / 4), 2);
  for (int f = 0; f < 12; f++) frames(1);
  EXPECT_EQ(o->pos[0], x0 + 64 * PX);
  // Into the wall column (cell x 10) 4 pixels ahead: stops at once.
  o->pos[0] = (320 - 15 - 4) * PX;
  o->contact = 0x2000800;
  frames(1);
  EXPECT_EQ(ACTwordRef(o, GMK_PUSH_STEP / 4), 8);
  EXPECT_EQ(o->vel[0], 0);
  frames(3);
  EXPECT_EQ(o->pos[0], (320 - 15 - 4) * PX);
}

TEST_F(Blocks, StackingBlockOnAMovingPlatformAndOnAStackBase) {
  // A moving platform is not taken by a block that did not stand on it.
  ActRecord* plat = box(3, 200, 200, 0, 31, 31, 32, 0x30030000);
  ACTwordRef(plat, GMK_DISP / 4) = 2 * PX;
  ActRecord* o = make("spawnStackBlock", 0, 0, 0, 0);
  o->pos[0] = 200 * PX, o->pos[1] = 190 * PX, o->pos[2] = 32 * PX;
  frames(1);
  EXPECT_EQ(o->platform, 0u);
  ACTwordRef(plat, GMK_DISP / 4) = 0;  // a still one is
  frames(1);
  EXPECT_EQ(o->platform, ACTaddr(plat));

  // A block landing on a stack base of 32 pixels stacks for good.
  ActRecord* base = make("spawnStackBlock", 8, 8, 0, 0);
  base->kind = 0x30030210;
  ActRecord* top = make("spawnStackBlock", 8, 8, 0, 0);
  top->pos[2] = 40 * PX;
  for (int f = 0; f < 12; f++) frames(1);
  EXPECT_EQ(base->size[2], 64);
  EXPECT_EQ(top->size[2], 32);
  EXPECT_EQ(top->pos[2], 32 * PX);
  EXPECT_EQ(top->kind, 0u);
  EXPECT_EQ(top->vulnMask, 0u);
  EXPECT_EQ(top->size[0], 0);
  EXPECT_EQ(ACTwordRef(base, GMK_STACK_COUNT / 4), 1);
  EXPECT_EQ(base->vulnMask & 0x800, 0u);
  EXPECT_EQ(ACTwordRef(top, GMK_BASE / 4), int32_t(ACTaddr(base)));
  // It follows its base.
  base->pos[0] += 5 * PX, base->pos[2] = 10 * PX;
  frames(1);
  EXPECT_EQ(top->pos[0], base->pos[0]);
  EXPECT_EQ(top->pos[2], 42 * PX);
  // With the base gone (its record reused) the block stays where it last was.
  Fixed16 last[3] = {top->pos[0], top->pos[1], top->pos[2]};
  ACTdelete(base);
  ActRecord* other = box(3, 400, 400, 0, 4, 4, 4, 0);
  (void)other;
  frames(2);
  EXPECT_EQ(top->pos[0], last[0]);
  EXPECT_EQ(top->pos[2], last[2]);
  EXPECT_EQ(top->kind, 0u);
}

TEST_F(Blocks, SlidingBlockLandingsAndEvents) {
  struct Case {
    Fixed16 vz;
    uint32_t options;
    Fixed16 bounce;
    uint32_t contact;
  } cases[] = {{-16 * PX, 0, 4 * PX, 0x310},
               {-16 * PX, GMK_OPT_SILENT, 4 * PX, 0},
               {-3 * PX, 0, 0, 0},
               {-12 * PX, 0, 3 * PX, 0}};
  for (const Case& c : cases) {
    ActRecord* o = make("spawnSlideBlock", 3, 3, 0, 0);
    o->pos[2] = 2 * PX, o->vel[2] = c.vz;  // lands in this frame
    ACTwordRef(o, GMK_OPTIONS / 4) = int32_t(c.options);
    frames(1);
    EXPECT_EQ(o->pos[2], 0) << c.vz;
    EXPECT_EQ(o->vel[2], c.bounce) << c.vz << " " << c.options;
    EXPECT_EQ(o->contact, c.contact) << c.vz << " " << c.options;
    ACTdelete(o);
  }
  // Sliding: halved each landing frame until it stops and the option clears.
  ActRecord* o = make("spawnSlideBlock", 3, 3, 0, 0);
  ACTwordRef(o, GMK_OPTIONS / 4) = GMK_OPT_SLIDING;
  o->vel[0] = 6 * PX;
  frames(1);
  EXPECT_EQ(o->vel[0], 3 * PX);
  frames(2);
  EXPECT_EQ(o->vel[0], 0);
  EXPECT_EQ(ACTwordRef(o, GMK_OPTIONS / 4), 0);
  // Something standing on it: event 0x2.
  ActRecord* p = box(4, 0, 0, 0, 4, 4, 8, 0x40000);
  MAPaddPassenger(p, o);
  frames(1);
  EXPECT_EQ(o->contact, 0x2u);
}

TEST_F(Blocks, SlidingBlockBlockedInTheAirReportsOnlyWhileItSlides) {
  // A column two levels high at tile 5, which the block runs into moving +x.
  MapLayer l = fieldtest::flat(20, 15);
  for (int y = 0; y < 15; y++) l.cells[size_t(y) * 20 + 5] = MAPWcell(2);
  fieldtest::loadMap(sb, l);
  struct Case {
    uint32_t options;
    int32_t z;  // pixels
    uint32_t contact;
  } cases[] = {{GMK_OPT_SLIDING, 16, 0x310},
               {0, 16, 0},
               {GMK_OPT_SLIDING | GMK_OPT_WEIGHTLESS, 16, 0},
               {GMK_OPT_SLIDING, 0, 0}};
  for (const Case& c : cases) {
    ActRecord* o = make("spawnSlideBlock", 4, 3, 0, 0);
    o->pos[2] = c.z * PX;
    o->vel[0] = 24 * PX;
    ACTwordRef(o, GMK_OPTIONS / 4) = int32_t(c.options);
    frames(1);
    EXPECT_LT(o->pos[0], 4 * 32 * PX + 24 * PX) << c.options << " " << c.z;  // it was blocked
    EXPECT_EQ(o->contact, c.contact) << c.options << " " << c.z;
    ACTdelete(o);
  }
}

TEST_F(Blocks, SlidingBlockHitsEnemiesNeverThePlayer) {
  ActRecord* o = make("spawnSlideBlock", 3, 3, 0, 0);
  ActRecord* e = enemy(o->pos[0] / PX, o->pos[1] / PX, 0);
  ActRecord* p = player();
  p->pos[0] = o->pos[0], p->pos[1] = o->pos[1];
  p->onDamage = SPCfuncId(onHit);
  p->vulnMask = 0x10;
  ACTwordRef(o, GMK_OPTIONS / 4) = GMK_OPT_SLIDING | GMK_OPT_STILL;  // hits also without motion
  frames(1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(hitResult, 0x0F000010);
  EXPECT_GE(hitPower, 17);
  EXPECT_LE(hitPower, 22);
  EXPECT_EQ(e->contact & 0x0F000000, 0x0F000000u);
  EXPECT_EQ(o->contact, 0x310u);
  for (int i = 0; i < 6; i++) EXPECT_EQ(o->hitTargets[i], 0u);
  // Weightless: no hits.
  ACTwordRef(o, GMK_OPTIONS / 4) = GMK_OPT_SLIDING | GMK_OPT_STILL | GMK_OPT_WEIGHTLESS;
  frames(1);
  EXPECT_EQ(hits, 1);
}

TEST_F(Blocks, SlidingBlockDeletedWhileHeldIsLetGo) {
  ActRecord* o = make("spawnSlideBlock", 3, 3, 0, 0);
  ActRecord* r = run("label 0\nop 0x40 1\nop 0x40 2 0\nlabel 1\nop 0x40 3\n");
  ActRecord* p = player();
  ACTwordRef(p, PLY_STATE / 4) = int32_t(PLY_LIFTING | PLY_WALK);
  ACTwordRef(p, PLY_LIFTED / 4) = int32_t(ACTaddr(o));
  ACTwordRef(o, GMK_HOLDER / 4) = int32_t(ACTaddr(p));
  o->pc = GSQlabel(r, r->slot, 1), o->slot = r->slot;
  frames(1);
  EXPECT_FALSE(ACTisLive(o));
  EXPECT_EQ(ACTwordRef(p, PLY_STATE / 4), int32_t(PLY_WALK));
  EXPECT_EQ(ACTwordRef(p, PLY_LIFTED / 4), 0);
}

TEST_F(Blocks, SpringLaunchesTwiceAndIsSolidFromItsFourthFrame) {
  ActRecord* s = make("spawnSpringBlock", 3, 3, 0, 0);
  ActRecord* p = player();
  p->pos[0] = s->pos[0], p->pos[1] = s->pos[1], p->pos[2] = 16 * PX;
  ACTwordRef(p, PLY_KNOCK / 4) = 5;
  ActRecord* e = enemy(s->pos[0] / PX, s->pos[1] / PX, 8);
  frames(1);
  EXPECT_EQ(s->kind & GMK_SOLID, 0u);  // idle
  EXPECT_EQ(s->chr, 0x100200u);
  ACTwordRef(s, GMK_STATE / 4) = 1;
  struct Frame {
    bool launch;
    int state;
    bool solid;
  } expect[] = {{true, 1, false}, {true, 2, false}, {false, 2, false}, {false, 2, true}, {false, 2, true}};
  for (const Frame& f : expect) {
    p->vel[2] = 0, e->vel[2] = 0;
    frames(1);
    EXPECT_EQ(p->vel[2], f.launch ? 24 * PX : 0) << &f - expect;
    EXPECT_EQ(e->vel[2], f.launch ? 24 * PX : 0) << &f - expect;
    EXPECT_EQ(ACTwordRef(s, GMK_STATE / 4), f.state) << &f - expect;
    EXPECT_EQ((s->kind & GMK_SOLID) != 0, f.solid) << &f - expect;
    EXPECT_EQ((s->vulnMask & 0x400) != 0, f.solid) << &f - expect;
  }
  EXPECT_EQ(ACTwordRef(p, PLY_KNOCK / 4), 0);
  EXPECT_EQ(s->chr, 0x100202u);  // kind + 1's picture once set off
}

TEST_F(Blocks, ConveyorsDriveMovingObjectsInTerrainModeThree) {
  // Cells of attribute 0x0A (speed 2.0, toward +x) on row 5.
  MapLayer l = fieldtest::flat(20, 15);
  for (int x = 0; x < 20; x++) l.cells[5 * 20 + size_t(x)] = MAPWcell(0, 0x0A);
  fieldtest::loadMap(sb, l);
  ActRecord* st = make("spawnStackBlock", 3, 6, 0, 0);
  ActRecord* sl = make("spawnSlideBlock", 6, 6, 0, 0);
  Fixed16 x0 = st->pos[0], x1 = sl->pos[0];
  frames(1);
  EXPECT_EQ(st->pos[0], x0);  // terrain mode 0: no conveyors
  mapGroundMode = 3;
  frames(2);
  EXPECT_EQ(st->pos[0], x0 + 4 * PX);
  EXPECT_EQ(sl->pos[0], x1 + 4 * PX);
}

TEST_F(Blocks, ConveyorAttributesGiveSpeedAndDirectionOnTheGround) {
  struct Case {
    int attr, air;
    int32_t dx, dy;  // pixels in one frame
  } cases[] = {{0x01, 0, 0, -1}, {0x0A, 0, 2, 0}, {0x13, 0, 0, 3}, {0x1C, 0, -4, 0},
               {0x05, 0, 0, 0},  {0x00, 0, 0, 0}, {0x0A, 1, 2, 0}, {0x0A, 2, 0, 0}};
  for (const Case& c : cases) {
    MapLayer l = fieldtest::flat(20, 15);
    for (auto& cell : l.cells) cell = MAPWcell(0, c.attr);
    fieldtest::loadMap(sb, l);
    mapGroundMode = 3;
    ActRecord* o = make("spawnSlideBlock", 8, 8, 0, 0);
    ACTwordRef(o, GMK_AIR / 4) = c.air;  // frames in the air so far
    Fixed16 x = o->pos[0], y = o->pos[1];
    frames(1);
    EXPECT_EQ(o->pos[0] - x, c.dx * PX) << c.attr << " " << c.air;
    EXPECT_EQ(o->pos[1] - y, c.dy * PX) << c.attr << " " << c.air;
    ACTdelete(o);
  }
}

TEST_F(Blocks, SlidingAndSpringBlocksActOnTheFirstSixHitSlotsOnly) {
  // Eight enemies on the block: the scan fills all eight slots, the block takes six and
  // leaves the last two as they are.
  for (const char* cmd : {"spawnSlideBlock", "spawnSpringBlock"}) {
    SCOPED_TRACE(cmd);
    hits = 0;
    ActRecord* o = make(cmd, 3, 3, 0, 0);
    bool spring = std::string(cmd) == "spawnSpringBlock";
    ACTwordRef(o, (spring ? GMK_STATE : GMK_OPTIONS) / 4) = spring ? 1 : int32_t(GMK_OPT_SLIDING | GMK_OPT_STILL);
    std::vector<ActRecord*> es;
    for (int i = 0; i < 8; i++) es.push_back(enemy(o->pos[0] / PX, o->pos[1] / PX, 0));
    frames(1);
    int acted = 0;
    for (ActRecord* e : es) acted += spring ? e->vel[2] == 24 * PX : (e->contact & 0x0F000000) != 0;
    EXPECT_EQ(acted, 6);
    if (!spring) {
      EXPECT_EQ(hits, 6);
    }
    for (int i = 0; i < 6; i++) EXPECT_EQ(o->hitTargets[i], 0u) << i;
    for (int i = 6; i < 8; i++) EXPECT_NE(o->hitTargets[i], 0u) << i;
    ACTfreeLists(3, 6);
  }
}

TEST_F(Blocks, AConveyorUnderTheRaisedEdgeOfABlockDrivesIt) {
  // The block stands on a raised column (toward +x at 2.0) at one edge while its centre
  // lies over low ground (toward -x at 4.0): the edge's cell drives it.
  struct Case {
    int raised;  // column
    int32_t x;   // pixels
  } cases[] = {{2, 96}, {4, 120}};
  for (const Case& c : cases) {
    MapLayer l = fieldtest::flat(20, 15);
    for (int y = 0; y < 15; y++)
      for (int x = 0; x < 20; x++) l.cells[size_t(y) * 20 + size_t(x)] = x == c.raised ? MAPWcell(1, 0x0A) : MAPWcell(0, 0x1C);
    fieldtest::loadMap(sb, l);
    mapGroundMode = 3;
    ActRecord* o = make("spawnSlideBlock", 0, 8, 1, 0);
    o->pos[0] = c.x * PX;
    frames(1);
    EXPECT_EQ(o->pos[0], (c.x + 2) * PX) << c.raised;
    EXPECT_EQ(o->pos[2], 64 * PX) << c.raised;
    ACTdelete(o);
  }
}

}  // namespace
