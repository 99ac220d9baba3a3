// The status display: both styles built from fixture records, updates after a loss
// and a gain followed until the bars settle, the wait, and the removal.
#include "kyr4_1/tactics/crpstat.h"

#include <tuple>
#include <vector>

#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/tactics/wndgauge.h"

using namespace kyr::tac;

namespace {

// Member 1 stands 100 points into level 5. Member 3 has fewer points than level 2 begins with,
// which exercises the other branch of the experience bar.
const char kData[] =
    "member 1 id=1 level=5 hp=40 maxHp=50 exp=11548\n"  // entry(5) = 11448
    "member 3 id=3 level=2 hp=9 maxHp=30 exp=100\n";

// A sprite as the tests look at it: cel, x and y in pixels, priority, exec.
using Sprite = std::tuple<int, int, int, int, uint32_t>;

struct StatusDisplayTest : CorpsScriptTest {
  StatusDisplayTest() {
    load(kData);
    CorpsBlock* c = CRPcorps();
    // Squad 0 stands at position 0 with ids 1 and 3 in its first two places. The leader value 1 is
    // a place, so it means member 3, and the last two places stay empty.
    c->squadAt[0] = 0, c->position = 0;
    Squad* q = CRPsquad(0);
    q->members[0] = 1, q->members[1] = 3, q->leader = 1;
    // The gauge records are global and would otherwise carry values over from the previous test.
    for (WndGauge& g : wndGauges) g = WndGauge{};
    BTLclearSlots();
  }
  // Runs before the base fixture's destructor, so the battle slots are emptied before the data
  // image they point into is reset.
  ~StatusDisplayTest() override { BTLclearSlots(); }
  // Writes the options byte that CRPstatusStyle reads.
  void mode(int m) { SPCptr(appOptions + 56, 1)[0] = uint8_t(m); }
  // Lists the plain sprites in run-list order. Bars, roots, the slide task and tasks with flag bit
  // 0, such as the enemy pictures, are left out; positions are 16.16 fixed point, hence the
  // shifts.
  static std::vector<Sprite> sprites() {
    std::vector<Sprite> out;
    int w = ACTwalkBegin(CRP_STATUS_LIST);
    while (ActTask* t = static_cast<ActTask*>(ACTwalkNext(w)))
      if (t->exec != SPCfuncId(&WNDgaugeExec) && t->exec != SPCfuncId(&CRPstatusRootTask) &&
          t->exec != SPCfuncId(&CRPslidePanels) && !(t->flags & 1))
        out.push_back({int(t->cel & 0xFFFF), t->pos[0] >> 16, t->pos[1] >> 16, CRPpriority(t), t->exec});
    ACTwalkEnd(w);
    return out;
  }
  static void settle(int maxFrames, int* frames) {
    // Counts the frames actually run: 0 if the bars are already settled, and maxFrames if they
    // never settle in time.
    for (*frames = 0; !CRPstatusSettled() && *frames < maxFrames; ++*frames) ACTexecAll();
  }
};

// A sprite created without an exec function is expected to carry ACTnop.
uint32_t id(ActExec f) { return f ? SPCfuncId(f) : SPCfuncId(&ACTnop); }

TEST_F(StatusDisplayTest, SquadStyleFromTheRecords) {
  mode(1);
  ActTask* t = script("entry s\nlabel s\nop 0x1F 27 0\nop 0x11 1\n");
  GSQrun(t);
  ACTdelete(t);
  ActTask* root = ACTtask(uint32_t(gsqVars[CRP_ROOT_VAR]));
  ASSERT_TRUE(root);
  EXPECT_EQ(uint16_t(CRPpriority(root)), 0x8000);
  EXPECT_EQ(gsqVars[CRP_ENEMY_ROOT_VAR], 0);
  // A sprite's priority is the root's 0x8000 plus its own depth, wrapped to 16 bits.
  const int16_t d8 = int16_t(0x8000 - 8), d4 = int16_t(0x8000 - 4);
  uint32_t follow = id(CRPfollowerTask), none = id(nullptr);
  // Position 0 gives four sprites. Position 1 gives five, because the leader's cel 86 is added at
  // 352 + 49 and 16 + 2.
  std::vector<Sprite> want = {{18, 340, 68, d8, follow},  {100, 404, 69, d8, none}, {96, 388, 86, d4, none},
                              {97, 392, 102, d4, none},   {20, 352, 16, d8, follow}, {86, 401, 18, d8, none},
                              {102, 416, 17, d8, none},   {96, 400, 34, d4, none},   {97, 404, 50, d4, none}};
  EXPECT_EQ(sprites(), want);
  // Position 0's bars.
  struct Bar {
    int n;
    uint32_t colour, mode;
    int16_t depth;
  } bars[] = {{16, 0xFF0000, 3, -8}, {20, 0x00FF00, 3, -7}, {24, 0xFFFF00, 0x20000009, -6}};
  for (const Bar& b : bars) {
    const WndGauge& g = wndGauges[b.n];
    ActTask* gt = WNDgaugeTask(b.n);
    ASSERT_TRUE(gt) << b.n;
    EXPECT_EQ(gt->list, CRP_STATUS_LIST);
    EXPECT_EQ(gt->parent, ACTaddr(root));
    EXPECT_EQ(kyr::rdr::RDRtaskRecord(gt)->flags, 0x40010003u);
    int16_t off;
    std::memcpy(&off, reinterpret_cast<uint8_t*>(gt) + WND_GAUGE_PRIORITY, 2);
    EXPECT_EQ(off, b.depth);
    // Block origin (340, 68) plus the first hit-point offset (66, 23) gives (406, 91).
    const int16_t pts[4][2] = {{406, 91}, {400, 97}, {463, 91}, {457, 97}};
    EXPECT_EQ(std::memcmp(g.points, pts, sizeof pts), 0) << b.n;
    uint32_t empty[4], full[4];
    CRPbarColours(b.colour, empty, full);
    EXPECT_EQ(std::memcmp(g.empty, empty, sizeof empty), 0);
    EXPECT_EQ(std::memcmp(g.full, full, sizeof full), 0);
    for (const WndGaugeChannel& ch : g.ch) {
      EXPECT_EQ(ch.max, 50);
      EXPECT_EQ(ch.cur, 40);
      EXPECT_EQ(ch.target, 40);
      EXPECT_EQ(ch.mode, b.mode);
    }
  }
  uint32_t e[4], f[4];
  CRPbarColours(0xFF0000, e, f);
  // Halving 0xFF gives 0x7F and taking 0.3 of it gives 0x4C, so the blend rounds down.
  EXPECT_EQ(e[0], 0x7F0000u);
  EXPECT_EQ(e[1], 0x4C0000u);
  EXPECT_EQ(f[1], 0xFF7F7Fu);
  // Experience: above its level's entry (100 into the level), below it (the whole).
  const WndGauge& x0 = wndGauges[28];
  // The bar spans the distance between two level entries, and 11548 - 11448 puts it at 100.
  EXPECT_EQ(x0.ch[1].max, int32_t(CRPexpEntry(6) - CRPexpEntry(5)));
  EXPECT_EQ(x0.ch[1].cur, 100);
  EXPECT_EQ(x0.ch[0].mode, 1u);
  EXPECT_EQ(x0.callback, SPCfuncId(&CRPexperienceGauge));
  const int16_t xp[4][2] = {{425, 56}, {423, 58}, {476, 56}, {474, 58}};
  EXPECT_EQ(std::memcmp(wndGauges[29].points, xp, sizeof xp), 0);
  // With points below the level's own entry, the bar runs from 0 up to the next level's entry and
  // shows the whole 100.
  EXPECT_EQ(wndGauges[29].ch[0].max, int32_t(CRPexpEntry(3)));
  EXPECT_EQ(wndGauges[29].ch[0].cur, 100);
  // Position 2 is empty, so its red bar must have no task.
  EXPECT_FALSE(WNDgaugeTask(18));
}

TEST_F(StatusDisplayTest, BattleStyleFromTheCombatants) {
  mode(2);
  Combatant* p = CRPcombatant(0);
  p->id = 1, p->hp = 1234, p->maxHp = 2000;
  Combatant* a = CRPcombatant(4);
  // Level 123 takes the branch for levels of three digits, while slot 5 below, with level 7 and no
  // display task, takes the one for a single digit.
  a->id = 7, a->level = 123, a->hp = 30, a->maxHp = 60;
  // Placed on run list 9, so walks over the status list do not meet it. Its offset of 2 should
  // lead to texture 69.
  ActTask* shown = ACTcreate(nullptr, 9);
  shown->surfaceOffset = 2;
  a->task = ACTaddr(shown);
  Combatant* b = CRPcombatant(5);
  b->level = 7, b->hp = 5, b->maxHp = 5;
  btlCombatants[0] = p, btlCombatants[4] = a, btlCombatants[5] = b;
  CRPbuildStatusDisplay();
  int w = ACTwalkBegin(CRP_STATUS_LIST);
  ActTask* first = static_cast<ActTask*>(ACTwalkNext(w));
  ActTask* second = static_cast<ActTask*>(ACTwalkNext(w));
  ActTask* third = static_cast<ActTask*>(ACTwalkNext(w));
  ACTwalkEnd(w);
  EXPECT_EQ(first->exec, SPCfuncId(&CRPslidePanels));
  EXPECT_EQ(ACTaddr(second), uint32_t(gsqVars[CRP_ROOT_VAR]));
  EXPECT_EQ(ACTaddr(third), uint32_t(gsqVars[CRP_ENEMY_ROOT_VAR]));
  const int16_t d8 = int16_t(0x8000 - 8), d4 = int16_t(0x8000 - 4);
  uint32_t f = id(CRPfollowerTask), dg = id(CRPdigitTask);
  // Slot by slot in build order. The four digits start at 352 + 80, and the two enemy pictures are
  // missing because sprites() skips them.
  std::vector<Sprite> want = {
      {100, 352, 48, d8, f},  {96, 352, 64, d4, f},   {126, 432, 64, d8, dg}, {126, 440, 64, d8, dg},
      {126, 448, 64, d8, dg}, {126, 456, 64, d8, dg}, {98, 192, 384, d4, f},  {130, 208, 384, d8, f},
      {130, 216, 384, d8, f}, {96, 224, 384, d4, f},  {98, 176, 416, d4, f},  {123, 200, 416, d8, f},
      {96, 208, 416, d4, f},  {91, 353, 89, d4, f},   {131, 572, 84, d4, id(CRPmoraleIconTask)}};
  EXPECT_EQ(sprites(), want);
  // The enemy's picture: texture slot 67 + its display task's variant, in floats.
  w = ACTwalkBegin(CRP_STATUS_LIST);
  ActTask* pic = nullptr;
  // Takes the first match, which is slot 4's picture, as the slots are built in ascending order.
  while (ActTask* t = static_cast<ActTask*>(ACTwalkNext(w)))
    if (t->flags & 1 && t->exec == f && !pic) pic = t;
  ACTwalkEnd(w);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->flags, 0x43u);
  kyr::rdr::RenderRecord* r = kyr::rdr::RDRtaskRecord(pic);
  EXPECT_EQ(r->flags, 0x4010000Du);
  EXPECT_EQ(r->texture, 69);
  EXPECT_EQ(r->cel, 0);
  // Slot 4's origin x of 224 less 32.
  EXPECT_FLOAT_EQ(r->pos[0], 192.0f);
  EXPECT_FLOAT_EQ(r->pos[1], 368.0f);
  EXPECT_FLOAT_EQ(r->pos[2], 0.005f);
  EXPECT_FLOAT_EQ(r->size[2], 1.0f);
  EXPECT_EQ(CRPpriority(pic), d8);
  // Bars: slot 0 on 16, 26, 36 and slot 4 on 20, 30, 40; the morale meter on 46.
  const int16_t pts[4][2] = {{370, 69}, {364, 75}, {427, 69}, {421, 75}};
  for (int n : {16, 26, 36}) {
    EXPECT_EQ(std::memcmp(wndGauges[n].points, pts, sizeof pts), 0) << n;
    EXPECT_EQ(kyr::rdr::RDRtaskRecord(WNDgaugeTask(n))->flags, 0x10003u);
    EXPECT_EQ(wndGauges[n].ch[1].cur, 1234);
    EXPECT_EQ(WNDgaugeTask(n)->parent, ACTaddr(second));
  }
  // Enemy bars hang on the second root, so they move with the enemy panel rather than the party's.
  EXPECT_EQ(WNDgaugeTask(40)->parent, ACTaddr(third));
  EXPECT_EQ(wndGauges[40].ch[0].max, 60);
  // Slot 1 has no combatant, and so no bar.
  EXPECT_FALSE(WNDgaugeTask(17));
  const WndGauge& m = wndGauges[46];
  int v = CRPmorale(CRPcorps()->morale);
  EXPECT_EQ(m.ch[0].max, 200);
  EXPECT_EQ(m.ch[1].cur, v < 0 ? 0 : v > 200 ? 200 : v);
  EXPECT_EQ(m.empty[2], BTLmoraleColor(CRPcorps()->morale));
  // The roots slide in; the followers follow, then stand at their places.
  ACTexecAll();
  // One frame in, the party panel is still 384 pixels right of its place and 192 above it.
  EXPECT_EQ(sprites()[0], Sprite(100, 352 + 384, 48 - 192, d8, f));
  for (int i = 0; i < 48; i++) ACTexecAll();
  EXPECT_EQ(sprites()[0], Sprite(100, 352, 48, d8, f));
  EXPECT_EQ(std::get<0>(sprites()[2]), 117);  // thousands of 1234
  // A combatant gone from the battle: its bars jump to 0.
  a->flags = 0x04;
  CRPupdateStatusDisplay();
  // Record 20 is slot 4's red bar, and record 30 checked below is its green one.
  EXPECT_EQ(wndGauges[20].ch[0].mode, WND_GAUGE_JUMP);
  ACTexecAll();
  EXPECT_EQ(wndGauges[30].ch[1].cur, 0);
  ACTdelete(shown);
}

