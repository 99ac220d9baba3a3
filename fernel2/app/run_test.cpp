// Fernel2 as a person runs it: the built program, a separate process on a fixture
// disc, headless and on the real backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "services/reg.h"
#include "tools/discs/fielddisc.h"
#include "tools/discs/frn2sample.h"
#include "tools/writers/savwriter.h"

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
  // The state a new game's field run of `frames` frames on a disc of these options wrote
  // ("" when the disc or the state could not be written).
  std::string fieldState(const FieldDiscOptions& o, int frames) {
    std::string state = sb.scratch() + "/state-out.txt", s;
    if (!FIELDwriteDisc(disc, o)) return "";
    Outcome r = fernel2("--headless --start-mode 11 --frames " + std::to_string(frames) + " --state-out '" + state + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    plat::readHostFile(state, s);
    return s;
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
  // The start-up's cleared screen, then one picture a game frame.
  EXPECT_EQ(framesIn(out), 21u);
  EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
}

// The pictures of a run's frames, "" for one that cannot be read.
std::vector<std::string> framePixels(const std::string& dir, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i <= n; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06zu.png", i);
    plat::PngImage img;
    out.push_back(plat::readPng(dir + name, img, nullptr) ? std::string(img.rgb.begin(), img.rgb.end()) : "");
  }
  return out;
}

