// The enemies' test field: its maps and blocks, the enemy data it writes, the player
// stand-in and the recorder of what enemies do to the game.
#include "fernel2/enemies/enmharness.h"

#include <gtest/gtest.h>

#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/field/ply.h"

namespace {

using enmtest::PX;
using enmtest::Harness;

TEST_F(Harness, MapsAndBlocks) {
  struct Probe {
    const char* map;
    int32_t x, y;
    Fixed16 ground;  // pixels; MAP_OUTSIDE for a wall
  } probes[] = {
      {"flat", 320, 240, 0},          {"flat", 16, 16, 0},       {"room", 16, 240, MAP_OUTSIDE},
      {"room", 320, 470, MAP_OUTSIDE}, {"room", 48, 48, 0},       {"corridor", 320, 240, 0},
      {"corridor", 320, 220, MAP_OUTSIDE}, {"corridor", 320, 258, MAP_OUTSIDE}, {"raised", 380, 240, 0},
      {"raised", 390, 240, 64},       {"pit", 390, 240, -64},    {"pit", 520, 240, 0},
  };
  const int32_t box[3] = {2, 2, 8};
  for (const Probe& p : probes) {
    map(p.map);
    Fixed16 at[3] = {p.x * PX, p.y * PX, 0};
    Fixed16 want = p.ground == MAP_OUTSIDE ? MAP_OUTSIDE : p.ground * PX;
    EXPECT_EQ(MAPwallUnder(at, box, nullptr), want) << p.map << " " << p.x << "," << p.y;
    MAPfree();
  }
  // Steps the 64-px cells cannot make.
  map("flat");
  enmfield::block(100, 100, 0, 16, 16, 1);
  enmfield::block(200, 100, 0, 16, 16, 65);
  Fixed16 low[3] = {100 * PX, 90 * PX, 0}, high[3] = {200 * PX, 90 * PX, 0};
  EXPECT_EQ(MAPgroundAt(low), 1 * PX);
  EXPECT_EQ(MAPgroundAt(high), 65 * PX);
}

TEST_F(Harness, EnemyDataGivesEachFamilyAndVariantItsRecord) {
  ASSERT_TRUE(enmfield::loadEnemySq(enmfield::enemySq([](int f, int v) {
    enmfield::Stats s;
    s.hp = uint16_t(100 * f + v), s.attack = uint8_t(f), s.defence = uint8_t(v), s.gold = 7, s.exp = 9;
    s.dropRate = 3, s.kindBits = 0x20000u | uint32_t(f);
    return s;
  })));
  for (uint32_t code : {0x0000u, 0x0530u, 0x1620u}) {
    ActRecord* a = ACTcreate(sqtest::tEnd, 4);
    enmfield::recordStart(1);
    for (int i = 0; i < 4; i++) enmfield::randForced.push_back(0);  // no spread
    ENMloadStats(a, code);
    int f = int(code >> 8), v = int(code >> 4 & 15);
    EXPECT_EQ(ENMhp(a), 100 * f + v) << std::hex << code;
    EXPECT_EQ(ENMattack(a), f);
    EXPECT_EQ(ENMdefence(a), v);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(a);
    EXPECT_EQ(b[636], 3);
    EXPECT_EQ(b[644] | b[645] << 8, 7);
    EXPECT_EQ(b[646] | b[647] << 8, 9);
    EXPECT_EQ(a->stats[0], 0x20000u | uint32_t(f));
    // The address of the record's byte 28: the marks are 8 bytes before it.
    EXPECT_EQ(SPCread8(a->stats[7] - 8), f);
    EXPECT_EQ(SPCread8(a->stats[7] - 7), v);
    // Four spreads, each forced.
    EXPECT_EQ(enmfield::randLog.size(), 4u);
    ACTdelete(a);
  }
}

TEST_F(Harness, StandInTakesBlowsAndKeepsItsGrabCounter) {
  map("flat");
  ActRecord* p = player(100, 100);
  EXPECT_EQ(PLYfind(), p);
  EXPECT_EQ(p->list, 2u);
  EXPECT_EQ(p->vulnMask, 0x0FFFFFFFu);
  ActRecord* e = ACTcreate(sqtest::tEnd, 4);
  e->pos[0] = 110 * PX, e->pos[1] = 100 * PX;
  e->size[0] = e->size[1] = 15, e->size[2] = 48;
  reinterpret_cast<uint8_t*>(e)[640] = 64;  // attack
  reinterpret_cast<int32_t*>(e)[ENM_FACING] = 1;
  enmfield::recordStart(1);
  enmfield::randForced.push_back(16);  // (16 + 112) x 64 / 128 = 64
  enmfield::standInOutcome = 1;
  ENMcontactBlow(e, p, 4);
  ASSERT_EQ(enmfield::standInBlows.size(), 1u);
  EXPECT_EQ(enmfield::standInBlows[0].power, 64);
  EXPECT_EQ(enmfield::standInBlows[0].bits, 0x2000300u);
  EXPECT_EQ(p->hitInfo, 1u);
  EXPECT_EQ(events("blow").size(), 1u);
  ACTdelete(e);

  // Word 133: up by one a frame to 48, down by 8 a press, free at 0.
  int32_t& grabbed = reinterpret_cast<int32_t*>(p)[enmfield::GRABBED];
  grabbed = 16;
  run(3);
  EXPECT_EQ(grabbed, 19);
  run(40);
  EXPECT_EQ(grabbed, 48);
  for (int i = 0; i < 7; i++) enmfield::standInPress(p);
  EXPECT_EQ(grabbed, 0);
  run(5);
  EXPECT_EQ(grabbed, 0);
}

TEST_F(Harness, RecordsWhatAnExplosionDoesInOrder) {
  map("flat");
  ASSERT_TRUE(sound());
  player(320, 240);
  Fixed16 at[3] = {320 * PX, 240 * PX, 16 * PX};  // its blow reaches 64 px down
  enmfield::recordStart(5);
  gsqGame.vars[85] = 2;  // noticed at the next event
  ActRecord* x = ENMexplosion(at);
  std::vector<enmfield::Event> made = events();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].kind, "var");
  EXPECT_EQ(made[0].args, (std::vector<int32_t>{85, 0, 2}));
  EXPECT_EQ(made[1].op, "ENMexplosion");
  EXPECT_TRUE(made[1].live);
  EXPECT_EQ(made[1].made, x);

  // Forced results reach the sparks; the generator still advances.
  enmfield::randForced.push_back(0);
  run(1);
  std::vector<enmfield::Event> first = events();
  std::vector<std::string> kinds;
  for (const auto& e : first) kinds.push_back(e.kind == "make" ? e.op : e.kind);
  std::vector<std::string> want = {"se", "shake", "fade"};
  for (int i = 0; i < 4; i++)
    want.insert(want.end(), {"EFFfallingSpark", "rand", "rand", "rand"});
  want.insert(want.end(), 4, "rand");  // each spark's own first frame in list 5
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(first[0].args, (std::vector<int32_t>{34, 0}));  // sound 34 on voice 0
  EXPECT_EQ(first[1].args, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(first[2].args, (std::vector<int32_t>{0x1AAAA, 0x10000, 30, 0}));
  EXPECT_EQ(first[4].args, (std::vector<int32_t>{255, 0}));
  // At the end of the frame the spark has moved by its velocity once; x began at -128 << 11.
  ASSERT_TRUE(first[3].live);
  EXPECT_EQ(first[3].vel[0], -128 * 2048);
  EXPECT_EQ(enmfield::randLog.size(), 16u);

  // The second frame's blow on the player, with its power from the generator.
  run(1);
  std::vector<enmfield::Event> blows = events("blow");
  ASSERT_EQ(blows.size(), 1u);
  EXPECT_EQ(uint32_t(blows[0].args[1]), 0x40u);
  EXPECT_GE(blows[0].args[0], 14);
  EXPECT_LE(blows[0].args[0], 17);
}

}  // namespace
