// The title by its timeline, its skips, the press-start blink and restarts, and the
// menu's cursor, wraps and choices with the player's blend switch kept.
#include "fernel2/field/gmtitle.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "fernel2/field/eff.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/scene.h"
#include "fernel2/field/scenetesting.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/field/uisys.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "tools/writers/savwriter.h"

namespace {

constexpr int32_t ONE = 0x10000;
constexpr uint16_t OK = 0x100;

struct Title : scenetest::Scene {
  Title() {
    fieldtest::putSheet(sb, "sysfont.cnx", 128, 64);
    sheet("messwin2", "messwin", 64, 16, 16);
    fieldtest::putSheet(sb, "tlvrlog.cnx", 320, 64 * 8);
    fieldtest::putSheet(sb, "op_bg.cnx", 640, 960);
    sheet("op_font", "op_font", 8, 256, 32);
    sheet("titleall", "titleall", 32, 240, 64);
    EXPECT_EQ(SCRinit(0), 1);  // the composite the scenes put their pictures on
    gmSeOn = 1, gmBgmOn = 0, bltEnabled = 1, bltMapped = 1;
    gmMode = GM_MODE_TITLE;
  }
  ~Title() override { gmBgmOn = gmSeOn = 1, bltEnabled = bltMapped = 1, gmEffectsLevel = 2, gmPrevSaveFolder[0] = 0; }
  void sheet(const std::string& image, const std::string& cel, int n, int w, int h) {
    fieldtest::putSheet(sb, image + ".cnx", w, h * n);
    std::vector<CelRecord> cels;
    for (int i = 0; i < n; i++) cels.push_back({0, i * h, w, h, w / 2, h / 2});
    put("dat/" + cel + ".cel", CELwrite(cels));
  }
  ActRecord* start() {
    EXPECT_EQ(GMtitle(0), 0);
    EXPECT_EQ(gmMode, 0u);
    EXPECT_EQ(gmModeReady, 1u);
    d = find(SPCfuncId(GMtitleDirector));
    return d;
  }
  int32_t state() { return at(d, GMT_STATE); }
  // From the title picture's load, OK in the build-up: the menu with its five items.
  void menu() {
    start();
    at(d, GMT_STATE) = 4;
    frames(14);
    key(OK);
    EXPECT_EQ(state(), 300);
    frames(6);
    ASSERT_EQ(state(), 310);
  }
  static uint8_t pixel(int n, int x, int y) { return DGLsurface(n)->ddSurface->row(y)[x]; }
  // Whether a brightness fade from, to over frames runs.
  static bool fading(Fixed16 from, Fixed16 to, int32_t frames) {
    bool found = false;
    uitest::eachActor([&](ActRecord* r) {
      if (r->exec == SPCfuncId(SCRfadeExec) && ACTwordRef(r, SCRF_FROM / 4) == from &&
          ACTwordRef(r, SCRF_TO / 4) == to && ACTwordRef(r, SCRF_FRAMES / 4) == frames)
        found = true;
    });
    return found;
  }
  ActRecord* d = nullptr;
};

TEST_F(Title, RunsItsTimelineFrameByFrame) {
  start();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list, 2u);
  // The frame on which each state first runs, with the brightness fade the frame
  // before started (from, to, frames; -1: none to check, or one at once, already gone).
  const struct {
    int32_t state;
    int frame;
    Fixed16 from, to;
    int32_t frames;
  } kTimeline[] = {
      {1, 2, 0, 0, -1},          {2, 33, 0, 0, -1},         {3, 34, 0, 0, -1},
      {1000, 227, 0, 0, -1},     {1010, 228, 0, 0, -1},     {1020, 239, 0, 0, -1},
      {1030, 240, 0, ONE, 32},   {1040, 529, 0, 0, -1},     {1050, 626, 0, 0, -1},
      {1060, 627, 0, 0, -1},     {1070, 1268, 0, 0, -1},    {1080, 1429, ONE, 0, 32},
      {4, 1470, 0, 0, -1},       {5, 1471, 0, 0, -1},       {6, 1482, 0, 0, -1},
      {7, 1483, 0, ONE / 2, 32}, {10, 1508, 0, 0, -1},      {20, 1509, 0, 0, -1},
      {30, 1518, ONE / 2, 2 * ONE, 24}, {100, 1568, 2 * ONE, ONE, 32}, {110, 1569, 0, 0, -1},
      {120, 1619, 0, 0, -1},     {200, 1739, 0, 0, -1},
  };
  std::map<int, int> lines;  // frame -> prologue line made
  int seLogo = 0, logoFull = 0;
  int32_t last = state();
  size_t next = 0;
  for (int f = 1; f <= 1740 && next < std::size(kTimeline); f++) {
    ActRecord* madeLine = nullptr;
    frames(1);
    uitest::eachActor([&](ActRecord* r) {
      if (r->exec == SPCfuncId(GMtitleLineExec) && r->blend == 4) madeLine = r;
    });
    if (madeLine) lines[f] = int(madeLine->chr & 0xFFFF);
    if (!seLogo && sfxSeGuards[0].frames == 10) seLogo = f;
    ActRecord* logo = find(SPCfuncId(GMtitleLogoExec));
    if (logo && !logoFull && at(logo, GMT_ACT_STATE) == 100) {
      logoFull = f;
      EXPECT_EQ(logo->scaleX, ONE);
      EXPECT_EQ(logo->attr & ATTR_SCALED, 0u);
    }
    // The state the next frame runs in.
    if (state() != last) {
      last = state();
      const auto& row = kTimeline[next];
      EXPECT_EQ(last, row.state) << "frame " << f;
      EXPECT_EQ(f + 1, row.frame) << "state " << row.state;
      if (row.frames >= 0) {
        EXPECT_TRUE(fading(row.from, row.to, row.frames)) << row.state;
      }
      next++;
    }
  }
  EXPECT_EQ(next, std::size(kTimeline));
  EXPECT_EQ(at(d, GMT_COUNT), 32);
  // The logo's sound 30 frames into the logo; the lines 128 frames apart, 3-7 after
  // the strips.
  EXPECT_EQ(seLogo, 64);
  const std::map<int, int> kLines = {{272, 0}, {400, 1}, {528, 2}, {755, 3}, {883, 4}, {1011, 5}, {1139, 6}, {1267, 7}};
  EXPECT_EQ(lines, kLines);
  // 1/16 growing by 327 more each frame reaches 1.0 on its 19th frame.
  EXPECT_EQ(logoFull, 1508 + 18);
}

