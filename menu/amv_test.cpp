#include "menu/amv.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "menu/mnu_fixture.h"
#include "platform/audio.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_movie.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/locale.h"
#include "platform/movie.h"
#include "platform/moviedecode.h"
#include "platform/backend/headless/headless_boxes.h"
#include "services/reg.h"
#include "tools/writers/aviwriter.h"
#include "tools/discs/menudisc.h"

namespace {

const char kMovie[] = "D:\\movie\\movie1.avi";
const plat::Hwnd kOwner = plat::Hwnd(7);
// An AVI gives the time of one frame in microseconds, so the length is the frames times that,
// brought back to seconds.
const double kDuration = kMenuMovieFrames * (1000000 / kMenuMovieFps) / 1e6;

// The player lives in globals of amv.cpp, not in this fixture, so each test must leave it released
// and start from a state it made itself.
class Player : public MenuTest {
 protected:
  void TearDown() override {
    // Released before the base class takes down what the player runs on.
    AMVrelease();
    MenuTest::TearDown();
  }
  // The player brought into a state: "none" (no graph), "graph" (nothing rendered),
  // "stopped", "playing", "paused".
  void bring(const std::string& state) {
    // Starting from nothing lets a table of cases call this again and again without one case's
    // state reaching the next.
    AMVrelease();
    plat::clearDebugLog();
    if (state == "none") return;
    // A failed ASSERT here leaves only this helper; the test that called it goes on and fails on
    // its own checks.
    ASSERT_EQ(AMVinit(), 1);
    if (state == "graph") return;
    ASSERT_EQ(AMVrenderFile(kOwner, kMovie, 176, 81, 288, 216), 1);
    if (state == "playing" || state == "paused") { ASSERT_EQ(AMVplay(), 1); }
    if (state == "paused") { ASSERT_EQ(AMVpause(), 1); }
    // Drops what the set-up calls logged, so a test sees only the messages of the operation it
    // tries.
    plat::clearDebugLog();
  }
  static std::string log() {
    std::string out;
    // Several messages are joined as "a|b", so an unexpected second one makes the comparison fail
    // as surely as a wrong one.
    for (const std::string& l : plat::debugLog()) out += (out.empty() ? "" : "|") + l;
    return out;
  }
};

// Walks a table of state and operation, checking the result, the message and the state left
// behind. The rows show that a repeated play, or a pause of a movie not playing, succeeds with a
// message, while a call with nothing rendered fails and leaves AMV_NONE.
TEST_F(Player, EachOperationInEachState) {
  struct Op {
    const char* name;
    // Returns double so that the int results and the times in seconds fit one table.
    std::function<double()> run;
  };
  const Op ops[] = {
      {"play", [] { return AMVplay(); }},
      {"pause", [] { return AMVpause(); }},
      {"abortStop", [] { return AMVabortStop(); }},
      {"stop", [] { return AMVstop(); }},
      {"position", [] { return AMVgetPosition(); }},
      {"seek", [] { return AMVsetPosition(0.5); }},
      {"duration", [] { return AMVgetDuration(); }},
      {"show", [] { return AMVshowVideo(); }},
      {"hide", [] { return AMVhideVideo(); }},
  };
  struct Case {
    const char* state;
    // Must match a name in ops exactly: the loop below looks it up by text, and a row that finds
    // no match runs nothing.
    const char* op;
    double result;
    // The whole log expected, so an empty string means the operation must say nothing.
    const char* message;
    int after;  // the state afterwards
  } cases[] = {
      {"none", "play", 0, "AMVplay : Cannot playing", AMV_NONE},
      {"none", "pause", 0, "AMVpause : Cannot paused", AMV_NONE},
      {"none", "abortStop", 0, "AMVabortStop : Cannot stoped", AMV_NONE},
      {"none", "stop", 0, "AMVstop : Cannot stoped", AMV_NONE},
      {"none", "position", -1, "", AMV_NONE},
      {"none", "seek", 0, "", AMV_NONE},
      {"none", "duration", 0, "", AMV_NONE},
      {"none", "show", 0, "", AMV_NONE},
      {"graph", "play", 0, "AMVplay : Cannot playing", AMV_NONE},
      {"graph", "pause", 0, "AMVpause : Cannot paused", AMV_NONE},
      {"graph", "stop", 0, "AMVstop : Cannot stoped", AMV_NONE},
      {"graph", "position", -1, "", AMV_NONE},
      {"graph", "hide", 0, "", AMV_NONE},
      {"stopped", "play", 1, "", AMV_PLAYING},
      {"stopped", "pause", 1, "AMVpause : Not playing", AMV_STOPPED},
      {"stopped", "abortStop", 1, "AMVabortStop : Not playing", AMV_STOPPED},
      {"stopped", "stop", 1, "", AMV_STOPPED},
      {"stopped", "position", 0, "", AMV_STOPPED},
      {"stopped", "seek", 1, "", AMV_STOPPED},
      {"stopped", "duration", kDuration, "", AMV_STOPPED},
      {"stopped", "show", 1, "", AMV_STOPPED},
      {"stopped", "hide", 1, "", AMV_STOPPED},
      {"playing", "play", 1, "AMVplay : Already playing", AMV_PLAYING},
      {"playing", "pause", 1, "", AMV_PAUSED},
      {"playing", "abortStop", 1, "", AMV_STOPPED},
      {"playing", "stop", 1, "", AMV_STOPPED},
      {"paused", "play", 1, "", AMV_PLAYING},
      {"paused", "pause", 1, "AMVpause : Not playing", AMV_PAUSED},
      {"paused", "abortStop", 1, "", AMV_STOPPED},
      {"paused", "stop", 1, "", AMV_STOPPED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.op);
    bring(c.state);
    for (const Op& o : ops)
      if (std::string(o.name) == c.op) { EXPECT_DOUBLE_EQ(o.run(), c.result); }
    EXPECT_EQ(log(), c.message);
    EXPECT_EQ(AMVstate(), c.after);
  }
}

// Covers the failures before a movie is loaded: no graph, a file that is damaged or absent, and a
// platform that cannot make a player.
TEST_F(Player, RenderingNeedsAGraphAndAMovieAndTheProbeAPlayer) {
  plat::writeHostFile(disc.path + "/movie/broken.avi", "RIFF\x04\0\0\0WAVE");
  EXPECT_EQ(AMVrenderFile(kOwner, kMovie, 176, 81, 288, 216), 0);
  EXPECT_EQ(log(), "AMVrenderFile : AMV not initialized");
  ASSERT_EQ(AMVinit(), 1);
  for (const char* path : {"D:\\movie\\broken.avi", "D:\\movie\\none.avi"}) {
    plat::clearDebugLog();
    EXPECT_EQ(AMVrenderFile(kOwner, path, 176, 81, 288, 216), 0);
    EXPECT_EQ(log(), "AMVrenderFile : Cannot render file");
    // A refused file leaves gRendered at 0, so the duration is 0 and the same graph can be offered
    // the next path.
    EXPECT_DOUBLE_EQ(AMVgetDuration(), 0);
  }
  // The graph made above is still held here, so this also shows the probe working beside a live
  // player.
  EXPECT_EQ(AMVprobe(), 1);
  plat::headless::setNoMovies(true);
  EXPECT_EQ(AMVprobe(), 0);
  plat::clearDebugLog();
  // AMVinit lets go of the old graph before it tries for a new one, so after this failure there is
  // no player at all.
  EXPECT_EQ(AMVinit(), 0);
  EXPECT_EQ(log(), "AMVinit : CoCreateInstance failed");
}

// Time comes only from the headless clock, which makes the positions exact: 500 ms of play is 0.5,
// and a further 500 ms while paused adds nothing.
TEST_F(Player, ThePositionFollowsTheClockAndSeeksBeyondEndAtTheEnd) {
  bring("playing");
  plat::headless::advanceClock(500);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), 0.5);
  ASSERT_EQ(AMVpause(), 1);
  plat::headless::advanceClock(500);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), 0.5);
  // A time before the start, the duration itself and a time far past it land on the end alike.
  for (double to : {-1.0, kDuration, 99.0}) {
    EXPECT_EQ(AMVsetPosition(to), 1);
    EXPECT_DOUBLE_EQ(AMVgetPosition(), kDuration) << to;
  }
  EXPECT_EQ(AMVsetPosition(1.25), 1);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), 1.25);
  // Resumes from 1.25 after the seek, and a minute is far more than is left of the movie.
  ASSERT_EQ(AMVplay(), 1);
  plat::headless::advanceClock(60000);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), kDuration);  // it ends and stays there
  ASSERT_EQ(AMVabortStop(), 1);
  EXPECT_DOUBLE_EQ(AMVgetPosition(), 0);
}

