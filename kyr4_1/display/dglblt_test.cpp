// The software blitters, the clipper and the capture file.
#include "kyr4_1/display/dglblt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kyr4_1/display/dgltesting.h"
#include "platform/drives.h"
#include "platform/files.h"

// Inside the namespace, so that its names hide the 2D game's DGL of the same names.
namespace kyr::dgl {

namespace {
// Slot n: a w x h surface of the given layout, pixel (x, y) = f(x, y).
template <class F>
plat::DDSurface& surfaceIn(int slot, int w, int h, const plat::PixelFormat& fmt, F f) {
  SurfaceSlot& s = dglSlots[slot];
  s.surface = plat::ddCreateSurface(w, h, 0, &fmt);
  s.width = int16_t(w), s.height = int16_t(h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (fmt.bits == 8)
        s.surface->row(y)[x] = uint8_t(f(x, y));
      else
        setPixel(*s.surface, x, y, uint16_t(f(x, y)));
    }
  return *s.surface;
}
}  // namespace

TEST_P(DglDisplay, TintCopiesOrDarkensAndKeepsAlpha) {
  const plat::PixelFormat& f = GetParam();
  plat::DDSurface& src =
      surfaceIn(40, 8, 4, plat::kArgb1555, [](int x, int y) { return x == 0 ? 0 : 0x8000 | (x * 811 + y * 97); });
  plat::DDSurface& dst = surfaceIn(41, 8, 4, plat::kArgb1555, [](int, int) { return 0x1111; });
  int32_t d[4] = {0, 0, 8, 4}, s[4] = {0, 0, 8, 4};
  ASSERT_EQ(DGLbltTint(41, d, 40, s, 255, 255, 255), 1);
  for (int x = 0; x < 8; x++) EXPECT_EQ(pixel(dst, x, 2), x == 0 ? 0x1111 : pixel(src, x, 2));
  ASSERT_EQ(DGLbltTint(41, d, 40, s, 0, 0, 0), 1);
  EXPECT_EQ(pixel(dst, 3, 1), 0x8000);
  EXPECT_EQ(pixel(dst, 0, 1), 0x1111);
  // Half red only: ((s & m) * 128 >> 8) & m.
  ASSERT_EQ(DGLbltTint(41, d, 40, s, 127, 255, 255), 1);
  uint32_t v = pixel(src, 5, 3);
  EXPECT_EQ(pixel(dst, 5, 3), uint16_t((((v & 0x7C00) * 128) >> 8 & 0x7C00) | (v & 0x83FF)));
  EXPECT_EQ(src.locks + dst.locks, 0);
  // Onto the back buffer in the display's layout.
  plat::DDSurface& s16 = surfaceIn(42, 4, 4, f, [](int x, int y) { return 1 + x + 4 * y; });
  int32_t bd[4] = {100, 100, 104, 104}, bs[4] = {0, 0, 4, 4};
  ASSERT_EQ(DGLbltTint(1, bd, 42, bs, 255, 255, 255), 1);
  EXPECT_EQ(pixel(*dglSlots[1].surface, 103, 103), pixel(s16, 3, 3));
}

TEST_P(DglDisplay, TintConvertMovesChannelsBetweenLayouts) {
  struct Case {
    plat::PixelFormat from, to;
    uint16_t in, out;
  } cases[] = {
      {plat::kRgb565, plat::kRgb555, 0xF800, 0x7C00},  // red from bits 11-15 to 10-14
      {plat::kRgb565, plat::kRgb555, 0x07E0, 0x03E0},  // green keeps its top 5 bits
      {plat::kRgb565, plat::kRgb555, 0x0020, 0x0000},  // green's lowest bit drops
      {plat::kRgb555, plat::kRgb565, 0x03E0, 0x07C0},
      {plat::kRgb565, plat::kBgr555, 0xF81F, 0x7C1F},    // red and blue change places
      {plat::kRgb565, plat::kArgb1555, 0xFFFF, 0x7FFF},  // no alpha in the source: 0
      {plat::kArgb1555, plat::kArgb1555, 0x8001, 0x8001},
      {plat::kArgb1555, plat::kRgb565, 0x8000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    surfaceIn(43, 2, 1, c.from, [&](int x, int) { return x ? c.in : 0; });
    plat::DDSurface& dst = surfaceIn(44, 2, 1, c.to, [](int, int) { return 0x5555; });
    int32_t d[4] = {0, 0, 2, 1}, s[4] = {0, 0, 2, 1};
    ASSERT_EQ(DGLbltTintConvert(44, d, 43, s, 255, 255, 255), 1);
    EXPECT_EQ(pixel(dst, 0, 0), 0x5555);  // 0 is transparent
    EXPECT_EQ(pixel(dst, 1, 0), c.out);
  }
  (void)GetParam();
}

TEST_P(DglDisplay, GlyphsScaleThroughTheRampAndClipEachBlock) {
  plat::DDSurface& src = surfaceIn(45, 3, 2, plat::kIndexed8, [](int x, int y) { return x + 3 * y; });
  plat::DDSurface& dst = surfaceIn(46, 8, 5, GetParam(), [](int, int) { return 0x1234; });
  uint16_t ramp[256] = {};
  for (int i = 1; i < 6; i++) ramp[i] = uint16_t(0x0100 * i + 0x11);
  ramp[4] = 0;  // a byte whose ramp entry is 0 is transparent
  int32_t d[4] = {1, 0, 0, 0}, s[4] = {0, 0, 3, 2};
  ASSERT_EQ(DGLbltGlyph(46, d, 45, s, 3, 3, ramp, 255, 255, 255), 1);
  EXPECT_EQ(pixel(dst, 0, 0), 0x1234);
  EXPECT_EQ(pixel(dst, 1, 0), 0x1234);  // byte 0
  EXPECT_EQ(pixel(dst, 4, 2), 0x0111);
  EXPECT_EQ(pixel(dst, 7, 0), 0x0211);  // block cut at the right edge
  EXPECT_EQ(pixel(dst, 4, 3), 0x1234);  // byte 4: ramp 0
  EXPECT_EQ(pixel(dst, 7, 4), 0x0511);  // cut at the bottom
  plat::ddFill(dst, nullptr, 0x1234);
  ASSERT_EQ(DGLbltGlyph(46, d, 45, s, 0, 2, ramp, 255, 255, 255), 1);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(pixel(dst, x, y), 0x1234);
  // Far outside: nothing is written.
  int32_t far[4] = {-1000000, 3, 0, 0};
  EXPECT_EQ(DGLbltGlyph(46, far, 45, s, 2, 2, ramp, 255, 255, 255), 1);
  int32_t left[4] = {-2, -2, 0, 0};
  ASSERT_EQ(DGLbltGlyph(46, left, 45, s, 2, 2, ramp, 255, 255, 255), 1);
  EXPECT_EQ(pixel(dst, 0, 0), 0x1234);  // source (1, 1), byte 4, lands at the corner
  EXPECT_EQ(pixel(dst, 2, 1), 0x0511);
  EXPECT_EQ(src.locks, 0);
}

TEST_P(DglDisplay, BlittersClipAgainstBothSurfacesAndReportLockFailures) {
  plat::DDSurface& src = surfaceIn(47, 4, 4, GetParam(), [](int x, int y) { return 1 + x + 4 * y; });
  plat::DDSurface& dst = surfaceIn(48, 5, 5, GetParam(), [](int, int) { return 0x7777; });
  // A source rectangle larger than its surface and a destination half outside.
  int32_t d[4] = {3, -1, 0, 0}, s[4] = {-1, 0, 9, 9};
  ASSERT_EQ(DGLbltTint(48, d, 47, s, 255, 255, 255), 1);
  EXPECT_EQ(pixel(dst, 3, 0), 0x7777);  // source column -1 does not exist
  EXPECT_EQ(pixel(dst, 4, 0), pixel(src, 0, 1));
  EXPECT_EQ(pixel(dst, 4, 2), pixel(src, 0, 3));
  EXPECT_EQ(pixel(dst, 4, 3), 0x7777);
  int32_t far[4] = {0x7FFFFFF0, 0, 0, 0};
  EXPECT_EQ(DGLbltTintConvert(48, far, 47, s, 255, 255, 255), 1);
  // A missing source or destination, and a lock that fails.
  EXPECT_EQ(DGLbltTint(48, d, 99, s, 255, 255, 255), 0);
  EXPECT_EQ(DGLbltTint(0x8000 + 5, d, 47, s, 255, 255, 255), 0);
  plat::ddSetFaults(plat::DDFAULT_LOCK);
  EXPECT_EQ(DGLbltTint(48, d, 47, s, 255, 255, 255), 0);
  EXPECT_EQ(DGLbltTintConvert(48, d, 47, s, 255, 255, 255), 0);
  uint16_t ramp[256] = {};
  EXPECT_EQ(DGLbltGlyph(48, d, 47, s, 1, 1, ramp, 255, 255, 255), 0);
  plat::ddSetFaults(0);
  EXPECT_EQ(src.locks + dst.locks, 0);
}

TEST(DglClip, ClipsAsItIsGiven) {
  struct Case {
    int32_t d[4], s[4];
    int result;
    int32_t wd[4], ws[4];
  } cases[] = {
      {{-10, 5, 20, 25}, {0, 0, 30, 20}, 1, {0, 5, 20, 25}, {10, 0, 30, 20}},
      {{-30, 5, -10, 25}, {0, 0, 20, 20}, 0, {0, 5, 0, 25}, {0, 0, 20, 20}},
      {{630, 470, 650, 490}, {0, 0, 20, 20}, 1, {630, 470, 640, 480}, {0, 0, 10, 10}},
      {{640, 5, 660, 25}, {0, 0, 20, 20}, 0, {0, 5, 0, 25}, {0, 0, 20, 20}},
      {{5, -40, 25, -20}, {0, 0, 20, 20}, 0, {5, 0, 25, 0}, {0, 0, 20, 20}},
      {{5, 480, 25, 500}, {0, 0, 20, 20}, 0, {5, 0, 25, 0}, {0, 0, 20, 20}},
      {{0, 0, 640, 480}, {0, 0, 640, 480}, 1, {0, 0, 640, 480}, {0, 0, 640, 480}},
  };
  const int32_t bounds[4] = {0, 0, 640, 480};
  for (const Case& c : cases) {
    int32_t d[4], s[4];
    std::memcpy(d, c.d, sizeof d);
    std::memcpy(s, c.s, sizeof s);
    EXPECT_EQ(DGLclipRect(d, s, bounds), c.result);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(d[i], c.wd[i]) << c.d[0] << "," << c.d[1] << " [" << i << "]";
      EXPECT_EQ(s[i], c.ws[i]) << c.d[0] << "," << c.d[1] << " [" << i << "]";
    }
  }
}

TEST_P(DglDisplay, CaptureWritesTheBackBufferAsABitFieldBmp) {
  plat::DDSurface& b = *dglSlots[1].surface;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) setPixel(b, x, y, uint16_t(x * 3 + y * 7));
  dglCaptureCounter = 0;
  DGLcapture(1);
  std::string host = plat::resolvePath(plat::currentDir() + "\\Capture\\TLVR000.BMP"), file;
  ASSERT_TRUE(plat::readHostFile(host, file));
  ASSERT_EQ(file.size(), 614466u);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, file.data() + at, 2);
    return v;
  };
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 614466u);
  EXPECT_EQ(u32(10), 66u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 640u);
  EXPECT_EQ(u32(22), 480u);
  EXPECT_EQ(u16(26), 1);
  EXPECT_EQ(u16(28), 16);
  EXPECT_EQ(u32(30), 3u);
  EXPECT_EQ(u32(34), 614400u);
  EXPECT_EQ(u32(38), 3790u);
  EXPECT_EQ(u32(42), 3780u);
  EXPECT_EQ(u32(54), GetParam().red);
  EXPECT_EQ(u32(58), GetParam().green);
  EXPECT_EQ(u32(62), GetParam().blue);
  // File row i is surface row 479 - i.
  EXPECT_EQ(u16(66), pixel(b, 0, 479));
  EXPECT_EQ(u16(66 + 1280 * 479 + 2 * 5), pixel(b, 5, 0));
  EXPECT_EQ(dglCaptureCounter, 1);
}