TEST_F(StatusDisplayTest, LossAndGainSettleFrameByFrame) {
  mode(1);
  // 1391 is where level 2 begins, so member 3 now starts inside the level. The level-up at the end
  // of the test relies on this.
  CRPmember(3)->exp = 1391 + 100;
  CRPbuildStatusDisplay();
  int frames = 0;
  settle(10, &frames);
  // Freshly built bars have equal current and target values, so no frame is needed.
  EXPECT_EQ(frames, 0);
  WndGauge &red = wndGauges[16], &green = wndGauges[20], &yellow = wndGauges[24];
  // A loss: red and green move at once (6 a frame at this size), yellow waits.
  CRPmember(1)->hp = 20;
  CRPupdateStatusDisplay();
  EXPECT_EQ(yellow.ch[0].mode, 0xA0000009u);
  ACTexecAll();
  EXPECT_EQ(red.ch[0].cur, 34);
  EXPECT_EQ(green.ch[1].cur, 34);
  EXPECT_EQ(yellow.ch[0].cur, 40);
  settle(10, &frames);
  EXPECT_EQ(frames, 5);  // 31, 28, 25, 22, 20: three a frame below a distance of 17
  // The bars count as settled although yellow has not moved, because it is frozen.
  EXPECT_EQ(yellow.ch[0].cur, 40);
  // The next update freezes green and red and releases yellow at constant speed.
  CRPupdateStatusDisplay();
  EXPECT_TRUE(green.ch[0].mode & WND_GAUGE_FROZEN);
  EXPECT_TRUE(red.ch[1].mode & WND_GAUGE_FROZEN);
  EXPECT_EQ(yellow.ch[0].mode, 0x20000009u);
  ACTexecAll();
  // Nine a frame at constant speed: 31, 22, then the last two points to 20.
  EXPECT_EQ(yellow.ch[0].cur, 31);
  settle(10, &frames);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(yellow.ch[1].cur, 20);
  // A gain: green and yellow move, red waits and follows.
  CRPmember(1)->hp = 45;
  CRPupdateStatusDisplay();
  EXPECT_EQ(red.ch[0].mode, 0xA0000009u);
  EXPECT_EQ(green.ch[0].mode, 3u);
  settle(20, &frames);
  EXPECT_EQ(green.ch[0].cur, 45);
  // Red is still at the old value until the update below releases it.
  EXPECT_EQ(red.ch[0].cur, 20);
  CRPupdateStatusDisplay();
  settle(20, &frames);
  EXPECT_EQ(red.ch[0].cur, 45);
  // Experience past the level's end: the bar fills, the callback raises the level.
  CRPmember(3)->exp = 3328 + 5;
  CRPupdateStatusDisplay();
  settle(400, &frames);
  EXPECT_EQ(CRPmember(3)->level, 3);
  // Only the five surplus points remain, now measured on level 3's own span.
  EXPECT_EQ(wndGauges[29].ch[1].cur, 5);
  EXPECT_EQ(wndGauges[29].ch[1].max, int32_t(CRPexpEntry(4) - CRPexpEntry(3)));
}

