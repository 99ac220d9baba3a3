/*
 * Drives the game-over sequence frame by frame and checks actors, globals and blends on the frames
 * where they must change. Each test starts it with GMgameOver, then looks the director or the
 * screen up by its exec function, since neither is handed back. The first test counts 65 + 1 + 5 +
 * 1 = 72 frames from the start to the screen; the other two rely on that sum with frames(72), so a
 * change to the director's timing touches all three.
 */
#include "fernel2/field/gmover.h"

#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/uitesting.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/scrtunnel.h"

namespace {

struct GameOver : uitest::Screens {
  GameOver() {
    fieldtest::putSheet(sb, "defpal0f.cnx", 256, 256);
    // Known starting values, so that the later 7 and the title mode show up as changes.
    gmMode = 0;
    scrBackMode = 0;
  }
  ~GameOver() override { bltPollCube(1); }
  static int32_t at(ActRecord* a, int byteOffset) { return reinterpret_cast<int32_t*>(a)[byteOffset / 4]; }
  static ActRecord* find(uint32_t exec) {
    ActRecord* found = nullptr;
    uitest::eachActor([&](ActRecord* r) {
      if (r->exec == exec) found = r;
    });
    return found;
  }
  static ActRecord* picture(ChrNo chr) {
    ActRecord* found = nullptr;
    // The draw is part of the match: a record with the same picture but another draw does not
    // count. Of several matches the last one walked is returned.
    uitest::eachActor([&](ActRecord* r) {
      if (r->chr == chr && r->draw == SPCfuncId(ACTdrawAdd)) found = r;
    });
    return found;
  }
};

TEST_F(GameOver, FadesOutClearsTheFieldAndShowsTheScreenOverTheTunnel) {
  ActRecord* field = ACTcreate(cmdtest::idle, 3);
  GMgameOver();
  ActRecord* d = find(SPCfuncId(GMgameOverDirector));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list, 1u);
  EXPECT_EQ(d->flags & ACT_RUNPAUSED, ACT_RUNPAUSED);
  frames(65);
  EXPECT_TRUE(live(field));
  EXPECT_NE(scrBackMode, 7u);
  frames(1);  // the scene at 65
  EXPECT_EQ(scrBackMode, 7u);
  EXPECT_EQ(scrPresentMode, 1u);
  EXPECT_FALSE(live(field));
  // The counter grows by 2 from 0: the screen comes at its sixth frame.
  frames(5);
  EXPECT_EQ(find(SPCfuncId(GMgameOverDirector)), d);
  frames(1);
  EXPECT_EQ(find(SPCfuncId(GMgameOverDirector)), nullptr);
  ActRecord* s = find(SPCfuncId(GMgameOverExec));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->list, 4u);
  EXPECT_EQ(s->draw, SPCfuncId(SCRtunnelDraw));
  frames(1);
  // No flash yet: the picture's blend above 255 is kept for the additive draw.
  ActRecord* p = picture(0x340000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->blend, 271);
  EXPECT_EQ(p->scrX, 320 << 16);
  EXPECT_EQ(p->scrY, 240 << 16);
}

TEST_F(GameOver, OkCountsOnlyFromThirtyThenTheTitleWithEveryWaveStopped) {
  GMgameOver();
  frames(72);
  ActRecord* s = find(SPCfuncId(GMgameOverExec));
  ASSERT_NE(s, nullptr);
  // Presses made while the counter is below 30 must leave the state at 0; the first one after
  // that, with the other OK bit, moves it to 1.
  while (at(s, GMO_COUNT) < 30) {
    key(0x100);
    EXPECT_EQ(at(s, GMO_STATE), 0);
  }
  key(0x40);
  EXPECT_EQ(at(s, GMO_STATE), 1);
  frames(35);
  EXPECT_EQ(s->flags & ACT_DRAWN, ACT_DRAWN);
  frames(1);
  EXPECT_NE(s->flags & ACT_DRAWN, ACT_DRAWN);
  frames(22);
  EXPECT_EQ(gmMode, 0u);
  frames(1);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_TITLE));
  EXPECT_FALSE(live(s));
}

TEST_F(GameOver, FlashesComeAfterAPauseAndFadeOverEighteenFrames) {
  GMgameOver();
  frames(72);
  ActRecord* s = find(SPCfuncId(GMgameOverExec));
  ASSERT_NE(s, nullptr);
  int seen = 0;
  // The pause before a flash is random, so the test waits up to 200 frames for the first one.
  for (int i = 0; i < 200 && !seen; i++) {
    frames(1);
    ActRecord* p = picture(0x340000);
    ASSERT_NE(p, nullptr);
    ActRecord* f = picture(0x340001) ? picture(0x340001) : picture(0x340002);
    if (f) {
      seen = 1;
      EXPECT_EQ(f->blend, 255);
      EXPECT_EQ(p->blend, 16);
      EXPECT_EQ(f->depth, 0x10000);
    }
  }
  ASSERT_TRUE(seen);
  frames(1);
  ActRecord* f = picture(0x340001) ? picture(0x340001) : picture(0x340002);
  ASSERT_NE(f, nullptr);
  // 17 of 18 frames left: 4335 / 18 is 240 in whole numbers, one step down from 255.
  EXPECT_EQ(f->blend, 17 * 255 / 18);
}

}  // namespace
