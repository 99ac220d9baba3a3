// The script sprites: the world sprite's set-up and script, the screen sprite's fades
// and every draw mode of the sheet sprite with its animation and freeze rule.
#include "fernel2/field/gmkspr.h"

#include <gtest/gtest.h>

#include "fernel2/field/gmktesting.h"
#include "fernel2/gfx/actblend.h"

namespace {

using gmktest::PX;

struct Sprites : gmktest::Gimmicks {};

TEST_F(Sprites, WorldSpritesStandOnTilesAndRunTheirScriptUnlessFrozen) {
  // Label count is number 2, the effect's last operand. Each pass of its loop adds one to variable
  // 7 and yields, so the variable counts the turns the script really ran.
  ActRecord* r = script("effect 16 2 3 4 1 2", "label count\nop 0x40 0 7\nop 0x40 1\ngoto count\n");
  auto* s = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(made(5, GMKworldSprite).size(), 2u);  // count 2, the last linked
  EXPECT_EQ(s->chr, 0x2000AFu);
  EXPECT_EQ(s->draw, SPCfuncId(ACTdrawAdd));
  EXPECT_EQ(s->blend, 127);
  EXPECT_EQ(s->pos[0], 96 * PX);
  EXPECT_EQ(s->pos[1], 128 * PX);
  EXPECT_EQ(s->pos[2], 64 * PX);
  int32_t before = var(7);
  GMKworldSprite(s);
  EXPECT_EQ(var(7), before + 1);
  actFreezeMask = 1;
  GMKworldSprite(s);
  EXPECT_EQ(var(7), before + 1);
}

TEST_F(Sprites, ScreenSpritesFadeInOverThirtyTwoFramesAndOutUntilGone) {
  ActRecord* s = spawn("effect 17 1 100 50 9 1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->scrX, 100 * PX);
  EXPECT_EQ(s->scrY, 50 * PX);
  EXPECT_EQ(s->depth, 9 * PX);
  // 31 turns of 8 stop at 248, one turn short of the clamp, so both the last fading turn and the
  // switch to the default draw are seen.
  for (int i = 0; i < 31; i++) GMKscreenSprite(s);
  EXPECT_EQ(s->blend, 248);
  EXPECT_EQ(s->draw, SPCfuncId(ACTdrawHalf));
  GMKscreenSprite(s);
  EXPECT_EQ(s->blend, 255);
  EXPECT_EQ(s->draw, 0u);
  EXPECT_EQ(ACTwordRef(s, GMK_FADE / 4), 1);
  ACTwordRef(s, GMK_FADE / 4) = 2;
  // The pointer itself does not show a deletion, so a changed serial tells that the sprite is
  // gone; the limit of 40 ends the loop if it stays.
  uint32_t serial = ACTserial(s);
  int frames = 0;
  while (ACTserial(s) == serial && frames < 40) {
    GMKscreenSprite(s);
    frames++;
    if (ACTserial(s) == serial) {
      EXPECT_EQ(s->draw, SPCfuncId(ACTdrawHalf));
    }
  }
  EXPECT_EQ(frames, 31);  // 255 - 8 x 31 = 7, below 8
}

TEST_F(Sprites, SheetSpritesTakeEveryDrawModeAndAnimateByTheirTable) {
  // The second command gives the sprite just linked the table at anim: cel 5 for 2 frames, cel 6
  // for 2 frames, then 0xFFFF to loop.
  ActRecord* r = script("customSprite 2 10 20 30 idle\ncustomSprite 4 anim", "label anim\n.w32 5 2 6 2 0xFFFF 0\n");
  auto* s = static_cast<ActRecord*>(ACTrecord(r->linked));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->exec, SPCfuncId(GMKsheetSprite));
  EXPECT_EQ(s->linked, ACTaddr(r));
  EXPECT_EQ(s->chr, 0x290000u);
  EXPECT_EQ(s->pos[2], 30 * PX);
  GMKsheetSprite(s);
  EXPECT_EQ(s->chr, 0x290005u);

  struct Case {
    int32_t mode;
    uint32_t draw;
    bool drawn;
  } cases[] = {
      {0, 0, false},
      {1, 0, true},
      {3, SPCfuncId(ACTdrawHalf), true},
      {4, SPCfuncId(ACTdrawAdd), true},
      {5, SPCfuncId(ACTdrawAlpha), true},
      {6, SPCfuncId(ACTdrawSub), true},
      {7, SPCfuncId(ACTdrawAddMix), true},
      {8, SPCfuncId(ACTdrawRnd), true},
      {9, SPCfuncId(ACTdrawDark), true},
      {10, SPCfuncId(ACTdrawGray), true},
      {2, 0, true},
      {11, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    s->flags |= ACT_DRAWN;
    // 12345 is a mark that every mode here but 0 and 1 must replace, modes 2 and 11 with 0. Modes
    // 0 and 1 leave draw alone, so they start from 0.
    s->draw = c.mode <= 1 ? 0 : 12345;
    ACTwordRef(s, GMK_DRAW_MODE / 4) = c.mode;
    GMKsheetSprite(s);
    EXPECT_EQ(s->draw, c.draw);
    EXPECT_EQ((s->flags & ACT_DRAWN) != 0, c.drawn);
  }

  // Frozen, it animates only with bit 0 of its word 131.
  actFreezeMask = 15;
  // Mode 0 would hide the sprite; the drawn flag surviving shows that the mode is not applied
  // while frozen.
  ACTwordRef(s, GMK_DRAW_MODE / 4) = 0;
  s->flags |= ACT_DRAWN;
  int32_t left = s->animLeft;
  uint32_t next = uint32_t(s->animNext);
  GMKsheetSprite(s);
  EXPECT_EQ(s->animLeft, left);
  EXPECT_EQ(uint32_t(s->animNext), next);
  EXPECT_TRUE(s->flags & ACT_DRAWN);
  ACTwordRef(s, GMK_SHEET_RUN / 4) = 1;
  GMKsheetSprite(s);
  // Packs table position and remaining frames into one number, so the check holds when either
  // moves on; the frame counts here are far below 100.
  EXPECT_NE(uint32_t(s->animNext) * 100 + uint32_t(s->animLeft), next * 100 + uint32_t(left));
}

}  // namespace