TEST_F(Title, ThePrologueLinesAndStripsMove) {
  start();
  at(d, GMT_STATE) = 1000;
  frames(20);
  at(d, GMT_STATE) = 1030, at(d, GMT_COUNT) = 128;
  frames(1);
  ActRecord* l = find(SPCfuncId(GMtitleLineExec));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->chr, 0x120000u);
  EXPECT_EQ(l->scrX, 320 * ONE);
  EXPECT_EQ(l->scrY, 48 * ONE);
  EXPECT_EQ(l->draw, SPCfuncId(ACTdrawHalf));
  frames(62);
  EXPECT_EQ(l->blend, 252);
  frames(1);
  EXPECT_EQ(l->draw, 0u);  // at 255 and above: plain
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  at(d, GMT_STATE) = 1050;
  frames(1);
  int from = 0, back = 0;
  uitest::eachActor([&](ActRecord* r) {
    if (r->exec != SPCfuncId(GMtitleStripExec)) return;
    (r->scrX < 0 ? from : back)++;
    EXPECT_EQ((r->scrY >> 16) % 4, r->scrX < 0 ? 0 : 2);
    EXPECT_EQ(r->scrX, r->scrX < 0 ? -632 * ONE : 632 * ONE);
  });
  EXPECT_EQ(from, 120);
  EXPECT_EQ(back, 120);
  // Halfway the second picture has come in from the left on rows 0-1 of every four
  // and from the right on rows 2-3.
  frames(39);
  for (int y : {0, 1, 2, 3, 477, 478})
    for (int x : {0, 319, 320, 639})
      EXPECT_EQ(pixel(SCR_COMPOSITE, x, y) != SCR_KEY_INDEX, (y % 4 < 2) == (x < 320)) << x << "," << y;
  frames(40);
  uitest::eachActor([&](ActRecord* r) {
    if (r->exec == SPCfuncId(GMtitleStripExec)) {
      EXPECT_EQ(r->scrX, 0);
    }
  });
  for (int y : {0, 1, 2, 3, 479})
    for (int x : {0, 639}) EXPECT_NE(pixel(SCR_COMPOSITE, x, y), SCR_KEY_INDEX) << x << "," << y;
}

