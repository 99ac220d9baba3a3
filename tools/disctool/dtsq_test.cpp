// disctool sq as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fernel2/gfx/dgl.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Covers the whole path from source text to printed state, for a plain and a packed file, and then
// the ways a run or an assembly can fail.
TEST(Disctool, SqAssemblesAndRunsA2DScript) {
  plat::Sandbox sb;
  // The main file loads seq\lib.sq into slot 5 and calls into it; the run starts in the
  // Windows folder C:\GAME, where the names resolve.
  const std::string lib = "label entry\n  setvar 100 1\n  return\n";
  // Traced through: the library sets variable 100 to 1, r1 = 7 goes to variable 3, and after the
  // wait r2 = 7 * 6 = 42 goes to variable 4 and flag 9 is set. The pad branch jumps straight to
  // the label left, past the wait.
  const std::string src =
      "label main\n"
      "  loadfile 5 name\n"
      "  extcall 5 0\n"
      "  get r1 imm 7\n"
      "  put r1 var 3\n"
      "  pads\n"
      "  padjump 0 left 1\n"
      "  wait 3\n"
      "label left\n"
      "  setflag 9\n"
      "  calc r2 r1 mul 6\n"
      "  put r2 var 4\n"
      "  end\n"
      "label name\n"
      "  .text \"lib.sq\"\n"
      "label caption\n"
      "  .text \"" + plat::u8str(u8"テスト") + "\"\n";
  std::string dir = sb.driveC() + "/GAME";
  plat::writeHostFile(dir + "/lib.src", lib);
  plat::writeHostFile(dir + "/main.src", src);
  // Writing a file into seq makes the folder exist before the assembler puts lib.sq there.
  plat::writeHostFile(dir + "/seq/.keep", "");
  // The last argument is the folder the tool runs in, which is why these relative names work.
  ASSERT_EQ(disctool(sb, "sq asm lib.src seq/lib.sq", dir).code, 0);
  ToolRun as = disctool(sb, "sq asm main.src main.sq", dir);
  ASSERT_EQ(as.code, 0) << as.err;
  ASSERT_EQ(disctool(sb, "sq asm main.src main.cnx --invert", dir).code, 0);
  std::string bytes;
  ASSERT_TRUE(plat::readHostFile(dir + "/main.sq", bytes));
  // The source is UTF-8, but the assembled caption must be in code page 932.
  EXPECT_NE(bytes.find(plat::utf8ToCp932(plat::u8str(u8"テスト"))), std::string::npos);
  std::string packed;
  ASSERT_TRUE(plat::readHostFile(dir + "/main.cnx", packed));
  // The packed file holds inverted bytes, yet its signature is readable because packing comes
  // after inversion.
  EXPECT_EQ(packed.substr(0, 3), "CNX");

  // Both files come from one source, so unpacking and turning back must lead to exactly the same
  // state.
  for (const char* f : {"main.sq", "main.cnx"}) {
    ToolRun r = disctool(sb, std::string("sq run ") + f + " --frames 5", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "var[3] = 7\nvar[4] = 42\nvar[100] = 1\nflag[9]\n") << f;
  }
  // Two frames are not enough for the wait; with left held the pad branch skips it.
  EXPECT_EQ(disctool(sb, "sq run main.sq --frames 2", dir).out, "var[3] = 7\nvar[100] = 1\n");
  // Left is down from frame 0, so a single frame is enough to reach the lines after the wait.
  plat::writeHostFile(dir + "/left.txt", "0 +LEFT\n");
  EXPECT_EQ(disctool(sb, "sq run main.sq --frames 1 --input left.txt", dir).out,
            "var[3] = 7\nvar[4] = 42\nvar[100] = 1\nflag[9]\n");

  // A fatal script error: its text and exit code 1.
  plat::writeHostFile(dir + "/bad.src", "label main\n  get r1 19 0\n");
  // The assembler accepts this operand kind; the mistake shows up when the script runs.
  ASSERT_EQ(disctool(sb, "sq asm bad.src bad.sq", dir).code, 0);
  ToolRun bad = disctool(sb, "sq run bad.sq", dir);
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "Calculation error\n");
  plat::writeHostFile(dir + "/wrong.src", "label main\n  frob 1\n");
  ToolRun wrong = disctool(sb, "sq asm wrong.src wrong.sq", dir);
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("line 2: unknown item frob"), std::string::npos) << wrong.err;
  EXPECT_EQ(disctool(sb, "sq run /nonexistent").code, 1);
  EXPECT_EQ(disctool(sb, "sq --help").code, 0);
}

