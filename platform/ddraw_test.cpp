// The 3D game's display device: channel widening, modes, surfaces and their limits.
#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include "platform/testing.h"

using namespace plat;

TEST(DDraw, ChannelsWidenByRepeatingTheirTopBits) {
  struct Case {
    uint32_t pixel, mask;
    uint8_t want;
  } cases[] = {
      {0xF800, 0xF800, 255}, {0x0800, 0xF800, 0x08}, {0x8000, 0xF800, 0x84}, {0x0400, 0x07E0, 0x82},
      {0x001F, 0x001F, 255}, {0x8000, 0x8000, 255},  {0x1234, 0, 0},         {0xFFFFFFFF, 0xFFFFFFFF, 255},
      {0x80000000, 0xFFFFFFFF, 0x80},  // a 32-bit channel keeps its top 8 bits
      {0x00AB0000, 0x00FF0000, 0xAB},
  };
  for (const Case& c : cases) EXPECT_EQ(ddChannel8(c.pixel, c.mask), c.want) << std::hex << c.pixel << " " << c.mask;
}

TEST(DDraw, SurfacesStayWithinTheirLimits) {
  Sandbox box;
  EXPECT_FALSE(ddCreateSurface(8, 8, 0, nullptr));  // the device is not open
  ASSERT_TRUE(ddOpen());
  EXPECT_EQ(ddDevices().size(), 1u);
  EXPECT_TRUE(ddDevices()[0].primaryDisplay);
  EXPECT_TRUE(ddCreateSurface(4096, 1, 0, nullptr));
  EXPECT_FALSE(ddCreateSurface(4097, 1, 0, nullptr));
  EXPECT_FALSE(ddCreateSurface(0, 1, 0, nullptr));
  EXPECT_FALSE(ddCreateZBuffer(8, 8, 12, 0));
  DDSurfaceRef z = ddCreateZBuffer(8, 8, 24, 0);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->zMask, 0xFFFFFFu);
  EXPECT_EQ(z->pitch, 24);
  DDSurfaceRef s = ddCreateSurface(8, 8, 0, &kArgb1555);
  EXPECT_TRUE(ddAttachZBuffer(*s, z));
  EXPECT_FALSE(ddAttachZBuffer(*s, z));
  EXPECT_FALSE(ddAttachZBuffer(*z, z));
  // Rectangles that leave a surface are refused; nothing is written.
  Rect out{4, 4, 9, 6};
  EXPECT_FALSE(ddFill(*s, &out, 1));
  DDSurfaceRef t = ddCreateSurface(4, 4, 0, &kArgb1555);
  EXPECT_FALSE(ddBlt(*t, nullptr, *s, nullptr, false));  // sizes differ
  Rect part{0, 0, 4, 4};
  ddFill(*s, nullptr, 0x8001);
  EXPECT_TRUE(ddBlt(*t, nullptr, *s, &part, false));
  EXPECT_EQ(t->pixels[0], 0x01);
  EXPECT_EQ(t->pixels[1], 0x80);
  EXPECT_FALSE(ddBlt(*t, nullptr, *z, &part, false));  // depths differ
  // A fill covers its rectangle on every row and nothing beside it.
  Rect inner{2, 1, 6, 5};
  ASSERT_TRUE(ddFill(*s, &inner, 0x1234));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint32_t v = uint32_t(s->row(y)[2 * x]) | uint32_t(s->row(y)[2 * x + 1]) << 8;
      bool in = x >= 2 && x < 6 && y >= 1 && y < 5;
      EXPECT_EQ(v, in ? 0x1234u : 0x8001u) << x << "," << y;
    }
  EXPECT_FALSE(ddSetMode(640, 480, 8));
  EXPECT_TRUE(ddSetMode(1024, 768, 16));
  DDSurfaceRef p = ddCreatePrimary(0, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 1024);
  EXPECT_TRUE(p->backBuffer->caps & SCAPS_BACKBUFFER);
  ddClose();
  EXPECT_FALSE(ddPrimary());
}