// Checks the order of the platform calls from their record, where the number after each verb tells
// which graph it went to.
TEST_F(Player, ReleasingAPausedMovieStopsItAndDetachesTheWindowFirstAndARenderMakesANewGraph) {
  bring("paused");
  // Only the calls made from here on belong to the release; the earlier ones come from bring.
  size_t from = plat::headless::movieCalls().size();
  AMVrelease();
  std::vector<std::string> calls(plat::headless::movieCalls().begin() + long(from), plat::headless::movieCalls().end());
  // The pause appears although the movie is paused already, because AMVstop pauses whatever the
  // state. The owner is cleared after the stop and before the release, so the window is let go
  // while the graph still exists.
  EXPECT_EQ(calls, (std::vector<std::string>{"pause 1", "seek 1 0", "stop 1", "owner 1 0", "release 1"}));
  EXPECT_EQ(AMVstate(), AMV_NONE);
  ASSERT_EQ(AMVinit(), 1);
  ASSERT_EQ(AMVrenderFile(kOwner, kMovie, 176, 81, 288, 216), 1);
  // The second render finds graph 2 holding a file, so it is released and graph 3 made. The last
  // call is then the rectangle of graph 3, with 288 by 216 grown to 289 by 217.
  ASSERT_EQ(AMVrenderFile(kOwner, kMovie, 176, 81, 288, 216), 1);
  const std::vector<std::string>& all = plat::headless::movieCalls();
  EXPECT_EQ(all.back(), "rect 3 176,81,289,217");
  EXPECT_NE(std::find(all.begin(), all.end(), "release 2"), all.end());
}

