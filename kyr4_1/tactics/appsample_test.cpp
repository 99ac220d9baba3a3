// The program plays the sample disc's game: its launcher starts it, the room and the
// party show, the party walks the map by the pad of the input track while the follow
// camera keeps it in the middle; standing on the rune starts a battle that the script
// fights on the meadow with the battle display, its gauges and digits, and the map
// comes back after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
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
      bool corner = x >= 340 && y < 110, bright = r > 230 && g > 230 && b > 230;
      if (corner && b > 120 && r < 70 && g > 50 && g < 100) l.plates++;
      if (corner && r > 200 && g < 80 && b < 80) l.bars++;
      if (bright && x >= 428 && x < 468 && y >= 60 && y < 80) l.counter++;
    }
  if (table > 200) l.tableY = sum / table;
  return l;
}

struct Rgb {
  int r, g, b;
};
Rgb at(const plat::PngImage& img, int x, int y) {
  const uint8_t* p = &img.rgb[size_t(3 * (y * img.width + x))];
  return {p[0], p[1], p[2]};
}
bool white(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }
bool near(Rgb c, Rgb want) { return std::abs(c.r - want.r) < 24 && std::abs(c.g - want.g) < 24 && std::abs(c.b - want.b) < 24; }
// The pixels of the rectangle [x0, x1) x [y0, y1) that pass the test.
template <class F>
int count(const plat::PngImage& img, int x0, int y0, int x1, int y1, F test) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += test(at(img, x, y)) ? 1 : 0;
  return n;
}

// An enemy's plate of the battle display, its block at (x, y): the enemy's picture at
// (x - 32, y), "LV" at (x - 32, y + 16) with the level's tens at x - 16 and units at
// x - 8, "HP" at x.
struct Plate {
  int name = 0;     // white letters of the name on the picture's plate
  int label = 0;    // "LV" in its light blue
  int box = 0;      // the dark box behind "LV" and the level, between them
  int tens = 0, units = 0;  // white digits of the level
  int hp = 0;       // "HP" in its orange
};
Plate plate(const plat::PngImage& img, int x, int y) {
  Plate p;
  p.name = count(img, x - 32, y, x + 30, y + 14, white);
  p.label = count(img, x - 32, y + 16, x - 16, y + 28, [](Rgb c) { return near(c, {128, 224, 255}); });
  p.box = count(img, x - 20, y + 17, x - 8, y + 27, [](Rgb c) { return near(c, {24, 40, 56}); });
  p.tens = count(img, x - 16, y + 16, x - 8, y + 28, white);
  p.units = count(img, x - 8, y + 16, x, y + 28, white);
  p.hp = count(img, x, y + 16, x + 12, y + 28, [](Rgb c) { return near(c, {255, 192, 64}); });
  return p;
}

// The combatants' own pixels on the stage: a member's coat, hair and face, a slime.
bool unit(Rgb c) {
  bool coat = c.b > 150 && c.r < 80 && c.g < 120, hair = near(c, {96, 48, 16}), face = near(c, {240, 200, 160});
  bool slime = c.g > 150 && c.r < 70 && c.b < 100;
  return coat || hair || face || slime;
}
// The damage numbers over the stage, apart from the display's corner: boxes of white
// pixels whose digits are at most 5 pixels apart.
struct Box {
  int x0, y0, x1, y1;  // inclusive
};
std::vector<Box> numbers(const plat::PngImage& img) {
  std::vector<Box> boxes;
  auto shown = [&](int x, int y) { return !(x >= 340 && y < 110) && white(at(img, x, y)); };
  std::vector<uint8_t> seen(size_t(img.width * img.height), 0);
  for (int y = 90; y < 360; y++)
    for (int x = 0; x < img.width; x++) {
      if (seen[size_t(y * img.width + x)] || !shown(x, y)) continue;
      Box b{x, y, x, y};
      std::vector<std::pair<int, int>> todo{{x, y}};
      seen[size_t(y * img.width + x)] = 1;
      while (!todo.empty()) {
        auto [px, py] = todo.back();
        todo.pop_back();
        b = {std::min(b.x0, px), std::min(b.y0, py), std::max(b.x1, px), std::max(b.y1, py)};
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -5; dx <= 5; dx++) {
            int nx = px + dx, ny = py + dy;
            if (nx < 0 || nx >= img.width || ny < 90 || ny >= 360 || seen[size_t(ny * img.width + nx)] ||
                !shown(nx, ny))
              continue;
            seen[size_t(ny * img.width + nx)] = 1;
            todo.push_back({nx, ny});
          }
      }
      boxes.push_back(b);
    }
  return boxes;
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
  // The enemies' plates: each slime's picture with its name, "LV" with the level in
  // one box, then "HP" apart from it, where the display puts them (blocks of slots 4
  // and 5 at (224, 368) and (208, 400)); the level, 5, has no tens.
  plat::PngImage fightImg;
  ASSERT_TRUE(plat::readPng(frame(run.frames, 100), fightImg, nullptr));
  for (auto [x, y] : {std::pair{224, 368}, std::pair{208, 400}}) {
    SCOPED_TRACE(x);
    Plate p = plate(fightImg, x, y);
    EXPECT_GT(p.name, 40);
    EXPECT_GT(p.label, 8);
    EXPECT_GT(p.box, 60);
    EXPECT_EQ(p.tens, 0);
    EXPECT_GT(p.units, 20);
    EXPECT_GT(p.hp, 8);
  }
  // Blows show their damage numbers over the heads of the combatants hit: each number
  // (one row of digits, at most 12 pixels high) covers no one, appears with a head
  // straight below it (in that frame, or in the one before when the blow felled the
  // slime; the number may then stand over nothing), and numbers of blows in quick
  // succession on one head stand one above another, not piled up.
  int shown = 0, appeared = 0;
  std::vector<Box> before;
  plat::PngImage img, last;
  for (int n = 45; n <= 160; n++, last = img) {
    ASSERT_TRUE(plat::readPng(frame(run.frames, n), img, nullptr));
    std::vector<Box> now = numbers(img);
    for (const Box& b : now) {
      SCOPED_TRACE("frame " + std::to_string(n) + " number at " + std::to_string(b.x0) + "," + std::to_string(b.y0));
      shown++;
      EXPECT_LE(b.y1 - b.y0 + 1, 12);
      EXPECT_EQ(count(img, b.x0, b.y0, b.x1 + 1, b.y1 + 1, unit), 0);
      bool old = std::any_of(before.begin(), before.end(), [&](const Box& o) {
        return o.x0 <= b.x1 && b.x0 <= o.x1 && o.y0 <= b.y1 + 2 && b.y0 <= o.y1 + 2;
      });
      if (old) continue;
      appeared++;
      int below = 0;  // straight down: a head within 40 pixels
      for (int y = b.y1 + 1; y < std::min(b.y1 + 41, img.height) && !below; y++)
        if (count(img, b.x0, y, b.x1 + 1, y + 1, unit) || count(last, b.x0, y, b.x1 + 1, y + 1, unit))
          below = y - b.y1;
      EXPECT_GT(below, 0);
    }
    before = now;
  }
  EXPECT_GT(shown, 100);
  EXPECT_GE(appeared, 6);
  // Won, the party stands in the room again, the display gone.
  Look after = look(frame(run.frames, 180));
  EXPECT_GT(after.floor, 30000);
  EXPECT_GT(after.coat, 800);
  EXPECT_EQ(after.plates, 0);
  EXPECT_LT(after.meadow, 1000);
}

}  // namespace
