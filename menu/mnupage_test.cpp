/*
 * Drives the menu headlessly one tick at a time, giving each tick a mouse position, button edges
 * and sometimes an idle time, then checks the page state, task lists, picture banks, palette,
 * message boxes and window pixels that result. A tick advances the frame clock by 16 ms, so waits
 * are counted in ticks. Tests reach the buttons through toTopPage() and act on the records that
 * MNUpages() shares, which they also change directly to set up a case. The last test instead runs
 * the whole program on an input track and reads the state it writes out.
 */
#include "menu/mnupage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "menu/amv.h"
#include "menu/grpdraw.h"
#include "menu/grpspr.h"
#include "menu/inpmenu.h"
#include "menu/mnu.h"
#include "menu/mnu_fixture.h"
#include "menu/ttl.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_movie.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/registry.h"
#include "services/reg.h"
#include "services/sound.h"

namespace {

// A press tick carries the down edge together with the held bit (4 | 1 = 5), while a release tick
// carries only the up edge, as the button is no longer held.
constexpr uint8_t kPress = MNU_EDGE_LDOWN | MNU_EDGE_LHELD;
constexpr uint8_t kHeld = MNU_EDGE_LHELD;
constexpr uint8_t kRelease = MNU_EDGE_LUP;

// Shown and running are tested apart because a list can be visible yet paused, which is how the
// buttons stand during their 400 ms wait.
bool shown(uint32_t list) { return TSKlistFlags(int(list)) & TSKL_VISIBLE; }
bool running(uint32_t list) { return !(TSKlistFlags(int(list)) & TSKL_PAUSED); }

class Pages : public MenuTest {
 protected:
  // Past the title screen (a click) and the 400 ms before the buttons run.
  void toTopPage() {
    // The press ends the title screen, then 30 ticks of 16 ms give 480 ms, enough for the 400 ms
    // wait. The assertion must stay last: on failure it leaves only this helper, not the test that
    // called it.
    start();
    tick(0, 0, kPress);
    for (int i = 0; i < 30; i++) tick(0, 0);
    ASSERT_EQ(MNUpages().titlePhase, MNU_TITLE_DONE);
  }
  // Clicks aim at the middle of the hit box, so they still land if a button moves or its box
  // changes size.
  static int centreX(const TaskRecord* b) { return b->hitX + b->hitW / 2; }
  static int centreY(const TaskRecord* b) { return b->hitY + b->hitH / 2; }
  static void clickOn(const TaskRecord* b) { click(centreX(b), centreY(b)); }
};

TEST_F(Pages, TheTitleScreenLasts4SecondsOrAClickAndTheButtonsWait400Ms) {
  // Also with the clock just below 2^31 and 2^32: the phases do not depend on bit 31.
  const uint32_t starts[] = {0, 0x7FFFFFFFu - 1000, 0xFFFFFFFFu - 1000};
  for (uint32_t clockStart : starts) {
    for (bool clicked : {false, true}) {
      SCOPED_TRACE(std::to_string(clockStart) + (clicked ? " click" : " wait"));
      restart();
      // The clock is set before start(), so the title timer begins 1001 ms short of bit 31
      // changing or of the wrap to 0. The 4 s wait crosses that point; the clicked runs end before
      // it.
      plat::headless::setClockMs(clockStart);
      start();
      uint32_t t0 = MNUstate().frameClock, shownAt = 0, runAt = 0;
      // The loop allows 400 ticks, 6.4 s, against the roughly 4.4 s needed, so a timer that never
      // fires fails the checks instead of hanging. A 0 in shownAt or runAt means not seen yet.
      for (int i = 0; i < 400 && !runAt; i++) {
        bool press = clicked && i == 20;
        tick(0, 0, press ? kPress : 0);
        // Unsigned subtraction gives the elapsed time across the wrap too: 0x10 - 0xFFFFFFF0 is
        // 0x20, or 32 ms.
        uint32_t at = MNUstate().frameClock - t0;
        if (!shownAt && shown(MNU_LIST_GAMES)) {
          shownAt = at;
          EXPECT_FALSE(running(MNU_LIST_GAMES));
          EXPECT_FALSE(running(MNU_LIST_SYSTEM));
          EXPECT_TRUE(shown(MNU_LIST_SYSTEM));
          EXPECT_EQ(MNUstate().mouseEdges & MNU_EDGE_LDOWN, 0);  // the click went to the title
        }
        if (!runAt && running(MNU_LIST_GAMES)) runAt = at;
      }
      if (clicked) {
        // The press goes in at i = 20, the 21st tick, and the page must change in that same tick,
        // at 336 ms.
        EXPECT_EQ(shownAt, 21u * 16);
      } else {
        EXPECT_GE(shownAt, 4000u);
        // A timer is only looked at once a tick, so it may fire up to one tick late, never early.
        // Hence each window is 16 ms wide.
        EXPECT_LT(shownAt, 4016u);
      }
      EXPECT_GE(runAt - shownAt, 400u);
      EXPECT_LT(runAt - shownAt, 416u);
      EXPECT_TRUE(running(MNU_LIST_SYSTEM));
    }
  }
}

TEST_F(Pages, SystemButton5WaitsForTheNextClick) {
  toTopPage();
  clickOn(MNUpages().system[5]);
  EXPECT_EQ(MNUpages().titlePhase, MNU_TITLE_UNTIL_CLICK);
  EXPECT_FALSE(shown(MNU_LIST_GAMES));
  EXPECT_FALSE(running(MNU_LIST_SYSTEM));
  for (int i = 0; i < 600; i++) tick(0, 0);  // nearly 10 s: still the title
  EXPECT_FALSE(shown(MNU_LIST_GAMES));
  tick(5, 5, kPress);
  EXPECT_TRUE(shown(MNU_LIST_GAMES));
  EXPECT_FALSE(running(MNU_LIST_GAMES));
  // 26 ticks make 416 ms, just past the wait, which applies again after this second title screen.
  for (int i = 0; i < 26; i++) tick(5, 5);
  EXPECT_TRUE(running(MNU_LIST_GAMES));
}

TEST_F(Pages, OnlyAPressAndReleaseOnTheSameButtonWithoutLeavingActs) {
  struct Step {
    // The point used for -1 is (5, 5), which lies outside the system buttons.
    int button;  // system button under the mouse, -1 none
    uint8_t edges;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool acts;
  } cases[] = {
      {"press and release", {{5, kPress}, {5, kHeld}, {5, kRelease}}, true},
      {"leave and come back", {{5, kPress}, {-1, kHeld}, {5, kHeld}, {5, kRelease}}, false},
      {"pressed on another", {{4, kPress}, {5, kHeld}, {5, kRelease}}, false},
      {"pressed outside", {{-1, kPress}, {5, kHeld}, {5, kRelease}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that acts leaves the menu on the title screen, so each case needs a fresh menu on the
    // top page.
    restart();
    toTopPage();
    TaskRecord* b5 = MNUpages().system[5];
    for (const Step& s : c.steps) {
      const TaskRecord* on = s.button >= 0 ? MNUpages().system[s.button] : nullptr;
      tick(on ? centreX(on) : 5, on ? centreY(on) : 5, s.edges);
      if (s.edges == kPress && on == b5) {
        EXPECT_EQ(b5->cell, b5->baseCell + 1);  // the pressed picture
      }
    }
    EXPECT_EQ(MNUpages().titlePhase == MNU_TITLE_UNTIL_CLICK, c.acts);
    EXPECT_EQ(b5->cell, b5->baseCell);
    EXPECT_EQ(b5->buttonFlags & MNU_BTN_ARMED, 0u);
    EXPECT_EQ(MNUstate().quitRequest, 0);  // button 4 was never released on
  }
}

TEST_F(Pages, HintsAfter701MsOrWithTheRightButtonAndGoneWhenTheMouseLeaves) {
  toTopPage();
  TaskRecord* b = MNUpages().system[0];
  // The idle limit is exclusive: 700 ms shows nothing, 701 ms does. Holding the right button needs
  // no idle time, but neither trigger works away from the button. The last two cases show a hint
  // and then take it away, so their order matters.
  struct Case {
    bool over;
    uint32_t idle;
    uint8_t edges;
    bool hint;
  } cases[] = {
      {true, 700, 0, false}, {true, 701, 0, true}, {true, 0, MNU_EDGE_RHELD, true},
      {false, 701, MNU_EDGE_RHELD, false}, {true, 5000, 0, true}, {false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.idle) + (c.over ? " over" : " off") + std::to_string(c.edges));
    tick(c.over ? centreX(b) : 5, c.over ? centreY(b) : 5, c.edges, c.idle);
    EXPECT_EQ(b->hint->flags == TSK_VISIBLE, c.hint);
    EXPECT_EQ(b->hint->buttonFlags, MNU_BTN_HINT);
    // A cell number holds the bank in its upper 16 bits and the cell's index in the lower 16, here
    // bank 9, cell 0.
    EXPECT_EQ(b->hint->cell, 9u << 16 | 0);
  }
}

TEST_F(Pages, OutlinesCycleTheirKindsColoursAndMarkTheirTiles) {
  toTopPage();
  int before[MNU_KINDS];
  // The counters are read just before the tick because they have already moved while the buttons
  // ran. They wrap at 12, the number of outline colours: 7 + 8 system buttons gives 3.
  for (int k = 0; k < MNU_KINDS; k++) before[k] = MNUpages().colorCounter[k];
  TaskRecord* b = MNUpages().system[0];
  tick(centreX(b), centreY(b));
  // Every enabled button of a kind moves its kind's counter: 8 system, 7 game buttons.
  EXPECT_EQ(MNUpages().colorCounter[MNU_KIND_SYSTEM], (before[MNU_KIND_SYSTEM] + 8) % 12);
  EXPECT_EQ(MNUpages().colorCounter[MNU_KIND_GAME], (before[MNU_KIND_GAME] + 7) % 12);
  // The detail list is paused on the top page, so its buttons do not run and their counter stands
  // still.
  EXPECT_EQ(MNUpages().colorCounter[MNU_KIND_DETAIL], before[MNU_KIND_DETAIL]);
  EXPECT_EQ(b->buttonFlags & MNU_BTN_OUTLINE, MNU_BTN_OUTLINE);
  // Button 0 runs first: it drew with the colour after the counter's old value.
  const uint8_t* c = kMnuOutlineColors[(before[MNU_KIND_SYSTEM] + 1) % 12];
  // Each channel loses its low three bits, so 0xFF is expected back as 0xF8. The result is packed
  // as 0xRRGGBB to compare with windowPixel().
  uint32_t want = uint32_t(c[0] & 0xF8) << 16 | uint32_t(c[1] & 0xF8) << 8 | (c[2] & 0xF8);
  // The outline has to be presented to the window before its pixels can be read there.
  GRPpresentRect(0, 0, 640, 480);
  plat::Hwnd w = MNUstate().window;
  // The four lines: the hit box's corners and edges, not its inside.
  EXPECT_EQ(plat::windowPixel(w, b->hitX, b->hitY), want);
  EXPECT_EQ(plat::windowPixel(w, b->hitX, b->hitY + b->hitH - 1), want);
  EXPECT_EQ(plat::windowPixel(w, b->hitX + b->hitW - 1, b->hitY + b->hitH - 1), want);
  EXPECT_EQ(plat::windowPixel(w, b->hitX + b->hitW - 1, b->hitY + 10), want);
  EXPECT_NE(plat::windowPixel(w, b->hitX + 1, b->hitY + 1), want);
  // Marked for presenting (grid C) while over it; marked dirty (grid A) once it leaves.
  EXPECT_TRUE(GRPtilesC().marks[b->hitY / 32][b->hitX / 32]);
  GRPnextFrameTiles();
  GRPnextFrameTiles();
  tick(5, 5);
  EXPECT_EQ(b->buttonFlags & MNU_BTN_OUTLINE, 0u);
  EXPECT_TRUE(GRPtilesA().marks[b->hitY / 32][b->hitX / 32]);
  // Tiles are 32 pixels square. The offsets 95 and 47 reach the last pixel of a 96 by 48 button,
  // so its far corner must be marked as well, not just the tile where it starts.
  EXPECT_TRUE(GRPtilesA().marks[(b->hitY + 47) / 32][(b->hitX + 95) / 32]);
}

TEST_F(Pages, DetailButtonsAndZonesFollowTheTitlesState) {
  toTopPage();
  plat::setDrive({'E', plat::DriveType::Removable, sb.scratch() + "/e", true, 100000}, false);
  plat::setDrive({'F', plat::DriveType::Removable, sb.scratch() + "/f", true, 100000}, false);
  for (const char* d : {"/e/x", "/f/x"}) ASSERT_TRUE(plat::writeHostFile(sb.scratch() + d, "x"));
  // The drives are read again here, after both removable ones exist. Otherwise the cases with
  // paths on E: and F: would not be judged as removable.
  SYSinitDrives();
  ASSERT_EQ(SYSdriveKind("E:\\"), DRIVE_KIND_REMOVABLE);
  // E: button cell (H hidden; D disabled), zones visible as a string of 0/1.
  struct Case {
    uint32_t flags;
    const char* inst;
    const char* save;
    // Each button owns three cells in a row: button i has 3i enabled, 3i + 1 pressed and 3i + 2
    // disabled, so button 1 is E3 or D5. Buttons 1 and 2 share a place, as do 3 and 4, and in
    // every case exactly one of each pair is visible.
    const char* buttons[6];
    // A save path on C: lights zone 2, one on a removable drive zone 4 instead. A removable
    // install path lights zone 3 in addition to zone 1.
    const char* zones;
  } cases[] = {
      {7, "", "", {"E0", "E3", "H", "E9", "H", "E15"}, "1000000"},
      {7, "C:\\T", "", {"E0", "H", "E6", "E9", "H", "E15"}, "0100000"},
      {7, "C:\\T", "C:\\T\\Savedata", {"E0", "H", "E6", "H", "E12", "E15"}, "0110000"},
      {7, "E:\\T", "F:\\S", {"E0", "H", "E6", "H", "E12", "E15"}, "0101100"},
      {7, "", "E:\\S", {"E0", "E3", "H", "H", "E12", "E15"}, "1000100"},
      {0x42, "", "", {"D2", "E3", "H", "E9", "H", "E15"}, "0000000"},
      {0x42, "", "C:\\S", {"D2", "E3", "H", "H", "E12", "E15"}, "0010000"},
      {0x43, "", "C:\\S", {"E0", "E3", "H", "H", "E12", "E15"}, "1010000"},
      {0x43, "", "", {"D2", "E3", "H", "E9", "H", "E15"}, "1000000"},
      {9, "", "", {"E0", "D5", "H", "D11", "H", "E15"}, "1000011"},
      {0x100, "C:\\D", "", {"E0", "H", "E6", "D11", "H", "E15"}, "0100001"},
      {0x100, "", "C:\\S", {"D2", "E3", "H", "D11", "H", "E15"}, "0010001"},
      {0x80 | 7, "C:\\T", "C:\\S", {"D2", "E3", "H", "D11", "H", "E15"}, "0000001"},
  };
  TitleRecord& t = TTLtitles()[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + c.inst + " " + c.save);
    // All three fields are written for every case, since the record keeps what the case before
    // left in it.
    t.titleFlags = c.flags;
    std::snprintf(t.instPath, sizeof t.instPath, "%s", c.inst);
    std::snprintf(t.savePath, sizeof t.savePath, "%s", c.save);
    MNUsetDetailButtons(2);
    for (int i = 0; i < 6; i++) {
      const TaskRecord* b = MNUpages().detail[i];
      std::string got;
      // A hidden button must be disabled as well as paused. Its cell is not compared, as the table
      // says only H.
      if (b->flags == TSK_PAUSED) {
        got = "H";
        EXPECT_TRUE(b->buttonFlags & MNU_BTN_DISABLED);
      } else {
        EXPECT_EQ(b->flags, TSK_VISIBLE);
        got = std::string(b->buttonFlags & MNU_BTN_DISABLED ? "D" : "E") + std::to_string(b->cell & 0xFFFF);
        EXPECT_EQ(b->cell >> 16, 5u);
        // The base cell has to follow the new cell, because a released button goes back to its
        // base picture.
        EXPECT_EQ(b->baseCell, b->cell);
      }
      EXPECT_EQ(got, c.buttons[i]) << "button " << i;
      EXPECT_EQ(b->title, 2);
    }
    std::string zones;
    for (const TaskRecord* z : MNUpages().zones) zones += z->flags == TSK_VISIBLE ? '1' : '0';
    EXPECT_EQ(zones, c.zones);
  }
}

TEST_F(Pages, DetailPageOpensFromAGameButtonAndGoesBack) {
  toTopPage();
  TaskRecord* g = MNUpages().games[1];
  clickOn(g);
  EXPECT_FALSE(shown(MNU_LIST_GAMES));
  EXPECT_FALSE(running(MNU_LIST_SYSTEM));
  for (uint32_t l : {MNU_LIST_PICTURE, MNU_LIST_DETAIL, MNU_LIST_ZONES}) EXPECT_TRUE(shown(l) && running(l));
  // Positions are 16.16 fixed point, so the shift gives whole pixels.
  EXPECT_EQ(MNUpages().picture->x >> 16, 16);
  EXPECT_EQ(MNUpages().picture->y >> 16, 128);
  ASSERT_NE(GRPbank(16), nullptr);
  EXPECT_EQ(GRPbank(16)->width, 64);
  // Back: the second click sound, the top page again.
  clickOn(MNUpages().detail[5]);
  EXPECT_TRUE(shown(MNU_LIST_GAMES) && running(MNU_LIST_GAMES));
  for (uint32_t l : {MNU_LIST_PICTURE, MNU_LIST_DETAIL, MNU_LIST_ZONES}) EXPECT_FALSE(shown(l) || running(l));
  // A title row without flags takes no click.
  TTLtitles()[3].titleFlags = 0;
  clickOn(MNUpages().games[3]);
  EXPECT_TRUE(running(MNU_LIST_GAMES));
}

TEST_F(Pages, TheFourPalettesMergeTheirBanksInOrder) {
  toTopPage();
  // The image behind each bank as the pages load them.
  auto expect = [](std::vector<std::pair<const char*, int>> merges) {
    // A bank is expected to add three palette entries: colours 0, 2 and the last of its image, so
    // 0, 2 and 159 for one of 160 colours. They are packed in merge order, which puts the second
    // bank at entries 3 to 5.
    std::vector<uint32_t> want;
    for (auto& m : merges)
      for (int e : {0, 2, m.second - 1}) {
        uint8_t rgb[3];
        MENUdiscColor(m.first, e, rgb);
        want.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
      }
    // The entry after the last bank must be black, so one merge too many is noticed. With the top
    // page's five banks that is entry 15.
    want.push_back(0);
    std::vector<uint32_t> got;
    for (size_t i = 0; i < want.size(); i++) {
      const auto& p = GRPpalette().entries[i];
      got.push_back(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
    }
    EXPECT_EQ(got, want);
  };
  MNUpaletteTop();
  expect({{"wall.gcs", 160}, {"bt_game1.gcs", 80}, {"bt_sys1.gcs", 10}, {"hp_sys1.gcs", 5}, {"bt_game2.gcs", 80}});
  // Opening a page merges its palette by itself; no palette function is called here.
  MNUopenDetail(0);
  expect({{"wall.gcs", 160}, {"Kyr4_1.gcs", 80}, {"bt_sys2.gcs", 10}, {"icon.gcs", 11}, {"hp_sys2.gcs", 5},
          {"hp_icon.gcs", 5}});
  MNUopenMoviePage();
  expect({{"movie.gcs", 160}, {"bt_avi1.gcs", 80}, {"bt_sys3.gcs", 10}, {"hp_sys3.gcs", 5}});
  // Choosing a movie puts its still's colours in the second place, where the movie buttons'
  // colours were.
  ASSERT_EQ(MNUselectMovie(0), 1);
  expect({{"movie.gcs", 160}, {TTLmovies()[0].stillImage, 80}, {"bt_sys3.gcs", 10}, {"hp_sys3.gcs", 5}});
}

TEST_F(Pages, PlayerButtonCellsByState) {
  toTopPage();
  struct Case {
    int state;
    const char* cells;  // E/D and cell for buttons 0-5
  } cases[] = {
      {MNU_PLAYER_NONE, "D2 D5 D8 D11 D14 E15"},
      {MNU_PLAYER_READY, "D2 E3 D8 D11 E12 E15"},
      {MNU_PLAYER_PLAYING, "E0 D5 E6 E9 E12 E15"},
      {MNU_PLAYER_PAUSED, "E0 E3 D8 E9 E12 E15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // The state is set by hand, without a movie, since the button cells follow from playerState
    // alone.
    MNUpages().playerState = c.state;
    MNUsetPlayerButtons();
    std::string got;
    for (const TaskRecord* b : MNUpages().player) {
      EXPECT_EQ(b->cell >> 16, 6u);
      got += std::string(got.empty() ? "" : " ") + (b->buttonFlags & MNU_BTN_DISABLED ? "D" : "E") +
             std::to_string(b->cell & 0xFFFF);
    }
    EXPECT_EQ(got, c.cells);
  }
}

TEST_F(Pages, TheMoviePageItsBanksAndAMissingMoviesBox) {
  // The file goes before the menu starts, and its row stays in the list, so the click on movies[1]
  // still has a button to hit.
  ASSERT_EQ(std::remove((disc.path + "/movie/" + "movie2.avi").c_str()), 0);
  toTopPage();
  clickOn(MNUpages().system[6]);
  EXPECT_TRUE(shown(MNU_LIST_MOVIES) && running(MNU_LIST_MOVIES));
  EXPECT_TRUE(shown(MNU_LIST_PLAYER) && running(MNU_LIST_PLAYER));
  EXPECT_FALSE(shown(MNU_LIST_GAMES) || running(MNU_LIST_SYSTEM));
  // The movie page's banks: its own pictures, the movie table's three cells.
  EXPECT_EQ(GRPbank(2)->width, 160);
  EXPECT_EQ(GRPbank(6)->cellWidth, 64);
  EXPECT_EQ(GRPbank(8)->width, 640);
  EXPECT_EQ(GRPgetCellRect(2u << 16 | 1).y, 90);
  // The table has cells 0 to 2; asking for one past the end gives an empty rectangle.
  EXPECT_EQ(GRPgetCellRect(2u << 16 | 3).width, 0);
  // The movie page and the top page do not keep their banks loaded together: bank 4 is gone here,
  // and on the way back it returns while bank 6 goes.
  EXPECT_EQ(GRPbank(4), nullptr);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_NONE);
  // The missing movie: its box, the list usable again, the music fading out.
  MIDsetVolume(40);
  plat::headless::clearShownBoxes();
  clickOn(MNUpages().movies[1]);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "ムービープレイヤー");
  EXPECT_EQ(plat::headless::shownBoxes()[0].style, plat::MB_OK | plat::MB_SYSTEMMODAL);
  // The box does not say which file; the line beside it does.
  EXPECT_TRUE(plat::debugLogHas("movie2.avi (") && plat::debugLogHas("): missing"));
  EXPECT_TRUE(shown(MNU_LIST_MOVIES) && running(MNU_LIST_MOVIES));
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_NONE);
  ASSERT_NE(MNUpages().fade, nullptr);
  // 20 ticks are 320 ms, about ten fade steps of 30 ms, so the volume must have dropped.
  for (int i = 0; i < 20; i++) tick(5, 5);
  EXPECT_LT(MIDgetVolume(), 40);
  // Another movie is there: chosen, its still shown, Play enabled.
  clickOn(MNUpages().movies[0]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  EXPECT_TRUE(shown(MNU_LIST_PICTURE));
  EXPECT_EQ(std::string(MNUpages().moviePath), "D:\\movie\\movie1.avi");
  // The still sits at kMnuMovieX, where the video will appear.
  EXPECT_EQ(MNUpages().picture->x >> 16, 176);
  // Play: the movie runs; Stop goes back to ready.
  clickOn(MNUpages().player[1]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_PLAYING);
  EXPECT_EQ(MNUstate().moviePlaying, 1);
  EXPECT_FALSE(shown(MNU_LIST_PICTURE));
  // Starting playback also ends the music fade and clears its pointer.
  EXPECT_EQ(MNUpages().fade, nullptr);
  for (int i = 0; i < 5; i++) tick(5, 5);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_PLAYING);
  clickOn(MNUpages().player[3]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  EXPECT_EQ(MNUstate().moviePlaying, 0);
  EXPECT_TRUE(shown(MNU_LIST_PICTURE));
  // Back to the top page: its banks again, song 0.
  clickOn(MNUpages().player[5]);
  EXPECT_TRUE(shown(MNU_LIST_GAMES) && running(MNU_LIST_SYSTEM));
  EXPECT_FALSE(shown(MNU_LIST_PLAYER) || shown(MNU_LIST_MOVIES) || shown(MNU_LIST_PICTURE));
  EXPECT_EQ(GRPbank(4)->cellWidth, 96);
  EXPECT_EQ(GRPbank(6), nullptr);
  EXPECT_EQ(MNUstate().songStarted, 1);
}

TEST_F(Pages, TheMoviePlaysPausesRewindsEndsAndGoesBackToTheList) {
  // Looks for one exact line among the recorded movie calls. The number in a line is the graph's,
  // so "create 2" means that a second graph was made.
  auto called = [](const std::string& line) {
    const auto& c = plat::headless::movieCalls();
    return std::find(c.begin(), c.end(), line) != c.end();
  };
  toTopPage();
  clickOn(MNUpages().system[6]);
  clickOn(MNUpages().movies[0]);
  ASSERT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  clickOn(MNUpages().player[1]);
  EXPECT_EQ(AMVstate(), AMV_PLAYING);
  EXPECT_EQ(MIDgetState(), 0);  // the music stopped
  EXPECT_TRUE(called("render 1 D:\\movie\\movie1.avi"));
  // The rectangle passed on is one larger each way than the movie's 288 by 216.
  EXPECT_TRUE(called("rect 1 176,81,289,217"));
  EXPECT_TRUE(called("visible 1 1"));
  // Its frames in the video window; the menu's own painting leaves them there.
  for (int i = 0; i < 10; i++) tick(5, 5);
  plat::frameBoundary();
  plat::Hwnd w = MNUstate().window;
  uint32_t grey = plat::windowPixel(w, 176, 81);
  EXPECT_NE(grey, 0u);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  // Forces a full repaint of the window; the pixel must come out unchanged, so the menu has to
  // leave the video area alone.
  plat::invalidateRect(w, nullptr);
  plat::updateWindow(w);
  EXPECT_EQ(plat::windowPixel(w, 176, 81), grey);
  // The last pixel of the movie rectangle: 176 + 288 - 1 = 463 and 81 + 216 - 1 = 296.
  EXPECT_EQ(plat::windowPixel(w, 463, 296), grey);
  // Pause holds the position; Play goes on from there in the same graph.
  clickOn(MNUpages().player[2]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_PAUSED);
  double at = AMVgetPosition();
  for (int i = 0; i < 10; i++) tick(5, 5);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), at);
  clickOn(MNUpages().player[1]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_PLAYING);
  EXPECT_FALSE(called("create 2"));
  // Rewind.
  clickOn(MNUpages().player[0]);
  // A small margin instead of 0, as the movie is still playing after the rewind.
  EXPECT_LT(AMVgetPosition(), 0.05);
  // The end: back to ready with Play enabled and the still shown.
  for (int i = 0; i < 140 && MNUpages().playerState == MNU_PLAYER_PLAYING; i++) tick(5, 5);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  EXPECT_EQ(MNUpages().player[1]->buttonFlags & MNU_BTN_DISABLED, 0u);
  EXPECT_TRUE(shown(MNU_LIST_PICTURE));
  EXPECT_EQ(MNUstate().moviePlaying, 0);
  EXPECT_EQ(AMVstate(), AMV_NONE);
  // Playing again renders in a new graph; the list button stops it and the song comes back.
  clickOn(MNUpages().player[1]);
  EXPECT_TRUE(called("create 2"));
  clickOn(MNUpages().player[4]);
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_NONE);
  EXPECT_EQ(AMVstate(), AMV_NONE);
  EXPECT_TRUE(shown(MNU_LIST_MOVIES) && running(MNU_LIST_MOVIES));
  EXPECT_EQ(MNUstate().songStarted, 1);
}