// With the pause never settling, AMVstop must use up its whole wait of 5000 ms on the headless
// clock and then stop regardless.
TEST_F(Player, AStuckPauseIsStoppedAfterFiveSeconds) {
  bring("playing");
  plat::headless::setMovieStuck(true);
  uint32_t t0 = plat::clockMs();
  EXPECT_EQ(AMVstop(), 1);
  EXPECT_EQ(plat::clockMs() - t0, 5000u);
  EXPECT_EQ(AMVstate(), AMV_STOPPED);
  EXPECT_EQ(plat::headless::movieCalls().back(), "stop 1");
}

TEST_F(Player, FramesLandInTheVideoWindowOfTheOwnersImage) {
  bring("stopped");
  plat::frameBoundary();
  // Rendering and owning the window are not enough: nothing is drawn until AMVshowVideo.
  EXPECT_EQ(plat::windowPixel(kOwner, 176, 81), 0u);  // hidden
  ASSERT_EQ(AMVshowVideo(), 1);
  ASSERT_EQ(AMVplay(), 1);
  struct Case {
    uint32_t ms;
    uint32_t grey;
  } cases[] = {{0, 0}, {70, 1}, {1000, 16}, {5000, 29}};  // at 0, 70, 1070 and 6070 ms
  for (const Case& c : cases) {
    plat::headless::advanceClock(c.ms);
    plat::frameBoundary();
    // Repeats the grey in all three colour bytes: 16 becomes 0x101010.
    uint32_t g = c.grey * 0x010101u;
    EXPECT_EQ(plat::windowPixel(kOwner, 176, 81), g) << c.ms;
    // 464 is 176 + 288 and 297 is 81 + 216, the extra column and row the player adds; one pixel
    // further out stays black.
    EXPECT_EQ(plat::windowPixel(kOwner, 464, 297), g) << c.ms;
    EXPECT_EQ(plat::windowPixel(kOwner, 175, 81), 0u);
    EXPECT_EQ(plat::windowPixel(kOwner, 465, 298), 0u);
  }
}

