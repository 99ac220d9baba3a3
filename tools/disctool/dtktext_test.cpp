// disctool ktext as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/cnx.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Follows one script through an open, a text, a number and a wait. In font 1 the cursor moves 10
// pixels a character: _H_i starts at 32 and ends at 52, the three digits of variable 5 end at 82,
// and the _! of the next frame ends at 92, where the slot line reports the cursor.
TEST(Disctool, KtextRunsAMessageText) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  plat::writeHostFile(dir + "/t.src",
                      "label main\ncode 13\n.w16 3 0\ncode 3 1\ntext \"_H_i\"\ncode 33 1 -3\n.b8 5 0 0 0\n"
                      "code 15\ntext \"_!\"\ncode 17 1\n.b8 1 9 7 0 255 0 0 0\ncode 6\ncode 0\n");
  // Without an input track nothing ends the key wait of code 6, so after four frames the report
  // closes with the slot's state and not with an end line.
  ToolRun r = disctool(sb, "ktext run t.src --frames 4 --var 5=7", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "frame 1 open 3\nframe 1 text 32 488 \"_H_i\"\nframe 1 text 52 488 \"_0_0_7\"\n"
            "frame 2 text 82 488 \"_!\"\nvar[5] = 7\nvar[9] = 7\nslot 0 cursor 92 488 delay 0 font 1 colour 000000\n");
  // The names come from the data image; code 48 takes the start-up's message speed.
  plat::writeHostFile(dir + "/d.txt", "item 40 name=\"_S_w_o_r_d\"\nmission 3 name=\"_M_3\"\n");
  ASSERT_EQ(disctool(sb, "tac build d.txt d.cfs", dir).code, 0);
  // Font 0 moves 20 pixels a character: the five characters of the item's name put the mission's
  // name at 100, and its two put the cursor at 140.
  plat::writeHostFile(dir + "/n.src", "label main\ncode 50 32 40\n.b8 0 0 0 0\ncode 50 80 3\n.b8 0 0 0 0\ncode 48\ncode 15\n");
  r = disctool(sb, "ktext run n.src --frames 1 --data d.cfs", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "frame 1 text 0 0 \"_S_w_o_r_d\"\nframe 1 text 100 0 \"_M_3\"\n"
                   "slot 0 cursor 140 0 delay 2 font 0 colour 000000\n");
  // A label that is used but never defined must stop the run with code 1 and be named on the error
  // output.
  plat::writeHostFile(dir + "/bad.src", "label main\n.addr nowhere\n");
  ToolRun bad = disctool(sb, "ktext run bad.src", dir);
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("label nowhere is not defined"), std::string::npos) << bad.err;
}

// The pads come from the input track as the game reads them: a click of a mouse
// button, like the Z key, ends a key wait (on its release); Q is no key of the pads.
TEST(Disctool, KtextRunTakesTheTracksKeysAndMouseButtons) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  // The text stands behind the wait, so its line appears only if the button ended the wait.
  plat::writeHostFile(dir + "/w.src", "label main\ncode 3 1\ncode 6\ntext \"_A\"\ncode 0\n");
  const std::pair<const char*, bool> cases[] = {{"Z", true}, {"LMB", true}, {"RMB", true}, {"MMB", true}, {"Q", false}};
  for (const auto& [button, ends] : cases) {
    SCOPED_TRACE(button);
    // For Z this writes "2 +Z" and "4 -Z", a press and a later release, early enough for the text
    // to come out within the eight frames.
    plat::writeHostFile(dir + "/w.txt", std::string("2 +") + button + "\n4 -" + button + "\n");
    ToolRun r = disctool(sb, "ktext run w.src --frames 8 --input w.txt", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ends ? "frame 6 text 0 0 \"_A\"\nframe 6 end\n" : "slot 0 cursor 0 0 delay 0 font 1 colour 000000\n");
  }
}

TEST(Disctool, KtextWritesFontsDrawsTextAndFormatsNumbers) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  // The cells and the number buffer need no font.
  ToolRun cells = disctool(sb, "ktext cells");
  ASSERT_EQ(cells.code, 0) << cells.err;
  EXPECT_NE(cells.out.find("cell 0 0 0 640 960 bg none\n"), std::string::npos);
  EXPECT_NE(cells.out.find("cell 17 400 480 200 56 bg 37:4\n"), std::string::npos);
  EXPECT_NE(cells.out.find("cell 51 240 832 240 56 bg 37:24\n"), std::string::npos);
  // One line a cell: 52 lines are cells 0 to 51, with no heading or total between them.
  EXPECT_EQ(std::count(cells.out.begin(), cells.out.end(), '\n'), 52);
  EXPECT_EQ(disctool(sb, "ktext number 7 -3").out, "_0_ _7\n");
  // The width of 4 counts the sign, so -42 gets one blank in front.
  EXPECT_EQ(disctool(sb, "ktext number -42 4").out, "_ _-_4_2\n");
  // The set gives the ten digits, then the blank, the minus, the plus and a closing character.
  // With a plus in the set 42 shows its sign, and the G follows outside the width of 4.
  EXPECT_EQ(disctool(sb, "ktext number 42 4 --set '_0_1_2_3_4_5_6_7_8_9_ _-_+_G'").out, "_ _+_4_2_G\n");
  EXPECT_EQ(disctool(sb, "ktext number x 4").code, 1);
  // The skip leaves the test here, so checks that need no font must stay above this line.
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  ToolRun f = disctool(sb, "ktext font '" + dir + "/font01.cnx' --font 1");
  ASSERT_EQ(f.code, 0) << f.err;
  std::string packed;
  ASSERT_TRUE(plat::readHostFile(dir + "/font01.cnx", packed));
  EXPECT_GT(CNXgetSize(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), 0u);
  ToolRun d = disctool(sb, "ktext draw '" + dir + "/font01.cnx' '_-_5' '" + dir + "/t.png' --scale 2,3 --colour FF0000 --layout 555");
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, "glyph 1 1 at 0 0\nglyph 0 7 at 20 0\n");
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(dir + "/t.png", png, nullptr));
  // Two glyphs of 10 by 20 pixels at scale 2,3 make 2 x 10 x 2 = 40 across and 20 x 3 = 60 down.
  EXPECT_EQ(png.width, 40);
  EXPECT_EQ(png.height, 60);
  // The glyph shapes depend on the installed font, so the test asks only for more than 20 red
  // pixels; a green or blue one would mean that the colour was mixed up on its way through the 555
  // layout.
  int red = 0, other = 0;
  for (size_t i = 0; i < png.rgb.size(); i += 3) {
    red += png.rgb[i] > 0;
    other += png.rgb[i + 1] > 0 || png.rgb[i + 2] > 0;
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // Font 0 from its own order file: one page of the full-width A and B.
  plat::writeHostFile(dir + "/order.txt", "\x82\x60\x82\x61");
  ASSERT_EQ(disctool(sb, "ktext font '" + dir + "/f0.bmp' --font 0 --order '" + dir + "/order.txt'").code, 0);
  // The text is the order file's two characters the other way round, so the glyph indexes must
  // come out as 1, then 0. Draw needs the same order file as the font was made with to find them.
  d = disctool(sb, "ktext draw '" + dir + "/f0.bmp' " + plat::u8str(u8"'ＢＡ'") + " '" + dir + "/u.png' --font 0 --order '" +
                       dir + "/order.txt'");
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, "glyph 0 1 at 0 0\nglyph 0 0 at 20 0\n");
  EXPECT_EQ(disctool(sb, "ktext draw '" + dir + "/missing.cnx' _A '" + dir + "/v.png'").code, 1);
}