// What the README gives for a first try: the disc of `disctool frn2 disc` and a
// headless run of 100 frames, which shows the title without a box.
TEST_F(Program, TheReadmeExampleRunsTheTitleOnTheFrn2Disc) {
  disc = sb.scratch() + "/frn2";
  ASSERT_EQ(std::system(("'" + plat::programsDir() + "/disctool' frn2 disc '" + disc + "'").c_str()), 0);
  std::string shots = sb.scratch() + "/shots";
  Outcome r = fernel2("--headless --frames 100 --frames-out '" + shots + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
  ASSERT_EQ(framesIn(shots), 101u);
  // The maker logo comes up over the cleared screen.
  std::vector<std::string> px = framePixels(shots, 100);
  EXPECT_FALSE(px[1].empty());
  EXPECT_NE(px[100], px[1]);
}

// Runs on the sample game of `disctool frn2 disc`.
struct Sample : Program {
  Sample() {
    disc = sb.scratch() + "/sample";
    std::string why;
    EXPECT_EQ(FRN2writeSampleGame(disc, &why), 1) << why;
  }
  // A headless run with the input track `keys`; the state and the trace it wrote.
  Outcome play(const std::string& args, const std::string& keys, std::string* state, std::string* trace) {
    std::string keyFile = sb.scratch() + "/keys.txt", s = sb.scratch() + "/state.txt", t = sb.scratch() + "/trace.txt";
    EXPECT_TRUE(plat::writeHostFile(keyFile, keys));
    Outcome r = fernel2("--headless " + args + " --input '" + keyFile + "' --state-out '" + s + "' --trace '" + t + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
    EXPECT_TRUE(plat::readHostFile(s, *state));
    EXPECT_TRUE(plat::readHostFile(t, *trace));
    return r;
  }
};

// As a person plays it: the title with its logo, prologue and menu, start and "new
// game" pressed, then the village with the hero, the villager, the chest, the pumpkins
// and the three kinds of enemy from the field script.
TEST_F(Sample, GoesFromItsTitleToTheVillageWithItsEnemies) {
  std::string s, t;
  play("--frames 640", "420 +Z\n423 -Z\n500 +Z\n503 -Z\n530 +Z\n533 -Z\n", &s, &t);
  size_t logo = t.find("chr=0x00130007"), item = t.find("chr=0x0012001F"), player = t.find("kind=0x00010100");
  EXPECT_LT(logo, item);
  EXPECT_LT(item, player);
  ASSERT_NE(player, std::string::npos);
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos) << s.substr(0, 400);
  EXPECT_NE(s.find("actor 2 0 kind=0x00010100"), std::string::npos);
  // The villager (sprite set 0, surface 26), the shut chest, the pumpkins and the
  // enemies of spawn slots 0-2 (surfaces 20-22).
  for (const char* chr : {"chr=0x001A0000", "chr=0x00100200", "chr=0x00230099", "chr=0x0014", "chr=0x0015", "chr=0x0016"})
    EXPECT_NE(t.find(chr, player), std::string::npos) << chr;
}

// White pixels in the lower message window's text cell of a frame picture.
long windowTextPixels(const std::string& png) {
  plat::PngImage img;
  if (!plat::readPng(png, img, nullptr)) return -1;
  long n = 0;
  for (int y = 332; y < 444; y++)
    for (int x = 112; x < 560; x++) {
      const uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
      n += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  return n;
}

// Z facing the villager opens its message window, whose text comes out a letter at a
// time (all at once while Z is held); Z once it is out closes it and the field goes on.
TEST_F(Sample, TheVillagerTalksInAMessageWindow) {
  std::string s, t, shots = sb.scratch() + "/talk-shots";
  play("--start-mode 11 --frames 140 --frames-out '" + shots + "'", "10 +Z\n13 -Z\n40 +Z\n100 -Z\n110 +Z\n113 -Z\n", &s,
       &t);
  // The window's frame (surface 49, cel 0) comes and goes; the freeze is lifted.
  size_t open = t.find("chr=0x00310000");
  ASSERT_NE(open, std::string::npos);
  EXPECT_LT(t.find("pass 9\n"), open);
  EXPECT_EQ(s.find("chr=0x00310000"), std::string::npos) << s;
  EXPECT_NE(s.find("actFreezeMask = 0\n"), std::string::npos);
  long early = windowTextPixels(shots + "/frame000020.png"), whole = windowTextPixels(shots + "/frame000105.png");
  EXPECT_GT(early, 0);
  EXPECT_GT(whole, 2 * early);
  EXPECT_EQ(windowTextPixels(shots + "/frame000140.png"), 0);
  // The hero, the villager and the enemies move: the frames are not all alike.
  std::vector<std::string> px = framePixels(shots, 140);
  std::vector<std::string> seen;
  for (size_t i = 1; i < px.size(); i += 4)
    if (!px[i].empty() && std::find(seen.begin(), seen.end(), px[i]) == seen.end()) seen.push_back(px[i]);
  EXPECT_GT(seen.size(), 20u);
}

// With the three pumpkins found (flag items 0-2 of a saved game whose hero has had
// the blade, flag 102), the villager gives 100 gold once into the empty bag; talked to
// again it only thanks.
TEST_F(Sample, TheVillagerRewardsThePumpkinsOnce) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  SavFile f = SAVWnew(SavKind::Slot);
  f.words[20] = f.words[22] = 50;
  f.words[4096 + 256 / 32] = 7;        // flags 256-258
  f.words[4096 + 102 / 32] = 1u << 6;  // flag 102
  std::vector<uint8_t> b = SAVWbuild(f);
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/SAVE/save0.sav", std::string(b.begin(), b.end())));
  std::string s, t;
  play("--start-mode 12 --load-slot 0 --frames 160", "10 +Z\n13 -Z\n30 +Z\n90 -Z\n100 +Z\n103 -Z\n130 +Z\n133 -Z\n",
       &s, &t);
  EXPECT_NE(s.find("flag[258]\n"), std::string::npos) << s;
  EXPECT_NE(s.find("flag[101]\n"), std::string::npos);
  EXPECT_NE(s.find("var[1024] = 2304\n"), std::string::npos) << s;  // gold in record 0: no second blade
  EXPECT_NE(s.find("var[1031] = 100\n"), std::string::npos);
  // Two windows: the reward's, gone by pass 110, and the thanks at the end.
  size_t first = t.find("chr=0x00310000"), gone = t.find("pass 110\n");
  EXPECT_LT(first, gone);
  EXPECT_EQ(t.substr(gone, t.find("pass 131\n") - gone).find("chr=0x00310000"), std::string::npos);
  EXPECT_NE(s.find("chr=0x00310000"), std::string::npos);
}

// The merchant below the start greets the hero and opens the trade grid (its cursor,
// sheet 49 cels 15-18); X with nothing moved closes it unsettled and the field goes on.
TEST_F(Sample, TheMerchantGreetsAndTrades) {
  std::string s, t;
  play("--start-mode 11 --frames 200",
       "5 +DOWN\n45 -DOWN\n55 +Z\n58 -Z\n70 +Z\n130 -Z\n140 +Z\n143 -Z\n170 +X\n173 -X\n", &s, &t);
  size_t greet = t.find("chr=0x00310000"), grid = t.find("chr=0x0031000F"), x = t.find("pass 170\n");
  EXPECT_LT(t.find("pass 55\n"), greet);
  EXPECT_LT(greet, grid);
  EXPECT_LT(grid, x);
  EXPECT_EQ(t.find("chr=0x0031000F", t.find("pass 180\n")), std::string::npos);
  EXPECT_NE(s.find("actFreezeMask = 0\n"), std::string::npos);
  EXPECT_NE(s.find("var[1024] = 258\n"), std::string::npos);  // the blade kept, nothing bought
}

// A window as a frame picture shows it: the outer rectangle of its frame (the sample's
// frame pieces where the screen puts them) and its text cell on the screen.
struct Rect {
  int x, y, w, h;
  bool has(int px, int py, int inset = 0) const {
    return px >= x + inset && py >= y + inset && px < x + w - inset && py < y + h - inset;
  }
};
struct WindowText {
  long inside = 0, outside = 0;  // text pixels inside the frame's borders, and elsewhere in the cell
  int right = -1;                // the rightmost text pixel's column
};
// The text pixels of a window: its white, its grey and their shadow (the frames are
// navy with white and light lines at their edges, the field green, brown and bright),
// leaving out the frame's border and the windows over it.
WindowText windowText(const std::string& png, Rect frame, Rect cell, const std::vector<Rect>& over) {
  WindowText t;
  plat::PngImage img;
  if (!plat::readPng(png, img, nullptr)) return t;
  for (int y = std::min(frame.y, cell.y); y < std::max(frame.y + frame.h, cell.y + cell.h) && y < img.height; y++)
    for (int x = std::min(frame.x, cell.x); x < std::max(frame.x + frame.w, cell.x + cell.w) && x < img.width; x++) {
      if (std::any_of(over.begin(), over.end(), [&](const Rect& r) { return r.has(x, y); })) continue;
      const uint8_t* p = &img.rgb[(size_t(y) * size_t(img.width) + size_t(x)) * 3];
      bool grey = p[0] == p[1] && p[1] == p[2];
      if (!grey || !(p[0] == 255 || (p[0] > 0 && p[0] < 24) || (p[0] >= 100 && p[0] < 160))) continue;
      if (frame.has(x, y, 3)) {
        t.inside++;
        t.right = std::max(t.right, x);
      } else if (cell.has(x, y) && !frame.has(x, y)) {
        t.outside++;
      }
    }
  return t;
}

// The sample's windows hold their texts whole: the main menu, the status screen (its LV
// and GOLD columns), the options and every row's help, the merchant's greeting, and in
// the trade grid the price window (所持金, 差額) and the item information of the Axe for
// sale. No text pixel lies in a cell outside its frame, every line ends short of its
// cell's right edge, where a longer one would be cut, and the numbers that end the
// status and money lines are drawn.
TEST_F(Sample, TheMenuStatusOptionsAndShopTextsSitInTheirWindows) {
  struct Shot {
    const char* what;
    int frame;
    Rect frame_, cell;
    std::vector<Rect> over;
    bool numbersAtRight = false;  // its lines end in numbers past the middle of the cell
  };
  // Screen places as the windows give them; the picture shows the screen 16 px in.
  auto at = [](int x, int y, int w, int h) { return Rect{x + 16, y + 16, w, h}; };
  const Rect menuFrame = at(8, 8, 176, 168), menuCell = at(24, 24, 144, 136);
  const Rect statusFrame = at(144, 16, 416, 224), statusCell = at(160, 32, 384, 176);
  const Rect optionsFrame = at(64, 112, 256, 224), optionsCell = at(80, 128, 384, 176);
  const Rect helpFrame = at(64, 320, 256, 128), helpCell = at(80, 336, 320, 144);
  const Rect lowerFrame = at(80, 300, 512, 148), lowerCell = at(96, 316, 448, 112);
  const Rect priceFrame = at(416, 224, 176, 96), priceCell = at(432, 240, 144, 64);
  const Rect infoFrame = at(416, 304, 176, 128), infoCell = at(432, 320, 144, 96);
  const Rect gridFrame = at(16, 16, 576, 224);
  // Enter opens the main menu, Z the status screen; a second run goes down twice to the
  // options and down through their eight rows; a third walks to the merchant, talks
  // through the greeting into the trade grid and moves to the Axe.
  std::string status = "60 +RETURN\n62 -RETURN\n80 +Z\n82 -Z\n";
  std::string options = "60 +RETURN\n62 -RETURN\n80 +DOWN\n82 -DOWN\n90 +DOWN\n92 -DOWN\n100 +Z\n102 -Z\n";
  for (int row = 1; row < 8; row++)
    options += std::to_string(110 + 20 * row) + " +DOWN\n" + std::to_string(112 + 20 * row) + " -DOWN\n";
  std::string shop = "30 +DOWN\n52 -DOWN\n60 +Z\n62 -Z\n120 +Z\n122 -Z\n160 +Z\n162 -Z\n200 +Z\n202 -Z\n"
                     "230 +DOWN\n232 -DOWN\n250 +DOWN\n252 -DOWN\n300 +RIGHT\n302 -RIGHT\n";
  struct Run {
    const char* name;
    std::string keys;
    int frames;
    std::vector<Shot> shots;
  };
  std::vector<Run> runs = {
      {"status", status, 140, {{"main menu", 75, menuFrame, menuCell, {}}, {"status", 140, statusFrame, statusCell, {}, true}}},
      {"options", options, 270, {{"options", 125, optionsFrame, optionsCell, {}}}},
      {"shop", shop, 330,
       {{"greeting", 100, lowerFrame, lowerCell, {}},
        {"price window", 329, priceFrame, priceCell, {gridFrame, infoFrame}, true},
        {"item information", 329, infoFrame, infoCell, {}}}}};
  for (int row = 0; row < 8; row++)
    runs[1].shots.push_back({"options help", 125 + 20 * row, helpFrame, helpCell, {}});
  for (const Run& run : runs) {
    std::string s, t, shots = sb.scratch() + "/" + run.name;
    play("--start-mode 11 --frames " + std::to_string(run.frames) + " --frames-out '" + shots + "'", run.keys, &s, &t);
    for (const Shot& shot : run.shots) {
      SCOPED_TRACE(std::string(shot.what) + " at frame " + std::to_string(shot.frame));
      char name[32];
      std::snprintf(name, sizeof name, "/frame%06d.png", shot.frame);
      WindowText w = windowText(shots + name, shot.frame_, shot.cell, shot.over);
      EXPECT_GT(w.inside, 100);
      EXPECT_EQ(w.outside, 0);
      EXPECT_LT(w.right, shot.cell.x + shot.cell.w - 2);
      if (shot.numbersAtRight) {
        EXPECT_GT(w.right, shot.cell.x + shot.cell.w / 2);
      }
    }
  }
}

// The chest north of the start opens once on Z: its flag set, its picture open and its
// window shown; closed again, Z at the open chest shows nothing more.
TEST_F(Sample, TheChestOpensOnce) {
  std::string s, t;
  play("--start-mode 11 --frames 230", "5 +UP\n60 -UP\n70 +Z\n73 -Z\n90 +Z\n150 -Z\n160 +Z\n163 -Z\n200 +Z\n203 -Z\n", &s,
       &t);
  size_t open = t.find("chr=0x00310000"), shut = t.find("pass 165\n");
  EXPECT_LT(t.find("pass 70\n"), open);
  EXPECT_LT(open, shut);
  EXPECT_EQ(t.find("chr=0x00310000", shut), std::string::npos);
  EXPECT_NE(s.find("flag[100]\n"), std::string::npos);
  EXPECT_NE(s.find("kind=0x30030000 chr=0x00100202"), std::string::npos) << s;
  EXPECT_NE(s.find("actFreezeMask = 0\n"), std::string::npos);
}

// The record stone west of the start saves: Z facing it, its window, "Save", slot 0 and
// "はい" write the slot with the stone's place name. A new game then loads it at the
// same stone ("Load", slot 0, "はい") and goes on with the saved game.
TEST_F(Sample, TheRecordStoneSavesAndANewGameContinuesFromItsSlot) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  std::filesystem::create_directories(sb.driveC() + "/SAVE");
  // Turn to the stone, Z; Z through its window; the choice (down once: "Save", twice:
  // "Load") with Z; slot 0 with Z; down to "はい" and Z.
  auto track = [](int downs) {
    std::string t = "5 +LEFT\n12 -LEFT\n20 +Z\n23 -Z\n40 +Z\n100 -Z\n110 +Z\n113 -Z\n";
    for (int i = 0; i < downs; i++) t += std::to_string(130 + 10 * i) + " +DOWN\n" + std::to_string(133 + 10 * i) + " -DOWN\n";
    return t + "150 +Z\n153 -Z\n180 +Z\n183 -Z\n190 +DOWN\n193 -DOWN\n200 +Z\n203 -Z\n";
  };
  std::string s, t;
  play("--start-mode 11 --frames 240", track(1), &s, &t);
  std::string slot;
  ASSERT_TRUE(plat::readHostFile(sb.driveC() + "/SAVE/save0.sav", slot)) << s;
  EXPECT_NE(s.find("actFreezeMask = 0\n"), std::string::npos);
  // The place name in the game's variables from 257 on, as the slot keeps it.
  const char name[12] = {'F', 'e', 'r', 'n', 'e', 'l', ' ', 'g', 'r', 'e', 'e', 'n'};
  std::string place;
  for (int k = 0; k < 3; k++) {
    int32_t v = int32_t(uint32_t(uint8_t(name[4 * k])) | uint32_t(uint8_t(name[4 * k + 1])) << 8 |
                        uint32_t(uint8_t(name[4 * k + 2])) << 16 | uint32_t(uint8_t(name[4 * k + 3])) << 24);
    place += "var[" + std::to_string(257 + k) + "] = " + std::to_string(v) + "\n";
  }
  EXPECT_NE(s.find(place), std::string::npos) << s;
  // A new game has no place name until it loads the slot at the stone.
  play("--start-mode 11 --frames 20", "", &s, &t);
  EXPECT_EQ(s.find("var[257]"), std::string::npos);
  play("--start-mode 11 --frames 260", track(2), &s, &t);
  EXPECT_NE(s.find(place), std::string::npos) << s;
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos);
  EXPECT_NE(s.find("actor 2 0 kind=0x00010100"), std::string::npos);
}

