// disctool img as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menu/grp.h"
#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"

// Runs the tool on small images made in a sandbox and checks its output, exit codes and the files
// it writes. The first test takes one picture through the GMP, CNX, .gcs, BMP and PNG forms, then
// covers bit-field and 24-bit images and a cel table. The second does the same with --menu, where
// row padding and 16-bit precision differ. Later steps read files left by earlier ones, such as
// a.png and 555.png, so their order matters.
TEST(Disctool, ImagesToAndFromPngAndCelTables) {
  plat::Sandbox sb;
  IndexedImage img;
  img.width = 5;
  img.height = 3;
  // The 15 pixels get indexes 0, 17, 34 up to 238, spread over the palette. A width of 5 makes
  // padded rows, so a wrong stride would show.
  for (int i = 0; i < 15; i++) img.pixels.push_back(uint8_t(i * 17));
  // Each of the 256 entries is a different colour, so a swapped channel or a shifted index changes
  // the result.
  for (int i = 0; i < 256; i++) img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(i), uint8_t(255 - i), 7});
  std::vector<uint8_t> gmp = GMPwrite(img, 8, 256);
  std::string s = sb.scratch();
  plat::writeHostFile(s + "/a.gmp", std::string(gmp.begin(), gmp.end()));
  std::vector<uint8_t> packed = CNXencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/a.cnx", std::string(packed.begin(), packed.end()));
  std::vector<uint8_t> gcs = GCSencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/a.gcs", std::string(gcs.begin(), gcs.end()));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.gmp'").out, "format: GMP-200\nsize: 5x3\nbits: 8\npalette: 256\n");
  // 27 characters are exactly the first line; the .gcs case below needs 28 because its prefix is
  // one character longer.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.cnx'").out.substr(0, 27), "format: CNX-packed GMP-200\n");
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.gcs'").out.substr(0, 28), "format: .gcs-packed GMP-200\n");
  // Through PNG and back: the same file.
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/a.cnx' '" + s + "/a.png'").code, 0);
  // The PNG came from the CNX file, yet the result is compared with the plain GMP. Unpacking,
  // palette order and pixel order all have to survive for the bytes to match.
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/b.gmp' --format gmp8").code, 0);
  std::string back;
  ASSERT_TRUE(plat::readHostFile(s + "/b.gmp", back));
  EXPECT_EQ(back, std::string(gmp.begin(), gmp.end()));
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/c.bmp' --format bmp8").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/c.bmp'").out, "format: BMP\nsize: 5x3\nbits: 8\npalette: 256\n");
  // Only 15 pixels exist, but the PNG carries 256 palette entries and 4 bits hold 16, so the
  // conversion is refused.
  ToolRun four = disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/d.bmp' --format bmp4");
  EXPECT_EQ(four.code, 1);
  EXPECT_NE(four.err.find("more colours"), std::string::npos);
  // Seven bytes with a wrong signature: neither BM nor an acceptable GMP-200 header.
  plat::writeHostFile(s + "/bad.gmp", "GMP-201");
  EXPECT_EQ(disctool(sb, "img info '" + s + "/bad.gmp'").code, 1);
  // An RGB PNG of few colours takes them as its palette.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255, 255, 0, 0, 9, 9, 9};
  // Red, blue, red and grey make three colours, which fit into 4 bits. The info line still says
  // 16, the full palette of that depth.
  ASSERT_TRUE(plat::writePngRgb(s + "/rgb.png", 2, 2, rgb.data()));
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/rgb.png' '" + s + "/e.bmp' --format bmp4").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/e.bmp'").out, "format: BMP\nsize: 2x2\nbits: 4\npalette: 16\n");
  // A 16-bit BMP with 5-6-5 bit fields: red and green come out through its masks.
  std::string bf = "BM" + std::string(12, '\0') + std::string(40, '\0');
  // Writes a little-endian 32-bit value over bytes that are already there, so the string has to be
  // long enough beforehand.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bf[at + size_t(i)] = char(v >> (8 * i));
  };
  // The file's size: 14 bytes of file header, 40 of image header, 12 of masks and 4 of pixels, 70
  // in all. The pixel offset written next is the same sum without the pixels, 66.
  put32(2, 14 + 40 + 12 + 4);
  put32(10, 14 + 40 + 12);
  put32(14, 40);
  put32(18, 2);
  put32(22, 1);
  // Two 16-bit fields in one write: 1 plane in the low half and 16 bits per pixel in the high
  // half.
  put32(26, 1 | 16 << 16);
  put32(30, plat::BI_BITFIELDS);
  // Room for the masks and the pixels has to be added before put32 can write at 54 and beyond.
  bf += std::string(12 + 4, '\0');
  put32(54, 0xF800);
  put32(58, 0x07E0);
  put32(62, 0x001F);
  // Two pixels in one word. The low half is stored first, so 0xF800 (red) is the left one and
  // 0x07E0 (green) the right; the row is 4 bytes and needs no padding.
  put32(66, 0x07E0F800);
  plat::writeHostFile(s + "/565.bmp", bf);
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/565.bmp' '" + s + "/565.png'").code, 0);
  plat::PngImage p565;
  ASSERT_TRUE(plat::readPng(s + "/565.png", p565, nullptr));
  EXPECT_EQ(p565.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/565.bmp'").out,
            "format: BMP\nsize: 2x1\nbits: 16\npalette: 0\nbmp16 2x1 masks F800 07E0 001F\n");
  // A capture-like 5-5-5 image with a longer header, and 24 bits both ways.
  const uint32_t m555[3] = {0x7C00, 0x03E0, 0x001F};
  // 0x4210 has 16 of 31 in each channel, which has to come out as 132. With 3 pixels a row is 6
  // bytes of data padded to 8.
  std::vector<uint8_t> b555 = BMPwrite16(3, 2, {0x7C00, 0x03E0, 0x001F, 0x4210, 0, 0x7FFF}, m555, 124);
  plat::writeHostFile(s + "/555.bmp", std::string(b555.begin(), b555.end()));
  // The four general lines take 42 characters, so the comparison starts at the bmp16 line.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/555.bmp'").out.substr(42), "bmp16 3x2 masks 7C00 03E0 001F\n");
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/555.bmp' '" + s + "/555.png'").code, 0);
  plat::PngImage p555;
  ASSERT_TRUE(plat::readPng(s + "/555.png", p555, nullptr));
  EXPECT_EQ(p555.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132, 0, 0, 0, 255, 255, 255}));
  // The pixels compared at the end have been through 24-bit BMP and back, so they must equal those
  // decoded from the 16-bit file.
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/555.png' '" + s + "/24.bmp' --format bmp24").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/24.bmp'").out, "format: BMP\nsize: 3x2\nbits: 24\npalette: 0\n");
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/24.bmp' '" + s + "/24.png'").code, 0);
  plat::PngImage p24;
  ASSERT_TRUE(plat::readPng(s + "/24.png", p24, nullptr));
  EXPECT_EQ(p24.rgb, p555.rgb);

  // The second record's hotspot of -2 checks that the field is read as signed.
  std::vector<uint8_t> cel = CELwrite({{0, 0, 16, 24, 8, 23}, {16, 0, 16, 24, -2, 5}});
  plat::writeHostFile(s + "/a.cel", std::string(cel.begin(), cel.end()));
  EXPECT_EQ(disctool(sb, "cel list '" + s + "/a.cel'").out,
            "0: 0 0 16 24 hotspot 8 23\n1: 16 0 16 24 hotspot -2 5\n2 records\n");
  // A table that stops after 24 bytes must fail as a whole.
  plat::writeHostFile(s + "/cut.cel", std::string(cel.begin(), cel.begin() + 24));
  EXPECT_EQ(disctool(sb, "cel list '" + s + "/cut.cel'").code, 1);
}

