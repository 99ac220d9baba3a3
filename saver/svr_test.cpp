/*
 * Checks the saver in two ways: state tests place walkers by hand, run TSKexec and compare
 * position, scale and next callback, while drawing tests open a headless window, paint a frame and
 * read pixels back. Where chance is involved, seed() starts the saver's generator and ref from the
 * same value, and the test repeats the saver's draws on ref in the same order. The seed advances
 * once per draw whatever the range, so an equal mthSeed at the end shows an equal number of draws.
 */
#include "platform/backend/headless/headless_gdi.h"
#include "saver/svr_fixture.h"

namespace {

TEST_F(SaverTest, RandomGeneratorFromSeedOneAndSetSeed) {
  MTHsetBuild(MTH_BUILD_SAVER);
  mthSeed = 1;
  // 1 x 1103515245 + 12345 = 1103527590, whose upper 16 bits are 16838.
  EXPECT_EQ(SVRrand(100), 38u);
  EXPECT_EQ(mthSeed, 1103527590u);
  for (uint32_t want : {26u, 13u, 83u, 19u, 95u}) EXPECT_EQ(SVRrand(100), want);
  SVRsetSeed(0x12345678);
  EXPECT_EQ(mthSeed, 0x5678u);
  // An empty range gives 0 and still advances the seed.
  uint32_t before = mthSeed;
  EXPECT_EQ(SVRrand(0), 0u);
  EXPECT_EQ(SVRrand(-5), 0u);
  EXPECT_EQ(mthSeed, (before * 1103515245u + 12345u) * 1103515245u + 12345u);
}

// Every spawn follows its draws: side, position, steps, start state.
TEST_F(SaverTest, SpawnsAtEachEdgeOutsideTheWindow) {
  // Indexed by walking direction: left, right, up, down. The seeds together must reach all four,
  // or a branch below would go untested.
  bool seen[4] = {};
  for (uint32_t s = 1; s < 40; s++) {
    window(640, 480);
    seed(s);
    SVRspawnWalker();
    TaskRecord* r = TSKhead(0)->next;
    const SvrTask& t = SVRtask(r);
    EXPECT_EQ(t.scale, 100);
    EXPECT_EQ(t.dx, 8);
    if (ref(2)) {
      // The initialisers run left to right, so the position is drawn before the steps, as in the
      // spawn. Steps range from 4 to 639 / 16 + 4 = 43.
      int y = int(ref(480 - 64)), steps = int(ref(640) / 16 + 4);
      bool left = ref(2) != 0;
      EXPECT_EQ(t.axis, 1u);
      EXPECT_EQ(t.y, y);
      EXPECT_EQ(t.steps, steps);
      EXPECT_EQ(t.x, left ? 640 : -64);
      EXPECT_EQ(r->callback, left ? SVRwalkLeftStart : SVRwalkRightStart);
      seen[left ? 0 : 1] = true;
    } else {
      int x = int(ref(640 - 64)), steps = int(ref(480) / 16 + 4);
      bool up = ref(2) != 0;
      EXPECT_EQ(t.axis, 0u);
      EXPECT_EQ(t.x, x);
      EXPECT_EQ(t.steps, steps);
      EXPECT_EQ(t.y, up ? 480 : -64);
      EXPECT_EQ(r->callback, up ? SVRwalkUpStart : SVRwalkDownStart);
      seen[up ? 2 : 3] = true;
    }
    EXPECT_EQ(mthSeed, ref.seed);
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

// 64 - 64 leaves the position an empty range: it must come out as 0 and still cost a draw, or the
// steps and direction drawn after it would shift.
TEST_F(SaverTest, SixtyFourPixelWindowDrawsFromAnEmptyRange) {
  window(64, 64);
  for (uint32_t s = 1; s < 8; s++) {
    TSKinit();
    seed(s);
    SVRspawnWalker();
    const SvrTask& t = SVRtask(TSKhead(0)->next);
    EXPECT_EQ(t.axis ? t.y : t.x, 0);
    ref(2), ref(0), ref(64), ref(2);
    EXPECT_EQ(mthSeed, ref.seed);
  }
}

struct WalkCase {
  TaskFunc state;
  int x, y, scale, steps;
  int wantX, wantY;
  TaskFunc want;
};

// A step is 8 pixels times the scale, so 16 at 200 and 12 at 150, and the edge is tested after the
// move. The comparison is strict: at scale 100 the right limit is 640 - 64 = 576, where a walker
// at 576 goes on and one at 578 leaves. When the steps run out in the tick that crosses the edge,
// SVRdecide wins.
TEST_F(SaverTest, WalkStatesMoveAndTestTheirEdges) {
  const WalkCase cases[] = {
      {SVRwalkLeft, 100, 100, 100, 5, 92, 100, SVRwalkLeft},
      {SVRwalkLeft, 4, 100, 100, 5, -4, 100, SVRleaveLeft},
      {SVRwalkLeft, 4, 100, 100, 1, -4, 100, SVRdecide},  // steps out at the edge: decide
      {SVRwalkLeft, 100, 100, 200, 5, 84, 100, SVRwalkLeft},
      {SVRwalkRight, 568, 100, 100, 5, 576, 100, SVRwalkRight},
      {SVRwalkRight, 570, 100, 100, 5, 578, 100, SVRleaveRight},
      {SVRwalkRight, 500, 100, 200, 5, 516, 100, SVRleaveRight},  // 516 > 640 - 128
      {SVRwalkUp, 100, 4, 100, 5, 100, -4, SVRleaveUp},
      {SVRwalkDown, 100, 410, 100, 5, 100, 418, SVRleaveDown},
      {SVRwalkDown, 100, 400, 100, 5, 100, 408, SVRwalkDown},
      {SVRdownLeft, 100, 410, 100, 5, 92, 418, SVRleaveDownLeft},
      {SVRdownLeft, 100, 100, 100, 5, 92, 108, SVRdownLeft},
      {SVRdownRight, 570, 100, 100, 5, 578, 108, SVRleaveDownRight},
      {SVRdownRight, 300, 410, 150, 5, 312, 422, SVRleaveDownRight},  // y + 64 > H at any scale
      {SVRupLeft, 100, 4, 100, 5, 92, -4, SVRleaveUpLeft},
      {SVRupRight, 570, 100, 100, 5, 578, 92, SVRleaveUpRight},
      {SVRupRight, 300, 100, 100, 5, 308, 92, SVRupRight},
  };
  for (const WalkCase& c : cases) {
    TSKinit();
    TaskRecord* r = walker(c.state, c.x, c.y, c.scale, c.steps);
    TSKexec();
    const SvrTask& t = SVRtask(r);
    EXPECT_EQ(t.x, c.wantX) << SVRstateName(c.state) << " from " << c.x;
    EXPECT_EQ(t.y, c.wantY) << SVRstateName(c.state);
    EXPECT_EQ(t.steps, c.steps - 1);
    EXPECT_STREQ(SVRstateName(r->callback), SVRstateName(c.want)) << SVRstateName(c.state) << " from " << c.x;
    EXPECT_EQ(t.frame, kSvrSequences[8] + 1);
  }
}

struct LeaveCase {
  TaskFunc state;
  int x, y, scale;
  bool gone;
};

// Being gone is tested before the move, and strictly: at scale 100 a walker at -64 takes another
// step and one at -65 is replaced. The limit grows with the frame, so at scale 200, 128 pixels
// wide, a walker at -100 is still partly in view.
TEST_F(SaverTest, LeaveStatesReplaceTheWalkerOnceGone) {
  const LeaveCase cases[] = {
      {SVRleaveLeft, -64, 10, 100, false},  {SVRleaveLeft, -65, 10, 100, true},
      {SVRleaveLeft, -100, 10, 200, false}, {SVRleaveRight, 640, 10, 100, false},
      {SVRleaveRight, 641, 10, 100, true},  {SVRleaveUp, 10, -65, 100, true},
      {SVRleaveDown, 10, 481, 100, true},   {SVRleaveDownLeft, 10, 481, 100, true},
      {SVRleaveDownRight, 641, 10, 100, true}, {SVRleaveUpLeft, 10, -65, 100, true},
      {SVRleaveUpLeft, 10, -64, 100, false}, {SVRleaveUpRight, 641, 10, 100, true},
  };
  for (const LeaveCase& c : cases) {
    TSKinit();
    seed(7);
    TaskRecord* r = walker(c.state, c.x, c.y, c.scale);
    TSKexec();
    if (c.gone) {
      // The same record, made again at an edge by the spawn.
      ASSERT_TRUE(TSKisLive(r));
      EXPECT_EQ(SVRtask(r).scale, 100);
      EXPECT_NE(r->callback, c.state) << SVRstateName(c.state);
      EXPECT_EQ(TSKhead(0)->next, r);
      EXPECT_EQ(r->next, TSKtail(0));
    } else {
      EXPECT_EQ(r->callback, c.state) << SVRstateName(c.state) << " " << c.x << "," << c.y;
      EXPECT_NE(SVRtask(r).x == c.x && SVRtask(r).y == c.y, true);
    }
  }
}

// Pins the order in which list 0 is run. The respawn moves a's record to the tail, behind b, and b
// is passed over until the next tick, so it stays at 300 once and only then steps to 292.
TEST_F(SaverTest, ReplacedWalkerMakesTheRestOfTheListMissTheTick) {
  TaskRecord* a = walker(SVRleaveLeft, -200, 10);
  TaskRecord* b = walker(SVRwalkLeft, 300, 10);
  seed(3);
  TSKexec();
  EXPECT_TRUE(TSKisLive(a));
  EXPECT_EQ(SVRtask(b).x, 300);  // not run this tick
  EXPECT_EQ(b->next, a);         // the new walker is at the tail
  TSKexec();
  EXPECT_EQ(SVRtask(b).x, 292);
}

TEST_F(SaverTest, DecideFollowsItsDraw) {
  for (int want = 0; want < 10; want++) {
    for (bool zoomedIn : {false, true}) {
      // A throwaway generator finds the smallest seed whose first draw from 10 is the wanted one,
      // so each branch of SVRdecide is reached on purpose.
      uint32_t s = 1;
      for (;; s++) {
        RefRand probe{s};
        if (int(probe(10)) == want) break;
      }
      TSKinit();
      TaskRecord* r = walker(SVRdecide, 300, 200, zoomedIn ? 200 : 100, 9);
      SvrTask& t = SVRtask(r);
      t.zoom = zoomedIn ? SVR_ZOOMED | SVR_ZOOMING : 0;
      // Draws of 7 and up switch the axis, so the walker starts on the opposite of the one
      // expected below.
      t.axis = want == 8 ? 1 : 0;
      seed(s);
      ref(10);
      TSKexec();
      TaskFunc next = nullptr;
      // Stays 9 where the branch draws no new step count: case 0, and cases 5 and 6 when zoomed
      // in.
      int steps = 9;
      switch (want) {
        case 0: next = zoomedIn ? SVRunzoom : SVRzoomStart; break;
        case 1: next = SVRdownLeftStart; steps = int(ref(480) / 16 + 4); break;
        case 2: next = SVRdownRightStart; steps = int(ref(480) / 16 + 4); break;
        case 3: next = SVRupLeftStart; steps = int(ref(480) / 16 + 4); break;
        case 4: next = SVRupRightStart; steps = int(ref(480) / 16 + 4); break;
        case 5:
        case 6:
          next = zoomedIn ? SVRunzoom : want == 5 ? SVRzoomLeftStart : SVRzoomRightStart;
          if (!zoomedIn) steps = int(ref(480) / 16 + 4);
          break;
        case 8:  // axis 1 turns vertical
          // Here the direction is drawn before the steps, in the default branch after them. That
          // order is part of what is tested: swapping it would give both draws different values.
          next = ref(2) ? SVRwalkUpStart : SVRwalkDownStart;
          steps = int(ref(480) / 16 + 4);
          break;
        default:  // axis 0 turns horizontal
          steps = int(ref(640) / 16 + 4);
          next = ref(2) ? SVRwalkLeftStart : SVRwalkRightStart;
          break;
      }
      EXPECT_STREQ(SVRstateName(r->callback), SVRstateName(next)) << want;
      EXPECT_EQ(t.steps, steps) << want;
      if (want >= 7) { EXPECT_EQ(t.axis, want == 8 ? 0u : 1u); }
      EXPECT_EQ(mthSeed, ref.seed) << want;
    }
  }
}

TEST_F(SaverTest, StartStatesChooseTheirSequences) {
  const struct {
    TaskFunc start, walk;
    // How many entries of seqs the start state draws from; 0 means the first entry without a draw.
    // A repeated entry, as in 7, 6, 6, is picked by two of the three values.
    int range;
    uint16_t seqs[3];
  } cases[] = {
      {SVRwalkLeftStart, SVRwalkLeft, 3, {12, 13, 11}}, {SVRwalkRightStart, SVRwalkRight, 3, {9, 10, 8}},
      {SVRwalkUpStart, SVRwalkUp, 0, {17}},             {SVRwalkDownStart, SVRwalkDown, 0, {14}},
      {SVRdownLeftStart, SVRdownLeft, 2, {3, 2}},       {SVRdownRightStart, SVRdownRight, 2, {1, 0}},
      {SVRupLeftStart, SVRupLeft, 3, {7, 6, 6}},        {SVRupRightStart, SVRupRight, 3, {5, 4, 4}},
      {SVRzoomStart, SVRzoom, 2, {15, 16}},             {SVRzoomLeftStart, SVRzoomLeft, 2, {21, 22}},
      {SVRzoomRightStart, SVRzoomRight, 3, {18, 19, 20}},
  };
  for (const auto& c : cases)
    for (uint32_t s = 1; s < 6; s++) {
      TSKinit();
      TaskRecord* r = walker(c.start, 300, 200);
      seed(s);
      TSKexec();
      uint16_t want = c.range ? c.seqs[ref(c.range)] : c.seqs[0];
      EXPECT_EQ(SVRtask(r).seq, want) << SVRstateName(c.start);
      EXPECT_EQ(SVRtask(r).frame, kSvrSequences[want]);
      EXPECT_EQ(r->callback, c.walk);
    }
}

TEST_F(SaverTest, SequencesWrapAtTheirEndMarker) {
  // x 600 and 100 steps keep the walker in SVRwalkLeft for six ticks (600 - 48 = 552). The sixth
  // tick meets the end marker and puts frame back at the start.
  TaskRecord* r = walker(SVRwalkLeft, 600, 10, 100, 100);
  SvrTask& t = SVRtask(r);
  for (int i = 0; i < 6; i++) TSKexec();
  EXPECT_EQ(t.frame, kSvrSequences[8]);
  EXPECT_EQ(kSvrSequences[3][0], 18);
  EXPECT_EQ(kSvrSequences[17][5], 5);
  EXPECT_EQ(kSvrSequences[22][6], kSvrSeqEnd);
}

TEST_F(SaverTest, ZoomInPlaceRefusedWithoutRoomOnTheScreen) {
  // The window is smaller than the screen; the room is the screen's.
  svrScreenW = 1024;
  for (auto [x, y, refused] : {std::tuple{10, 200, true}, {300, 10, true}, {600, 200, false}, {300, 420, true}}) {
    TSKinit();
    TaskRecord* r = walker(SVRzoom, x, y);
    seed(5);
    TSKexec();
    int target = 200 + 10 * int(ref(21));
    int d = target * 64;
    // Room means half a frame to the left and above, and a whole one to the right and below, at
    // the target scale. At 200 these are 64 and 128, so x 10, y 10 and 480 - 420 = 60 are too
    // little. From x 600 the screen leaves 424, enough even for the 256 of scale 400, while the
    // 640 window would leave 40.
    bool room = !(x < d / 200 || y < d / 200 || 1024 - x < d / 100 || 480 - y < d / 100);
    EXPECT_EQ(room, !refused);
    const SvrTask& t = SVRtask(r);
    if (refused) {
      EXPECT_EQ(t.target, 100);
      EXPECT_EQ(r->callback, SVRdecide);
      EXPECT_EQ(t.scale, 100);
    } else {
      EXPECT_EQ(t.target, target);
      EXPECT_EQ(t.scale, 110);
      EXPECT_EQ(t.x, x + 32 - 110 * 64 / 200);
      EXPECT_EQ(r->callback, SVRzoom);
    }
  }
}

TEST_F(SaverTest, ZoomInPlaceGrowsToItsTargetAroundTheCentre) {
  TaskRecord* r = walker(SVRzoom, 300, 200);
  seed(9);
  int target = 200 + 10 * int(ref(21));
  SvrTask& t = SVRtask(r);
  // Each tick adds 10, so a target of 300 takes 20 ticks and ends with x at 332 - 96 = 236.
  for (int frames = 0; frames < (target - 100) / 10; frames++) TSKexec();
  EXPECT_EQ(t.scale, target);
  EXPECT_EQ(t.x, 332 - target * 64 / 200);
  EXPECT_EQ(t.y, 232 - target * 64 / 200);
  EXPECT_EQ(t.zoom, SVR_ZOOMING);
  // Reaching the target does not end the zoom: SVR_ZOOMED is set one tick later, together with the
  // sequence's restart.
  TSKexec();
  EXPECT_EQ(t.zoom, SVR_ZOOMING | SVR_ZOOMED);
  EXPECT_EQ(t.frame, kSvrSequences[t.seq]);
  EXPECT_EQ(r->callback, SVRdecide);
}

TEST_F(SaverTest, ZoomWhileWalkingMovesTheCentre) {
  for (int sign : {-1, 1}) {
    TSKinit();
    TaskRecord* r = walker(sign < 0 ? SVRzoomLeft : SVRzoomRight, 300, 200);
    seed(4);
    TSKexec();
    const SvrTask& t = SVRtask(r);
    // Every division truncates: going left, the centre is 332 - 8 = 324 and x is 324 - 35 = 289.
    // The second tick starts from that rounded x, 289 + 35 - 9 = 315, so the terms must be divided
    // separately to match.
    int cx = 300 + 32 + sign * (110 * 8 / 100);
    EXPECT_EQ(t.scale, 110);
    EXPECT_EQ(t.centreX, cx);
    EXPECT_EQ(t.x, cx - 110 * 64 / 200);
    EXPECT_EQ(t.y, 232 - 110 * 64 / 200);
    // The next centre is the walker's present one plus the step.
    int x = t.x;
    TSKexec();
    EXPECT_EQ(t.scale, 120);
    EXPECT_EQ(t.centreX, x + 110 * 32 / 100 + sign * (120 * 8 / 100));
  }
  // Walking off the side keeps the scale.
  TSKinit();
  TaskRecord* r = walker(SVRzoomLeft, 2, 200, 150);
  SvrTask& t = SVRtask(r);
  // A zoom already under way, with target and centreY set by hand. The scale goes to 160, the
  // centre to 2 + 48 - 12 = 38 and x to 38 - 51 = -13, past the edge.
  t.zoom = SVR_ZOOMING;
  t.target = 300;
  t.centreY = 232;
  TSKexec();
  EXPECT_LT(t.x, 0);
  EXPECT_EQ(r->callback, SVRleaveLeft);
  TSKexec();
  EXPECT_EQ(t.scale, 160);
}

TEST_F(SaverTest, ShrinksBackToWalkingOrToNothing) {
  TaskRecord* r = walker(SVRshrinkToWalk, 200, 200, 200);
  SvrTask& t = SVRtask(r);
  t.zoom = SVR_ZOOMING | SVR_ZOOMED;
  for (int i = 0; i < 10; i++) TSKexec();
  EXPECT_EQ(t.scale, 100);
  EXPECT_EQ(t.x, 200 + 64 - 32);
  EXPECT_EQ(r->callback, SVRshrinkToWalk);
  TSKexec();
  EXPECT_EQ(t.zoom, 0);
  EXPECT_EQ(t.frame, kSvrSequences[17]);
  EXPECT_EQ(r->callback, SVRwalkUpStart);

  TSKinit();
  r = walker(SVRshrinkAway, 200, 200, 30);
  SvrTask& u = SVRtask(r);
  u.zoom = SVR_ZOOMING | SVR_ZOOMED;
  // The walker keeps scale 0 until the fourth tick, which respawns it. The respawn reuses the
  // record, so u then refers to the new walker.
  for (int i = 0; i < 3; i++) TSKexec();
  EXPECT_EQ(u.scale, 0);
  EXPECT_EQ(r->callback, SVRshrinkAway);
  seed(2);
  TSKexec();
  EXPECT_EQ(u.scale, 100);  // a new walker at an edge
  EXPECT_TRUE(u.x == 640 || u.x == -64 || u.y == 480 || u.y == -64);
}

TEST_F(SaverTest, UnzoomWaitsForTheSequenceEnd) {
  TaskRecord* r = walker(SVRunzoom, 200, 200, 200);
  SvrTask& t = SVRtask(r);
  t.zoom = SVR_ZOOMING | SVR_ZOOMED;
  seed(6);
  // Sequence 8 has six frames: five ticks leave the walker in SVRunzoom, and the sixth, at the
  // end, switches to sequence 17 and draws between the two ways of shrinking.
  for (int i = 0; i < 5; i++) TSKexec();
  EXPECT_EQ(r->callback, SVRunzoom);
  TSKexec();
  EXPECT_EQ(t.frame, kSvrSequences[17]);
  EXPECT_EQ(r->callback, ref(2) ? SVRshrinkAway : SVRshrinkToWalk);
  TSKinit();
  r = walker(SVRunzoom, 200, 200);
  TSKexec();
  EXPECT_EQ(r->callback, SVRdecide);
}

}  // namespace

namespace {

// The placeholder sheet paints each row of six frames in one colour, from index 1 on, so frame 12
// gives index 3. The result is packed as 0xRRGGBB to compare with windowPixel.
uint32_t sheetColour(int frame) {
  SvrDib d = SVRplaceholder(SVR_SHEET);
  const plat::RgbQuad& q = d.colors[1 + frame / 6];
  return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
}

TEST_F(SaverTest, LargerWalkersAreDrawnOverSmallerOnesWhateverTheListOrder) {
  for (bool bigFirst : {true, false}) {
    plat::Hwnd win = openSaver(640, 480, 0, 0);
    ASSERT_NE(win, plat::Hwnd::None);
    // Creation read a count of 0, and SVRdraw stops once its tally equals the count: left at 0, it
    // would stop after the pass for scale 10, before either walker.
    svrSettings.count = 2;
    TaskRecord* a = walker(SVRdecide, 0, 0);
    TaskRecord* b = walker(SVRdecide, 0, 0);
    TaskRecord* big = bigFirst ? a : b;
    TaskRecord* small = bigFirst ? b : a;
    // The small one's body centre (332, 236) under the big one's.
    SVRtask(big) = SvrTask{1, 300 - 32, 200 - 36, 8, 8, 0, 0, 0, 0, &kSvrSequences[14][0], 1, 200, 0, 0, 14};
    SVRtask(small) = SvrTask{1, 300, 200, 8, 8, 0, 0, 0, 0, &kSvrSequences[8][0], 1, 100, 0, 0, 8};
    SVRdraw(win);
    EXPECT_EQ(svrDrawn, 2u);
    EXPECT_EQ(plat::windowPixel(win, 332, 236), sheetColour(12)) << bigFirst;
    EXPECT_NE(sheetColour(12), sheetColour(6));
    EXPECT_EQ(SVRtask(small).lastX, 300);
    // The erase pass leaves the back buffer black.
    for (int y = 0; y < 480; y += 3)
      for (int x = 0; x < 640; x += 3) ASSERT_EQ(plat::dcPixel(svrBack, x, y), 0u) << x << "," << y;
    plat::destroyWindow(win);
  }
}

TEST_F(SaverTest, WalkersOfOddScalesAreNotDrawn) {
  plat::Hwnd win = openSaver(640, 480, 0, 0);
  // Three is out of reach, as just the walker of scale 400 matches a pass, so SVRdraw runs on to
  // 400, its last scale.
  svrSettings.count = 3;
  walker(SVRdecide, 10, 10, 0);
  walker(SVRdecide, 100, 10, 105);
  walker(SVRdecide, 200, 10, 400);
  SVRdraw(win);
  EXPECT_EQ(svrDrawn, 1u);
  EXPECT_EQ(plat::windowPixel(win, 100 + 32, 10 + 36), 0u);
  plat::destroyWindow(win);
}

TEST_F(SaverTest, CountZeroDrawsOnlyThePanel) {
  plat::Hwnd win = openSaver(640, 480, 0, 1);
  ASSERT_NE(win, plat::Hwnd::None);
  EXPECT_EQ(TSKhead(0)->next, TSKtail(0));
  TaskRecord* panel = TSKhead(1)->next;
  ASSERT_NE(panel, TSKtail(1));
  plat::sendMessage(win, plat::WM_TIMER, 1, 0);
  const SvrTask& t = SVRtask(panel);
  EXPECT_EQ(svrDrawn, 0u);
  EXPECT_EQ(*t.frame, 1);
  // The panel's border colour beside its corner, black in the corner cut away.
  SvrDib art = SVRplaceholder(SVR_PANEL);
  const plat::RgbQuad& q = art.colors[6];
  EXPECT_EQ(plat::windowPixel(win, t.x + 1, t.y + 2), uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue);
  EXPECT_EQ(plat::windowPixel(win, t.x + 1, t.y + 1), 0u);
  plat::destroyWindow(win);
}

// The default message wraps into lines of up to 368 pixels from x 96; our panel's right
// border stands clear of them, their italic lean included (in the installed font): its
// columns are whole, the column inside them stays free, and the text reaches close to
// it. Left of the text the hero stands, in his frame.
TEST_F(SaverTest, TheMessageStaysInsideThePanelsBorder) {
  for (bool fake : {true, false}) {
    plat::setFakeFonts(fake);
    if (plat::fontFaces().empty()) continue;
    plat::Hwnd win = openSaver(1000, 600, 0, 1);
    ASSERT_NE(win, plat::Hwnd::None);
    TaskRecord* panel = TSKhead(1)->next;
    ASSERT_NE(panel, TSKtail(1));
    plat::sendMessage(win, plat::WM_TIMER, 1, 0);
    const SvrTask& t = SVRtask(panel);
    SvrDib art = SVRplaceholder(SVR_PANEL);
    auto colour = [&](int i) {
      const plat::RgbQuad& q = art.colors[i];
      return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
    };
    int rightmost = 0, hero = 0;
    for (int y = 2; y < 166; y++) {
      for (int x = 470; x < 472; x++) EXPECT_EQ(plat::windowPixel(win, t.x + x, t.y + y), colour(6)) << x << "," << y;
      EXPECT_EQ(plat::windowPixel(win, t.x + 469, t.y + y), colour(5)) << "469," << y << " fake " << fake;
      for (int x = 96; x < 470; x++)
        if (plat::windowPixel(win, t.x + x, t.y + y) == 0xFFFFFFu) rightmost = std::max(rightmost, x);
      for (int x = 0; x < 96; x++) hero += plat::windowPixel(win, t.x + x, t.y + y) == colour(1);
    }
    // Guards against a panel without text, which would leave the border whole and pass the checks
    // above.
    EXPECT_GT(rightmost, 440) << fake;
    EXPECT_GT(hero, 1000);
    plat::destroyWindow(win);
  }
}

TEST_F(SaverTest, CreationReadsTheCountAndStartsTheTimer) {
  // Counts outside 0 to 16 are clamped: 40 becomes 16 and -3 becomes 0.
  for (auto [stored, want] : {std::pair{5, 5}, {40, 16}, {-3, 0}}) {
    plat::Hwnd win = openSaver(640, 480, stored, 0);
    int n = 0;
    for (TaskRecord* r = TSKhead(0)->next; r != TSKtail(0); r = r->next) n++;
    EXPECT_EQ(n, want);
    EXPECT_EQ(svrSettings.count, want);
    EXPECT_FALSE(plat::headless::realizedPalettes().empty());
    plat::destroyWindow(win);
  }
}

TEST_F(SaverTest, MissingResourceFailsCreation) {
  // The scratch folder holds no pictures yet, so SVRfindArt returns null, create returns -1 and no
  // window comes out.
  SVRsetResourceFolder(sandbox->scratch());
  EXPECT_EQ(openSaver(640, 480, 1, 1), plat::Hwnd::None);
  // Our own writer's bitmaps of the right sizes are taken.
  for (int a = 0; a < SVR_ART_COUNT; a++) {
    SvrDib d = SVRplaceholder(SvrArt(a));
    IndexedImage img;
    img.width = d.header.biWidth;
    img.height = d.header.biHeight;
    // Rows are padded to 4 bytes and stored bottom row first, while the image takes them unpadded
    // from the top, so the loop turns them over.
    size_t stride = size_t((img.width + 3) & ~3);
    for (int y = 0; y < img.height; y++)
      for (int x = 0; x < img.width; x++) img.pixels.push_back(d.bits[size_t(img.height - 1 - y) * stride + size_t(x)]);
    for (const plat::RgbQuad& q : d.colors) img.paletteRgb.insert(img.paletteRgb.end(), {q.red, q.green, q.blue});
    std::vector<uint8_t> bmp = BMPwrite(img, 8);
    plat::writeHostFile(sandbox->scratch() + "/" + kSvrArtNames[a] + ".BMP", std::string(bmp.begin(), bmp.end()));
  }
  SVRresetArt();
  plat::Hwnd win = openSaver(640, 480, 1, 1);
  ASSERT_NE(win, plat::Hwnd::None);
  // Creation has cached the sheet from its file, so this is the parsed picture; equal bits show
  // that writer and parser agree on row order and padding.
  SvrDib read = *SVRfindArt(SVR_SHEET, nullptr);
  EXPECT_EQ(read.bits, SVRplaceholder(SVR_SHEET).bits);
  plat::destroyWindow(win);
}

}  // namespace