// The share (0-1) of a frame picture's pixels that are like the reference's, and of
// its commonest colour; {-1, -1} when either cannot be read.
struct Likeness {
  double same = -1, commonest = -1;
};
Likeness likeness(const std::string& png, const std::string& reference) {
  plat::PngImage a, b;
  if (!plat::readPng(png, a, nullptr) || !plat::readPng(reference, b, nullptr) || a.rgb.size() != b.rgb.size())
    return {};
  size_t n = a.rgb.size() / 3, same = 0;
  std::map<uint32_t, size_t> colours;
  for (size_t i = 0; i < n; i++) {
    const uint8_t* p = &a.rgb[3 * i];
    same += std::equal(p, p + 3, &b.rgb[3 * i]);
    colours[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]]++;
  }
  size_t most = 0;
  for (const auto& c : colours) most = std::max(most, c.second);
  return {double(same) / double(n), double(most) / double(n)};
}

// A save at the record stone loaded on each path a player takes shows the saved field:
// the stone's own "Load", the title's LOAD and then the main menu's ロード in that game,
// and the main menu's ロード in a new game. The title's load closes the title's screen
// wipe over the field, which the field opens again; every later load the same.
TEST_F(Sample, EveryLoadOfASaveShowsTheSavedField) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  std::filesystem::create_directories(sb.driveC() + "/SAVE");
  const std::string stone = "5 +LEFT\n12 -LEFT\n20 +Z\n23 -Z\n40 +Z\n100 -Z\n110 +Z\n113 -Z\n130 +DOWN\n133 -DOWN\n";
  // Slot 0, then "はい" in the confirmation, from frame f on.
  auto slotYes = [](int f) {
    return std::to_string(f) + " +Z\n" + std::to_string(f + 3) + " -Z\n" + std::to_string(f + 10) + " +DOWN\n" +
           std::to_string(f + 13) + " -DOWN\n" + std::to_string(f + 20) + " +Z\n" + std::to_string(f + 23) + " -Z\n";
  };
  // The main menu (Enter), up to ロード, Z, slot 0 and "はい", from frame f on.
  auto menuLoad = [&](int f) {
    return std::to_string(f) + " +RETURN\n" + std::to_string(f + 3) + " -RETURN\n" + std::to_string(f + 20) + " +UP\n" +
           std::to_string(f + 23) + " -UP\n" + std::to_string(f + 40) + " +Z\n" + std::to_string(f + 43) + " -Z\n" +
           slotYes(f + 70);
  };
  std::string s, t;
  play("--start-mode 11 --frames 240", stone + "150 +Z\n153 -Z\n" + slotYes(180), &s, &t);
  ASSERT_TRUE(std::filesystem::exists(sb.driveC() + "/SAVE/save0.sav"));

  // The stone's "Load" (down twice in its choice): the reference picture of the field.
  std::string ref = sb.scratch() + "/stone";
  play("--start-mode 11 --frames 280 --frames-out '" + ref + "'", stone + "140 +DOWN\n143 -DOWN\n150 +Z\n153 -Z\n" + slotYes(180),
       &s, &t);
  const std::string reference = ref + "/frame000280.png";
  EXPECT_LT(likeness(reference, reference).commonest, 0.8);
  const struct {
    const char* what;
    std::string args, keys;
    std::vector<std::pair<int, int>> loads;  // the frame of "はい", and one well after the load
  } kPaths[] = {
      // Past the logo, the prologue and the build-up; LOAD; later the main menu's.
      {"title LOAD, then the main menu's", "--start-mode 10 --frames 830",
       "100 +Z\n103 -Z\n160 +Z\n163 -Z\n330 +Z\n333 -Z\n390 +Z\n393 -Z\n" + slotYes(450) + menuLoad(650),
       {{470, 640}, {740, 830}}},
      {"the main menu's after a new game", "--start-mode 11 --frames 200", menuLoad(30), {{120, 200}}},
  };
  for (const auto& p : kPaths) {
    SCOPED_TRACE(p.what);
    std::string shots = sb.scratch() + "/path";
    std::filesystem::remove_all(shots);
    play(p.args + " --frames-out '" + shots + "'", p.keys, &s, &t);
    EXPECT_NE(s.find("gmLoadChoice = 0\n"), std::string::npos);
    auto at = [&](int f) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame%06d.png", f);
      return likeness(shots + name, reference);
    };
    for (auto [yes, after] : p.loads) {
      // The load took place: the screen went dark (or under the wipe) on its way...
      double closed = 0;
      for (int f = yes; f < yes + 40; f++) closed = std::max(closed, at(f).commonest);
      EXPECT_GT(closed, 0.95) << "load at " << yes;
      // ...and shows the field again.
      Likeness l = at(after);
      EXPECT_LT(l.commonest, 0.8) << "frame " << after;
      EXPECT_GT(l.same, 0.9) << "frame " << after;
    }
  }
}

