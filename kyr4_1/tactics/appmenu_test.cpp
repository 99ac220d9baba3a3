// The program runs a menu: a start-up script that opens a window, draws the game
// settings panel into it and lets a cursor follow the mouse of the input track over
// the window's cells shows the panel and the cursor in its frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ovl.h"
#include "kyr4_1/tactics/apptesting.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/png.h"
#include "tools/writers/gsqasm.h"

namespace {

// Sets a 32-bit field of the running task's record.
std::string field(int offset, const std::string& value) {
  return "  op 4 0x80 " + std::to_string(offset) + " 0\n  " + value + "\n";
}

struct Count {
  int red = 0, white = 0, redOutside = 0;
};
// Red pixels inside and outside the rectangle, white ones in the panel's label rows.
Count count(const plat::PngImage& png, int left, int top, int right, int bottom) {
  Count c;
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      const uint8_t* p = &png.rgb[size_t(3 * (y * png.width + x))];
      bool red = p[0] > 200 && p[1] < 60 && p[2] < 60;
      bool inside = x >= left && x < right && y >= top && y < bottom;
      if (red) (inside ? c.red : c.redOutside)++;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200 && x >= 100 && x < 420 && y >= 60 && y < 260) c.white++;
    }
  return c;
}

TEST(Kyr4_1Program, ShowsAPanelInItsWindowAndTheCursorTheMouseMoves) {
  KyrDisc d = KYRdefaultDisc();
  if (!KYRaddFonts(d)) GTEST_SKIP() << "no font for the glyphs";
  // The window: 5 x 5 cells of 20 x 20, 20 and 40 apart, at (100, 40) from its owner at
  // (100, 60), over the settings meters; the cursor task is a red screen rectangle.
  std::string src =
      "entry main\n"
      "label main\n" +
      field(0, ".w32 2") + field(168, ".w32 0x00640000") + field(172, ".w32 0x003C0000") +
      "  op 0x1F 18 0 0\n"
      "  op 0x1F 18 112 0\n"
      "  op 0x1F 18 16 228\n"
      "  .w16 18 0 100 40 20 40 5 5 20 20\n"
      "  .w32 0\n"
      "  op 0x1F 18 18 228\n"
      "  .w16 0x8000 0\n"
      "  op 0x1F 17 1 18      # the settings panel in the window's owner\n"
      "  op 0x1F 18 64 228\n"
      "  .addr cursor\n"
      "label loop\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 loop\n"
      "label cursor           # window 0, cursor 0: the zero field at 68 names them\n" +
      field(0, ".w32 1") + field(156, ".w32 0x10003") + field(180, ".f32 1") + field(184, ".f32 1") +
      field(188, ".f32 1") + field(208, ".w32 0xFFFF0000") + field(212, ".w32 0xFFFF0000") +
      field(216, ".w32 0xFFFF0000") + field(220, ".w32 0xFFFF0000") +
      "label follow\n"
      "  op 0x10 9            # the pads and the mouse\n"
      "  op 0x1F 18 67 68     # the cell under the mouse\n"
      "  .b8 72 0 0 0\n"
      "  op 0x1F 18 68 68     # becomes the cursor's\n"
      "  .b8 72 0 0 0\n"
      "  op 0x1F 18 80 68     # and the task stands on it\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 follow\n";
  GsqAsm a;
  std::string err;
  ASSERT_TRUE(GSQassemble(src, a, &err)) << err;
  d.startup = a.image(GsqAsm::RSQ, ovlBankTable[1].id);
  std::string disc = writeDiscFolder(d);
  plat::Sandbox box;
  std::string out = box.scratch() + "/frames", track = box.scratch() + "/track.txt";
  ASSERT_TRUE(plat::writeHostFile(track, "0 at=245,185\n20 at=285,265\n"));
  std::string cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" + disc +
                    "' --frames 40 --input '" + track + "' --frames-out '" + out + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  plat::PngImage png;
  // Cell 12 (column 2, row 2) at (240, 180), then cell 24 at (280, 260).
  ASSERT_TRUE(plat::readPng(out + "/frame000015.png", png, nullptr));
  Count c = count(png, 240, 180, 260, 200);
  EXPECT_GT(c.red, 300);
  EXPECT_EQ(c.redOutside, 0);
  EXPECT_GT(c.white, 200);  // the panel's labels and words
  ASSERT_TRUE(plat::readPng(out + "/frame000040.png", png, nullptr));
  c = count(png, 280, 260, 300, 280);
  EXPECT_GT(c.red, 300);
  EXPECT_EQ(c.redOutside, 0);
  EXPECT_GT(c.white, 200);
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
}

}  // namespace
