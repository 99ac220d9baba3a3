/*
 * Drives the surface pool through its public calls and checks slot numbers, the memory total,
 * error codes, message boxes and pixel bytes. Test images are built in memory, written by put onto
 * the sandbox's C drive and loaded back through "C:\" names, so readers and file access are
 * exercised together. The pool, its memory total and the last error are shared engine state, which
 * the fixture starts before a test and ends after it. A slot variable of -1 asks for a free slot
 * and comes back holding the number taken, so it must be reset before asking for another free one.
 */
#include "menu/grp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "menu/grpblt.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/imgwriter.h"

namespace {

// The sandbox is a member, so it exists before SetUp starts the engine and is destroyed after
// TearDown has freed the surfaces.
class Grp : public ::testing::Test {
 protected:
  void SetUp() override { GRPinitSurfaces(plat::Hwnd(1)); }
  void TearDown() override { GRPtermSurfaces(); }
  // A failed ASSERT in here returns from this helper alone; the calling test is marked failed but
  // runs on without its file.
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/" + name, std::string(bytes.begin(), bytes.end())));
  }
  plat::Sandbox sb;
};

// An 8-bit GMP-200 image whose pixel at stored row r, column c is (r * 16 + c) & 255.
std::vector<uint8_t> gmp8(int width, int height) {
  // RgbQuad is filled in the order blue, green, red, so entry 9 has blue 9, green 246 and red 4.
  plat::RgbQuad table[256];
  for (int i = 0; i < 256; i++) table[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  // Rows are padded to an even length: width 5 gives 6 bytes, the last of which stays 0.
  int64_t row = GRProwBytes(width, 8);
  // A negative height means top-down storage, so the row count is its absolute value while the
  // sign goes into the file unchanged.
  std::vector<uint8_t> px(size_t(row) * size_t(height < 0 ? -height : height), 0);
  for (size_t r = 0; r < px.size() / size_t(row); r++)
    for (int c = 0; c < width; c++) px[r * size_t(row) + size_t(c)] = uint8_t(r * 16 + size_t(c));
  return GRPwriteGmp(width, height, 8, table, px.data());
}

// Sets the colour key and leaves the other parameters at their defaults.
GrpParams keyed(int key) {
  GrpParams p;
  p.colorKey = key;
  return p;
}

}  // namespace

TEST_F(Grp, LoadsCountDownAndCreatesCountUpWithTheMemoryTotal) {
  put("a.gmp", gmp8(5, 3));
  int a = -1, b = -1, c = -1, d = -1;
  ASSERT_TRUE(GRPloadSurface("C:\\a.gmp", &a, {}));
  // The file was written as "a.gmp"; the upper-case name must find it and still be dispatched as a
  // GMP.
  ASSERT_TRUE(GRPloadSurface("C:\\A.GMP", &b, {}));
  EXPECT_EQ(a, 99);
  EXPECT_EQ(b, 98);
  // Header, colour table and pixels: 40 + 1024 + 3 rows of 6 bytes = 1082.
  uint32_t loaded = 40 + 1024 + 6 * 3;
  EXPECT_EQ(GRPmemoryTotal(), 2 * loaded);
  GrpParams p;
  p.depth = 8;
  ASSERT_TRUE(GRPcreateSurface(&c, 10, 4, p));
  p.depth = 24;
  ASSERT_TRUE(GRPcreateSurface(&d, 10, 4, p));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 1);
  // The 8-bit surface counts its 1024-byte table and 4 rows of 10 bytes. The 24-bit one has no
  // table to count: 4 rows of 30 bytes plus the 40-byte header.
  EXPECT_EQ(GRPmemoryTotal(), 2 * loaded + (40 + 1024 + 40) + (120 + 40));
  // A used slot given by number is freed first.
  ASSERT_TRUE(GRPcreateSurface(&d, 2, 2, p));
  // d still holds 1, so that slot is reused; its 160 bytes leave the total and 2 rows of 6 bytes
  // plus a header come in.
  EXPECT_EQ(GRPmemoryTotal(), 2 * loaded + (40 + 1024 + 40) + (12 + 40));
  EXPECT_STREQ(GRPsurface(a)->fileName, "C:\\a.gmp");
  EXPECT_EQ(GRPsurface(a)->stride, -6);  // 5 pixels, even rows, bottom-up
  EXPECT_EQ(GRPsurface(c)->stride, -10);
  EXPECT_NE(GRPsurface(c)->memoryDc, nullptr);
  EXPECT_EQ(GRPsurface(a)->memoryDc, nullptr);
  // Freeing -1 empties the whole pool, loaded and created surfaces alike.
  EXPECT_TRUE(GRPfreeSurface(-1));
  EXPECT_EQ(GRPmemoryTotal(), 0u);
  for (int i = 0; i < kGrpSlots; i++) EXPECT_EQ(GRPsurface(i), nullptr);
}

