// The tunnel: its map, the steering, the off-screen rule and one drawn frame.
#include "fernel2/gfx/scrtunnel.h"

#include <string>

#include "fernel2/gfx/blttesting.h"
#include "fernel2/gfx/pad.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace {

// A CNX-packed 8-bit GMP-200 texture whose file pixel (x, y) is f(x, y).
template <class F>
void putTexture(const BltScreen& t, const char* name, int w, int h, F f) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.pixels.push_back(uint8_t(f(x, y)));
  img.paletteRgb.assign(256 * 3, 0x40);
  std::vector<uint8_t> gmp = GMPwrite(img, 8);
  std::vector<uint8_t> cnx = CNXencode(gmp.data(), gmp.size());
  ASSERT_TRUE(plat::writeHostFile(t.sb.driveC() + "/cnx/" + name, std::string(cnx.begin(), cnx.end())));
}
// Both patterns stay within 0 to 127, so adding the index base of 10 on loading cannot overflow a
// byte.
uint8_t texA(int x, int y) { return uint8_t((x ^ y) & 0x7F); }
uint8_t texB(int x, int y) { return uint8_t((x * 3 + y) & 0x7F); }

struct Tunnel : BltScreen {
  Tunnel() {
    putTexture(*this, "f_tbl.cnx", 256, 256, texA);
    putTexture(*this, "f_tbl2.cnx", 256, 256, texB);
    // The held pad is global, so it is cleared here and again in the destructor to keep one test's
    // steering out of the next.
    padHeld = 0;
  }
  ~Tunnel() { padHeld = 0; }
  // Kept out of the constructor so that a test can replace a texture file before the loaders read
  // it.
  static void init() {
    SCRtunnelInitLarge();
    SCRtunnelInitSmall();
  }
  static ActRecord actor(int32_t x, int32_t y) {
    ActRecord a{};
    a.scrX = x * 65536;
    a.scrY = y * 65536;
    return a;
  }
};

uint16_t mapAt(int c, int r) { return scrTunnelMap[r * SCR_TUNNEL_W + c]; }

}  // namespace

TEST(Tunnel, MapAtTheCentreAndCorners) {
  Tunnel t;
  Tunnel::init();
  // The centre has d = 1: ((1321 x 25599) / 1) / 16 = 2113517, 237 in 8 bits.
  EXPECT_EQ(mapAt(80, 60) >> 8, 237);
  // Corners, depth and the angle (0 toward -x, a quarter toward -y, a half toward +x).
  struct Corner {
    int c, r, depth, angle;
  } corners[] = {{0, 0, 0, 26}, {159, 0, 0, 101}, {159, 119, 1, 154}, {0, 119, 0, 230}};
  // Depth falls to 0 at 100 pixels from the centre, which is corner (0, 0) at (-80, -60). Corner
  // (159, 119) is at (79, 59), whose root is cut to 98, so 1321 x 512 / 25088 = 26 and 26 / 16 =
  // 1.
  for (const Corner& k : corners) {
    EXPECT_EQ(mapAt(k.c, k.r) >> 8, k.depth) << k.c << "," << k.r;
    EXPECT_EQ(mapAt(k.c, k.r) & 0xFF, k.angle) << k.c << "," << k.r;
  }
  // Straight left, up and right of the centre.
  EXPECT_EQ(mapAt(40, 60) & 0xFF, 0);
  EXPECT_EQ(mapAt(80, 20) & 0xFF, 0x40);
  EXPECT_EQ(mapAt(120, 60) & 0xFF, 0x80);
  const DglSurface* s60 = DGLsurface(SCR_TUNNEL_LARGE);
  const DglSurface* s61 = DGLsurface(SCR_TUNNEL_TARGET);
  ASSERT_TRUE(s60 && s61);
  EXPECT_EQ(s60->width, 320);
  EXPECT_EQ(s61->height, 120);
  EXPECT_EQ(s61->colorKey, 10u);
}