TEST_F(StatusDisplayTest, WaitCommandModeZeroAndRemoval) {
  mode(1);
  ActTask* b = script("entry s\nlabel s\nop 0x1F 27 0\nop 0x11 1\n");
  GSQrun(b);
  ACTdelete(b);
  ASSERT_TRUE(WNDgaugeTask(16));
  ActTask* t = script(
      "entry s\nlabel s\nop 0x1F 27 1\nlabel wait\nop 0x1F 27 3\nlabel after\nop 0x11 1\n"
      "op 0x1F 27 2\nop 0x1F 27 3\nlabel removed\nop 0x11 1\n");
  // Set before the script runs, so that its update command finds a loss from 40 to 10.
  CRPmember(1)->hp = 10;
  GSQrun(t);
  EXPECT_EQ(t->ip, at("wait"));
  // Starts at 1 because the direct GSQrun above already used one turn of the wait.
  int frames = 1;
  while (t->ip == at("wait") && frames < 20) ACTexecAll(), frames++;
  // The yield command at the label moves on by 4 before it gives up the turn, so the task rests
  // just past it.
  EXPECT_EQ(t->ip, at("after") + 4);
  EXPECT_EQ(frames, 9);  // seven frames from 40 to 10, then the wait sees it on the next
  // Moving bars removed: the wait that follows passes at once.
  CRPmember(1)->hp = 50;
  // Sets the bars moving again, so the second wait could pass only because the removal took their
  // tasks away.
  CRPupdateStatusDisplay();
  ACTexecAll();
  EXPECT_EQ(t->ip, at("removed") + 4);
  // Removing the display leaves the display mode as it was.
  EXPECT_EQ(CRPstatusStyle(), CRP_STYLE_SQUAD);
  // Display mode 0: the old display goes and nothing is built.
  CRPbuildStatusDisplay();
  mode(0);
  CRPbuildStatusDisplay();
  int w = ACTwalkBegin(CRP_STATUS_LIST);
  EXPECT_FALSE(ACTwalkNext(w));
  ACTwalkEnd(w);
  EXPECT_FALSE(WNDgaugeTask(16));
}

