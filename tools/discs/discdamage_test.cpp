// The programs on a damaged sample disc: with one of the files a program reads first
// cut, flipped, emptied, missing or a folder (or one member of an archive flipped),
// standard error names that file and what is wrong with it, and a run that ends there
// ends with a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/discs/sampledisc.h"

namespace {

enum Damage { CUT, FLIP, EMPTY, MISSING, FOLDER };

const char* const kDamageNames[] = {"cut", "flipped", "empty", "missing", "a folder"};

struct Case {
  const char* file;
  Damage damage;
  const char* named;  // the file the line names ("": the damaged one)
  const char* fault;
  int code;
  const char* member = nullptr;  // FLIP: the archive's member whose bytes are flipped
  std::string box = "";          // a box shown for it (UTF-8)
};

// The sample disc, written once for the whole table; each case damages one file and
// puts it back.
class DiscDamage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new plat::Sandbox;
    disc_ = root_->scratch() + "/disc";
    std::string err;
    written_ = SDwriteDisc(disc_, &err) == 1;
    if (!written_) why_ = err;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!written_) GTEST_SKIP() << why_;  // no font for the games' glyphs
  }

  // Damages the disc's file, runs the program and puts the file back.
  struct Outcome {
    int code;
    std::string err;
  };
  Outcome run(const char* program, const char* file, Damage d, int frames, const char* member,
              const std::string& args) {
    std::string path = disc_ + "/" + file, bytes;
    EXPECT_TRUE(plat::readHostFile(path, bytes)) << path;
    switch (d) {
      case CUT: EXPECT_TRUE(plat::writeHostFile(path, bytes.substr(0, bytes.size() / 2))); break;
      case FLIP: {
        // The first eight bytes inverted (of the file, or of the member): what names
        // the kind of file is never what it was.
        std::string flipped = bytes;
        size_t from = member ? memberOffset(path, member) : 0;
        for (size_t i = from; i < from + 8 && i < flipped.size(); i++) flipped[i] = char(~flipped[i]);
        EXPECT_TRUE(plat::writeHostFile(path, flipped));
        break;
      }
      case EMPTY: EXPECT_TRUE(plat::writeHostFile(path, "")); break;
      case MISSING: std::filesystem::remove(path); break;
      case FOLDER:
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        break;
    }
    plat::Sandbox sb;
    std::string err = sb.scratch() + "/stderr.txt";
    std::string cmd = "'" + plat::programsDir() + "/" + program + "' --headless --prefix '" + sb.prefix() +
                      "' --disc '" + disc_ + "' --frames " + std::to_string(frames) + " " + args +
                      (std::string(program) == "Kyr4_1" ? " --dialog '111 key enter'" : "") + " >/dev/null 2>'" +
                      err + "'";
    int st = std::system(cmd.c_str());
    Outcome r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, {}};
    plat::readHostFile(err, r.err);
    std::filesystem::remove_all(path);
    EXPECT_TRUE(plat::writeHostFile(path, bytes));
    return r;
  }

  // Where a member's data begins in an archive, as "disctool fld list" tells it.
  static size_t memberOffset(const std::string& archive, const char* member) {
    plat::Sandbox sb;
    std::string out = sb.scratch() + "/list.txt", listed;
    std::string cmd = "'" + plat::programsDir() + "/disctool' fld list '" + archive + "' >'" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(plat::readHostFile(out, listed));
    std::istringstream lines(listed);
    for (std::string name; lines >> name;) {
      size_t offset = 0, size = 0;
      lines >> offset >> size;
      if (name == member) return offset;
    }
    ADD_FAILURE() << member << " is not in " << archive;
    return 0;
  }

  // Each case's run: its exit code, the line naming the file with its fault, and the
  // box shown for it.
  void check(const char* program, const Case* cases, size_t n, int frames, const std::string& args = "");

  static plat::Sandbox* root_;
  static std::string disc_, why_;
  static bool written_;
};

plat::Sandbox* DiscDamage::root_ = nullptr;
std::string DiscDamage::disc_, DiscDamage::why_;
bool DiscDamage::written_ = false;

