// The program plays the sample disc's game: its launcher starts it, the room and the
// party show, the party walks the map by the pad of the input track while the follow
// camera keeps it in the middle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/kyrsample.h"

namespace {

struct Look {
  int coat = 0;       // the walker's blue coat
  int floor = 0;      // the floor's tiles, light or dark
  double tableY = -1;  // the table's centre row, -1 when it does not show
};
Look look(const std::string& png) {
  plat::PngImage img;
  Look l;
  if (!plat::readPng(png, img, nullptr)) return l;
  double sum = 0;
  int table = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const uint8_t* p = &img.rgb[size_t(3 * (y * img.width + x))];
      int r = p[0], g = p[1], b = p[2];
      if (b > 150 && r < 80 && g < 120) l.coat++;
      if (r > 100 && g > 70 && b > 40 && r > g && g > b && r - b > 50 && r - b < 110) l.floor++;
      if (r > 120 && g > 50 && g < 110 && b < 50) sum += y, table++;
    }
  if (table > 200) l.tableY = sum / table;
  return l;
}

std::string frame(const std::string& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", n);
  return dir + name;
}

struct GameRun {
  int code;
  std::string log, frames;
};
GameRun play(plat::Sandbox& box, const std::string& disc, const std::string& name, const std::string& track, int frames) {
  GameRun r;
  r.frames = box.scratch() + "/" + name;
  std::string log = box.scratch() + "/" + name + ".txt", input = box.scratch() + "/" + name + "-input.txt";
  std::string cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" + disc +
                    "' --dialog '111 key enter' --frames " + std::to_string(frames) + " --frames-out '" + r.frames + "'";
  if (!track.empty()) {
    EXPECT_TRUE(plat::writeHostFile(input, track));
    cmd += " --input '" + input + "'";
  }
  r.code = std::system((cmd + " 2>'" + log + "'").c_str());
  EXPECT_TRUE(plat::readHostFile(log, r.log));
  return r;
}

class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    if (!KYRwriteSampleGame(box_.scratch() + "/disc", &err)) GTEST_SKIP() << err;  // no font for the glyphs
  }
  plat::Sandbox box_;
  std::string disc() const { return box_.scratch() + "/disc"; }
};

TEST_F(SampleGame, LauncherStartsTheRoomAndThePadWalksTheParty) {
  // Standing: the launcher took Enter, the room and the party show, nothing moves.
  GameRun still = play(box_, disc(), "still", "", 40);
  ASSERT_EQ(still.code, 0) << still.log;
  EXPECT_NE(still.log.find("dialog 111 ended with 1"), std::string::npos) << still.log;
  Look first = look(frame(still.frames, 5)), last = look(frame(still.frames, 40));
  EXPECT_GT(first.coat, 800);
  EXPECT_GT(first.floor, 30000);
  EXPECT_GE(first.tableY, 0);
  EXPECT_DOUBLE_EQ(first.tableY, last.tableY);
  // Up held for two steps north: the camera follows the party, so the table, which
  // stands north-west of the start, comes down the screen while the party stays in
  // the middle.
  GameRun walk = play(box_, disc(), "walk", "10 +UP\n24 -UP\n", 60);
  ASSERT_EQ(walk.code, 0) << walk.log;
  Look walked = look(frame(walk.frames, 60));
  EXPECT_GT(walked.coat, 800);
  EXPECT_GT(walked.tableY, first.tableY + 40);
}

}  // namespace
