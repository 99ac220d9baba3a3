// The program explores a map: a start-up script that loads a block file from the map
// archive, sets the map up, makes the party's walker from the data image's walker table
// and walks it east (asked steps, or the automatic walk led by the pad of the input
// track) moves it along the row; the follow camera keeps behind it, so a plate standing
// at the start slides across the frames, and the game the script saves holds the
// squad's new cell, the room the walk explored, what its triggers counted and what the
// automap read back of the party's cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "kyr4_1/tactics/apptesting.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/png.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/kmapwriter.h"
#include "tools/writers/tacwriter.h"

namespace {

// Sets a 32-bit field of the running task's record.
std::string field(int offset, const std::string& value) {
  return "  op 4 0x80 " + std::to_string(offset) + " 0\n  " + value + "\n";
}

std::vector<uint8_t> assemble(const std::string& src, int bank) {
  GsqAsm a;
  std::string err;
  EXPECT_TRUE(GSQassemble(src, a, &err)) << err;
  return a.image(GsqAsm::RSQ, ovlBankTable[bank].id);
}

// The walker's scripts: set-up and states that wait.
std::vector<uint8_t> walkerImage() {
  std::string s;
  for (int e = 0; e < 16; e++) s += "entry e" + std::to_string(e) + "\n";
  s += "label e0\n  op 0x10 11\n";
  for (int e = 1; e < 16; e++) s += "label e" + std::to_string(e) + "\n";
  s += "label idle\n  op 0x10 11\n  jump 0x10 17 idle\n";
  return assemble(s, kyr::dun::kWalkerBank);
}

// The red plate's centre column in a frame, -1 when it shows no red.
double plateColumn(const std::string& png) {
  plat::PngImage img;
  if (!plat::readPng(png, img, nullptr)) return -2;
  double sum = 0;
  int n = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const uint8_t* p = &img.rgb[size_t(3 * (y * img.width + x))];
      if (p[0] > 200 && p[1] < 50 && p[2] < 50) sum += x, n++;
    }
  return n > 100 ? sum / n : -1;
}

std::string frame(const std::string& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06d.png", n);
  return dir + name;
}

// The fixture disc: a row of five cells from (0,0,0) eastwards in "map\row.map",
// walker image 1 of the data image's table "seq\walk.cfs", and a start-up script that
// sets the camera's base pose, loads the block file, sets the map up, makes the turn
// task, the follow camera and the party's walker, places a red plate at the start and
// then, once a logic frame, checks its trigger table and runs `walk` (the steps of the
// party); a task saves the game in slot 1 after 50 frames.
KyrDisc exploreDisc(const std::string& walk) {
  KyrDisc d = KYRdefaultDisc();
  KMapWFile map;
  std::string err;
  EXPECT_TRUE(KMAPWparse("start 0 0 0\nblock 0 0 0 5 1 5\n1/E/0 1/WE/0 1/WE/0 1/WE/0 1/W/0\n", map, &err)) << err;
  d.maps.push_back({"row.map", KMAPWbuild(map)});
  EXPECT_TRUE(TACbuildImage("walker 1 \"seq\\walk.cfs\"\n", d.tables, &err)) << err;
  d.scripts.push_back({"walk.cfs", walkerImage()});
  std::string plate = field(0, ".w32 1") + field(156, ".w32 0x10005") + field(160, ".w32 0") +
                      field(168, ".f32 0") + field(172, ".f32 0") + field(176, ".f32 0");
  for (int i = 0; i < 3; i++) plate += field(180 + 4 * i, ".f32 1.5");
  for (int i = 0; i < 4; i++) plate += field(208 + 4 * i, ".w32 0xFFFF0000");
  std::string waits;
  for (int i = 0; i < 50; i++) waits += "  op 0x10 11\n";
  std::string src =
      "entry main\n"
      "label main\n"
      "  op 0x16 0              # cameras and light\n"
      "  op 0x16 3 0 0x10       # camera 0's base pose 40 units off its point\n"
      "  .f32 40\n"
      "  op 0x17 3              # the block file\n"
      "  .addr map\n"
      "  op 0x1B 2 0            # the map set up on its start cell\n"
      "  op 0x1B 10 0           # the turn task and the follow camera\n"
      "  op 0x1B 10 16 1        # walker image 1 of the table...\n"
      "  op 0x1B 10 18          # ...is the party\n"
      "  jump 0x10 5 plate 0\n"
      "  jump 0x10 5 saver 0\n"
      "  op 0x1B 10 19          # the current walker's number, for the steps\n"
      "label walk\n"
      "  op 0x10 11\n"
      "  op 0x1B 3 1            # the triggers\n"
      "  .addr triggers\n" +
      walk +
      "  jump 0x10 17 walk\n"
      "label plate\n" +
      plate +
      "label saver            # the game saved in slot 1 after 50 frames\n" +
      waits +
      "  op 0x1B 11 11 224      # the automap's party cell and the map's east bound...\n"
      "  .b8 228 232 0 0 0 236 0 0 0 0 0\n"
      "  op 4 0x60 32 224       # ...kept in variables 32-35\n"
      "  op 4 0x60 33 228\n"
      "  op 4 0x60 34 232\n"
      "  op 4 0x60 35 236\n"
      "  op16 0x17 34 1\n"
      "label still\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 still\n"
      "label triggers         # a step from (1,0,0) to (2,0,0), standing on (4,0,0)\n"
      "  .w16 1 0 0 2 0 0\n  .w32 0 0\n  .addr stepped\n  .w32 0\n  .w16 0 0\n"
      "  .w16 4 0 0 4 0 0\n  .w32 0 0\n  .addr stood\n  .w32 0\n  .w16 0 0\n"
      "  .w32 0 0 0 0 0 0 0 0\n"
      "label stepped\n"
      "  op 2 0x41 30 1         # variable 30 counts the steps\n"
      "  jump 0x10 17 walk\n"
      "label stood\n"
      "  op 2 0x41 31 1         # variable 31 the stands\n"
      "  jump 0x10 17 walk\n"
      "label map\n"
      "  .text \"map\\\\row.map\"\n";
  d.startup = assemble(src, 1);
  return d;
}