TEST_F(Pages, AMovieThatCannotRenderShowsTheBoxAndStaysReady) {
  // The file exists, so choosing the movie still succeeds and the failure comes only when Play
  // tries to render it.
  plat::writeHostFile(disc.path + "/movie/movie3.avi", "RIFF\x04\0\0\0WAVE");
  toTopPage();
  clickOn(MNUpages().system[6]);
  clickOn(MNUpages().movies[2]);
  ASSERT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  plat::headless::clearShownBoxes();
  clickOn(MNUpages().player[1]);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "ムービープレイヤー");
  EXPECT_EQ(plat::headless::shownBoxes()[0].text,
            "ムービーの再生に失敗しました。ＣＤ内のＡＶＩファイルを直接実行することで、ムービーを再生してください。");
  EXPECT_EQ(MNUpages().playerState, MNU_PLAYER_READY);
  EXPECT_EQ(MNUstate().moviePlaying, 0);
  EXPECT_TRUE(shown(MNU_LIST_PICTURE));
}

TEST_F(Pages, TheFadeStepsEveryThirtyMsStopsAndRestoresOrIsCancelled) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    restart();
    start();
    // The menu is still on the title screen, so the player list is resumed by hand for the fade to
    // run.
    TSKcontrol(TSKC_RESUME, MNU_LIST_PLAYER);
    MIDsetVolume(3);
    MNUstartFade();
    TaskRecord* f = MNUpages().fade;
    ASSERT_NE(f, nullptr);
    // The volume at the start is kept as the level to restore, and is also the number of steps
    // down to silence.
    EXPECT_EQ(f->fadeTarget, 3);
    EXPECT_EQ(f->fadeCount, 3);
    EXPECT_EQ(f->flags, 0u);
    std::vector<int> levels;
    for (int i = 0; i < 10; i++) {
      // Cancelling before the fifth tick leaves the volume at the 1 it had reached; nothing is
      // restored.
      if (cancel && i == 4) MNUcancelFade();
      tick(0, 0);
      levels.push_back(MIDgetVolume());
    }
    if (cancel) {
      // Stopped where it was; the task is gone.
      EXPECT_EQ(levels, (std::vector<int>{3, 2, 2, 1, 1, 1, 1, 1, 1, 1}));
    } else {
      // Steps fall due at about 30, 60 and 90 ms and are seen at 32, 64 and 96 ms, the second,
      // fourth and sixth ticks. The tick after silence puts back 3.
      EXPECT_EQ(levels, (std::vector<int>{3, 2, 2, 1, 1, 0, 3, 3, 3, 3}));
    }
    EXPECT_EQ(MNUpages().fade, nullptr);
    EXPECT_FALSE(TSKisLive(f));
  }
}

