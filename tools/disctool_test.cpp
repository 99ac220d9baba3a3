// disctool as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/cnx.h"
#include "engine/svd.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "menu/grp.h"
#include "platform/goldentest.h"
#include "platform/png.h"
#include "platform/movie.h"
#include "tools/aviwriter.h"
#include "tools/cnxwriter.h"
#include "tools/cxfwriter.h"
#include "tools/fielddisc.h"
#include "tools/frn2disc.h"
#include "tools/gcswriter.h"
#include "tools/gsqasm.h"
#include "tools/imgwriter.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/registry.h"
#include "platform/files.h"
#include "platform/shlink.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {

// What one run of the tool leaves behind: its exit code, or -1 when it did not exit normally, and
// the whole of its standard output and error as bytes.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs disctool with the sandbox's prefix; the arguments are passed through the
// shell quoted, as a person would type them.
ToolRun disctool(const plat::Sandbox& sb, const std::string& args, const std::string& cwd = "") {
  // Both files keep the same names for a sandbox, so each run overwrites the output of the one
  // before. That is why the texts are read into the result before returning.
  std::string outFile = sb.scratch() + "/out.txt", errFile = sb.scratch() + "/err.txt";
  // The args go in unquoted, so callers quote their own paths and may add a redirection such as
  // </dev/null. With a cwd the shell changes folder first, so the program and output paths have to
  // hold from there, while relative names in args resolve inside cwd.
  std::string cmd = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + plat::programsDir() + "/disctool' --prefix '" + sb.prefix() + "' " + args + " >'" +
                    outFile + "' 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  // system gives a wait status, not the exit code. A run ended by a signal has no exit code and
  // becomes -1, which no expectation of 0 or 1 can mistake for a result.
  ToolRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", ""};
  plat::readHostFile(outFile, r.out);
  plat::readHostFile(errFile, r.err);
  return r;
}

}  // namespace

// Writes a binary, a dword and a text value with separate runs, reads them back through the tool
// and then through the registry functions in this process. Since each command is its own process,
// a value that is read has been through the stored registry.
TEST(Disctool, RegistryValuesOfEveryType) {
  plat::Sandbox sb;
  const std::string key = "'HKCU\\Software\\Talvero\\SystemInfo'";
  EXPECT_EQ(disctool(sb, "reg set " + key + " Capture binary 01").code, 0);
  EXPECT_EQ(disctool(sb, "reg set " + key + " DI_XLOW dword 16384").code, 0);
  EXPECT_EQ(disctool(sb, "reg set 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath sz " +
                             plat::u8str(u8"'C:\\セーブ'"))
                .code,
            0);
  // Asked for in small letters though it was set as Capture: value names match without regard to
  // case.
  EXPECT_EQ(disctool(sb, "reg get " + key + " capture").out, "01\n");
  EXPECT_EQ(disctool(sb, "reg get " + key + " DI_XLOW").out, "16384\n");
  EXPECT_EQ(disctool(sb, "reg get 'HKCU\\Software\\Talvero\\Gramport25\\Kyr4_1' SavePath").out,
            plat::u8str(u8"C:\\セーブ\n"));
  // The text is kept in code page 932 for the programs.
  plat::regInit(sb.prefix());
  // Opens the same prefix in the test's own process, to see the bytes a program would get and not
  // the text the tool converts for printing.
  plat::HKey k;
  ASSERT_EQ(plat::regOpenKey(plat::HKEY_CURRENT_USER, "Software\\Talvero\\Gramport25\\Kyr4_1", &k), plat::REG_OK);
  char buf[32];
  // The size goes in as the room in buf. The text needs ten bytes: three for C:\, two for each of
  // the three characters and the closing zero.
  uint32_t size = sizeof buf;
  ASSERT_EQ(plat::regQueryValue(k, "SavePath", nullptr, buf, &size), plat::REG_OK);
  // The literal has no u8 prefix, unlike those given to the tool, so it has to be compiled to the
  // same code page 932 bytes that the registry holds.
  EXPECT_STREQ(buf, "C:\\セーブ");
  plat::regCloseKey(k);

  ToolRun list = disctool(sb, "reg list 'HKCU\\Software\\Talvero'");
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("Capture = binary 01"), std::string::npos) << list.out;
  // Deletes the parent key, and the get after it looks for a value one key below: the delete has
  // to take the keys inside along.
  EXPECT_EQ(disctool(sb, "reg delete 'HKCU\\Software\\Talvero'").code, 0);
  ToolRun gone = disctool(sb, "reg get " + key + " Capture");
  EXPECT_EQ(gone.code, 1);
  // A failed get has to say something on standard error as well as exit with 1.
  EXPECT_FALSE(gone.err.empty());
  EXPECT_EQ(disctool(sb, "reg set " + key + " X dword notanumber").code, 1);
  EXPECT_EQ(disctool(sb, "reg --help").code, 0);
}

// Packs a file and unpacks it to a third name, so that the comparison cannot be met by the
// untouched input. The packed size is checked too, since a packer that merely stored the bytes
// would also pass the round trip.
TEST(Disctool, GcsPackAndUnpack) {
  plat::Sandbox sb;
  std::string data;
  // The seven letters repeat, raised by one every 700 bytes, so i / 700 runs from 0 to 7. The data
  // begins with a plain GMP-200 and has long repeats for the packer to find.
  for (int i = 0; i < 5000; i++) data += char("GMP-200"[i % 7] + (i / 700));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/img.gmp", data));
  EXPECT_EQ(disctool(sb, "gcs pack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/img.gcs'").code, 0);
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gcs' '" + sb.scratch() + "/back.gmp'").code, 0);
  std::string packed, back;
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/img.gcs", packed));
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/back.gmp", back));
  EXPECT_EQ(back, data);
  // A quarter of 5000 is 1250 bytes, which the repeating data has to get below.
  EXPECT_LT(packed.size(), data.size() / 4);
  // The unpacked image is given as if it were packed, and has to be refused.
  EXPECT_EQ(disctool(sb, "gcs unpack '" + sb.scratch() + "/img.gmp' '" + sb.scratch() + "/x'").code, 1);
  EXPECT_EQ(disctool(sb, "nosuchcommand").code, 1);
}

// Writes a slot with the engine's own save functions in this process and lets the tool dump it, so
// the expected text pins down the file's layout: four words of header, then the data in the order
// it was put.
TEST(Disctool, SaveDumpOfASlotFile) {
  plat::Sandbox sb;
  // The saved date is taken from the clock, so it is fixed before the write; the dump then shows
  // this very time.
  plat::headless::setDateTime(1998, 11, 5, 9, 8, 7);
  // Eight words hold the 256 flags named in the stores. The first word alone has bits set, and it
  // is the one put below.
  uint32_t flags[8] = {0xDEADBEEF};
  int32_t vars[256] = {};
  for (int i = 0; i < 9; i++) vars[i] = i + 1;
  char folder[260] = "C:\\SAVE";
  SVDinit(SVD_BUILD_3D, SvdStores{flags, 256, vars, 256, folder});
  SVDbegin(4);
  // Flags 0 to 31 fill one word, and variables 0 to 8 add nine more. These ten words behind the
  // four of the header make 14 words, or the 56 bytes of the dump's first line. The dump numbers
  // its rows by word in decimal: 4, then 12.
  SVDputFlags(0, 31);
  SVDputVars(0, 8);
  ASSERT_EQ(SVDwrite(), 1);
  ToolRun r = disctool(sb, "save dump '" + sb.driveC() + "/SAVE/Kyr4_1_4.dat'");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "length 56\n"
            "saved 1998-11-05 09:08:07\n"
            "0004: deadbeef 00000001 00000002 00000003 00000004 00000005 00000006 00000007\n"
            "0012: 00000008 00000009\n");
  // The same variable now holds the run for a slot file that does not exist, which has to be told
  // as unreadable.
  r = disctool(sb, "save dump '" + sb.driveC() + "/SAVE/none.dat'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}

// Round trip through the CNX packer, with the plain input then offered as if it were packed to
// show that the format is checked.
TEST(Disctool, CnxPackAndUnpack) {
  plat::Sandbox sb;
  std::string data;
  // The bytes run from a to y, since 6 * 4 = 24 is the largest step, and the pattern repeats every
  // 35 bytes.
  for (int i = 0; i < 3000; i++) data += char('a' + i % 7 * (i % 5));
  ASSERT_TRUE(plat::writeHostFile(sb.scratch() + "/in.bin", data));
  const std::string in = "'" + sb.scratch() + "/in.bin'", packed = "'" + sb.scratch() + "/p.cnx'";
  EXPECT_EQ(disctool(sb, "cnx pack " + in + " " + packed).code, 0);
  EXPECT_EQ(disctool(sb, "cnx unpack " + packed + " '" + sb.scratch() + "/out.bin'").code, 0);
  std::string out;
  ASSERT_TRUE(plat::readHostFile(sb.scratch() + "/out.bin", out));
  EXPECT_EQ(out, data);
  ToolRun bad = disctool(sb, "cnx unpack " + in + " '" + sb.scratch() + "/x'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("not a CNX image"), std::string::npos);
}

// Packs one archive into another and expects the list to show the inner one both as a file and
// opened up, with its entry's place given in the outer file.
TEST(Disctool, FldPackListAndExtractWithANestedArchive) {
  plat::Sandbox sb;
  const std::string d = sb.scratch() + "/";
  ASSERT_TRUE(plat::writeHostFile(d + "a.txt", "hello"));
  ASSERT_TRUE(plat::writeHostFile(d + "B.DAT", "world!"));
  // The second argument is put before the names inside the archive, which is how a.txt becomes
  // in\a.txt here. The outer archive gets an empty one.
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "inner.fld' 'in\\' '" + d + "a.txt'").code, 0);
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "outer.fld' '' '" + d + "inner.fld' '" + d + "B.DAT' '" + d + "a.txt'").code, 0);
  ToolRun list = disctool(sb, "fld list '" + d + "outer.fld'");
  EXPECT_EQ(list.code, 0);
  // Listed by name without regard to case, not in the order packed. The offsets fit 24 bytes plus
  // 20 for each entry: 24 + 3 * 20 = 84. In the inner file the data starts at 24 + 20 = 44, so its
  // a.txt lies at 95 + 44 = 139 of the outer one.
  EXPECT_EQ(list.out, "a.txt 84 5\nB.DAT 89 6\ninner.fld 95 49\nin\\a.txt 139 5\n");
  // The path into the nested archive is given in capitals and still has to be found.
  EXPECT_EQ(disctool(sb, "fld extract '" + d + "outer.fld' 'IN\\A.TXT' '" + d + "x.txt'").code, 0);
  std::string out;
  ASSERT_TRUE(plat::readHostFile(d + "x.txt", out));
  EXPECT_EQ(out, "hello");
  EXPECT_EQ(disctool(sb, "fld extract '" + d + "outer.fld' none '" + d + "y'").code, 1);
  EXPECT_EQ(disctool(sb, "fld list '" + d + "a.txt'").code, 1);
  // A name of 18 characters is too long for an entry, so the pack has to fail and not cut it.
  ASSERT_TRUE(plat::writeHostFile(d + "long_name_here.txt", "x"));
  EXPECT_EQ(disctool(sb, "fld pack '" + d + "z.fld' '' '" + d + "long_name_here.txt'").code, 1);
}

// Takes one small palette image through the packed forms, PNG and BMP, then tests direct-colour
// BMPs with bit fields, a longer header and 24 bits, and last the cel tables. The steps share the
// scratch folder and later ones read files that earlier ones wrote, so their order matters.
TEST(Disctool, ImagesToAndFromPngAndCelTables) {
  plat::Sandbox sb;
  IndexedImage img;
  img.width = 5;
  img.height = 3;
  // The indices run from 0 to 14 * 17 = 238, spread over the palette, so a conversion that
  // renumbers or cuts the palette cannot give the same file back.
  for (int i = 0; i < 15; i++) img.pixels.push_back(uint8_t(i * 17));
  // The 256 colours are all different, which leaves one index for each colour.
  for (int i = 0; i < 256; i++) img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(i), uint8_t(255 - i), 7});
  std::vector<uint8_t> gmp = GMPwrite(img, 8, 256);
  std::string s = sb.scratch();
  plat::writeHostFile(s + "/a.gmp", std::string(gmp.begin(), gmp.end()));
  std::vector<uint8_t> packed = CNXencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/a.cnx", std::string(packed.begin(), packed.end()));
  std::vector<uint8_t> gcs = GCSencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/a.gcs", std::string(gcs.begin(), gcs.end()));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.gmp'").out, "format: GMP-200\nsize: 5x3\nbits: 8\npalette: 256\n");
  // Compares the first line alone; its 27 characters include the line end. The .gcs name below is
  // one character longer.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.cnx'").out.substr(0, 27), "format: CNX-packed GMP-200\n");
  EXPECT_EQ(disctool(sb, "img info '" + s + "/a.gcs'").out.substr(0, 28), "format: .gcs-packed GMP-200\n");
  // Through PNG and back: the same file.
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/a.cnx' '" + s + "/a.png'").code, 0);
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/b.gmp' --format gmp8").code, 0);
  std::string back;
  ASSERT_TRUE(plat::readHostFile(s + "/b.gmp", back));
  // Byte for byte the same, so the PNG has to carry the indices and the palette's order, not just
  // the colours seen.
  EXPECT_EQ(back, std::string(gmp.begin(), gmp.end()));
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/c.bmp' --format bmp8").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/c.bmp'").out, "format: BMP\nsize: 5x3\nbits: 8\npalette: 256\n");
  // The picture's fifteen pixels use fifteen colours, which sixteen entries could hold, yet it is
  // refused: the size of its 256-entry palette decides.
  ToolRun four = disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/d.bmp' --format bmp4");
  EXPECT_EQ(four.code, 1);
  EXPECT_NE(four.err.find("more colours"), std::string::npos);
  // One digit away from the right header, and nothing behind it.
  plat::writeHostFile(s + "/bad.gmp", "GMP-201");
  EXPECT_EQ(disctool(sb, "img info '" + s + "/bad.gmp'").code, 1);
  // An RGB PNG of few colours takes them as its palette.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255, 255, 0, 0, 9, 9, 9};
  ASSERT_TRUE(plat::writePngRgb(s + "/rgb.png", 2, 2, rgb.data()));
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/rgb.png' '" + s + "/e.bmp' --format bmp4").code, 0);
  // The four pixels have three colours, red, blue and a grey, and the 4-bit file still has a table
  // of the full sixteen.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/e.bmp'").out, "format: BMP\nsize: 2x2\nbits: 4\npalette: 16\n");
  // A 16-bit BMP with 5-6-5 bit fields: red and green come out through its masks.
  std::string bf = "BM" + std::string(12, '\0') + std::string(40, '\0');
  // Stores a number with its low byte first, as BMP fields are laid out, at any byte offset.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) bf[at + size_t(i)] = char(v >> (8 * i));
  };
  // The file's size: 14 bytes of file header, 40 of image header, 12 of masks and 4 of pixels. The
  // pixels' offset on the next line is the same sum without the last 4.
  put32(2, 14 + 40 + 12 + 4);
  put32(10, 14 + 40 + 12);
  put32(14, 40);
  put32(18, 2);
  put32(22, 1);
  // Two 16-bit fields written as one number: 1 plane in the low half, 16 bits for a pixel in the
  // high half.
  put32(26, 1 | 16 << 16);
  put32(30, plat::BI_BITFIELDS);
  // Room for the three masks and the one row of pixels. It has to be added before the writes from
  // offset 54 on, which go past the string's earlier end of 54 bytes.
  bf += std::string(12 + 4, '\0');
  put32(54, 0xF800);
  put32(58, 0x07E0);
  put32(62, 0x001F);
  // Two pixels in one number. The low half comes first in the file, so 0xF800 (red) is the left
  // one and 0x07E0 (green) the right one; two pixels of 2 bytes make a row of 4 without padding.
  put32(66, 0x07E0F800);
  plat::writeHostFile(s + "/565.bmp", bf);
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/565.bmp' '" + s + "/565.png'").code, 0);
  plat::PngImage p565;
  ASSERT_TRUE(plat::readPng(s + "/565.png", p565, nullptr));
  // The highest values of five and of six bits both have to widen to 255, which a plain shift
  // would leave at 248 and 252.
  EXPECT_EQ(p565.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/565.bmp'").out,
            "format: BMP\nsize: 2x1\nbits: 16\npalette: 0\nbmp16 2x1 masks F800 07E0 001F\n");
  // A capture-like 5-5-5 image with a longer header, and 24 bits both ways.
  const uint32_t m555[3] = {0x7C00, 0x03E0, 0x001F};
  // The pixel 0x4210 is 16 in each of the three channels. Widened from five bits it becomes 132,
  // that is 16 * 8 + 16 / 4, as the fourth pixel below shows. The last argument asks for the
  // header of 124 bytes.
  std::vector<uint8_t> b555 = BMPwrite16(3, 2, {0x7C00, 0x03E0, 0x001F, 0x4210, 0, 0x7FFF}, m555, 124);
  plat::writeHostFile(s + "/555.bmp", std::string(b555.begin(), b555.end()));
  // Skips the four general lines, which take 12 + 10 + 9 + 11 = 42 characters, and checks the line
  // about the masks.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/555.bmp'").out.substr(42), "bmp16 3x2 masks 7C00 03E0 001F\n");
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/555.bmp' '" + s + "/555.png'").code, 0);
  plat::PngImage p555;
  ASSERT_TRUE(plat::readPng(s + "/555.png", p555, nullptr));
  EXPECT_EQ(p555.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132, 0, 0, 0, 255, 255, 255}));
  // From here nothing is rounded: 24 bits keep the widened values, so the second PNG has to equal
  // the first. Three pixels take 9 bytes of a row that BMP pads to 12.
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/555.png' '" + s + "/24.bmp' --format bmp24").code, 0);
  EXPECT_EQ(disctool(sb, "img info '" + s + "/24.bmp'").out, "format: BMP\nsize: 3x2\nbits: 24\npalette: 0\n");
  ASSERT_EQ(disctool(sb, "img topng '" + s + "/24.bmp' '" + s + "/24.png'").code, 0);
  plat::PngImage p24;
  ASSERT_TRUE(plat::readPng(s + "/24.png", p24, nullptr));
  EXPECT_EQ(p24.rgb, p555.rgb);

  // The second record's hotspot has a negative x, so the table has to keep signs.
  std::vector<uint8_t> cel = CELwrite({{0, 0, 16, 24, 8, 23}, {16, 0, 16, 24, -2, 5}});
  plat::writeHostFile(s + "/a.cel", std::string(cel.begin(), cel.end()));
  EXPECT_EQ(disctool(sb, "cel list '" + s + "/a.cel'").out,
            "0: 0 0 16 24 hotspot 8 23\n1: 16 0 16 24 hotspot -2 5\n2 records\n");
  // Cuts the table to its first 24 bytes, too few for the two records, and expects an error and
  // not a shorter list.
  plat::writeHostFile(s + "/cut.cel", std::string(cel.begin(), cel.begin() + 24));
  EXPECT_EQ(disctool(sb, "cel list '" + s + "/cut.cel'").code, 1);
}