TEST(Tunnel, SteeringStaysWithinLimits) {
  Tunnel t;
  Tunnel::init();
  ActRecord a = Tunnel::actor(-300, 0);  // off the screen: steers, draws nothing
  // The words carry over from row to row. Bits 1 and 2 raise and lower a304, bits 4 and 8 raise
  // and lower a300, by one a frame: 30 frames of 8 | 1 take 512 to 482 and -512 to -482. Going
  // from one limit to the other needs 1024 frames, so 1100 also tests the stop.
  struct Hold {
    uint16_t pad;
    int frames;
    int32_t a300, a304;
  } holds[] = {{1, 600, 0, 512}, {2, 1100, 0, -512}, {4, 520, 512, -512}, {8 | 1, 30, 482, -482}, {8, 2000, -512, -482}};
  for (const Hold& h : holds) {
    padHeld = h.pad;
    for (int i = 0; i < h.frames; i++) SCRtunnelDraw(&a);
    EXPECT_EQ(ACTwordRef(&a, SCRT_STEER_A / 4), h.a300) << h.pad;
    EXPECT_EQ(ACTwordRef(&a, SCRT_STEER_B / 4), h.a304) << h.pad;
  }
}

TEST(Tunnel, OneDrawnFrameAndTheOffScreenRule) {
  Tunnel t;
  Tunnel::init();
  // Weighting the first texture by 5 makes the table lopsided, so swapped texels would give a
  // different result.
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) bltMixAddQuarter[a * 256 + b] = uint8_t(a * 5 + b);
  DglRect all{0, 0, 640, 480};
  DGLfill(DGL_BACK, &all, 3);
  // Off the screen: nothing drawn.
  for (auto [x, y] : {std::pair{-200, 0}, {0, -121}, {641, 0}, {0, 481}}) {
    ActRecord off = Tunnel::actor(x, y);
    EXPECT_EQ(SCRtunnelDraw(&off), 0u) << x << "," << y;
    EXPECT_EQ(BltScreen::px(DGL_BACK, 0, 0), 3);
    // The software pass must be skipped too, not just the stretch to the back buffer.
    EXPECT_EQ(BltScreen::px(SCR_TUNNEL_TARGET, 0, 0), 0);
  }
  // Exactly on the left and bottom limits, which still count as on the screen.
  ActRecord a = Tunnel::actor(-160, 480);
  ACTwordRef(&a, SCRT_OFFSET0 / 4) = 100;  // 12
  ACTwordRef(&a, SCRT_OFFSET1 / 4) = -20;  // -2: 254
  ACTwordRef(&a, SCRT_OFFSET2 / 4) = 2055; // 256: 0
  EXPECT_EQ(SCRtunnelDraw(&a), 1u);
  for (int r = 0; r < SCR_TUNNEL_H; r += 7)
    for (int c = 0; c < SCR_TUNNEL_W; c += 9) {
      int depth = mapAt(c, r) >> 8, angle = mapAt(c, r) & 0xFF;
      // The textures were loaded with index base 10.
      int A = texA(angle, (depth + 12) & 255) + 10;
      // The texture's x is the angle and its y the depth. The second texture is turned by 254 and
      // its depth offset of 256 wraps to 0, while the first moves 12 along the depth.
      int B = texB((angle + 254) & 255, depth & 255) + 10;
      uint8_t want = uint8_t(A * 5 + B);
      ASSERT_EQ(BltScreen::px(SCR_TUNNEL_TARGET, c, r), want) << c << "," << r;
      // Each target pixel becomes a 4 x 4 block, and this checks a pixel inside the block rather
      // than its corner.
      ASSERT_EQ(BltScreen::px(DGL_BACK, 4 * c + 3, 4 * r + 2), want) << c << "," << r;
    }
}

TEST(Tunnel, AWrongTextureIsLoggedAndNothingDrawn) {
  Tunnel t;
  // Replaces the good file with one 128 wide before the loaders run.
  putTexture(t, "f_tbl2.cnx", 128, 256, texB);
  Tunnel::init();
  EXPECT_TRUE(plat::debugLogHas("SCRtunnelInitSmall : texture 59 is not a mapped 256 x 256 surface"));
  ActRecord a = Tunnel::actor(0, 0);
  padHeld = 1;
  EXPECT_EQ(SCRtunnelDraw(&a), 0u);
  // The steering word still moves by one although the draw gave up over the texture.
  EXPECT_EQ(ACTwordRef(&a, SCRT_STEER_B / 4), 1);
  EXPECT_EQ(BltScreen::px(SCR_TUNNEL_TARGET, 0, 0), 0);
}
