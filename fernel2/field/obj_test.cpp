// The field objects' shared frame and physics: contact bits, the solidity rules, the
// two freeze rules, script steps that delete the object, passengers, the upper sprites
// and shadows, gravity, platforms and carry.
#include "fernel2/field/obj.h"

#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/objtesting.h"

namespace {

using objtest::PX;

int behaved = 0;
void behave(ActRecord*) { behaved++; }

struct Obj : objtest::Objects {
  Obj() { behaved = 0; }
  ActRecord* object(int x = 100, int y = 100, int z = 0) { return box(3, x, y, z, 15, 15, 32, 0x30000); }
};

TEST_F(Obj, FrameUpdatesContactBitsAndClearsContact) {
  ActRecord* o = object();
  o->contact = 0x3, o->contactOld = 0x1;
  EXPECT_TRUE(GMKframe(o, {528, behave, true, false}));
  EXPECT_EQ(o->contactNew, 0x2u);
  EXPECT_EQ(o->contactOld, 0x3u);
  EXPECT_EQ(o->contact, 0u);
  EXPECT_EQ(o->kind, 0x30030000u);  // solid without option 0x8
  EXPECT_EQ(behaved, 1);
}

TEST_F(Obj, OnScreenSolidityByRange) {
  struct Case {
    int x, y, ymax;
    bool solid;
  } cases[] = {{688, 0, 528, true}, {700, 0, 528, false}, {-48, 0, 528, true},  {-49, 0, 528, false},
               {0, -48, 528, true}, {0, 528, 528, true},  {0, 529, 528, false}, {0, 608, 608, true},
               {0, 609, 608, false}};
  for (const Case& c : cases) {
    ActRecord* o = object();
    ACTwordRef(o, GMK_OPTIONS / 4) = GMK_OPT_ONSCREEN;
    o->kind = c.solid ? 0x30000 : 0x30030000;
    o->scrX = c.x * PX, o->scrY = c.y * PX;
    GMKsolidity(o, c.ymax);
    EXPECT_EQ(o->kind, c.solid ? 0x30030000u : 0x30000u) << c.x << "," << c.y;
  }
  // Without option 0x8 the solid area keeps its kind.
  ActRecord* o = object();
  GMKsolidity(o, 528, false);
  EXPECT_EQ(o->kind, 0x30000u);
}

TEST_F(Obj, FreezeRulesAndTheFloorSwitchsInvertedOne) {
  struct Case {
    uint32_t group, mask;
    bool frozen, outside;
  } cases[] = {{0, 0, false, false}, {0, 4, true, true},  {1, 1, true, false}, {1, 2, false, true},
               {3, 2, true, false},  {3, 4, false, true}, {1, 0x10, false, false}};
  for (const Case& c : cases) {
    ActRecord* o = object();
    o->flags = c.group << 16;
    actFreezeMask = c.mask;
    EXPECT_EQ(GMKfrozen(o), c.frozen) << c.group << "/" << c.mask;
    EXPECT_EQ(GMKfrozenOutside(o), c.outside) << c.group << "/" << c.mask;
  }
  // A frozen object skips script and behaviour but still draws its upper sprite.
  ActRecord* o = object();
  o->flags = 1u << 16;
  actFreezeMask = 1;
  ACTwordRef(o, GMK_UPPER_H / 4) = 16;
  GMKframe(o, {528, behave, true, true});
  EXPECT_EQ(behaved, 0);
  EXPECT_EQ(count(5, EFFexpire), 1);
}

TEST_F(Obj, ScriptThatDeletesTheObjectEndsItsFrame) {
  ActRecord* r = run("label 0\nop 0x40 1\nlabel 1\nop 0x40 0 1\nop 0x40 1\nop 0x40 3\n");
  ActRecord* o = object();
  ACTwordRef(o, GMK_UPPER_MODE / 4) = 0;
  o->pc = GSQlabel(r, r->slot, 1), o->slot = r->slot;
  EXPECT_TRUE(GMKframe(o, {528, behave, true, true}));  // counts, then ends its turn
  EXPECT_EQ(var(1), 1);
  EXPECT_EQ(behaved, 1);
  EXPECT_FALSE(GMKframe(o, {528, behave, true, true}));
  EXPECT_EQ(behaved, 1);
  EXPECT_FALSE(ACTisLive(o));
  EXPECT_EQ(count(5, EFFexpire), 1);  // only the first frame's upper sprite
}

TEST_F(Obj, PassengersAreMovedToTheTopAndCleared) {
  ActRecord* o = object(100, 100, 0);
  ActRecord* p = box(4, 100, 100, 40, 4, 4, 8, 0x40000);
  MAPaddPassenger(p, o);
  GMKpassengers(o);
  EXPECT_EQ(p->pos[2], 32 * PX);  // on the top of the 32-pixel box
  for (uint32_t w : o->kindWords) EXPECT_EQ(w, 0u);
}

TEST_F(Obj, UpperSpritesAndShadowsByMode) {
  struct Case {
    int mode, z;
    uint32_t options;
    int uppers, shadows;
    Fixed16 y, upZ;
  } cases[] = {{0, 0, 0, 1, 0, 84 * PX, 0},           {2, 0, 0, 1, 0, 92 * PX, 48 * PX},
               {1, 0, 0, 0, 0, 0, 0},                  {0, 31, GMK_OPT_SHADOW, 1, 0, 84 * PX, 31 * PX},
               {0, 32, GMK_OPT_SHADOW, 1, 1, 84 * PX, 32 * PX}};
  for (const Case& c : cases) {
    ACTfreeLists(3, 6);
    ActRecord* o = object(100, 100, c.z);
    o->chr = 0x100210;
    o->shake[2] = -5 * PX;
    ACTwordRef(o, GMK_UPPER_MODE / 4) = c.mode, ACTwordRef(o, GMK_UPPER_H / 4) = 16, ACTwordRef(o, GMK_OPTIONS / 4) = int32_t(c.options);
    GMKextraSprites(o);
    EXPECT_EQ(count(5, EFFexpire), c.uppers) << c.mode << "," << c.z;
    EXPECT_EQ(count(5, EFFshadowExec), c.shadows) << c.mode << "," << c.z;
    for (ActRecord* s : objtest::listed(5)) {
      if (s->exec == SPCfuncId(EFFshadowExec)) {
        EXPECT_EQ(s->pos[1], 100 * PX - 1);
        EXPECT_EQ(s->parent, ACTaddr(o));
        continue;
      }
      EXPECT_EQ(s->chr, 0x100211u);
      EXPECT_EQ(s->attr, 0x4030032u);
      EXPECT_EQ(s->flags, ACT_DRAWN);
      EXPECT_EQ(s->pos[0], 100 * PX);
      EXPECT_EQ(s->pos[1], c.y) << c.mode;
      EXPECT_EQ(s->pos[2], c.upZ) << c.mode;
      EXPECT_EQ(s->shake[2], -5 * PX);
      EXPECT_EQ(ACTwordRef(s, EFF_TIMER), 1);
    }
  }
}

TEST_F(Obj, PhysicsFallsRidesAndCarries) {
  // Falling from 40 pixels: gravity 0.75 a frame, counted airborne, then landed.
  ActRecord* o = object(100, 100, 40);
  GMKphysics(o, MAPmoveLoose);
  EXPECT_EQ(o->vel[2], -GMK_FALL_STEP);
  EXPECT_EQ(ACTwordRef(o, GMK_AIR / 4), 2);  // both moves ended in the air
  for (int f = 0; f < 20; f++) GMKphysics(o, MAPmoveLoose);
  EXPECT_EQ(o->pos[2], 0);
  EXPECT_EQ(o->vel[2], 0);
  EXPECT_EQ(ACTwordRef(o, GMK_AIR / 4), 0);
  // The fall speed is held at -16.0.
  o->pos[2] = 2000 * PX, o->vel[2] = -16 * PX + 0x4000;
  GMKphysics(o, MAPmoveLoose);
  EXPECT_EQ(o->vel[2], GMK_FALL_LIMIT);

  // On a platform that moved 3 pixels: a passenger, the platform's contact 2, carry 3.
  ActRecord* plat = box(3, 200, 200, 0, 31, 31, 64, 0x30030000);
  ACTwordRef(plat, GMK_DISP / 4) = 3 * PX;
  ActRecord* rider = object(200, 190, 64);
  GMKphysics(rider, MAPmoveLoose);
  EXPECT_EQ(rider->platform, ACTaddr(plat));
  EXPECT_EQ(plat->kindWords[0], ACTaddr(rider));
  EXPECT_EQ(plat->contact & 2, 2u);
  EXPECT_EQ(ACTwordRef(rider, GMK_CARRY / 4), 3 * PX);
  GMKphysics(rider, MAPmoveLoose);  // the carry moves it next frame
  EXPECT_EQ(rider->pos[0], 203 * PX);
  EXPECT_EQ(ACTwordRef(rider, GMK_DISP / 4), 3 * PX);
  // Off the platform: it leaves it and keeps no carry.
  rider->pos[0] = 300 * PX, rider->pos[2] = 0;
  ACTwordRef(plat, GMK_DISP / 4) = 0;
  GMKphysics(rider, MAPmoveLoose);
  EXPECT_EQ(rider->platform, 0u);
  EXPECT_EQ(ACTwordRef(rider, GMK_CARRY / 4), 0);
}

}  // namespace