namespace {

// A RIFF WAVE file of PCM bytes.
std::string wavFile(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& pcm) {
  // The braces make a string of exactly two characters, low byte first. Built from a character
  // pointer instead, it would end at the first zero byte.
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
  // Bytes in one sample of all channels: 1 for 8-bit mono, 4 for 16-bit stereo.
  uint16_t align = uint16_t(channels * bits / 8);
  // The 16 bytes of the format chunk: the tag 1 for PCM, channels, rate, bytes for each second,
  // bytes for each sample and bits.
  std::string fmt = u16(1) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
  // The RIFF size counts from the word WAVE on, which is just this body. No padding byte is
  // written after the data, so the callers pass an even number of bytes.
  std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(uint32_t(pcm.size())) + pcm;
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

}  // namespace

// Builds a sound bank from two differing waves and lists it. Rate, channels, bits and data length
// all differ between the two, so a swapped entry or column would show.
TEST(Disctool, WlkBuildAndList) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/a.wav", wavFile(1, 8, 11025, std::string(100, '\x80'))));
  ASSERT_TRUE(plat::writeHostFile(d + "/b.wav", wavFile(2, 16, 22050, std::string(400, '\0'))));
  // Both layouts have to list the same entries; the name after the word layout is the one thing
  // that changes. The second build overwrites the first one's file.
  for (const char* layout : {"0200", "old"}) {
    // Options belong to the wave that follows them. Both stand before b.wav, which then shows
    // 0xE1, while a.wav keeps 0x00.
    ToolRun b = disctool(sb, "wlk build '" + d + "/se.wlk' --layout " + layout + " '" + d + "/a.wav' --loop --overlap '" +
                                 d + "/b.wav'");
    // Ends the test at a failed build, since the list would then read an older bank or none.
    ASSERT_EQ(b.code, 0) << b.err;
    ToolRun l = disctool(sb, "wlk list '" + d + "/se.wlk'");
    EXPECT_EQ(l.code, 0);
    EXPECT_NE(l.out.find(std::string("layout ") + layout + ", 2 entries"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("    0  0x00  11025        1    8 100\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("    1  0xE1  22050        2   16 400\n"), std::string::npos) << l.out;
  }
  EXPECT_EQ(disctool(sb, "wlk build '" + d + "/x.wlk' '" + d + "/a.wav'").code, 1);  // no layout
  // A RIFF file is not a bank, whichever layout is tried.
  EXPECT_EQ(disctool(sb, "wlk list '" + d + "/a.wav'").code, 1);
}

// Builds a song bank from a MIDI file given twice, the second time looping, then lists it and
// plays it. The columns checked are the loop, the size in bytes, the number of tracks and the
// length in ticks.
TEST(Disctool, MlkBuildListAndPlay) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // The lengths are passed because the texts contain zero bytes. The header is 6 bytes for format
  // 0, one track and 0x60 = 96 ticks to a quarter note. The track's 12 bytes are a note on, its
  // note off after 0x60 ticks and the end mark, which gives a song of 96 ticks in 14 + 8 + 12 = 34
  // bytes.
  std::string smf = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + std::string("MTrk\0\0\0\x0C", 8) +
                    std::string("\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0", 12);
  ASSERT_TRUE(plat::writeHostFile(d + "/a.mid", smf));
  // The loop option stands before the second file and counts for it alone, as the yes and no of
  // the list show.
  ToolRun b = disctool(sb, "mlk build '" + d + "/m.mlk' '" + d + "/a.mid' --loop '" + d + "/a.mid'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun l = disctool(sb, "mlk list '" + d + "/m.mlk'");
  EXPECT_EQ(l.code, 0);
  EXPECT_NE(l.out.find("    0   no       34      1       96\n"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("    1  yes       34      1       96\n"), std::string::npos) << l.out;
  // Headless, the song plays by the virtual clock to its end.
  ToolRun p = disctool(sb, "--headless mlk play '" + d + "/m.mlk' 0 </dev/null");
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("playing song 0"), std::string::npos);
  // The bank holds songs 0 and 1, so 2 is the first number out of range.
  EXPECT_EQ(disctool(sb, "--headless mlk play '" + d + "/m.mlk' 2 </dev/null").code, 1);
  // A finished bank is no MIDI file and may not be packed into another.
  EXPECT_EQ(disctool(sb, "mlk build '" + d + "/n.mlk' '" + d + "/m.mlk'").code, 1);
}

// Assembles a script in this process and runs it plain and packed. The printed result lists the
// variables and flags that are not zero, so it shows how far the script came in the frames it was
// given.
TEST(Disctool, GsqRunsAScriptImageAndPrintsVariablesAndFlags) {
  plat::Sandbox sb;
  GsqAsm a;
  a.entry("main");
  // var1 = 5, var7 = 33; then var2 += 1 each frame (an unknown word ends the turn)
  // until var2 = 3; then a display setting and a test of var9 that waits at "end".
  a.label("main").op(2, 0x40, 1, 5).op(2, 0x40, 7, 33).op16(0x10, 46, 200).op16(0x10, 46, 3);
  // Each pass adds one and ends the turn, so the count reaches 3 in the third frame and the run of
  // ten frames has time to spare. One pass is all that a run of one frame makes, hence var[2] = 1
  // further down.
  a.label("loop").op(2, 0x41, 2, 1).op(0x13, 0).op(6, 0x4B, 2, 3).addr("loop");
  a.label("end").op(0x13, 0).op(0x17, 32, 16).op(6, 0x40 | 9, 9, 0).addr("end").op(0x13, 0);
  // The last argument is the bank id of the image; 0x10 is the one the run accepts.
  std::vector<uint8_t> img = a.image(GsqAsm::RSQ, 0x10);
  std::string plain = sb.scratch() + "/s.rsq", packed = sb.scratch() + "/s.cfs";
  plat::writeHostFile(plain, std::string(img.begin(), img.end()));
  // The same image, packed with CNX. The run has to recognise it by itself, as no option tells it.
  std::vector<uint8_t> cnx = CNXencode(img.data(), img.size());
  plat::writeHostFile(packed, std::string(cnx.begin(), cnx.end()));
  for (const std::string& f : {plain, packed}) {
    ToolRun r = disctool(sb, "gsq run '" + f + "' --frames 10");
    EXPECT_EQ(r.code, 0) << r.err;
    // In order of number, though flag 200 was set before flag 3. Variable 9 is tested by the
    // script but stays 0 and so is not listed.
    EXPECT_EQ(r.out, "var[1] = 5\nvar[2] = 3\nvar[7] = 33\nflag[3]\nflag[200]\n") << f;
  }
  ToolRun few = disctool(sb, "gsq run '" + plain + "' --frames 1");
  EXPECT_EQ(few.out, "var[1] = 5\nvar[2] = 1\nvar[7] = 33\nflag[3]\nflag[200]\n");
  // Changes one byte of the header in the image already built. The plain file is written again
  // because the run reads it from disk.
  img[12] = 0x11;  // the bank id of bank 2
  plat::writeHostFile(plain, std::string(img.begin(), img.end()));
  ToolRun bad = disctool(sb, "gsq run '" + plain + "'");
  EXPECT_EQ(bad.code, 1);
  // The engine's own message has to reach standard error, converted from its code page to UTF-8.
  EXPECT_NE(bad.err.find(plat::u8str(u8"オーバーレイバンク不一致")), std::string::npos) << bad.err;
  EXPECT_EQ(disctool(sb, "gsq run /nonexistent").code, 1);
  EXPECT_EQ(disctool(sb, "gsq --help").code, 0);
}

// With an input track the pads are scanned every logic frame as the game does: a
// script's pad reading sees the held key, and the mouse position by the 3D game's rule
// (10000, 10000 while keys were the last input, the cursor again once it moves).
TEST(Disctool, GsqRunReadsThePadsAndTheMouseOfTheInputTrack) {
  // The script reads the pads and the mouse each frame and the three runs stop at different frames
  // of the same track, so the cases show the state before the key, while it is held and after its
  // release.
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/p.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x10 9            # the pads\n"
                      "  op 0 1 1             # var1 = the held pad word, var2 = the mouse (y << 16 | x)\n"
                      "  .b8 0xB6 1 0 0\n  .b8 0xB4 2 0 0\n  .b8 0xFF 0 0 0\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 main\n");
  // Asserted, since without the assembled script the later runs would only say that the file is
  // missing.
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/p.txt' '" + d + "/p.rsq'").code, 0);
  // Each line is a frame and what happens in it: the mouse is placed at 100,50, Z goes down in
  // frame 3, and in frame 6 it comes up while the mouse moves 4 to the right.
  plat::writeHostFile(d + "/track.txt", "0 at=100,50\n3 +Z\n6 -Z move=4,0\n");
  // The variable packs y above x. 50 * 65536 + 100 = 3276900 is the placed mouse, 10000 * 65536 +
  // 10000 = 655370000 stands while the key was the last input, and 3276904 is the mouse after its
  // move. The held Z is 256 in var[1], which is 0 and unlisted otherwise.
  const struct {
    int frames;
    const char* out;
  } cases[] = {
      {2, "var[2] = 3276900\n"},
      {5, "var[1] = 256\nvar[2] = 655370000\n"},
      {8, "var[2] = 3276904\n"},
  };
  // Every case starts the script and the track anew; nothing carries over from the shorter run
  // before.
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, "gsq run '" + d + "/p.rsq' --frames " + std::to_string(c.frames) + " --input '" + d +
                                 "/track.txt'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.frames;
  }
  // Without a track nothing is scanned.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/p.rsq' --frames 5").out, "");
}

// Moves camera 1 towards a destination over four frames and stops after two, so the listing has to
// show it halfway. Cameras 0 and 3 are untouched and camera 2 is just held, which shows that an
// instruction for one camera leaves the others alone.
TEST(Disctool, GsqRunMovesTheCamerasAndPrintsThem) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/c.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x16 0            # reset\n"
                      "  op 0x16 4 1 0x15     # camera 1's destination from immediates\n"
                      "  .f32 4\n  .f32 8\n  .f32 12\n  .f32 0\n  .f32 0\n  .f32 0\n  .f32 20\n"
                      "  op 0x16 9 1          # eased over 4 frames\n"
                      "  .w16 4 0\n"
                      "  op 0x16 10 2 1       # camera 2 held\n"
                      "label wait\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/c.txt' '" + d + "/c.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/c.rsq' --frames 2 --cameras");
  ASSERT_EQ(r.code, 0) << r.err;
  // The seven values of a camera that was never set, used for the rows of the untouched cameras
  // and for camera 1's base and start.
  const std::string zero = " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n";
  std::string want;
  // Builds the expected text for the four cameras in the order they are printed, five rows each.
  for (int n = 0; n < 4; n++) {
    std::string c = "cam " + std::to_string(n);
    if (n == 1) {
      // After two of four frames each value is half its destination: 4, 8, 12 and 20 give 2, 4, 6
      // and 10. The counter of 2 tells the same.
      want += c + " base" + zero + c + " dest 4.000000 8.000000 12.000000 0.000000 0.000000 0.000000 20.000000\n" + c +
              " cur 2.000000 4.000000 6.000000 0.000000 0.000000 0.000000 10.000000\n" + c + " start" + zero + c +
              " mode 2 length 4 counter 2 hold 0\n";
    } else {
      want += c + " base" + zero + c + " dest" + zero + c + " cur" + zero + c + " start" + zero + c +
              " mode 0 length 0 counter 0 hold " + (n == 2 ? "1" : "0") + "\n";
    }
  }
  // The eye stands the seventh value away from the camera's point along z: 6 - 10 = -4, with x and
  // y taken over unchanged.
  want += "view eye 2.000000 4.000000 -4.000000 angles 0.000000 0.000000 0.000000\n";
  EXPECT_EQ(r.out, want);
  // The frame count has to be a number; a run that took x as 0 would pass silently.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/c.rsq' --cameras --frames x").code, 1);
}

// Gives the scene pass several tasks and checks the records it makes of them. Positions and sizes
// of the first and fourth task are 16.16 fixed point, so 0x10000 comes out as 1 and 0x8000 as 0.5,
// and an angle of 0x4000 is a quarter turn, 1.5708.
TEST(Disctool, RdrFrameSendsTasksThroughTheScenePass) {
  plat::Sandbox sb;
  plat::writeHostFile(sb.scratch() + "/t.scene",
                      "view 0 0 -10 0 0 0\n"
                      "record kind=5 pos=-3,0,0 size=1,1,1\n"
                      "task tflags=0x20000000 flags=0x8 tex=200 cel=3 pos=0x10000,0,0 size=0x20000,0x18000,0\n"
                      "task tflags=0x1 kind=5 pos=2,0,0 size=1,1,1 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000"
                      " draw=delete-next\n"
                      "task tflags=0x20000000\n"
                      "task list=3 draw=kind18 flags=0x400 pos=0x10000,0,0 size=0,0,0x8000 angles=0x4000,0,0\n"
                      "task list=2 tflags=0x24 kind=5\n");
  // Runs inside the scratch folder, so that the scene and the picture can go by short names and
  // the error text below begins with the plain file name.
  ToolRun r = disctool(sb, "rdr frame t.scene o.png --log", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  // One search for the whole block proves that the three records follow one another with nothing
  // between them. The sprite's size of 2 and 1.5 arrives as 1.6 and 1.2, each times 0.8. The plain
  // task after the one that draws with delete-next leaves no record.
  EXPECT_NE(r.out.find("record kind=15 flags=0x10000F cel=3 tex=200 pos=1,0,-0.5 size=1.6,1.2,0 rot=0,0,0\n"
                       "record kind=5 flags=0x5 cel=0 tex=0 pos=2,0,0 size=1,1,1 rot=0,0,0\n"
                       "record kind=18 flags=0x100012 cel=0 tex=0 pos=1,0,0 size=1,1,0.5 rot=1.5708,0,0\n"
                       "opaque"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("record kind=5 flags=0x5 cel=0 tex=0 pos=-3"), std::string::npos);  // not the pass's
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  // A task with a draw function that does not exist, on the first line, which the message has to
  // name.
  plat::writeHostFile(sb.scratch() + "/u.scene", "task draw=spin\n");
  r = disctool(sb, "rdr frame u.scene o.png", sb.scratch());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("u.scene:1: unknown draw function spin"), std::string::npos) << r.err;
}

// Draws one half-width and one full-width character in red and examines the whole picture, so that
// both missing text and stray pixels are noticed.
TEST(Disctool, TextDrawnWithAMessageFont) {
  plat::Sandbox sb;
  std::string png = sb.scratch() + "/text.png";
  ToolRun r = disctool(sb, "text draw 1 " + plat::u8str(u8"'Aあ'") + " '" + png + "' --color FF0000");
  // Without a Japanese font the test is skipped, not failed, but only for that message; any other
  // failure still counts below.
  if (r.code != 0 && r.err.find("no font") != std::string::npos) GTEST_SKIP() << "no Japanese font installed";
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "24\n");  // 8 + 16: font 1's half-width and double-byte advances
  plat::PngImage img;
  ASSERT_TRUE(plat::readPng(png, img, nullptr));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  int red = 0, other = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const uint8_t* p = &img.rgb[(size_t(y) * 640 + size_t(x)) * 3];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      // The text may run 4 pixels past its 24 of advance, as glyphs can overhang, but has to stay
      // in the top 16 rows.
      bool inText = x < 24 + 4 && y < 16;
      // A pixel that is neither black nor strongly red counts as other, and so does a red one
      // outside the text. Since other must be 0, darker red at the edges of the strokes is ruled
      // out as well.
      if (p[0] > 128 && p[1] < 64 && p[2] < 64 && inText) red++;
      else other++;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // Font 8 is not accepted, and the next line shows that a colour is given in hex digits and not
  // by its name.
  EXPECT_NE(disctool(sb, "text draw 8 A '" + png + "'").code, 0);
  EXPECT_NE(disctool(sb, "text draw 1 A '" + png + "' --color red").code, 0);
}

// Assembles one source into three kinds of image, checks the bytes of the data items and runs each
// kind. The second half goes through the assembler's messages for faulty sources.
TEST(Disctool, GsqAsmMakesImagesThatGsqRunRuns) {
  plat::Sandbox sb;
  // var1 = 5; var2 += 1 each frame until it is 3; the data items after the code.
  const std::string src =
      "# a counting script\n"
      "entry main\n"
      "label main\n"
      "  op 2 0x40 1 5      # var1 = 5\n"
      "label loop\n"
      "  op 2 0x41 2 1\n"
      "  op 0x10 11         # yield\n"
      "  op 6 0x4B 2 3\n"
      "  .addr loop\n"
      "label end\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 end\n"
      ".w32 -1 0x12345678\n"
      ".w16 1 2 3\n"
      ".b8 9\n"
      ".f32 0.5\n"
      ".text \"" + plat::u8str(u8"ゲーム") + "\\\"\"\n";
  std::string s = sb.scratch();
  plat::writeHostFile(s + "/a.txt", src);
  // The magic is null for the packed form, whose bytes cannot be looked at directly; that one is
  // checked by running it.
  struct Case {
    const char* out;
    const char* options;
    const char* magic;
  } cases[] = {{"/a.rsq", "", "RSQ"}, {"/a.cfs", "", nullptr}, {"/a.fsq", " --fsq 0x41000000", "FSQ"}};
  // The same expectation for every kind: the container may differ, the run may not.
  for (const Case& c : cases) {
    ToolRun r = disctool(sb, "gsq asm '" + s + "/a.txt' '" + s + c.out + "'" + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string img;
    ASSERT_TRUE(plat::readHostFile(s + c.out, img));
    if (c.magic) {
      EXPECT_EQ(img.substr(0, 3), c.magic);
      EXPECT_EQ(uint8_t(img[12]), 0x10);  // bank 1's id
      // The data items end the image proper: 0.5f, then the text in code page 932.
      uint32_t end = uint8_t(img[4]) | uint8_t(img[5]) << 8;
      // Three characters of two bytes, the quote that was escaped in the source, and the closing
      // zero: 8 bytes.
      EXPECT_EQ(img.substr(end - 8, 8), std::string("\x83\x51\x81\x5B\x83\x80\"\0", 8));
      // 0.5 as a float is 0x3F000000, stored with the low byte first.
      EXPECT_EQ(img.substr(end - 12, 4), std::string("\0\0\0\x3F", 4));
      // .w16 and .b8 run on into one another.
      EXPECT_EQ(img.substr(end - 20, 8), std::string("\x01\0\x02\0\x03\0\x09\0", 8));
      // The items added up from the end: 8 of text, 4 of float, 8 of words and byte and these 8
      // make 28. The number -1 gives four bytes of 0xFF.
      EXPECT_EQ(img.substr(end - 28, 8), std::string("\xFF\xFF\xFF\xFF\x78\x56\x34\x12", 8));
    }
    ToolRun run = disctool(sb, "gsq run '" + s + c.out + "' --frames 10");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "var[1] = 5\nvar[2] = 3\n") << c.out;
  }
  // The bank option changes the id in the header from 0x10 to 0x11, and the source stays the same.
  ToolRun bank2 = disctool(sb, "gsq asm '" + s + "/a.txt' '" + s + "/b.rsq' --bank 2");
  ASSERT_EQ(bank2.code, 0) << bank2.err;
  std::string img;
  ASSERT_TRUE(plat::readHostFile(s + "/b.rsq", img));
  EXPECT_EQ(uint8_t(img[12]), 0x11);
  // A faulty source and a part of its message. A label that is used but nowhere defined is told
  // without a line number, the others name the line. The op with 256 fails because its parts have
  // to fit in a byte.
  struct Bad {
    const char* text;
    const char* why;
  } bad[] = {{"op 1\n", "line 1: op takes"},           {"entry x\n", "label x is used but not defined"},
             {"label a\nlabel a\n", "line 2: label a defined twice"}, {"mov 1 2\n", "line 1: unknown item mov"},
             {".text \"open\n", "line 1: text not closed"},  {"op 256 0\n", "line 1: op takes"},
             {".f32 x\n", "line 1: .f32"}};
  for (const Bad& b : bad) {
    plat::writeHostFile(s + "/bad.txt", b.text);
    ToolRun r = disctool(sb, "gsq asm '" + s + "/bad.txt' '" + s + "/bad.rsq'");
    // The exit code is printed with the source text, to tell which of the seven went wrong.
    EXPECT_EQ(r.code, 1) << b.text;
    EXPECT_NE(r.err.find(b.why), std::string::npos) << r.err;
  }
}

// Sends a small picture through the formats of the menu's own image code and back. The rows show
// the padding: 5 pixels take 5, 10 and 15 bytes at 8, 16 and 24 bits, and these files round them
// up to an even 6, 10 and 16.
TEST(Disctool, ImagesAsTheMenuReadsAndWritesThem) {
  plat::Sandbox sb;
  std::string s = sb.scratch();
  std::vector<uint8_t> rgb;
  // Fifteen different colours, few enough for the palettes of the 8-bit formats to hold them
  // exactly.
  for (int i = 0; i < 5 * 3; i++) rgb.insert(rgb.end(), {uint8_t(i * 16), uint8_t(200 - i * 8), uint8_t(i % 3 * 100)});
  ASSERT_TRUE(plat::writePngRgb(s + "/a.png", 5, 3, rgb.data()));
  // A mask of 0xF8 keeps the upper five bits of a channel, so 100 comes back as 96. Unlike the
  // conversion without --menu, the lost low bits are not filled in again.
  struct Case {
    const char* format;
    const char* info;
    int mask;  // the bits of each channel that survive
  } cases[] = {{"gmp8", "gmp 5x3 8bit rows 6\n", 0xFF},   {"gmp16", "gmp 5x3 16bit rows 10\n", 0xF8},
               {"gmp24", "gmp 5x3 24bit rows 16\n", 0xFF}, {"gcs8", "gmp 5x3 8bit rows 6\n", 0xFF},
               {"gcs16", "gmp 5x3 16bit rows 10\n", 0xF8}, {"gcs24", "gmp 5x3 24bit rows 16\n", 0xFF}};
  for (const Case& c : cases) {
    // The first three letters of the format name serve as the file's extension, gmp or gcs.
    std::string file = s + "/a_" + c.format + "." + std::string(c.format, 3);
    ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + file + "' --menu --format " + c.format).code, 0);
    EXPECT_EQ(disctool(sb, "img info '" + file + "' --menu").out, c.info);
    ASSERT_EQ(disctool(sb, "img topng '" + file + "' '" + s + "/back.png' --menu").code, 0) << c.format;
    plat::PngImage back;
    ASSERT_TRUE(plat::readPng(s + "/back.png", back, nullptr));
    ASSERT_EQ(back.rgb.size(), rgb.size());
    // Asserted at each byte, so a wrong conversion stops at its first byte and does not print a
    // line for all 45.
    for (size_t i = 0; i < rgb.size(); i++) ASSERT_EQ(back.rgb[i], rgb[i] & c.mask) << c.format << " byte " << i;
  }
  // A BMP keeps its 4-byte rows; without --menu gmp8 keeps its old meaning.
  ASSERT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/c.bmp' --format bmp8").code, 0);
  // The same 5 bytes of a row make 8 here, against the 6 of the menu's other format.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/c.bmp' --menu").out, "bmp 5x3 8bit rows 8\n");
  // Failures: the box's text, or the engine's error.
  plat::writeHostFile(s + "/bad.gmp", "GMP-201");
  // A damaged file is told twice: a line that names it, and the text the menu would show in a box.
  // Both are looked for separately, since what stands inside the parentheses is left open.
  ToolRun bad = disctool(sb, "img info '" + s + "/bad.gmp' --menu");
  EXPECT_EQ(bad.code, 1);
  // The file named on its own line, then the box's text.
  EXPECT_NE(bad.err.find("disctool: cannot use Z:\\bad.gmp ("), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("): damaged (not of its kind)\n" + plat::u8str(u8"disctool: 不正なファイルです\n")),
            std::string::npos)
      << bad.err;
  plat::writeHostFile(s + "/bad.bmp", "BM");
  // The whole error text is compared, so here no message about the file may come before the
  // number.
  EXPECT_EQ(disctool(sb, "img info '" + s + "/bad.bmp' --menu").err, "disctool: error 1\n");
  std::vector<uint8_t> px(4, 0);
  std::vector<plat::RgbQuad> table(256);
  // A 4-bit picture of 2 x 2: a row needs one byte and is padded to two, which is why four bytes
  // of pixels are prepared.
  std::vector<uint8_t> four = GRPwriteGmp(2, 2, 4, table.data(), px.data());
  plat::writeHostFile(s + "/four.gmp", std::string(four.begin(), four.end()));
  EXPECT_EQ(disctool(sb, "img info '" + s + "/four.gmp' --menu").out, "gmp 2x2 4bit rows 2\n");
  // The information can be read although the picture cannot be converted: 4 bits are refused with
  // an error number of their own.
  EXPECT_EQ(disctool(sb, "img topng '" + s + "/four.gmp' '" + s + "/f.png' --menu").err, "disctool: error 4\n");
  EXPECT_EQ(disctool(sb, "img frompng '" + s + "/a.png' '" + s + "/x' --menu --format gmp4").code, 1);
}

