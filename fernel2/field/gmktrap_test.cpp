// The traps and fixtures: element traps by element, gates raised and lowered, the
// flame's flicker and smoke, the vent's two kinds of puff and the pillar; and the
// set-ups of their commands.
#include "fernel2/field/gmktrap.h"

#include <gtest/gtest.h>

#include "fernel2/field/gmktesting.h"
#include "fernel2/gfx/actblend.h"

namespace {

using gmktest::blows;
using gmktest::PX;

struct Traps : gmktest::Gimmicks {
  // The one-frame upper sprites made so far.
  std::vector<ActRecord*> uppers() { return made(5, EFFexpire); }
};

TEST_F(Traps, ElementTrapsHurtByTheirElementAndShowTheirPicture) {
  struct Case {
    int element;
    uint32_t bits;
    uint32_t cel;
  } cases[] = {{0, 0x1000, 0x1C}, {1, 0x2000, 0x1A}, {2, 0x4000, 0x1A}, {3, 0x1000, 0x1A}, {6, 0, 0x1A}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    blows().clear();
    ActRecord* p = hero(160, 165);
    // GMKhurtPlayer skips a player with none of the trap's vulnerability bits, so they are added
    // here.
    p->vulnMask |= 0xFF000;
    ActRecord* t = spawn("spawnElementTrap 5 5 0 " + std::to_string(c.element) + " idle");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pos[1], 159 * PX);
    EXPECT_EQ(t->kind, 0x30030000u);
    step();
    ASSERT_EQ(blows().size(), 1u);
    EXPECT_EQ(blows()[0].bits, c.bits);
    EXPECT_EQ(blows()[0].power, 3);
    EXPECT_EQ(p->contact & 0x300, 0x300u);
    EXPECT_EQ(t->chr, 0x380000u | c.cel);
    auto up = uppers();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0]->chr, t->chr + 1);
    // Tile 5 gives 160, the line in front of it 159, and the upper part stands 16 pixels behind
    // that.
    EXPECT_EQ(up[0]->pos[1], 143 * PX);
    EXPECT_EQ(up[0]->pos[2], 96 * PX);
    // Empties the lists of the traps and upper sprites, so that each case counts only its own.
    ACTfreeLists(2, 6);
  }
}

TEST_F(Traps, GatesAreSolidAtOnceWhenRaisedAndClearTheSameFrameWhenLowered) {
  ActRecord* g = spawn("spawnGate 5 5 0 1 idle");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags, ACT_DRAWN | 0x40000u);
  // A half-grown gate: the first turn makes 54, the next three 58, 62 and 63.
  g->size[2] = 50;
  step();
  EXPECT_TRUE(g->kind & 0x30000000);
  EXPECT_EQ(g->size[2], 54);
  EXPECT_EQ(g->chr, 0x380038u);
  ASSERT_EQ(uppers().size(), 1u);
  EXPECT_EQ(uppers()[0]->pos[1], g->pos[1] - 32 * PX);
  step(3);
  EXPECT_EQ(g->size[2], 63);
  ACTwordRef(g, GMK_RAISED / 4) = 0;
  // Lowering does not shrink the box: the height jumps to 63 in one turn and only the solid bits
  // go.
  g->size[2] = 10;
  step();
  EXPECT_FALSE(g->kind & 0x30000000);
  EXPECT_EQ(g->size[2], 63);
  EXPECT_TRUE(uppers().empty());
  actFreezeMask = 4;  // its freeze group: the script and the switch wait
  ACTwordRef(g, GMK_RAISED / 4) = 1;
  step();
  EXPECT_FALSE(g->kind & 0x30000000);
}