TEST_F(Title, OkSkipsTheLogoThePrologueAndTheBuildUp) {
  const struct {
    int32_t state, count, next, nextCount;
  } kCases[] = {{3, 5, 1000, 0}, {1030, 100, 1070, 160}, {1060, 3, 1070, 160}, {6, 0, 300, 64}, {120, 20, 300, 64}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.state);
    start();
    at(d, GMT_STATE) = 4;  // the title's sheet
    frames(1);
    if (c.state == 3) at(d, GMT_STATE) = 2, frames(1);
    at(d, GMT_STATE) = c.state, at(d, GMT_COUNT) = c.count;
    key(OK);
    EXPECT_EQ(state(), c.next);
    EXPECT_EQ(at(d, GMT_COUNT), c.nextCount);
  }
  // The skipped build-up: the full logo and the shine's picture at once (the band's
  // fill less the logo's picture, where the sheet had its own).
  DglRect shone;
  UTLgetChrRect(&shone, 0x12001A);
  EXPECT_NE(pixel(18, shone.x + 100, shone.y + 30), pixel(18, shone.x + 100, shone.y + 30 - 64));
  ActRecord* logo = find(SPCfuncId(GMtitleLogoExec));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->scaleX, ONE);
  EXPECT_EQ(logo->draw, SPCfuncId(ACTdrawAdd));
  EXPECT_NE(find(SPCfuncId(GMtitleStillExec), 0x12001A), nullptr);
  EXPECT_EQ(find(SPCfuncId(GMtitleShineExec)), nullptr);
  // The prologue's OK: its song, then the fade-out at once.
  start();
  at(d, GMT_STATE) = 1030;
  key(OK);
  EXPECT_EQ(bgmSong, 17);
  frames(1);
  EXPECT_EQ(state(), 1080);
}

TEST_F(Title, PressStartBlinksAndRestartsAfterTheSongOrTheIdleCount) {
  start();
  at(d, GMT_STATE) = 200, at(d, GMT_COUNT) = 32;
  // Counter 32 -> 64 and wrapping to 0: the line on 33-64, off on 0-32.
  std::string seen;
  for (int i = 0; i < 66; i++) {
    frames(1);
    seen += find(SPCfuncId(EFFexpire), 0x12001D) ? '#' : '.';
  }
  EXPECT_EQ(seen, "." + std::string(32, '#') + std::string(33, '.'));
  // With the music off the 1801st idle frame restarts the title.
  at(d, GMT_IDLE) = 0;
  frames(1800);
  EXPECT_EQ(state(), 200);
  EXPECT_EQ(at(d, GMT_IDLE), 3600);
  frames(1);
  EXPECT_EQ(state(), 210);
  frames(41);
  EXPECT_EQ(state(), 0);
  frames(1);
  EXPECT_EQ(at(d, GMT_IDLE), 0);
  // With the music on, a song that has ended (none plays here) restarts it at once.
  gmBgmOn = 1;
  at(d, GMT_STATE) = 200, at(d, GMT_COUNT) = 32;
  frames(1);
  EXPECT_EQ(state(), 210);
  // OK instead: the menu.
  gmBgmOn = 0;
  at(d, GMT_STATE) = 200;
  key(OK);
  EXPECT_EQ(state(), 300);
  EXPECT_EQ(at(d, GMT_COUNT), 64);
}

TEST_F(Title, TheMenuStartsOnLoadWithASaveAndWraps) {
  for (int slot : {0, 1, 2, -1}) {
    SCOPED_TRACE(slot);
    if (slot >= 0) {
      ASSERT_EQ(SAVwriteSlot(slot), 1);
    }
    menu();
    EXPECT_EQ(gmHasSave, slot >= 0 ? 1u : 0u);
    EXPECT_EQ(at(d, GMT_CURSOR), slot >= 0 ? 1 : 0);
    EXPECT_EQ(bgmSong, 17);
    if (slot >= 0) std::remove((sb.driveC() + "/saves/save" + std::to_string(slot) + ".sav").c_str());
  }
  // The items slide in and the cursor's brightens.
  ActRecord* item[5] = {};
  uitest::eachActor([&](ActRecord* r) {
    if (r->exec == SPCfuncId(GMtitleItemExec)) item[at(r, GMT_ITEM)] = r;
  });
  const uint32_t kCels[5] = {2, 3, 4, 31, 5};
  for (int n = 0; n < 5; n++) {
    ASSERT_NE(item[n], nullptr);
    EXPECT_EQ(item[n]->chr, 0x120000 + kCels[n]);
    EXPECT_EQ(item[n]->scrY, (256 + 36 * n) * ONE);
  }
  frames(80);
  EXPECT_EQ(item[4]->scrX, 320 * ONE);
  EXPECT_EQ(item[0]->blend, 255);
  EXPECT_EQ(item[1]->blend, 128);
  // Up from 0 wraps to 4, down from 4 to 0, each with sound 59; the mapped-blit key.
  const struct {
    uint16_t key;
    int32_t cursor;
  } kMoves[] = {{4, 4}, {4, 3}, {8, 4}, {8, 0}, {8, 1}};
  for (const auto& m : kMoves) {
    frames(10);
    key(m.key);
    EXPECT_EQ(at(d, GMT_CURSOR), m.cursor);
    EXPECT_EQ(sfxSeGuards[59].frames, 10u);
  }
  key(0x400);
  EXPECT_EQ(bltMapped, 0u);
  key(OK);
  EXPECT_EQ(state(), 320);
  EXPECT_EQ(sfxSeGuards[53].frames, 10u);
  bltMapped = 1;
}