// Assembles a main script and one that it loads, then runs the main one with different frame
// counts and inputs. Each printed variable belongs to one part of the script, so the list tells
// which parts were reached.
TEST(Disctool, SqAssemblesAndRunsA2DScript) {
  plat::Sandbox sb;
  // The main file loads seq\lib.sq into slot 5 and calls into it; the run starts in the
  // Windows folder C:\GAME, where the names resolve.
  const std::string lib = "label entry\n  setvar 100 1\n  return\n";
  // Variable 100 is set by the called file, variable 3 gets 7, and variable 4 gets 7 * 6 = 42
  // after the wait. The pad jump leads past the wait when the key is held. The caption is never
  // used by a run; it is there for the check of its bytes.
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
  // The placeholder brings the seq folder into being before the assembler is asked to write into
  // it.
  plat::writeHostFile(dir + "/seq/.keep", "");
  ASSERT_EQ(disctool(sb, "sq asm lib.src seq/lib.sq", dir).code, 0);
  ToolRun as = disctool(sb, "sq asm main.src main.sq", dir);
  ASSERT_EQ(as.code, 0) << as.err;
  // A second image of the same source with --invert. It has to run with the same result although
  // the run command gets no hint.
  ASSERT_EQ(disctool(sb, "sq asm main.src main.cnx --invert", dir).code, 0);
  std::string bytes;
  ASSERT_TRUE(plat::readHostFile(dir + "/main.sq", bytes));
  // The source is UTF-8, the assembled text has to be in code page 932.
  EXPECT_NE(bytes.find(plat::utf8ToCp932(plat::u8str(u8"テスト"))), std::string::npos);
  std::string packed;
  ASSERT_TRUE(plat::readHostFile(dir + "/main.cnx", packed));
  EXPECT_EQ(packed.substr(0, 3), "CNX");

  for (const char* f : {"main.sq", "main.cnx"}) {
    // Five frames leave the wait of three time to pass, so the last part with variable 4 and flag
    // 9 is reached.
    ToolRun r = disctool(sb, std::string("sq run ") + f + " --frames 5", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "var[3] = 7\nvar[4] = 42\nvar[100] = 1\nflag[9]\n") << f;
  }
  // Two frames are not enough for the wait; with left held the pad branch skips it.
  EXPECT_EQ(disctool(sb, "sq run main.sq --frames 2", dir).out, "var[3] = 7\nvar[100] = 1\n");
  plat::writeHostFile(dir + "/left.txt", "0 +LEFT\n");
  // One frame is enough here, since the held key jumps over the wait.
  EXPECT_EQ(disctool(sb, "sq run main.sq --frames 1 --input left.txt", dir).out,
            "var[3] = 7\nvar[4] = 42\nvar[100] = 1\nflag[9]\n");

  // A fatal script error: its text and exit code 1.
  plat::writeHostFile(dir + "/bad.src", "label main\n  get r1 19 0\n");
  // The bad operand 19 is accepted by the assembler. The error comes when the instruction is
  // carried out, so assembling has to succeed first.
  ASSERT_EQ(disctool(sb, "sq asm bad.src bad.sq", dir).code, 0);
  ToolRun bad = disctool(sb, "sq run bad.sq", dir);
  EXPECT_EQ(bad.code, 1);
  // The text stands alone, without the tool's name in front.
  EXPECT_EQ(bad.err, "Calculation error\n");
  plat::writeHostFile(dir + "/wrong.src", "label main\n  frob 1\n");
  ToolRun wrong = disctool(sb, "sq asm wrong.src wrong.sq", dir);
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("line 2: unknown item frob"), std::string::npos) << wrong.err;
  EXPECT_EQ(disctool(sb, "sq run /nonexistent").code, 1);
  EXPECT_EQ(disctool(sb, "sq --help").code, 0);
}

// Runs a script whose message actor draws text, with the frames written as pictures, and looks for
// light pixels in the place the message's own codes set. Counting those outside proves that the
// window was moved and that nothing else is drawn.
TEST(Disctool, SqRunFramesShowAMessageWindowsText) {
  plat::Sandbox sb;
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
  // The position in the message is two words with the low byte first, so the bytes 100 0 50 0
  // stand for 100,50, the corner used in the check below.
  std::string dir = sb.driveC() + "/GAME";
  plat::writeHostFile(dir + "/m.src", src);
  ASSERT_EQ(disctool(sb, "sq asm m.src m.sq", dir).code, 0);
  std::string frames = sb.scratch() + "/frames";
  // The frames option stands before the command name here; the next test gives it after the
  // command's own arguments.
  ToolRun r = disctool(sb, "--frames-out '" + frames + "' sq run m.sq --frames 2", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage img;
  // Files are numbered from 1, so this is the picture after the second and last frame.
  ASSERT_TRUE(plat::readPng(frames + "/frame000002.png", img, nullptr));
  ASSERT_EQ(img.width, 640);
  int inText = 0, elsewhere = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const uint8_t* p = &img.rgb[(size_t(y) * 640 + size_t(x)) * 3];
      // Dim pixels are passed over, so softened edges of the white strokes count neither way.
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) continue;
      // Two characters with 13 pixels each and 8 to spare in width, and a height of 26.
      if (x >= 100 && x < 100 + 2 * 13 + 8 && y >= 50 && y < 50 + 26) inText++;
      else elsewhere++;
    }
  EXPECT_GT(inText, 30);
  EXPECT_EQ(elsewhere, 0);
}

// The script ends before the four frames are over, and a picture is still expected for each of
// them and no more.
TEST(Disctool, SqRunDrawsAndWritesAFrameAfterEveryLogicFrame) {
  plat::Sandbox sb;
  std::string dir = sb.driveC() + "/GAME";
  plat::writeHostFile(dir + "/main.src", "label main\n  wait 2\n  setvar 5 1\n  end\n");
  ASSERT_EQ(disctool(sb, "sq asm main.src main.sq", dir).code, 0);
  std::string frames = sb.scratch() + "/frames";
  ToolRun r = disctool(sb, "sq run main.sq --frames 4 --frames-out '" + frames + "'", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "var[5] = 1\n");
  for (int n = 1; n <= 4; n++) {
    char name[32];
    // The number is padded to six digits, as the tool names its files.
    std::snprintf(name, sizeof name, "/frame%06d.png", n);
    plat::PngImage png;
    ASSERT_TRUE(plat::readPng(frames + name, png, nullptr)) << n;
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 480);
    // No instruction of the script draws: the still screen stays black.
    size_t lit = 0;
    // Counts colour bytes that are not zero over the whole picture, so one faint channel would be
    // noticed.
    for (uint8_t v : png.rgb) lit += v != 0;
    EXPECT_EQ(lit, 0u) << n;
  }
  plat::PngImage none;
  // A fifth file would mean that a frame was drawn twice or once too often.
  EXPECT_FALSE(plat::readPng(frames + "/frame000005.png", none, nullptr));
}

namespace {
// Reads a PNG with its alpha, which the three bytes a pixel used elsewhere in these tests do not
// carry. When the file cannot be opened it returns nothing and leaves w and h as they were, so
// callers start them at 0.
std::vector<uint8_t> readRgba(const std::string& path, int* w, int* h) {
  // libpng wants the structure zeroed and the version set before the first call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  // The format is chosen after the header is read and before the buffer's size is worked out,
  // since the size depends on it.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows without gaps, which fits the size computed above.
  png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
  *w = int(img.width), *h = int(img.height);
  png_image_free(&img);
  return px;
}
}  // namespace

// Converts one picture with several options and compares the class of texture reported and three
// texels: a red one, a black one and one beyond the picture's edge.
TEST(Disctool, TexConvertWritesTheTexelsOfEachClass) {
  plat::Sandbox sb;
  // 3 x 2, 8-bit: black, red, blue in each row.
  IndexedImage img;
  // Three pixels wide on purpose: the texture has to be widened to 4, and the column added shows
  // how the rest is filled.
  img.width = 3, img.height = 2;
  img.pixels = {0, 1, 2, 0, 1, 2};
  img.paletteRgb = {0, 0, 0, 255, 0, 0, 0, 0, 255};
  std::vector<uint8_t> bmp = BMPwrite(img, 8);
  plat::writeHostFile(sb.scratch() + "/t.bmp", std::string(bmp.begin(), bmp.end()));
  std::vector<uint8_t> cnx = CNXencode(bmp.data(), bmp.size());
  plat::writeHostFile(sb.scratch() + "/t.cnx", std::string(cnx.begin(), cnx.end()));
  plat::writeHostFile(sb.scratch() + "/bad.bmp", "BM not really");
  // Black comes out transparent when no option is given. With the alpha key 0, or with class 1 or
  // 2 offered, it stays opaque, while red is the same throughout.
  struct Case {
    const char* args;
    const char* out;
    uint8_t red[4], black[4];  // texel (1, 0), texel (0, 0)
  } cases[] = {
      {"t.bmp o.png", "class 5 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"t.cnx o.png", "class 5 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 0}},
      {"t.bmp o.png --alpha-key 0", "class 7 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
      {"t.bmp o.png --offer 1,2", "class 1 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
      {"t.bmp o.png --offer 2", "class 2 texture 4x2 image 3x2\n", {255, 0, 0, 255}, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    // The cases write to the same o.png one after another, so the exit code is asserted before the
    // picture is read; otherwise an older one could be taken for the new one.
    ToolRun r = disctool(sb, std::string("tex convert ") + c.args, sb.scratch());
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out);
    int w = 0, h = 0;
    std::vector<uint8_t> px = readRgba(sb.scratch() + "/o.png", &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    // Four bytes make a texel: bytes 4 to 7 are the second texel of the first row, the red one.
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 4, px.begin() + 8), std::vector<uint8_t>(c.red, c.red + 4)) << c.args;
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), std::vector<uint8_t>(c.black, c.black + 4)) << c.args;
    // The alpha of the fourth texel in the first row, which lies outside the picture's 3 columns
    // and has to be transparent.
    EXPECT_EQ(px[4 * 3 + 3], 0) << c.args;  // outside the image
  }
  // An empty offer, a file that is no picture and an offer of class 3 alone are all refused.
  EXPECT_EQ(disctool(sb, "tex convert t.bmp o.png --offer ''", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "tex convert bad.bmp o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "tex convert t.bmp o.png --offer 3", sb.scratch()).code, 1);
}

// Draws a scene with a sprite, flat and blended quads and a ribbon, and checks the log of batches,
// single pixels of the picture and then the messages for faulty scenes.
TEST(Disctool, RdrFrameDrawsAScene) {
  plat::Sandbox sb;
  // A 4 x 4 texture, red on white.
  std::vector<uint8_t> rgb(4 * 4 * 3, 255);
  // Every other texel loses green and blue. As the rows are 4 wide, an even number, these are the
  // columns 0 and 2, so red and white stand in upright stripes.
  for (int i = 0; i < 16; i += 2) rgb[size_t(3 * i + 1)] = rgb[size_t(3 * i + 2)] = 0;
  std::vector<uint8_t> bmp = BMPwrite24(4, 4, rgb);
  plat::writeHostFile(sb.scratch() + "/t.bmp", std::string(bmp.begin(), bmp.end()));
  plat::writeHostFile(sb.scratch() + "/a.scene",
                      "# sprites, a blended world quad and a ribbon\n"
                      "fov 0.5\n"
                      "view 0 0 0 0 0 0\n"
                      "texture 1 t.bmp\n"
                      "cel 1 0 0 4 4\n"
                      "record kind=12 flags=0x100000 tex=1 pos=10,20,0.5 size=2,2,0\n"
                      "record kind=2 flags=0x10020 pos=100,50,0.7 size=32,16,0 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000\n"
                      "record kind=8 flags=0x50000 pos=0,0,10 size=2,2,1 col=0x80FF0000,0x80FF0000,0x8000FF00,0x8000FF00\n"
                      "record kind=7 flags=0x400 data=-1,1,10,1,1,10\n"
                      "record kind=16 off=1,0 pos=-2,0,10 size=0.5,0,0\n"
                      "node type=4 pos=0,1,10 hw=0.5\n"
                      "node type=4 pos=2,0,10 hw=0.5\n");
  ToolRun r = disctool(sb, "rdr frame a.scene o.png --log --layout 555", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  // The first numbers are the cosine 0.894427 and sine 0.447214 of the angle whose tangent is 0.5,
  // the value of the fov line. The opaque batches come from the farthest to the nearest, at depths
  // 10, 0.7 and 0.5, and the translucent quad is drawn after them.
  EXPECT_EQ(r.out,
            "projection 0.894427 0 0 0 0 0.894427 0 0 0 0 0.447303 0.447214 0 0 -0.447303 0\n"
            "line fvf=0x1E2 slot=0 flags=0x407 verts=2 indices=2\n"
            "opaque fvf=0x1E2 slot=0 flags=0x0 verts=36 indices=36 depth=10\n"
            "opaque fvf=0x1C4 slot=0 flags=0x10022 verts=6 indices=6 depth=0.7\n"
            "opaque fvf=0x1C4 slot=1 flags=0x10000C verts=6 indices=6 depth=0.5\n"
            "translucent fvf=0x1E2 slot=0 flags=0x50008 verts=6 indices=6 depth=10\n");
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  ASSERT_EQ(png.width, 640);
  // The three colour bytes of a pixel; rows are 640 wide, matching the width asserted just before.
  auto at = [&](int x, int y) { return std::vector<uint8_t>(&png.rgb[size_t(3 * (y * 640 + x))], &png.rgb[size_t(3 * (y * 640 + x)) + 3]); };
  EXPECT_EQ(at(100, 50), (std::vector<uint8_t>{255, 0, 0}));
  // The sprite starts at x = 10 and doubles its texels, so 10 and 11 show the red first column and
  // 12 the white second one.
  EXPECT_EQ(at(12, 20), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(at(10, 20), (std::vector<uint8_t>{255, 0, 0}));
  // A place that no record covers keeps the black background.
  EXPECT_EQ(at(600, 400), (std::vector<uint8_t>{0, 0, 0}));
  // Mistakes are reported with their line.
  plat::writeHostFile(sb.scratch() + "/b.scene", "record kind=2 pos=1,2\n");
  r = disctool(sb, "rdr frame b.scene o.png", sb.scratch());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("b.scene:1: pos takes 3 value(s)"), std::string::npos) << r.err;
  // A node whose type the scene reader does not take; the following lines try a bad mode number
  // and a file that is not there.
  plat::writeHostFile(sb.scratch() + "/c.scene", "node type=1\n");
  EXPECT_EQ(disctool(sb, "rdr frame c.scene o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr frame a.scene o.png --alpha-mode 3", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr frame missing.scene o.png", sb.scratch()).code, 1);
  EXPECT_EQ(disctool(sb, "rdr --help").code, 0);
}

// Asks for more sprites than a frame can hold and finds out from the picture which were drawn.
TEST(Disctool, RdrFrameTakesRecordsFromTheFramesPool) {
  plat::Sandbox sb;
  // 1100 red sprites in rows of 50: the frame's pool holds the first 1024.
  std::string scene = "view 0 0 0 0 0 0\n";
  // Places 12 apart across and 20 down keep the 4-pixel sprites from touching. The last row is
  // 1099 / 50 = 21, at y = 4 + 420 = 424, still inside the picture.
  auto spot = [](int i) { return std::pair<int, int>{4 + 12 * (i % 50), 4 + 20 * (i / 50)}; };
  for (int i = 0; i < 1100; i++)
    scene += "record kind=2 pos=" + std::to_string(spot(i).first) + "," + std::to_string(spot(i).second) +
             ",0.5 size=4,4,0 col=0xFFFF0000,0xFFFF0000,0xFFFF0000,0xFFFF0000\n";
  plat::writeHostFile(sb.scratch() + "/p.scene", scene);
  ToolRun r = disctool(sb, "rdr frame p.scene o.png", sb.scratch());
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(sb.scratch() + "/o.png", png, nullptr));
  int drawn = 0, firstMissing = -1;
  for (int i = 0; i < 1100; i++) {
    auto [x, y] = spot(i);
    // Looks one pixel inside the sprite's corner, away from its edge.
    bool red = png.rgb[size_t(3 * ((y + 1) * 640 + x + 1))] == 255;
    drawn += red;
    if (!red && firstMissing < 0) firstMissing = i;
  }
  // The two counts together prove the rule: with 1024 drawn and the first gap at number 1024, it
  // is the records 0 to 1023 that were kept and the later ones that were dropped.
  EXPECT_EQ(drawn, 1024);
  EXPECT_EQ(firstMissing, 1024);
}

// Builds a map from text, asks for facts about it and for single points, and has the shadow map
// made. A cell is 32 units wide and deep and a level 64 high, which turns the points below into
// cells.
TEST(Disctool, MapBuildInfoQueryAndShadow) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/m.txt", out = sb.scratch() + "/m.map";
  // 3 x 2 cells: level 0, level 1 with attribute 2, a wall; a level -1 row below.
  ASSERT_TRUE(plat::writeHostFile(src, "3 2  # size\n0010 0811 8010\n000f 000f 000f\n"));
  EXPECT_EQ(disctool(sb, "map build '" + src + "' '" + out + "'").code, 0);
  EXPECT_EQ(disctool(sb, "map info '" + out + "'").out,
            "size 3 x 2\nlisting offset 40\nwalls 1\ncells with an attribute 1\nlevels -1 to 1\n");
  // x = 40 is the second column and y = 10 the first row, the cell 0811: level 1 gives 64, and its
  // upper bits attribute 2.
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 40 10").out, "height 64\nwall height 64\nattribute 2\n");
  // The wall cell keeps its height of 0 for the plain query and counts as outside for the one that
  // heeds walls.
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 70 31").out, "height 0\nwall height outside\nattribute 0\n");
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 10 40").out, "height -64\nwall height -64\nattribute 0\n");
  // The map is 3 * 32 = 96 wide, so 96 is the first x beyond it.
  EXPECT_EQ(disctool(sb, "map query '" + out + "' 96 0").out,
            "height outside\nwall height outside\nattribute outside\n");
  // Row 0's cells (16 and more, attribute bits counting) write k into row 16 - k: row 1
  // gets 15, row 0 16; row 1's 15 reaches only down to row 2, past the map.
  ToolRun sh = disctool(sb, "map shadow '" + out + "' '" + sb.scratch() + "/s.map'");
  EXPECT_EQ(sh.code, 0) << sh.err;
  EXPECT_EQ(sh.out, "3 2\n0010 0010 0010\n000f 000f 000f\n");
  // The header asks for 2 x 2 cells and the rows give three.
  ASSERT_TRUE(plat::writeHostFile(src, "2 2\n0010 0010 0010\n"));
  ToolRun bad = disctool(sb, "map build '" + src + "' '" + out + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("the rows hold 3 cells, the size 4"), std::string::npos) << bad.err;
}

// Runs message texts without drawing and checks the log of what is written where. The second part
// takes names from a data image, the last gives a label that is missing.
TEST(Disctool, KtextRunsAMessageText) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  plat::writeHostFile(dir + "/t.src",
                      "label main\ncode 13\n.w16 3 0\ncode 3 1\ntext \"_H_i\"\ncode 33 1 -3\n.b8 5 0 0 0\n"
                      "code 15\ntext \"_!\"\ncode 17 1\n.b8 1 9 7 0 255 0 0 0\ncode 6\ncode 0\n");
  ToolRun r = disctool(sb, "ktext run t.src --frames 4 --var 5=7", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // Each character moves the cursor by 10 in font 1: two from 32 lead to 52, the three digits of
  // the variable to 82, and the last one to 92. The text then waits for a key, which never comes,
  // so the slot is still open and is listed.
  EXPECT_EQ(r.out,
            "frame 1 open 3\nframe 1 text 32 488 \"_H_i\"\nframe 1 text 52 488 \"_0_0_7\"\n"
            "frame 2 text 82 488 \"_!\"\nvar[5] = 7\nvar[9] = 7\nslot 0 cursor 92 488 delay 0 font 1 colour 000000\n");
  // The names come from the data image; code 48 takes the start-up's message speed.
  plat::writeHostFile(dir + "/d.txt", "item 40 name=\"_S_w_o_r_d\"\nmission 3 name=\"_M_3\"\n");
  ASSERT_EQ(disctool(sb, "tac build d.txt d.cfs", dir).code, 0);
  // Takes an item's and a mission's name by number. In font 0 a character is 20 wide, so five lead
  // to 100 and two more to 140. The delay of 2 in the slot's line is the message speed.
  plat::writeHostFile(dir + "/n.src", "label main\ncode 50 32 40\n.b8 0 0 0 0\ncode 50 80 3\n.b8 0 0 0 0\ncode 48\ncode 15\n");
  r = disctool(sb, "ktext run n.src --frames 1 --data d.cfs", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "frame 1 text 0 0 \"_S_w_o_r_d\"\nframe 1 text 100 0 \"_M_3\"\n"
                   "slot 0 cursor 140 0 delay 2 font 0 colour 000000\n");
  // The address names a label that the source does not have, which has to stop the command before
  // anything is run.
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
  // A text that waits for a key, writes one character and ends, so the output tells in which frame
  // the wait was over.
  plat::writeHostFile(dir + "/w.src", "label main\ncode 3 1\ncode 6\ntext \"_A\"\ncode 0\n");
  // The second value tells whether the key or button ends the wait.
  const std::pair<const char*, bool> cases[] = {{"Z", true}, {"LMB", true}, {"RMB", true}, {"MMB", true}, {"Q", false}};
  for (const auto& [button, ends] : cases) {
    // Names the button in the messages of the checks below, as the loop's cases look alike
    // otherwise.
    SCOPED_TRACE(button);
    // Pressed in frame 2 and let go in frame 4. With a key that counts, the text goes on in frame
    // 6. With Q the wait lasts through all eight frames and the slot is listed as still open.
    plat::writeHostFile(dir + "/w.txt", std::string("2 +") + button + "\n4 -" + button + "\n");
    ToolRun r = disctool(sb, "ktext run w.src --frames 8 --input w.txt", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ends ? "frame 6 text 0 0 \"_A\"\nframe 6 end\n" : "slot 0 cursor 0 0 delay 0 font 1 colour 000000\n");
  }
}

// Goes from what needs no font to what does: the cell table and the number formatting come first,
// so they are tested even where the rest is skipped.
TEST(Disctool, KtextWritesFontsDrawsTextAndFormatsNumbers) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  // The cells and the number buffer need no font.
  ToolRun cells = disctool(sb, "ktext cells");
  ASSERT_EQ(cells.code, 0) << cells.err;
  EXPECT_NE(cells.out.find("cell 0 0 0 640 960 bg none\n"), std::string::npos);
  EXPECT_NE(cells.out.find("cell 17 400 480 200 56 bg 37:4\n"), std::string::npos);
  EXPECT_NE(cells.out.find("cell 51 240 832 240 56 bg 37:24\n"), std::string::npos);
  // One line for each cell, numbered 0 to 51.
  EXPECT_EQ(std::count(cells.out.begin(), cells.out.end(), '\n'), 52);
  EXPECT_EQ(disctool(sb, "ktext number 7 -3").out, "_0_ _7\n");
  // The sign takes one of the four places and the rest is filled with a blank in front.
  EXPECT_EQ(disctool(sb, "ktext number -42 4").out, "_ _-_4_2\n");
  // The set replaces the characters used and has two more than are seen above: a plus sign, which
  // 42 now gets, and a last one that follows the number outside its four places.
  EXPECT_EQ(disctool(sb, "ktext number 42 4 --set '_0_1_2_3_4_5_6_7_8_9_ _-_+_G'").out, "_ _+_4_2_G\n");
  EXPECT_EQ(disctool(sb, "ktext number x 4").code, 1);
  if (plat::fontFaces().empty()) GTEST_SKIP() << "no Japanese font installed";
  ToolRun f = disctool(sb, "ktext font '" + dir + "/font01.cnx' --font 1");
  ASSERT_EQ(f.code, 0) << f.err;
  std::string packed;
  ASSERT_TRUE(plat::readHostFile(dir + "/font01.cnx", packed));
  // A size above 0 tells that the file has a CNX header, without unpacking it.
  EXPECT_GT(CNXgetSize(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), 0u);
  ToolRun d = disctool(sb, "ktext draw '" + dir + "/font01.cnx' '_-_5' '" + dir + "/t.png' --scale 2,3 --colour FF0000 --layout 555");
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, "glyph 1 1 at 0 0\nglyph 0 7 at 20 0\n");
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(dir + "/t.png", png, nullptr));
  // Two characters of 10 x 20, doubled in width and tripled in height: 2 * 10 * 2 = 40 by 20 * 3 =
  // 60.
  EXPECT_EQ(png.width, 40);
  EXPECT_EQ(png.height, 60);
  int red = 0, other = 0;
  for (size_t i = 0; i < png.rgb.size(); i += 3) {
    // Counts any red at all, and any green or blue as wrong, so half-covered pixels may be darker
    // but not of another hue.
    red += png.rgb[i] > 0;
    other += png.rgb[i + 1] > 0 || png.rgb[i + 2] > 0;
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // Font 0 from its own order file: one page of the full-width A and B.
  plat::writeHostFile(dir + "/order.txt", "\x82\x60\x82\x61");
  ASSERT_EQ(disctool(sb, "ktext font '" + dir + "/f0.bmp' --font 0 --order '" + dir + "/order.txt'").code, 0);
  // The text has the two the other way round, so the numbers come out as 1 and then 0. The same
  // order file has to be given again for that.
  d = disctool(sb, "ktext draw '" + dir + "/f0.bmp' " + plat::u8str(u8"'ＢＡ'") + " '" + dir + "/u.png' --font 0 --order '" +
                       dir + "/order.txt'");
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out, "glyph 0 1 at 0 0\nglyph 0 0 at 20 0\n");
  EXPECT_EQ(disctool(sb, "ktext draw '" + dir + "/missing.cnx' _A '" + dir + "/v.png'").code, 1);
}

