// The field's sprite actors: shadows, damage digits, the banner picture and its band,
// the caption banner, balloons, the timer display and the wrapping drift.
#include "fernel2/field/effspr.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/efftesting.h"
#include "fernel2/gfx/actblend.h"

namespace {

using namespace efftest;

// Ground is at height 0 here, so the owner's height is also its distance from the ground.
TEST_F(Effects, AShadowHighAboveTheGroundIsNotShown) {
  struct Case {
    int32_t height;  // the owner above the ground, pixels
    int32_t word668;
    // At 511 the shadow drops to -1, a fall of exactly 512, which is still allowed. At 600 only
    // the nonzero word keeps it.
    bool shown;
  } cases[] = {{600, 0, false}, {511, 0, true}, {600, 1, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ActRecord* o = owner(100 * PX, 100 * PX, c.height * PX);
    ActRecord* s = EFFshadow(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chr, 0x240001u);
    EXPECT_EQ(s->attr, 0x40300B2u);
    EXPECT_EQ(s->blend, 192);
    EXPECT_EQ(s->size[0], 2);
    EXPECT_EQ(s->size[1], 4);
    EXPECT_EQ(s->size[2], 8);
    // The shadow takes its starting height from the owner; the exec measures the fall from there.
    for (int k = 0; k < 3; k++) s->pos[k] = o->pos[k];
    s->parent = ACTaddr(o);
    ACTwordRef(s, EFFB_SET / 4) = c.word668;
    // A deleted record no longer has this serial, which is how these tests tell that an actor is
    // gone.
    uint32_t serial = ACTserial(s);
    run();
    EXPECT_EQ(ACTserial(s) == serial, c.shown);
    if (c.shown) {
      EXPECT_EQ(s->pos[2], -PX);  // a pixel below the ground
      EXPECT_EQ(ACTwordRef(s, EFFB_TIMER / 4), 0);
      run();
      EXPECT_NE(ACTserial(s), serial);  // one frame only
    }
    ACTdelete(o);
  }
}

// Checks which digits each value makes and the state they have after one run. 7 gives only a ones
// digit, 1234 shows 999 and -3 shows 0.
TEST_F(Effects, DamageDigitsHopOutWithTheirDelays) {
  struct Case {
    int32_t value;
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> digits;  // cel, x offset, delay
  } cases[] = {
      {7, {{135, 8, 0}}},
      {45, {{132, 0, 4}, {133, 8, 0}}},
      {1234, {{137, -8, 8}, {137, 0, 4}, {137, 8, 0}}},
      {-3, {{128, 8, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Digits live for 65 runs, so those of the previous case must be cleared or they would spoil
    // the counts below.
    ACTfreeLists(5, 6);
    ActRecord* d = EFFdamageDigits(c.value);
    d->pos[0] = 100 * PX, d->pos[1] = 100 * PX, d->pos[2] = 10 * PX;
    d->shake[2] = 3 * PX;
    EXPECT_EQ(d->flags, 0u);
    EXPECT_EQ(d->attr, 0x4010032u);
    actFreezeMask = 1;  // rule A holds it
    run();
    // The frozen controller has made nothing yet, so it is alone in the list.
    EXPECT_EQ(list5().size(), 1u);
    actFreezeMask = 0;
    run();
    std::vector<ActRecord*> l = list5();
    // The controller stays first and its digits follow in the order made, from the highest place
    // to the ones.
    ASSERT_EQ(l.size(), c.digits.size() + 1);
    for (size_t i = 0; i < c.digits.size(); i++) {
      ActRecord* s = l[i + 1];
      auto [cel, dx, delay] = c.digits[i];
      EXPECT_EQ(s->chr, 0x230000u + cel);
      EXPECT_EQ(s->pos[0], (100 + dx) * PX);
      EXPECT_EQ(s->pos[1], 92 * PX);
      EXPECT_EQ(s->pos[2], 10 * PX);
      EXPECT_EQ(s->shake[2], 3 * PX);
      // They ran once already (made ahead in the list walk): delay and life counted.
      EXPECT_EQ(ACTwordRef(s, EFFB_TIMER / 4), std::max(delay - 1, 0));
      EXPECT_EQ(ACTwordRef(s, EFFB_AGE / 4), 64);
      EXPECT_EQ((s->flags & ACT_DRAWN) != 0, delay <= 1);
    }
    EXPECT_EQ(lifeOf(d), 4);  // deleted when its count reaches 5
  }
}

// Follows the single digit of value 5 through its whole life against a separate model of its
// motion.
TEST_F(Effects, ADigitBouncesAtHalfSpeedAndSlidesOutInItsLastFrames) {
  ActRecord* d = EFFdamageDigits(5);
  run();
  ActRecord* s = list5()[1];
  // First run: hop -4.0, speed -3.5.
  EXPECT_EQ(s->shake[1], -4 * PX);
  EXPECT_EQ(s->vel[1], -7 * PX / 2);
  // The model starts from the state after the first run and repeats the order of the exec: move,
  // bounce, then gravity. Another order would drift from the real values by half a pixel a frame.
  Fixed16 hop = s->shake[1], speed = s->vel[1];
  int bounces = 0;
  for (int f = 2; f <= 64; f++) {
    run();
    hop += speed;
    if (hop > 0) hop = 0, speed = -(speed / 2), bounces++;
    speed += PX / 2;
    ASSERT_EQ(s->shake[1], hop) << f;
    ASSERT_EQ(s->vel[1], speed) << f;
    int life = 65 - f;
    // Life 20 is the first sliding frame: 1 * 2 / 2 = 1 pixel beyond the start at 8. Life 19 gives
    // 3 pixels and life 1 gives 210.
    EXPECT_EQ(s->pos[0], life <= 20 ? Fixed16((8 + (21 - life) * (22 - life) / 2) * PX) : 8 * PX) << f;
  }
  EXPECT_GE(bounces, 1);
  // The 65th run brings life to 0 and deletes the digit. The controller left on its fifth run, so
  // the list is empty.
  run();
  EXPECT_EQ(list5().size(), 0u);
  (void)d;
}

// Checks the picture and its band on each frame, including the first and last steps of every ramp.
TEST_F(Effects, TheBannerPictureFadesOverItsBandThroughItsFrames) {
  ActRecord* b = EFFbannerPicture(3);
  EXPECT_EQ(b->chr, 0x260003u);
  EXPECT_EQ(b->attr, 0x4030002u);
  EXPECT_EQ(b->scrX, 288 * PX);
  EXPECT_EQ(b->scrY, 88 * PX);
  EXPECT_EQ(b->depth, 0x7FFD0000);
  EXPECT_EQ(b->flags, 0u);
  uint32_t serial = ACTserial(b);
  // The picture is deleted on run 135, so 134 is the last run it survives.
  for (int c = 1; c <= 134; c++) {
    run();
    ASSERT_EQ(ACTserial(b), serial) << c;
    EXPECT_EQ(b->draw, SPCfuncId(ACTdrawAdd));
    // Frames 15 and 120 give 0, frame 45 gives 255, and the frames outside the fades stay at 0.
    int32_t blend = c >= 15 && c <= 45 ? (c - 15) * 255 / 30 : c <= 90 && c > 45 ? 255 : c > 90 && c <= 120 ? (120 - c) * 255 / 30 : 0;
    ASSERT_EQ(b->blend, blend) << c;
    std::vector<ActRecord*> l = list5();
    ASSERT_EQ(l.size(), 2u) << c;  // this frame's band only
    ActRecord* band = l[1];
    // Frame 1 gives level 17, x -10 and width 21, as the divisions drop the fraction. Frame 134
    // gives the same values while closing.
    int32_t level = c < 16 ? c * 255 / 15 : c <= 120 ? 255 : (135 - c) * 255 / 15;
    int32_t x = c < 16 ? -c * 160 / 15 : c <= 120 ? -160 : (c - 135) * 160 / 15;
    int32_t w = c < 16 ? c * 320 / 15 : c <= 120 ? 320 : (135 - c) * 320 / 15;
    EXPECT_EQ(band->drawRect[0], x) << c;
    EXPECT_EQ(band->drawRect[1], 0);
    EXPECT_EQ(band->drawRect[2], w) << c;
    EXPECT_EQ(band->drawRect[3], 64);
    uint32_t g = uint32_t(255 - level / 2);
    EXPECT_EQ(band->blendColor, g | g << 8 | g << 16) << c;
    EXPECT_EQ(band->draw, SPCfuncId(ACTdrawDown));
    EXPECT_EQ(band->attr, 0x4010002u);
    EXPECT_EQ(band->scrX, 304 * PX);
    EXPECT_EQ(band->scrY, 64 * PX);
    EXPECT_EQ(band->depth, 0x7FFCFFFF);
  }
  run();
  EXPECT_NE(ACTserial(b), serial);
}

// Takes the banner through its optional delay and its three states, counting the runs of each.
TEST_F(Effects, TheCaptionBannerBouncesHoldsAndSlidesOut) {
  ActRecord* b = EFFbanner(2);
  EXPECT_EQ(b->chr, 0x330002u);
  EXPECT_EQ(b->attr, 0x4030022u);
  EXPECT_EQ(b->depth, 0x7FFE0000);
  // Two hidden runs use up this delay; the bounce starts on the third.
  ACTwordRef(b, EFFB_AGE / 4) = 2;
  run(2);
  EXPECT_EQ(b->flags & ACT_DRAWN, 0u);
  Fixed16 hop = 8 * PX;
  int bounce = 0;
  while (hop) {
    run();
    bounce++;
    // The same integer steps as the exec, so the values must match exactly: 8, -7.2, 6.48 pixels
    // and so on.
    hop = Fixed16(-int64_t(hop) * 90 / 100);
    if (std::abs(hop) < PX / 2) hop = 0;
    ASSERT_EQ(b->shake[1], hop);
    ASSERT_EQ(b->flags & ACT_DRAWN, ACT_DRAWN);
  }
  // After 26 runs the swing is about 0.52 pixels, and the 27th takes it below a half, where it
  // snaps to 0.
  EXPECT_EQ(bounce, 27);
  // The run that ended the bounce did not count toward the hold, so the full 240 runs come after
  // it.
  run(240);
  EXPECT_EQ(b->scrX, 160 * PX);  // held still
  uint32_t serial = ACTserial(b);
  for (int f = 1; f <= 59; f++) {
    run();
    // The speed grows by one pixel a run, so the shifts add up to 1, 3, 6 pixels and 1770 on run
    // 59. The next run deletes the banner.
    ASSERT_EQ(b->scrX, (160 + f * (f + 1) / 2) * PX);
  }
  run();
  EXPECT_NE(ACTserial(b), serial);
}

// Checks the four entrances on the same moving owner, then the end of a balloon whose owner is
// replaced.
TEST_F(Effects, BalloonsByStyleFollowTheirOwnerAndGoWithIt) {
  ActRecord* o = owner(50 * PX, 60 * PX, 4 * PX);
  for (int style : {1, 2, 3, 4}) {
    SCOPED_TRACE(style);
    ActRecord* e = EFFemote(2, style, 60, o);
    EXPECT_EQ(e->chr, 0x230092u);
    EXPECT_EQ(e->attr, 0x4070032u);
    EXPECT_EQ(e->shake[2], 0x40000000);
    for (int n = 1; n <= 50; n++) {
      run();
      // The owner moves after the balloon has copied its position, so the balloon is one pixel
      // behind in the check below.
      o->pos[0] += PX;
      ASSERT_EQ(e->pos[0], o->pos[0] - PX);
      // The owner's height of 4 plus the 112 pixels the balloon floats above it.
      ASSERT_EQ(e->pos[2], 116 * PX);
      // Negative from frame 46 on, where the checks of styles 1 and 3 expect exactly PX and leave
      // the damped values unused.
      int64_t fade = 45 - n;
      Fixed16 c2 = Fixed16(PX + int64_t(MTHcos(uint32_t(n * 4000 + 6144) & 0xFFFF)) / 2 * fade / 45);
      Fixed16 s2 = Fixed16(PX + int64_t(MTHsin(uint32_t(n * 4000))) / 2 * fade / 45);
      Fixed16 c4 = Fixed16(PX + int64_t(MTHcos(uint32_t(n * 4000 + 6144) & 0xFFFF)) / 4 * fade / 45);
      if (style == 1) {
        ASSERT_EQ(e->scaleX, n >= 45 ? PX : c2) << n;
        ASSERT_EQ(e->scaleY, n >= 45 ? PX : s2) << n;
      } else if (style == 3) {
        ASSERT_EQ(e->scaleX, n >= 45 ? PX : c4) << n;
        ASSERT_EQ(e->scaleY, e->scaleX);
      } else if (style == 2 && n <= 3) {
        ASSERT_EQ(e->shake[0], n == 1 ? 4 * PX : n == 2 ? Fixed16(-4 * PX * 9 / 10) : Fixed16(4 * PX * 81 / 100)) << n;
      } else if (style == 4) {
        Fixed16 want = 0;
        // Rebuilds the scale from 0 at frame 1 with the same integer division, as a closed formula
        // would miss the rounding.
        for (int i = 2; i <= n; i++) want += (PX - want) / 4;
        ASSERT_EQ(e->scaleX, want) << n;
      }
    }
    if (style == 2) { EXPECT_EQ(e->shake[0], 0); }
    EXPECT_EQ(lifeOf(e), 10);  // 60 frames counted down
  }
  // A balloon goes with its owner, also when the record is at once someone else's.
  ActRecord* e = EFFemote(0, 1, 100, o);
  uint32_t serial = ACTserial(e);
  ACTdelete(o);
  // Makes sure the new actor really has the old owner's record. Otherwise the balloon could go
  // merely because the record is dead, and the serial comparison would not be tested.
  ASSERT_EQ(ACTcreate(idle, 2), o);
  run();
  EXPECT_NE(ACTserial(e), serial);
}

// Reads the shown time back from the cels, so digit order, separators and limits are checked
// together.
TEST_F(Effects, TheTimerDisplayShowsMinutesSecondsAndHundredths) {
  struct Case {
    int32_t v;
    // 59 frames show 98 hundredths, 400000 is held at the cap of 359999, and a negative count
    // shows zero.
    const char* text;
  } cases[] = {{3661, "01:01:01"}, {59, "00:00:98"}, {359999, "99:59:98"}, {400000, "99:59:98"}, {-5, "00:00:00"}};
  ActRecord* t = EFFtimerDisplay();
  EXPECT_EQ(t->flags, 0u);
  EXPECT_EQ(t->attr, 0x4030022u);
  static const int32_t kX[8] = {0, 24, 42, 60, 84, 102, 120, 144};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    gsqGame.vars[160] = c.v;
    run();
    std::vector<ActRecord*> l = list5();
    // The previous case's cels expire in the same run that makes the new ones, so they never add
    // up.
    ASSERT_EQ(l.size(), 9u);  // the display and this frame's eight
    std::string shown;
    for (int i = 0; i < 8; i++) {
      ActRecord* s = l[i + 1];
      EXPECT_EQ(s->scrX, (288 + kX[i]) * PX);
      EXPECT_EQ(s->scrY, 16 * PX);
      EXPECT_EQ(s->depth, 0x40000000);
      EXPECT_EQ(s->flags, ACT_DRAWN);
      uint32_t cel = s->chr - 0x330000;
      // Cels 16 to 25 turn back into the characters 0 to 9.
      shown += cel == 26 ? ':' : char('0' + cel - 16);
    }
    EXPECT_EQ(shown, c.text);
  }
}

// Starts each sprite exactly on an edge and moves it one pixel beyond, the smallest step that
// wraps.
TEST_F(Effects, ADriftSpriteWrapsOnAllFourSides) {
  struct Case {
    int32_t x, y, vx, vy;  // pixels
    int32_t wantX, wantY;
  } cases[] = {
      {-160, 10, -1, 0, 640 - 1, 10},   // left: 160 beyond the right edge (W 640 - 161 + 160)
      {640, 10, 1, 0, -159, 10},        // right
      {10, -128, 0, -1, 10, 480 - 1},   // top
      {10, 480, 0, 1, 10, -127},        // bottom
      {100, 100, 1, 1, 101, 101},       // inside
  };
  for (const Case& c : cases) {
    ActRecord* d = EFFwrapDrift();
    EXPECT_EQ(d->attr, 0x4010082u);
    EXPECT_EQ(d->flags, ACT_DRAWN);
    // The map size words are fixed point like the position, so pixels must be scaled by PX.
    ACTwordRef(d, 432 / 4) = 640 * PX, ACTwordRef(d, 436 / 4) = 480 * PX;
    d->pos[0] = c.x * PX, d->pos[1] = c.y * PX;
    d->vel[0] = c.vx * PX, d->vel[1] = c.vy * PX;
    run();
    EXPECT_EQ(d->pos[0], c.wantX * PX) << c.x << "," << c.y;
    EXPECT_EQ(d->pos[1], c.wantY * PX) << c.x << "," << c.y;
    ACTdelete(d);
  }
  // Drawn at its map position less the scroll, depth its z, snapped to the checker.
  ActRecord* d = EFFwrapDrift();
  d->pos[0] = 100 * PX, d->pos[1] = 50 * PX, d->pos[2] = 0x40000000;
  bgMapScrollX = 30 * PX, bgMapScrollY = 20 * PX;
  // An odd counter leaves y alone, and 70 + 30 is even, so x is not moved either. The results are
  // the plain position less the scroll.
  bgDrawCounter = 1;
  EFFscrollDraw(d);
  EXPECT_EQ(d->scrX, 70 * PX);
  EXPECT_EQ(d->scrY, 30 * PX);
  EXPECT_EQ(d->depth, 0x40000000);
  // The scroll is global, so it is put back to 0 for the tests that follow.
  bgMapScrollX = bgMapScrollY = 0;
}

}  // namespace
