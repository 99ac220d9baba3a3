// The management display tasks: the experience table and level gains, the area grid,
// the map's scroll and corner frame, the glow colours, the line wave and the status
// display's task callbacks.
#include "kyr4_1/tactics/crpdisp.h"

#include <array>
#include <cmath>

#include "engine/mth.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/tactics/wndgauge.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "member 1 id=1 level=5 hp=40 maxHp=50 stats=10,20 baseStats=8,18 growthFixed=3,1 growthRange=4,2 "
    "growthBalance=0,9\n"
    "member 2 id=2 level=99 hp=10 maxHp=10\n"
    "mission 3 area=22\n"
    "mission 4 area=0\n";

// Squad 0 stands at position 0 with member 1 in its first place and member 2 in its third. The
// tests lean on that: gauge 28 belongs to member 1, gauge 30 to member 2, and gauge 29 to an empty
// place.
struct CorpsDisplayTest : CorpsScriptTest {
  CorpsDisplayTest() {
    load(kData);
    CorpsBlock* c = CRPcorps();
    c->squadAt[0] = 0;
    c->position = 0;
    CRPsquad(0)->members[0] = 1;
    CRPsquad(0)->members[2] = 2;
    // The gauge records are global and outlive a test, so values left by an earlier one are wiped
    // here.
    for (WndGauge& g : wndGauges) g = WndGauge{};
  }
  // Runs one instruction on a fresh task with the work value w; the task is deleted
  // afterwards and how far the command stepped is returned.
  int run(const std::string& op, int32_t w = 0) {
    // The yield behind the instruction ends the run, so GSQrun comes back after one command and ip
    // tells how many bytes that command took.
    ActTask* t = script("entry s\nlabel s\n" + op + "\nlabel after\nop 0x11 1\n");
    t->result = w;
    GSQrun(t);
    // What the command stepped: the yield after it moves ip 4 more.
    int rel = int(t->ip) - 4 - int(at("s"));
    ACTdelete(t);
    return rel;
  }
  // The map commands find the view through its script variable, so the task's address is stored
  // there. A later command that finds 0 in it has no view to move.
  ActTask* mapView(int32_t x, int32_t y) {
    ActTask* v = ACTcreate(nullptr, 5);
    v->pos[0] = x, v->pos[1] = y;
    gsqVars[CRP_MAP_VIEW_VAR] = int32_t(ACTaddr(v));
    return v;
  }
  static int count(int list) {
    int n = 0, w = ACTwalkBegin(list);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
};

TEST(CorpsExperience, TableEntriesAndBars) {
  struct Case {
    int level;
    uint32_t entry;
  } cases[] = {{0, 0}, {1, 408}, {2, 1391}, {3, 3328}, {98, 96544751}, {99, 99999999}, {100, 100000000}, {101, 0}};
  // The cases include both ends of the table and level 101, which lies outside it and gives 0.
  for (const Case& c : cases) EXPECT_EQ(CRPexpEntry(c.level), c.entry) << c.level;
  int32_t max, value;
  // Level 2 begins at 1391 and level 3 at 3328, so 1500 experience gives a bar of 1937 filled to
  // 109.
  CRPexpBar(2, 1500, &max, &value);
  EXPECT_EQ(max, 3328 - 1391);
  EXPECT_EQ(value, 1500 - 1391);
  // Below the entry of its level the bar shows the whole experience.
  CRPexpBar(2, 100, &max, &value);
  EXPECT_EQ(max, 3328);
  EXPECT_EQ(value, 100);
  // The step from 99 to 100 is a single point (100000000 - 99999999), hence a maximum of 1.
  CRPexpBar(99, 99999999, &max, &value);
  EXPECT_EQ(max, 1);
  EXPECT_EQ(value, 0);
}

TEST_F(CorpsDisplayTest, ExperienceGaugeRaisesALevelWithItsGrowthRolls) {
  for (int n = 16; n < 28; n++)
    for (WndGaugeChannel& ch : wndGauges[n].ch) ch = {50, 40, 40, 3};
  // Channel values lie 10 and 12 past the step from level 5 to 6. After the gain only that excess
  // may remain, against the longer step from 6 to 7.
  int32_t step = int32_t(CRPexpEntry(6) - CRPexpEntry(5));
  for (WndGaugeChannel& ch : wndGauges[28].ch) ch = {step, step + 10, step + 12, 3};
  // The seed is set twice: the first growth roll is drawn here to learn its value d, then the same
  // sequence is replayed for the callback.
  mthSeed = 1234;
  uint32_t d = MTHrand(4);
  mthSeed = 1234;
  CRPexperienceGauge(&wndGauges[28], 0);  // channel 0 does nothing
  EXPECT_EQ(CRPmember(1)->level, 5);
  CRPexperienceGauge(&wndGauges[28], 1);
  Member* m = CRPmember(1);
  EXPECT_EQ(m->level, 6);
  uint32_t gain = 3 + d;
  EXPECT_EQ(m->hp, 40 + gain);
  EXPECT_EQ(m->maxHp, 50 + gain);
  // The balance moves by the roll less the range: 0 + d - 4 here. For the second growth, with
  // fixed 1, range 2 and balance 9, no roll is added, so it becomes 9 - 2 = 7.
  EXPECT_EQ(int16_t(m->growth[0].balance), int16_t(d) - 4);
  // A balance past twice the range: the fixed gain only, and the balance falls.
  EXPECT_EQ(m->stats[0], 11);
  EXPECT_EQ(m->baseStats[0], 9);
  EXPECT_EQ(int16_t(m->growth[1].balance), 7);
  for (int n = 16; n < 28; n++) {
    // The member in place 0 owns gauges 16, 20 and 24, one in each group of four. The other nine
    // must keep 50 and 40.
    bool mine = n == 16 || n == 20 || n == 24;
    for (const WndGaugeChannel& ch : wndGauges[n].ch) {
      EXPECT_EQ(ch.max, mine ? int32_t(50 + gain) : 50) << n;
      EXPECT_EQ(ch.cur, mine ? int32_t(40 + gain) : 40) << n;
      EXPECT_EQ(ch.target, mine ? int32_t(40 + gain) : 40) << n;
    }
  }
  for (const WndGaugeChannel& ch : wndGauges[28].ch) {
    EXPECT_EQ(ch.cur, 10);
    EXPECT_EQ(ch.target, 12);
    EXPECT_EQ(ch.max, int32_t(CRPexpEntry(7) - CRPexpEntry(6)));
  }
  // Level 99 gains nothing (nor does a bar whose maximum a script set to 0), and a
  // bar of an empty squad position does nothing.
  for (WndGaugeChannel& ch : wndGauges[30].ch) ch = {0, 5, 5, 3};
  CRPexperienceGauge(&wndGauges[30], 1);
  EXPECT_EQ(CRPmember(2)->level, 99);
  for (WndGaugeChannel& ch : wndGauges[29].ch) ch = {1, 5, 5, 3};
  CRPexperienceGauge(&wndGauges[29], 1);
  EXPECT_EQ(wndGauges[29].ch[1].cur, 5);
}

TEST_F(CorpsDisplayTest, AreaGridDrawsTheCellsOfItsBits) {
  // Static, because the draw hook below is a lambda without captures and could not reach a local
  // vector.
  static std::vector<std::array<int, 4>> drawn;
  drawn.clear();
  kyr::dgl::SurfaceSlot& s = kyr::dgl::dglSlots[50];
  s.surface = std::make_shared<plat::DDSurface>();
  // Records each drawn part as cel with the surface in the bits above it, x and y in whole pixels,
  // and the destination. The part holds the position in 16.16, hence the division.
  s.draw = [](const uint8_t* part, int dest, int32_t*) {
    drawn.push_back({LEget16(part + 8) | LEget16(part + 10) << 8, int(LEget32(part + 16)) / 65536,
                     int(LEget32(part + 20)) / 65536, dest});
    return 1;
  };
  // Bit 31 - n stands for cell n: 0xC1000080 has bits 31, 30, 24 and 7 set, so cells 0, 1, 7 and
  // 24 are drawn. Cells lie five to a row, 112 by 56 pixels apart from (40, 104); cell 7 is column
  // 2, row 1, at (264, 160).
  EXPECT_EQ(run("op16 0x1F 22 0x8003\n.w16 50 0", int32_t(0xC1000080u)), 8);
  std::vector<std::array<int, 4>> want = {
      {0 | 50 << 8, 40, 104, 0x8003}, {1 | 50 << 8, 152, 104, 0x8003}, {7 | 50 << 8, 264, 160, 0x8003},
      {24 | 50 << 8, 488, 328, 0x8003}};
  EXPECT_EQ(drawn, want);
  // The slot is global, so the hook and the surface are taken out again for the tests that follow.
  s = kyr::dgl::SurfaceSlot{};
}

TEST_F(CorpsDisplayTest, ScrollMovesTheMapViewOnACosineToItsTarget) {
  mapView(7 << 16, 0);
  // Row 22 of the first table: centre line 328 + 28 = 356.
  EXPECT_EQ(run("op 0x1F 23 16 4", 22), 4);
  ASSERT_EQ(count(CRP_MAP_LIST), 1);
  // 5880 - 21 * 356 is -1596, and a factor of 4096 is a sixteenth of a pixel in 16.16, so the view
  // ends at -99.75 pixels.
  const int32_t target = (5880 - 21 * 356) * 4096;
  ActTask* v = ACTtask(uint32_t(gsqVars[CRP_MAP_VIEW_VAR]));
  for (int f = 1; f <= 4; f++) {
    ACTexecAll();
    // Half a cosine wave eases the move: frame 2 of 4 stands exactly halfway. The last frame must
    // hit the target itself, without a rounding error from the float product.
    float x = (1.0f - std::cos(3.14159265358979f * float(f) / 4.0f)) / 2.0f;
    EXPECT_EQ(v->pos[0], 7 << 16) << f;
    EXPECT_EQ(v->pos[1], f < 4 ? int32_t(x * float(target)) : target) << f;
  }
  EXPECT_EQ(count(CRP_MAP_LIST), 0);
  // By the mission (low half of the work value), and to a point.
  v->pos[1] = 0;
  // The low half of the work value, 3, names the mission, whose area is 22, so the target is the
  // same as before.
  EXPECT_EQ(run("op 0x1F 23 0 1", 0x00030003), 4);
  ACTexecAll();
  EXPECT_EQ(v->pos[1], target);
  EXPECT_EQ(run("op 0x1F 23 32 1\n.w16 -5 9"), 8);
  ACTexecAll();
  EXPECT_EQ(v->pos[0], -5 * 65536);
  EXPECT_EQ(v->pos[1], 9 * 65536);
  // No scroll: an area above the line, an id past row 24, a mission without an area
  // above the line, no map view.
  for (int32_t w : {0, 25, 0x99}) EXPECT_EQ(run("op 0x1F 23 16 4", w), 4);
  // Mission 4 has area 0, which lies in the top row and needs no scrolling.
  EXPECT_EQ(run("op 0x1F 23 0 4", 4), 4);
  gsqVars[CRP_MAP_VIEW_VAR] = 0;
  EXPECT_EQ(run("op 0x1F 23 16 4", 22), 4);
  EXPECT_EQ(count(CRP_MAP_LIST), 0);
}

TEST_F(CorpsDisplayTest, CornersOpenFrameByFrameAndAreReused) {
  mapView(7 << 16, -(3 << 16));
  EXPECT_EQ(run("op 0x1F 23 83 2\n.w16 100 200\n.w16 64 32"), 12);
  ASSERT_EQ(count(CRP_MAP_LIST), 4);
  // A corner cel takes 16 pixels, so the right corners stand at 100 + 64 - 16 = 148 and the lower
  // ones at 200 + 32 - 16 = 216.
  const float fin[4][2] = {{100, 200}, {148, 200}, {100, 216}, {148, 216}};
  ACTexecAll();
  // The first of two frames, half of the time: the sine has already covered about 0.71 of the way,
  // so the corners start fast and slow down.
  float w = std::sin(3.14159265358979f / 2.0f * 0.5f);
  for (int n = 0; n < 4; n++) {
    ActTask* c = CRPcorner(n);
    ASSERT_TRUE(c);
    // A corner starts 48 times as far from the rectangle's centre (132, 216) as it ends; the upper
    // left one begins at x = 132 - 48 * 32 = -1404. The map view's own position is added on top,
    // so the frame scrolls with the map.
    float ox = 132 + 48 * (fin[n][0] - 132), oy = 216 + 48 * (fin[n][1] - 216);
    EXPECT_EQ(c->pos[0], int32_t((ox + (fin[n][0] - ox) * w) * 65536.0f) + (7 << 16)) << n;
    EXPECT_EQ(c->pos[1], int32_t((oy + (fin[n][1] - oy) * w) * 65536.0f) - (3 << 16)) << n;
    EXPECT_EQ(c->cel, uint32_t(42 << 16 | (92 + n)));
    EXPECT_EQ(CRPpriority(c), -8);
  }
  ACTexecAll();
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(CRPcorner(n)->pos[0], int32_t(fin[n][0]) * 65536 + (7 << 16)) << n;
    EXPECT_EQ(CRPcorner(n)->pos[1], int32_t(fin[n][1]) * 65536 - (3 << 16)) << n;
  }
  // Again around the mission's area, shown at once: the same four tasks.
  ActTask* first = CRPcorner(0);
  EXPECT_EQ(run("op 0x1F 23 49 0", 3), 4);
  EXPECT_EQ(run("op 0x1F 23 65 0", 22), 4);
  ACTexecAll();
  EXPECT_EQ(count(CRP_MAP_LIST), 4);
  EXPECT_EQ(CRPcorner(0), first);
  // Area 22 starts at x 264 and is 112 wide; less the 16 of the cel, the right corners stand at
  // 360.
  EXPECT_EQ(CRPcorner(3)->pos[0], (264 + 112 - 16) * 65536 + (7 << 16));
  // Closed: not drawn; state 4: gone.
  EXPECT_EQ(run("op 0x1F 23 48 0", 3), 4);
  ACTexecAll();
  EXPECT_EQ(first->flags, 0u);
  EXPECT_EQ(run("op 0x1F 23 52 0", 3), 4);
  ACTexecAll();
  EXPECT_EQ(count(CRP_MAP_LIST), 0);
  EXPECT_FALSE(CRPcorner(0));
}