// Sets the install path of one title and the save path of another, so the two columns and the two
// counts of the last line cannot be confused.
TEST(Disctool, MenuTitlesWithTheirInstallState) {
  plat::Sandbox sb;
  // Opens a quote that each use closes after the last part of the key.
  const std::string rec = "'HKCU\\Software\\Talvero\\Gramport25\\";
  ASSERT_EQ(disctool(sb, "reg set " + rec + "Kyr4_1' InstPath sz 'C:\\Talvero\\Kyr4_1'").code, 0);
  ASSERT_EQ(disctool(sb, "reg set " + rec + "FernelQuorra2nd' SavePath sz 'C:\\Save'").code, 0);
  ToolRun r = disctool(sb, "menu titles");
  EXPECT_EQ(r.code, 0) << r.err;
  // The titles appear in the list whether or not they have registry values; a path that is missing
  // is shown as a dash.
  EXPECT_EQ(r.out,
            "0\tKyr4_1\t7\tC:\\Talvero\\Kyr4_1\t-\n"
            "1\tFernelQuorra2nd\t7\t-\tC:\\Save\n"
            "2\tTitle3\t7\t-\t-\n"
            "3\tTitle4\t7\t-\t-\n"
            "4\tJavaGame\tb\t-\t-\n"
            "5\tHtmlCorner\t9\t-\t-\n"
            "6\t-\t9\t-\t-\n"
            "installed=1 saves=1\n");
  EXPECT_EQ(disctool(sb, "menu other").code, 1);
}

// Writes save files of three kinds, dumps two of them and imports the third into a new game, to
// see what is carried over.
TEST(Disctool, SavWriteDumpAndImport) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/vars.txt", "var[27] = 35\nvar[88] = 12\nvar[100] = -5\nflag[33]\n"));
  // The two bytes of the description are one character in code page 932, and the decoded text
  // below has to show it in UTF-8.
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt", "fixed 0x901 icon=7 value=30 name=Potion desc=\x96\xF2.\n"));
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/s.sav' --slot --key 0x1234 --date 1999,4,1,9,5 --vars '" + d +
                             "/vars.txt'").code,
            0);
  // Holds everything given on the command line and in the file, including the negative value, so
  // nothing is lost between writing and dumping.
  EXPECT_EQ(disctool(sb, "sav dump '" + d + "/s.sav'").out,
            "kind slot\ntag ZUVARU2\nsum ok\nkey 0x00001234\ndate 1999-04-01 09:05\nvar[27] = 35\nvar[88] = 12\n"
            "var[100] = -5\nflag[33]\n");
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/sys.sav' --system 100,90").code, 0);
  EXPECT_NE(disctool(sb, "sav dump '" + d + "/sys.sav'").out.find("kind system\nword[0] = 100\nword[1] = 90\n"),
            std::string::npos);
  // The same variables go into the cleared save as into the slot, which makes what the import
  // leaves out visible.
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/c.sav' --cleared --key 77 --vars '" + d + "/vars.txt'").code, 0);
  EXPECT_EQ(disctool(sb, "item build '" + d + "/items.txt' '" + d + "/item.sq' --invert").code, 0);
  ToolRun imp = disctool(sb, "sav import '" + d + "/c.sav' --items '" + d + "/item.sq' --seed 3");
  EXPECT_EQ(imp.code, 0) << imp.err;
  // The import changes variable 27 from 35 to 3, keeps variable 88 and drops variable 100 and the
  // flag.
  EXPECT_NE(imp.out.find("var[27] = 3\n"), std::string::npos) << imp.out;
  EXPECT_NE(imp.out.find("var[88] = 12\n"), std::string::npos);
  EXPECT_EQ(imp.out.find("var[100]"), std::string::npos);
  EXPECT_EQ(imp.out.find("flag["), std::string::npos);
  ToolRun dec = disctool(sb, "item decode '" + d + "/item.sq' 0x901");
  EXPECT_NE(dec.out.find("code 0x00000901\nicon 7\n"), std::string::npos) << dec.out << dec.err;
  EXPECT_NE(dec.out.find("value 30\n"), std::string::npos);
  // From the value of 30 come a buying price of 30 and a selling price of 7, which is a quarter of
  // it without the fraction.
  EXPECT_NE(dec.out.find(reinterpret_cast<const char*>(u8"sell 7\nbuy 30\nrepair 0\ntext 薬.\n")), std::string::npos)
      << dec.out;
}

// Checks how names are put together from an item table and that random codes stay within what the
// table unlocks.
TEST(Disctool, ItemNamesAndEquipmentRolls) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt",
                                  "fixed 0x901 name=\x96\xF2\nbase 1 1 name=Axe\nprefix 2 1 name=Blaze\n"
                                  "unlock 16 0\nunlock 17 0\nunlock 18 500\n"));
  ASSERT_EQ(disctool(sb, "item build '" + d + "/items.txt' '" + d + "/item.sq'").code, 0);
  const std::string sq = "'" + d + "/item.sq'";
  EXPECT_EQ(disctool(sb, "item name " + sq + " 0x901").out, reinterpret_cast<const char*>(u8"薬\n"));
  // The code joins a prefix and a base name, with the prefix in front and no space between.
  EXPECT_EQ(disctool(sb, "item name " + sq + " 0x80111100").out, "BlazeAxe\n");
  // Class 1 unlocks two types at level 64 (the third needs 500): every code made is
  // of class 1 (the others unlock nothing), type 0 or 1.
  ToolRun roll = disctool(sb, "item roll " + sq + " stock --kills 0 --level 1 --count 400 --seed 5");
  ASSERT_EQ(roll.code, 0) << roll.err;
  std::istringstream lines(roll.out);
  std::string line;
  int n = 0, made = 0;
  for (; std::getline(lines, line); n++) {
    // A roll may yield nothing, which is printed as zero. Those lines count towards the 400 but
    // not as items made.
    if (line == "0x00000000") continue;
    made++;
    EXPECT_TRUE(line == "0x80100000" || line == "0x80110000") << line;
  }
  EXPECT_EQ(n, 400);
  // Without this check a table that never yields an item would pass, as the comparison inside the
  // loop would not be reached.
  EXPECT_GT(made, 0);
  ToolRun drop = disctool(sb, "item roll " + sq + " drop --kills 0 --level 0 --bonus 64 --count 3");
  EXPECT_EQ(drop.code, 0) << drop.err;
  EXPECT_EQ(std::count(drop.out.begin(), drop.out.end(), '\n'), 3);
  // The kills have to be given, and the kind of roll has to be one the command has; shop is none.
  EXPECT_NE(disctool(sb, "item roll " + sq + " stock --level 1").code, 0);
  EXPECT_NE(disctool(sb, "item roll " + sq + " shop --kills 0 --level 1").code, 0);
}

// Has a whole disc folder written from small sources and checks each part with the command meant
// for that file, so the writer and the readers are tested against one another.
TEST(Disctool, FieldDiscWithItsOwnScriptMapAndItems) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "3 2\n0010 0010 0011\n0011 0012 0010\n"));
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt", "fixed 0x901 icon=7 value=30 name=Potion\n"));
  ASSERT_TRUE(plat::writeHostFile(d + "/script.txt", "label 0\nend\nlabel 1\nredrawAll\nend\n"));
  ToolRun r = disctool(sb, "field disc '" + d + "/disc' --script '" + d + "/script.txt' --map '" + d +
                               "/map.txt' --items '" + d + "/items.txt'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string game = d + "/disc/Fernel2";
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field1.map'").out.find("size 3 x 2\nlisting offset 40\nwalls 0\n"),
            std::string::npos);
  // The tiles follow the heights, flat: grass in two shades, rock by level.
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field0.map'").out.find("walls 6\n"), std::string::npos);
  // The point 40,40 is the second cell of the second row, 0012. That is level 2, so 2 * 64 = 128.
  EXPECT_NE(disctool(sb, "map query '" + game + "/map/field1.map' 40 40").out.find("height 128\n"), std::string::npos);
  EXPECT_NE(disctool(sb, "item decode '" + game + "/seq/item.sq' 0x901").out.find("icon 7\n"), std::string::npos);
  std::string script;
  ASSERT_TRUE(plat::readHostFile(game + "/seq/initload.sq", script));
  // Four bytes for each label and four for each of the words end, redrawAll and end.
  EXPECT_EQ(script.size(), 8u + 12u);  // two labels, three words
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/p_zabu.cel'").out.find("\n124 records\n"), std::string::npos);
  // The pictures expected in the folder, each of which has to be readable as an image and not just
  // exist.
  for (const char* sheet : {"equip_ef", "wep_ef", "eff1", "gimmick1", "ringicon", "magic", "hp_bar", "messwin", "info",
                            "particle", "gameover", "telop", "sysfont", "p_zabu", "fieldts", "high", "tlvrlog",
                            "op_bg", "op_font", "titleall", "messwin2"})
    EXPECT_EQ(disctool(sb, std::string("img info '") + game + "/cnx/" + sheet + ".cnx'").code, 0) << sheet;
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/titleall.cel'").out.find("\n32 records\n"), std::string::npos);
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/op_font.cel'").out.find("\n8 records\n"), std::string::npos);
  // Sources that do not parse name themselves; the built-in ones need none.
  ASSERT_TRUE(plat::writeHostFile(d + "/bad.txt", "3\n"));
  // The size line has one number where two are needed, and the message has to begin with the kind
  // of source at fault.
  ToolRun bad = disctool(sb, "field disc '" + d + "/bad' --map '" + d + "/bad.txt'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("map: "), std::string::npos) << bad.err;
  EXPECT_EQ(disctool(sb, "field disc '" + d + "/bad' --other x").code, 1);
  // With no sources given the built-in ones are used; their map has a size of its own, which is
  // how they are recognised.
  EXPECT_EQ(disctool(sb, "field disc '" + d + "/plain'").code, 0);
  EXPECT_NE(disctool(sb, "map info '" + d + "/plain/Fernel2/map/field1.map'").out.find("size 40 x 30\n"),
            std::string::npos);
}

// frn2 disc writes the sample game: its script, a map bigger than the 20 x 15 cells of
// the screen, the villager's sprite set; without the version file when asked; a folder
// it cannot write names itself.
TEST(Disctool, Frn2DiscWritesTheSampleGame) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/disc/Fernel2";
  ToolRun r = disctool(sb, "frn2 disc '" + d + "/disc'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field1.map'").out.find("size 44 x 34\n"), std::string::npos);
  for (const char* f : {"seq/initload.sq", "seq/item.sq", "seq/enemy.sq", "dat/villager.anm", "dat/version.dat",
                        "cnx/villager.cnx", "cnx/hopper.cnx", "cnx/thumper.cnx", "cnx/wisp.cnx", "cnx/defpal00.cnx"})
    EXPECT_TRUE(std::filesystem::exists(game + "/" + f)) << f;
  EXPECT_NE(disctool(sb, "item decode '" + game + "/seq/item.sq' 0x903").out.find("icon 12\n"), std::string::npos);
  // A second folder, so that no version file from the first run can be lying there.
  ASSERT_EQ(disctool(sb, "frn2 disc '" + d + "/plain' --no-version").code, 0);
  EXPECT_FALSE(std::filesystem::exists(d + "/plain/Fernel2/dat/version.dat"));
  EXPECT_TRUE(std::filesystem::exists(d + "/plain/Fernel2/frn2nd.fld"));
  // A plain file stands where a folder is needed. Nothing can be created below it, which makes the
  // writing fail whatever rights the test runs with.
  ASSERT_TRUE(plat::writeHostFile(d + "/file", "x"));
  std::string err;
  EXPECT_EQ(FRN2writeSampleGame(d + "/file", &err), 0);
  // Found at 0, so the message begins with this text; which file was tried first is left open. It
  // has to be a single line, as the next check shows.
  EXPECT_EQ(err.find("cannot write " + d + "/file/Fernel2/"), 0u) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos);
}

// The options of the command have to lead to the same script as the function called directly with
// the same values. Both are compared in assembled form, since that is what the disc holds.
TEST(Disctool, FieldDiscWithAnEnemySpawnsItFromTheScript) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ToolRun r = disctool(sb, "field disc '" + d + "/disc' --enemy 0x0200 --enemy-at 10,14,2");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string game = d + "/disc/Fernel2";
  // initload.sq is the built-in script with the slot filled and the enemy spawned.
  FieldDiscOptions o;
  // The same numbers as on the command line above: the code, the place 10,14 and the argument 2.
  o.enemy = 0x0200, o.enemyX = 10, o.enemyY = 14, o.enemyArg = 2;
  std::string src = FIELDenemyScript(o), script, expected;
  EXPECT_NE(src.find("spawnSlot 0 0 0x0200 enemy\nspawnEnemy 0 10 14 0 2\nlabel idle\n"), std::string::npos) << src;
  ASSERT_TRUE(plat::writeHostFile(d + "/expected.txt", src));
  // Goes through the same assembler as the disc's script, so a difference in the bytes can only
  // come from the source.
  ASSERT_EQ(disctool(sb, "sq asm '" + d + "/expected.txt' '" + d + "/expected.sq'").code, 0);
  ASSERT_TRUE(plat::readHostFile(game + "/seq/initload.sq", script));
  ASSERT_TRUE(plat::readHostFile(d + "/expected.sq", expected));
  EXPECT_EQ(script, expected);
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/enemy.cel'").out.find("\n64 records\n"), std::string::npos);
  EXPECT_EQ(disctool(sb, "img info '" + game + "/cnx/enemy.cnx'").code, 0);
  // Without --enemy the script spawns nothing.
  EXPECT_EQ(FIELDenemyScript({}), FIELD_DEFAULT_SCRIPT);
  // Not a number, one beyond 16 bits, places with too few or too many parts, and an option without
  // its value.
  for (const char* bad : {"--enemy x", "--enemy 0x10000", "--enemy-at 8", "--enemy-at 8,", "--enemy-at 1,2,3,4", "--enemy"})
    EXPECT_EQ(disctool(sb, "field disc '" + d + "/bad' " + bad).code, 1) << bad;
}

// Builds the blend table from a palette image with the command and with the function in this
// process, and expects the same bytes at both places where the image's colours may be put.
TEST(Disctool, BlendCubeOfAPaletteImage) {
  plat::Sandbox sb;
  std::string s = sb.scratch();
  IndexedImage img;
  img.width = 2;
  img.height = 2;
  img.pixels = {0, 1, 2, 2};
  img.paletteRgb = {250, 0, 0, 0, 250, 0, 0, 0, 250};
  std::vector<uint8_t> gmp = GMPwrite(img, 8, 3);
  std::vector<uint8_t> packed = CNXencode(gmp.data(), gmp.size());
  plat::writeHostFile(s + "/defpal03.cnx", std::string(packed.begin(), packed.end()));
  // The palette as the game has it after loading the image at base 10, or 100.
  for (int base : {10, 100}) {
    plat::PaletteEntry pal[256];
    // Starts from the default palette and replaces the three entries at the base, so the other 253
    // colours take part in the search for the nearest one as they do in the game.
    std::memcpy(pal, DGLdefaultPalette(), sizeof pal);
    for (int i = 0; i < 3; i++) pal[base + i] = {img.paletteRgb[size_t(i) * 3], img.paletteRgb[size_t(i) * 3 + 1],
                                                 img.paletteRgb[size_t(i) * 3 + 2], 0};
    std::vector<uint8_t> want(BLT_CUBE_SIZE);
    bltBuildCube(pal, want.data());
    // The base 10 is left to the command's default, so the first pass also tests that.
    std::string opt = base == 10 ? "" : " --base 100";
    ToolRun r = disctool(sb, "blend cube '" + s + "/defpal03.cnx' '" + s + "/alpha03.dat'" + opt);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string got;
    ASSERT_TRUE(plat::readHostFile(s + "/alpha03.dat", got));
    // Compared inside EXPECT_TRUE, because a failing EXPECT_EQ would print both tables in full.
    EXPECT_TRUE(got == std::string(want.begin(), want.end())) << base;
    // The table is indexed by red, green and blue with five bits each: 31 * 1024 is full red with
    // nothing else, and the nearest colour is the image's first, whose number is the base.
    EXPECT_EQ(uint8_t(got[31 * 1024]), base) << base;  // pure red: the image's first colour
  }
  // A 24-bit BMP has no colour table; a file that is no image is refused too.
  std::vector<uint8_t> bmp24 = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 2, 3, 0};
  // A valid file of one pixel: 54 bytes of headers and a row of 3 bytes padded to 4 make its size
  // of 58. It has to be refused for lacking a palette, not for being damaged.
  plat::writeHostFile(s + "/true.bmp", std::string(bmp24.begin(), bmp24.end()));
  plat::writeHostFile(s + "/junk.bmp", "BM no image");
  for (const char* bad : {"true.bmp", "junk.bmp"}) {
    ToolRun r = disctool(sb, std::string("blend cube '") + s + "/" + bad + "' '" + s + "/x.dat'");
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_FALSE(r.err.empty()) << bad;
  }
  // A palette has 256 places, so a base of 300 lies outside it.
  EXPECT_EQ(disctool(sb, "blend cube '" + s + "/defpal03.cnx' '" + s + "/x.dat' --base 300").code, 1);
}

// Runs single effects of the field and checks the actors printed for each frame, their sounds and
// how their number depends on the effects level.
TEST(Disctool, FieldEffectPrintsTheEffectsActorsFrameByFrame) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "field effect EFFdebris --pos 100,200,40 --vel 1,0,0 --frames 3");
  ASSERT_EQ(r.code, 0) << r.err;
  // The actor moves first and is pulled down after: it stays at 40 in the first frame while its
  // speed becomes -0.5, then falls to 39.5 and 38.5 as the speed grows by another 0.5 each frame.
  EXPECT_EQ(r.out,
            "1 1 chr=00270038 pos=101.0000,200.0000,40.0000 vel=1.0000,0.0000,-0.5000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n"
            "2 1 chr=00270038 pos=102.0000,200.0000,39.5000 vel=1.0000,0.0000,-1.0000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n"
            "3 1 chr=00270039 pos=103.0000,200.0000,38.5000 vel=1.0000,0.0000,-1.5000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n");
  // A sound played in a frame that leaves no actor is still told.
  ToolRun s = disctool(sb, "field effect EFFdelayedSound --arg 5 --arg 3 --frames 4");
  // Sound 5 is played in frame 3, as the two arguments ask in this order. The dash stands where
  // the actor's number would be, and with nothing left to tell frame 4 has no line.
  EXPECT_NE(s.out.find("\n3 - sounds=5\n"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("\n4 "), std::string::npos);
  // The flash ring only at effects level 2: six actors, else five.
  auto lines = [](const std::string& out) { return std::count(out.begin(), out.end(), '\n'); };
  EXPECT_EQ(lines(disctool(sb, "field effect EFFhitSparks --arg 0 --arg 3 --frames 1").out), 6);
  EXPECT_EQ(lines(disctool(sb, "field effect EFFhitSparks --arg 0 --arg 3 --frames 1 --level 1").out), 5);
  EXPECT_EQ(disctool(sb, "field effect EFFnothing").code, 1);
  EXPECT_EQ(disctool(sb, "field effect EFFdebris --pos 1,2").code, 1);
}