TEST_F(Title, NewGameAndQuitLeaveAfterTheirFadesWithTheBlendSwitchBack) {
  const struct {
    int32_t cursor;
    int frames;
    uint32_t mode;
  } kCases[] = {{0, 36, GM_MODE_NEW_GAME}, {4, 42, GM_MODE_QUIT}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cursor);
    menu();
    bltEnabled = 0;  // the player's switch, off
    frames(1);
    EXPECT_EQ(bltEnabled, 1u);
    EXPECT_EQ(gmSavedBlend, 0u);
    at(d, GMT_CURSOR) = c.cursor;
    key(OK);
    frames(c.frames - 1);
    EXPECT_EQ(gmMode, 0u);
    EXPECT_EQ(bltEnabled, 1u);
    frames(1);
    EXPECT_EQ(gmMode, c.mode);
    EXPECT_EQ(bltEnabled, 0u);
    EXPECT_FALSE(live(d));
    EXPECT_LT(scrBright[100], ONE / 8);
    bltEnabled = 1;
  }
}

TEST_F(Title, ASaveChosenInEitherListContinuesWithIt) {
  ASSERT_EQ(SAVwriteSlot(1), 1);
  std::strcpy(gmPrevSaveFolder, "C:\\ep1");
  SavFile c = SAVWnew(SavKind::Cleared);
  c.words[88] = 12;  // the game's end reached
  std::vector<uint8_t> b = SAVWbuild(c);
  put("ep1/save0.sav", b);
  const struct {
    int32_t cursor, slot;
    uint32_t choice;
  } kCases[] = {{1, 1, 1}, {3, 0, 16}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.cursor);
    menu();
    gmMode = 0;
    bltEnabled = 0;
    frames(1);
    at(d, GMT_CURSOR) = k.cursor;
    key(OK);
    frames(2);
    ActRecord* list = find(SPCfuncId(k.cursor == 1 ? UIloadListExec : UIclearedListExec));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(UIactor(list->parent), d);
    EXPECT_EQ(at(list, 540), 1);
    // X first: back to the menu.
    frames(4);
    key(UI_X);
    frames(1);
    EXPECT_EQ(state(), 310);
    key(OK);
    frames(6);
    list = find(SPCfuncId(k.cursor == 1 ? UIloadListExec : UIclearedListExec));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < k.slot; i++) key(UI_DOWN), frames(3);
    key(UI_Z);  // the confirmation
    frames(6);
    key(UI_DOWN);
    frames(4);
    key(UI_Z);  // yes
    frames(3);
    EXPECT_FALSE(live(d));
    EXPECT_EQ(bltEnabled, 0u);
    EXPECT_EQ(find(SPCfuncId(GMtitleItemExec)), nullptr);
    EXPECT_EQ(find(SPCfuncId(GMtitleLogoExec)), nullptr);
    frames(25);
    EXPECT_EQ(gmMode, uint32_t(GM_MODE_CONTINUE));
    EXPECT_EQ(gmLoadChoice, k.choice);
    bltEnabled = 1;
  }
}

TEST_F(Title, TheOptionsBlendSwitchIsKeptForTheField) {
  // Effects LOW in the options: the switch off waits in gmSavedBlend, forced on here.
  menu();
  at(d, GMT_CURSOR) = 2;
  key(OK);
  frames(6);
  ActRecord* o = find(SPCfuncId(UIoptionsExec));
  ASSERT_NE(o, nullptr);
  for (int i = 0; i < 3; i++) key(UI_DOWN), frames(4);
  for (int i = 0; i < 2; i++) key(UI_LEFT), frames(4);
  EXPECT_EQ(gmEffectsLevel, 0u);
  key(UI_X);
  frames(1);
  EXPECT_EQ(state(), 310);
  EXPECT_EQ(gmSavedBlend, 0u);
  EXPECT_EQ(bltEnabled, 1u);
  // ... and a new game leaves the title with it off.
  at(d, GMT_CURSOR) = 0;
  key(OK);
  frames(36);
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_NEW_GAME));
  EXPECT_EQ(bltEnabled, 0u);
}

}  // namespace
