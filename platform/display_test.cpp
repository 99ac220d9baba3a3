// The display: blits, fills, device contexts, presenting and PNG frames, and the
// real SDL window under a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/display.h"
#include "platform/png.h"
#include "platform/testing.h"

using namespace plat;

namespace {
SurfaceRef ramp(int w, int h) {
  auto s = createSurface(w, h, 8, Memory::System);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) s->row(y)[x] = uint8_t(y * 16 + x);
  return s;
}
std::string rowOf(Surface& s, int y, int x0, int n) {
  std::string out;
  for (int x = x0; x < x0 + n; x++) out += char('a' + s.row(y)[x] % 26);
  return out;
}
}  // namespace

TEST(Display, StretchTakesFloorOfSourcePosition) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  auto src = ramp(3, 2);   // values 0 1 2 / 16 17 18
  auto dst = createSurface(8, 4, 8, Memory::System);
  Rect d{1, 0, 8, 4};      // 3 -> 7 columns, 2 -> 4 rows
  ASSERT_TRUE(blit(*dst, &d, *src, nullptr, 0));
  // column j takes floor(j * 3 / 7): 0 0 0 1 1 2 2
  const uint8_t want[7] = {0, 0, 0, 1, 1, 2, 2};
  for (int j = 0; j < 7; j++) EXPECT_EQ(dst->row(0)[1 + j], want[j]) << j;
  EXPECT_EQ(dst->row(1)[1], 0);
  EXPECT_EQ(dst->row(2)[1], 16);
  EXPECT_EQ(dst->row(0)[0], 0);  // outside the rectangle: untouched
}

TEST(Display, MirrorsColourKeyAndOverlap) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  auto src = ramp(4, 2);
  auto dst = createSurface(4, 2, 8, Memory::System);
  fillRect(*dst, nullptr, 99);
  ASSERT_TRUE(blit(*dst, nullptr, *src, nullptr, BLIT_MIRROR_LR));
  EXPECT_EQ(dst->row(0)[0], 3);
  EXPECT_EQ(dst->row(1)[3], 16);
  ASSERT_TRUE(blit(*dst, nullptr, *src, nullptr, BLIT_MIRROR_UD));
  EXPECT_EQ(dst->row(0)[0], 16);
  fillRect(*dst, nullptr, 99);
  src->hasColorKey = true;
  src->colorKey = 1;
  ASSERT_TRUE(blit(*dst, nullptr, *src, nullptr, BLIT_KEYSRC));
  EXPECT_EQ(dst->row(0)[1], 99);  // the key pixel left the destination alone
  EXPECT_EQ(dst->row(0)[2], 2);
  // Overlapping copy on one surface reads the source as it was.
  auto s = ramp(8, 1);
  Rect four{0, 0, 4, 1};
  ASSERT_TRUE(blitFast(*s, 1, 0, *s, &four, 0));
  EXPECT_EQ(rowOf(*s, 0, 0, 6), "aabcdf");
  // Rectangles outside a surface are refused.
  Rect bad{-1, 0, 2, 1};
  EXPECT_FALSE(blit(*dst, &bad, *src, nullptr, 0));
  EXPECT_FALSE(fillRect(*dst, &bad, 0));
}

TEST(Display, DuplicatesSharePixels) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  auto a = ramp(4, 4);
  auto b = duplicateSurface(a);
  fillRect(*b, nullptr, 7);
  EXPECT_EQ(a->row(3)[3], 7);
  EXPECT_FALSE(b->hasColorKey);
}

TEST(Display, DibPixelsTakeTheNearestPaletteColour) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  PaletteEntry pe[256] = {};
  pe[1] = {255, 0, 0, 0};
  pe[2] = {0, 0, 250, 0};
  pe[3] = {0, 0, 250, 0};  // same colour later in the table: the first one wins
  auto s = createSurface(2, 2, 8, Memory::System);
  s->palette = createPalette(pe);
  // 24-bit bottom-up DIB, 2x2: bottom row red, blue; top row black, near-blue.
  BitmapInfoHeader h{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const uint8_t bits[16] = {0, 0, 255, 255, 0, 0, 0, 0,  // bottom row (+2 pad)
                            0, 0, 0, 240, 10, 0, 0, 0};  // top row
  DeviceContext* dc = getDC(s);
  EXPECT_EQ(stretchDIBits(*dc, 0, 0, 2, 2, 0, 0, 2, 2, h, nullptr, bits), 2);
  releaseDC(dc);
  EXPECT_EQ(s->row(0)[0], 0);
  EXPECT_EQ(s->row(0)[1], 2);
  EXPECT_EQ(s->row(1)[0], 1);
  EXPECT_EQ(s->row(1)[1], 2);
}

TEST(Display, PresentKeepsTheFrameAndWritesPngs) {
  Sandbox sb;
  Options o;
  o.headless = true;
  o.prefix = sb.prefix();
  o.framesOut = sb.scratch() + "/frames";
  ASSERT_TRUE(init(o, nullptr));
  ASSERT_TRUE(displayOpen());
  auto p = createPrimary(false);
  PaletteEntry pe[256] = {};
  pe[5] = {10, 20, 30, 0};
  p->palette = createPalette(pe);
  Rect r{100, 50, 110, 60};
  fillRect(*p, &r, 5);
  presentPrimary();
  EXPECT_EQ(framesPresented(), 1u);
  const Frame& f = lastFrame();
  ASSERT_EQ(f.width, 640);
  EXPECT_EQ(f.pixels[50 * 640 + 100], 5);
  EXPECT_EQ(f.rgb[(50 * 640 + 100) * 3 + 2], 30);
  PngImage png;
  ASSERT_TRUE(readPng(o.framesOut + "/frame000001.png", png, nullptr));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  EXPECT_EQ(png.rgb[(55 * 640 + 105) * 3 + 1], 20);
  EXPECT_EQ(png.rgb[0], 0);
}


TEST(Display, RealWindowShowsThePresentedFrame) {
  Xvfb server;
  std::string display;
  if (!server.displayForTest(display)) GTEST_SKIP() << "no DISPLAY and no Xvfb";
  pid_t child = plat::Xvfb::forkOnDisplay(display);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!sdl::videoOpen()) _exit(3);
    std::vector<uint8_t> frame(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint8_t* p = &frame[(y * 640 + x) * 3];
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = (x / 32 + y / 32) % 2 ? 200 : 40;
      }
    if (!sdl::showFrame(frame.data(), 640, 480)) _exit(4);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    if (!sdl::readWindow(back, w, h) || w != 640 || h != 480) _exit(5);
    _exit(back == frame ? 0 : 6);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3 no video, 4 no window, 5 no read-back, 6 other pixels";
}