// Works out one blow on the player, the same kind of blow on a guard, and one reward. The
// variables given on the command line are the state before, the printed ones the state after.
TEST(Disctool, FieldHitAndRewardSettleOneBlowAndOneKill) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "field hit --power 10 --bits 0x4000300 --var 22=50 --record 3=0x501 --var 18=3");
  ASSERT_EQ(r.code, 0) << r.err;
  // Variable 22 falls from 50 to 38, so the power of 10 took 12. Variable 18 names record 3, which
  // loses one of its 500 points of durability.
  EXPECT_EQ(r.out,
            "var[22] = 38\nvar[16] = -1\nvar[17] = -1\nvar[18] = 3\n"
            "slot 18 record 3 code 0x501 durability 499/500\n"
            "extra 0 stun 15 invulnerable 50 knock 0.0000,4.0000 vz 4.0000 sounds -\n");
  ToolRun g = disctool(sb, "field hit --power 10 --bits 0x4001000 --guard --record 2=0x200 --var 16=2 --var 64=1");
  // With the guard up the record in slot 16 pays for the blow: 400 goes down to 392.
  EXPECT_NE(g.out.find("slot 16 record 2 code 0x200 durability 392/400\nextra 1 "), std::string::npos) << g.out;
  ToolRun k = disctool(sb, "field reward --exp 40 --gold 30 --rate 0 --var 29=32 --var 27=1 --seed 2");
  ASSERT_EQ(k.code, 0) << k.err;
  // The 40 points go into variable 28 and raise variable 27 from 1 to 2. Variable 29 grows from 32
  // to 66, so the 30 given came out as 34 with this seed.
  EXPECT_NE(k.out.find("var[27] = 2\nvar[28] = 40\nvar[29] = 66\nvar[54] = 1\n"), std::string::npos) << k.out;
  EXPECT_NE(k.out.find("sounds 2\n"), std::string::npos) << k.out;
  // An option without its value, and a variable number beyond those there are.
  EXPECT_EQ(disctool(sb, "field hit --power").code, 1);
  EXPECT_EQ(disctool(sb, "field reward --var 5000=1").code, 1);
}

// Builds a data image and a save from one source, dumps both and fits a member out. Then come
// single rules of the tactics code with numbers, and a faulty source.
TEST(Disctool, TacBuildsDumpsAndEquips) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/corps.txt";
  plat::writeHostFile(src,
                      "member 1 level=20 baseStats=10,10,10 baseElements=30\n"
                      "item 40 slot=1 mask=0x1 power=5 elements=10 attackBits=0x3 skills=60 gains=4\n"
                      "item 41 slot=2 mask=0x2\n"
                      "corps funds=500\nsquad 2 members=1 mission=7\noption 61 0x11\n");
  // The same source feeds both files, and each takes its own part of it: the items go to the data
  // image, the options, corps and squads to the save.
  const std::string img = sb.scratch() + "/seq_dat.cfs", slot = sb.scratch() + "/Kyr4_1_1.dat";
  ASSERT_EQ(disctool(sb, "tac build '" + src + "' '" + img + "'").code, 0);
  ToolRun dump = disctool(sb, "tac dump '" + img + "'");
  EXPECT_EQ(dump.code, 0) << dump.err;
  // Items come before members, whatever the order in the source, and fields that are 0 are left
  // out. The order of the fields is the tool's own, with the mask at the end.
  EXPECT_EQ(dump.out,
            "item 40 slot=1 power=5 elements=10 attackBits=0x3 skills=60 gains=4 mask=0x1\n"
            "item 41 slot=2 mask=0x2\n"
            "member 1 kind=1 id=1 level=20 baseStats=10,10,10 baseElements=30\n");
  ToolRun m = disctool(sb, "tac member '" + img + "' 1 --equip 1=40 --equip 2=41 --equip 0=40");
  EXPECT_EQ(m.code, 0) << m.err;
  // Two of the three are refused: item 41 by its mask, and item 40 in slot 0, as it belongs in
  // slot 1. The accepted item brings its skill 60 and four uses of it.
  EXPECT_EQ(m.out,
            "refused 2 41\nrefused 0 40\nstats 93 88 88 78 78 78 78 78 78\nelements 38 0 0 0 0 0 0 0 0 0\n"
            "flags attack 0x3 slayer 0x0 pinch 0x0 ability 0x0 field 0x0 flags2 0x0\n"
            "skills 60 0 0 0 uses 4 0 0 0\nwage 900\n");
  ASSERT_EQ(disctool(sb, "tac save '" + src + "' '" + slot + "'").code, 0);
  ToolRun saved = disctool(sb, "tac dump '" + slot + "'");
  // The option was written as 0x11 and is shown as 17. Squads without members are listed too.
  EXPECT_EQ(saved.out,
            "option 61 17\ncorps funds=500\nsquad 0\nsquad 1\nsquad 2 members=1 mission=7\nsquad 3\n"
            "member 1 kind=1 id=1 level=20 baseStats=10,10,10 baseElements=30\n");
  EXPECT_EQ(disctool(sb, "tac fn wage 5").out, "wage 220\n");
  EXPECT_EQ(disctool(sb, "tac fn grade 30").out, "grade 1 f 100 g 5400\n");
  EXPECT_EQ(disctool(sb, "tac fn grade 10 20 30").out, "grade 0 f 65 g 1800\n");
  EXPECT_EQ(disctool(sb, "tac fn combine 100 100 -128").out, "combine -5\n");
  EXPECT_EQ(disctool(sb, "tac fn gaugestep 2 3 255 1000").out, "step 114\n");
  EXPECT_EQ(disctool(sb, "tac fn gaugestep 1 2 255 -4").out, "step -4\n");
  // Each channel is the sum of both colours times their factors: green and blue are 0 * 1.25 + 255
  // * 0.5 = 127, or 7F. Red and alpha go beyond 255 and stop at FF.
  EXPECT_EQ(disctool(sb, "tac fn blend 0x80FF0000 1.25 0xFFFFFFFF 0.5").out, "0xFFFF7F7F\n");
  EXPECT_EQ(disctool(sb, "tac fn blend 0x80FF0000 x 0xFFFFFFFF 0.5").code, 1);
  EXPECT_EQ(disctool(sb, "tac fn ratio 500 1000").out, "ratio 124\n");
  EXPECT_EQ(disctool(sb, "tac fn regen 10 -100 1000").out, "amount 0\n");
  EXPECT_EQ(disctool(sb, "tac fn regen 5 50 999").out, "amount 8\n");
  // A twentieth of the 1000 given.
  EXPECT_EQ(disctool(sb, "tac fn poison 1000").out, "amount 50\n");
  EXPECT_EQ(disctool(sb, "tac fn encounter 1000 8 0").out, "threshold 0\n");
  EXPECT_EQ(disctool(sb, "tac fn number 1000").out, "digits 4 width 30\n");
  EXPECT_EQ(disctool(sb, "tac fn event 15").out, "banner\n");
  EXPECT_EQ(disctool(sb, "tac fn event 544").out, "none\n");
  // Overwrites the source with one faulty line, whose number and field name the message has to
  // give.
  plat::writeHostFile(src, "item 40 colour=2\n");
  ToolRun bad = disctool(sb, "tac build '" + src + "' '" + img + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("line 1: unknown field 'colour' of item"), std::string::npos) << bad.err;
}

// A small battle script adds an event whose condition launches it at once, and the event then ends
// itself. The trace has to show these steps in that order.
TEST(Disctool, GsqRunTracesTheBattle) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/b.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x1E 0            # start: no combatants\n"
                      "  op 0x1E 50           # add the event\n"
                      "  .addr cond\n"
                      "  op 0x1E 52           # its condition launches it\n"
                      "  op 0x10 0\n"
                      "label cond\n"
                      "  op 0x1E 53 1\n"
                      "  .addr cond\n"
                      "  .addr ev\n"
                      "  op 0x10 0\n"
                      "label ev\n"
                      "  op 0x1E 67\n"
                      "  op 0x10 0\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/b.txt' '" + d + "/b.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/b.rsq' --frames 3 --trace");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t start = r.out.find("start first none gauges - - - - - - - - - -\n");
  // The addresses after 0x are not compared, since where the scripts lie in memory is of no
  // interest here.
  size_t add = r.out.find("event add 0x"), launch = r.out.find("event launch 0x"), end = r.out.find("event end 0x");
  EXPECT_EQ(start, 0u) << r.out;
  // Each position is checked to exist before it counts, because a text that is not found gives a
  // very large number, which would pass as later than the others.
  EXPECT_TRUE(add != std::string::npos && launch > add && end != std::string::npos && end > launch) << r.out;
  // The same run without the option may not print any of it.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/b.rsq' --frames 3").out.find("event"), std::string::npos);
}

// Runs a script on a game folder with a data image and a save, and compares the complete listing
// of the corps. The script also tries to go into battle, with an image made for the wrong bank, to
// show that the run goes on after the box.
TEST(Disctool, GsqRunsTheCorpsGroupOverTheTacticalRecords) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/game";
  // An otherwise unused file, written to have the folder seq in place for the images that follow.
  plat::writeHostFile(game + "/seq/readme.txt", "");
  plat::writeHostFile(d + "/data.txt", "member 3 id=3 level=7 maxHp=40 hp=12\nmember 5 id=5 level=2\nitem 5 price=10\n");
  // The save, not the data image, decides how the members stand: the experience of 55 is given
  // here alone and appears in the listing.
  plat::writeHostFile(d + "/save.txt",
                      "corps status.2=0x06 funds=100 squadAt=1\nsquad 1 members=3,0,5 funds=900\n"
                      "member 3 id=3 level=7 maxHp=40 hp=12 exp=55\nmember 5 id=5 level=2\n");
  plat::writeHostFile(d + "/s.txt",
                      "entry main\nlabel main\n"
                      "op 0x1F 6 3 9          # period (b + max(b, 2)) * 9\n"
                      "op 0x1F 34 0x41 44     # options u32 at 44 += 5\n.w32 5\n"
                      "op 0x1F 21 16 0x00     # item 5, 3 units\n.w16 5 3\n"
                      "op 0x1F 20 2 4         # leader of the current squad: task word 0 (0)\n.b8 0 0 0 0\n"
                      "op 0x1F 14 1           # into the battle: its sub-image is for another bank\n"
                      "label wait\nop 0x10 11\njump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + game + "/seq/seq_dat.cfs'").code, 0);
  ASSERT_EQ(disctool(sb, "tac save '" + d + "/save.txt' '" + d + "/save.dat'").code, 0);
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/startup.cfs'").code, 0);
  // Assembled for bank 2 from the same source, so what the battle loads is a whole image and its
  // id is the reason for the box.
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/btl_sub.cfs' --bank 2").code, 0);
  ToolRun r = disctool(sb, "gsq run --game '" + game + "' --save '" + d + "/save.dat' --frames 3 --seed 7 --corps");
  EXPECT_EQ(r.code, 0) << r.err;
  // The period is (0 + the larger of 0 and 2) * 9 = 18. The option was 0 in the save and gets 5
  // added, and the three units taken into stock are the 3 in 0x8003.
  EXPECT_EQ(r.out, plat::u8str(u8"box Error: オーバーレイバンク不一致\n") +
                       // The slot's options block (all 0) replaced the starting values.
                       "period 18\noption 44 5\n"
                       "corps renown 0 funds 100 incidents 0 succeeded 0 failed 0\nstock 5 0x8003\n"
                       "squad 0 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "squad 1 leader 0 members 3,0,5,0 funds 900 cost 420 mission 0\n"
                       "squad 2 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "squad 3 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "member 3 level 7 hp 12/40 exp 55 status 0x06\n");
  // Neither a script nor a game folder is named, so there is nothing to run.
  EXPECT_EQ(disctool(sb, "gsq run --frames 1").code, 1);
  EXPECT_EQ(disctool(sb, "gsq run --game '" + game + "' --seed x").code, 1);
  EXPECT_EQ(disctool(sb, "gsq run --game '" + game + "' --save '" + d + "/s.txt'").code, 1);
}

// Builds a battle from a text source and has single actions worked out without running it: an
// attack that turns into healing, a healing skill and the choice of an action.
TEST(Disctool, BtlCalcWorksOutAnAction) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/battle.txt", img = sb.scratch() + "/seq_dat.cfs";
  plat::writeHostFile(src,
                      "member 1 kind=1 id=1 hp=1000 maxHp=1000 stats=100,120,50,40,100,100,100,50 skills=1,2 "
                      "uses=255,3 weights=100,100,100,100,100\n"
                      "member 2 kind=1 id=2 hp=100 maxHp=1000 stats=20,20,50,40,100,100,100,50\n"
                      "monster 7 kind=2 id=7 hp=400 maxHp=400 stats=80,0,50,30,100,100,100,50 elements=120\n"
                      "skill 1 1 steps=1\nstep 1 1 0 mode=50 effect=2 stateChance=30 attackBits=0x0001\n"
                      "skill 1 2 steps=1 category=0x0C00\nstep 1 2 0 mode=49 effect=3 attackBits=0x0C00\n");
  ASSERT_EQ(disctool(sb, "tac build '" + src + "' '" + img + "'").code, 0);
  // Power 100 against defence 50: 312, turned into healing by element 0 at 120 percent.
  ToolRun hit = disctool(sb, "btl calc '" + img + "' m1 e7 --skill 1 --morale 100");
  EXPECT_EQ(hit.code, 0) << hit.err;
  // Cuts the output before the result lines, whose amounts depend on chance, and compares the rest
  // exactly.
  EXPECT_EQ(hit.out.substr(0, hit.out.find("result")),
            "hit 75\ncritical 304\ndamage 62 heals\nheal 312\nstate 3000\n");
  // The first result line has to be the one for target 4, which is where the single monster
  // stands; the amount is left open.
  EXPECT_EQ(hit.out.find("result target 4 amount "), hit.out.find("result"));
  // Power 20 heals 15 without a spread: 3200 / 210 - 100 / 220.
  ToolRun heal = disctool(sb, "btl calc '" + img + "' m2 m2 --skill 2");
  // 100 hit points and 15 healed make the 115 shown.
  EXPECT_EQ(heal.out,
            "hit 75\ncritical 304\ndamage 1\nheal 15\nstate 0\n"
            "result target 1 amount 15 flags 0x08 states 0x0000 hp 115 code 3\n");
  ToolRun choose = disctool(sb, "btl calc '" + img + "' m1 e7 --choose --seed 3");
  EXPECT_EQ(choose.code, 0) << choose.err;
  // Found from the end and from the start at the same place, so candidate 43 comes up once, and
  // the choice follows directly after it.
  EXPECT_EQ(choose.out.rfind("candidate 43 score 1\nchosen "), choose.out.find("candidate 43")) << choose.out;
  EXPECT_EQ(disctool(sb, "btl calc '" + img + "' m1 e99999 --skill 1").code, 1);
  // An action needs either a skill or the word to choose one.
  EXPECT_EQ(disctool(sb, "btl calc '" + img + "' m1 e7").code, 1);
}

// One run carries all the operations, since the windows live in the process. Ids and slots part
// ways in it: after the close the next window gets slot 1 but id 3, and the later lines define and
// hit it by these two numbers.
TEST(Disctool, WndRunsWindowOperations) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb,
                       "wnd run 'alloc; alloc; alloc; close 1; alloc; define 0 0 0 0 0 40 20 3 2 0x8000; "
                       "define 3 100 30 50 30 40 20 2 2 0x8000; hit 105 35; hit 99 35; cell 0 85 25; cell 1 150 60; "
                       "cursor 3; cursor 3; cursor 9; state get 5 0; state set 5 2 -7; state get 5 2; "
                       "clamp 10 4 9 0; clamp 10 4 -1 0 wrap; clamp 20 8 7 0 margin 2 4 1'");
  EXPECT_EQ(r.code, 0) << r.err;
  // The cell 3 comes from steps of 50 x 30 from the corner 100,30: the point 150,60 is the second
  // column and second row of two. The page of 4 has to show cursor 9, so it starts at 9 - 4 + 1 =
  // 6, and with wrapping -1 turns into 9 first.
  EXPECT_EQ(r.out,
            "alloc 0 0\nalloc 1 1\nalloc 2 2\nalloc 1 3\nhit 1\nhit 0\ncell 5\ncell 3\ncursor 0\ncursor 1\n"
            "cursor -1\nstate 0\nstate -7\nclamp cursor 9 scroll 6\nclamp cursor 9 scroll 6\n"
            "clamp cursor 7 scroll 2\n");
  EXPECT_EQ(disctool(sb, "wnd run 'jump 3'").code, 1);
}

// Lists a folder tree and shows a shell link, both made beforehand with the platform's own
// functions.
TEST(Disctool, FsTreeAndLnkShow) {
  plat::Sandbox sb;
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/b/x.dat", "12345"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/a.txt", "ab"));
  // Gives one file the attribute that appears as ro in the list.
  ASSERT_TRUE(plat::setFileAttributes("C:\\T\\a.txt", plat::FILE_ATTRIBUTE_READONLY));
  ToolRun r = disctool(sb, "fs tree 'C:\\T\\'");
  EXPECT_EQ(r.code, 0) << r.err;
  // Paths are relative to the folder asked for, although it was given with a backslash at its end,
  // and a folder stands before what it contains.
  EXPECT_EQ(r.out, "a.txt\t2\tro\nb\tdir\nb\\x.dat\t5\n");
  EXPECT_EQ(disctool(sb, "fs tree 'C:\\None'").code, 1);
  // The second text is in the compiler's character set here and has to come out as UTF-8, as the
  // comparison with a u8 literal shows.
  ASSERT_TRUE(plat::saveShellLink("C:\\T\\g.lnk", {"C:\\T\\b\\x.exe", "連載RPG", "C:\\T\\b"}));
  r = disctool(sb, "lnk show 'C:\\T\\g.lnk'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, plat::u8str(u8"C:\\T\\b\\x.exe\n連載RPG\nC:\\T\\b\n"));
  EXPECT_EQ(disctool(sb, "lnk show 'C:\\T\\a.txt'").code, 1);
}

// Builds a model and an animation from text and lists both. The faulty sources show where mistakes
// are noticed, some by the builder and some by the reader.
TEST(Disctool, CxfAndAnmBuildAndList) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/m.txt",
                                  "cxf 210\ntexture stone.bmp\npointer 16\nnode 0\ntranslate 1 2 3\n"
                                  "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nn 0 0 -1\nmat 255 128 0 255\n"
                                  "face 0,1,2,3 0,0,0,0 mat=0 tex=0  # a quad\nnode 1\nv 0 0 0\nnode 0\n"));
  ToolRun b = disctool(sb, "cxf build '" + d + "/m.txt' '" + d + "/m.cxf'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun l = disctool(sb, "cxf list '" + d + "/m.cxf'");
  ASSERT_EQ(l.code, 0) << l.err;
  // Parts of the listing, looked for one by one. The translation 1 2 3 ends up in the last row of
  // the matrix, before the closing 1, and the second node 0 in the source starts a new root after
  // the child.
  for (const char* line :
       {"magic CXF 210 \ntexture 0 stone.bmp\nnode 0 depth 0 vertices 4 normals 1 coords 0 materials 1 faces 1\n"
        "  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1\n  material 0 255 128 0 255 hide 0\n"
        "  face 0 corners 4 vertices 0,1,2,3 normals 0,0,0,0 material 0 texture stone.bmp block -1\n",
        "node 1 depth 1 vertices 1", "node 2 depth 0 vertices 0"})
    EXPECT_NE(l.out.find(line), std::string::npos) << l.out;
  ASSERT_TRUE(plat::writeHostFile(d + "/bad.txt", "node 0\nface 0,1 0,0\n"));
  // The builder writes the face as it is told; it is the list that refuses it.
  EXPECT_EQ(disctool(sb, "cxf build '" + d + "/bad.txt' '" + d + "/bad.cxf'").code, 0);
  EXPECT_EQ(disctool(sb, "cxf list '" + d + "/bad.cxf'").code, 1);  // two corners

  ASSERT_TRUE(plat::writeHostFile(d + "/a.txt", "anm 200\nlength 30\ntrack\npos 0 0 0 0\npos 10 10 0 0\n"
                                                "track\nscale 0 2 2 2\n"));
  ASSERT_EQ(disctool(sb, "anm build '" + d + "/a.txt' '" + d + "/a.anm'").code, 0);
  // Frame 35 of an animation 30 long is frame 5. That lies halfway between the keys at 0 and 10,
  // so x is 5.
  l = disctool(sb, "anm list '" + d + "/a.anm' --frame 35");
  ASSERT_EQ(l.code, 0) << l.err;
  // The first track has no rotation or scale keys and its matrix keeps them as they are at rest.
  // The second has a single scale key, which holds for any frame.
  EXPECT_NE(l.out.find("version 200 length 30 tracks 2\ntable A 0 table B 0\n"
                       "track 0 rotation 0 scale 0 position 2\n"
                       "  1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                       "0.000000 1.000000 0.000000 5.000000 0.000000 0.000000 1.000000\n"
                       "track 1 rotation 0 scale 1 position 0\n  2.000000"),
            std::string::npos)
      << l.out;
  EXPECT_EQ(disctool(sb, "anm list '" + d + "/m.cxf'").code, 1);
}

