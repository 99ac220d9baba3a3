/*
 * Steps the staff roll frame by frame on made-up sheets and checks positions, texts and frame
 * counts. The tests steer by the director's state word: until runs to a state, and draining the
 * pending count separates an actor's movement from the timed wait after it. An actor made or sent
 * away by the director already moves in that same frame, which is why several counts start at 1.
 */
#include "fernel2/field/end.h"

#include <vector>

#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/scene.h"
#include "fernel2/field/scenetesting.h"
#include "fernel2/gfx/gm.h"

namespace {

constexpr int32_t ONE = 0x10000;

struct Ending : scenetest::Scene {
  Ending() {
    fieldtest::putSheet(sb, "sysfont.cnx", 128, 64);
    sheet("endall", 7, 480, 240);
    // Texts 0 to 0x12, the last being the closing card; staff2 below holds the two 64 x 32 masks
    // side by side.
    sheet("staff", 0x13, 256, 32);
    fieldtest::putSheet(sb, "staff2.cnx", 128, 32);
    gmMode = 8;
    gmNextMode = 13;
    EXPECT_EQ(ENDinit(0), 0);
    d = find(SPCfuncId(ENDdirectorExec));
  }
  void sheet(const std::string& name, int n, int w, int h) {
    fieldtest::putSheet(sb, name + ".cnx", w, h * n);
    std::vector<CelRecord> cels;
    for (int i = 0; i < n; i++) cels.push_back({0, i * h, w, h, 0, 0});
    put("dat/" + name + ".cel", CELwrite(cels));
  }
  // Frames until the director reaches state s (at most n), with OK held throughout.
  int until(int32_t s, int n = 20000) {
    // Gives 0 when the state is already reached, and n when it never is, without failing by
    // itself.
    int i = 0;
    while (at(d, END_STATE) != s && i < n) key(0x100, 0x140), i++;
    return i;
  }
  ActRecord* d = nullptr;
};

TEST_F(Ending, APictureReachesItsPlaceAfter112FramesAndLeavesBelowMinus240) {
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->list, 5u);
  until(20);
  frames(1);  // made, and its first move
  auto* p = static_cast<ActRecord*>(ACTrecord(d->child));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->chr, 0x100000u);
  EXPECT_EQ(p->scrY, 476 * ONE);
  // After 111 moves the picture is at 480 - 444 = 36 and still pending; the next one puts it on
  // 32.
  frames(110);
  EXPECT_EQ(at(d, END_PENDING), 1);
  frames(1);
  EXPECT_EQ(p->scrY, 32 * ONE);
  EXPECT_EQ(at(p, END_ACT_STATE), 10);
  EXPECT_EQ(at(d, END_PENDING), 0);
  until(28);
  EXPECT_EQ(at(p, END_ACT_STATE), 100);
  // Its first move up comes in the frame the director sends it away.
  EXPECT_EQ(p->scrY, 28 * ONE);
  int n = 1;
  while (ACTisLive(p) && p->exec == SPCfuncId(ENDpictureExec) && n < 200) frames(1), n++;
  EXPECT_EQ(n, (32 + 240) / 4 + 1);
}

TEST_F(Ending, RevealsAndClearsMoveTwoAndFourPixelsAFrame) {
  until(10);
  frames(1);
  ActRecord* card = endTitle;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->chr, 0x110000u);
  EXPECT_EQ(card->scrX, (320 - 128) * ONE);
  EXPECT_EQ(card->scrY, (240 - 16) * ONE);
  EXPECT_EQ(at(card, END_BAND), -62);
  // The frame that made the card counts as the first, having moved the band from -64 to -62.
  int n = 1;
  while (at(card, END_ACT_STATE) == 0) frames(1), n++;
  EXPECT_EQ(n, (256 + 64) / 2 + 1);
  EXPECT_EQ(at(d, END_PENDING), 0);
  until(13);
  ASSERT_EQ(at(card, END_ACT_STATE), 100);
  EXPECT_EQ(at(card, END_BAND), -60);
  // The exec is compared too, because a deleted record may already serve another actor.
  n = 1;
  while (ACTisLive(card) && card->exec == SPCfuncId(ENDrevealExec)) frames(1), n++;
  EXPECT_EQ(n, (256 + 64) / 4 + 1);
}