TEST_F(Traps, FlamesFlickerAlwaysAndSmokeOnlyWhileVisible) {
  ActRecord* f = spawn("spawnFlame 5 5 1 idle");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->draw, SPCfuncId(ACTdrawAdd));
  EXPECT_EQ(f->pos[1], 164 * PX);
  EXPECT_EQ(f->pos[2], 56 * PX);
  EXPECT_EQ(f->shake[1], -4 * PX);
  ACTwordRef(f, GMK_ELEMENT / 4) = 3;  // an animation kind without a table shows kind 0's
  bool flickered = false;
  // GMKflame is called directly, so the smoke's own callback does not run and the sprites stay
  // countable. The counter passes 12 and 24 here with the visible switch at 0, so no smoke
  // appears.
  for (int i = 0; i < 24; i++) {
    GMKflame(f);
    // The same random amount goes into both scales, so their difference is fixed at 0x16000 -
    // 0x10000.
    EXPECT_EQ(f->scaleY - f->scaleX, 0x6000);
    flickered |= f->scaleX != PX;
    uint32_t cel = f->chr & 0xFFFF;
    EXPECT_TRUE(f->chr >> 16 == 0x25 && cel >= 0x30 && cel <= 0x33) << std::hex << f->chr;
  }
  EXPECT_TRUE(flickered);
  EXPECT_FALSE(f->flags & ACT_DRAWN);
  EXPECT_TRUE(made(5, EFFsmokeExec).empty());
  ACTwordRef(f, GMK_VISIBLE / 4) = 1;
  for (int i = 0; i < 24; i++) GMKflame(f);
  EXPECT_TRUE(f->flags & ACT_DRAWN);
  auto smoke = made(5, EFFsmokeExec);
  ASSERT_EQ(smoke.size(), 2u);  // frames 36 and 48
  EXPECT_EQ(smoke[0]->chr, 0x25002Au);
  // The flame stands at 5 x 32 + 4 = 164, and its shake offset takes the smoke to 160.
  EXPECT_EQ(smoke[0]->pos[1], f->pos[1] - 4 * PX);
  EXPECT_EQ(ACTwordRef(smoke[0], 296 / 4), 8);
  EXPECT_EQ(ACTwordRef(f, GMK_FRAMES / 4), 48);
}

TEST_F(Traps, VentsPuffOnTheirOwnAndMoreWithThePlayerNear) {
  // Over 16 turns the vent's own puffs come at counts 3 and 11, two in all; a near player adds 1,
  // 5, 9 and 13, making six. A switch of 2 draws the vent but fails both tests for 1.
  struct Case {
    int on;
    bool near;
    size_t puffs;
  } cases[] = {{0, false, 0}, {1, false, 2}, {1, true, 6}, {2, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.puffs);
    // The vent's own box ends at 159 + 23 = 182; the zone shifted and grown by 32 spans 136 to 246
    // and takes in the player at 200.
    if (c.near) hero(160, 200);  // within 32 pixels below the vent
    // The script actor is kept, as the vent must link back to it.
    ActRecord* r = script("spawnVent 5 5 0 " + std::to_string(c.on) + " idle");
    auto* v = static_cast<ActRecord*>(ACTrecord(r->linked));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->linked, ACTaddr(r));
    for (int i = 0; i < 16; i++) GMKvent(v);
    EXPECT_EQ(made(5, EFFpuffExec).size(), c.puffs);
    EXPECT_EQ((v->flags & ACT_DRAWN) != 0, c.on != 0);
    EXPECT_EQ(v->chr >> 16, 0x38u);
    ACTfreeLists(2, 6);
  }
}

TEST_F(Traps, APillarsOneOperandIsItsKindWordAndItsLabel) {
  ActRecord* p = spawn("spawnPillar 5 5 1 idle");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ACTwordRef(p, GMK_ELEMENT / 4), 1);  // label idle is number 1
  EXPECT_EQ(p->pc, GSQlabel(p, p->slot, 1));
  EXPECT_EQ(p->vulnMask, 0x0F000004u);
  step();
  ASSERT_EQ(uppers().size(), 1u);
  // Cel 0x24 plus one; the pillar runs no animation that would change it.
  EXPECT_EQ(uppers()[0]->chr, 0x380025u);
  EXPECT_EQ(uppers()[0]->pos[2], p->pos[2] + 96 * PX);
}

}  // namespace