TEST_F(Pages, ADialogsButtonUpsClearOnlyTheMenusButtonState) {
  toTopPage();
  // Both buttons held through the mouse hook.
  std::string err;
  // The track only queues the presses. The input frame, the message loop and the key scan must
  // follow in this order before the menu's button and key state shows them.
  ASSERT_TRUE(plat::headless::loadInputTrack("0 +LMB +RMB\n", &err)) << err;
  plat::inputFrame();
  plat::Msg m;
  while (plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_REMOVE)) plat::dispatchMessage(m);
  INPscanKeys();
  ASSERT_EQ(INPmenuButtons(), INPM_BIT_LEFT | INPM_BIT_RIGHT);
  ASSERT_EQ(INPmenuKeys()[INPM_LBUTTON], 0x80);
  // Remembers how many window calls came before, so that only those caused by the click are
  // checked.
  size_t calls = plat::headless::windowCalls().size();
  TaskRecord* b = MNUpages().system[2];
  tick(centreX(b), centreY(b), kPress | MNU_EDGE_RHELD);
  tick(centreX(b), centreY(b), kRelease | MNU_EDGE_RHELD);
  // The release tick was given the right button as held, yet no edge bit may survive the dialog.
  EXPECT_EQ(MNUstate().mouseEdges, 0);
  EXPECT_EQ(INPmenuButtons(), 0);
  EXPECT_EQ(INPmenuKeys()[INPM_LBUTTON], 0);
  EXPECT_EQ(INPmenuKeys()[INPM_RBUTTON], 0);
  // Nothing went to any window but the settings dialog's focus, foreground and top.
  const std::vector<std::string>& c = plat::headless::windowCalls();
  for (size_t i = calls; i < c.size(); i++)
    EXPECT_TRUE(c[i].rfind("focus ", 0) == 0 || c[i].rfind("foreground ", 0) == 0 || c[i].rfind("top ", 0) == 0)
        << c[i];
  // The button-ups must not be posted as messages either, so the queue is empty.
  EXPECT_FALSE(plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE));
}