// Each format is written from one RGB picture, described by info and read back. The expected
// pixels are the source's with the bits that the format drops masked away.
TEST(Disctool, ImagesAsTheMenuReadsAndWritesThem) {
  plat::Sandbox sb;
  std::string s = sb.scratch();
  std::vector<uint8_t> rgb;
  // 15 pixels have at most 15 colours, so the 8-bit formats lose nothing. With 5 bits a channel
  // just the blue value 100 changes, to 96; the other values are multiples of 8.
  for (int i = 0; i < 5 * 3; i++) rgb.insert(rgb.end(), {uint8_t(i * 16), uint8_t(200 - i * 8), uint8_t(i % 3 * 100)});
  ASSERT_TRUE(plat::writePngRgb(s + "/a.png", 5, 3, rgb.data()));
  // Row sizes are rounded up to an even count: 5 bytes become 6, 10 stay 10 and 15 become 16.
  struct Case {
    const char* format;
    const char* info;
    int mask;  // the bits of each channel that survive
  } cases[] = {{"gmp8", "gmp 5x3 8bit rows 6\n", 0xFF},   {"gmp16", "gmp 5x3 16bit rows 10\n", 0xF8},
               {"gmp24", "gmp 5x3 24bit rows 16\n", 0xFF}, {"gcs8", "gmp 5x3 8bit rows 6\n", 0xFF},
               {"gcs16", "gmp 5x3 16bit rows 10\n", 0xF8}, {"gcs24", "gmp 5x3 24bit rows 16\n", 0xFF}};
  for (const Case& c : cases) {
    // The extension is the first three letters of the format, gmp or gcs.
    std::string file = s + "/a_" + c.format + "." + std::string(c.format, 3);
    ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + file + "' --menu --format " + c.format).code, 0);
    EXPECT_EQ(disctool(sb, "img info '" + file + "' --menu").out, c.info);
    ASSERT_EQ(disctool(sb, "img topng '" + file + "' '" + s + "/back.png' --menu").code, 0) << c.format;
    plat::PngImage back;
    ASSERT_TRUE(plat::readPng(s + "/back.png", back, nullptr));
    ASSERT_EQ(back.rgb.size(), rgb.size());
    for (size_t i = 0; i < rgb.size(); i++) ASSERT_EQ(back.rgb[i], rgb[i] & c.mask) << c.format << " byte " << i;
  }
  // A BMP keeps its 4-byte rows; without --menu gmp8 keeps its old meaning.
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/c.bmp' --format bmp8").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/c.bmp' --menu").out, "bmp 5x3 8bit rows 8\n");
  // Failures: the box's text, or the engine's error.
  plat::writeHostFile(s + "/bad.gmp", "GMP-201");
  ToolRun bad = disctool(sb, "img info '" + s + "/bad.gmp' --menu");
  EXPECT_EQ(bad.code, 1);
  // The file named on its own line, then the box's text.
  EXPECT_NE(bad.err.find("disctool: cannot use Z:\\bad.gmp ("), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("): damaged (not of its kind)\n" + plat::u8str(u8"disctool: 不正なファイルです\n")),
            std::string::npos)
      << bad.err;
  // The signature alone, with no header after it. This failure shows no box, so the error number
  // is the entire message.
  plat::writeHostFile(s + "/bad.bmp", "BM");
  EXPECT_EQ(disctool(sb, "img info '" + s + "/bad.bmp' --menu").err, "disctool: error 1\n");
  std::vector<uint8_t> px(4, 0);
  std::vector<plat::RgbQuad> table(256);
  // Two 4-bit pixels take one byte, rounded up to 2, so two rows need the 4 bytes of px. The
  // menu's reader accepts the file, but the blit into 24 bits does not, so info succeeds where
  // topng ends in error 4.
  std::vector<uint8_t> four = GRPwriteGmp(2, 2, 4, table.data(), px.data());
  plat::writeHostFile(s + "/four.gmp", std::string(four.begin(), four.end()));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/four.gmp' --menu").out, "gmp 2x2 4bit rows 2\n");
  EXPECT_EQ(disctool(sb, "img topng '" + s + "/four.gmp' '" + s + "/f.png' --menu").err, "disctool: error 4\n");
  // gmp4 belongs to the commands without --menu and is refused here.
  EXPECT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/x' --menu --format gmp4").code, 1);
}