// Compares decoded pixels with the pattern they were written from, which works only because the
// frames are 289 by 217, the exact size of the video window, and so are not scaled.
TEST_F(Player, TheDecoderGivesTheMoviesDurationAndPixels) {
  if (!plat::decoderAvailable()) GTEST_SKIP() << "built without the movie decoder";
  AviSound sound;
  sound.channels = 1, sound.rate = 22050, sound.bits = 16;
  sound.pcm.assign(88200, 0x10);  // two seconds
  std::vector<uint8_t> avi = AVIbuild(289, 217, 10, 5, sound);
  ASSERT_TRUE(plat::writeHostFile(disc.path + "/movie/real.avi", std::string(avi.begin(), avi.end())));
  setenv("GP25_MOVIE", "decode", 1);
  ASSERT_EQ(AMVinit(), 1);
  ASSERT_EQ(AMVrenderFile(kOwner, "D:\\movie\\real.avi", 176, 81, 288, 216), 1);
  unsetenv("GP25_MOVIE");
  EXPECT_DOUBLE_EQ(AMVgetDuration(), 2.0);
  ASSERT_EQ(AMVshowVideo(), 1);
  ASSERT_EQ(AMVplay(), 1);
  struct Case {
    uint32_t ms;  // the clock moved on
    double seek;  // -1: no seek
    int frame;
  } cases[] = {{0, -1, 0}, {1100, -1, 5}, {0, 0.5, 2}, {5000, -1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    plat::headless::advanceClock(c.ms);
    if (c.seek >= 0) AMVsetPosition(c.seek);
    plat::frameBoundary();
    // The four corners and one inner point, so a picture shifted, flipped or cut at an edge is
    // noticed.
    for (auto [x, y] : {std::pair{0, 0}, {288, 0}, {0, 216}, {288, 216}, {100, 50}})
      EXPECT_EQ(plat::windowPixel(kOwner, 176 + x, 81 + y), AVIpatternPixel(289, 217, c.frame, x, y)) << x << "," << y;
    if (c.frame == 2) {
      // The sound track plays along and pauses with the picture.
      EXPECT_EQ(plat::headless::playingVoices(), 1);
      ASSERT_EQ(AMVpause(), 1);
      EXPECT_EQ(plat::headless::playingVoices(), 0);
      // Playing again lets the next case reach the end; left paused, the picture would stay on
      // frame 2.
      ASSERT_EQ(AMVplay(), 1);
    }
  }
}

// A movie cut short (its end lost, or only its frames' list, its RIFF size made to
// fit) is named on standard error the project's way, by the stand-in and by the
// decoder, which keeps its own lines to the debug log; what there is of it still
// plays. A frame whose chunk says a wrong size (the third) only the decoder finds.
TEST_F(Player, AMovieCutShortIsNamed) {
  AviSound sound;
  sound.channels = 1, sound.rate = 22050, sound.bits = 16;
  // One second of sound, half as long as the picture.
  sound.pcm.assign(44100, 0x10);
  const std::vector<uint8_t> whole = AVIbuild(289, 217, 10, 5, sound);
  // Writes a number low byte first, as RIFF stores its sizes: 1000 becomes E8 03 00 00.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, size_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = uint8_t(v >> (8 * k));
  };
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
  std::vector<uint8_t> fitted = cut;
  // A RIFF size counts what follows the first 8 bytes, so the cut file now agrees with its own
  // header and only the contents show the loss.
  put32(fitted, 4, fitted.size() - 8);
  std::vector<uint8_t> frame = whole;
  std::string text(whole.begin(), whole.end());
  // Each search starts 8 bytes past the chunk found before, beyond its name and size, to arrive at
  // the third frame chunk.
  size_t third = text.find("00db", text.find("00db", text.find("00db") + 8) + 8);
  ASSERT_NE(third, std::string::npos);
  // The size stands in the 4 bytes after the chunk's name; the data itself stays whole.
  put32(frame, third + 4, 1000);
  const std::string name = std::string(program_invocation_short_name) + ": cannot use D:\\movie\\movie1.avi (" +
                           plat::resolvePath(kMovie) + "): ";
  // Reports and printed lines are counted apart: the plain cut file when decoded is reported twice
  // but named once.
  const struct {
    const char* name;
    const std::vector<uint8_t>& avi;
    bool decode;
    std::string err;
    uint32_t reports;  // counted once each: the cut at the render, the damage when first decoded
  } cases[] = {{"cut", cut, false, name + "cut short\n", 1},
               {"cut", cut, true, name + "cut short\n", 2},
               {"cut, the RIFF size fitted", fitted, false, name + "cut short\n", 1},
               {"cut, the RIFF size fitted", fitted, true, name + "cut short\n", 1},
               {"a frame's size wrong", frame, false, "", 0},
               {"a frame's size wrong", frame, true, name + "damaged (not of its kind)\n", 1}};
  for (const auto& c : cases) {
    if (c.decode && !plat::decoderAvailable()) continue;
    SCOPED_TRACE(std::string(c.name) + (c.decode ? ", decoded" : ", the stand-in"));
    ASSERT_TRUE(plat::writeHostFile(disc.path + "/movie/movie1.avi", std::string(c.avi.begin(), c.avi.end())));
    // The cases reuse one path, so what was already told about it must be forgotten or later cases
    // would stay silent.
    plat::forgetToldBadFiles();
    // The counter runs on through the cases, so only the difference belongs to this one.
    uint32_t reports = plat::badFileReports();
    if (c.decode) setenv("GP25_MOVIE", "decode", 1);
    // Starts before the render, since a cut file is named as soon as it is rendered.
    testing::internal::CaptureStderr();
    ASSERT_EQ(AMVinit(), 1);
    ASSERT_EQ(AMVrenderFile(kOwner, kMovie, 176, 81, 288, 216), 1);
    ASSERT_EQ(AMVshowVideo(), 1);
    ASSERT_EQ(AMVplay(), 1);
    plat::frameBoundary();
    if (c.decode) { EXPECT_EQ(plat::windowPixel(kOwner, 176 + 100, 81 + 50), AVIpatternPixel(289, 217, 0, 100, 50)); }
    // Three seconds in steps of 100 ms, past the end of the two-second movie and short enough to
    // visit each frame of 200 ms, the damaged third one among them.
    for (int i = 0; i < 30; i++) {
      plat::headless::advanceClock(100);
      plat::frameBoundary();
    }
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("GP25_MOVIE");
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(plat::badFileReports() - reports, c.reports);
    // Lets go of the movie before the next case writes over its file.
    AMVrelease();
  }
}

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
// Runs the same player on the SDL backend under a virtual X display, without the Player fixture,
// and reads the pixels back from the window itself.
TEST(RealPlayer, AMoviePlaysInTheRealWindow) {
  if (!plat::decoderAvailable()) GTEST_SKIP() << "built without the movie decoder";
  plat::XDisplay x;
  GP25_START_XVFB(x);
  // Static, so that the lambda below can use it without capturing anything.
  static std::string sPrefix;
  {
    plat::Sandbox sb;
    sPrefix = sb.prefix() + "-real";
  }
  // Each step that fails returns its own number, so a wrong rc says how far the run came; 0 means
  // all of it passed.
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::Options o;
    o.prefix = sPrefix;
    o.windowed = true;
    // Falling back to the headless backend counts as a failure, as the window would then prove
    // nothing.
    if (!plat::init(o, nullptr) || plat::isHeadless()) return 2;
    std::vector<uint8_t> avi = AVIbuild(289, 217, 4, 2, {});
    if (!plat::writeHostFile(sPrefix + "/drive_c/m.avi", std::string(avi.begin(), avi.end()))) return 3;
    plat::WindowClass c;
    c.name = "AMV_REAL";
    c.proc = plat::defWindowProc;
    plat::registerClass(c);
    plat::Hwnd w = plat::createWindow(0, "AMV_REAL", "", plat::WS_POPUP, 0, 0, 640, 480, plat::Hwnd::None);
    plat::showWindow(w, plat::SW_SHOW);
    if (AMVinit() != 1 || AMVrenderFile(w, "C:\\m.avi", 176, 81, 288, 216) != 1) return 4;
    if (AMVshowVideo() != 1 || AMVplay() != 1) return 5;
    plat::Msg m;
    plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE);
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!plat::sdl::readWindow(rgb, width, height) || width != 640) return 6;
    for (auto [px, py] : {std::pair{0, 0}, {100, 50}, {288, 216}}) {
      // Three bytes a pixel in rows of 640: the point 100,50 is window pixel 276,131, at byte (131
      // * 640 + 276) * 3 = 252348.
      const uint8_t* p = &rgb[(size_t(81 + py) * 640 + 176 + px) * 3];
      uint32_t want = AVIpatternPixel(289, 217, 0, px, py);
      if (p[0] != (want >> 16) || p[1] != ((want >> 8) & 0xFF) || p[2] != (want & 0xFF)) return 7;
    }
    AMVrelease();
    return 0;
  });
  EXPECT_EQ(rc, 0);
}
#endif

