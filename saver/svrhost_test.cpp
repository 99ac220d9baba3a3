#include <sys/wait.h>

#include <array>
#include <filesystem>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/input.h"
#include "platform/png.h"
#include "platform/timer.h"
#include "saver/svr_fixture.h"
#include "saver/svrhost.h"
#if __has_include(<SDL.h>)
#include <SDL.h>
#endif

namespace {

TEST(SaverHost, ModesFromTheCommandLine) {
  const std::pair<const char*, SvrMode> cases[] = {
      {"/s", SvrMode::Saver},      {"-S", SvrMode::Saver},          {"  /p 1234", SvrMode::Preview},
      {"/p:77", SvrMode::Preview}, {"/c", SvrMode::Configure},      {"/c:5678", SvrMode::Configure},
      {"", SvrMode::Configure},    {"/A 12", SvrMode::Password},    {"x", SvrMode::Configure},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(SVRparseMode(text), mode) << text;
}

TEST(SaverHost, ThePreviewsWindowFromTheCommandLine) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"/p 1234", 1234}, {"  -P:77", 77}, {"/p", 0},    {"/p 0", 0},
      {"/p x", 0},       {"/s 1234", 0},  {"/c:5", 0},  {"/p\t4194311", 4194311},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(SVRpreviewParent(text), id) << text;
}

