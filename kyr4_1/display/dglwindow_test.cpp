// The 3D game's 16-bit frame in the real SDL window, under a virtual X server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "kyr4_1/display/dgl.h"
#include "platform/backend.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/testing.h"

using namespace kyr::dgl;

TEST(DglWindow, SixteenBitFrameShowsInTheRealWindow) {
  plat::Sandbox box;
  plat::Xvfb server;
  std::string display;
  if (!server.displayForTest(display)) GTEST_SKIP() << "no DISPLAY and no Xvfb";
  std::string prefix = box.prefix();
  pid_t child = plat::Xvfb::forkOnDisplay(display);
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::shutdown();
    plat::Options o;
    o.prefix = prefix;
    if (!plat::init(o, nullptr)) _exit(2);
    if (!DGLinit(DGL_FULLSCREEN) || !DGLsetScreenMode(640, 480) || !DGLcreatePrimary(640, 480)) _exit(3);
    // A window at the frame's own size, so that what it shows reads back unscaled.
    plat::ddSetExclusive(false);
    plat::DDSurface& b = *dglSlots[1].surface;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint16_t v = uint16_t((x / 20) << 11 | (y / 8) << 5 | ((x + y) / 40 % 32));
        b.row(y)[x * 2] = uint8_t(v), b.row(y)[x * 2 + 1] = uint8_t(v >> 8);
      }
    if (!DGLbltPrimary(0, 0, 0)) _exit(4);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    if (!plat::sdl::readWindow(back, w, h) || w != 640 || h != 480) _exit(5);
    const plat::Frame& f = plat::lastFrame();
    // Red 5 bits of x / 20 widened: column 639 is 31, full red.
    if (f.rgb[639 * 3] != 255) _exit(6);
    _exit(back == f.rgb ? 0 : 7);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no platform, 3 no display, 4 no present, 5 no read-back, 6/7 other pixels";
}
