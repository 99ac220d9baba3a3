// disctool panel as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"

// Runs the panel command of the tool in a child process inside a sandbox and checks its exit code,
// its printed calls and the PNG it writes. A data file is first built from text, since the later
// draws name it with --data; other runs feed the panel through state values, save slots or poked
// bytes. Each test has a sandbox of its own, while the runs within one test share it. Arguments
// that must be refused are checked by exit code 1.
TEST(Disctool, PanelDrawPrintsCallsWindowsAndQuery) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  plat::writeHostFile(dir + "/d.txt",
                      "member 1 id=1 kind=1 level=99 hp=40 maxHp=50\nitem 40 name=\"_S_w_o_r_d\" icon=7\n");
  ASSERT_EQ(disctool(sb, "tac build d.txt d.cfs", dir).code, 0);
  ToolRun r = disctool(sb, "panel draw 34 --data d.cfs --state 4=1", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The 99 is the level from the text above.
  EXPECT_EQ(r.out.rfind("cel 184,24 41 1\nprint 12,64 1 FFFFFF _L_V\nnumber 72,64 1 FFFFFF 99 4 ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(plat::u8str(u8"print 12,164 0 FFFFFF 攻撃\n")), std::string::npos);
  EXPECT_NE(r.out.find("\nbar 0 196,168 196,180 276,168 276,180 "), std::string::npos);
  EXPECT_EQ(r.out.find("_N_E_X_T"), std::string::npos);
  // The text is 7 characters with its newline. With shorter output the subtraction would wrap
  // round and substr would throw.
  EXPECT_EQ(r.out.substr(r.out.size() - 7), "cell 4\n");
  // A list panel: the windows its values name, the list record as given, the query.
  r = disctool(sb,
               "panel draw 123 --data d.cfs --state 18=3 --state 19=4 --state 20=3 --state 21=5 --state 22=3 "
               "--state 23=6 --poke corps:1108:2=0x8002 --list 0,0 --query --png c.png",
               dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // The whole output is compared, so the order counts too. The state pairs 18/19, 20/21 and 22/23
  // come back as windows 3,4, 3,5 and 3,6, and the query gives 40, the item built above.
  EXPECT_EQ(r.out,
            plat::u8str(u8"number 169,12 1 FFFFFF 1 3 _ _ _1_-\nnumber 209,12 1 FFFFFF 1 3 _ _ _1_/\n"
            u8"number 249,12 1 FFFFFF 1 3 _ _ _1\ncel 11,37 42 42\nprint 29,35 0 FFFFFF _S_w_o_r_d\n"
            u8"print 29,59 0 FFFFFF 価格\nnumber 69,59 1 FFFFFF 0 6 _ _ _ _ _ _0\nnumber 189,59 1 FFFFFF 2 4 _ _ _ _2\n"
            u8"print 229,59 1 FFFFFF _/\nnumber 239,59 1 FFFFFF 2 4 _ _ _ _2\ncell 5\n"
            u8"window 3,4 flags A000 rows 1\nwindow 3,5 flags 0000 rows 8\nwindow 3,6 flags 0000 rows 8\nquery 40\n"));
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(dir + "/c.png", png, nullptr));
  EXPECT_EQ(std::count(png.rgb.begin(), png.rgb.end(), 0), int(png.rgb.size()));  // no fonts: nothing drawn
  // With the fonts in the game's folder of a disc, the dial's glyphs stand in its cell.
  std::filesystem::create_directories(dir + "/disc/Kyr4_1/grp");
  for (int f : {0, 1})
    ASSERT_EQ(disctool(sb, "ktext font disc/Kyr4_1/grp/font0" + std::to_string(f) + ".cnx --font " + std::to_string(f), dir)
                  .code,
              0);
  r = disctool(sb, "--disc disc panel draw 95 --state 10=95 --state 12=3 --state 13=1 --state 15=150 --png d.png", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("number 17,7 1 FFFFFF 1 0 _1\n"), std::string::npos) << r.out;
  ASSERT_TRUE(plat::readPng(dir + "/d.png", png, nullptr));
  // One byte other than zero is enough here, where the run without fonts had to give zeros
  // throughout.
  EXPECT_LT(std::count(png.rgb.begin(), png.rgb.end(), 0), int(png.rgb.size()));
  // State 23 is taken above while 24 is refused, and a list record of one number is refused where
  // 0,0 was taken.
  EXPECT_EQ(disctool(sb, "panel draw 34 --state 24=1").code, 1);
  EXPECT_EQ(disctool(sb, "panel draw 34 --list 1").code, 1);
}

TEST(Disctool, PanelDrawReadsTheSaveSlotsItIsGiven) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "panel draw 19 --slot 3=2001-03-05T09:07:03 --slot 8=1999-12-31T23:59:58 --state 18=2 "
                           "--state 19=1 --list 2,0 --query");
  ASSERT_EQ(r.code, 0) << r.err;
  // The year 2001 goes in with -2 and comes out as its last two digits, _0_1.
  EXPECT_NE(r.out.find("number 194,135 1 FFFFFF 2001 -2 _0_1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("number 254,159 1 FFFFFF 3 -2 _0_3\n"), std::string::npos);
  EXPECT_NE(r.out.find("number 224,409 1 FFFFFF 59 -2 _5_9\n"), std::string::npos);
  EXPECT_NE(r.out.find("print 194,35 1 808080 _-_-\n"), std::string::npos);  // slot 1 is empty
  EXPECT_NE(r.out.find("query 3\n"), std::string::npos);
  // A later run starts from an empty folder again.
  r = disctool(sb, "panel draw 20");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("number 194,"), std::string::npos) << r.out;
  // Each argument has one fault: slot 9, month 13, a missing time, and a stray character after a
  // complete time.
  for (const char* bad : {"--slot 9=2001-03-05T09:07:03", "--slot 3=2001-13-05T09:07:03", "--slot 3=2001-03-05",
                          "--slot 3=2001-03-05T09:07:03x"})
    EXPECT_EQ(disctool(sb, std::string("panel draw 19 ") + bad).code, 1) << bad;
}

// The meter is five cels at x 100 to 180 in steps of 20. The filled ones number 5 minus the speed:
// 2 gives three, 0 gives five and 4 gives one.
TEST(Disctool, PanelDrawTakesPokesOfTheOptions) {
  plat::Sandbox sb;
  // The message speed meter of the settings panel: the start-up's speed 2, then poked.
  struct Case {
    const char* poke;
    const char* meter;
  } cases[] = {{"", "ooo.."}, {"--poke options:58:1=0", "ooooo"}, {"--poke options:58:1=4", "o...."}};
  for (const Case& c : cases) {
    ToolRun r = disctool(sb, std::string("panel draw 18 ") + c.poke);
    ASSERT_EQ(r.code, 0) << c.poke << r.err;
    std::string meter;
    for (int x = 100; x <= 180; x += 20) {
      // The newline in the search keeps a longer number from matching. A cel that was not drawn at
      // all becomes '?', which no expected meter contains.
      std::string at = "cel " + std::to_string(x) + ",120 42 ";
      meter += r.out.find(at + "84\n") != std::string::npos ? 'o' : r.out.find(at + "83\n") != std::string::npos ? '.' : '?';
    }
    EXPECT_EQ(meter, c.meter) << c.poke;
  }
}
