// The program plays the sample disc's game: its launcher starts it, the room and the
// party show, the party walks the map by the pad of the input track while the follow
// camera keeps it in the middle; standing on the rune starts a battle that the script
// fights on the meadow with the battle display, its gauges and digits, and the map
// comes back after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/discs/kyrsample.h"

namespace {

struct Look {
  int coat = 0;       // the walker's blue coat
  int floor = 0;      // the floor's tiles, light or dark
  double tableY = -1;  // the table's centre row, -1 when it does not show
  int meadow = 0;     // the battle's backdrop: green above red and blue
  int plates = 0;     // the members' name plates in the party's corner
  int bars = 0;       // red gauge bars in the party's corner
  int counter = 0;    // white digits of member 1's hit-point counter
  int numbers = 0;    // white digits over the stage: the damage numbers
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
      if (g > r + 20 && g > b + 20) l.meadow++;
      bool corner = x >= 340 && y < 110, white = r > 230 && g > 230 && b > 230;
      if (corner && b > 120 && r < 70 && g > 50 && g < 100) l.plates++;
      if (corner && r > 200 && g < 80 && b < 80) l.bars++;
      if (white && x >= 428 && x < 468 && y >= 60 && y < 80) l.counter++;
      if (white && !corner && y >= 90 && y < 360) l.numbers++;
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
  // Up held from frame 10 for two steps north.
  GameRun walk = play(box_, disc(), "walk", "10 +UP\n24 -UP\n", 40);
  ASSERT_EQ(walk.code, 0) << walk.log;
  EXPECT_NE(walk.log.find("dialog 111 ended with 1"), std::string::npos) << walk.log;  // Enter started it
  // The room and the party show, and stand until the pad moves them.
  Look first = look(frame(walk.frames, 5)), waiting = look(frame(walk.frames, 9));
  EXPECT_GT(first.coat, 800);
  EXPECT_GT(first.floor, 30000);
  EXPECT_GE(first.tableY, 0);
  EXPECT_DOUBLE_EQ(first.tableY, waiting.tableY);
  // The camera follows the party, so the table, which stands north-west of the start,
  // comes down the screen while the party stays in the middle.
  Look walked = look(frame(walk.frames, 40));
  EXPECT_GT(walked.coat, 800);
  EXPECT_GT(walked.tableY, first.tableY + 40);
}

TEST_F(SampleGame, TheRuneStartsABattleThatEndsBackOnTheMap) {
  // Up through three steps to the rune: the battle starts as the party stands on it.
  GameRun run = play(box_, disc(), "battle", "10 +UP\n30 -UP\n", 180);
  ASSERT_EQ(run.code, 0) << run.log;
  // The battle on the meadow, the room gone; the display's panels have slid into place
  // with the members' plates, their bars and hit points.
  Look fight = look(frame(run.frames, 100));
  EXPECT_GT(fight.meadow, 100000);
  EXPECT_LT(fight.floor, 1000);
  EXPECT_GT(fight.plates, 300);
  EXPECT_GT(fight.bars, 100);
  EXPECT_GT(fight.counter, 20);
  // Blows show their damage numbers over the combatants.
  int numbers = 0;
  for (int n = 45; n <= 160; n += 5) numbers = std::max(numbers, look(frame(run.frames, n)).numbers);
  EXPECT_GT(numbers, 40);
  // Won, the party stands in the room again, the display gone.
  Look after = look(frame(run.frames, 180));
  EXPECT_GT(after.floor, 30000);
  EXPECT_GT(after.coat, 800);
  EXPECT_EQ(after.plates, 0);
  EXPECT_LT(after.meadow, 1000);
}

}  // namespace
