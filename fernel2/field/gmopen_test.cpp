#include "fernel2/field/gmopen.h"

#include <string>

#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/scene.h"
#include "fernel2/field/scenetesting.h"
#include "fernel2/gfx/gm.h"

namespace {

constexpr int32_t ONE = 0x10000;

struct Opening : scenetest::Scene {
  Opening() {
    static const int kCells[7][2] = {{432, 256}, {528, 256}, {608, 192}, {496, 160},
                                     {608, 160}, {544, 64},  {400, 64}};
    // The sheets have to exist before GMopening loads them, with the same sizes as its own table.
    fieldtest::putSheet(sb, "intro.cnx", 1200, 1200);
    for (int i = 0; i < 7; i++)
      fieldtest::putSheet(sb, "pro" + std::to_string(i + 1) + ".cnx", kCells[i][0], kCells[i][1]);
  }
};

TEST_F(Opening, PansWithTheirVelocitiesAndSlowDownAtTheEnd) {
  gmMode = 7;
  EXPECT_EQ(GMopening(0), 0);
  EXPECT_EQ(gmMode, 0u);
  EXPECT_EQ(gmModeReady, 1u);
  ActRecord* d = find(SPCfuncId(GMopeningDirector));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list, 1u);
  EXPECT_EQ(d->attr, 0x4030002u);
  frames(7);  // the first aim at 6
  EXPECT_EQ(at(d, GMOP_STATE), 1);
  EXPECT_NE(d->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(d->vel[0], 96 * ONE / 240);
  EXPECT_EQ(d->vel[1], 64 * ONE / 240);
  // State 1 starts at count 0, so these 60 frames run counts 0 to 59 and the text is not made yet.
  frames(60);
  EXPECT_EQ(find(SPCfuncId(GMopeningTextExec), 20u << 16), nullptr);
  frames(1);  // its text at 60
  ActRecord* t = find(SPCfuncId(GMopeningTextExec), 20u << 16);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->scrX, 104 * ONE);
  EXPECT_EQ(t->scrY, 112 * ONE);
  // Brings the count to 230 after 230 moves at full speed; the next frame is the first slowed one.
  frames(230 - 61);
  EXPECT_EQ(d->scrX, 230 * (96 * ONE / 240));
  int32_t v = d->vel[0];
  frames(1);
  EXPECT_EQ(d->vel[0], v * 90 / 100);
  frames(29);
  EXPECT_EQ(at(d, GMOP_STATE), 2);
  frames(360);
  EXPECT_EQ(at(d, GMOP_STATE), 3);
  EXPECT_EQ(d->vel[0], int32_t((496 * int64_t(ONE) - d->scrX) / 240));
}

TEST_F(Opening, EndsInTheModeTheScriptNamed) {
  for (uint32_t mode : {11u, 13u}) {
    GMopening(0);
    gmNextMode = mode;
    ActRecord* d = find(SPCfuncId(GMopeningDirector));
    ASSERT_NE(d, nullptr);
    // Jumps to one count before the switch: the first frame runs 427 and only the second meets
    // 428.
    at(d, GMOP_STATE) = 14;
    at(d, GMOP_COUNT) = 427;
    frames(1);
    EXPECT_EQ(gmMode, 0u);
    frames(1);
    EXPECT_EQ(gmMode, mode);
  }
}

TEST_F(Opening, TextsFadeInAndOutWithTheirBlendColour) {
  GMopening(0);
  ActRecord* d = find(SPCfuncId(GMopeningDirector));
  ActRecord* t = GMopeningText(d, 25, 43, 208, 40);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->depth, d->depth + ONE);
  EXPECT_EQ(t->draw, SPCfuncId(GMopeningTextDraw));
  // The text reads the director only while it is being made, so it runs on alone.
  ACTdelete(d);
  frames(1);
  EXPECT_NE(t->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(t->blend, 8);
  frames(15);  // c 16, life 24: the fade-out wins
  EXPECT_EQ(t->blend, 192);
  GMopening(0);
  d = find(SPCfuncId(GMopeningDirector));
  t = GMopeningText(d, 25, 43, 208, 400);
  ACTdelete(d);
  frames(16);
  EXPECT_EQ(t->blend, 128);
  EXPECT_EQ(t->blendColor, 0xBFBFBFu);
  frames(1);
  EXPECT_EQ(t->blend, 136);
  // Alive until its life, counted down from 1, reaches 0.
  frames(400 - 17 - 1);
  EXPECT_TRUE(live(t));
  EXPECT_EQ(t->exec, SPCfuncId(GMopeningTextExec));
  // The 400th frame takes life from 1 to 0, and the text deletes itself.
  frames(1);
  EXPECT_EQ(find(SPCfuncId(GMopeningTextExec)), nullptr);
}

}  // namespace