TEST(Disctool, SqRunFramesShowAMessageWindowsText) {
  plat::Sandbox sb;
  // The test counts pixels of drawn letters, so without a font there would be nothing to measure.
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  // A message actor in list 3: cell 0, white, the window moved to (100, 50), "Hi", then a
  // wait for a key.
  const std::string src =
      "label main\n"
      "  message 0 3 0 text\n"
      "  wait 100\n"
      "label text\n"
      "  .b8 64 11 0 0 64 9 1 0 64 8 100 0 50 0 0 0\n"
      "  .text \"Hi\"\n"
      "  .b8 64 4 0 0\n";
  std::string dir = sb.driveC() + "/GAME";
  plat::writeHostFile(dir + "/m.src", src);
  ASSERT_EQ(disctool(sb, "sq asm m.src m.sq", dir).code, 0);
  std::string frames = sb.scratch() + "/frames";
  // The option stands before the command here and after it in the next test; both places must
  // work.
  ToolRun r = disctool(sb, "--frames-out '" + frames + "' sq run m.sq --frames 2", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage img;
  // Frame files are numbered from 1, so this is the second and last frame of the run.
  ASSERT_TRUE(plat::readPng(frames + "/frame000002.png", img, nullptr));
  ASSERT_EQ(img.width, 640);
  int inText = 0, elsewhere = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      // The picture is stored row by row with three bytes a pixel, so pixel (x, y) starts at (y *
      // 640 + x) * 3.
      const uint8_t* p = &img.rgb[(size_t(y) * 640 + size_t(x)) * 3];
      // A pixel counts as lit if any channel reaches 128; darker ones, such as soft letter edges,
      // are ignored.
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) continue;
      // The box starts at the window position and is 2 * 13 + 8 = 34 pixels wide and 26 high, so
      // it covers x 100 to 133 and y 50 to 75.
      if (x >= 100 && x < 100 + 2 * 13 + 8 && y >= 50 && y < 50 + 26) inText++;
      else elsewhere++;
    }
  // Enough lit pixels inside show that letters were drawn; none outside shows that they are in the
  // right place and that nothing else was.
  EXPECT_GT(inText, 30);
  EXPECT_EQ(elsewhere, 0);
}

TEST(Disctool, SqRunDrawsAndWritesAFrameAfterEveryLogicFrame) {
  plat::Sandbox sb;
  std::string dir = sb.driveC() + "/GAME";
  // The variable is set after the wait and well within the four frames, so the output also proves
  // that the logic kept running between the pictures.
  plat::writeHostFile(dir + "/main.src", "label main\n  wait 2\n  setvar 5 1\n  end\n");
  ASSERT_EQ(disctool(sb, "sq asm main.src main.sq", dir).code, 0);
  std::string frames = sb.scratch() + "/frames";
  ToolRun r = disctool(sb, "sq run main.sq --frames 4 --frames-out '" + frames + "'", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "var[5] = 1\n");
  for (int n = 1; n <= 4; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", n);
    plat::PngImage png;
    ASSERT_TRUE(plat::readPng(frames + name, png, nullptr)) << n;
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    // No instruction of the script draws: the still screen stays black.
    size_t lit = 0;
    // Counts colour bytes that are not zero, so even a very dark pixel would fail the check.
    for (uint8_t v : png.rgb) lit += v != 0;
    EXPECT_EQ(lit, 0u) << n;
  }
  plat::PngImage none;
  // Four logic frames must give exactly four files; a fifth would mean an extra present at
  // start-up or at the end.
  EXPECT_FALSE(plat::readPng(frames + "/frame000005.png", none, nullptr));
}
