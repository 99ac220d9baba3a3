// The spawn commands of the hazards, traps, wind objects and script sprites: each
// object's set-up (list, flags, look, kind, box, vulnerability and place), the links,
// directions outside the tables and a full pool.
#include "fernel2/field/gmkset.h"

#include <gtest/gtest.h>

#include "fernel2/field/gmkhaz.h"
#include "fernel2/field/gmkspr.h"
#include "fernel2/field/gmktesting.h"
#include "fernel2/field/gmktrap.h"
#include "fernel2/field/gmkwind.h"

namespace {

using gmktest::PX;

struct Spawns : gmktest::Gimmicks {};

TEST_F(Spawns, EachCommandSetsUpItsObject) {
  // Operands 3 4 1 are tile x, tile y and height level: x is 3 x 32 = 96, y is 4 x 32 = 128, or
  // 127 for objects placed in front of the tile line, and z is 1 x 64. The flame adds its own
  // offsets, 128 + 4 = 132 and 64 - 8 = 56.
  struct Case {
    const char* line;
    ActExecFn exec;
    int list;
    uint32_t flags, attr, chr, kind;
    int32_t size[3];
    uint32_t vuln;
    int32_t pos[3];  // pixels
    bool script;
  } cases[] = {
      {"spawnArrow 3 4 1 3", GMKarrow, 5, ACT_DRAWN, 0x4030012, 0x38000B, 0x40000, {4, 4, 4}, 0x0F0FF701, {96, 128, 64}, false},
      {"spawnSpikeFloor 3 4 1 2 idle", GMKspikeFloor, 3, 0x10000, 0x4030012, 0, 0x30040001, {32, 32, 0}, 1, {96, 128, 64}, true},
      {"spawnBoulder 3 4 1 2 512", GMKboulder, 5, ACT_DRAWN, 0x4030012, 0x38000C, 0x40000, {31, 15, 64}, 1, {96, 127, 32}, false},
      {"spawnFallingDrop 0 2 -5 6 7", GMKfallingDrop, 5, ACT_DRAWN, 0x4030012, 0x240000, 0x40000, {16, 16, 64}, 1, {-5, 6, 7}, false},
      {"spawnFlameJet 3 4 1 2 idle", GMKflameJet, 3, 0, 0x4070032, 0, 0, {0, 0, 0}, 0, {96, 128, 64}, true},
      {"spawnElementTrap 3 4 1 2 idle", GMKelementTrap, 3, ACT_DRAWN, 0x4030032, 0x38001A, 0x30030000, {15, 31, 128}, 0x0F00F000, {96, 127, 64}, true},
      {"spawnGate 3 4 1 0 idle", GMKgate, 3, ACT_DRAWN | 0x40000, 0x4070032, 0x380032, 0x30030000, {31, 31, 63}, 0x0F00F000, {96, 128, 64}, true},
      {"spawnFlame 3 4 1 idle", GMKflame, 3, ACT_DRAWN | 0x40000, 0x4070032, 0x25001A, 0x30000, {19, 19, 63}, 0x0F00F000, {96, 132, 56}, true},
      {"spawnVent 3 4 1 1 idle", GMKvent, 3, ACT_DRAWN, 0x4030032, 0x380042, 0, {23, 23, 31}, 1, {96, 127, 64}, true},
      {"spawnPillar 3 4 1 idle", GMKpillar, 3, ACT_DRAWN, 0x4030032, 0x380024, 0x30030000, {15, 15, 128}, 0x0F000004, {96, 127, 64}, true},
      {"spawnWind 3 4 1 2 2 3 1 4 idle", GMKwindFan, 3, 0, 0x4030032, 0, 0, {31, 47, 32}, 1, {96, 127, 64}, true},
      {"effect 11 1 0 0 0 0", GMKrain, 5, 0x10000, 0, 0, 0, {0, 0, 0}, 0, {0, 0, 0}, false},
      {"effect 16 1 3 4 1 1", GMKworldSprite, 5, ACT_DRAWN, 0x4070012, 0x2000AF, 0, {0, 0, 0}, 0, {96, 128, 64}, true},
      {"effect 17 1 3 4 1 1", GMKscreenSprite, 5, ACT_DRAWN, 0x4070002, 0x330006, 0, {0, 0, 0}, 0, {0, 0, 0}, true},
      {"customSprite 2 3 4 5 idle", GMKsheetSprite, 5, ACT_DRAWN, 0x4070032, 0x290000, 0, {0, 0, 0}, 0, {3, 4, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ActRecord* r = script(c.line);
    // The yield stands between the command and label 1, so a script that stepped over exactly the
    // command's length rests at that label.
    EXPECT_EQ(r->pc, GSQlabel(r, 0, 1)) << "the script went on past the command";
    auto* o = static_cast<ActRecord*>(ACTrecord(r->linked));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->exec, SPCfuncId(c.exec));
    EXPECT_EQ(ACTlistOf(o), c.list);
    EXPECT_EQ(o->flags, c.flags);
    EXPECT_EQ(o->attr, c.attr);
    EXPECT_EQ(o->chr, c.chr);
    EXPECT_EQ(o->kind, c.kind);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(o->size[i], c.size[i]) << i;
      EXPECT_EQ(o->pos[i], c.pos[i] * PX) << i;
    }
    EXPECT_EQ(o->vulnMask, c.vuln);
    EXPECT_EQ(o->scaleX, PX);
    EXPECT_EQ(o->pc != 0, c.script);
    if (c.script) {
      EXPECT_EQ(o->pc, GSQlabel(r, 0, 1));
    }
    // The objects made here are in lists 3 to 5; emptying them keeps one case's objects out of the
    // next.
    ACTfreeLists(3, 6);
  }
}

TEST_F(Spawns, DirectionsPastTheTablesMeanNoMotionNoAnimationAndNoDirectionBit) {
  // The player stands where both objects reach it, so that each lands a blow whose bits can be
  // checked.
  hero(96, 127);
  ActRecord* b = spawn("spawnBoulder 3 4 0 9 512");
  EXPECT_EQ(b->vel[0], 0);
  EXPECT_EQ(b->vel[1], 0);
  ActRecord* d = spawn("spawnFallingDrop 0 2 96 120 0");
  ACTwordRef(d, GMK_DIR / 4) = 3;
  ChrNo before[2] = {b->chr, d->chr};
  GMKboulder(b);
  GMKfallingDrop(d);
  EXPECT_EQ(b->chr, before[0]);
  EXPECT_EQ(d->chr, before[1]);
  ASSERT_EQ(gmktest::blows().size(), 2u);
  // A direction past the table adds none of the bits 0x1000000 to 0x8000000, nor the combined
  // 0x0F000000; only 0x300 is left.
  EXPECT_EQ(gmktest::blows()[0].bits, 0x300u);
  EXPECT_EQ(gmktest::blows()[1].bits, 0x300u);

  // A flame jet past the fireball's five directions fires fireballs that stand still.
  ActRecord* j = spawn("spawnFlameJet 3 4 0 6 idle");
  // The switch word is set by hand because the idle script only yields.
  ACTwordRef(j, GMK_SWITCH / 4) = 1;
  GMKflameJet(j);
  auto f = made(4, GMKfireball);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]->vel[0], 0);
  EXPECT_EQ(f[0]->vel[1], 0);
}