TEST_F(Grp, RowStepsOfEveryDepth) {
  struct Case {
    int width, depth;
    int64_t gmp, bmp;
  } cases[] = {{5, 4, 4, 4},   {7, 4, 4, 4},  {5, 8, 6, 8},   {4, 8, 4, 4},  {3, 16, 6, 8},
               {5, 24, 16, 16}, {1, 24, 4, 4}, {2, 24, 6, 8},  {3, 32, 12, 12}, {5, 1, 0, 4}};
  // Five 24-bit pixels take 15 bytes and round to 16 both ways, while two take 6, which is already
  // even but becomes 8 in a BMP. A depth of 1 gives 0 in the engine's layout, yet the BMP function
  // still computes 4.
  for (const Case& c : cases) {
    EXPECT_EQ(GRProwBytes(c.width, c.depth), c.gmp) << c.width << "x" << c.depth;
    EXPECT_EQ(GRPbmpRowBytes(c.width, c.depth), c.bmp) << c.width << "x" << c.depth;
  }
  GrpParams p;
  for (int depth : {8, 16, 24, 32}) {
    p.depth = depth;
    int n = -1;
    ASSERT_TRUE(GRPcreateSurface(&n, 5, 2, p));
    EXPECT_EQ(GRPsurface(n)->stride, -GRProwBytes(5, depth));
  }
  // The row functions know 4 bits, but creating a surface of that depth is refused.
  p.depth = 4;
  int n = -1;
  EXPECT_FALSE(GRPcreateSurface(&n, 5, 2, p));
  EXPECT_EQ(GRPgetError(), GRPERR_DEPTH);
}