// The lit cube of the model drawing's golden images, drawn by the command.
TEST(Disctool, CxfRenderDrawsAsTheGame) {
  // Draws a cube with the command and compares it with the stored picture of the drawing code,
  // then moves it by an animation and by another camera.
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  CxfWSpec s;
  // One colour for each of the six faces, so a face that is turned or swapped shows in the
  // picture.
  s.roots = {CXFWcube(1.5f,
                      {{255, 64, 64, 255, 0}, {64, 255, 64, 255, 0}, {64, 64, 255, 255, 0}, {255, 255, 64, 255, 0},
                       {64, 255, 255, 255, 0}, {255, 64, 255, 255, 0}},
                      -1)};
  std::vector<uint8_t> f = CXFWbuild(s);
  ASSERT_TRUE(plat::writeHostFile(d + "/cube.cxf", std::string(f.begin(), f.end())));
  ToolRun r = disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/cube.png' --log");
  ASSERT_EQ(r.code, 0) << r.err;
  // Six faces of two triangles with three corners each are the 36 vertices.
  EXPECT_EQ(r.out, "light dir -0.457496 0.762493 -0.457496 ambient 0.173205\n"
                   "opaque fvf=0x1E2 slot=0 flags=0x0 verts=36 indices=36 depth=20\n");
  plat::PngImage png, golden;
  ASSERT_TRUE(plat::readPng(d + "/cube.png", png, nullptr));
  // The folder's name is joined without a slash, so it has to end in one.
  ASSERT_TRUE(plat::readPng(plat::goldenDir() + "model_lit_565.png", golden, nullptr));
  // The pictures have to be equal to the last byte; a plain true or false keeps a failure from
  // printing them.
  EXPECT_TRUE(png.rgb == golden.rgb);
  // Posed by an animation: moved up by half a unit at frame 10 of 20.
  ASSERT_TRUE(plat::writeHostFile(d + "/up.txt", "anm 200\nlength 20\ntrack\npos 0 0 0 0\npos 20 0 1 0\n"));
  ASSERT_EQ(disctool(sb, "anm build '" + d + "/up.txt' '" + d + "/up.anm'").code, 0);
  // Frame 30 of 20 is frame 10 again, halfway to the key that lifts the cube by 1.
  r = disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/up.png' --anim '" + d + "/up.anm' --frame 30 --log");
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage up;
  ASSERT_TRUE(plat::readPng(d + "/up.png", up, nullptr));
  EXPECT_FALSE(up.rgb == png.rgb);
  EXPECT_NE(r.out.find("flags=0x0 verts=36"), std::string::npos) << r.out;
  // A camera from the side, and the refusals.
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/c.png' --camera 0,0,0,0,0,0,10").code, 0);
  // A camera takes seven numbers, as in the accepted line above.
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.cxf' '" + d + "/c.png' --camera 1,2").code, 1);
  EXPECT_EQ(disctool(sb, "cxf render '" + d + "/cube.png' '" + d + "/c.png'").code, 1);
}

// Builds a map of two blocks joined by a link, then asks for a route across the link, the rooms'
// fading and the contents of a block set.
TEST(Disctool, KmapBuildsBlockFilesFadesRoomsAndWalksRoutes) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt",
                                  "start 0 0 0\n"
                                  "block 0 0 0 2 1\n"
                                  "1/WE/0 1/WE/0\n"
                                  "link 1 0 E 00 2 0 0\n"
                                  "block 10 0 2 2 1\n"
                                  "1/E/0 1/WE/1\n"
                                  "link 1 0 E 80 1 0 0\n"));
  ToolRun b = disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun p = disctool(sb, "kmap path '" + d + "/map.bin' --start 0,0,0 --goal 11,0,3");
  EXPECT_EQ(p.code, 0) << p.err;
  // The route enters the second block at 10,0,2 and ends at 11,0,3, one floor up, as that cell's
  // last number is 1 more than its neighbour's.
  EXPECT_EQ(p.out, "routes 1\ncost 4\nE 1,0,0\nE 10,0,2\nE 11,0,3\nE 0,0,0\ngoal\n");
  ToolRun r = disctool(sb, "kmap rooms '" + d + "/map.bin' --reveal 2 --frames 2");
  EXPECT_EQ(r.out, "1 2 9 36\n2 2 17 68\n");  // room 1 lies behind a sight-closed link
  // The first line carries a comment and ends in two characters, the second has no line end at
  // all; both forms have to be read.
  ASSERT_TRUE(plat::writeHostFile(d + "/map01.bmc", "M 3: piece.cxf ; a piece\r\nT wall.bmp,0,0,64,32"));
  ToolRun s = disctool(sb, "kmap set '" + d + "/map01.bmc'");
  // The four numbers of the texture are taken as parts of 256: 64 gives 0.25 and 32 gives 0.125.
  EXPECT_EQ(s.out, "M 3 piece.cxf\nT wall.bmp 0 0 0.25 0.125\n");
  EXPECT_EQ(disctool(sb, "kmap build '" + d + "/map01.bmc' '" + d + "/x.bin'").code, 1);
}

// Lets a squad walk towards goals of its own choosing and checks the log of its decisions. Last, a
// script sets a squad on the map's start cell.
TEST(Disctool, KmapWalkFollowsTheGoalMachineAndGsqRunTakesAMap) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "start 2 1 0\nblock 0 0 0 3 2\n1/SE/0 1/WSE/0 1/WS/0\n"
                                                  "1/NE/0 1/NWE/0 1/NWE/0\nlink 2 1 E 00 2 0 0\n"
                                                  "block 5 0 1 2 1\n1/WE/0 1/W/0\nlink 0 0 W 00 1 2 1\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Policy 100 draws class 193: no marker of value 0 or 1-15, so the nearest room not
  // explored (196); a step takes nine frames; once both rooms are explored no route is left.
  ToolRun w = disctool(sb, "kmap walk '" + d + "/map.bin' --start 0,0,0 --policy 100 --seed 3 --frames 40");
  ASSERT_EQ(w.code, 0) << w.err;
  // The steps come at frames 2, 11, 20 and 29. The last one crosses the link from 2,1,0 into the
  // second block at 5,0,1, and after it there is nothing left to explore.
  EXPECT_EQ(w.out, "2 196 193 E 1,0,0\n11 196 193 E 2,0,0\n20 196 193 S 2,1,0\n29 1 193 E 5,0,1\nnone\n");
  // A marker of value 0 on the way, and a room already explored.
  w = disctool(sb, "kmap walk '" + d + "/map.bin' --start 0,0,0 --policy 100 --seed 3 --frames 12 --explored 2 "
                   "--marker 0,1,0,0x24,1,0,0,0");
  EXPECT_EQ(w.out, "2 193 193 S 0,1,0\n11 1 193 S -\n12 1 193 S -\n") << w.err;  // refused at the edge
  // A start outside the blocks is refused, and so is one that lacks its third number.
  EXPECT_EQ(disctool(sb, "kmap walk '" + d + "/map.bin' --start 9,9,0").code, 1);
  EXPECT_EQ(disctool(sb, "kmap walk '" + d + "/map.bin' --start 1,1").code, 1);
  // gsq run --map: map instruction 2 places the current squad on the start cell.
  ASSERT_TRUE(plat::writeHostFile(d + "/s.txt", "entry main\nlabel main\n  op 0x1B 2 0\nlabel wait\n  op 0x10 11\n"
                                                "  jump 0x10 17 wait\n"));
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + d + "/s.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/s.rsq' --map '" + d + "/map.bin' --frames 2 --dump squad0");
  ASSERT_EQ(r.code, 0) << r.err;
  // The words at 0x1C, 0x1E and 0x20 are the cell 2,1,0 of the map's start line, with the low byte
  // first.
  EXPECT_NE(r.out.find("squad0 0010: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 01 00\n"
                       "squad0 0020: 00 00 04 00"), std::string::npos) << r.out;
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/s.rsq' --map '" + d + "/nothing.bin'").code, 1);
}

// A script makes a walker by its number in a table of the data image. Three numbers are tried: one
// whose file is there, one without a path and one whose file is missing.
TEST(Disctool, GsqRunWalksAWalkerFromTheDataImagesWalkerTable) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/game";
  plat::writeHostFile(game + "/seq/readme.txt", "");
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "start 0 0 0\nblock 0 0 0 3 1 5\n1/E/0 1/WE/0 1/W/0\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Index 1 is left out: its empty path keeps the table going up to index 2.
  ASSERT_TRUE(plat::writeHostFile(d + "/data.txt", "walker 0 \"seq\\missing.cfs\"\nwalker 2 \"seq\\walk.cfs\"\n"));
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + game + "/seq/seq_dat.cfs'").code, 0);
  ToolRun dump = disctool(sb, "tac dump '" + game + "/seq/seq_dat.cfs'");
  // The gap at 1 is not listed, but number 2 has kept its place in the table.
  EXPECT_EQ(dump.out, "walker 0 \"seq\\missing.cfs\"\nwalker 2 \"seq\\walk.cfs\"\n") << dump.err;
  // The walker's set-up sets variable 9; its state scripts wait.
  std::string walker;
  // The image has sixteen entries. The first sets variable 9 and waits; the other fifteen labels
  // stand directly before the idle loop and share it.
  for (int e = 0; e < 16; e++) walker += "entry e" + std::to_string(e) + "\n";
  walker += "label e0\nop 2 0x40 9 1\nop 0x10 11\nlabel e1\n";
  for (int e = 2; e < 16; e++) walker += "label e" + std::to_string(e) + "\n";
  walker += "label idle\nop 0x10 11\njump 0x10 17 idle\n";
  ASSERT_TRUE(plat::writeHostFile(d + "/walk.txt", walker));
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/walk.txt' '" + game + "/seq/walk.cfs' --bank 11").code, 0);
  // Walker images 0 (missing: -1) and 1 (empty path: -1) make nothing; image 2 becomes
  // the party and is asked to step east every frame: two steps, then the edge refuses.
  struct Case {
    int index;
    const char* out;
  } cases[] = {
      {2, "var[9] = 1\nvar[46] = 5\n"},  // walker 0 (var 20 stays 0), on a floor of byte 5
      {1, "var[20] = -1\n"},
      {0, "var[20] = -1\n"},
  };
  for (const Case& c : cases) {
    // The script is built anew for each case, with the walker's number inside one instruction.
    std::string script = "entry main\nlabel main\nop 0x1B 2 0\nop 0x1B 10 16 " + std::to_string(c.index) +
                         "\nop 0x1B 10 18\nop 0x1B 10 19\n"
                         "op 4 0x60 20 32\n"  // var20 = the task's result word
                         "label wait\nop 0x10 11\nop 0x1B 10 33\n.w32 0x80000\njump 0x10 17 wait\n";
    ASSERT_TRUE(plat::writeHostFile(d + "/s.txt", script));
    ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/startup.cfs'").code, 0);
    ToolRun r = disctool(sb, "gsq run --game '" + game + "' --map '" + d + "/map.bin' --frames 30 --dump squad0");
    ASSERT_EQ(r.code, 0) << r.err;
    // The variables are printed before the dump of the squad, so the text is cut there and
    // compared whole.
    EXPECT_EQ(r.out.substr(0, r.out.find("squad0")), c.out) << c.index;
    if (c.index == 2) {  // the squad's position words follow the party: (2,0,0), facing east
      EXPECT_NE(r.out.find("squad0 0010: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00\n"
                           "squad0 0020: 00 00 08 00"), std::string::npos) << r.out;
    }
  }
}

// Follows the small map's squares and markers as they fade in, with several choices of what is
// explored and shown, and then draws it.
TEST(Disctool, KmapAutomapFadesSquaresAndDrawsThem) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt",
                                  "start 0 0 0\n"
                                  "block 0 0 0 2 1\n"
                                  "1/E/0 2/W/0\n"
                                  "block 2 0 0 1 1\n"
                                  "1/-/0\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Piece 1 shows block 2, piece 2 has no square; marker icon 1 stands on the cell's edge.
  std::string icons(768, '\0');
  icons[4] = 2, icons[8] = 0, icons[9] = char(0x80), icons[512 + 4] = 3, icons[512 + 6] = 0x02;
  ASSERT_TRUE(plat::writeHostFile(d + "/icons.bin", icons));
  // The part common to the runs that follow; it ends in a space so that further options can be
  // added directly.
  const std::string map = "kmap automap '" + d + "/map.bin' --icons '" + d + "/icons.bin' ";
  ToolRun r = disctool(sb, map + "--explored 1 --marker 0,0,0,8,0x40,1 --updates 3");
  EXPECT_EQ(r.code, 0) << r.err;
  // After three updates the square in the explored block and the marker have both reached 3, while
  // the square of the unexplored block is still at 0.
  EXPECT_EQ(r.out, "cell 0,0 0,0 3\ncell 2,0 32,0 0\nmarker 0,0 8,0 3\n");
  r = disctool(sb, map + "--explored all --window 0,0,0,0,0,0 --at-once --updates 1");
  // At once means full strength, 8, in a single update. With everything explored it is the window
  // that leaves out the second square.
  EXPECT_EQ(r.out, "cell 0,0 0,0 8\ncell 2,0 32,0 0\n");
  r = disctool(sb, map + "--explored 1,2 --centre 2,0,0 --window 0,0,0,0,0,0");
  // Centred on the other square, the same window now shows that one and leaves out the first.
  EXPECT_EQ(r.out, "cell 0,0 0,0 0\ncell 2,0 32,0 8\n");
  // Drawn: the explored squares only, white on black.
  r = disctool(sb, map + "--explored 1 --at-once --png '" + d + "/a.png'");
  ASSERT_EQ(r.code, 0) << r.err;
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(d + "/a.png", png, nullptr));
  EXPECT_EQ(png.width, 640);
  // Not all bytes are zero, so something has been drawn.
  EXPECT_NE(std::count(png.rgb.begin(), png.rgb.end(), uint8_t(0)), std::ptrdiff_t(png.rgb.size()));
  EXPECT_EQ(disctool(sb, map + "--window 1,2").code, 1);
  EXPECT_EQ(disctool(sb, "kmap automap '" + d + "/nothing.bin'").code, 1);
}

// Builds films with and without sound and reads their headers, both through the command and
// through the platform's reader.
TEST(Disctool, AviBuildAndInfoWithAndWithoutSound) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // 44100 bytes of 16-bit mono at 22050 samples are exactly one second, as long as the ten frames
  // at 10 a second of the second case.
  ASSERT_TRUE(plat::writeHostFile(d + "/s.wav", wavFile(1, 16, 22050, std::string(44100, '\0'))));
  // The rate of 15 comes back as 15.0002 because a frame's time is kept in whole microseconds:
  // 66666 of them, which also makes 30 frames last 1.99998 seconds.
  struct Case {
    std::string args;
    const char* info;
    uint32_t streams;
  } cases[] = {
      {"--size 288x216 --frames 30 --fps 15", "size 288x216\nframes 30\nrate 15.0002\nduration 1.99998\n", 1},
      {"--size 8x6 --frames 10 --fps 10 --wav '" + d + "/s.wav'", "size 8x6\nframes 10\nrate 10\nduration 1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun b = disctool(sb, "avi build '" + d + "/m.avi' " + c.args);
    ASSERT_EQ(b.code, 0) << b.err;
    ToolRun i = disctool(sb, "avi info '" + d + "/m.avi'");
    EXPECT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(i.out, c.info);
    std::string bytes;
    ASSERT_TRUE(plat::readHostFile(d + "/m.avi", bytes));
    plat::AviHeader h;
    ASSERT_TRUE(plat::readAviHeader(bytes, h));
    // Sound adds a second stream; the printed information alone would not tell.
    EXPECT_EQ(h.streams, c.streams);
  }
  // A frame's pixel: red across, green down, blue the frame number.
  EXPECT_EQ(AVIpatternPixel(288, 216, 3, 287, 0), 0xFF0003u);
  // The last row gives full green. Blue has room for 256 frames, so frame 258 starts over at 2.
  EXPECT_EQ(AVIpatternPixel(288, 216, 258, 0, 215), 0x00FF02u);
  // A width of 0, a missing rate and a wave file that does not exist.
  for (const char* bad : {"--size 0x5 --frames 1 --fps 1", "--size 8x6 --frames 1", "--size 8x6 --frames 1 --fps 1 --wav '/none.wav'"})
    EXPECT_EQ(disctool(sb, "avi build '" + d + "/x.avi' " + bad).code, 1) << bad;
  ASSERT_TRUE(plat::writeHostFile(d + "/not.avi", "RIFF\x04\0\0\0WAVE"));
  EXPECT_EQ(disctool(sb, "avi info '" + d + "/not.avi'").code, 1);
}

// Opens the squad display from a script, after bytes in the records were changed from the command
// line, and checks the tasks, gauges and memory that result.
TEST(Disctool, GsqRunPokesAndShowsTheStatusDisplay) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  plat::writeHostFile(d + "/data.txt", "member 1 id=1 level=5 hp=40 maxHp=50 exp=11548\n");
  plat::writeHostFile(d + "/s.txt",
                      "entry main\nlabel main\n"
                      "op 0x1F 27 0           # the squad display\n"
                      "label wait\nop 0x10 11\njump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + d + "/seq_dat.cfs'").code, 0);
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + d + "/s.rsq'").code, 0);
  const std::string run = "gsq run '" + d + "/s.rsq' --data '" + d + "/seq_dat.cfs' --frames 2 ";
  // A poke names a record, a byte offset, a size and the value. Offset 400 of the variables with 4
  // bytes each is variable 100, the one checked below.
  ToolRun r = disctool(sb, run +
                               "--poke options:56:1=1 --poke squad0:2:1=1 --poke member1:8:4=20 --poke var:400:4=-7 "
                               "--dump squad0 --tasks 11 --gauges");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("var[100] = -7\n"), std::string::npos) << r.out;
  // The third byte is the 1 that was poked at offset 2 of the squad.
  EXPECT_NE(r.out.find("squad0 0000: 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\nsquad0 0010:"),
            std::string::npos);
  EXPECT_NE(r.out.find("CRPstatusRootTask flags 0x00000100 cel 0x00000000 pos 0.0000,0.0000,0.0000"),
            std::string::npos);
  EXPECT_NE(r.out.find("CRPfollowerTask flags 0x00000002 cel 0x002A0012 pos 340.0000,68.0000,0.0000"),
            std::string::npos);
  EXPECT_NE(r.out.find(" priority 32760\n"), std::string::npos);
  EXPECT_NE(r.out.find("WNDgaugeExec flags 0x00000043"), std::string::npos);
  // The gauge runs to 50 and stands at 20, the value poked into the member and not the 40 of the
  // data image, so pokes take effect before the display is opened.
  EXPECT_NE(r.out.find("gauge 16 points 406,91 400,97 463,91 457,97 empty 007F0000 004C0000 00FF0000 007F0000 "
                       "full 00FF0000 00FF7F7F 00FF0000 00FF0000 ch0 50 20 20 0x00000003 ch1 50 20 20 0x00000003\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("gauge 28 "), std::string::npos);
  // One member is in the squad, so the neighbouring gauge may not exist.
  EXPECT_EQ(r.out.find("gauge 17 "), std::string::npos);
  // Each breaks one rule: an unknown record, offsets past the end, a size of 3, a missing value
  // and numbers beyond the squads, lists and members there are.
  for (const char* bad : {"--poke nowhere:0:1=1", "--poke corps:2116:1=1", "--poke corps:0:3=1", "--poke corps:0:1",
                          "--dump squad4", "--tasks 32", "--poke member40:0:1=1"})
    EXPECT_EQ(disctool(sb, run + bad).code, 1) << bad;
  // Members need the data image.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/s.rsq' --poke member1:8:4=20").code, 1);
}

// Draws single panels by number and checks the calls they make, the windows they name and what
// they answer to a query. Pictures are made with and without the game's fonts.
TEST(Disctool, PanelDrawPrintsCallsWindowsAndQuery) {
  plat::Sandbox sb;
  const std::string dir = sb.scratch();
  plat::writeHostFile(dir + "/d.txt",
                      "member 1 id=1 kind=1 level=99 hp=40 maxHp=50\nitem 40 name=\"_S_w_o_r_d\" icon=7\n");
  ASSERT_EQ(disctool(sb, "tac build d.txt d.cfs", dir).code, 0);
  ToolRun r = disctool(sb, "panel draw 34 --data d.cfs --state 4=1", dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // Looked for at position 0 only, so the output has to start with these calls.
  EXPECT_EQ(r.out.rfind("cel 184,24 41 1\nprint 12,64 1 FFFFFF _L_V\nnumber 72,64 1 FFFFFF 99 4 ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(plat::u8str(u8"print 12,164 0 FFFFFF 攻撃\n")), std::string::npos);
  EXPECT_NE(r.out.find("\nbar 0 196,168 196,180 276,168 276,180 "), std::string::npos);
  // At level 99 the panel leaves out this caption.
  EXPECT_EQ(r.out.find("_N_E_X_T"), std::string::npos);
  // The last seven characters, the line end included, so this line comes at the very end.
  EXPECT_EQ(r.out.substr(r.out.size() - 7), "cell 4\n");
  // A list panel: the windows its values name, the list record as given, the query.
  r = disctool(sb,
               "panel draw 123 --data d.cfs --state 18=3 --state 19=4 --state 20=3 --state 21=5 --state 22=3 "
               "--state 23=6 --poke corps:1108:2=0x8002 --list 0,0 --query --png c.png",
               dir);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            plat::u8str(u8"number 169,12 1 FFFFFF 1 3 _ _ _1_-\nnumber 209,12 1 FFFFFF 1 3 _ _ _1_/\n"
            u8"number 249,12 1 FFFFFF 1 3 _ _ _1\ncel 11,37 42 42\nprint 29,35 0 FFFFFF _S_w_o_r_d\n"
            u8"print 29,59 0 FFFFFF 価格\nnumber 69,59 1 FFFFFF 0 6 _ _ _ _ _ _0\nnumber 189,59 1 FFFFFF 2 4 _ _ _ _2\n"
            u8"print 229,59 1 FFFFFF _/\nnumber 239,59 1 FFFFFF 2 4 _ _ _ _2\ncell 5\n"
            u8"window 3,4 flags A000 rows 1\nwindow 3,5 flags 0000 rows 8\nwindow 3,6 flags 0000 rows 8\nquery 40\n"));
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(dir + "/c.png", png, nullptr));
  // Every byte is 0, so the picture is entirely black.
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
  // The counterpart of the check above: with fonts, some bytes are no longer 0.
  EXPECT_LT(std::count(png.rgb.begin(), png.rgb.end(), 0), int(png.rgb.size()));
  EXPECT_EQ(disctool(sb, "panel draw 34 --state 24=1").code, 1);
  EXPECT_EQ(disctool(sb, "panel draw 34 --list 1").code, 1);
}

// Lists the save slots of a panel from dates given on the command line, so that no save files have
// to be prepared.
TEST(Disctool, PanelDrawReadsTheSaveSlotsItIsGiven) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "panel draw 19 --slot 3=2001-03-05T09:07:03 --slot 8=1999-12-31T23:59:58 --state 18=2 "
                           "--state 19=1 --list 2,0 --query");
  ASSERT_EQ(r.code, 0) << r.err;
  // A width of -2 shows two digits with zeros in front, so 2001 appears as 01 and the day 3 or the
  // second 3 as 03.
  EXPECT_NE(r.out.find("number 194,135 1 FFFFFF 2001 -2 _0_1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("number 254,159 1 FFFFFF 3 -2 _0_3\n"), std::string::npos);
  EXPECT_NE(r.out.find("number 224,409 1 FFFFFF 59 -2 _5_9\n"), std::string::npos);
  EXPECT_NE(r.out.find("print 194,35 1 808080 _-_-\n"), std::string::npos);  // slot 1 is empty
  // The list's cursor stands on row 2 counted from 0, which is slot 3.
  EXPECT_NE(r.out.find("query 3\n"), std::string::npos);
  // A later run starts from an empty folder again.
  r = disctool(sb, "panel draw 20");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("number 194,"), std::string::npos) << r.out;
  // A slot beyond the last, a month 13, a date without its time and one with a letter too many.
  for (const char* bad : {"--slot 9=2001-03-05T09:07:03", "--slot 3=2001-13-05T09:07:03", "--slot 3=2001-03-05",
                          "--slot 3=2001-03-05T09:07:03x"})
    EXPECT_EQ(disctool(sb, std::string("panel draw 19 ") + bad).code, 1) << bad;
}

// Reads the speed meter back out of the drawing calls. A low number means a fast text, so the lit
// parts are 5 less the speed: three for 2, five for 0 and one for 4.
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
    // Five places, 20 apart from 100 to 180.
    for (int x = 100; x <= 180; x += 20) {
      std::string at = "cel " + std::to_string(x) + ",120 42 ";
      // A lit part is cel 84 and a dark one 83. A place with neither gets a question mark, which
      // cannot match any expected meter.
      meter += r.out.find(at + "84\n") != std::string::npos ? 'o' : r.out.find(at + "83\n") != std::string::npos ? '.' : '?';
    }
    EXPECT_EQ(meter, c.meter) << c.poke;
  }
}