// The pixels of a rectangle of two frame pictures that differ; the box around them
// in *where when given; -1 when either cannot be read.
long differing(const std::string& a, const std::string& b, Rect r, Rect* where = nullptr) {
  plat::PngImage x, y;
  if (!plat::readPng(a, x, nullptr) || !plat::readPng(b, y, nullptr) || x.rgb.size() != y.rgb.size()) return -1;
  long n = 0;
  int x0 = x.width, y0 = x.height, x1 = -1, y1 = -1;
  for (int py = std::max(r.y, 0); py < std::min(r.y + r.h, x.height); py++)
    for (int px = std::max(r.x, 0); px < std::min(r.x + r.w, x.width); px++) {
      size_t i = (size_t(py) * size_t(x.width) + size_t(px)) * 3;
      if (std::equal(&x.rgb[i], &x.rgb[i] + 3, &y.rgb[i])) continue;
      n++;
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
  if (where) *where = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return n;
}

// X in the ring menu throws the chosen thing away, as C does not: after the chest's 30
// gold, with the gold in front of the ring (its information "30 GOLD"), C closes the
// ring and keeps it; X drops a coin at the hero's feet and the status shows no gold,
// the ring only the blade; stepping onto the coin takes the gold back, and the status
// and the ring show it as before.
TEST_F(Sample, XInTheRingThrowsTheGoldToTheGroundWhereItCanBeTakenAgain) {
  // The chest north of the start, its window, a turn to face south; the ring with the
  // gold turned to the front.
  const std::string chest = "5 +UP\n60 -UP\n70 +Z\n73 -Z\n90 +Z\n150 -Z\n160 +Z\n163 -Z\n170 +DOWN\n172 -DOWN\n"
                            "200 +C\n203 -C\n230 +RIGHT\n232 -RIGHT\n";
  // The ring again with its next entry in front (shown at 395), closed; the status.
  const std::string ringAndStatus = "340 +C\n343 -C\n370 +RIGHT\n372 -RIGHT\n400 +C\n403 -C\n"
                                    "430 +RETURN\n433 -RETURN\n450 +Z\n453 -Z\n";
  const struct {
    const char* name;
    std::string keys;
  } kRuns[] = {
      {"kept", chest + "260 +C\n263 -C\n" + ringAndStatus},
      {"taken again", chest + "260 +X\n263 -X\n300 +DOWN\n315 -DOWN\n" + ringAndStatus},
      {"left", chest + "260 +X\n263 -X\n" + ringAndStatus},
  };
  std::map<std::string, std::string> shots, states;
  for (const auto& r : kRuns) {
    std::string s, t;
    shots[r.name] = sb.scratch() + "/" + r.name;
    play("--start-mode 11 --frames 490 --frames-out '" + shots[r.name] + "'", r.keys, &s, &t);
    states[r.name] = s;
  }
  auto frame = [&](const char* run, int f) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", f);
    return shots[run] + name;
  };
  // The gold record's amount (bag record 1) as the runs end.
  EXPECT_NE(states["kept"].find("var[1039] = 30\n"), std::string::npos) << states["kept"];
  EXPECT_NE(states["taken again"].find("var[1039] = 30\n"), std::string::npos) << states["taken again"];
  EXPECT_EQ(states["left"].find("var[1039]"), std::string::npos) << states["left"];
  EXPECT_NE(states["left"].find("chr=0x00230009"), std::string::npos);  // the coin still lies there

  // The field after the throw differs from the kept run's only by the coin below the hero
  // (on the screen at 192, 255; the picture shows the screen 16 px in).
  Rect coin{};
  EXPECT_GT(differing(frame("kept", 300), frame("left", 300), {0, 0, 640, 480}, &coin), 50);
  EXPECT_GE(coin.x, 192 + 16 - 20);
  EXPECT_LE(coin.x + coin.w, 192 + 16 + 20);
  EXPECT_GE(coin.y, 255 + 16);
  EXPECT_LE(coin.y + coin.h, 255 + 16 + 40);

  // The ring's information window (432, 320): the gold, then the gold taken again, or
  // the blade alone.
  const Rect info{448, 336, 144, 96};
  EXPECT_EQ(differing(frame("kept", 255), frame("taken again", 395), info), 0);
  EXPECT_GT(differing(frame("kept", 255), frame("left", 395), info), 50);
  // The status screen's GOLD figure (the right of its second line).
  const Rect gold{176 + 256, 48 + 20, 128, 24};
  EXPECT_EQ(differing(frame("kept", 490), frame("taken again", 490), gold), 0);
  EXPECT_GT(differing(frame("kept", 490), frame("left", 490), gold), 20);
}

// The main menu's 持物整理 opens the arrange grid at (16, 16): its frame ends where the
// trade grid's does, inside the field with its right border drawn, and leaves the
// field beside it as it was.
TEST_F(Sample, TheArrangeWindowLiesWholeInsideTheField) {
  std::string s, t, shots = sb.scratch() + "/arrange";
  play("--start-mode 11 --frames 100 --frames-out '" + shots + "'", "30 +RETURN\n33 -RETURN\n50 +DOWN\n53 -DOWN\n70 +Z\n73 -Z\n",
       &s, &t);
  EXPECT_NE(s.find("chr=0x00310031"), std::string::npos) << "the grid's right piece (cel 49)";
  plat::PngImage img;
  ASSERT_TRUE(plat::readPng(shots + "/frame000100.png", img, nullptr));
  // The frame's rows 16-144 on the screen, 32-160 in the picture; its right border is
  // the white column of screen x 591 (the grid's 16 px margin from the field's edge).
  auto white = [&](int x) {
    int n = 0;
    for (int y = 36; y < 156; y++) {
      const uint8_t* p = &img.rgb[(size_t(y) * size_t(img.width) + size_t(x)) * 3];
      n += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    return n;
  };
  EXPECT_EQ(white(16 + 16), 120) << "left border";
  EXPECT_EQ(white(16 + 591), 120) << "right border";
  EXPECT_EQ(differing(shots + "/frame000020.png", shots + "/frame000100.png", {16 + 592, 16, 16, 160}), 0);
}

// A walk as a person keys it: each step holds its keys ("UP", "DOWN+LEFT", ...) for its
// frames, or with taps > 0 holds them (none: "") while Z is tapped that often, 15 frames
// apart; a frame of nothing between steps. The track and the frame it ends on.
struct Step {
  const char* keys;
  int frames, taps;
};
std::pair<std::string, int> walkTrack(const std::vector<Step>& steps) {
  std::string t;
  int f = 5;
  auto line = [&](int at, char sign, const std::string& keys) {
    if (keys.empty()) return;
    t += std::to_string(at);
    for (size_t a = 0, b; a < keys.size(); a = b + 1) {
      b = std::min(keys.find('+', a), keys.size());
      t += std::string(" ") + sign + keys.substr(a, b - a);
    }
    t += "\n";
  };
  for (const Step& s : steps) {
    line(f, '+', s.keys);
    for (int i = 0; i < s.taps; i++, f += 15) line(f, '+', "Z"), line(f + 3, '-', "Z");
    f += s.taps ? 0 : s.frames;
    line(f, '-', s.keys);
    f++;
  }
  return {t, f};
}

// A new hero as a player walks it: up to the path and east to the first Hopper, three
// blows facing it as it comes, then the pumpkins south of it, south-west and by the
// west ledge, and back to the villager: Z talks, Z shows the text, Z closes. The
// Hopper falls, the hero keeps nearly all its HP, and the villager pays the reward.
TEST_F(Sample, ANewHeroFightsTheFirstHopperAndEarnsTheVillagersReward) {
  auto [keys, end] = walkTrack({{"UP", 16, 0},     {"RIGHT", 158, 0}, {"DOWN", 0, 6},    {"DOWN", 95, 0},
                                {"LEFT", 37, 0},   {"UP", 38, 0},     {"LEFT", 51, 0},   {"UP", 127, 0},
                                {"LEFT", 102, 0},  {"RIGHT", 51, 0},  {"DOWN", 60, 0},   {"", 0, 1},
                                {"Z", 60, 0},      {"", 0, 1},        {"Z", 60, 0},      {"", 0, 1}});
  std::string s, t;
  play("--start-mode 11 --frames " + std::to_string(end + 30), keys, &s, &t);
  EXPECT_NE(s.find("var[54] = 1\n"), std::string::npos) << s;  // one kill
  size_t hp = s.find("var[22] = ");
  ASSERT_NE(hp, std::string::npos) << s;
  EXPECT_GE(std::stoi(s.substr(hp + 10)), 45);
  int pumpkins = 0;
  for (int f = 256; f < 261; f++) pumpkins += s.find("flag[" + std::to_string(f) + "]\n") != std::string::npos;
  EXPECT_EQ(pumpkins, 3);
  EXPECT_NE(s.find("flag[101]\n"), std::string::npos) << s;  // the reward paid
  EXPECT_NE(s.find("var[1032] = 2304\n"), std::string::npos);  // a gold record after the blade
  EXPECT_NE(s.find("var[1039] = 105\n"), std::string::npos);  // the Hopper's 5 and the reward's 100
}

// Walking the east meadow for over three minutes, turning every few steps and swinging at
// what comes, the hero is still on its feet.
TEST_F(Sample, AHeroWanderingAndFightingLivesThroughTheVillageForMinutes) {
  std::vector<Step> steps = {{"UP", 16, 0}, {"RIGHT", 158, 0}, {"DOWN", 0, 6}};
  static const Step kRound[] = {{"RIGHT", 80, 0}, {"DOWN", 80, 0}, {"RIGHT", 80, 0}, {"UP", 80, 0},
                                 {"LEFT", 80, 0},  {"DOWN", 120, 0}, {"LEFT", 80, 0}, {"UP", 120, 0}};
  for (int round = 0; round < 12; round++)
    for (const Step& walk : kRound) {
      steps.push_back(walk);
      steps.push_back({walk.keys, 0, 3});
    }
  auto [keys, end] = walkTrack(steps);
  ASSERT_GT(end, 3 * 60 * 60);
  std::string s, t;
  play("--start-mode 11 --frames " + std::to_string(end), keys, &s, &t);
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos) << s;
  size_t hp = s.find("var[22] = ");
  ASSERT_NE(hp, std::string::npos) << s;
  EXPECT_GT(std::stoi(s.substr(hp + 10)), 20);
  EXPECT_NE(s.find("actor 2 0 kind=0x00010100"), std::string::npos);
}