// Checks which text and which installer each language gets, for both answers to the box.
TEST_F(Player, TheInstallOfferInTheUsersLanguage) {
  const std::string ja =
      "Active Movieを初期化できません。\nムービーを再生するには、Active Movieをインストールする必要があります。\n"
      "今すぐActive Movieをインストールしますか？\n";
  const std::string en =
      "Cannot initializing Active Movie.\nIf you want to play movie. You must be install Active Movie.\n"
      "Do you install Active Movie now ?\n";
  struct Case {
    // The low byte decides here: 0x0411 gives 17, 0x0409 gives 9 and 0x0407 gives 7.
    uint16_t langId;
    // Takes the place of the user's language when present: the last row has a Japanese user but a
    // stored 7, and so gets English text and no installer.
    int systemInfo;  // -1: none
    const std::string& text;
    const char* installer;  // "" none
  } cases[] = {
      {0x0411, -1, ja, "Jaamovie.exe"}, {0x0409, -1, en, "amovie.exe"}, {0x0407, -1, en, ""},
      {0x0409, 17, ja, "Jaamovie.exe"}, {0x0411, 18, en, "Koamovie.exe"}, {0x0411, 7, en, ""},
  };
  std::snprintf(MNUstate().menuFolder, sizeof MNUstate().menuFolder, "D:\\gpmenu");
  for (const Case& c : cases) {
    for (int answer : {plat::IDOK, plat::IDCANCEL}) {
      SCOPED_TRACE(std::to_string(c.langId) + " " + std::to_string(c.systemInfo) + " " + std::to_string(answer));
      plat::setUserDefaultLangId(c.langId);
      if (c.systemInfo >= 0) REGsetSysByte("Language", uint32_t(c.systemInfo));
      plat::headless::clearShownBoxes();
      plat::clearDebugLog();
      // Queued ahead, since the call below does not return until its box has an answer.
      plat::headless::queueAnswer(answer);
      EXPECT_EQ(AMVofferInstall(plat::Hwnd::None), answer == plat::IDOK ? 1 : 0);
      // The installer is not on this test's disc: its start fails, and the menu's box
      // says so after the offer.
      bool runs = answer == plat::IDOK && *c.installer;
      // One box for the offer, and a second only when an installer was tried and could not be
      // started.
      ASSERT_EQ(plat::headless::shownBoxes().size(), runs ? 2u : 1u);
      if (runs) {
        EXPECT_EQ(plat::headless::shownBoxes()[1].caption, "Gramport menu version 2.00");
        EXPECT_NE(plat::headless::shownBoxes()[1].text.find(std::string("amovie\\") + c.installer),
                  std::string::npos);
      }
      EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "Active Movie Initialize error");
      EXPECT_EQ(plat::headless::shownBoxes()[0].text, c.text);
      EXPECT_EQ(plat::headless::shownBoxes()[0].style, plat::MB_OKCANCEL | plat::MB_SYSTEMMODAL);
      std::string run = answer == plat::IDOK && *c.installer
                            ? std::string("SYSexecWait : D:\\gpmenu\\amovie\\") + c.installer + " "
                            : "";
      EXPECT_EQ(plat::debugLogHas("SYSexecWait"), !run.empty());
      if (!run.empty()) { EXPECT_TRUE(plat::debugLogHas(run)); }
    }
  }
}

}  // namespace