// A script makes a window, gives it a cursor, a state value and a list, and the listing after two
// frames has to show all of it.
TEST(Disctool, GsqRunShowsTheWindowsAScriptMade) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/w.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 4 0x80 228 0\n  .w32 0xFFFFFFFF\n"
                      "  op 4 0x80 236 0\n  .w32 0x00060007\n"
                      "  op 4 0x80 240 0\n  .w32 0x00020001\n"
                      "  op 0x1F 18 0 0       # windows\n"
                      "  op 0x1F 18 112 0     # states\n"
                      "  op 0x1F 18 96 228    # lists of any ids\n"
                      "  op 0x1F 18 32 232    # window 0 pushed: kind 18, 5 x 4 cells of 20 x 40 at 100,40\n"
                      "  .w16 18 0 100 40 0 0 5 4 20 40\n  .w32 0\n"
                      "  op 0x1F 18 19 232    # open, wrapping\n  .w16 0x8003 0\n"
                      "  op 0x1F 18 64 232    # a cursor, at cell 7\n  .addr idle\n"
                      "  op 0x1F 18 68 232\n  .b8 236 0 0 0\n"
                      "  op 0x1F 18 113 10    # state 18 value 10 = 3\n  .w16 3 18\n"
                      "  op 0x1F 18 97 240    # the list 2,1 with count y 6\n"
                      "  op 0x1F 18 100 240\n  .b8 0 238 0 0\n"
                      "label idle\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 idle\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/w.txt' '" + d + "/w.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/w.rsq' --frames 2 --windows");
  ASSERT_EQ(r.code, 0) << r.err;
  // The flags are 8003 and not just 8000, because the script opened the window with wrapping. The
  // cursor 7 is the low half of the number that the script stored at 236.
  EXPECT_NE(r.out.find("window 0 kind 18 sub 0 flags 8003 pos 100,40 step 0,0 cell 20,40 cols 5 rows 4 cursors 7\n"),
            std::string::npos)
      << r.out;
  // The 6 in the second pair comes from offset 238, the upper half of the same number.
  EXPECT_NE(r.out.find("list 0 ids 2,1 flags 0000 extra 0 pairs 0,0 0,6 0,0 0,0 0,0 0,0 0,0 0,0\n"), std::string::npos);
  EXPECT_NE(r.out.find("state 18 10=3\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nstack 0\n"), std::string::npos);
  // One window was made, so there is no second line of this kind.
  EXPECT_EQ(r.out.find("window 1 "), std::string::npos);
}

// ---- disctool enemy --------------------------------------------------------------------

namespace {
// The lines of one frame of disctool enemy run's output ("frame F" up to the next).
std::vector<std::string> enemyFrame(const std::string& out, int f) {
  // Collects the lines between the header of frame f and the next one. A frame that is not in the
  // output gives an empty list, which callers cannot tell from a frame without lines.
  std::vector<std::string> lines;
  std::string head = "frame " + std::to_string(f) + "\n";
  // The header counts only at the start of a line, either at the very beginning or after a line
  // end, and it carries its own line end, so frame 1 is not found in frame 12.
  size_t at = out.rfind(head, 0) == 0 ? 0 : out.find("\n" + head);
  if (at == std::string::npos) return lines;
  // Moves to the line after the header. When the header was found with the line end before it,
  // that character is stepped over first, or the search would stop right there.
  at = out.find('\n', at + (at ? 1 : 0)) + 1;
  // Each turn takes one line and relies on the output ending in a line end.
  while (at < out.size() && out.compare(at, 6, "frame ") != 0) {
    size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}
// Looks at the beginning of each line, since rfind from position 0 can match nowhere else.
bool hasLine(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}
// The first line of frame f that starts with `start`, empty when none does.
std::string frameLine(const std::string& out, int f, const std::string& start) {
  // An empty result stands for a missing frame as well as for a missing line; the checks that an
  // actor is gone use just that.
  for (const std::string& l : enemyFrame(out, f))
    if (l.rfind(start, 0) == 0) return l;
  return std::string();
}
}  // namespace

// Directions as 16-bit angles, where a full turn is 0x10000. 0 points to the right, and as y grows
// downwards 4000 is down, 8000 left and C000 up. Two equal points have no direction and give C000.
TEST(Disctool, EnemyAngle) {
  plat::Sandbox sb;
  const struct {
    const char* args;
    const char* out;
  } cases[] = {{"5,5 5,5", "C000\n"}, {"0,0 10,0", "0000\n"}, {"0,0 0,10", "4000\n"}, {"0,0 -10,0", "8000\n"},
               {"0,0 0,-10", "C000\n"}};
  for (const auto& c : cases) EXPECT_EQ(disctool(sb, std::string("enemy angle ") + c.args).out, c.out) << c.args;
  EXPECT_EQ(disctool(sb, "enemy angle 1,2").code, 1);
}

// Runs an explosion for its whole life and then a second one that is interfered with. The
// positions are 16.16 fixed point in hex, so 320 is 01400000 and 16 is 00100000.
TEST(Disctool, EnemyRunShowsAnExplosionFrameByFrame) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --make explosion --at 320,240,16 --player 320,240,0 --frames 16 --log-rand");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0), f1 = enemyFrame(r.out, 1), f2 = enemyFrame(r.out, 2);
  EXPECT_TRUE(hasLine(f0, "make ENMexplosion 0x01400000 0x00F00000 0x00100000 #1 pos 01400000,00F00000,00100000"));
  EXPECT_TRUE(hasLine(f0, "#1 ENMexplosionExec list 4 pos 01400000,00F00000,00100000 vel 00000000,00000000,00000000"));
  EXPECT_TRUE(hasLine(f0, "player player list 2 pos 01400000,00F00000,00000000"));
  // Asserted because the next lines read the list by index.
  ASSERT_GE(f1.size(), 3u);
  EXPECT_EQ(f1[0], "se 34 voice 0 freq 22050");
  EXPECT_EQ(f1[1], "shake 0 4");
  EXPECT_EQ(f1[2], "fade 0001AAAA 00010000 30 0");
  EXPECT_EQ(std::count_if(f1.begin(), f1.end(), [](const std::string& l) { return l.rfind("make EFFfallingSpark #", 0) == 0; }), 4);
  EXPECT_TRUE(hasLine(f1, "rand 255 -> "));
  EXPECT_TRUE(hasLine(f2, "blow "));
  // There in frame 14 and gone in 15, so the two checks fix its lifetime.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 14), "#1 ENMexplosionExec"));
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 15), "#1 "));

  // Made quiet before its second frame, it deals no blow; a blow on it finds no handler.
  r = disctool(sb, "enemy run --make explosion --at 320,240,16 --player 320,240,0 --frames 3 --poke 2:#1:166=1 "
                   "--hit 1:1:20:0x40:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 2), "blow "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "hit #1 none"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "#1 ENMexplosionExec list 4 pos 01400000,00F00000,00100000 vel 00000000,00000000,00000000 mode 1 "));
}

// A code that stands for no enemy is not an error: the run goes on with the player alone and says
// that nothing was spawned.
TEST(Disctool, EnemyRunOfACodeWithoutASpeciesSpawnsNothing) {
  plat::Sandbox sb;
  for (const char* code : {"0x0800", "0x0330", "-1"}) {
    ToolRun r = disctool(sb, std::string("enemy run --code ") + code + " --frames 1 --words 77,133");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> f0 = enemyFrame(r.out, 0);
    EXPECT_TRUE(hasLine(f0, "spawn 0 0 none")) << code;
    EXPECT_FALSE(hasLine(f0, "#1 "));
    // The player's default place is 0x180 = 384, that is 64 to the right of the 320 where actors
    // appear.
    EXPECT_TRUE(hasLine(f0, "player player list 2 pos 01800000,00F00000,00000000"));
    // The words asked for are added at the end of an actor's line, here the player's.
    EXPECT_NE(r.out.find(" w77 00000000 w133 00000000\n"), std::string::npos);
  }
  // Without a code or something to make there is nothing to run.
  EXPECT_EQ(disctool(sb, "enemy run --frames 1").code, 1);
  EXPECT_EQ(disctool(sb, "enemy run --code 0 --map nowhere").code, 1);
  ToolRun help = disctool(sb, "enemy --help");
  EXPECT_NE(help.out.find("corridor"), std::string::npos);
  EXPECT_NE(help.out.find("--poke F:WHO:WORD=V"), std::string::npos);
}

// Follows a hopper over 40 frames by its position, then looks at one that is too far from the
// player to wake, and at last at how given statistics are spread.
TEST(Disctool, EnemyRunShowsAHopperHopping) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0 --frames 40");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "#1 ENMhopperExec list 4 pos ";
  std::vector<int32_t> x, z;
  for (int f = 0; f <= 40; f++) {
    std::vector<std::string> lines = enemyFrame(r.out, f);
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(it, lines.end()) << f;
    // The coordinates are eight hex digits each with a comma between, so z begins 2 * 9 = 18
    // characters after x. Reading them unsigned and converting gives negative values their sign
    // back.
    x.push_back(int32_t(std::stoul(it->substr(head.size(), 8), nullptr, 16)));
    z.push_back(int32_t(std::stoul(it->substr(head.size() + 18, 8), nullptr, 16)));
    if (f > 0) {
      EXPECT_NE(it->find(" mode 1 "), std::string::npos) << f;  // the player 64 px away wakes it
    }
  }
  // Up from the ground, down again, and up once more: a new hop at each landing.
  auto top = std::max_element(z.begin(), z.end());
  EXPECT_GT(*top, 40 * 0x10000);
  auto landed = std::find(top, z.end(), 0);
  ASSERT_NE(landed, z.end());
  EXPECT_TRUE(std::any_of(landed, z.end(), [](int32_t v) { return v > 0; }));
  EXPECT_GT(x.back(), x.front());  // after the player, on its right

  // Beyond 128 px it lies dormant: untouchable, on the ground, cel 7.
  r = disctool(sb, "enemy run --code 0 --frames 3 --player 600,240,0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 3), head + "01400000,00F00000,00000000 vel 00000000,00000000,00000000 mode 0 "
                                                   "state 0 modeTimer 0 animBits 00000004 facing 0 hp 10 attack 8 "
                                                   "defence 4 chr 00140007 flags 20000000 vuln 00000000"));
  // The default statistics make it an enemy.
  EXPECT_NE(frameLine(r.out, 3, "#1 ").find(" kind 00020000"), std::string::npos);

  // Its statistics from --stats, spread in their order (hp, defence, attack, gold) by the
  // generator seeded right before the spawn (after the phase).
  r = disctool(sb, "enemy run --code 0x0010 --stats 200,250,9,5,6,7,0x30000 --frames 0 --log-rand --no-player");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  // The first draw is the phase. The others have the given statistics as their limits: 200 for the
  // hit points, 9, 250 and 5. Attack and defence are thus drawn in the other order than the option
  // gives them.
  std::vector<std::string> want = {"rand 65535 -> 36916", "rand 200 -> 38", "rand 9 -> 7", "rand 250 -> 82",
                                   "rand 5 -> 1", "var 85 0 -> 1", "var 1008 0 -> 1"};
  // Two more than the lines compared, so that the last line looked at further down cannot be one
  // of these.
  ASSERT_GE(f0.size(), want.size() + 2);
  EXPECT_EQ(std::vector<std::string>(f0.begin(), f0.begin() + long(want.size())), want);
  EXPECT_NE(f0.back().find(" hp 202 attack 255 defence 9 chr 00140000 flags 20000000 vuln 001FFFD0 kind 00030000"),
            std::string::npos);
}

// Goes through three species in turn. Each run replaces the result before it, and the line
// function always looks at the latest.
TEST(Disctool, EnemyRunShowsTheSplitBlobTheSerpentAndTheCharger) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) {
    for (const std::string& l : enemyFrame(r.out, f))
      if (l.rfind(who, 0) == 0) return l;
    return std::string();
  };
  // A medium blob jumps at once and lands with sound 84 at 125 % of its wave's rate.
  r = disctool(sb, "enemy run --code 0x1300 --arg 1 --frames 60");
  // The argument chooses the size: 1 is the medium blob here, 0 the large one in the next run.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMblobMediumExec list 3 "));
  EXPECT_NE(line(1, "#1 ").find(" state 1 "), std::string::npos);
  size_t landings = 0, at = 0;
  while ((at = r.out.find("\nse 84 ", at + 1)) != std::string::npos) landings++;
  // Counted over the whole run, so a second landing within the 60 frames would fail the test.
  EXPECT_EQ(landings, 1u);
  // An explosion ends a large one, which splits into two medium blobs five frames on.
  r = disctool(sb, "enemy run --code 0x1300 --arg 0 --frames 6 --hit 1:1:5:0x2000040:0");
  ASSERT_EQ(r.code, 0) << r.err;
  // The blow had a power of 5. The 9999 shown comes from its explosion bit, which kills outright.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "digits 9999 "));
  std::vector<std::string> f6 = enemyFrame(r.out, 6);
  EXPECT_EQ(std::count_if(f6.begin(), f6.end(), [](const std::string& l) { return l.rfind("spawn 0 1 #", 0) == 0; }), 2);
  // The large blob is gone in the same frame in which its two parts appear.
  EXPECT_FALSE(hasLine(f6, "#1 "));
  // The Serpent: the head #1, segments #2-#9, the tail #10, shown after 124 hidden frames.
  r = disctool(sb, "enemy run --code 0x1500 --frames 125");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  EXPECT_TRUE(hasLine(f0, "#1 ENMserpentExec list 3 "));
  for (int k = 2; k <= 9; k++) EXPECT_TRUE(hasLine(f0, "#" + std::to_string(k) + " ENMserpentSegmentExec ")) << k;
  EXPECT_TRUE(hasLine(f0, "#10 ENMserpentTailExec "));
  // Checked on both sides of the change, so that the frame of its appearance is exact.
  EXPECT_NE(line(124, "#1 ").find(" flags 00000000 "), std::string::npos);
  EXPECT_NE(line(125, "#1 ").find(" flags 20000000 "), std::string::npos);
  // The Charger lines up with the player 64 px to its right and charges.
  r = disctool(sb, "enemy run --code 0x1600 --frames 1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#1 ENMchargerExec list 4 "));
  EXPECT_NE(line(1, "#1 ").find(" state 1 "), std::string::npos);
}

// Checks one frame after another of a spinner: its start, its flight, the extra pictures of its
// tether and marker, the shot, and then the counting of damage.
TEST(Disctool, EnemyRunShowsTheSpinnerItsShotsTetherAndMarker) {
  plat::Sandbox sb;
  // Placed below the view, so that its marker shows; struck twice, the second time
  // after a strike wrote its effect value into word 129.
  ToolRun r = disctool(sb, "enemy run --code 0x1400 --stats 100,8,4,0,0,0,0x20000 --frames 6 --view 0,400 "
                           "--words 74,129,132,133,134,180 --hit 5:1:20:0x2000300:0 --poke 6:#1:129=5 "
                           "--hit 6:1:20:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMspinnerExec list 3 pos 01400000,00F00000,00000000 "));
  EXPECT_NE(line(0, "#1 ").find(" w74 01400000 "), std::string::npos);  // the target: where it is
  // It flew off at once toward a new target and hovers, its attack window open.
  const std::string f1 = line(1, "#1 ");
  EXPECT_NE(f1.find(" state 1 "), std::string::npos) << f1;
  // The target has moved away from the place where it appeared, and word 133 is no longer 0.
  EXPECT_EQ(f1.find(" w74 01400000 "), std::string::npos);
  EXPECT_EQ(f1.find(" w133 00000000 "), std::string::npos);
  std::vector<std::string> f2 = enemyFrame(r.out, 2);
  // The four pictures live for one frame and have to be there once each. They share one function
  // and are told apart by their picture number alone.
  for (const char* cel : {"0014000B", "0014000C", "0014000D", "0014000F"})
    EXPECT_EQ(std::count_if(f2.begin(), f2.end(),
                            [&](const std::string& l) {
                              return l.find(" EFFexpire list 5 ") != std::string::npos &&
                                     l.find(std::string(" chr ") + cel + " ") != std::string::npos;
                            }),
              1)
        << cel;
  // The shot is recognised by its function and its picture together, both of which stand in the
  // middle of the line.
  EXPECT_TRUE(std::any_of(f2.begin(), f2.end(), [](const std::string& l) {
    return l.find(" ENMspinnerSprayExec list 4 ") != std::string::npos && l.find(" chr 00380079 ") != std::string::npos;
  }));
  // The damage taken stays counted in word 180 and is shown in word 129.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 5), "digits 24 "));
  // 24 is 0x18, and after the second blow of the same kind it is 0x30, or 48. The 5 poked in
  // between is gone, since the word is filled from the count kept in word 180.
  EXPECT_NE(line(5, "#1 ").find(" w129 00000018 "), std::string::npos);
  EXPECT_NE(line(6, "#1 ").find(" w129 00000030 "), std::string::npos);
  EXPECT_NE(line(6, "#1 ").find(" w180 00000030"), std::string::npos);
}