TEST_F(Spawns, AFullPoolLeavesTheLinkAsItWas) {
  // The script actor is made before the pool is filled, since nothing can be created afterwards;
  // it is reused for the second script below.
  ActRecord* r = script("");
  // An arbitrary mark: a command that linked an object would overwrite it, so one check after the
  // run covers all four commands.
  r->linked = 0x1234;
  // List 7 is not run by the ACTexecLists call below, so the fillers just occupy records until
  // ACTcreate returns null.
  while (ACTcreate(cmdtest::idle, 7)) {
  }
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nspawnArrow 1 1 0 1\nspawnWind 1 1 0 4 1 1 1 1 0\neffect 17 2 0 0 0 0\n"
                         "customSprite 2 0 0 0 0\nop 0x40 1\n",
                         a, &err))
      << err;
  put("seq/full.sq", a.bytes());
  ASSERT_EQ(GSQloadScript("full.sq", 1), 1);
  // pc and slot change together: pc picks the instruction in slot 1, and slot is where
  // GMKsetScript looks up labels for the objects made.
  r->pc = GSQlabel(r, 1, 0);
  r->slot = 1;
  ACTexecLists(0, 1);
  EXPECT_EQ(r->linked, 0x1234u);
  ACTfreeLists(7, 8);
}

}  // namespace