TEST_F(CorpsDisplayTest, GlowColoursSelectorAndBlend) {
  using kyr::mdl::mdlGlowPalette;
  EXPECT_EQ(run("op 0x1F 24 0 0xFD"), 4);
  EXPECT_EQ(kyr::mdl::mdlGlow, -3);
  EXPECT_EQ(run("op 0x1F 24 1 5\n.b8 10 20 30 40"), 8);
  EXPECT_EQ(run("op 0x1F 24 1 6\n.b8 110 120 130 140"), 8);
  // The work value over the frame count is the share of the way from palette 5 to 6: 4 of 10 turns
  // 10 and 110 into 50. The share is held within 0 and 1, and a count of 0 leaves the target
  // palette untouched.
  struct Case {
    int32_t work;
    int f;
    uint8_t want[4];
  } cases[] = {{4, 10, {50, 60, 70, 80}}, {-5, 10, {10, 20, 30, 40}}, {20, 10, {110, 120, 130, 140}},
               {3, 0, {9, 9, 9, 9}}};
  for (const Case& c : cases) {
    std::memset(mdlGlowPalette[7], 9, 4);
    EXPECT_EQ(run("op 0x1F 24 2 7\n.b8 5 6\n.w16 " + std::to_string(c.f), c.work), 8);
    EXPECT_EQ(std::memcmp(mdlGlowPalette[7], c.want, 4), 0) << c.work;
  }
  EXPECT_EQ(run("op 0x1F 24 3 7"), 4);
  std::memset(mdlGlowPalette, 0, sizeof mdlGlowPalette);
  kyr::mdl::mdlGlow = 0;
}

