// The 3D game's 16-bit frame in the real SDL window, under a virtual X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include "kyr4_1/display/dgl.h"
#include "platform/backend.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/testing.h"

using namespace kyr::dgl;

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
TEST(DglWindow, SixteenBitFrameShowsInTheRealWindow) {
  plat::Sandbox box;
  plat::XDisplay x;
  GP25_START_XVFB(x);
  // The body runs in a child without captures: the prefix goes through a static.
  static std::string prefix;
  prefix = box.prefix();
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::shutdown();
    plat::Options o;
    o.prefix = prefix;
    if (!plat::init(o, nullptr)) return 2;
    if (!DGLinit(DGL_FULLSCREEN) || !DGLsetScreenMode(640, 480) || !DGLcreatePrimary(640, 480)) return 3;
    // A window at the frame's own size, so that what it shows reads back unscaled.
    plat::ddSetExclusive(false);
    plat::DDSurface& b = *dglSlots[1].surface;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint16_t v = uint16_t((x / 20) << 11 | (y / 8) << 5 | ((x + y) / 40 % 32));
        b.row(y)[x * 2] = uint8_t(v), b.row(y)[x * 2 + 1] = uint8_t(v >> 8);
      }
    if (!DGLbltPrimary(0, 0, 0)) return 4;
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    if (!plat::sdl::readWindow(back, w, h) || w != 640 || h != 480) return 5;
    const plat::Frame& f = plat::lastFrame();
    // Red 5 bits of x / 20 widened: column 639 is 31, full red.
    if (f.rgb[639 * 3] != 255) return 6;
    return back == f.rgb ? 0 : 7;
  });
  EXPECT_EQ(rc, 0) << "2 no platform, 3 no display, 4 no present, 5 no read-back, 6/7 other pixels";
}
#endif