TEST_F(Ending, PageOneHoldsItsNamesNinetySixFramesAndPageFiveShowsFourNames) {
  until(24);
  EXPECT_EQ(endNames[0]->chr, 0x110002u);
  while (at(d, END_PENDING)) frames(1);
  EXPECT_EQ(until(25), 97);
  // Set while page index 0 is in state 25: its names end there, and state 28 then raises the index
  // to 4, the page with four names.
  at(d, END_PAGE) = 3;
  until(23);
  uint32_t shown[4] = {};
  for (int i = 0; i < 4; i++) {
    until(24);
    shown[i] = endNames[i]->chr;
    until(25);
    // After each of the first three names the director returns to state 23; after the fourth it
    // goes on to 26.
    until(i < 3 ? 23 : 26);
  }
  EXPECT_EQ(shown[0], 0x11000Au);
  EXPECT_EQ(shown[3], 0x11000Du);
}

TEST_F(Ending, EveryPageShowsItsPictureTitleAndNamesForItsTime) {
  const struct {
    ChrNo picture, title;
    std::vector<ChrNo> names;
    int held;  // frames from the names' reveal done to their clearing
  } kPages[] = {{0x100000, 0x110001, {0x110002}, 97},
                {0x100001, 0x110003, {0x110004}, 65},
                {0x100002, 0x110005, {0x110006}, 65},
                {0x100003, 0x110007, {0x110008}, 65},
                {0x100004, 0x110009, {0x11000A, 0x11000B, 0x11000C, 0x11000D}, 65},
                {0x100005, 0x11000E, {0x11000F}, 65},
                {0x100006, 0x110010, {0x110011}, 65}};
  // Ending each round in state 28 makes the next until(22) find the following page and not this
  // one again.
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.title);
    until(22);
    auto* picture = static_cast<ActRecord*>(ACTrecord(d->child));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->chr, p.picture);
    EXPECT_EQ(endTitle->chr, p.title);
    EXPECT_EQ(endTitle->scrX, 64 * ONE);
    EXPECT_EQ(endTitle->scrY, 400 * ONE);
    for (size_t i = 0; i < p.names.size(); i++) {
      until(24);
      EXPECT_EQ(endNames[i]->chr, p.names[i]);
      EXPECT_EQ(endNames[i]->scrX, 256 * ONE);
      while (at(d, END_PENDING)) frames(1);
      EXPECT_EQ(until(25), p.held);
    }
    until(28);
  }
  until(40);
  // One past the last page index, 6, which is what ends the loop of pages.
  EXPECT_EQ(at(d, END_PAGE), 7);
  EXPECT_EQ(gmMode, 0u);
}

TEST_F(Ending, NoButtonActsBeforeTheClosingCardThenHeldOkEndsAfterTheFades) {
  until(42);
  EXPECT_EQ(gmMode, 0u);
  EXPECT_EQ(endTitle->chr, 0x110012u);
  frames(1);
  while (at(d, END_PENDING)) frames(1);
  frames(10);
  EXPECT_EQ(at(d, END_STATE), 42);
  // One of the two OK bits, held for a single frame, must be enough.
  padHeld = 0x40;
  frames(1);
  padHeld = 0;
  EXPECT_EQ(at(d, END_STATE), 43);
  // State 43 takes 65 frames and state 44 six, so after 70 the mode is unchanged and the next
  // frame switches it.
  frames(65 + 5);
  EXPECT_EQ(gmMode, 0u);
  frames(1);
  EXPECT_EQ(gmMode, 13u);
  EXPECT_EQ(find(SPCfuncId(ENDdirectorExec)), nullptr);
}

}  // namespace