TEST_F(CorpsDisplayTest, WeightedPickAndLineWave) {
  // With one entry in the table the draw is certain. The yield stands before the table so that the
  // script never runs into its data.
  EXPECT_EQ(run("op16 0x1F 25 0\n.w16 -1 0\n.addr tbl\nop 0x11 1\nlabel tbl\n.w16 77\n.b8 5 10\n.w32 0"), 12);
  EXPECT_EQ(gsqVars[19], 77);
  EXPECT_EQ(gsqVars[20], 5);
  using kyr::dgl::dglLayer;
  EXPECT_EQ(run("op 0x1F 26 16\n.w16 3 0"), 8);
  EXPECT_EQ(run("op 0x1F 26 17\n.w32 2"), 8);
  EXPECT_EQ(dglLayer.waveOffset[0], 12);
  EXPECT_EQ(dglLayer.waveOffset[479], 12);
  EXPECT_EQ(run("op 0x1F 26 0"), 4);
  EXPECT_EQ(dglLayer.waveOffset[5], 0);
  EXPECT_EQ(run("op 0x1F 26 1"), 4);
}

TEST_F(CorpsDisplayTest, FollowersDigitsIconAndSlide) {
  ActTask* root = ACTcreate(CRPstatusRootTask, CRP_STATUS_LIST);
  CRPsetPriority(root, int16_t(CRP_ROOT_DEPTH));
  root->pos[0] = 10 << 16, root->pos[1] = 20 << 16;
  ActTask* f = CRPcreateSprite(CRPfollowerTask, root, 17, 5, 6, -8);
  ActTask* fixed = CRPcreateSprite(nullptr, root, 96, 5, 6, -4);
  ActTask* fl = CRPcreateSprite(CRPfollowerTask, root, 0, 0, 0, -8);
  // With these flags the task holds its position as floats, so the follower must convert the
  // root's 16.16 position before adding it: 1.5 + 10 = 11.5.
  fl->flags = 0x43;
  const float at[3] = {1.5f, 2.0f, 0.005f};
  std::memcpy(fl->pos, at, sizeof at);
  // Digits of slot 1: thousands to units.
  ActTask* d[4];
  for (int k = 0; k < 4; k++) {
    d[k] = CRPcreateSprite(CRPdigitTask, root, 126, 80 + 8 * k, 0, -8);
    CRPsprite(d[k])->slot = 1;
    CRPsprite(d[k])->digit = uint8_t(4 - k);
  }
  ActTask* icon = CRPcreateSprite(CRPmoraleIconTask, root, 131, 572, 84, -4);
  // Slot 1's gauges lie ten apart at 17, 27 and 37. The digits read 37 at first, so 7 shows as
  // three blanks and cel 123; once 27 is frozen they read 17 and show 1234.
  wndGauges[37].ch[1].cur = 7;
  wndGauges[17].ch[1].cur = 1234;
  ACTexecAll();
  EXPECT_EQ(root->flags, 0x100u);
  EXPECT_EQ(f->pos[0], 15 << 16);
  EXPECT_EQ(f->pos[1], 26 << 16);
  EXPECT_EQ(uint16_t(CRPpriority(f)), 0x8000 - 8);
  EXPECT_EQ(fixed->pos[0], 5 << 16);
  float got[3];
  std::memcpy(got, fl->pos, sizeof got);
  EXPECT_FLOAT_EQ(got[0], 11.5f);
  EXPECT_FLOAT_EQ(got[1], 22.0f);
  const int units7[4] = {126, 126, 126, 123};
  for (int k = 0; k < 4; k++) EXPECT_EQ(d[k]->cel, uint32_t(42 << 16 | units7[k])) << k;
  EXPECT_EQ(icon->cel, uint32_t(42 << 16 | 131));
  // A frozen lower edge of the red or green bar shows the red bar's value.
  wndGauges[27].ch[1].mode = WND_GAUGE_FROZEN;
  CRPcorps()->moraleMode = 129;
  root->pos[0] = 0;
  ACTexecAll();
  EXPECT_EQ(f->pos[0], 5 << 16);
  for (int k = 0; k < 4; k++) EXPECT_EQ(d[k]->cel, uint32_t(42 << 16 | (117 + k))) << k;
  EXPECT_EQ(icon->cel, uint32_t(42 << 16 | 132));
  // A value of 0 still shows one digit in the units place, while leading places stay blank.
  EXPECT_EQ(CRPdigitCel(0, 1), 116);
  EXPECT_EQ(CRPdigitCel(10, 2), 117);
  EXPECT_EQ(CRPdigitCel(99, 3), 126);

  ACTdeleteList(CRP_STATUS_LIST);
  ActTask* party = ACTcreate(CRPstatusRootTask, CRP_STATUS_LIST);
  ActTask* enemy = ACTcreate(CRPstatusRootTask, CRP_STATUS_LIST);
  gsqVars[CRP_ROOT_VAR] = int32_t(ACTaddr(party));
  gsqVars[CRP_ENEMY_ROOT_VAR] = int32_t(ACTaddr(enemy));
  ActTask* slide = ACTcreate(CRPslidePanels, CRP_STATUS_LIST);
  // Over 48 frames the party's root moves 8 pixels left and 4 down each frame, from (384, -192) to
  // (0, 0), and the enemy's mirrors it. Frame 47 is thus at (8, -4).
  struct Frame {
    int frame, px, py;
  } frames[] = {{0, 384, -192}, {1, 376, -188}, {47, 8, -4}, {48, 0, 0}};
  int ran = 0;
  for (const Frame& fr : frames) {
    while (ran <= fr.frame) ACTexecAll(), ran++;
    EXPECT_EQ(party->pos[0], fr.px << 16) << fr.frame;
    EXPECT_EQ(party->pos[1], fr.py * 65536) << fr.frame;
    EXPECT_EQ(enemy->pos[0], -fr.px * 65536) << fr.frame;
    EXPECT_EQ(enemy->pos[1], -fr.py * 65536) << fr.frame;
  }
  // The slide ends itself once both roots have arrived.
  EXPECT_FALSE(ACTisLive(slide));
  // Removing the display empties its list and frees records 16-49 only.
  WNDcreateGauge(3, nullptr);
  WNDcreateGaugeOn(20, party, CRP_STATUS_LIST);
  wndGauges[20].ch[0].cur = 44;
  CRPclearStatusDisplay();
  EXPECT_EQ(count(CRP_STATUS_LIST), 0);
  EXPECT_TRUE(WNDgaugeTask(3));
  EXPECT_EQ(wndGauges[20].task, 0u);
  EXPECT_EQ(wndGauges[20].ch[0].cur, 44);
}