TEST_F(Program, FramesEndARunInAModeThatDrawsNothing) {
  // A script may set a mode number the game has no frame for; the run still ends.
  std::string state = sb.scratch() + "/state.txt";
  Outcome r = fernel2("--headless --start-mode 50 --frames 30 --state-out '" + state + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string s;
  ASSERT_TRUE(plat::readHostFile(state, s));
  EXPECT_NE(s.find("gmMode = 50\n"), std::string::npos) << s.substr(0, 200);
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

// A stalled frame makes the pacing catch up with logic-only frames while the skip
// counter stays below the draw-skip limit of "system.sav" (four in a row at the default
// 5, none at 1, "OFF"), then draws; the pictures are the drawn frames only.
TEST_F(Program, AStalledFrameIsCaughtUpWithLogicOnlyFramesUpToTheSkipLimit) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  const struct {
    int stall, skipLimit;
    std::vector<int> logicOnly;  // the passes marked
  } kCases[] = {{35, 5, {22}},   {100, 5, {22, 23, 24, 25}}, {1000, 5, {22, 23, 24, 25}},
                {10, 5, {}},     {1000, 3, {22, 23}},       {1000, 1, {}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.stall) + " ms, limit " + std::to_string(c.skipLimit));
    SavFile sys = SAVWnew(SavKind::System);
    sys.words[0] = sys.words[1] = 127, sys.words[2] = uint32_t(c.skipLimit), sys.words[3] = 2;
    std::vector<uint8_t> b = SAVWbuild(sys);
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/SAVE/system.sav", std::string(b.begin(), b.end())));
    std::string out = sb.scratch() + "/stall" + std::to_string(c.stall) + "-" + std::to_string(c.skipLimit);
    std::string trace = out + ".txt", t;
    // Input scan 20 is the 21st pass's (the new game's set-up frame scans nothing).
    ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/stall.txt", "20 stall=" + std::to_string(c.stall) + "\n"));
    Outcome r = fernel2("--headless --start-mode 11 --frames 40 --input '" + sb.scratch() + "/stall.txt' --trace '" +
                        trace + "' --frames-out '" + out + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(plat::readHostFile(trace, t));
    std::vector<int> marked;
    int passes = 0;
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("pass ", 0) != 0) continue;
      passes++;
      if (line.find(" logic-only") != std::string::npos) marked.push_back(std::atoi(line.c_str() + 5));
    }
    EXPECT_EQ(passes, 39);
    EXPECT_EQ(marked, c.logicOnly);
    // The start-up's cleared screen and every frame but the logic-only ones.
    EXPECT_EQ(framesIn(out), 41u - c.logicOnly.size());
  }
}

// The whole-pixel x of the first "pos=" after `key` in text, or -1.
long posX(const std::string& text, const std::string& key, size_t from = 0) {
  size_t at = text.find(key, from);
  if (at == std::string::npos || (at = text.find("pos=", at)) == std::string::npos) return -1;
  return std::stol(text.substr(at + 4));
}

TEST_F(Program, ANewGameWalksThePlayerAcrossTheScrollingMap) {
  std::string out = sb.scratch() + "/walk", state = sb.scratch() + "/state.txt", trace = sb.scratch() + "/trace.txt";
  // The speed is set on a frame without a direction; then right is held.
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/walk.txt", "5 +RIGHT\n"));
  Outcome r = fernel2("--headless --start-mode 11 --frames 120 --input '" + sb.scratch() + "/walk.txt' --frames-out '" +
                      out + "' --state-out '" + state + "' --trace '" + trace + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  // The start-up's cleared screen, then one picture a game frame.
  EXPECT_EQ(framesIn(out), 121u);
  std::string s, t;
  ASSERT_TRUE(plat::readHostFile(state, s));
  ASSERT_TRUE(plat::readHostFile(trace, t));
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("var[20] = 50\n"), std::string::npos);  // a new game's maximum HP
  // The player walked from tile 5 across the map and the view followed it.
  long x = posX(s, "actor 2 0 kind=0x00010100");
  EXPECT_GT(x, 400);
  size_t scroll = s.find("scroll = ");
  ASSERT_NE(scroll, std::string::npos);
  // Centred on where the player stood when the camera ran, a step before its last.
  EXPECT_NEAR(std::stol(s.substr(scroll + 9)), x - 304, 3) << s.substr(scroll, 30);
  // The trace numbers every pass; the player stands on the first ones, then walks right.
  EXPECT_EQ(t.find("pass 1\nactor 0 0 kind=0x0FFFFFFF"), 0u) << t.substr(0, 200);
  long prev = 0, passes = 0;
  for (size_t at = t.find("pass "); at != std::string::npos; at = t.find("pass ", at + 1)) {
    long px = posX(t, "kind=0x00010100", at);
    if (px >= 0) {
      EXPECT_GE(px, prev) << t.substr(at, 10);
    }
    prev = std::max(prev, px);
    passes++;
  }
  EXPECT_GT(passes, 100);
  EXPECT_EQ(prev, x);
}

