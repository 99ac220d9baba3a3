// DGL surfaces, character tables, image loading, store/restore and capture.
#include "fernel2/gfx/dgl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/fld.h"
#include "platform/debug.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"
#include "services/reg.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Passing false stops after DGLinit, for tests that look at the state before any screen mode. The
// capture counter is reset because it is not tied to one start of the library, so a test's file
// numbers do not depend on earlier ones.
struct Dgl {
  plat::Sandbox sb;
  explicit Dgl(bool mode = true) {
    DGLresetCaptureCounter();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    if (mode) {
      EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    }
    plat::clearDebugLog();
  }
  ~Dgl() { DGLrelease(); }
  // Writes into the host folder behind drive C, so a file put as "a.bmp" is opened by the library
  // as C:\a.bmp.
  void put(const std::string& name, const Bytes& b) {
    plat::writeHostFile(sb.driveC() + "/" + name, std::string(b.begin(), b.end()));
  }
};

// Pixels count up in reading order and wrap at the number of colours, so an expected value is (y *
// w + x) % colors. Red, green and blue follow different formulas, so swapped channels or shifted
// entries show up.
IndexedImage picture(int w, int h, int colors) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.pixels.push_back(uint8_t((y * w + x) % colors));
  for (int i = 0; i < colors; i++) {
    img.paletteRgb.push_back(uint8_t(i * 3));
    img.paletteRgb.push_back(uint8_t(i * 5));
    img.paletteRgb.push_back(uint8_t(255 - i));
  }
  return img;
}

// The surface must exist: a null from DGLsurface is not checked here.
uint8_t px(int n, int x, int y) {
  const DglSurface* s = DGLsurface(n);
  return s->ddSurface->row(y)[x];
}

}  // namespace

