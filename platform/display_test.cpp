// The display: blits, fills, device contexts, presenting and PNG frames, and the
// real SDL window under a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/backend.h"
#include "platform/backend/headless/headless_display.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/png.h"
#include "platform/testing.h"

#if __has_include(<X11/Xlib.h>) && __has_include(<SDL.h>)
#include <X11/Xlib.h>
#define GP25_TEST_XLIB 1
#endif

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

namespace {
uint32_t pixelAt(const std::vector<uint8_t>& bytes, int pitch, int bpp, int x, int y) {
  const uint8_t* p = &bytes[size_t(y) * pitch + size_t(x) * bpp];
  return bpp == 1 ? p[0] : uint32_t(p[0] | p[1] << 8);
}
}  // namespace

TEST(Display, BlitsMatchAPixelByPixelReference) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  uint32_t seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245 + 12345;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int round = 0; round < 400; round++) {
    int depth = round % 2 ? 16 : 8, bpp = depth / 8;
    bool bands = round % 5 == 1;  // whole rows of surfaces of one pitch: one block
    int width = bands ? 4 * (1 + rnd(16)) : 1 + rnd(70);
    auto src = createSurface(width, 1 + rnd(40), depth, Memory::System);
    bool same = round % 7 == 0;  // copies within one surface read the source as it was
    auto dst = same ? src : createSurface(bands ? width : 1 + rnd(70), 1 + rnd(40), depth, Memory::System);
    for (auto& b : src->pixels->bytes) b = uint8_t(rnd(4));  // few values: many keyed pixels
    if (!same)
      for (auto& b : dst->pixels->bytes) b = uint8_t(rnd(256));
    src->hasColorKey = rnd(4) != 0;
    src->colorKey = bpp == 1 ? uint32_t(rnd(4)) : uint32_t(rnd(4) | rnd(4) << 8);
    auto rect = [&](const Surface& s) {
      int l = rnd(s.width), t = rnd(s.height);
      return Rect{l, t, l + 1 + rnd(s.width - l), t + 1 + rnd(s.height - t)};
    };
    Rect sr = rect(*src);
    Rect dr = rect(*dst);
    uint32_t flags = uint32_t(rnd(8));
    if (bands) {
      sr.left = dr.left = 0;
      sr.right = dr.right = width;
    }
    if (bands || rnd(2)) {  // unscaled, where the fast paths are
      int w = std::min(sr.right - sr.left, dst->width - dr.left), h = std::min(sr.bottom - sr.top, dst->height - dr.top);
      sr.right = sr.left + w;
      sr.bottom = sr.top + h;
      dr.right = dr.left + w;
      dr.bottom = dr.top + h;
    }
    std::vector<uint8_t> from = src->pixels->bytes, want = dst->pixels->bytes;
    int sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    for (int i = 0; i < dh; i++)
      for (int j = 0; j < dw; j++) {
        int c = int(int64_t(j) * sw / dw), r = int(int64_t(i) * sh / dh);
        if (flags & BLIT_MIRROR_LR) c = sw - 1 - c;
        if (flags & BLIT_MIRROR_UD) r = sh - 1 - r;
        uint32_t px = pixelAt(from, src->pitch, bpp, sr.left + c, sr.top + r);
        if ((flags & BLIT_KEYSRC) && src->hasColorKey && px == src->colorKey) continue;
        uint8_t* o = &want[size_t(dr.top + i) * dst->pitch + size_t(dr.left + j) * bpp];
        o[0] = uint8_t(px);
        if (bpp == 2) o[1] = uint8_t(px >> 8);
      }
    ASSERT_TRUE(blit(*dst, &dr, *src, &sr, flags)) << round;
    ASSERT_EQ(dst->pixels->bytes, want) << "round " << round << " depth " << depth << " flags " << flags;
  }
}

TEST(Display, LocksAndUnlocksFailWhenAsked) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  auto s = ramp(4, 4);
  int pitch = 0;
  headless::failLock(1);
  ASSERT_NE(lockSurface(*s, &pitch), nullptr);
  EXPECT_EQ(lockSurface(*s, &pitch), nullptr);  // the second one fails, once
  EXPECT_EQ(s->locks, 1);
  headless::failUnlock();
  EXPECT_FALSE(unlockSurface(*s));
  EXPECT_EQ(s->locks, 1);
  EXPECT_TRUE(unlockSurface(*s));
  EXPECT_EQ(s->locks, 0);
  EXPECT_NE(lockSurface(*s, &pitch), nullptr);
  EXPECT_EQ(pitch, s->pitch);
  EXPECT_TRUE(unlockSurface(*s));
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