// The texts of the fixture disc's map as script labels.
const std::string kMapLabels = std::string("\n") + FIELD_MAP_LABELS;
// The start of a field script: the map, the player at tile (5, 15) facing right, the
// camera following; and the end that idles.
const std::string kFieldStart = "label 0\nend\nlabel 1\nloadMap l0 l1 none none none ts\nplacePlayer 5 15 0 1\ncamera 0 0 0 0\n";
const std::string kIdle = "label idle\nwait 60\ngoto idle\n";

// The script hands the player a sword into hand 0; Z swings it.
TEST_F(Program, ASwordEquippedByScriptSwingsOnZ) {
  FieldDiscOptions o;
  o.script = R"(label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 5 15 0 1
camera 0 0 0 0
itemQuery 5 0x102
setvar 16 0
label idle
wait 60
goto idle
)" + kMapLabels;
  o.items = std::string(FIELD_DEFAULT_ITEMS) + "fixed 0x102 icon=1 attack=30 maxdur=100 dur=100 wait=20 name=Blade\n";
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  std::string trace = sb.scratch() + "/swing.txt";
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/z.txt", "30 +Z\n34 -Z\n"));
  Outcome r = fernel2("--headless --start-mode 11 --frames 60 --input '" + sb.scratch() + "/z.txt' --trace '" + trace + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string t;
  ASSERT_TRUE(plat::readHostFile(trace, t));
  // The first swing facing right: cel 0 x 4 + 1 of the weapon-effect sheet.
  EXPECT_NE(t.find("chr=0x00220001"), std::string::npos) << t.substr(0, 400);
}

// A scene of two scripts: the first hands out gold and a sword and names it, then
// changes to the second, which loads the map again, puts the player in a trigger box,
// takes the sword back and changes the mode.
TEST_F(Program, AScriptedSceneChangesTheMapTriggersAndTakesItemsBack) {
  const std::string first = R"(label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 5 15 0 1
camera 0 0 0 0
addGold 0 500
itemQuery 5 0x101
itemQuery 1 0x101
get r1 own 36
put r1 var 300
setword 157 4 0x101
itemName 0
changeScript next
label next
.text "scene2.sq"
)" + kMapLabels;
  const std::string second = R"(label 0
end
label 1
loadMapRedraw l0 l1 none none none ts
setvar 301 1
label look
triggerBox 8 15 0 1 1 inside
wait 1
goto look
label inside
setvar 303 1
itemQuery 8 0x101
itemQuery 1 0x101
get r1 own 36
put r1 var 302
setMode 8 11
label idle
wait 60
goto idle
)" + kMapLabels;
  FieldDiscOptions o;
  o.script = first;
  o.items = std::string(FIELD_DEFAULT_ITEMS) + "fixed 0x900 icon=9 name=Gold\n";
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  const std::string src = sb.scratch() + "/scene2.txt";
  ASSERT_TRUE(plat::writeHostFile(src, second));
  std::string asmCmd = "'" + plat::programsDir() + "/disctool' sq asm '" + src + "' '" + disc + "/Fernel2/seq/scene2.sq'";
  ASSERT_EQ(std::system(asmCmd.c_str()), 0);

  // The player walks right from tile 5 into the box at tile 8 of its row.
  std::string state = sb.scratch() + "/scene.txt";
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/walk.txt", "5 +RIGHT\n"));
  Outcome r = fernel2("--headless --start-mode 11 --frames 90 --input '" + sb.scratch() + "/walk.txt' --state-out '" +
                      state + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string s;
  ASSERT_TRUE(plat::readHostFile(state, s));
  EXPECT_NE(s.find("var[300] = 1\n"), std::string::npos) << s;  // the sword was handed out
  EXPECT_NE(s.find("var[301] = 1\n"), std::string::npos);        // the second script ran
  EXPECT_NE(s.find("var[303] = 1\n"), std::string::npos);        // the player walked into the box
  EXPECT_EQ(s.find("var[302]"), std::string::npos);              // and it took the sword back: 0
  EXPECT_NE(s.find("var[1024] = 2304\n"), std::string::npos);    // the gold stays
  EXPECT_NE(s.find("var[1031] = 500\n"), std::string::npos);
  EXPECT_NE(s.find("cmdText = \"Sword\"\n"), std::string::npos);
  // The mode changed to the ending (still an empty scene: it goes back to the field)
  // with the new game to follow it.
  EXPECT_NE(s.find("gmNextMode = 11\n"), std::string::npos);
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos);
}

TEST_F(Program, AScriptedSceneSteersAFigureMarksFlagsAndPausesTheGame) {
  FieldDiscOptions o;
  o.script = R"(label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 5 15 0 1
camera 0 0 0 0
spawnHeroFigure 8 15 0 0 fig
mapRecord 0 2
playerControl 16 7
mapRecord 9 0
flagItem 5 0
flagItem 4 0
objectControl 1 0
get r1 own 36
put r1 var 300
wait 40
freezeGroups 4
pauseFrames 1000
label idle
wait 60
goto idle
label fig
walkTo 300 480
setvar 310 1
label figIdle
wait 60
goto figIdle
)" + kMapLabels;
  std::string s = fieldState(o, 90);
  ASSERT_FALSE(s.empty());
  EXPECT_NE(s.find("var[159] = 2\n"), std::string::npos) << s;  // the map record chosen
  EXPECT_NE(s.find("flag[551]\n"), std::string::npos);          // its flag 7 set
  EXPECT_NE(s.find("flag[263]\n"), std::string::npos);          // flag item 7 set
  EXPECT_NE(s.find("var[300] = 1\n"), std::string::npos);       // and counted
  EXPECT_NE(s.find("cmdText = \"00:00:01\"\n"), std::string::npos);
  EXPECT_NE(s.find("var[310] = 1\n"), std::string::npos);       // the figure arrived
  EXPECT_NEAR(posX(s, "kind=0x00000200"), 300, 1);  // within a pixel counts as there
  EXPECT_NE(s.find("actPaused = 1\n"), std::string::npos);     // the pause holds
  EXPECT_NE(s.find("actFreezeMask = 4\n"), std::string::npos);
}