TEST(DglSurfaces, DefaultPaletteAndLibraryPalette) {
  Dgl d(false);
  const plat::PaletteEntry* def = DGLdefaultPalette();
  // Entries 0 to 215 are a 6 x 6 x 6 cube in steps of 0x33 with blue running fastest. Entry 45 is
  // 1 * 36 + 1 * 6 + 3, hence (0x33, 0x33, 0x99).
  struct Case { int i; uint8_t r, g, b; } cases[] = {
      {0, 0, 0, 0},          {1, 0, 0, 0x33},       {45, 0x33, 0x33, 0x99}, {215, 0xFF, 0xFF, 0xFF},
      {216, 0, 0, 0x80},     {222, 0x80, 0x80, 0x80}, {223, 0x33, 0x33, 0x80}, {228, 0x80, 0x80, 0x33},
      {252, 0x80, 0x80, 0xFF}, {253, 0xFF, 0xFF, 0xFF}, {254, 0, 0, 0},         {255, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(def[c.i].red, c.r) << c.i;
    EXPECT_EQ(def[c.i].green, c.g) << c.i;
    EXPECT_EQ(def[c.i].blue, c.b) << c.i;
  }
  const plat::PaletteEntry* lib = DGLlibraryPalette();
  EXPECT_EQ(lib[5].blue, 0);  // entries 0-9 black, flags 0
  EXPECT_EQ(lib[5].flags, 0);
  EXPECT_EQ(lib[10].blue, def[10].blue);
  EXPECT_EQ(lib[10].flags, 5);
}

TEST(DglSurfaces, ChecksAndTheirTexts) {
  {
    // No DGLinit in this block: creating a surface must be refused by the state check even though
    // the arguments are fine.
    plat::Sandbox sb;
    EXPECT_EQ(DGLcreateSurface(1, 8, 8, DGL_SYSTEM | DGL_8BIT, 10), 0);
    EXPECT_TRUE(plat::debugLogHas("DGLcreateSurface : DGL Uninitialized"));
    EXPECT_EQ(DGLgetLastError(), DGLERR_UNINITIALIZED);
  }
  Dgl d;
  // The calls run while the array is being filled, in the order written, so the log holds their
  // messages before the loop starts. Surface numbers that can be created end at 127. DGLgetChrRect
  // takes the surface in the upper 16 bits and the character in the lower 16, so 5 << 16 is
  // character 0 of surface 5.
  struct Case { int ok; uint32_t code; const char* line; } cases[] = {
      {DGLcreateSurface(128, 8, 8, DGL_SYSTEM | DGL_8BIT, 0), DGLERR_PARAM, "DGLcreateSurface : Surface no overflow"},
      {DGLcreateSurface(1, 8, 8, DGL_SYSTEM | 0x1000000, 0), DGLERR_PARAM, "DGLcreateSurface : flags Paramater error"},
      {DGLgetChrRect(5 << 16, nullptr, nullptr, nullptr), DGLERR_UNCREATED, "DGLgetChrRect : Surface uncreated"},
      {DGLsetColorKey(-1, 0), DGLERR_PARAM, "DGLsetColorKey : Surface no overflow"},
      {DGLgetDC(130, nullptr), DGLERR_PARAM, "DGLgetDC : Destinate surface no overflow"},
      {DGLduplicateSurface(3, 200), DGLERR_PARAM, "DGLduplicateSurface : Surface no overflow"},
      {DGLduplicateSurface(3, 4), DGLERR_UNCREATED, "DGLduplicateSurface : Surface uncreated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ok, 0) << c.line;
    EXPECT_TRUE(plat::debugLogHas(c.line)) << c.line;
  }
  // The return value and the last error disagree on purpose here: callers may release a number
  // twice without seeing a failure, but the code still tells.
  EXPECT_EQ(DGLreleaseSurface(7), 1);  // an uncreated number is a success
  EXPECT_EQ(DGLgetLastError(), DGLERR_UNCREATED);
  DGLsetMainWindow(nullptr);
  EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLsetScreenMode : hwnd is NULL"));
  // The window goes back before the next check, so that mode 3 is refused for its number and not
  // for the missing window.
  DGLsetMainWindow(&d);
  EXPECT_EQ(DGLsetScreenMode(nullptr, 3), 0);
  EXPECT_EQ(DGLgetLastError(), DGLERR_PARAM);
}

TEST(DglSurfaces, VideoClassificationAndDdmode) {
  {
    Dgl d;
    ASSERT_EQ(DGLcreateSurface(1, 16, 16, DGL_EITHER | DGL_8BIT, 10), 1);
    ASSERT_EQ(DGLcreateSurface(2, 16, 16, DGL_SYSTEM | DGL_8BIT, 10), 1);
    EXPECT_EQ(DGLsurface(1)->flags, DGL_EITHER | DGL_8BIT);  // marker kept
    EXPECT_EQ(DGLsurface(2)->flags, 0x42u);
    EXPECT_EQ(DGLsurface(1)->ddSurface->memory, plat::Memory::Video);
    // Mapping surface 1 has no effect because its pixels are in video memory. Surface 2 and this
    // mode's back buffer do give a pointer.
    DGLmapSurface(1);
    DGLmapSurface(2);
    DGLmapSurface(DGL_BACK);
    EXPECT_EQ(DGLmappedPixels(1, nullptr), nullptr);
    EXPECT_NE(DGLmappedPixels(2, nullptr), nullptr);
    EXPECT_NE(DGLmappedPixels(DGL_BACK, nullptr), nullptr);
    // a system surface without DGL_8BIT has no pixel format the display takes
    EXPECT_EQ(DGLcreateSurface(3, 16, 16, DGL_SYSTEM, 10), 0);
    EXPECT_TRUE(plat::debugLogHas("DGLcreateSurface : IDirectDraw2_CreateSurface error"));
  }
  plat::Sandbox sb;
  // With this setting on, requests for video memory end up in system memory. The flags are
  // rewritten to match: 0x42 is what surface 2 got above from DGL_SYSTEM | DGL_8BIT.
  REGsetSysByte("DDmode", 1);
  DGLsetMainWindow(&sb);
  ASSERT_EQ(DGLinit(0), 1);
  ASSERT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  ASSERT_EQ(DGLcreateSurface(1, 16, 16, DGL_EITHER | DGL_8BIT, 10), 1);
  ASSERT_EQ(DGLcreateSurface(2, 16, 16, DGL_VIDEO | DGL_8BIT, 10), 1);
  for (int n : {1, 2}) {
    EXPECT_EQ(DGLsurface(n)->ddSurface->memory, plat::Memory::System) << n;
    EXPECT_EQ(DGLsurface(n)->flags, 0x42u) << n;
  }
  DGLrelease();
}

TEST(DglSurfaces, CharacterTables) {
  Dgl d;
  ASSERT_EQ(DGLcreateSurface(4, 100, 64, DGL_SYSTEM | DGL_8BIT, 10), 1);
  // Cells of 32 x 16 on a 100 x 64 surface give 3 columns and 4 rows; the 4 pixels left over on
  // the right make no character.
  DglSurfaceInfo grid{DGLINFO_GRID, 0, 32, 16, 0, 5, 6, nullptr, nullptr, false};
  ASSERT_EQ(DGLsetSurfaceInfo(4, &grid), 1);
  DGLbuildChrTable(4);
  EXPECT_EQ(DGLsurface(4)->info.count, 3 * 4);
  EXPECT_EQ(DGLsurface(4)->info.columns, 3);
  DglRect r;
  int32_t hot[2];
  // The override's x and y are added to the character's place, while a width or height replaces
  // the cell's unless it is 0. Character 4 is column 1, row 1, so it starts at (32, 16) before the
  // shift.
  DglRect ov{1, 2, 0, 7};
  ASSERT_EQ(DGLgetChrRect(4 << 16 | 4, &ov, &r, hot), 1);
  EXPECT_EQ(r.x, 1 + 32);
  EXPECT_EQ(r.y, 2 + 16);
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(r.height, 7);
  EXPECT_EQ(hot[0], 5);
  // Twelve characters are numbered 0 to 11, so 12 is the first one refused. The message shows the
  // whole number in hex, surface and character together.
  EXPECT_EQ(DGLgetChrRect(4 << 16 | 12, nullptr, &r, nullptr), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLgetChrRect : Character No overflow.(0004000c)"));
  // A grid needs a cell width above zero, as the column count comes from dividing by it.
  DglSurfaceInfo zeroCell{DGLINFO_GRID, 0, 0, 16, 0, 0, 0, nullptr, nullptr, false};
  EXPECT_EQ(DGLsetSurfaceInfo(4, &zeroCell), 0);

  // Rectangle lists: at most 1024, a zero width ends the list, hotspots halved.
  struct Case { int n, zeroAt, want; } cases[] = {{1100, -1, 1024}, {10, 4, 4}, {0, -1, 0}};
  for (const auto& c : cases) {
    std::vector<int32_t> list;
    for (int i = 0; i < c.n; i++) {
      int32_t w = i == c.zeroAt ? 0 : 3 + i % 5;
      list.insert(list.end(), {i, 1, w, 5});
    }
    // This zero record ends the list when no earlier one does. With 1100 records the limit of 1024
    // comes first; with the zero width at 4, records 5 to 9 are never counted.
    list.insert(list.end(), {0, 0, 0, 0});
    DglSurfaceInfo info{DGLINFO_OWNED, 0, 0, 0, 0, 0, 0, list.data(), nullptr, false};
    ASSERT_EQ(DGLsetSurfaceInfo(4, &info), 1);
    DGLbuildChrTable(4);
    EXPECT_EQ(DGLsurface(4)->info.count, c.want) << c.n;
    // An empty list has no character to ask for. In the other cases character 3 is 3 + 3 = 6 wide
    // and 5 high, so its hotspot is (3, 2), rounded down.
    if (c.want) {
      ASSERT_EQ(DGLgetChrRect(4 << 16 | 3, nullptr, &r, hot), 1);
      EXPECT_EQ(r.x, 3);
      EXPECT_EQ(r.width, 6);
      EXPECT_EQ(hot[0], 3);
      EXPECT_EQ(hot[1], 2);
    }
  }
  // A cel file with no records before its end record has no characters.
  Bytes cel = CELwrite({});
  DglSurfaceInfo cinfo{DGLINFO_OWNED | DGLINFO_CELS, 0, 0, 0, 0, 0, 0,
                       reinterpret_cast<const int32_t*>(cel.data()), nullptr, false};
  DGLsetSurfaceInfo(4, &cinfo);
  DGLbuildChrTable(4);
  EXPECT_EQ(DGLgetChrRect(4 << 16, nullptr, &r, nullptr), 0);
  EXPECT_TRUE(plat::debugLogHas("Character No overflow.(00040000)"));
  // Cel records carry their own hotspot, and it is used as stored, negative values included,
  // instead of being halved from the size.
  cel = CELwrite({{2, 3, 4, 5, -1, 9}});
  // Assigning to the vector can move its storage, so the pointer has to be taken again before the
  // table is rebuilt.
  cinfo.sourceList = reinterpret_cast<const int32_t*>(cel.data());
  DGLsetSurfaceInfo(4, &cinfo);
  DGLbuildChrTable(4);
  ASSERT_EQ(DGLgetChrRect(4 << 16, nullptr, &r, hot), 1);
  EXPECT_EQ(hot[0], -1);
  EXPECT_EQ(hot[1], 9);
}

TEST(DglSurfaces, CelFileMustHoldItsEndRecord) {
  Bytes three = CELwrite({{0, 0, 8, 8, 4, 4}, {8, 0, 8, 16, -1, 9}, {2, 3, 4, 5, 0, 0}});
  Bytes noEnd = CELwrite({{1, 2, 3, 4, 5, 6}});
  // 24 bytes hold the one record of six 32-bit numbers and drop the end record that CELwrite adds.
  noEnd.resize(24);
  Bytes cut = three;
  cut.resize(cut.size() - 1);  // the end record one byte short
  struct Case {
    const char* what;
    Bytes file;
    int count;
  } cases[] = {
      {"three records", three, 3}, {"only the end record", CELwrite({}), 0}, {"no end record", noEnd, -1},
      {"end record cut short", cut, -1}, {"empty file", {}, -1},
  };
  // The count is -1 for a file without a complete end record, which keeps it apart from a proper
  // file with 0 characters.
  for (const auto& c : cases) EXPECT_EQ(DGLcelCount(c.file.data(), c.file.size()), c.count) << c.what;
}

TEST(DglImages, LoadersWithPaletteBase) {
  Dgl d;
  IndexedImage img = picture(5, 3, 256);
  img.pixels[0] = 250;  // top-left
  img.pixels[1] = 3;
  d.put("a.bmp", BMPwrite(img, 8));
  ASSERT_EQ(DGLloadSurface(6, "C:\\a.bmp", DGL_SYSTEM, 16, 10, DGL_PRIMARY), 1);
  // 250 + 16 = 266 stops at 255; wrapping would have given 10, which is also the colour key of
  // this surface.
  EXPECT_EQ(px(6, 0, 0), 255);  // 250 + 16 clamped
  EXPECT_EQ(px(6, 1, 0), 19);
  // Row 2 of a picture 5 wide starts with value 10. BMP files keep their rows bottom up, so this
  // also shows that the loader turned them over.
  EXPECT_EQ(px(6, 0, 2), uint8_t(10 + 16));
  EXPECT_EQ(DGLsurface(6)->colorKey, 10u);
  // Image colour i went to library entry 16 + i, and into the primary's palette.
  EXPECT_EQ(DGLlibraryPalette()[16 + 7].green, 35);
  EXPECT_EQ(DGLlibraryPalette()[16 + 7].flags, 5);
  EXPECT_EQ(DGLsurface(DGL_PRIMARY)->palette->entries[16 + 7].blue, 248);
  // With a base of 16 only colours 0 to 239 fit. Entry 255 takes colour 239, whose red is 717 %
  // 256 = 205, and the rest are dropped.
  EXPECT_EQ(DGLlibraryPalette()[255].red, 239 * 3 % 256);  // cut at 256: entry 239

  // 4-bit GMP: the left pixel in the high nibble, base added to both.
  IndexedImage small = picture(3, 2, 16);
  d.put("b.gmp", GMPwrite(small, 4, 16));
  ASSERT_EQ(DGLloadSurface(7, "C:\\b.gmp", DGL_SYSTEM, 32, 0, -1), 1);
  EXPECT_EQ(px(7, 0, 0), 32);
  // Pixel (2, 1) is number 1 * 3 + 2 = 5. The width is odd, so it sits in a byte whose low half is
  // unused.
  EXPECT_EQ(px(7, 2, 1), 32 + 5);
  // The same image CNX-packed.
  Bytes gmp = GMPwrite(picture(40, 30, 256), 8);
  d.put("c.cnx", CNXencode(gmp.data(), gmp.size()));
  ASSERT_EQ(DGLloadSurface(8, "C:\\c.cnx", DGL_SYSTEM, 0, 0, -1), 1);
  EXPECT_EQ(DGLsurface(8)->width, 40);
  // The last pixel, 1199 % 256 = 175, can be right only if the packed data was unpacked to its
  // end.
  EXPECT_EQ(px(8, 39, 29), uint8_t((29 * 40 + 39) % 256));
}

TEST(DglImages, LongerHeadersAndShortTablesReadUnshifted) {
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    IndexedImage img = picture(7, 3, 16);
    Bytes plain = BMPwrite(img, bits);
    uint8_t* want = nullptr;
    // The returned block came from the C heap and is owned through std::free; the pixel pointer
    // from the third argument is not freed by itself.
    std::unique_ptr<uint8_t, decltype(&std::free)> a(DGLparseBMP(plain.data(), plain.size(), &want), &std::free);
    ASSERT_TRUE(a);
    // A full colour table has 256 or 16 entries of 4 bytes. Rows are padded to 4 bytes: 7 pixels
    // take 8 bytes at 8 bits and 4 bytes at 4 bits.
    size_t table = bits == 8 ? 1024 : 64, pixels = (bits == 8 ? 8 : 4) * 3;
    // These hold the same picture with a 124-byte header, with 16 colours declared, and with a
    // 108-byte header and 5 colours. A parser assuming fixed sizes would read table and pixels
    // from the wrong place.
    for (Bytes other : {BMPwrite(img, bits, 124), BMPwrite(img, bits, 40, 16), BMPwrite(img, bits, 108, 5)}) {
      uint8_t* got = nullptr;
      std::unique_ptr<uint8_t, decltype(&std::free)> b(DGLparseBMP(other.data(), other.size(), &got), &std::free);
      ASSERT_TRUE(b);
      EXPECT_EQ(reinterpret_cast<plat::BitmapInfoHeader*>(b.get())->biSize, 40u);
      EXPECT_EQ(std::memcmp(got, want, pixels), 0);
      uint32_t used = reinterpret_cast<plat::BitmapInfoHeader*>(b.get())->biClrUsed;
      // A biClrUsed of 0 stands for the full table. For the variant with 5 colours, only those 20
      // bytes are compared.
      size_t n = used ? used * 4 : table;
      EXPECT_EQ(std::memcmp(b.get() + 40, a.get() + 40, n), 0);
    }
  }
}

TEST(DglImages, TrueColourBmpTakesTheNearestScreenColours) {
  Dgl d;
  // 24-bit, 2x1: pure red and near-blue; no colour table after the header.
  Bytes bmp(14 + 40 + 8, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The pixels start at 14 + 40 = 54, straight after the two headers. One row of two 3-byte pixels
  // is 6 bytes, padded to 8.
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 2;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 24;
  const uint8_t px24[6] = {0, 0, 255, 250, 3, 1};  // blue, green, red each
  std::memcpy(&bmp[54], px24, 6);
  d.put("t.bmp", bmp);
  ASSERT_EQ(DGLloadSurface(2, "C:\\t.bmp", DGL_SYSTEM, 0, 10, DGL_PRIMARY), 1);
  // Pure red is cube entry 5 * 36 = 180.
  EXPECT_EQ(px(2, 0, 0), 180);  // (0xFF, 0, 0) of the cube
  // Pure blue would be entry 5, but that one is black on the screen. The closest colour left is 1
  // * 6 + 5 = 11.
  EXPECT_EQ(px(2, 1, 0), 11);   // (0, 0x33, 0xFF): entries 0-9 are black on the screen
}

TEST(DglImages, MalformedImagesAreRefused) {
  Dgl d;
  Bytes good = GMPwrite(picture(8, 4, 256), 8);
  // Returns a copy of the good file with some bytes overwritten from an offset on, so a case
  // differs from a loadable image in one field.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    size_t i = at;
    for (uint8_t v : bytes) b[i++] = v;
    return b;
  };
  Bytes bmp = BMPwrite(picture(8, 4, 256), 8);
  struct Case { const char* name; Bytes data; } cases[] = {
      {"v.gmp", with(6, {'1'})},                          // GMP-201
      {"nz.gmp", with(7, {'X'})},                         // no zero after the text
      {"w0.gmp", with(12, {0, 0, 0, 0})},                 // no width
      {"huge.gmp", with(8, {0, 0, 0, 0x40})},             // more rows than the file
      {"pal.gmp", with(20, {0xF0, 0xFF, 0, 0})},          // palette past the end
      {"pix.gmp", with(24, {0x00, 0x08, 0, 0})},          // pixels past the end
      {"bits.gmp", with(30, {24, 0})},                    // 24 bits
      {"cut.gmp", Bytes(good.begin(), good.end() - 1)},   // one byte short
      {"cut.bmp", Bytes(bmp.begin(), bmp.end() - 1)},
      {"neg.bmp", [&] { Bytes b = bmp; b[25] = 0xFF; b[24] = 0xFF; b[23] = 0xFF; b[22] = 0xFC; return b; }()},
      {"nobm.bmp", [&] { Bytes b = bmp; b[0] = 'X'; return b; }()},
      {"bad.cnx", Bytes{'C', 'N', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}},
  };
  for (const auto& c : cases) {
    d.put(c.name, c.data);
    // The cases expect the same message, so the log must be emptied or an earlier failure would
    // satisfy a later case.
    plat::clearDebugLog();
    EXPECT_EQ(DGLloadSurface(9, (std::string("C:\\") + c.name).c_str(), DGL_SYSTEM, 0, 0, -1), 0) << c.name;
    EXPECT_TRUE(plat::debugLogHas("DGLloadSurface : Graphic file load error")) << c.name;
    EXPECT_EQ(DGLgetLastError(), DGLERR_NOT_LOADED) << c.name;
    // The failed load must not leave a half-made surface behind; number 9 stays uncreated and is
    // used again by the next case.
    EXPECT_EQ(DGLsurface(9), nullptr) << c.name;
  }
}

TEST(DglSurfaces, ModeSwitchKeepsSurfacesKeysPaletteAndTables) {
  Dgl d;
  ASSERT_EQ(DGLcreateSurface(3, 20, 10, DGL_SYSTEM | DGL_8BIT | DGL_PALETTE, 10), 1);
  DGLfill(3, nullptr, 77);
  // The rectangle covers x 2 to 5 and y 3 to 7, so (5, 7) is its last pixel and (6, 8) lies just
  // outside. These are checked again after the switch.
  DglRect r{2, 3, 4, 5};
  DGLfill(3, &r, 120);
  DGLsetColorKey(3, 44);
  std::vector<int32_t> list = {0, 0, 4, 4, 4, 0, 8, 8, 0, 0, 0, 0};
  DglSurfaceInfo info{DGLINFO_OWNED, 0, 0, 0, 0, 0, 0, list.data(), nullptr, false};
  DGLsetSurfaceInfo(3, &info);
  DGLbuildChrTable(3);
  plat::PaletteEntry pe{1, 2, 3, 0};
  DGLsetPalette(100, 1, &pe);
  list.assign(list.size(), 0);  // the caller's list is gone; the table is the record's
  // A mode switch gives the surfaces new pixel storage, so contents, keys, palettes and tables
  // have to be carried over from what the library holds.
  ASSERT_EQ(DGLsetScreenMode(nullptr, 1), 1);
  ASSERT_NE(DGLsurface(3)->ddSurface, nullptr);
  EXPECT_EQ(px(3, 0, 0), 77);
  EXPECT_EQ(px(3, 2, 3), 120);
  EXPECT_EQ(px(3, 5, 7), 120);
  EXPECT_EQ(px(3, 6, 8), 77);
  EXPECT_EQ(DGLsurface(3)->colorKey, 44u);
  // The key lives in the record and on the pixel surface. The latter is new after the switch, so
  // the key must be set on it again.
  EXPECT_EQ(DGLsurface(3)->ddSurface->colorKey, 44u);
  EXPECT_NE(DGLsurface(3)->palette, nullptr);
  EXPECT_EQ(DGLlibraryPalette()[100].green, 2);
  EXPECT_EQ(DGLsurface(DGL_PRIMARY)->palette->entries[100].blue, 3);
  DglRect out;
  ASSERT_EQ(DGLgetChrRect(3 << 16 | 1, nullptr, &out, nullptr), 1);
  EXPECT_EQ(out.x, 4);
  EXPECT_EQ(out.width, 8);
  // The test never calls DGLmapSurface, yet the pixels can be reached after the switch to the
  // window mode.
  EXPECT_NE(DGLmappedPixels(3, nullptr), nullptr);
  EXPECT_EQ(DGLscreenMode(), 1);
  EXPECT_NE(DGLmappedPixels(DGL_BACK, nullptr), nullptr);  // system memory in a window
  // Modes 4 and 8 are shown as 640x480 views; 17 has no display mode.
  ASSERT_EQ(DGLsetScreenMode(nullptr, 8), 1);
  EXPECT_EQ(DGLscreenMode(), 32);
  EXPECT_EQ(DGLscreenWidth(), 640);
  // The new back buffer is in video memory and not mapped yet: the window's
  // mapping went with its pixels.
  EXPECT_EQ(DGLmappedPixels(DGL_BACK, nullptr), nullptr);
  // This fails later than mode 3 does in the test of the checks: the number is accepted there, but
  // the start fails, hence DGLERR_STARTUP instead of DGLERR_PARAM.
  EXPECT_EQ(DGLsetScreenMode(nullptr, 17), 0);
  EXPECT_EQ(DGLgetLastError(), DGLERR_STARTUP);
}

TEST(DglCapture, NumbersAndLayout) {
  {
    Dgl d;  // Capture missing: nothing written
    DGLcapture(DGL_BACK);
    std::string b;
    EXPECT_FALSE(plat::readHostFile(d.sb.driveC() + "/Capture/TLVR000.BMP", b));
  }
  plat::Sandbox sb;
  REGsetSysByte("Capture", 1);
  DGLresetCaptureCounter();
  DGLsetMainWindow(&sb);
  ASSERT_EQ(DGLinit(0), 1);
  ASSERT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  // Names 000 to 002 are already taken, so the first capture must skip to 003 and the second to
  // 004 without overwriting anything.
  for (int i = 0; i < 3; i++)
    plat::writeHostFile(sb.driveC() + "/Capture/TLVR00" + std::to_string(i) + ".BMP", "x");
  DglRect top{0, 0, 640, 1};
  DGLfill(DGL_BACK, &top, 200);
  DGLcapture(DGL_BACK);
  DGLcapture(DGL_BACK);
  std::string b;
  ASSERT_TRUE(plat::readHostFile(sb.driveC() + "/Capture/TLVR003.BMP", b));
  EXPECT_TRUE(plat::readHostFile(sb.driveC() + "/Capture/TLVR004.BMP", b));
  // 1078 is 14 + 40 + 256 * 4, the two headers and the full colour table. Rows of 640 bytes need
  // no padding.
  ASSERT_EQ(b.size(), 1078u + 640 * 480);
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, b.data() + at, 4); return v; };
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), b.size());
  EXPECT_EQ(u32(6), 0u);
  EXPECT_EQ(u32(10), 1078u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 640u);
  EXPECT_EQ(u32(22), 480u);
  EXPECT_EQ(uint8_t(b[28]), 8);
  // The library palette as blue, green, red; the top row stored last.
  EXPECT_EQ(uint8_t(b[54 + 200 * 4 + 2]), DGLlibraryPalette()[200].red);
  // Rows are stored bottom up, so the top row, the only one filled with 200, starts at 479 * 640
  // within the pixels.
  EXPECT_EQ(uint8_t(b[1078 + 479 * 640]), 200);
  EXPECT_EQ(uint8_t(b[1078]), 0);
  DGLrelease();
}