TEST_F(StatusDisplayTest, ATaskThatCannotBeHadIsLeftOut) {
  mode(1);
  auto listed = [] {
    int n = 0, w = ACTwalkBegin(CRP_STATUS_LIST);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  };
  CRPbuildStatusDisplay();
  // The number of tasks a complete display needs, used below to pick a case that is exactly one
  // short.
  const int whole = listed();
  CRPclearStatusDisplay();
  // No task at all, enough for the root alone, a display cut off part way, and one task too few.
  for (int free : {0, 1, 6, whole - 1}) {
    SCOPED_TRACE(free);
    std::vector<ActTask*> fill;
    while (ActTask* f = ACTcreate(nullptr, 0)) fill.push_back(f);
    // Every task is taken first and then exactly this many are given back, so the build runs out
    // at a known point.
    for (int i = 0; i < free; i++) ACTdelete(fill.back()), fill.pop_back();
    CRPbuildStatusDisplay();
    // Each free task must end up on the status list: creation goes on after a failure, and none is
    // lost.
    EXPECT_EQ(listed(), free);
    // The bars that were built follow an update; the others stay without a task.
    CRPmember(1)->hp = 20;
    CRPupdateStatusDisplay();
    for (int f = 0; f < 12; f++) ACTexecAll();
    // The hit points go back to 40 so that the next round builds from the same state.
    CRPmember(1)->hp = 40;
    CRPclearStatusDisplay();
    for (ActTask* f : fill) ACTdelete(f);
  }
}

}  // namespace