// A folder where "system.sav" goes takes none of the settings' writes, at the start-up
// or from the options (the music one step down, Z): standard error names it once, and
// the game goes on with its settings.
TEST_F(Program, AFolderInPlaceOfTheSettingsFileIsNamed) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  std::string folder = sb.driveC() + "/SAVE/system.sav";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/options.txt",
                                  "30 +RETURN\n33 -RETURN\n50 +DOWN\n53 -DOWN\n60 +DOWN\n63 -DOWN\n70 +Z\n73 -Z\n"
                                  "90 +LEFT\n93 -LEFT\n110 +Z\n113 -Z\n"));
  std::string state = sb.scratch() + "/state.txt";
  Outcome r = fernel2("--headless --start-mode 11 --frames 130 --input '" + sb.scratch() + "/options.txt' --state-out '" +
                      state + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string line = "Fernel2: cannot use C:\\SAVE\\system.sav (" + folder + "): a folder, not a file\n";
  size_t at = r.err.find(line);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "told once";
  std::string s;
  ASSERT_TRUE(plat::readHostFile(state, s));
  EXPECT_NE(s.find("gmBgmVolume = 115\n"), std::string::npos) << s;  // the step down holds for the run
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(Program, AContinueOfAWrittenSlotRestoresItsVariables) {
  ASSERT_EQ(REGsetSavePath("FernelQuorra2nd", "C:\\SAVE"), 1);
  SavFile f = SAVWnew(SavKind::Slot);
  f.words[300] = 4321;
  f.words[20] = f.words[22] = 70;
  std::vector<uint8_t> b = SAVWbuild(f);
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/SAVE/save2.sav", std::string(b.begin(), b.end())));
  struct Case {
    const char* slot;
    const char* has;
    const char* lacks;
  } cases[] = {{"2", "actor 2 0 kind=0x00010100", "var[20] = 50\n"},
               // No such save: back to the title, with no player.
               {"3", "gmMode = 0\n", "kind=0x00010100"}};
  for (const Case& c : cases) {
    std::string state = sb.scratch() + "/continue.txt";
    Outcome r = fernel2(std::string("--headless --start-mode 12 --load-slot ") + c.slot + " --frames 5 --state-out '" + state + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    std::string s;
    ASSERT_TRUE(plat::readHostFile(state, s));
    EXPECT_NE(s.find(c.has), std::string::npos) << c.slot;
    EXPECT_EQ(s.find(c.lacks), std::string::npos) << c.slot;
    EXPECT_NE(s.find(std::string("gmLoadChoice = ") + c.slot), std::string::npos);
    EXPECT_EQ(s.find("var[300] = 4321\n") != std::string::npos, *c.slot == '2');
  }
}

TEST_F(Program, AScriptsFanPushesThePlayerIntoAnArrow) {
  FieldDiscOptions o;
  o.script = kFieldStart + "spawnWind 3 15 0 1 1 1 2 3 idle\nspawnArrow 12 15 0 3\n" + kIdle + kMapLabels;
  std::string s = fieldState(o, 60);
  ASSERT_FALSE(s.empty());
  EXPECT_GT(posX(s, "actor 2 0 kind=0x00010100"), 160);  // blown toward +x
  EXPECT_EQ(s.find("var[22] = 50\n"), std::string::npos) << s;  // the arrow took HP
  EXPECT_NE(s.find("var[22] = "), std::string::npos);
}

// The trace's lines of the enemy of spawn slot 0 (drawn from sheet 20), one a pass
// ("" for a pass without it).
std::vector<std::string> enemyLines(const std::string& trace) {
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("pass ", 0) == 0) out.emplace_back();
    else if (!out.empty() && line.find(" chr=0x0014") != std::string::npos) out.back() = line;
  }
  return out;
}
// The whole pixels of coordinate n of the line's key (pos=X,Y,Z: 0 x, 2 z).
long coord(const std::string& line, const std::string& key, int n) {
  size_t at = line.find(key + "=");
  for (at += key.size() + 1; n-- > 0;) at = line.find(',', at) + 1;
  return std::stol(line.substr(at));
}

// The pixels of the disc's enemy colour in a frame picture (-1 when it cannot be read).
long enemyPixels(const std::string& png) {
  plat::PngImage img;
  if (!plat::readPng(png, img, nullptr)) return -1;
  long n = 0;
  for (size_t i = 0; i + 2 < img.rgb.size(); i += 3) n += img.rgb[i] == 190 && img.rgb[i + 1] == 50 && img.rgb[i + 2] == 200;
  return n;
}

// An enemy spawned by the field script's own commands from the disc's data lives in
// the running game: a Hopper three tiles from the player wakes, hops at it and hurts it
// or holds it fast; a Thumper down the player's row charges it.
TEST_F(Program, AnEnemyOfTheFieldScriptWakesAndGoesForThePlayer) {
  struct Case {
    int32_t code;
    int x;
  } cases[] = {{0x0000, 8}, {0x0200, 12}};
  for (const Case& c : cases) {
    FieldDiscOptions o;
    o.enemy = c.code, o.enemyX = c.x;
    ASSERT_TRUE(FIELDwriteDisc(disc, o));
    std::string state = sb.scratch() + "/enemy.txt", trace = sb.scratch() + "/enemy-trace.txt", s, t;
    Outcome r = fernel2("--headless --start-mode 11 --frames 200 --state-out '" + state + "' --trace '" + trace + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(plat::readHostFile(state, s));
    ASSERT_TRUE(plat::readHostFile(trace, t));
    std::vector<std::string> lines = enemyLines(t);
    // Spawned on the script's first pass where the script put it, with the kind of its
    // statistics.
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) first++;
    ASSERT_LT(first, 3u) << c.code << "\n" << t.substr(0, 600);
    EXPECT_NEAR(coord(lines[first], "pos", 0), 32 * c.x, 2) << lines[first];
    EXPECT_NE(lines[first].find("0020000 chr="), std::string::npos) << lines[first];
    EXPECT_NE(s.find("var[85] = 1\n"), std::string::npos) << c.code;  // one live enemy
    // It left its place toward the player (x 160), off the ground at times.
    long nearest = 1 << 20, highest = 0;
    for (const std::string& l : lines)
      if (!l.empty()) nearest = std::min(nearest, coord(l, "pos", 0)), highest = std::max(highest, coord(l, "pos", 2));
    EXPECT_LT(nearest, 32 * c.x - 40) << c.code;
    EXPECT_EQ(highest > 16, c.code == 0x0000) << "only the Hopper hops: " << highest;
    // The player took its blow.
    EXPECT_EQ(s.find("var[22] = 50\n"), std::string::npos) << c.code << "\n" << s.substr(0, 400);
  }
}

// The player's sword fells the Hopper beside it with one swing: the kill is counted,
// the live enemies are none and the enemy, seen before, leaves the field.
TEST_F(Program, TheSwordOnZFellsTheEnemy) {
  FieldDiscOptions o;
  o.enemy = 0x0000, o.enemyX = 6;
  o.script = FIELDenemyScript(o);
  o.script.insert(o.script.find("label idle"), "itemQuery 5 0x102\nsetvar 16 0\n");
  o.items = std::string(FIELD_DEFAULT_ITEMS) + "fixed 0x102 icon=1 attack=30 maxdur=100 dur=100 wait=20 name=Blade\n";
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  std::string state = sb.scratch() + "/kill.txt", trace = sb.scratch() + "/kill-trace.txt", s, t;
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/z.txt", "10 +Z\n14 -Z\n"));
  std::string frames = sb.scratch() + "/kill-frames";
  Outcome r = fernel2("--headless --start-mode 11 --frames 60 --input '" + sb.scratch() + "/z.txt' --state-out '" +
                          state + "' --trace '" + trace + "' --frames-out '" + frames + "'",
                      "GP25_DEBUG=1");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err.find("Item Code Error"), std::string::npos) << "the disc's items have the kill's drops";
  ASSERT_TRUE(plat::readHostFile(state, s));
  ASSERT_TRUE(plat::readHostFile(trace, t));
  std::vector<std::string> lines = enemyLines(t);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
  EXPECT_NE(s.find("var[54] = 1\n"), std::string::npos) << s.substr(0, 600);  // one kill
  EXPECT_EQ(s.find("var[85] = "), std::string::npos);                         // none live
  EXPECT_EQ(s.find(" chr=0x0014"), std::string::npos);                        // gone
  EXPECT_GT(enemyPixels(frames + "/frame000005.png"), 300);
  EXPECT_EQ(enemyPixels(frames + "/frame000060.png"), 0);
}

// Enemies in five spawn slots at once, with their shots and effects, find every cel
// they draw on the disc's sheets.
TEST_F(Program, EnemiesOfFiveSlotsDrawOnlyCelsTheSheetsHave) {
  FieldDiscOptions o;
  const char* spawns = R"(spawnSlot 0 0 0x0320 enemy
spawnSlot 0 1 0x1000 enemy
spawnSlot 0 2 0x1020 enemy
spawnSlot 0 3 0x1500 enemy
spawnSlot 0 4 0x0000 enemy
spawnEnemy 0 9 15 0 0
spawnEnemy 1 12 6 0 0
spawnEnemy 2 12 24 0 0
spawnEnemy 3 24 15 0 0
spawnEnemy 4 5 12 0 0
)";
  o.script = kFieldStart + spawns + kIdle + kMapLabels + "label enemy\n.text \"enemy\"\n";
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  std::string trace = sb.scratch() + "/five.txt", t;
  Outcome r = fernel2("--headless --start-mode 11 --frames 300 --trace '" + trace + "'", "GP25_DEBUG=1");
  EXPECT_EQ(r.code, 1);
  ASSERT_TRUE(plat::readHostFile(trace, t));
  for (const char* sheet : {"chr=0x0014", "chr=0x0015", "chr=0x0016", "chr=0x0017", "chr=0x0018"})
    EXPECT_NE(t.find(sheet), std::string::npos) << sheet;
  EXPECT_EQ(r.err.find("Character No overflow"), std::string::npos)
      << r.err.substr(r.err.find("Character No overflow"), 200);
}