// The disc's Windows path of a file below it.
std::string onDisc(const char* file) {
  std::string p = std::string("D:\\") + file;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

void DiscDamage::check(const char* program, const Case* cases, size_t n, int frames, const std::string& args) {
  for (size_t i = 0; i < n; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(program) + " " + c.file + (c.member ? std::string(" ") + c.member : "") + " " +
                 kDamageNames[c.damage]);
    Outcome r = run(program, c.file, c.damage, frames, c.member, args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (!c.box.empty()) {
      EXPECT_NE(r.err.find("box [Error] " + c.box), std::string::npos) << r.err;
    }
    std::string line = std::string(program) + ": cannot use " + onDisc(*c.named ? c.named : c.file) + " (";
    size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    size_t end = r.err.find('\n', at);
    EXPECT_NE(r.err.substr(at, end - at).find(std::string("): ") + c.fault), std::string::npos) << r.err;
  }
}

// Its archive, wave bank, song library, version file and system font: each ends the
// program (exit code 1, after the game's own box where there is one).
TEST_F(DiscDamage, Fernel2) {
  const Case kCases[] = {
      {"Fernel2/frn2nd.fld", CUT, "", "cut short", 1},
      {"Fernel2/frn2nd.fld", FLIP, "", "damaged (not of its kind)", 1},
      {"Fernel2/dat/frn2nd.wlk", MISSING, "", "missing", 1},
      {"Fernel2/dat/frn2nd.mlk", EMPTY, "", "empty", 1},
      {"Fernel2/dat/version.dat", MISSING, "", "missing", 1},
      {"Fernel2/cnx/sysfont.cnx", CUT, "", "cut short", 1},
      {"Fernel2/cnx/sysfont.cnx", FLIP, "", "damaged (not of its kind)", 1},
      {"Fernel2/cnx/sysfont.cnx", FOLDER, "", "a folder, not a file", 1},
  };
  check("Fernel2", kCases, std::size(kCases), 100);
}

// The field's item file, which a new game loads: named, and the game plays on to the
// end of the run with the look-ups that fail.
TEST_F(DiscDamage, Fernel2Field) {
  const Case kCases[] = {
      {"Fernel2/seq/item.sq", CUT, "", "cut short", 1},
      {"Fernel2/seq/item.sq", FLIP, "", "damaged (not of its kind)", 1},
      {"Fernel2/seq/item.sq", EMPTY, "", "empty", 1},
  };
  check("Fernel2", kCases, std::size(kCases), 30, "--start-mode 11");
}

// Its start-up archive holds the first script and the data tables: without them the
// start-up fails (exit code 1), a refused script image after its box (the member told
// by the archive). A damaged archive of pictures or maps, or a picture (a texture, a
// surface), the room's model or the map's item table in one, is named and the game
// plays on to the end of the run without it, its file functions failing and the game
// going on.
TEST_F(DiscDamage, Kyr4_1) {
  const std::string incompatible = plat::u8str(u8"互換性のないデータ");
  const Case kCases[] = {
      {"Kyr4_1/Kyr4_1_s.fld", CUT, "", "cut short", 1},
      {"Kyr4_1/Kyr4_1_s.fld", FLIP, "", "damaged (not of its kind)", 1},
      {"Kyr4_1/Kyr4_1_s.fld", EMPTY, "", "empty", 1},
      {"Kyr4_1/Kyr4_1_s.fld", FOLDER, "", "a folder, not a file", 1},
      {"Kyr4_1/Kyr4_1_s.fld", MISSING, "Kyr4_1/seq/startup.cfs", "missing", 1},
      {"Kyr4_1/Kyr4_1_s.fld", FLIP, "", "damaged (not of its kind) at seq\\startup.cfs", 1, "seq\\startup.cfs",
       incompatible},
      {"Kyr4_1/Kyr4_1_s.fld", FLIP, "", "damaged (not of its kind) at seq\\seq_dat.cfs", 1, "seq\\seq_dat.cfs",
       incompatible},
      {"Kyr4_1/Kyr4_1_g.fld", EMPTY, "", "empty", 0},
      {"Kyr4_1/Kyr4_1_m.fld", FLIP, "", "damaged (not of its kind)", 0},
      {"Kyr4_1/Kyr4_1_g.fld", FLIP, "", "damaged (not of its kind) at grp\\walker.bmp", 0, "grp\\walker.bmp"},
      {"Kyr4_1/Kyr4_1_g.fld", FLIP, "", "damaged (not of its kind) at grp\\room.cxf", 0, "grp\\room.cxf"},
      {"Kyr4_1/Kyr4_1_g.fld", FLIP, "", "damaged (not of its kind) at grp\\status.bmp", 0, "grp\\status.bmp"},
      {"Kyr4_1/Kyr4_1_m.fld", FLIP, "", "damaged (not of its kind) at map\\room.map", 0, "map\\room.map"},
  };
  check("Kyr4_1", kCases, std::size(kCases), 40);
}

// Its sound bank, music library and pages' pictures: the menu's own boxes (kept as they
// are) and then the end of the program, exit code 1.
TEST_F(DiscDamage, GPmenu) {
  const Case kCases[] = {
      {"gpmenu/GPmenu.wlk", CUT, "", "cut short", 1},
      {"gpmenu/GPmenu.wlk", FLIP, "", "damaged (not of its kind)", 1},
      {"gpmenu/GPmenu.wlk", MISSING, "", "missing", 1},
      {"gpmenu/GPmenu.mlk", EMPTY, "", "empty", 1},
      {"gpmenu/wall.gcs", FLIP, "", "damaged (not of its kind)", 1},
      {"gpmenu/wall.gcs", FOLDER, "", "a folder, not a file", 1},
  };
  check("GPmenu", kCases, std::size(kCases), 150);
}

}  // namespace
