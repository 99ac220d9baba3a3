// Fernel2 as a person runs it: the built program, a separate process on a fixture
// disc, headless and on the real backend.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/testing.h"
#include "tools/fielddisc.h"

namespace {

struct Outcome {
  int code;
  std::string err;
};

struct Program : ::testing::Test {
  plat::Sandbox sb;
  std::string disc = sb.scratch() + "/disc";
  Program() { EXPECT_TRUE(FIELDwriteDisc(disc)); }
  // The program with the sandbox's prefix and the disc; env goes before the command.
  Outcome fernel2(const std::string& args, const std::string& env = "") {
    std::string err = sb.scratch() + "/stderr.txt";
    std::string cmd = env + " '" + plat::programsDir() + "/Fernel2' --prefix '" + sb.prefix() + "' --disc '" +
                      disc + "' " + args + " >/dev/null 2>'" + err + "'";
    int st = std::system(cmd.c_str());
    Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, {}};
    plat::readHostFile(err, r.err);
    return r;
  }
  size_t framesIn(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == ".png";
    return n;
  }
};

TEST_F(Program, HeadlessRunWritesItsFramesAndEndsThroughTheShutdown) {
  std::string out = sb.scratch() + "/frames";
  Outcome r = fernel2("--headless --frames 20 --frames-out '" + out + "'");
  EXPECT_EQ(r.code, 1) << r.err;  // the quit message's code
  EXPECT_EQ(framesIn(out), 20u);
  EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
}

TEST_F(Program, HoldingF9EndsTheRunThroughTheQuitFade) {
  std::string out = sb.scratch() + "/f9";
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/f9.txt", "0 +F9\n"));
  Outcome r = fernel2("--headless --frames 1000 --input '" + sb.scratch() + "/f9.txt' --frames-out '" + out + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  // The set-up frame, 25 passes of the fade, then the window goes.
  size_t n = framesIn(out);
  EXPECT_GT(n, 20u);
  EXPECT_LT(n, 40u);
}

TEST_F(Program, WithoutTheVersionFileTheBoxEndsTheProgram) {
  std::filesystem::remove(disc + "/Fernel2/dat/version.dat");
  Outcome r = fernel2("--headless --frames 20");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Cannot open file 'dat\\version.dat'"), std::string::npos) << r.err;
}

TEST_F(Program, TheRealBackendRunsUnderAVirtualDisplay) {
  plat::XDisplay x;
  bool missing = false;
  if (!x.start(&missing)) {
    if (missing) GTEST_SKIP() << "no DISPLAY and no Xvfb";
    FAIL() << "Xvfb did not start";
  }
  Outcome r = fernel2("--windowed --frames 10",
                  "env -u GP25_BACKEND DISPLAY='" + x.name() + "' SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0");
  EXPECT_EQ(r.code, 1) << r.err;
}

}  // namespace