TEST_F(Grp, ErrorCodesAndTheirOrder) {
  put("a.gmp", gmp8(4, 4));
  int n = -1;
  // Undoes the start made by SetUp. The calls below also carry a bad slot number or empty slots,
  // so they show that the not-started check comes before the slot checks.
  GRPtermSurfaces();
  int bad = 100;
  EXPECT_FALSE(GRPloadSurface("C:\\a.gmp", &bad, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  EXPECT_FALSE(GRPcreateSurface(&n, 4, 4, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  EXPECT_FALSE(GRPblt(0, 0, 0, 1, 0, 0, 1, 1, 0));
  EXPECT_EQ(GRPgetError(), GRPERR_NOT_STARTED);
  // Started again so that the slot checks can be reached.
  GRPinitSurfaces(plat::Hwnd(1));
  // The nearest numbers outside the accepted range, since -1 is a request and not a slot.
  for (int slot : {-2, 100}) {
    n = slot;
    EXPECT_FALSE(GRPloadSurface("C:\\a.gmp", &n, {}));
    EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
    EXPECT_FALSE(GRPcreateSurface(&n, 4, 4, {}));
    EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
    EXPECT_FALSE(GRPfreeSurface(slot));
    EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
  }
  // 3 + 253 + 4 characters fill fileName's 260 bytes and leave no room for the terminating zero.
  std::string longName = "C:\\" + std::string(253, 'x') + ".gmp";  // 260 bytes
  n = -1;
  EXPECT_FALSE(GRPloadSurface(longName.c_str(), &n, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_FILE);
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  int s = -1, t = -1;
  ASSERT_TRUE(GRPcreateSurface(&s, 4, 4, {}));
  // Source 7 and target 5 are both empty; the source is reported because GRPblt looks it up first.
  EXPECT_FALSE(GRPblt(5, 0, 0, 7, 0, 0, 1, 1, 0));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SOURCE);
  // A number outside the pool is treated like an empty slot, because GRPsurface returns null for
  // both.
  EXPECT_FALSE(GRPblt(150, 0, 0, s, 0, 0, 1, 1, 0));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_TARGET);
  EXPECT_FALSE(GRPblt(s, 0, 0, -3, 0, 0, 1, 1, 0));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SOURCE);
  // Every slot used: no free slot for a load or a create.
  for (int i = 1; i < kGrpSlots; i++) {
    // Without the reset, t would name the slot just made and the loop would recreate that one
    // instead of filling the pool. Slot 0 is already held by s, so 99 more use up all 100.
    t = -1;
    ASSERT_TRUE(GRPcreateSurface(&t, 1, 1, {}));
  }
  n = -1;
  EXPECT_FALSE(GRPloadSurface("C:\\a.gmp", &n, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
  EXPECT_FALSE(GRPcreateSurface(&n, 1, 1, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
}

TEST_F(Grp, ExtensionDispatchWithItsBoxes) {
  EXPECT_STREQ(GRPgetExtension("a.b.Gmp"), "Gmp");
  EXPECT_STREQ(GRPgetExtension("noext"), "");
  std::vector<uint8_t> image = gmp8(6, 2);
  put("p.GcS", GCSencode(image.data(), image.size()));
  // Two colours used: the table's third entry is not the image's.
  std::vector<uint8_t> bmp = BMPwrite({3, 2, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60, 70, 80, 90}}, 8);
  // Byte 46 is the low byte of the colours-used field: 14 bytes of file header, then offset 32 in
  // the info header. The pixel offset is unchanged, so the pixels are still found behind the
  // unused third entry.
  bmp[14 + 32] = 2;
  put("q.BmP", bmp);
  // The contents are a valid GMP image, so the refusal below can come from the extension alone.
  put("r.png", image);
  int n = -1;
  ASSERT_TRUE(GRPloadSurface("C:\\p.gcs", &n, {}));
  EXPECT_EQ(GRPwidth(*GRPsurface(n)), 6);
  // The packed image has been expanded to an ordinary GMP, with rows of 6 bytes.
  EXPECT_EQ(GRPsurface(n)->bits[6 + 3], 16 + 3);  // stored row 1, column 3
  n = -1;
  ASSERT_TRUE(GRPloadSurface("C:\\q.bmp", &n, {}));
  const DibSurface* q = GRPsurface(n);
  EXPECT_EQ(q->stride, -4);  // BMP rows keep their 4-byte layout
  EXPECT_EQ(q->colorTable[1].red, 40);
  EXPECT_EQ(q->colorTable[1].blue, 60);
  EXPECT_EQ(q->logPalette.entries[1].red, 40);
  EXPECT_EQ(q->colorTable[2].red, 0);  // beyond the file's two colours
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  n = -1;
  EXPECT_FALSE(GRPloadSurface("C:\\r.png", &n, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_FILE);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "C:\\r.png");
  // The text says the file name is invalid; a recognised extension with bad contents gets a
  // different text, about the file itself.
  EXPECT_EQ(plat::headless::shownBoxes()[0].text, "不正なファイル名です");
  EXPECT_EQ(plat::headless::shownBoxes()[0].style, plat::MB_OK | plat::MB_SYSTEMMODAL);
}

TEST_F(Grp, MalformedImagesAreRefused) {
  std::vector<uint8_t> good = gmp8(5, 3);
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // Copies the value in the host's byte order, which matches the file fields on a little-endian
  // machine.
  auto set32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); };
  // Each edit spoils one property of a good image. In this layout the height is at offset 8,
  // before the width at 12. The offsets near 2^32 guard against wrapped sums: 0xFFFFFFF0 plus a
  // 1024-byte table is 1008 in 32 bits, which would look as if it lay inside the file.
  const Edit gmpCases[] = {
      [](std::vector<uint8_t>& v) { v[3] = 'X'; },                      // magic
      [&](std::vector<uint8_t>& v) { v[30] = 12; },                     // depth
      [&](std::vector<uint8_t>& v) { set32(v, 12, 0); },                // width 0
      [&](std::vector<uint8_t>& v) { set32(v, 12, 4097); },             // width
      [&](std::vector<uint8_t>& v) { set32(v, 8, 0x80000000u); },       // height
      [&](std::vector<uint8_t>& v) { set32(v, 8, 400); },               // rows past the end
      [&](std::vector<uint8_t>& v) { set32(v, 20, 0xFFFFFFF0u); },      // colour table
      [&](std::vector<uint8_t>& v) { set32(v, 24, 0xFFFFFFFFu); },      // pixels
      [](std::vector<uint8_t>& v) { v.resize(20); },                    // cut header
      [](std::vector<uint8_t>& v) { v.resize(v.size() - 1); },          // cut pixels
  };
  int i = 0;
  for (const Edit& e : gmpCases) {
    std::vector<uint8_t> bad = good;
    e(bad);
    std::string name = "g" + std::to_string(i++) + ".gmp";
    put(name, bad);
    int n = -1;
    // Empties the list so that the single box counted below belongs to this load.
    plat::headless::clearShownBoxes();
    EXPECT_FALSE(GRPloadSurface(("C:\\" + name).c_str(), &n, {})) << name;
    EXPECT_EQ(GRPgetError(), GRPERR_FILE);
    ASSERT_EQ(plat::headless::shownBoxes().size(), 1u) << name;
    EXPECT_EQ(plat::headless::shownBoxes()[0].text, "不正なファイルです");
    EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "C:\\" + name);
  }
  // A .gcs stream that does not unpack, and one that unpacks to a bad image.
  std::vector<uint8_t> cut = GCSencode(good.data(), good.size());
  cut.resize(cut.size() / 2);
  // 100 bytes cannot hold the 1024-byte colour table, so this stream unpacks but the image check
  // has to refuse the result.
  std::vector<uint8_t> shortImage(good.begin(), good.begin() + 100);
  put("c1.gcs", cut);
  put("c2.gcs", GCSencode(shortImage.data(), shortImage.size()));
  for (const char* name : {"C:\\c1.gcs", "C:\\c2.gcs"}) {
    int n = -1;
    plat::headless::clearShownBoxes();
    EXPECT_FALSE(GRPloadSurface(name, &n, {})) << name;
    ASSERT_EQ(plat::headless::shownBoxes().size(), 1u) << name;
    EXPECT_EQ(plat::headless::shownBoxes()[0].text, "不正なファイルです");
  }
  // BMPs fail without a box.
  std::vector<uint8_t> bmp = BMPwrite({5, 3, std::vector<uint8_t>(15, 1), {1, 2, 3, 4, 5, 6}}, 8);
  // Offsets from 14 on are in the info header. In the table case, zero colours used stands for all
  // 256 at 8 bits, or 1024 bytes, but the cut leaves only 100 bytes after the headers. A height of
  // -40 asks for 40 top-down rows of 8 bytes where 3 are stored.
  const Edit bmpCases[] = {
      [](std::vector<uint8_t>& v) { v[1] = 'X'; },
      [&](std::vector<uint8_t>& v) { v[14 + 14] = 1; },                 // 1 bit
      [&](std::vector<uint8_t>& v) { v[14 + 16] = 1; },                 // compressed
      [&](std::vector<uint8_t>& v) { set32(v, 14 + 4, 5000); },         // width
      [&](std::vector<uint8_t>& v) { set32(v, 14 + 8, 0); },            // height
      [&](std::vector<uint8_t>& v) { set32(v, 14 + 8, uint32_t(-40)); },// rows past the end
      [&](std::vector<uint8_t>& v) { set32(v, 14, 0xFFFFFF00u); },      // header size
      [&](std::vector<uint8_t>& v) { set32(v, 10, 0xFFFFFFFFu); },      // pixel offset
      [&](std::vector<uint8_t>& v) { set32(v, 14 + 32, 0); v.resize(14 + 40 + 100); },  // table
      [](std::vector<uint8_t>& v) { v.resize(v.size() - 1); },
  };
  // Cleared once before the loop, because the check after it expects no box from any of these
  // loads.
  plat::headless::clearShownBoxes();
  i = 0;
  for (const Edit& e : bmpCases) {
    std::vector<uint8_t> bad = bmp;
    e(bad);
    std::string name = "b" + std::to_string(i++) + ".bmp";
    put(name, bad);
    int n = -1;
    EXPECT_FALSE(GRPloadSurface(("C:\\" + name).c_str(), &n, {})) << name;
    EXPECT_EQ(GRPgetError(), GRPERR_FILE);
  }
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  int n = -1;
  EXPECT_FALSE(GRPloadSurface("C:\\missing.bmp", &n, {}));
  // No load in this test succeeded, so a nonzero total would mean a refused image was still being
  // counted.
  EXPECT_EQ(GRPmemoryTotal(), 0u);
}

TEST_F(Grp, TopDownImagesAddressTheirRowsDownward) {
  // Three 8-bit pixels round to 4 bytes, and the negative height makes the row step +4 instead of
  // -4, while GRPheight still reports 2.
  put("t.gmp", gmp8(3, -2));
  int n = -1;
  ASSERT_TRUE(GRPloadSurface("C:\\t.gmp", &n, {}));
  EXPECT_EQ(GRPsurface(n)->stride, 4);
  EXPECT_EQ(GRPheight(*GRPsurface(n)), 2);
}

TEST_F(Grp, BmpSaveAndReload) {
  GrpParams p;
  for (int depth : {8, 24}) {
    p.depth = depth;
    int s = -1;
    ASSERT_TRUE(GRPcreateSurface(&s, 5, 3, p));
    // d is read again after the reload below, so filling another slot must not move this record.
    DibSurface* d = GRPsurface(s);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 5 * depth / 8; x++) d->bits[size_t(y) * size_t(-d->stride) + size_t(x)] = uint8_t(y * 40 + x);
    // In blue, green, red order, so the red component expected after the reload is 3.
    d->colorTable[7] = {1, 2, 3, 0};
    std::string name = "C:\\s" + std::to_string(depth) + ".bmp";
    ASSERT_TRUE(GRPsaveBmp(name.c_str(), s));
    std::string file;
    ASSERT_TRUE(plat::readHostFile(sb.driveC() + "/s" + std::to_string(depth) + ".bmp", file));
    size_t row = size_t(GRPbmpRowBytes(5, depth));
    // 54 bytes of headers, then for 8 bits 1024 of table and 3 rows of 8, making 1102; for 24 bits
    // 3 rows of 16, making 102.
    EXPECT_EQ(file.size(), 54 + (depth == 8 ? 1024 : 0) + row * 3);
    int r = -1;
    ASSERT_TRUE(GRPloadSurface(name.c_str(), &r, {}));
    const DibSurface* back = GRPsurface(r);
    EXPECT_EQ(back->stride, -int32_t(row));
    EXPECT_EQ(back->header.biBitCount, depth);
    // The two sides step differently, 8 against 6 bytes at 8 bits, so rows are compared one at a
    // time and without their padding.
    for (int y = 0; y < 3; y++)
      EXPECT_EQ(0, std::memcmp(back->bits + row * size_t(y), d->bits + size_t(-d->stride) * size_t(y), size_t(5 * depth / 8)));
    if (depth == 8) {
      EXPECT_EQ(back->colorTable[7].red, 3);
    }
  }
  p.depth = 16;
  int s = -1;
  ASSERT_TRUE(GRPcreateSurface(&s, 4, 4, p));
  EXPECT_FALSE(GRPsaveBmp("C:\\s16.bmp", s));
  EXPECT_EQ(GRPgetError(), GRPERR_DEPTH);
  std::string none;
  // The depth must be refused before the file is created, so that no empty file is left behind.
  EXPECT_FALSE(plat::readHostFile(sb.driveC() + "/s16.bmp", none));
}

TEST_F(Grp, CopyLoadMakesADibSectionAndFreesItsTemporarySlot) {
  put("a.gmp", gmp8(6, 4));
  int n = -1;
  ASSERT_TRUE(GRPcopyLoad("C:\\a.gmp", &n, keyed(3)));
  // The result is a created surface and so counts up from 0; the temporary load would have taken
  // 99, which is checked to be free again below.
  EXPECT_EQ(n, 0);
  const DibSurface* s = GRPsurface(n);
  EXPECT_NE(s->memoryDc, nullptr);
  EXPECT_EQ(s->colorKey, 3);
  EXPECT_EQ(s->colorTable[9].blue, 9);
  // Stored row 2 starts at byte 12, so this reads byte 17 and expects 37.
  EXPECT_EQ(s->bits[size_t(-s->stride) * 2 + 5], 2 * 16 + 5);
  EXPECT_STREQ(s->fileName, "C:\\a.gmp");
  EXPECT_EQ(GRPsurface(99), nullptr);
  EXPECT_EQ(GRPmemoryTotal(), 6u * 4 + 1024 + 40);
  // The temporary load never takes the slot it is to create into.
  n = 99;
  ASSERT_TRUE(GRPcopyLoad("C:\\a.gmp", &n, {}));
  EXPECT_EQ(n, 99);
  EXPECT_EQ(GRPsurface(98), nullptr);
  // No free target: the temporary slot is freed again.
  for (int i = 1; i < 98; i++) {
    // Explicit numbers fill slots 1 to 97. With 0 and 99 held by the earlier copies, 98 is the
    // last free slot: the temporary load takes it and the create then finds none.
    int t = i;
    ASSERT_TRUE(GRPcreateSurface(&t, 1, 1, {}));
  }
  n = -1;
  uint32_t before = GRPmemoryTotal();
  EXPECT_FALSE(GRPcopyLoad("C:\\a.gmp", &n, {}));
  EXPECT_EQ(GRPgetError(), GRPERR_NO_SLOT);
  EXPECT_EQ(GRPsurface(98), nullptr);
  // The total returns to its earlier value, so the failed copy gave back the temporary image's
  // memory as well as its slot.
  EXPECT_EQ(GRPmemoryTotal(), before);
}