TEST(DglImages, MissingFileInTheGameAsksThenEnds) {
  Dgl d;
  FLDsetBuild(FLD_BUILD_2D);
  // The answer has to be queued before the load, because the message box is shown, and answered,
  // inside that call.
  plat::headless::queueAnswer(plat::IDCANCEL);
  try {
    DGLloadSurface(1, "C:\\none.bmp", DGL_SYSTEM, 0, 0, -1);
    ADD_FAILURE() << "the program went on";
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The build setting is global. It is put back before the assertion below, which could leave the
  // test early.
  FLDsetBuild(FLD_BUILD_3D);
  ASSERT_FALSE(plat::headless::shownBoxes().empty());
  EXPECT_EQ(plat::headless::shownBoxes().back().text, "Cannot open file 'C:\\none.bmp'");
}

TEST(DglSurfaces, ContextOfAReleasedSurfaceIsStillFreed) {
  Dgl d;
  ASSERT_EQ(DGLcreateSurface(4, 16, 16, DGL_SYSTEM | DGL_8BIT, 0), 1);
  plat::DeviceContext* dc = nullptr;
  ASSERT_EQ(DGLgetDC(4, &dc), 1);
  // A weak pointer watches the pixels without keeping them alive, so expired() tells exactly when
  // the last owner let go.
  std::weak_ptr<plat::Surface> pixels = DGLsurface(4)->ddSurface;
  ASSERT_EQ(DGLreleaseSurface(4), 1);
  EXPECT_FALSE(pixels.expired());  // the context still holds the surface
  // The call reports failure since surface 4 no longer exists, but it must still free the context,
  // which was the last owner of the pixels.
  EXPECT_EQ(DGLreleaseDC(4, dc), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLreleaseDC : Destinate surface uncreated"));
  EXPECT_EQ(DGLgetLastError(), DGLERR_UNCREATED);
  EXPECT_TRUE(pixels.expired());
}

TEST(DglSurfaces, OwnTableHandedBackKeepsToItsCharacters) {
  Dgl d;
  ASSERT_EQ(DGLcreateSurface(5, 64, 64, DGL_SYSTEM | DGL_8BIT, 0), 1);
  std::vector<int32_t> list = {0, 0, 4, 4, 8, 0, 4, 4, 0, 0, 0, 0};
  DglSurfaceInfo info{DGLINFO_OWNED, 0, 0, 0, 0, 0, 0, list.data(), nullptr, false};
  ASSERT_EQ(DGLsetSurfaceInfo(5, &info), 1);
  DGLbuildChrTable(5);
  DglRect r;
  // Fewer characters than the table holds: the table stays.
  DglSurfaceInfo again = DGLsurface(5)->info;
  again.count = 1;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &again), 1);
  ASSERT_EQ(DGLgetChrRect(5 << 16, nullptr, &r, nullptr), 1);
  // The table still has a rectangle for character 1, but the lowered count is what decides.
  EXPECT_EQ(DGLgetChrRect(5 << 16 | 1, nullptr, &r, nullptr), 0);
  // Kept across a mode switch as that many characters, and handed back again.
  ASSERT_EQ(DGLsetScreenMode(nullptr, 1), 1);
  again = DGLsurface(5)->info;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &again), 1);
  ASSERT_EQ(DGLgetChrRect(5 << 16, nullptr, &r, nullptr), 1);
  EXPECT_EQ(r.width, 4);
  // A negative count cannot describe a table, so the table is dropped. The mode switch that
  // follows then has to cope with a record without one.
  again.count = -2;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &again), 1);
  EXPECT_EQ(DGLsurface(5)->info.chrTable, nullptr);
  ASSERT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  DGLsetSurfaceInfo(5, &info);
  // More than it holds: no character is read from past its end.
  DGLbuildChrTable(5);
  again = DGLsurface(5)->info;
  // The list has two characters, so 40 claims far more than the table holds. Asking for character
  // 10 must be refused, not read from beyond it.
  again.count = 40;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &again), 1);
  plat::clearDebugLog();
  EXPECT_EQ(DGLgetChrRect(5 << 16 | 10, nullptr, &r, nullptr), 0);
  EXPECT_TRUE(plat::debugLogHas("DGLgetChrRect : Character No overflow.(0005000a)"));
  // Turned into a grid: the old table goes, and the grid's characters survive a
  // mode switch.
  DGLbuildChrTable(5);
  again = DGLsurface(5)->info;
  // The record still carries the old table pointer when it becomes a grid. Cells of 8 on a 64 x 64
  // surface give 8 * 8 = 64 characters computed from the size, with no table needed.
  again.kind = DGLINFO_GRID;
  again.cellWidth = again.cellHeight = 8;
  ASSERT_EQ(DGLsetSurfaceInfo(5, &again), 1);
  DGLbuildChrTable(5);
  EXPECT_EQ(DGLsurface(5)->info.chrTable, nullptr);
  EXPECT_EQ(DGLsurface(5)->info.count, 64);
  ASSERT_EQ(DGLsetScreenMode(nullptr, 1), 1);
  ASSERT_EQ(DGLgetChrRect(5 << 16 | 63, nullptr, &r, nullptr), 1);
  // Character 63 is column 7, row 7, so both coordinates are 7 * 8 = 56.
  EXPECT_EQ(r.x, 56);
  EXPECT_EQ(r.y, 56);
}