namespace {
Options framesOutOptions(const Sandbox& sb) {
  Options o;
  o.headless = true;
  o.prefix = sb.prefix();
  o.framesOut = sb.scratch() + "/frames";
  return o;
}
// The display started with the options and a primary whose palette has colour 5.
SurfaceRef screenWithColour5(const Options& o, bool flipChain) {
  if (!init(o, nullptr) || !displayOpen()) return nullptr;
  auto p = createPrimary(flipChain);
  PaletteEntry pe[256] = {};
  pe[5] = {10, 20, 30, 0};
  p->palette = createPalette(pe);
  return p;
}
}  // namespace

TEST(Display, PresentKeepsTheFrameAndWritesPngs) {
  Sandbox sb;
  Options o = framesOutOptions(sb);
  auto p = screenWithColour5(o, false);
  ASSERT_TRUE(p);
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

TEST(Display, WritesShowAtTheFrameBoundaryOncePerFrame) {
  Sandbox sb;
  Options o = framesOutOptions(sb);
  auto p = screenWithColour5(o, true);
  ASSERT_TRUE(p);
  auto src = ramp(16, 16);
  auto pngs = [&] {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(o.framesOut, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
      n++;
    return n;
  };
  // A frame of several copies, a fill and a device context's drawing: one present
  // when the program sleeps, none at the next sleep with nothing new.
  for (int i = 0; i < 4; i++) ASSERT_TRUE(blitFast(*p, i * 16, 0, *src, nullptr, 0));
  Rect r{100, 50, 110, 60};
  ASSERT_TRUE(fillRect(*p, &r, 5));
  releaseDC(getDC(p));
  sleepMs(16);
  sleepMs(16);
  EXPECT_EQ(pngs(), 1);
  // Drawing on the back buffer shows nothing until the flip, which presents once.
  ASSERT_TRUE(fillRect(*p->backBuffer, nullptr, 5));
  sleepMs(16);
  EXPECT_EQ(pngs(), 1);
  ASSERT_TRUE(flip());
  sleepMs(16);
  EXPECT_EQ(pngs(), 2);
  // A palette change alone shows at the boundary; a message box presents first.
  p->palette->entries[5] = {40, 50, 60, 0};
  sleepMs(16);
  EXPECT_EQ(pngs(), 3);
  ASSERT_TRUE(fillRect(*p, &r, 0));
  messageBox("c", "t", MB_OK);
  EXPECT_EQ(pngs(), 4);
  EXPECT_EQ(framesPresented(), 4u);
  const Frame& f = lastFrame();
  EXPECT_EQ(f.pixels[50 * 640 + 100], 0);
  EXPECT_EQ(f.pixels[0], 5);
  EXPECT_EQ(f.rgb[0], 40);
  // Reading the frame back presents nothing: what was drawn since shows at the next
  // boundary.
  ASSERT_TRUE(fillRect(*p, &r, 5));
  EXPECT_EQ(lastFrame().pixels[50 * 640 + 100], 0);
  EXPECT_EQ(framesPresented(), 4u);
  EXPECT_EQ(pngs(), 4);
  presentIfChanged();
  EXPECT_EQ(lastFrame().pixels[50 * 640 + 100], 5);
  EXPECT_EQ(pngs(), 5);
  PngImage png;
  ASSERT_TRUE(readPng(o.framesOut + "/frame000005.png", png, nullptr));
  EXPECT_EQ(png.rgb[(55 * 640 + 105) * 3 + 2], 60);
}

TEST(Display, ArgbConversionOfBothDepths) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  Palette pal{};
  pal.entries[7] = {1, 2, 3, 0};
  pal.entries[200] = {250, 128, 9, 0};
  uint32_t table[256];
  paletteTable(pal, table);
  auto s8 = createSurface(11, 2, 8, Memory::System);
  s8->row(1)[10] = 200;
  s8->row(0)[3] = 7;
  std::vector<uint32_t> out(2 * 12, 1);
  convertToArgb(*s8, table, out.data(), 12 * 4);
  EXPECT_EQ(out[3], 0xFF010203u);
  EXPECT_EQ(out[12 + 10], 0xFFFA8009u);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[11], 1u);  // beyond the width: untouched
  // Rows wide enough for every path, every pixel the table's entry, whatever alpha the
  // table holds.
  auto wide = createSurface(200, 3, 8, Memory::System);
  for (size_t i = 0; i < wide->pixels->bytes.size(); i++) wide->pixels->bytes[i] = uint8_t(i * 97 + i / 7);
  for (uint32_t alpha : {0xFF000000u, 0x80000000u}) {
    uint32_t t[256];
    for (int i = 0; i < 256; i++) t[i] = (i == 77 ? alpha : 0xFF000000u) | uint32_t(i * 0x030507);
    std::vector<uint32_t> argb(200 * 3);
    convertToArgb(*wide, t, argb.data(), 200 * 4);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 200; x++) ASSERT_EQ(argb[size_t(y) * 200 + x], t[wide->row(y)[x]]) << x << "," << y;
  }
  auto s16 = createSurface(3, 1, 16, Memory::System);
  ASSERT_TRUE(fillRect(*s16, nullptr, 0xF81F));  // red and blue full, green 0
  convertToArgb(*s16, table, out.data(), 12 * 4);
  EXPECT_EQ(out[2], 0xFFFF00FFu);
}