TEST_F(Pages, AZonesHintShowsOverItAndAHiddenZoneShowsNone) {
  toTopPage();
  MNUopenDetail(1);  // from the CD, nothing installed: zone 0 shown, zone 1 hidden
  TaskRecord* z0 = MNUpages().zones[0];
  TaskRecord* z1 = MNUpages().zones[1];
  ASSERT_EQ(z0->flags, TSK_VISIBLE);
  ASSERT_EQ(z1->flags, TSK_PAUSED);
  tick(centreX(z0), centreY(z0), 0, 701);
  EXPECT_EQ(z0->hint->flags, TSK_VISIBLE);
  EXPECT_EQ(z0->hint->cell, 12u << 16 | 0);
  tick(5, 5, 0, 701);
  EXPECT_EQ(z0->hint->flags, 0u);
  // Both triggers are given at once, the right button and the idle time, and the hidden zone must
  // still stay silent.
  tick(centreX(z1), centreY(z1), MNU_EDGE_RHELD, 701);
  EXPECT_EQ(z1->hint->flags, 0u);
}

}  // namespace

TEST_F(Pages, TheProgramShowsTheDetailPageAfterTwoClicks) {
  std::string (*at)(int, int) = clientAt;
  // A click skips the title screen; after 400 ms a click on the second title's button.
  std::string track = "2 " + at(5, 5) + " +LMB\n4 -LMB\n40 " + at(144, 368) + " +LMB\n42 -LMB\n";
  // The second press comes 38 frames after the one that skips the title, which leaves room for the
  // buttons' wait.
  MenuRun r = runGpmenu(sb, disc.path, track, "--frames 60");
  EXPECT_EQ(r.code, 1) << r.err;
  // Flags 40000000 with buttons 40000 is a hidden, disabled button, here the one that needs an
  // installed title. Player 16 is MNU_PLAYER_NONE.
  for (const char* line : {"list 1 hidden paused\n", "list 2 hidden paused\n", "list 3 shown running\n",
                           "list 5 shown running\n", "list 6 shown running\n", "list 8 hidden paused\n",
                           "rec 3 0 cell 5:0 flags 20000000 buttons 0 at 530,48\n",
                           "rec 3 2 cell 5:0 flags 40000000 buttons 40000 at 530,112\n",
                           "rec 5 0 cell 7:0 flags 20000000 buttons 0 at 280,400\n", "player 16\nmovie -\n"})
    EXPECT_NE(r.state.find(line), std::string::npos) << line << r.state;
}