TEST(Kyr4_1Program, WalksThePartyAlongAMapRowAndTheCameraFollows) {
  struct Case {
    const char* name;
    std::string walk;   // the steps, once a logic frame
    const char* track;  // the input track ("": none)
    int steps;          // cells the party has walked by the end
    int stood;          // times the stand trigger at the row's end fired
  } cases[] = {
      // Asked to step east every frame: four steps, then the row's end holds it.
      {"steps asked", "  op 0x1B 10 33\n  .w32 0x80000\n", "", 4, 1},
      // The automatic walk led by the pad: right held through two steps; the request
      // made while the second runs is kept for a third.
      {"pad", "  op 0x10 9\n  op 0x1C 2\n  .addr walk\n  .addr walk\n", "10 +RIGHT\n24 -RIGHT\n", 3, 0},
  };
  // The pad leads the automatic walk when options byte 62 is set.
  cases[1].walk = "  op 0x1F 34 0 62\n  .w32 1\n  op 0x1C 34\n" + cases[1].walk;
  std::vector<double> ends;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string disc = writeDiscFolder(exploreDisc(c.walk));
    plat::Sandbox box;
    // An installed copy (its archives beside it), so that the game has a save folder.
    std::filesystem::create_directories(box.driveC() + "/Games");
    std::filesystem::copy(disc + "/Kyr4_1", box.driveC() + "/Games/Kyr4_1");
    std::string out = box.scratch() + "/frames", log = box.scratch() + "/err.txt", track = box.scratch() + "/t.txt";
    std::string cmd = "GP25_DEBUG=1 '" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() +
                      "' --exe 'C:\\Games\\Kyr4_1\\Kyr4_1.exe' --disc '" + disc + "' --frames 60 --frames-out '" + out + "'";
    if (*c.track) {
      ASSERT_TRUE(plat::writeHostFile(track, c.track));
      cmd += " --input '" + track + "'";
    }
    ASSERT_EQ(std::system((cmd + " 2>'" + log + "'").c_str()), 0);
    // Nothing in the chain fails: no script word refused, no file missing (the fonts
    // are not on this disc).
    std::string text, line;
    ASSERT_TRUE(plat::readHostFile(log, text));
    for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
      nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      line = text.substr(at, nl - at);
      if (line.find(" : ") != std::string::npos && line.rfind("MSQloadFont", 0) != 0) ADD_FAILURE() << line;
    }
    double start = plateColumn(frame(out, 3)), end = plateColumn(frame(out, 55)), last = plateColumn(frame(out, 60));
    EXPECT_GE(start, 0);
    EXPECT_GE(end, 0);
    EXPECT_LT(end, start - 100);  // the party went east: the plate slides left
    EXPECT_DOUBLE_EQ(end, last);  // the party stands
    ends.push_back((start - end) / c.steps);
    // The save the script wrote: the current squad's (squad 0's) position words at
    // 28, 30 and 32 of the squad block, the facing at 34.
    std::string folder = box.driveC() + "/Games/Kyr4_1/savedata", save;
    std::vector<std::string> slots;
    for (const auto& e : std::filesystem::directory_iterator(folder)) slots.push_back(e.path().string());
    ASSERT_EQ(slots.size(), 1u);
    ASSERT_TRUE(plat::readHostFile(slots[0], save));
    size_t squad = 16 + kyr::TAC_OPTIONS_SIZE + kyr::TAC_CORPS_SIZE;
    ASSERT_GE(save.size(), squad + 36);
    auto word = [&](size_t at) { return int(int16_t(uint8_t(save[at]) | uint8_t(save[at + 1]) << 8)); };
    EXPECT_EQ(word(squad + 28), c.steps);
    EXPECT_EQ(word(squad + 30), 0);
    EXPECT_EQ(word(squad + 32), 0);
    EXPECT_EQ(word(squad + 34), 8);  // east
    // The walking marked the row's room (block 1) explored in map 0's automap record.
    size_t automap = squad + kyr::TAC_SQUADS_SIZE + kyr::TAC_MEMBERS_SIZE + sizeof gsqVars;
    ASSERT_GE(save.size(), automap + 16);
    EXPECT_EQ(uint8_t(save[automap]), 0x02);
    // The step trigger fired once as the party left (1,0,0); the stand trigger when it
    // came to stand at the row's end.
    auto var = [&](int k) {
      int32_t v;
      std::memcpy(&v, save.data() + automap - sizeof gsqVars + 4 * k, 4);
      return v;
    };
    EXPECT_EQ(var(30), 1);
    EXPECT_EQ(var(31), c.stood);
    // The automap's read-out: the party's cell and the row's last column.
    EXPECT_EQ(var(32), c.steps);
    EXPECT_EQ(var(33), 0);
    EXPECT_EQ(var(34), 0);
    EXPECT_EQ(var(35), 4);
    std::error_code ec;
    std::filesystem::remove_all(disc, ec);
  }
  // The plate slides by the same measure a cell in both.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR(ends[0], ends[1], 1.0);
}

}  // namespace