// Every width around the wide loops' 64-pixel steps, rows padded on both sides and an
// output that starts off any vector boundary: each pixel is its table entry, and
// nothing outside the rows is read into the picture or written.
TEST(Display, ArgbConversionMatchesPerPixelLookupAtAnyWidthAndPitch) {
  Sandbox sb;
  ASSERT_TRUE(displayOpen());
  struct Case {
    int width, height, inPad, outPad, outShift;
  };
  const Case cases[] = {{1, 3, 0, 0, 0},    {15, 2, 1, 3, 1},   {16, 2, 0, 0, 3},   {17, 3, 5, 1, 0},
                        {63, 2, 1, 0, 2},   {64, 3, 0, 0, 0},   {65, 3, 3, 7, 1},   {127, 2, 2, 1, 0},
                        {128, 2, 0, 16, 5}, {129, 4, 63, 0, 3}, {200, 3, 0, 5, 1},  {641, 2, 7, 13, 2}};
  const uint32_t sentinel = 0x12345678u;
  for (const Case& c : cases) {
    auto s = createSurface(c.width, c.height, 8, Memory::System);
    s->pitch = c.width + c.inPad;
    s->pixels->bytes.assign(size_t(s->pitch) * c.height, 0);
    for (size_t i = 0; i < s->pixels->bytes.size(); i++) s->pixels->bytes[i] = uint8_t(i * 131 + i / 5 + c.width);
    int outPitch = c.width + c.outPad;
    for (uint32_t alpha : {0xFF000000u, 0x80000000u}) {
      uint32_t t[256];
      for (int i = 0; i < 256; i++) t[i] = (i == 201 ? alpha : 0xFF000000u) | uint32_t(i * 0x0B0705 + 0x030201);
      std::vector<uint32_t> buf(size_t(outPitch) * c.height + c.outShift + 16, sentinel);
      convertToArgb(*s, t, buf.data() + c.outShift, outPitch * 4);
      for (size_t i = 0; i < buf.size(); i++) {
        long at = long(i) - c.outShift, y = at / outPitch, x = at % outPitch;
        bool inside = at >= 0 && y < c.height && x < c.width;
        uint32_t want = inside ? t[s->row(int(y))[x]] : sentinel;
        ASSERT_EQ(buf[i], want) << "width " << c.width << " at " << x << "," << y << " alpha " << alpha;
      }
    }
  }
}

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
TEST(Display, RealWindowShowsThePresentedFrame) {
  Sandbox sb;
  XDisplay x;
  GP25_START_XVFB(x);
  // The body runs in a child without captures: the prefix goes through a static.
  static std::string prefix;
  prefix = sb.prefix();
  int rc = runWithDisplay(x.name(), [] {
    if (!sdl::videoOpen()) return 3;
    std::vector<uint8_t> frame(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint8_t* p = &frame[(y * 640 + x) * 3];
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = (x / 32 + y / 32) % 2 ? 200 : 40;
      }
    if (!sdl::showFrame(frame.data(), 640, 480)) return 4;
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    if (!sdl::readWindow(back, w, h) || w != 640 || h != 480) return 5;
    if (back != frame) return 6;
    // The primary at the frame boundary: its indexes through the palette's colours.
    Options o;
    o.prefix = prefix;
    if (!init(o, nullptr) || !displayOpen()) return 7;
    auto p = createPrimary(false);
    PaletteEntry pe[256];
    for (int i = 0; i < 256; i++) pe[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    p->palette = createPalette(pe);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint8_t v = uint8_t(x + y * 3);
        p->row(y)[x] = v;
        std::memcpy(&frame[(y * 640 + x) * 3], &pe[v], 3);
      }
    releaseDC(getDC(p));
    sleepMs(1);
    if (!sdl::readWindow(back, w, h) || back != frame) return 8;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "3 no video, 4 no window, 5 no read-back, 6 other pixels, 7 no real display, 8 other primary pixels";
}
#endif

#if __has_include(<SDL.h>)
// Mesa's software OpenGL renderers by their names, and some of graphics cards (an AMD
// card's names its LLVM too).
TEST(Display, SoftwareOpenGlKnownByItsName) {
  struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(sdl::softwareOpenGl(c.renderer), c.software) << c.renderer;
}

// Over Xvfb's OpenGL, which draws in software, the window's pictures go up through
// SDL's own software renderer; a renderer the environment names stands.
TEST(Display, RealWindowDrawsInSoftwareOverASoftwareOpenGl) {
  XDisplay x;
  GP25_START_XVFB(x);
  static const char* asked;
  static const char* logged;
  struct {
    const char* asked;
    const char* logged;
  } cases[] = {{nullptr, "SDL renderer: software"}, {"opengl", "SDL renderer: opengl"}};
  for (auto& c : cases) {
    asked = c.asked;
    logged = c.logged;
    int rc = runWithDisplay(x.name(), [] {
      unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
      if (asked) setenv("SDL_RENDER_DRIVER", asked, 1);
      else unsetenv("SDL_RENDER_DRIVER");
      if (!sdl::videoOpen()) return 3;
      std::vector<uint8_t> frame(640 * 480 * 3, 90);
      if (!sdl::showFrame(frame.data(), 640, 480)) return 4;
      if (!debugLogHas(logged)) return 5;
      sdl::videoClose();
      return 0;
    });
    EXPECT_EQ(rc, 0) << "SDL_RENDER_DRIVER " << (c.asked ? c.asked : "unset")
                     << ": 3 no video, 4 no window, 5 the log names another renderer";
  }
}
#endif

// A frame the window shows is kept for lastFrame only where frames are asked for
// (a test of the real backend asks, as --frames-out does); the count goes on either way.
TEST(Display, RealWindowKeepsFramesOnlyWhenAsked) {
  Sandbox sb;
  XDisplay x;
  GP25_START_XVFB(x);
  static std::string prefix;
  prefix = sb.prefix();
  int rc = runWithDisplay(x.name(), [] {
    Options o;
    o.prefix = prefix;
    if (!init(o, nullptr) || !displayOpen()) return 2;
    auto p = createPrimary(false);
    if (!p) return 2;
    clearDisplay();
    keepFrames(false);
    fillRect(*p, nullptr, 7);
    presentPrimary();
    if (framesPresented() != 1 || lastFrame().width != 0) return 3;
    keepFrames(true);
    presentPrimary();
    if (framesPresented() != 2 || lastFrame().width != 640 || lastFrame().pixels[0] != 7) return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2 no real display, 3 a frame kept unasked, 4 no frame kept when asked";
}

#ifdef GP25_TEST_XLIB
// SDL wakes a wait from another thread with a message, on a connection of its own, to
// a window the waiting thread may be destroying; the server's refusal of it must not
// end the program (Xlib's own handler would), nor after the video has been closed and
// opened again.
TEST(Display, RealWindowOutlivesAMessageToAWindowGone) {
  XDisplay x;
  GP25_START_XVFB(x);
  int rc = runWithDisplay(x.name(), [] {
    for (int round = 0; round < 2; round++) {
      if (!sdl::videoOpen()) return 3;
      Display* d = XOpenDisplay(nullptr);
      if (!d) return 4;
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.format = 32;
      e.xclient.window = 0x1FFFFF;  // no window has this id
      XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
      XSync(d, False);
      XCloseDisplay(d);
      sdl::videoClose();
    }
    return 0;
  });
  EXPECT_EQ(rc, 0) << "3 no video, 4 no connection; anything else: the error ended the program";
}
#endif