// The title as a person sees it: the maker logo whole, two prologue lines, OK to the
// title, OK past its build-up, OK on "new game", and the field.
TEST_F(Program, TheTitleRunsThroughThePrologueAndTheMenuIntoTheField) {
  std::string state = sb.scratch() + "/title.txt", trace = sb.scratch() + "/title-trace.txt";
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/keys.txt", "420 +Z\n423 -Z\n500 +Z\n503 -Z\n530 +Z\n533 -Z\n"));
  Outcome r = fernel2("--headless --start-mode 10 --frames 620 --input '" + sb.scratch() + "/keys.txt' --state-out '" +
                      state + "' --trace '" + trace + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string s, t;
  ASSERT_TRUE(plat::readHostFile(state, s));
  ASSERT_TRUE(plat::readHostFile(trace, t));
  // In order: the logo's last cel, the first two prologue lines, the menu's "cleared
  // saves" item, then the new game's player.
  size_t logo = t.find("chr=0x00130007"), line = t.find("chr=0x00120001 scr=320.0000,96.0000");
  size_t item = t.find("chr=0x0012001F"), player = t.find("kind=0x00010100");
  EXPECT_NE(logo, std::string::npos);
  EXPECT_LT(logo, line);
  EXPECT_LT(line, item);
  EXPECT_NE(item, std::string::npos);
  EXPECT_LT(item, player);
  EXPECT_NE(player, std::string::npos);
  EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("var[20] = 50\n"), std::string::npos);  // a new game's maximum HP
  EXPECT_NE(s.find("bltEnabled = 1\n"), std::string::npos);
  EXPECT_NE(s.find("gmSavedBlend = 1\n"), std::string::npos);
  EXPECT_NE(s.find("actor 2 0 kind=0x00010100"), std::string::npos);
}

// The opening and the ending straight from their modes on the fixture disc: every sheet
// they load is there, and their first text sprites show.
TEST_F(Program, TheOpeningAndTheEndingRunOnTheFixtureDisc) {
  const struct {
    int mode, frames;
    const char* text;  // the first text sprite's picture
  } kCases[] = {{7, 80, "chr=0x00140000"}, {8, 150, "chr=0x00110000"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    std::string state = sb.scratch() + "/scene.txt", trace = sb.scratch() + "/scene-trace.txt";
    Outcome r = fernel2("--headless --start-mode " + std::to_string(c.mode) + " --frames " + std::to_string(c.frames) +
                        " --state-out '" + state + "' --trace '" + trace + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("Cannot open file"), std::string::npos) << r.err;
    std::string s, t;
    ASSERT_TRUE(plat::readHostFile(state, s));
    ASSERT_TRUE(plat::readHostFile(trace, t));
    EXPECT_NE(s.find("gmMode = 0\n"), std::string::npos) << s;  // the scene's director still runs
    EXPECT_NE(t.find(c.text), std::string::npos);
  }
}

// A player whose HP a script takes away dies into the game over, whose screen comes up
// over the tunnel from the fixture disc's sheets.
TEST_F(Program, APlayerWithoutHpReachesTheGameOverScreen) {
  FieldDiscOptions o;
  o.script = kFieldStart + "setvar 22 0\n" + kIdle + kMapLabels;
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  std::string state = sb.scratch() + "/over.txt", trace = sb.scratch() + "/over-trace.txt";
  Outcome r = fernel2("--headless --start-mode 11 --frames 260 --state-out '" + state + "' --trace '" + trace + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err.find("Cannot open file"), std::string::npos) << r.err;
  std::string s, t;
  ASSERT_TRUE(plat::readHostFile(state, s));
  ASSERT_TRUE(plat::readHostFile(trace, t));
  EXPECT_NE(t.find("chr=0x00340000"), std::string::npos);  // the game-over picture
  EXPECT_EQ(s.find("kind=0x00010100"), std::string::npos);  // the field is gone
}

TEST_F(Program, WithoutTheVersionFileTheBoxEndsTheProgram) {
  std::filesystem::remove(disc + "/Fernel2/dat/version.dat");
  Outcome r = fernel2("--headless --frames 20");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Cannot open file 'dat\\version.dat'"), std::string::npos) << r.err;
}

// The music plays when a script's division by 0 ends the game through its box: the
// music's thread is stopped before the exit handlers destroy what it plays into
// (under the sanitizers a write into freed memory would end the run otherwise).
TEST_F(Program, AFatalBoxWhileTheMusicPlaysEndsTheProgramCleanly) {
  FieldDiscOptions o;
  o.script = FIELD_DEFAULT_SCRIPT;
  size_t idle = o.script.find("label idle");
  ASSERT_NE(idle, std::string::npos);
  o.script.insert(idle, "music 2 1\nwait 20\ncalc r0 1 div 0\n");
  ASSERT_TRUE(FIELDwriteDisc(disc, o));
  Outcome r = fernel2("--headless --start-mode 11 --frames 200");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("Division by 0"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST_F(Program, TheRealBackendRunsUnderAVirtualDisplay) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  Outcome r = fernel2("--windowed --frames 10",
                  "env -u GP25_BACKEND DISPLAY='" + x.name() + "' SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0");
  EXPECT_EQ(r.code, 1) << r.err;
}

// The real-window runs, without a window manager and under openbox.
struct ProgramInWindow : Program, ::testing::WithParamInterface<bool> {};

// In a real window: a quick tap of F9 (down and up at once, between two of the game's input
// scans) starts the quit fade and the game ends by itself.
TEST_P(ProgramInWindow, TakesAQuickKeyTap) {
  plat::XDisplay x(GetParam());
  GP25_START_XVFB(x);
  plat::DisplayProgram p(x.name(), "env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + plat::programsDir() +
                                       "/Fernel2' --windowed --prefix '" + sb.prefix() + "' --disc '" + disc +
                                       "' 2>/dev/null");
  ASSERT_TRUE(p.xdotool("search --sync --onlyvisible --pid %PID . windowfocus --sync %1 sleep 0.5 key --delay 0 F9"))
      << "xdotool is missing (./scripts/deps.sh) or the window did not show";
  int status = 0;
  ASSERT_TRUE(p.waitEnd(20000, &status)) << "the tap was not taken";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// In a real window SIGTERM ends the game even in the box of a fatal error, which runs
// a loop of its own; the box goes with it.
TEST_P(ProgramInWindow, SigtermEndsTheGameInItsFatalBox) {
  plat::XDisplay x(GetParam());
  GP25_START_XVFB(x);
  std::filesystem::remove(disc + "/Fernel2/dat/version.dat");
  plat::DisplayProgram p(x.name(), "env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" + plat::programsDir() +
                                       "/Fernel2' --windowed --prefix '" + sb.prefix() + "' --disc '" + disc +
                                       "' 2>/dev/null");
  // The game's window, then the box.
  ASSERT_TRUE(p.xdotool("search --sync --onlyvisible --pid %PID . sleep 1"))
      << "xdotool is missing (./scripts/deps.sh) or the window did not show";
  kill(p.pid(), SIGTERM);
  int status = 0, ms = 0;
  ASSERT_TRUE(p.waitEnd(5000, &status, &ms));
  RecordProperty("sigterm_ms", ms);
  // Its own end from the box, or the signal's once the box held it too long.
  EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
  // No window of the game's name is left on the display.
  EXPECT_FALSE(p.xdotool("search --name FernelQuorra2nd"));
}

INSTANTIATE_TEST_SUITE_P(RealWindow, ProgramInWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "UnderOpenbox" : "Bare"; });

}  // namespace