class SaverRun : public SaverTest {
 protected:
  int frnquo(const std::string& args, std::string* out = nullptr) {
    std::string outFile = sandbox->scratch() + "/out.txt";
    std::string cmd = "'" + plat::programsDir() + "/Frnquo' --headless --prefix '" + sandbox->prefix() + "' " + args +
                      " >'" + outFile + "' 2>/dev/null";
    int st = std::system(cmd.c_str());
    if (out) plat::readHostFile(outFile, *out);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

TEST_F(SaverRun, FullScreenRunTracesEveryTick) {
  std::string trace = sandbox->scratch() + "/trace.txt", text;
  plat::writeHostFile(sandbox->scratch() + "/x", "");
  ASSERT_EQ(frnquo("/s --screen 800x600 --clock-start 4660 --frames 40 --trace '" + trace + "'"), 0);
  ASSERT_TRUE(plat::readHostFile(trace, text));
  // One walker and the panel each tick.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 80);
  EXPECT_EQ(text.rfind("tick 1 list 0 x ", 0), 0u);
  EXPECT_NE(text.find("tick 40 list 1 x "), std::string::npos);
  // The same run from the same clock is the same.
  std::string again;
  ASSERT_EQ(frnquo("/s --screen 800x600 --clock-start 4660 --frames 40 --trace '" + trace + "2'"), 0);
  plat::readHostFile(trace + "2", again);
  EXPECT_EQ(text, again);
}

// One picture a tick, the k-th showing tick k: the last one shows the walker where the
// last trace line puts it, the tick before it a step behind.
TEST_F(SaverRun, FramesOutWritesEveryTicksDrawing) {
  std::string trace = sandbox->scratch() + "/trace.txt", out = sandbox->scratch() + "/frames", text;
  ASSERT_EQ(frnquo("/s --screen 320x240 --clock-start 4660 --frames 20 --trace '" + trace + "' --frames-out '" + out +
                   "'"),
            0);
  ASSERT_TRUE(plat::readHostFile(trace, text));
  size_t pictures = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) pictures += e.path().extension() == ".png";
  EXPECT_EQ(pictures, 20u);
  // The walker's frame rectangle by the trace after tick T.
  auto rect = [&](int tick) {
    std::string key = "tick " + std::to_string(tick) + " list 0 ";
    size_t at = text.find(key);
    int x = 0, y = 0, scale = 0;
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos) std::sscanf(text.c_str() + at + key.size(), "x %d y %d scale %d", &x, &y, &scale);
    int side = 64 * scale / 100;
    return std::array<int, 4>{x, y, x + side, y + side};
  };
  for (int tick : {19, 20}) {
    char name[32];
    std::snprintf(name, sizeof name, "/window%06d.png", tick);
    plat::PngImage png;
    ASSERT_TRUE(plat::readPng(out + name, png, nullptr)) << name;
    int x0 = png.width, y0 = png.height, x1 = -1, y1 = -1;
    for (int y = 0; y < png.height; y++)
      for (int x = 0; x < png.width; x++) {
        const uint8_t* p = &png.rgb[(size_t(y) * png.width + x) * 3];
        if (!p[0] && !p[1] && !p[2]) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    std::array<int, 4> r = rect(tick);
    ASSERT_GE(x1, 0) << name << " is black";
    // Drawn inside its own frame rectangle: the walker moves 8 pixels a tick, so the
    // picture of the tick before would start above it.
    EXPECT_GE(x0, r[0]) << name;
    EXPECT_GE(y0, r[1]) << name;
    EXPECT_LT(x1, r[2]) << name;
    EXPECT_LT(y1, r[3]) << name;
  }
}

TEST_F(SaverRun, PreviewConfigureAndPasswordRun) {
  std::string trace = sandbox->scratch() + "/p.txt", text;
  ASSERT_EQ(frnquo("/p 1234 --frames 3 --trace '" + trace + "'"), 0);
  ASSERT_TRUE(plat::readHostFile(trace, text));
  // The panel does not fit 152 x 112: only the walker is left after the first tick.
  EXPECT_EQ(text.find("tick 2 list 1"), std::string::npos);
  EXPECT_NE(text.find("tick 3 list 0"), std::string::npos);
  ASSERT_EQ(frnquo("/c --dialog '2003 click 1040' --dialog '2003 click 1'"), 0);
  std::string ini;
  ASSERT_TRUE(plat::readHostFile(plat::resolvePath(plat::windowsDir() + "\\FRNQUO.INI"), ini));
  EXPECT_NE(ini.find(std::string(SVRkeySwitch()) + "=0\r\n"), std::string::npos);
  std::string out;
  EXPECT_EQ(frnquo("/a", &out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// Ticks run before the input track closes the saver (a key, a button, the cursor moved
// more than 3 pixels from where it was first seen); the preview closes by its window only.
TEST_F(SaverRun, InputClosesTheFullScreenSaverOnly) {
  const struct {
    const char* mode;
    const char* track;
    int ticks;
  } cases[] = {
      {"/s", "3 +SPACE\n", 4},          {"/s", "1 +LMB\n", 2},
      {"/s", "2 move=2,0\n4 move=3,0\n6 move=2,0\n", 7},  // 3, then 5 pixels from the first
      {"/s", "2 focus=0\n", 3},         {"/p 0", "1 +SPACE\n3 move=20,20\n", 12},
  };
  for (const auto& c : cases) {
    std::string track = sandbox->scratch() + "/in.txt", trace = sandbox->scratch() + "/t.txt", text;
    plat::writeHostFile(track, c.track);
    ASSERT_EQ(frnquo(std::string(c.mode) + " --frames 12 --input '" + track + "' --trace '" + trace + "'"), 0);
    ASSERT_TRUE(plat::readHostFile(trace, text));
    std::string last = text.substr(text.rfind("tick "));
    EXPECT_EQ(std::atoi(last.c_str() + 5), c.ticks) << c.mode << " " << c.track;
  }
}

// A stall of the input track before the third tick: the timer's ticks do not pile up,
// the one due during the stall comes at once and the rest a period apart.
TEST_F(SaverTest, AStallDelaysTheTicksWithoutPilingThemUp) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 6 * 32}, {1000, 1000 + 5 * 32}};
  for (const auto& [stall, elapsed] : cases) {
    SCOPED_TRACE(stall);
    std::string err;
    ASSERT_TRUE(plat::headless::loadInputTrack("2 stall=" + std::to_string(stall) + "\n", &err)) << err;
    SvrHostRun run;
    run.ticks = 6;
    uint32_t start = plat::clockMs();
    ASSERT_EQ(SVRhostMain("/p 0", run), 0);
    EXPECT_EQ(plat::clockMs() - start, elapsed);
  }
}

#if __has_include(<SDL.h>)
// Under a virtual X server: the full-screen window shows the saver, and a key closes it.
TEST(SaverHost, FullScreenOnTheRealBackendClosesOnAKey) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  static std::string prefix;
  plat::Sandbox box;
  prefix = box.prefix();
  static bool gaveUp = false;
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::shutdown();
    plat::Options o;
    o.prefix = prefix;
    if (!plat::init(o, nullptr)) return 2;
    // A key once the saver has drawn for a while; a close request much later in case it is not heard.
    plat::timeSetEvent(300, 0, [](uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_SPACE;
      SDL_PushEvent(&e);
    }, 0, plat::TIME_ONESHOT);
    plat::timeSetEvent(8000, 0, [](uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
      gaveUp = true;
      plat::postMessage(plat::mainWindow(), plat::WM_CLOSE, 0, 0);
    }, 0, plat::TIME_ONESHOT);
    SvrHostRun run;
    if (SVRhostMain("/s", run) != 0) return 3;
    if (gaveUp) return 4;
    bool full = false;
    for (const std::string& c : plat::headless::windowCalls()) full |= c.rfind("fullscreen ", 0) == 0 && c.back() == '1';
    if (!full) return 5;
    if (svrClient.right != plat::screenWidth() || svrClient.bottom != plat::screenHeight()) return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2 no real backend, 3 failed, 4 the key did not close it, 5 not full screen, 6 not the screen's size";
}
#endif

}  // namespace