TEST_F(CorpsDisplayTest, AFullPoolLeavesTheScrollAndMissingCornersUndone) {
  ActTask* v = mapView(7 << 16, 0);
  // The script's task is created before the pool is filled, since it needs a record of its own.
  ActTask* t = script(
      "entry s\nlabel s\nop 0x1F 23 16 4\nlabel c\nop 0x1F 23 83 2\n.w16 100 200\n.w16 64 32\n"
      "label after\nop 0x11 1\n");
  t->result = 22;
  std::vector<ActTask*> fill;
  while (ActTask* f = ACTcreate(nullptr, 0)) fill.push_back(f);
  GSQrun(t);
  // Neither command can create its tasks, yet both step on, so the script reaches the yield
  // instead of trying again.
  EXPECT_EQ(t->ip, at("after") + 4);
  EXPECT_EQ(count(CRP_MAP_LIST), 0);
  ACTexecAll();
  EXPECT_EQ(v->pos[1], 0);
  // Two records free: two corners; with room again the two are reused and the rest made.
  for (int n : {0, 1}) ACTdelete(fill.back()), fill.pop_back(), (void)n;
  // Back to the corner command alone; the scroll before it is not run again.
  t->ip = at("c");
  GSQrun(t);
  ActTask* made[2] = {CRPcorner(0), CRPcorner(1)};
  EXPECT_TRUE(made[0] && made[1]);
  EXPECT_FALSE(CRPcorner(2) || CRPcorner(3));
  for (ActTask* f : fill) ACTdelete(f);
  t->ip = at("c");
  GSQrun(t);
  EXPECT_EQ(CRPcorner(0), made[0]);
  EXPECT_EQ(CRPcorner(1), made[1]);
  EXPECT_EQ(count(CRP_MAP_LIST), 4);
  ACTdelete(t);
}

}  // namespace
