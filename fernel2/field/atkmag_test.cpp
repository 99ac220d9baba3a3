// The spells' shots: the bolt's delay, walls and targets, the spray's particles and
// their speed, the beam's 19 segments and its first-hit rule.
#include "fernel2/field/atkmag.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/efftesting.h"

namespace {

using efftest::PX;

std::vector<uint32_t> hits;
// Keeps the result bits in the order the handlers were called; the tests need no more than that.
void recordHit(ActRecord* t) { hits.push_back(uint32_t(t->result)); }

struct Shots : efftest::Effects {
  ActRecord* owner = nullptr;
  ItemRecord* spell = nullptr;
  Shots() {
    hits.clear();
    owner = Effects::owner(100 * PX, 200 * PX);
    owner->kind = 0x10100;
    spell = ITMrecord(7);
    *spell = ItemRecord{};
    spell->code = 0x701, spell->attack = 40;
  }
  // Passing false for callback gives an actor that stops a shot and gets its contact bits but
  // records no hit.
  ActRecord* target(Fixed16 x, Fixed16 y, Fixed16 z, bool callback = true) {
    ActRecord* t = ACTcreate(efftest::idle, 4);
    t->kind = 0x20000;
    t->pos[0] = x, t->pos[1] = y, t->pos[2] = z;
    t->size[0] = t->size[1] = 8, t->size[2] = 32;
    t->vulnMask = 0xFFFFFFF;
    if (callback) t->onDamage = SPCfuncId(recordHit);
    return t;
  }
  // The caller's share of a spell. A bolt has to be started in state 2, because only then does its
  // exec look for walls and leave a trail.
  ActRecord* fire(ActRecord* a, int delay = 0, int state = 0) {
    a->parent = ACTaddr(owner);
    ATKsetRecord(a, spell);
    ACTwordRef(a, ATK_DELAY / 4) = delay;
    ACTwordRef(a, ATK_KIND / 4) = state;
    a->pos[0] = owner->pos[0], a->pos[1] = owner->pos[1], a->pos[2] = owner->pos[2] + 32 * PX;
    return a;
  }
  void step(int n = 1) {
    for (int i = 0; i < n; i++) ACTexecLists(3, 6);
  }
  // Returns the step on which the actor was freed, or -1 after 100. It compares serials because a
  // freed record may be taken again at once by another actor, such as a trail piece.
  int lifeOfShot(ActRecord* a) {
    uint32_t serial = ACTserial(a);
    for (int f = 1; f <= 100; f++) {
      step();
      if (ACTserial(a) != serial) return f;
    }
    return -1;
  }
};

TEST_F(Shots, TheBoltWaitsFliesAndBurstsOnTheFirstActorOrWall) {
  ActRecord* b = fire(ATKflameBolt(1), 3, 2);
  step(2);
  EXPECT_FALSE(b->flags & ACT_DRAWN);
  EXPECT_EQ(b->pos[0], 100 * PX);
  step(1);
  EXPECT_TRUE(b->flags & ACT_DRAWN);
  // The delay of 3 runs out on this third step, and the bolt makes its first move of 8 px in the
  // same call.
  EXPECT_EQ(b->pos[0], 108 * PX);
  target(150 * PX, 200 * PX, 32 * PX);
  step(10);
  ASSERT_EQ(hits.size(), 1u);
  // The direction bit for facing 1, 0x2000000, together with the bolt's own 0x1000.
  EXPECT_EQ(hits[0], 0x2001000u);
  EXPECT_FALSE(ACTisLive(b));

  owner->pos[0] = 300 * PX;  // the wall column begins at x 320
  ActRecord* w = fire(ATKflameBolt(1), 0, 2);
  EXPECT_EQ(lifeOfShot(w), 2);  // ends on its first flying frame, freed the next

  hits.clear();
  owner->pos[0] = 100 * PX, owner->pos[1] = 400 * PX;
  // Without a handler the bolt must still end on this actor and mark it, yet no hit is recorded.
  ActRecord* solid = target(150 * PX, 400 * PX, 32 * PX, false);
  ActRecord* s = fire(ATKflameBolt(1), 0, 2);
  step(10);
  EXPECT_TRUE(hits.empty());
  EXPECT_FALSE(ACTisLive(s));
  EXPECT_TRUE(solid->contact & 0x1000);
}

TEST_F(Shots, IceParticlesAccelerate) {
  ActRecord* p = ATKiceParticle(1);
  p->pos[0] = 0, p->pos[1] = 300 * PX, p->pos[2] = 40 * PX;
  p->vel[0] = Fixed16(7.5 * PX);
  ACTwordRef(p, ATK_TIMER / 4) = 40;
  // Called directly, so nothing else moves. The timer of 40 outlasts the 30 calls, and the path of
  // about 304 px ends short of the wall at x 320. Growth of 2 % a call takes 7.5 to about 13.6.
  for (int i = 0; i < 30; i++) ATKiceParticleExec(p);
  EXPECT_NEAR(p->vel[0] / double(PX), 13.5, 0.2);

  ActRecord* spray = fire(ATKiceSpray(1), 2);
  step(1);
  int particles = 0;
  for (int f = 0; f < 20; f++) {
    step(1);
    int n = ACTwalkBegin(4);
    particles = 0;
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(n))) particles += a->exec == SPCfuncId(ATKiceParticleExec);
    ACTwalkEnd(n);
    // The delay of 2 uses up the step before the loop, so pass 0 is age 1 and pass 10 is age 11,
    // the last that emits. By pass 11 all eleven particles are out.
    if (f == 11) {
      EXPECT_EQ(particles, 11);
    }
  }
  EXPECT_FALSE(ACTisLive(spray));
}

TEST_F(Shots, TheBeamHitsAtItsFirstFindAndShowsNineteenSegments) {
  MapLayer l = fieldtest::flat(40, 30);  // room for 608 px of beam
  for (int y = 0; y < 30; y++) l.cells[size_t(y) * 40 + 10] = MAPWcell(4);
  fieldtest::loadMap(sb, l);
  owner->pos[1] = 100 * PX;
  ACTwordRef(owner, ATK_FACING / 4) = 2;
  // Both of these lie at the second segment, y 100 + 64. The third target is at the fifth, y 260,
  // and must be spared.
  target(100 * PX, 164 * PX, 32 * PX);
  target(100 * PX, 164 * PX, 40 * PX);
  target(100 * PX, 260 * PX, 32 * PX);
  fire(ATKthunderBeam(2));
  step(1);
  ASSERT_EQ(hits.size(), 2u);  // the two at the first segment that finds any
  EXPECT_EQ(hits[0], 0x4000u);
  EXPECT_EQ(count(ATKbeamSegmentExec), 19);
  step(5);
  EXPECT_EQ(count(ATKbeamSegmentExec), 0);

  owner->pos[0] = 200 * PX, owner->pos[1] = 200 * PX;  // facing the wall column at x 320
  fire(ATKthunderBeam(1));
  step(1);
  // From x 200 the segments stand at 232, 264, 296 and 328; the last is the first one inside the
  // wall.
  EXPECT_EQ(count(ATKbeamSegmentExec), 4);  // the segment at the wall still shows
}

}  // namespace
