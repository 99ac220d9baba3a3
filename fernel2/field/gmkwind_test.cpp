// The wind objects: the fan's box, reach, shielding and push by distance, the updraft's
// lift and its standing rule, the suction at its centre and beyond its radius; and the
// set-up of their command.
#include "fernel2/field/gmkwind.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/mth.h"
#include "fernel2/field/gmktesting.h"

namespace {

using gmktest::PX;

struct Wind : gmktest::Gimmicks {
  // A wind object of `kind` at tile (2, 5) unless told, sizes in tiles, strength.
  ActRecord* wind(int kind, int w, int d, int h, int strength, int tx = 2, int ty = 5) {
    return spawn("spawnWind " + std::to_string(tx) + " " + std::to_string(ty) + " 0 " + std::to_string(kind) + " " +
                 std::to_string(w) + " " + std::to_string(d) + " " + std::to_string(h) + " " +
                 std::to_string(strength) + " idle");
  }
  ActRecord* bomb(int32_t x, int32_t y, int32_t z = 0) { return actor(4, 0x70002, x, y, z, 8, 8, 32); }
  static int32_t gust(uint32_t phase) { return std::abs(MTHcos(phase & 0x7FFF) * 4); }
};

TEST_F(Wind, TheCommandSizesTheBoxAsGivenAndLinksBothWays) {
  ActRecord* r = script("spawnWind 2 5 1 3 1 0 2 5 idle\nspawnWind 2 5 1 6 1 1 1 1 idle");
  auto* f = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(f, nullptr);  // kind 6 made nothing: the fan stays linked
  EXPECT_EQ(f->exec, SPCfuncId(GMKwindFan));
  EXPECT_EQ(f->linked, ACTaddr(r));
  EXPECT_EQ(f->size[0], 15);
  EXPECT_EQ(f->size[1], -1);  // 0 tiles: an empty box
  EXPECT_EQ(f->size[2], 64);
  EXPECT_EQ(ACTwordRef(f, GMK_STRENGTH / 4), 5);
  EXPECT_EQ(ACTwordRef(f, GMK_WIND_DIR / 4), 3);
  EXPECT_EQ(f->pos[1], 159 * PX);
  EXPECT_EQ(f->pos[2], 64 * PX);
  EXPECT_EQ(wind(4, 1, 1, 1, 1)->exec, SPCfuncId(GMKupdraft));
  EXPECT_EQ(wind(5, 1, 1, 1, 1)->exec, SPCfuncId(GMKsuction));
}

TEST_F(Wind, AFanPushesByDistanceWithinItsReachUnlessShielded) {
  // Toward +x with strength 2 from x 64: the wind box spans x 64-192.
  ActRecord* fan = wind(1, 1, 1, 2, 2);
  ActRecord* far = bomb(164, 159);    // 100 pixels off: beyond the push
  ActRecord* near = bomb(104, 159);   // 40 pixels off
  ActRecord* flying = bomb(104, 159);
  ACTwordRef(flying, GMK_AIR / 4) = 3;
  ActRecord* beyond = bomb(200, 159);  // out of the box
  ActRecord* proof = actor(4, 0x30100, 104, 159, 0, 8, 8, 32);
  ACTwordRef(far, GMK_WIND / 4) = 12345;
  ACTwordRef(beyond, GMK_WIND / 4) = 777;
  GMKwindFan(fan);
  int64_t p = 64 * PX + gust(896);
  EXPECT_EQ(ACTwordRef(fan, GMK_PHASE / 4), 896);
  EXPECT_EQ(ACTwordRef(far, GMK_WIND / 4), 0);
  EXPECT_EQ(ACTwordRef(near, GMK_WIND / 4), (p - 40 * PX) / 64);
  EXPECT_EQ(ACTwordRef(flying, GMK_WIND / 4), (p - 40 * PX) * 3 / 2 / 64);
  EXPECT_EQ(ACTwordRef(near, GMK_WIND / 4 + 1), 0);
  EXPECT_EQ(ACTwordRef(beyond, GMK_WIND / 4), 777);
  EXPECT_EQ(ACTwordRef(proof, GMK_WIND / 4), 0);

  // A solid actor between the fan and the bomb shields it.
  ACTwordRef(near, GMK_WIND / 4) = 0;
  actor(3, 0x30000000, 84, 159, 0, 4, 8, 32);
  GMKwindFan(fan);
  EXPECT_EQ(ACTwordRef(near, GMK_WIND / 4), 0);
}

TEST_F(Wind, AFanKeepsTheFirstSixtyFourBlockersInListOrder) {
  // Solid actors of list 2 in the wind box beyond the bomb come first; a 64th or 65th
  // blocker, between the fan and the bomb, shields it only while it is kept.
  const struct {
    int before;
    bool shielded;
  } kCases[] = {{63, true}, {64, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before);
    ActRecord* fan = wind(1, 1, 1, 2, 2);  // toward +x from x 64
    ActRecord* b = bomb(104, 159);
    for (int i = 0; i < c.before; i++) actor(2, 0x30000000, 150, 159, 0, 4, 8, 32);
    actor(3, 0x30000000, 84, 159, 0, 4, 8, 32);
    GMKwindFan(fan);
    EXPECT_EQ(ACTwordRef(b, GMK_WIND / 4), c.shielded ? 0 : (64 * PX + gust(896) - 40 * PX) / 64);
    ACTfreeLists(2, 6);
  }
}

TEST_F(Wind, FansBlowAlongTheirDirection) {
  struct Case {
    int dir;
    int32_t x, y;  // of the bomb, 40 pixels off the fan's centre line along the wind
    int axis;
    int sign;
  } cases[] = {{0, 160, 104, 4, -1}, {2, 160, 184, 4, 1}, {3, 120, 159, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    ActRecord* fan = wind(c.dir, 1, 1, 2, 2, 5, 5);  // x 160, y 159, centre y 144
    ActRecord* b = bomb(c.x, c.y);
    GMKwindFan(fan);
    int64_t d = c.axis ? std::abs((c.y - 8) - 144) : std::abs(c.x - 160);
    EXPECT_EQ(ACTwordRef(b, (GMK_WIND + c.axis) / 4), c.sign * ((64 * PX + gust(896) - d * PX) / 64));
    ACTfreeLists(3, 6);
  }
}

TEST_F(Wind, AnUpdraftLiftsByItsHeightAndNotWhatStandsOnASolidBlock) {
  ActRecord* u = wind(4, 2, 2, 4, 1, 5, 5);  // x 160, y 159: x 129-191, y 97-159
  ActRecord* b = bomb(160, 150, 40);
  b->vel[2] = -3 * PX;
  ActRecord* slow = bomb(170, 150, 40);
  slow->vel[2] = -PX;
  ActRecord* high = bomb(150, 150, 100);
  ACTwordRef(high, GMK_WIND / 4 + 2) = 5;
  GMKupdraft(u);
  int64_t lift = 64 * PX + gust(896) + 4 * PX;
  EXPECT_EQ(ACTwordRef(b, GMK_WIND / 4 + 2), (lift - 40 * PX) / 24);
  EXPECT_EQ(b->vel[2], -3 * PX / 2);
  EXPECT_EQ(slow->vel[2], 0);
  EXPECT_EQ(ACTwordRef(high, GMK_WIND / 4 + 2), 0);  // above the lift

  ActRecord* block = actor(3, 0x30000000, 180, 150, 0, 8, 8, 40);
  ActRecord* onBlock = bomb(180, 150, 40);
  ACTwordRef(onBlock, GMK_WIND / 4 + 2) = 777;
  GMKupdraft(u);
  EXPECT_EQ(ACTwordRef(onBlock, GMK_WIND / 4 + 2), 777);
  (void)block;
}

TEST_F(Wind, EmptyBoxesScatterTheirParticlesOverTheWholeSpan) {
  // Sizes of 0 tiles give half sizes of -1; the spans of the random places are taken
  // unsigned, as every span is.
  ActRecord* u = wind(4, 0, 0, 0, 1, 5, 5);
  ActRecord* f = wind(1, 0, 0, 0, 1, 5, 5);
  for (int i = 0; i < 30; i++) GMKupdraft(u), GMKwindFan(f);
  EXPECT_FALSE(made(5, EFFfloatLeafExec).empty());
  EXPECT_FALSE(made(5, EFFsmokeExec).empty());
}

TEST_F(Wind, ASuctionPullsTowardItsCentreWithinItsRadius) {
  ActRecord* s = wind(5, 1, 1, 1, 4, 5, 5);  // centre (160, 144, 0), radius 128
  ActRecord* centre = bomb(160, 152);
  ActRecord* half = bomb(224, 152);
  ActRecord* out = bomb(288, 152);
  ActRecord* object = actor(4, 0x30000, 96, 152, 0, 8, 8, 32);
  GMKsuction(s);
  EXPECT_EQ(ACTwordRef(centre, GMK_WIND / 4), -2 * PX);
  EXPECT_EQ(ACTwordRef(half, GMK_WIND / 4), -PX);
  EXPECT_EQ(ACTwordRef(out, GMK_WIND / 4), 0);
  EXPECT_EQ(ACTwordRef(object, GMK_WIND / 4), PX);  // objects are pulled too
  ACTwordRef(s, GMK_STRENGTH / 4) = 0;
  GMKsuction(s);
  EXPECT_EQ(ACTwordRef(half, GMK_WIND / 4), -PX);
}

TEST_F(Wind, TheUpdraftAndTheSuctionKeepContactBitsTheFanDoesNot) {
  const struct {
    int kind;
    bool keeps;
  } kCases[] = {{1, false}, {4, true}, {5, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    ActRecord* w = wind(c.kind, 1, 1, 1, 1);
    w->contact = 0x800, w->contactOld = 0x1, w->contactNew = 0x4;
    ActExecFn exec = c.kind == 1 ? GMKwindFan : c.kind == 4 ? GMKupdraft : GMKsuction;
    exec(w);
    EXPECT_EQ(w->contactNew, c.keeps ? 0x800u : 0x4u);
    EXPECT_EQ(w->contactOld, c.keeps ? 0x800u : 0x1u);
    EXPECT_EQ(w->contact, 0u);
    ACTfreeLists(3, 6);
  }
}

}  // namespace
