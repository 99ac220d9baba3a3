// The commands that place blocks, chests, switches, solid areas and characters: each
// one's set-up, out-of-range block kinds and a full pool.
#include "fernel2/field/cmdprop.h"

#include <cstring>

#include "fernel2/field/itm.h"
#include "fernel2/field/objblk.h"
#include "fernel2/field/objprop.h"
#include "fernel2/field/objtesting.h"

namespace {

using objtest::PX;

// Adds nothing to the shared fixture, which supplies spawn, startIn and frames; it only gives
// these tests their own name.
struct CmdProp : objtest::Objects {};

// Runs one command per table row from a small script and compares the object it makes with the
// row, field by field. Words that only some props have are listed in the row, and the floor
// switch's and chest's extras are checked by exec.
TEST_F(CmdProp, EachSpawnSetsUpItsObject) {
  // An object word to check, named by its byte offset; the loop divides by 4 to get the index
  // ACTwordRef takes.
  struct Word {
    int at;
    int32_t v;
  };
  // Rows are filled by position, so a field added or moved here shifts the meaning of each row
  // below.
  struct Case {
    const char* src;
    ActExecFn exec;
    uint32_t flags, attr;
    ChrNo chr;
    uint32_t kind;
    int32_t hw, hd, h;
    uint32_t vuln;
    Fixed16 x, y, z;
    std::vector<Word> words;
  };
  // Most rows use x 2 and y 3: 64 pixels, and 96 less the one pixel that tileFront takes off, so
  // 95.
  const Fixed16 x2 = 2 << 21, y3 = (3 << 21) - PX;
  // Kind 31 appears for two commands on purpose: spawnBlock shows cel 0 for it, while
  // spawnStackBlock shows cel 56. The second solid area has zero extents, which pins the half
  // depth of -1.
  const Case cases[] = {
      {"spawnBlock 2 3 1 5 1", GMKblock, ACT_DRAWN, 0x4030032, 0x100200 + 10, 0x30030000, 15, 15, 48, 0x0F0FF740, x2,
       y3, 1 << 22, {{GMK_BLOCK_KIND, 5}, {GMK_UPPER_MODE, 0}, {GMK_UPPER_H, 16}, {GMK_GRAVITY, 0xC000}}},
      {"spawnBlock 2 3 1 31 1", GMKblock, ACT_DRAWN, 0x4030032, 0x100200, 0x30030000, 15, 15, 32, 0x0F0FF740, x2, y3,
       1 << 22, {{GMK_BLOCK_KIND, 31}}},
      {"spawnBlock 2 3 1 0xFFFF 1", GMKblock, ACT_DRAWN, 0x4030032, 0x100200, 0x30030000, 15, 15, 32, 0x0F0FF740, x2,
       y3, 1 << 22, {{GMK_BLOCK_KIND, 0xFFFF}, {GMK_UPPER_H, 16}}},
      {"spawnStackBlock 2 3 1 16 1", GMKstackBlock, ACT_DRAWN, 0x4030032, 0x100200 + 32, 0x30030000, 31, 31, 64,
       0x0F000800, x2, y3, 1 << 22, {{GMK_BLOCK_KIND, 16}, {GMK_UPPER_H, 32}, {GMK_BASE, 0}, {GMK_GRAVITY, 0}}},
      {"spawnStackBlock 2 3 1 31 1", GMKstackBlock, ACT_DRAWN, 0x4030032, 0x100200 + 56, 0x30030000, 15, 15, 32,
       0x0F000800, x2, y3, 1 << 22, {}},
      {"spawnSlideBlock 2 3 1 21 1", GMKslideBlock, ACT_DRAWN, 0x4030032, 0x100200 + 42, 0x30030000, 31, 15, 128,
       0x0F0FF760, x2, y3, 1 << 22, {{GMK_UPPER_MODE, 2}, {GMK_UPPER_H, 32}, {GMK_GRAVITY, 0xC000}}},
      {"spawnSpringBlock 2 3 1 24 1", GMKspringBlock, ACT_DRAWN, 0x4030032, 0x100200 + 48, 0x30030000, 31, 15, 64,
       0x0F000400, x2, y3, 1 << 22, {{GMK_UPPER_MODE, 1}, {GMK_UPPER_H, 0}, {GMK_GRAVITY, 0xC000}}},
      {"spawnChest 2 3 1 1 0", GMKchest, ACT_DRAWN, 0x4030012, 0x100200, 0x30030000, 15, 15, 32, 0x0F000804, x2, y3,
       1 << 21, {{GMK_PARAM, 1}, {GMK_UPPER_H, 16}}},
      {"spawnFloorSwitch 2 3 1 1", GMKfloorSwitch, ACT_DRAWN, 0x4030032, 0x380000, 0x30030000, 24, 24, 0, 2, x2, y3,
       1 << 21, {}},
      {"spawnCellSwitch 2 3 1 1 0x55 0x66", GMKcellSwitch, 0, 0x4030012, 0, 0x30000, 16, 16, 32, 0x0F000343,
       x2 + 16 * PX, 4 << 21, 1 << 22,
       {{GMK_CELL_COL, 2}, {GMK_CELL_ROW, 2}, {GMK_CELL_LEVEL, 1}, {GMK_CELL_VALUES, 0x55}, {GMK_CELL_VALUES + 4, 0x66}}},
      {"spawnSolidArea 2 3 1 2 3 1 1", GMKsolidArea, 0, 0x4030032, 0, 0x30000000, 32, 47, 64, 0x0F0FF740,
       x2 + 32 * PX, y3, 1 << 22, {}},
      {"spawnSolidArea 2 3 1 0 0 0 1", GMKsolidArea, 0, 0x4030032, 0, 0x30000000, 0, -1, 0, 0x0F0FF740, x2, y3,
       1 << 22, {}},
      {"spawnNpc 2 3 1 4 2 1", GMKnpc, ACT_DRAWN | 3u << 16, 0x4030032, 30u << 16, 0x30000200, 16, 16, 80, 0x000F0004,
       x2, y3, 1 << 21, {{GMK_SPRITE_SET, 4}, {GMK_ANIM, 2}, {GMK_DIR, 0}}},
  };
  for (const Case& c : cases) {
    // Label 0 holds the command under test and label 1 the new object's own script, so a row's
    // label operand has to be 1.
    ActRecord* o = spawn(std::string("label 0\n") + c.src + "\nop 0x40 1\nlabel 1\nop 0x40 1\n");
    ASSERT_NE(o, nullptr) << c.src;
    EXPECT_EQ(o->exec, SPCfuncId(c.exec)) << c.src;
    EXPECT_EQ(o->list, 3u) << c.src;
    EXPECT_EQ(o->flags, c.flags) << c.src;
    EXPECT_EQ(o->attr, c.attr) << c.src;
    EXPECT_EQ(o->chr, c.chr) << c.src;
    EXPECT_EQ(o->kind, c.kind) << c.src;
    EXPECT_EQ(o->size[0], c.hw) << c.src;
    EXPECT_EQ(o->size[1], c.hd) << c.src;
    EXPECT_EQ(o->size[2], c.h) << c.src;
    EXPECT_EQ(o->vulnMask, c.vuln) << c.src;
    EXPECT_EQ(o->pos[0], c.x) << c.src;
    EXPECT_EQ(o->pos[1], c.y) << c.src;
    EXPECT_EQ(o->pos[2], c.z) << c.src;
    EXPECT_EQ(o->scaleX, PX) << c.src;
    EXPECT_EQ(o->slot, 0) << c.src;
    // Shows that the label was looked up in the creator's slot and that the object has not yet
    // moved on from it.
    EXPECT_EQ(o->pc, GSQlabel(o, 0, 1)) << c.src;
    for (const Word& w : c.words) EXPECT_EQ(ACTwordRef(o, w.at / 4), w.v) << c.src << " @" << w.at;
    if (c.exec == GMKfloorSwitch) { EXPECT_EQ(o->shake[2], -48 * PX); }
    if (c.exec == GMKchest) {
      // The records are compared as raw bytes, padding included, so this one starts zeroed before
      // item value 0 is decoded into it.
      ItemRecord want{};
      ITMdecode(0, &want);
      EXPECT_EQ(std::memcmp(o->stats, &want, sizeof want), 0);
    }
    // Gives the record back, so that rows do not use up the pool.
    ACTdelete(o);
  }
}

// Runs a block and a character command with no record free: neither may touch linked, and both
// must still be stepped over.
TEST_F(CmdProp, AFullPoolLeavesLinkedAsItWas) {
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nspawnBlock 1 1 0 0 0\nspawnNpc 1 1 0 0 0 0\nop 0x40 1\n", a, &err)) << err;
  ActRecord* r = startIn(a, 0);
  // A marker value that no spawn would leave, set before the commands run.
  r->linked = 0x1234;
  // Fills the pool only after the script's own actor has been started, since that actor needs a
  // record too.
  while (ACTcreate(objtest::idle, 6)) {
  }
  frames(1);
  EXPECT_EQ(r->linked, 0x1234u);
  // The block command takes 12 bytes and the character command 16, which leaves 4 of the 32 for
  // the yield.
  EXPECT_EQ(r->pc, GSQlabel(r, 0, 0) + 32);  // both stepped over, then the yield
  // Frees the filler actors, which were made in list 6.
  ACTfreeLists(6, 7);
}

}  // namespace