TEST_P(DglDisplay, CaptureNumbersWrapAndFailuresAreCounted) {
  std::string folder = plat::currentDir() + "\\Capture\\";
  auto exists = [&](const char* name) {
    std::string s;
    return plat::readHostFile(plat::resolvePath(folder + name), s);
  };
  dglCaptureCounter = 999;
  DGLcapture(1);
  EXPECT_TRUE(exists("TLVR999.BMP"));
  EXPECT_EQ(dglCaptureCounter, 0);
  DGLcapture(1);
  EXPECT_TRUE(exists("TLVR000.BMP"));
  // A lock that fails (or stays busy) writes nothing and keeps the number.
  for (uint32_t fault : {uint32_t(plat::DDFAULT_LOCK), uint32_t(plat::DDFAULT_LOCK_BUSY)}) {
    plat::ddSetFaults(fault);
    DGLcapture(1);
    EXPECT_FALSE(exists("TLVR001.BMP"));
    EXPECT_EQ(dglCaptureCounter, 1);
  }
  plat::ddSetFaults(0);
  // A write that fails still counts: a folder stands where the file would go.
  ASSERT_TRUE(plat::createFolder(folder + "TLVR001.BMP"));
  DGLcapture(1);
  EXPECT_EQ(dglCaptureCounter, 2);
  // Nothing for an empty slot or one outside the table.
  DGLcapture(90);
  DGLcapture(-1);
  EXPECT_EQ(dglCaptureCounter, 2);
  uint32_t size = 0;
  EXPECT_EQ(DGLmakeBitmap16(0x10000, 0x10000, &size), nullptr);
}

}  // namespace kyr::dgl