// Follows the caster from sleep to its first volley. The frames hang together: the last blow is in
// 16, it begins to rise in 17, stands 90 frames later in 107 and shoots 160 after that, in 267.
TEST(Disctool, EnemyRunShowsTheCasterStartedFlashingFlooredAndGettingUp) {
  plat::Sandbox sb;
  // Started by a poke of its mode at frame 2; a bomb at 10 only flashes it, the blow
  // at 12 floors it, two blows hurt it lying and the third gets it up.
  ToolRun r = disctool(sb, "enemy run --code 0x1100 --stats 100,8,4,0,0,0,0x20000 --frames 267 --poke 2:#1:166=0 "
                           "--words 77,133,173,174 --hit 10:1:20:0x2000040:0 --hit 12:1:20:0x2000300:0 "
                           "--hit 14:1:20:0x2000300:0 --hit 15:1:3:0x2000300:0 --hit 16:1:20:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  EXPECT_NE(line(1, "#1 ENMcasterExec list 3 ").find(" mode 9 state 0 "), std::string::npos);
  // 0x66 is 102: the 100 given were spread a little at the start.
  EXPECT_NE(line(1, "#1 ").find(" w173 00000066 "), std::string::npos);  // its HP, recorded
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#2 ENMcasterCompanionExec list 5 "));
  EXPECT_NE(line(2, "#1 ").find(" mode 0 state 2 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 10), "make ENMcasterFlash "));
  EXPECT_NE(line(10, "#1 ").find(" mode 0 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 12), "make ENMcasterEcho "));
  EXPECT_NE(line(12, "#1 ").find(" mode 1 state 0 "), std::string::npos);
  EXPECT_NE(line(13, "#1 ").find(" mode 1 state 1 "), std::string::npos);
  // The two blows that hurt it take 10 and 5. Their sum of 15 is the 0000000F found in word 174
  // once it is up.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 14), "digits 10 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 15), "digits 5 "));
  // The third blow is answered with 2 and shows no digits; it makes the caster rise instead.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 16), "hit #1 20 02000300 00000000 -> 2"));
  EXPECT_NE(line(16, "#1 ").find(" mode 1 state 2 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 17), "make ENMcasterFlash "));
  EXPECT_NE(line(17, "#1 ").find(" kind 30020000 "), std::string::npos);
  // Up after 90 frames, untouchable, it takes up cycle A by its 15 HP lost: orbs.
  EXPECT_NE(line(107, "#1 ").find(" mode 0 state 1 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" vuln 00000000 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" w77 00000001 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" w174 0000000F"), std::string::npos);
  // Circling, its volley comes 160 frames on.
  const std::vector<std::string> f267 = enemyFrame(r.out, 267);
  EXPECT_EQ(std::count_if(f267.begin(), f267.end(),
                          [](const std::string& l) { return l.rfind("make ENMcasterOrb ", 0) == 0; }),
            3);
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 266), "make ENMcasterOrb "));
}

// Uses pokes to reach two attacks quickly that would otherwise take long to come up, then counts
// what they make.
TEST(Disctool, EnemyRunShowsTheCastersBoltsFlamesAndRing) {
  plat::Sandbox sb;
  // Poked into its bolt circling just before a volley, then sent home for the ring.
  ToolRun r = disctool(sb, "enemy run --code 0x1100 --frames 280 --player 320,400,0 --poke 2:#1:166=0 "
                           "--poke 3:#1:168=4 --poke 3:#1:132=119 --poke 140:#1:168=8 --poke 140:#1:132=0");
  ASSERT_EQ(r.code, 0) << r.err;
  // Counts the lines of a frame that begin with a text; hasLine would only tell that there is one.
  auto count = [&](int f, const std::string& start) {
    const std::vector<std::string> lines = enemyFrame(r.out, f);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(count(3, "make ENMcasterBolt "), 3);
  int flames = 0, ring = -1;
  // Adds up the flames over the rest of the run and notes the frame of the ring, which has
  // nineteen shots and one sound together. It stays at -1 if it never comes, and the next checks
  // then fail.
  for (int f = 4; f <= 280; f++) {
    flames += int(count(f, "make ENMcasterFlame "));
    if (count(f, "make ENMcasterGroundShot ") == 19 && count(f, "se 77 ") == 1) ring = f;
  }
  EXPECT_GE(flames, 5);
  EXPECT_GT(ring, 200);
  // Read in the very frame the ring was found, as its time is not fixed beforehand.
  EXPECT_NE(frameLine(r.out, ring, "#1 ").find(" mode 0 state 9 modeTimer 60 "), std::string::npos);
}

// Two leapers: a small one that holds the player and lets go, and a large one that is opened,
// killed and leaves its core behind.
TEST(Disctool, EnemyRunShowsTheLeapersGrabHoldExposureAndCore) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  // On the player with its phase in the grab window: it grabs at once, holds 180
  // frames hurting six times and springs off as the hold lets go.
  r = disctool(sb, "enemy run --code 0x1200 --stats 100,8,4,0,0,0,0x20000 --player 320,240,0 --poke 0:#1:100=0 "
                   "--frames 200 --words 133");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(line(1, "#1 ENMleaperExec list 3 ").find(" mode 1 "), std::string::npos);
  EXPECT_NE(line(1, "player ").find(" w133 00000018"), std::string::npos);
  int ticks = 0, last = -1;
  // Counts the blows of the hold by their bits, so other blows would not be mixed in, and keeps
  // the frame of the last one. Six in 180 frames are one every 30.
  for (int f = 1; f <= 200; f++)
    for (const std::string& l : enemyFrame(r.out, f))
      if (l.rfind("blow ", 0) == 0 && l.find(" 0F000300 ") != std::string::npos) ticks++, last = f;
  EXPECT_EQ(ticks, 6);
  // The frame of the last blow is also the frame it lets go in, so its jump and the player's
  // cleared word are looked up there.
  const std::string off = line(last, "#1 ");
  EXPECT_NE(off.find(" mode 0 state 1 "), std::string::npos) << off;
  // 000D8000 is 13.5: the 14 at the start less half a pixel of gravity.
  EXPECT_NE(off.find(",000D8000 mode"), std::string::npos) << off;  // 14 px a frame less its gravity
  EXPECT_NE(line(last, "player ").find(" w133 00000000"), std::string::npos);

  // The large one: exposed by bit 0x10, killed while exposed, its core thrown at 110
  // frames of dying and its slot counted at 118.
  r = disctool(sb, "enemy run --code 0x1210 --stats 100,8,4,0,0,0,0x20000 --frames 123 "
                   "--hit 1:1:5:0x2000010:0 --hit 3:1:200:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "digits 5 "));
  EXPECT_NE(line(1, "#1 ENMbigLeaperExec list 3 ").find(" mode 1 state 1 modeTimer 120 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 3), "digits 200 "));
  // The killing blow falls in frame 3, so 110 frames of dying lead to 113 and 118 to 121, the
  // numbers used below.
  EXPECT_NE(line(4, "#1 ").find(" mode 4 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 113), "make ENMleaperCore #"));
  // The frame before has no core, which makes the time exact.
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 112), "make ENMleaperCore #"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 121), "var 1008 1 -> 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 122), "#1 ENMbigLeaperExec "));
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 123), "#1 "));
  const std::vector<std::string> f123 = enemyFrame(r.out, 123);
  EXPECT_TRUE(std::any_of(f123.begin(), f123.end(),
                          [](const std::string& l) { return l.find(" ENMleaperCoreExec list 3 ") != std::string::npos; }));
}

// Short runs that show each species starting with its own function, and a longer one of a wheel
// made of nine actors.
TEST(Disctool, EnemyRunShowsAWispBlinkerCrawlerAndBlockWheel) {
  plat::Sandbox sb;
  const struct {
    const char* args;
    int frame;
    const char* line;
  } cases[] = {
      {"--code 0x0400 --frames 2", 2, "#1 ENMwispExec list 4 "},
      {"--code 0x0410 --frames 1", 1, "#1 ENMwisp2Exec list 4 "},
      {"--code 0x0600 --frames 1", 1, "#1 ENMblinkerExec list 4 pos 01400000,00F00000,00000000 vel 00000000,00000000,"
                                      "00000000 mode 2 "},
      {"--code 0x0700 --frames 2", 2, "#1 ENMcrawlerExec list 4 pos 01410000,00F10000,00000000 "},
  };
  // Compares the start of actor 1's line, as far as the case gives it: for some the function and
  // list, for others the position as well.
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, std::string("enemy run ") + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(hasLine(enemyFrame(r.out, c.frame), c.line)) << c.args;
  }
  // The wheel: full speed after 24 frames, its blocks on the loop; a poke of the class stops it.
  ToolRun r = disctool(sb, "enemy run --make wheel --frames 26 --words 74,75,76,100 --poke 26:#1:76=0");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f24 = enemyFrame(r.out, 24), f26 = enemyFrame(r.out, 26);
  // The wheel's line from its extra words on, or nothing if the wheel is not there. The position
  // in front is of no interest here.
  auto hub = [](const std::vector<std::string>& lines) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("#1 ENMblockWheelExec list 3 ", 0) == 0; });
    return it == lines.end() ? std::string() : it->substr(it->find(" w74 "));
  };
  // 8 more each frame makes 192 after 24 frames; word 74 holds it as 0000C000, that is 192 * 256.
  // The angle in word 100 is the sum so far, 8 * 276 = 2208 or 8A0.
  EXPECT_EQ(hub(f24), " w74 0000C000 w75 00000000 w76 00000002 w100 000008A0");  // 8 x (0 + 1 + ... + 23)
  // Two frames at full speed add 384 and make 2592, or A20. The poke in frame 26 then leaves speed
  // and class at 0.
  EXPECT_EQ(hub(f26), " w74 00000000 w75 00000000 w76 00000000 w100 00000A20");  // 2 more of 192, then stopped
  EXPECT_EQ(std::count_if(f24.begin(), f24.end(),
                          [](const std::string& l) { return l.find(" ENMwheelBlockExec list 3 ") != std::string::npos; }),
            8);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#2 ENMwheelBlockExec list 3 pos 00B00000,02000000,00C00000 "));
}

// A quick look at six codes: each has to appear as actor 1 with the function that belongs to it
// and still run in the first frame.
TEST(Disctool, EnemyRunSpawnsTheDropperThumperSlasherAndBrawler) {
  plat::Sandbox sb;
  const struct {
    const char* code;
    const char* exec;
  } cases[] = {{"0x0100", "ENMdropperExec"}, {"0x0210", "ENMthumperExec"}, {"0x0300", "ENMslasherExec"},
               {"0x0320", "ENMdasherExec"},  {"0x0520", "ENMbrawlerExec"}, {"0x0530", "ENMbrawler2Exec"}};
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, std::string("enemy run --code ") + c.code + " --frames 2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), std::string("#1 ") + c.exec + " list 4 ")) << c.code << "\n" << r.out;
  }
}

// Three runs of the same species: left asleep, woken by a weak blow, and killed in its sleep. Body
// and core are two actors, numbered 1 and 2 in the order they are made.
TEST(Disctool, EnemyRunShowsTheJumpingDekuItsCoreBombsAndCollapse) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  // Asleep: the body #1 on list 3, its core #2 on list 4 held open over it.
  r = disctool(sb, "enemy run --code 0x1000 --frames 20 --words 76,134");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMdekuExec list 3 pos 01400000,00F00000,00000000 "));
  // The core hangs at 0x80 = 128 above the body, at the same x and y.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#2 ENMdekuCoreExec list 4 pos 01400000,00F00000,00800000 "));
  EXPECT_NE(line(20, "#1 ").find(" mode 4 "), std::string::npos);
  EXPECT_NE(line(20, "#2 ").find(" mode 0 "), std::string::npos);
  // A blow on the core wakes it with 5; the closing core sets it idle; a small jump, a
  // rest, the big jump and, in the throw, three bombs.
  r = disctool(sb, "enemy run --code 0x1000 --frames 450 --hit 0:#2:3:0x2000300:0 --words 76");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "hit #2 3 02000300 00000000 -> 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "digits 5 "));
  EXPECT_NE(line(1, "#1 ").find(" mode 0 state 0 "), std::string::npos);
  EXPECT_NE(line(33, "#1 ").find(" mode 0 state 1 "), std::string::npos);
  size_t bombs = 0, at = 0;
  while ((at = r.out.find("\nmake ENMdekuBomb #", at + 1)) != std::string::npos) bombs++;
  // Counted over all 450 frames, so a further throw within the run would fail too.
  EXPECT_EQ(bombs, 3u);
  EXPECT_NE(r.out.find(" ENMdekuBombExec list 4 "), std::string::npos);
  // 10 HP and a blow of 40 on the sleeping core: the kill, the reward from the body and
  // the collapse: brighter from 90, hidden at 159, back from 160, gone with its core at 165.
  r = disctool(sb, "enemy run --code 0x1000 --frames 165 --hit 0:2:40:0:0");
  ASSERT_EQ(r.code, 0) << r.err;
  // The blow of 40 shows no more than the 10 hit points that were left.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "digits 10 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "reward #1 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "fade 00010000 00018000 3 15"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 90), "fade 00010000 00020000 60 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 160), "fade 00020000 00010000 30 0"));
  EXPECT_NE(line(158, "#1 ").find(" flags 20000000 "), std::string::npos);
  // Hidden exactly between these two frames, while the actor itself goes on to 165.
  EXPECT_NE(line(159, "#1 ").find(" flags 00000000 "), std::string::npos);
  // An empty text means that the actor has no line any more, so the core is still there in 164 and
  // both are gone one frame later.
  EXPECT_NE(line(164, "#2 "), "");
  EXPECT_EQ(line(165, "#1 "), "");
  EXPECT_EQ(line(165, "#2 "), "");
}

// Strikes the hovering kind once and waits for it to come down. When that happens is not fixed, so
// the test searches for the frame.
TEST(Disctool, EnemyRunShowsTheHoveringDekuBroughtDown) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0x1010 --at 320,240,256 --frames 140 --hit 1:#1:10:0x400:0");
  ASSERT_EQ(r.code, 0) << r.err;
  // The height given as 256 becomes 0x40 = 64, a quarter of it.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMdekuHoverExec list 3 pos 01400000,00F00000,00400000 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#2 ENMdekuHoverCoreExec list 4 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "hit #1 10 00000400 00000000 -> 2"));
  // Down at 32 px with its core open, shown by a one-frame copy on list 5.
  int down = -1;
  // The first frame at 0x20 = 32 and in mode 1. Both are needed, as the height alone may be passed
  // on the way.
  for (int f = 2; f <= 140 && down < 0; f++)
    if (frameLine(r.out, f, "#1 ").find(",00200000 vel ") != std::string::npos &&
        frameLine(r.out, f, "#1 ").find(" mode 1 ") != std::string::npos) down = f;
  ASSERT_GT(down, 0);
  // The core follows its body one frame later.
  EXPECT_NE(frameLine(r.out, down + 1, "#2 ").find(" mode 2 "), std::string::npos);
  EXPECT_NE(r.out.find(" EFFexpire list 5 "), std::string::npos);
}

// The armed kind is made of four actors. The test checks where they stand, that a blow from one
// side gets through, and what it throws at the end of its charge.
TEST(Disctool, EnemyRunShowsTheArmedDekuChargingWithItsArms) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0x1020 --at 320,240,128 --frames 120 --hit 2:#2:7:0x1000300:0 "
                           "--words 133,168");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  EXPECT_TRUE(hasLine(f0, "#1 ENMdekuArmedExec list 3 pos 01400000,00F00000,00200000 "));
  EXPECT_TRUE(hasLine(f0, "#2 ENMdekuArmedCoreExec list 4 "));
  // The arms are 0x110 = 272 and 0x170 = 368, that is 48 to either side of the body at 320, and
  // they lie on the ground.
  EXPECT_TRUE(hasLine(f0, "#3 ENMdekuArmExec list 5 pos 01100000,00F00000,00000000 "));
  EXPECT_TRUE(hasLine(f0, "#4 ENMdekuArmExec list 5 pos 01700000,00F00000,00000000 "));
  // It charges at once with its core open; a blow from the north counts.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "se 28 "));
  EXPECT_NE(frameLine(r.out, 1, "#2 ").find(" mode 1 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "hit #2 7 01000300 00000000 -> 1"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "digits 7 "));
  // At timer 5 the ball or the eight wave shots.
  const std::vector<std::string> f116 = enemyFrame(r.out, 116);
  const auto waves = std::count_if(f116.begin(), f116.end(),
                                   [](const std::string& l) { return l.rfind("make ENMdekuWave #", 0) == 0; });
  // Which of the two attacks it picks is left to chance, so either is accepted, but the waves have
  // to be all eight.
  EXPECT_TRUE(waves == 8 || hasLine(f116, "make ENMdekuBall #")) << waves;
}

namespace {

// The corps data of the whole battles: members 1 and 2 and monsters 17 and 18 that
// know only the attack (skill 1 of each table), and a flight for the party (skill 6).
const char kBattleData[] =
    "skill 1 1 steps=1\nstep 1 1 0 mode=14 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "skill 2 1 steps=1\nstep 2 1 0 mode=50 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "skill 1 6 steps=1\nstep 1 6 0 mode=1 effect=4\n"
    "monster 17 kind=2 id=17 level=5 hp=2000 maxHp=2000 stats=60,0,40,40,100,100,20,20 expReward=40 goldReward=25 "
    "spirit=100\n"
    "monster 18 kind=2 id=18 level=30 hp=5000 maxHp=5000 stats=400,0,200,200,200,120,50,20 expReward=900 "
    "goldReward=500 spirit=100\n"
    "corps status=1,1 squadAt=2 position=0\n";
// Three units of a healing item (item 1) for the recovery after the battle.
const char kPair[] = "squad 0 leader=0 count=2 members=1,2 funds=99990 skillWeight=100 itemWeight=100 stock=3\n"
                     "item 1 power=1 rule=3\n";

// The source line of a party member at level 10 with 1000 points of experience. The command value
// is left to the caller, and further fields, such as a state, go at the end of the line.
std::string battleMember(int id, int command, const std::string& more = "") {
  return "member " + std::to_string(id) + " kind=1 id=" + std::to_string(id) +
         " level=10 hp=800 maxHp=800 stats=150,50,80,80,150,110,60,40 spirit=100 command=" + std::to_string(command) +
         " weights=100,100,100,100,100 exp=1000 " + more + "\n";
}

}  // namespace

// Makes a game folder for each of three battles and runs it to its end: won, lost and fled.
// Between making and running there is no other input than the seed.
TEST(Disctool, BtlFixtureBattlesRunToTheirEnds) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // In the victory each survivor gains 15 * (15 * 1280 / 20) / 20 = 15 * 960 / 20 = 720, which
  // turns 1000 into 1720. The funds of 99990 and the 50 won would pass the limit and stop there.
  struct Case {
    const char* name;
    std::string source, end;
    // Beginnings or parts of lines. Later ones are searched for from where the one before was
    // found, so their order is tested along with their presence.
    std::vector<std::string> lines;  // in the output, in order
  } cases[] = {
      // Two enemies of 40 experience for two survivors (times 16); member 2 poisoned; the
      // funds stop at 99,999; the members of level 10 gain 15 * (15 * 1280 / 20) / 20 and
      // are healed from 723 and 664 hit points.
      {"victory", std::string(kBattleData) + kPair + battleMember(1, 100) + battleMember(2, 100, "states=0x01") +
                      "battle monsters=17,0,17 x=0,0,-16 booty=5,2,10\n",
       "end outcome 0 exp 1280 gold 50 booty 5 2",
       {"start first none gauges", "turn 1 actor 0", "result actor 0 step 0 target 6", "commit actor 0",
        "turn 3 actor 4", "status slot 1 amount 40", "flags 0x40", "end outcome 0", "var[58] = 9",
        "squad 0 leader 0 members 1,2,0,0 funds 99999", "member 1 level 10 hp 800/800 exp 1720 status 0x01",
        "member 2 level 10 hp 800/800 exp 1720 status 0x01"}},
      // Alone, so that nobody flees when the leader falls.
      {"defeat", std::string(kBattleData) + "squad 0 leader=0 count=1 members=1\n" + battleMember(1, 100) +
                     battleMember(2, 100) + "battle monsters=18 booty=5,2,10\n",
       "end outcome 1 exp 0 gold 0 booty 0 0",
       {"start first", "turn 1 actor 4", "target 0 amount 4398 flags 0x40", "end outcome 1", "option 72 1",
        "member 1 level 10 hp 0/800 exp 1000 status 0x03"}},
      // A leader without command: morale 0, and the leader flees at its first turn.
      {"flight", std::string(kBattleData) + kPair + battleMember(1, 0) + battleMember(2, 100) +
                     "battle monsters=17 noFirstStrike=1\n",
       "end outcome 2 exp 0 gold 0 booty 0 0",
       {"start first none", "flee actor 0", "target 0 amount 0 flags 0x04", "end outcome 2", "option 72 2",
        "member 1 level 10 hp 800/800 exp 1000 status 0x01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = d + "/" + c.name + ".txt", game = d + "/" + c.name;
    ASSERT_TRUE(plat::writeHostFile(src, c.source));
    ToolRun f = disctool(sb, "btl fixture '" + src + "' '" + game + "'");
    ASSERT_EQ(f.code, 0) << f.err;
    // The files the run will need: the data, the battle's script, the members' and monsters'
    // images, the start script and the save.
    for (const char* file : {"seq/seq_dat.cfs", "seq/btl_sub.cfs", "seq/btl_001.crs", "seq/btl_002.crs",
                             "seq/btl_017.crs", "seq/btl_018.crs", "seq/startup.cfs", "Kyr4_1_0.dat"}) {
      std::string bytes;
      EXPECT_TRUE(plat::readHostFile(game + "/" + file, bytes)) << file;
    }
    ToolRun r = disctool(sb, "btl run '" + game + "' --seed 5");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // An error box does not end a run by itself, so its line is looked for.
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    size_t at = 0;
    for (const std::string& l : c.lines) {
      size_t next = r.out.find(l, at);
      EXPECT_NE(next, std::string::npos) << l << "\n" << r.out;
      // A text that is missing leaves the position where it was, so the ones after it are still
      // tested and one fault does not bring down the rest.
      at = next == std::string::npos ? at : next;
    }
    // The first line of this kind, cut at its line end, has to agree in full with what the case
    // expects.
    size_t end = r.out.find("end ");
    ASSERT_NE(end, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(end, r.out.find('\n', end) - end), c.end);
  }
  // Another save: the victory's enemies against the flight's leader without command.
  ToolRun other = disctool(sb, "btl run '" + d + "/victory' --save '" + d + "/flight/Kyr4_1_0.dat'");
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_NE(other.out.find("flee actor 0\n"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("end outcome 2 "), std::string::npos) << other.out;
}

// Faulty battle sources, a battle that cannot end, and the two formulas for shared experience with
// numbers.
TEST(Disctool, BtlFixtureRefusesBadBattlesAndFnGivesTheRewards) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), src = d + "/b.txt";
  // Monsters are checked both ways: named in the battle without a line of their own, and without
  // an image. Mistakes in a line are told with its number.
  struct Bad {
    const char* source;
    const char* why;
  } bad[] = {{"monster 17 id=17\n", "no battle line"},
             {"monster 17 id=17\nbattle monsters=5\n", "line 2: monster 5 has no battle image"},
             {"battle monsters=17\n", "line 1: monster 17 has no monster line"},
             {"monster 17 id=17\nbattle monsters=17 booty=5,1\n", "line 2: booty takes item,count,weight triples"},
             {"monster 17 id=17\nbattle monsters=17\nbattle monsters=17\n", "line 3: a second battle line"},
             {"monster 17 colour=1\nbattle monsters=17\n", "line 1: unknown field 'colour' of monster"}};
  for (const Bad& b : bad) {
    ASSERT_TRUE(plat::writeHostFile(src, b.source));
    ToolRun r = disctool(sb, "btl fixture '" + src + "' '" + d + "/g'");
    EXPECT_EQ(r.code, 1) << b.source;
    EXPECT_NE(r.err.find(b.why), std::string::npos) << r.err;
  }
  // Without a save the script has no party and never ends the battle.
  ASSERT_TRUE(plat::writeHostFile(src, "monster 17 id=17 hp=10 maxHp=10\nbattle monsters=17\n"));
  ASSERT_EQ(disctool(sb, "btl fixture '" + src + "' '" + d + "/g'").code, 0);
  // The limit of 50 frames ends the run, which counts as a failure and not as a battle lost.
  ToolRun stuck = disctool(sb, "btl run '" + d + "/g' --frames 50");
  EXPECT_EQ(stuck.code, 1);
  EXPECT_NE(stuck.err.find("did not quit within 50 logic frames"), std::string::npos) << stuck.err;
  // The factor falls with the number of survivors: 7 becomes 210, 112, 84 and 70 for one to four,
  // so times 30, 16, 12 and 10. The gain of 56 is 15 * (15 * 100 / 20) / 20 with the fraction
  // dropped, and the last case has a number too large for 32 bits with a sign.
  struct Fn {
    const char* args;
    const char* out;
  } fns[] = {{"scale 1 7", "exp 210\n"},          {"scale 2 7", "exp 112\n"},   {"scale 3 7", "exp 84\n"},
             {"scale 4 7", "exp 70\n"},           {"scale 0 7", "exp 0\n"},     {"scale 1 2097152", "exp 62914560\n"},
             {"exp 9 5 100", "gain 100\n"},       {"exp 5 10 100", "gain 56\n"}, {"exp 0 50 4000000000", "gain 111111111\n"}};
  for (const Fn& f : fns) EXPECT_EQ(disctool(sb, std::string("tac fn ") + f.args).out, f.out) << f.args;
  // A negative amount and a missing third number are refused.
  EXPECT_EQ(disctool(sb, "tac fn scale 1 -3").code, 1);
  EXPECT_EQ(disctool(sb, "tac fn exp 1 2").code, 1);
}
