/*
 * Draws through the public GDI calls and compares single pixels, read from the window's image or
 * straight from a DIB's bytes. The tests share a small helper that pairs a memory DC with a DIB
 * section selected into it, and each test takes its own sandbox. Pens and palettes are swapped
 * back out of their DC before they are deleted. One test needs the real backend and an X display;
 * the others use the headless one, whose screen depth and palette record they set or read
 * directly.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/backend/headless/headless_gdi.h"
#include "platform/font.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/testing.h"
#include "platform/window.h"

namespace {

// The DC and the bitmap are separate objects and both must be deleted; bits points into the
// bitmap's pixel array, so it must not be used after drop.
struct Dib {
  plat::GdiDc* dc;
  plat::GdiBitmap* bitmap;
  uint8_t* bits;
  int stride;
};

// The positive height makes the DIB bottom-up, so image row y is stored at row height - 1 - y. The
// stride must cover a whole row: 4 pixels of 32 bits need 16 bytes.
Dib makeDib(int width, int height, int depth, int stride, const plat::RgbQuad* colors = nullptr) {
  Dib d{plat::createCompatibleDc(nullptr), nullptr, nullptr, stride};
  plat::BitmapInfoHeader h{40, width, height, 1, uint16_t(depth), plat::BI_RGB, 0, 0, 0, 0, 0};
  d.bitmap = plat::createDibSection(h, stride, colors, &d.bits);
  plat::selectBitmap(d.dc, d.bitmap);
  return d;
}

// The DC goes first, so that the bitmap is no longer selected into a live DC when it is deleted.
void drop(Dib& d) {
  plat::deleteDc(d.dc);
  plat::deleteBitmap(d.bitmap);
}

}  // namespace

TEST(Gdi, BitBltConvertsEveryDepthIntoTheWindowImage) {
  plat::Sandbox sb;
  plat::RgbQuad table[256] = {};
  table[5] = {0x30, 0x20, 0x10, 0};
  struct Case {
    int depth;
    std::vector<uint8_t> pixel;
    uint32_t rgb;
  } cases[] = {{8, {5}, 0x102030},
               {16, {0x1F, 0x7C}, 0xF800F8},  // 5:5:5 red 31, blue 31
               {24, {0x01, 0x02, 0x03}, 0x030201},
               {32, {0x01, 0x02, 0x03, 0xFF}, 0x030201}};
  for (const Case& c : cases) {
    // Two rows, bottom-up: the first stored row is the image's lower one.
    Dib d = makeDib(2, 2, c.depth, 8, table);
    // The 8 skips the lower stored row and depth / 8 skips one pixel, so the colour lands at image
    // (1, 0). Blitted to (10, 20) it must show at (11, 20), while its left neighbour stays black.
    std::copy(c.pixel.begin(), c.pixel.end(), d.bits + 8 + (c.depth / 8));
    plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(7));
    EXPECT_TRUE(plat::bitBlt(w, 10, 20, 2, 2, d.dc, 0, 0));
    EXPECT_EQ(plat::windowPixel(plat::Hwnd(7), 11, 20), c.rgb) << c.depth;
    EXPECT_EQ(plat::windowPixel(plat::Hwnd(7), 10, 20), 0u);
    // Clipped at the window's edge; a window DC is no source.
    EXPECT_TRUE(plat::bitBlt(w, 639, 479, 2, 2, d.dc, 0, 0));
    EXPECT_FALSE(plat::bitBlt(d.dc, 0, 0, 1, 1, w, 0, 0));
    plat::releaseWindowDc(w);
    drop(d);
  }
  plat::GdiDc* mem = plat::createCompatibleDc(nullptr);
  EXPECT_EQ(plat::dcBitsPerPixel(mem), 32);
  plat::deleteDc(mem);
  // The depth is changed before the window DC is fetched, which must then report 8 where the
  // memory DC above reported 32.
  plat::headless::setScreenDepth(8);
  plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(7));
  EXPECT_EQ(plat::dcBitsPerPixel(w), 8);
  plat::releaseWindowDc(w);
}

// Two joined lines show the end-point rule. The line to (3, 1) draws x 0 to 2 and leaves (3, 1) as
// the current position; the line to (3, 3) then draws (3, 1) and (3, 2). Row 1 is therefore red
// over all four pixels, and (3, 3) stays unpainted.
TEST(Gdi, LinesLeaveOutTheirEndPointOnEveryDepth) {
  plat::Sandbox sb;
  plat::RgbQuad table[256] = {};
  // The other entries are black, so pure red (255) must pick index 3 with its red of 250, and the
  // 8-bit check looks for that index.
  table[3] = {0, 0, 250, 0};  // nearest to red
  for (int depth : {8, 16, 24, 32}) {
    Dib d = makeDib(4, 4, depth, 16, table);
    plat::GdiPen* pen = plat::createPen(0, plat::rgbColor(255, 0, 0));
    plat::GdiPen* old = plat::selectPen(d.dc, pen);
    plat::moveTo(d.dc, 0, 1);
    plat::lineTo(d.dc, 3, 1);
    plat::lineTo(d.dc, 3, 3);
    // Image row 1 is stored row 2 (bottom-up, 4 rows).
    const uint8_t* row1 = d.bits + 2 * 16;
    const uint8_t* row2 = d.bits + 1 * 16;
    int b = depth / 8;
    auto isRed = [&](const uint8_t* p) {
      switch (depth) {
        case 8: return p[0] == 3;
        // Red 255 keeps its top five bits, 31, which sit at bits 10 to 14: 31 << 10 is 0x7C00.
        case 16: return (p[0] | p[1] << 8) == 0x7C00;
        default: return p[2] == 255 && p[0] == 0;
      }
    };
    for (int x = 0; x < 4; x++) EXPECT_EQ(isRed(row1 + x * b), x < 4) << depth << " x " << x;
    EXPECT_TRUE(isRed(row2 + 3 * b)) << depth;
    EXPECT_FALSE(isRed(d.bits + 3 * b)) << depth;  // (3, 3): the end point
    EXPECT_EQ(plat::selectPen(d.dc, old), pen);
    plat::deletePen(pen);
    drop(d);
  }
}

TEST(Gdi, PalettesAreRecordedAsRealised) {
  plat::Sandbox sb;
  plat::PaletteEntry e[256] = {};
  e[1] = {1, 2, 3, 0};
  plat::GdiPalette* p = plat::createPalette(e, 256);
  plat::GdiDc* w = plat::getWindowDc(plat::Hwnd(1));
  plat::GdiPalette* old = plat::selectPalette(w, p, true);
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(plat::realizePalette(w), 256);
  plat::PaletteEntry two = {9, 9, 9, 0};
  // Only slot 255 is left from that start, so one of the four requested entries is set. The call
  // must stop there, because the source is a single entry.
  EXPECT_EQ(plat::setPaletteEntries(p, 255, 4, &two), 1);
  plat::selectPalette(w, p, false);
  plat::realizePalette(w);
  // The two realisations are kept as separate records: the first has the flag set and the original
  // entry 1, the second has the flag clear and the changed entry 255.
  const auto& r = plat::headless::realizedPalettes();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].forceBackground);
  EXPECT_EQ(r[0].entries[1].green, 2);
  EXPECT_FALSE(r[1].forceBackground);
  EXPECT_EQ(r[1].entries[255].red, 9);
  plat::selectPalette(w, old, false);
  plat::deletePalette(p);
  plat::releaseWindowDc(w);
}

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
TEST(Gdi, RealWindowShowsItsImageAtTheFrameBoundary) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  // The lambda below captures nothing, so the prefix reaches it through a static.
  static std::string sPrefix;
  {
    plat::Sandbox sb;
    sPrefix = sb.prefix() + "-real";
  }
  // The lambda reports through its return code which step failed: 2 for the start or a headless
  // fallback, 3 for the depth, 4 for reading the window back, 5 for the pixels.
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::Options o;
    o.prefix = sPrefix;
    o.windowed = true;
    if (!plat::init(o, nullptr) || plat::isHeadless()) return 2;
    plat::WindowClass c;
    c.name = "GDI_REAL";
    c.proc = plat::defWindowProc;
    plat::registerClass(c);
    plat::Hwnd w = plat::createWindow(0, "GDI_REAL", "", plat::WS_POPUP, 0, 0, 640, 480, plat::Hwnd::None);
    plat::showWindow(w, plat::SW_SHOW);
    plat::GdiDc* dc = plat::getWindowDc(w);
    if (plat::dcBitsPerPixel(dc) != 32) return 3;
    plat::RgbQuad none[256] = {};
    Dib d = makeDib(4, 4, 24, 12, none);
    // A stride of 12 is exactly four 24-bit pixels, so the 16 pixels lie without padding and byte
    // 2 of each is its red.
    for (int i = 0; i < 16; i++) d.bits[i * 3 + 2] = 200;  // red
    plat::bitBlt(dc, 100, 100, 4, 4, d.dc, 0, 0);
    plat::Msg m;
    // This is the only call between the blit and the read-back, so the test relies on it to pass
    // the frame boundary that shows the image.
    plat::peekMessage(m, plat::Hwnd::None, 0, 0, plat::PM_NOREMOVE);
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!plat::sdl::readWindow(rgb, width, height) || width != 640) return 4;
    // Pixel (101, 101) lies inside the 4 x 4 block drawn at (100, 100); the window's first pixel
    // lies outside it and must stay black.
    const uint8_t* p = &rgb[(size_t(101) * 640 + 101) * 3];
    if (p[0] != 200 || p[1] != 0 || rgb[0] != 0) return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}
#endif

TEST(Gdi, RasterOperationsAndStretchedDibs) {
  plat::Sandbox sb;
  // A packed 8-bit DIB of 4 x 2: the bottom row stored first.
  plat::RgbQuad colors[256] = {};
  colors[1] = {0x0F, 0x0F, 0x0F, 0};
  colors[2] = {0xF0, 0x00, 0x00, 0};
  colors[3] = {0xFF, 0xFF, 0xFF, 0};
  plat::BitmapInfoHeader h{40, 4, 2, 1, 8, plat::BI_RGB, 0, 0, 0, 256, 0};
  const uint8_t bits[8] = {1, 1, 2, 2, 3, 3, 3, 3};  // bottom row 1 1 2 2, top row 3 3 3 3
  const struct {
    uint32_t rop;
    uint32_t before, want;
  } cases[] = {
      {plat::SRCCOPY, 0x123456, 0x0F0F0F},
      {plat::SRCAND, 0x123456, 0x020406},
      {plat::SRCPAINT, 0x123456, 0x1F3F5F},
  };
  for (const auto& c : cases) {
    Dib d = makeDib(8, 4, 32, 32);
    for (int i = 0; i < 8 * 4; i++) std::memcpy(d.bits + i * 4, &c.before, 4);
    // The bottom row's left half (source y 0 from the bottom), stretched to 4 x 2.
    EXPECT_EQ(plat::stretchDibits(d.dc, 1, 1, 4, 2, 0, 0, 2, 1, h, colors, bits, c.rop), 2);
    // The target covers x 1 to 4 and y 1 to 2, so these are its first and last pixels and (5, 1)
    // is the first one past it. For SRCAND, 0x123456 & 0x0F0F0F gives 0x020406.
    EXPECT_EQ(plat::dcPixel(d.dc, 1, 1), c.want);
    EXPECT_EQ(plat::dcPixel(d.dc, 4, 2), c.want);
    EXPECT_EQ(plat::dcPixel(d.dc, 5, 1), c.before);
    // The same through BitBlt from one DC to another.
    Dib e = makeDib(8, 4, 32, 32);
    for (int i = 0; i < 8 * 4; i++) std::memcpy(e.bits + i * 4, &c.before, 4);
    EXPECT_TRUE(plat::bitBltRop(e.dc, 0, 0, 2, 2, d.dc, 1, 1, c.rop));
    // The source pixel is already a result, so the operation is applied to it and a fresh
    // background: 0x123456 & 0x020406 is 0x020406 again.
    uint32_t twice = c.rop == plat::SRCCOPY ? c.want : c.rop == plat::SRCAND ? c.before & c.want : c.before | c.want;
    EXPECT_EQ(plat::dcPixel(e.dc, 0, 0), twice);
    // Clipping leaves only (0, 0) of this 2 x 2 square, so (1, 0) must keep its colour.
    plat::fillBlack(e.dc, -1, -1, 2, 2);
    EXPECT_EQ(plat::dcPixel(e.dc, 0, 0), 0u);
    EXPECT_EQ(plat::dcPixel(e.dc, 1, 0), twice);
    drop(d);
    drop(e);
  }
  // Source rectangles count from the bottom row: y 1 is the top row.
  Dib d = makeDib(4, 1, 32, 16);
  plat::stretchDibits(d.dc, 0, 0, 4, 1, 0, 1, 4, 1, h, colors, bits, plat::SRCCOPY);
  EXPECT_EQ(plat::dcPixel(d.dc, 2, 0), 0xFFFFFFu);
  drop(d);
}

TEST(Gdi, TextOnADcAndHowMuchFits) {
  plat::Sandbox sb;
  plat::setFakeFonts(true);
  Dib d = makeDib(64, 32, 32, 256);
  plat::FontDesc f;
  f.height = -16;  // half-width 8, double-byte 16
  f.face = "ＭＳ ゴシック";
  plat::selectDcFont(d.dc, plat::createFont(f));
  plat::setDcTextColor(d.dc, plat::rgbColor(255, 0, 0));
  EXPECT_TRUE(plat::dcTextOut(d.dc, 2, 2, "a", 1));
  EXPECT_EQ(plat::dcPixel(d.dc, 4, 6), 0xFF0000u);
  EXPECT_EQ(plat::dcPixel(d.dc, 20, 6), 0u);
  // The literal is split before the c because a hex escape takes every hex digit that follows, and
  // \xa0c would be read as one number.
  const std::string text = "ab\x82\xa0" "c";  // 8 + 8 + 16 + 8
  // Each byte counts as 8 wide, even half of a double-byte character: at width 24 the fit is 3,
  // which ends after the lead byte. At 31 it is still 3, and 32 takes in the trail byte.
  const std::pair<int, int> cases[] = {{0, 0}, {8, 1}, {16, 2}, {24, 3}, {31, 3}, {32, 4}, {40, 5}};
  for (auto [width, fit] : cases) {
    // Starting at -1 shows that the call writes the count even when nothing fits.
    int n = -1;
    EXPECT_TRUE(plat::dcTextFit(d.dc, text.data(), text.size(), width, &n));
    EXPECT_EQ(n, fit) << width;
  }
  drop(d);
  plat::setFakeFonts(false);
}
