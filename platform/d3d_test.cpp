// The software 3D device: small scenes against golden images kept in platform/golden
// (GP25_REMAKE_GOLDEN=1 writes them anew: scripts/golden.sh), each with pixels worked
// out by hand, and the rules that drop primitives.
#include "platform/d3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3draster.h"
#include "platform/goldentest.h"
#include "platform/testing.h"

using namespace plat;

namespace {

struct Scene {
  DDSurfaceRef target, z;
  D3DDeviceRef dev;
  Scene(int w, int h, const PixelFormat& f, int zBits = 16) {
    target = ddCreateSurface(w, h, 0, &f);
    z = ddCreateZBuffer(w, h, zBits, 0);
    ddAttachZBuffer(*target, z);
    dev = d3dCreateDevice(d3dDevices()[0], target);
    Rect all{0, 0, w, h};
    d3dClearZ(*dev, all);
  }
  uint32_t raw(int x, int y) const { return uint32_t(target->row(y)[2 * x]) | uint32_t(target->row(y)[2 * x + 1]) << 8; }
  // The pixel as 0xRRGGBB, channels widened.
  uint32_t rgb(int x, int y) const {
    uint32_t p = raw(x, y);
    const PixelFormat& f = target->format;
    return uint32_t(ddChannel8(p, f.red)) << 16 | uint32_t(ddChannel8(p, f.green)) << 8 | ddChannel8(p, f.blue);
  }
  uint32_t zAt(int x, int y) const {
    uint32_t v = 0;
    int b = z->bytesPerPixel();
    for (int i = 0; i < b; i++) v |= uint32_t(z->row(y)[x * b + i]) << (8 * i);
    return v;
  }
  void fill(uint32_t raw) { ddFill(*target, nullptr, raw); }
  void set(D3DState s, uint32_t v) { d3dSetState(*dev, s, v); }
  // Compares with the golden image (or writes it when asked to remake them).
  void golden(const char* name) const { expectGolden(*target, name); }
};

D3DTLVertex tl(float x, float y, uint32_t diffuse, float u = 0, float v = 0, float z = 0.5f, float rhw = 1) {
  return {x, y, z, rhw, diffuse, 0, u, v};
}
// A screen quad as the game draws it: corners 0 TL, 1 TR, 2 BL, 3 BR as (0, 1, 2), (3, 2, 1).
void drawQuad(Scene& s, const D3DTLVertex* v) {
  uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
  ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, v, 4, idx, 6));
}
void quad(Scene& s, float x0, float y0, float x1, float y1, uint32_t c, float z = 0.5f) {
  D3DTLVertex v[4] = {tl(x0, y0, c, 0, 0, z), tl(x1, y0, c, 1, 0, z), tl(x0, y1, c, 0, 1, z), tl(x1, y1, c, 1, 1, z)};
  drawQuad(s, v);
}

DDSurfaceRef texture(int w, int h, const PixelFormat& f, std::initializer_list<uint16_t> texels) {
  DDSurfaceRef t = ddCreateSurface(w, h, SCAPS_TEXTURE, &f);
  int i = 0;
  for (uint16_t v : texels) {
    int x = i % w, y = i / w;
    if (f.palettized)
      t->row(y)[x] = uint8_t(v);
    else
      t->row(y)[2 * x] = uint8_t(v), t->row(y)[2 * x + 1] = uint8_t(v >> 8);
    i++;
  }
  return t;
}

class D3D : public ::testing::Test {
 protected:
  Sandbox box;
  void SetUp() override {
    d3dResetDevices();
    ASSERT_TRUE(ddOpen());
  }
};

// Perspective of 90 degrees, near 1, far 100.
void perspective(float* m) {
  std::fill(m, m + 16, 0.0f);
  float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  m[0] = m[5] = c;
  m[10] = s / (1 - 1.0f / 100);
  m[11] = s;
  m[14] = -1 * m[10];
}

}  // namespace

TEST_F(D3D, FillRuleFlatAndGouraud) {
  Scene s(16, 16, kRgb565);
  s.set(D3DState::Shade, D3DSHADE_FLAT);
  quad(s, 2, 2, 10, 10, 0xFFFF0000);
  // Counter-clockwise on the screen: culled.
  D3DTLVertex ccw[3] = {tl(12, 0, 0xFFFFFFFF), tl(12, 8, 0xFFFFFFFF), tl(15, 0, 0xFFFFFFFF)};
  ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, ccw, 3));
  s.set(D3DState::Shade, D3DSHADE_GOURAUD);
  D3DTLVertex g[4] = {tl(0, 12, 0xFF000000), tl(16, 12, 0xFFFFFFFF), tl(0, 16, 0xFF000000), tl(16, 16, 0xFFFFFFFF)};
  drawQuad(s, g);
  s.golden("fill_gouraud_565");
  // The quad 2..10 covers pixel centres 2..9 each way, each once.
  int red = 0;
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 16; x++) red += s.rgb(x, y) == 0xFF0000;
  EXPECT_EQ(red, 64);
  EXPECT_EQ(s.rgb(2, 2), 0xFF0000u);
  EXPECT_EQ(s.rgb(9, 9), 0xFF0000u);
  EXPECT_EQ(s.rgb(10, 5), 0u);
  EXPECT_EQ(s.rgb(5, 10), 0u);
  EXPECT_EQ(s.rgb(13, 1), 0u);  // culled
  // x = 4 of 16: 63.75 rounds to 64, 5 bits 8 (66), 6 bits 16 (65).
  EXPECT_EQ(s.rgb(4, 13), 0x424142u);
  EXPECT_EQ(s.rgb(0, 13), 0u);
  // Culling is a state: with none, the counter-clockwise triangle draws.
  s.set(D3DState::Cull, D3DCULL_NONE);
  ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, ccw, 3));
  EXPECT_EQ(s.rgb(13, 1), 0xFFFFFFu);
}

TEST_F(D3D, TexturePointAndLinear) {
  Scene s(24, 16, kRgb555);
  // 4x4 texels: texel (x, y) = red x*8, green y*8, blue 31.
  std::initializer_list<uint16_t> t44 = {0x001F, 0x201F, 0x401F, 0x601F, 0x011F, 0x211F, 0x411F, 0x611F,
                                         0x021F, 0x221F, 0x421F, 0x621F, 0x031F, 0x231F, 0x431F, 0x631F};
  auto tex = d3dTexture(texture(4, 4, kRgb555, t44));
  ASSERT_TRUE(tex);
  d3dSetTexture(*s.dev, tex);
  quad(s, 0, 0, 16, 16, 0xFFFFFFFF);
  // 2x2: black, white in each row; linear filter over 8x8 pixels.
  auto bw = d3dTexture(texture(2, 2, kRgb555, {0x0000, 0x7FFF, 0x0000, 0x7FFF}));
  d3dSetTexture(*s.dev, bw);
  s.set(D3DState::TextureMag, D3DFILTER_LINEAR);
  s.set(D3DState::TextureMin, D3DFILTER_LINEAR);
  quad(s, 16, 0, 24, 8, 0xFFFFFFFF);
  // Perspective: the far edge (rhw 0.25) squeezes the texture toward it.
  s.set(D3DState::TextureMag, D3DFILTER_NEAREST);
  s.set(D3DState::TextureMin, D3DFILTER_NEAREST);
  D3DTLVertex p[4] = {tl(16, 8, 0xFFFFFFFF, 0, 0, 0.5f, 1), tl(24, 8, 0xFFFFFFFF, 1, 0, 0.5f, 0.25f),
                      tl(16, 16, 0xFFFFFFFF, 0, 1, 0.5f, 1), tl(24, 16, 0xFFFFFFFF, 1, 1, 0.5f, 0.25f)};
  drawQuad(s, p);
  s.golden("texture_555");
  // Point: pixel x takes texel floor(x / 16 * 4).
  EXPECT_EQ(s.raw(0, 0), 0x001Fu);
  EXPECT_EQ(s.raw(5, 1), 0x201Fu);
  EXPECT_EQ(s.raw(15, 15), 0x631Fu);
  // Linear: x = 16 + 3 lies a quarter of the way from black to white: 63.75 -> 5 bits 8.
  EXPECT_EQ(s.raw(19, 2), 0x2108u);
  EXPECT_EQ(s.raw(18, 2), 0x0000u);  // on the black texel's centre
  // Perspective at x = 20 (halfway on the screen): u = (0.5 * 0.25) / (0.5 + 0.125) = 0.2, texel 0.
  EXPECT_EQ(s.raw(20, 12), 0x0000u);
  EXPECT_EQ(s.raw(23, 12), 0x7FFFu);  // u = 0.21875 / 0.34375 = 0.64: texel 1
}

TEST_F(D3D, ColourKeyAndTextureBlends) {
  Scene s(24, 8, kRgb565);
  s.fill(0x001F);  // blue
  // 1-5-5-5 texels: black (the key), white opaque, red clear, green opaque.
  auto tex = d3dTexture(texture(2, 2, kArgb1555, {0x0000, 0xFFFF, 0x7C00, 0x83E0}));
  tex->surface->keyed = true, tex->surface->key = 0;
  d3dSetTexture(*s.dev, tex);
  s.set(D3DState::ColorKey, 1);
  s.set(D3DState::AlphaBlend, 1);
  s.set(D3DState::SrcBlend, D3DBLEND_SRCALPHA);
  s.set(D3DState::DestBlend, D3DBLEND_INVSRCALPHA);
  quad(s, 0, 0, 8, 8, 0xFF808080);  // MODULATE
  s.set(D3DState::TextureBlend, D3DTBLEND_DECALALPHA);
  quad(s, 8, 0, 16, 8, 0x80FFFF00);
  s.set(D3DState::TextureBlend, D3DTBLEND_MODULATEALPHA);
  quad(s, 16, 0, 24, 8, 0x80FFFFFF);
  s.golden("colorkey_blends_565");
  // Key: the background stays and no z is written.
  EXPECT_EQ(s.raw(1, 1), 0x001Fu);
  EXPECT_EQ(s.zAt(1, 1), 0xFFFFu);
  // MODULATE: white x 0x80 = 128 (5 bits 16, 6 bits 32); alpha from the texel (1).
  EXPECT_EQ(s.raw(5, 1), uint32_t(16 << 11 | 32 << 5 | 16));
  // Red of alpha 0: nothing shows, but z is written.
  EXPECT_EQ(s.raw(1, 5), 0x001Fu);
  EXPECT_EQ(s.zAt(1, 5), uint32_t(std::floor(0.5 * 0xFFFF + 0.5)));
  // DECALALPHA on the white opaque texel: the texel, alpha the diffuse 0x80: over blue.
  // 255 * 128/255 = 128 of each, and blue 127 of the background besides: 255.
  EXPECT_EQ(s.raw(13, 1), uint32_t(16 << 11 | 32 << 5 | 31));
  // DECALALPHA on the clear red texel: the diffuse yellow, alpha 0x80.
  EXPECT_EQ(s.raw(9, 5), uint32_t(16 << 11 | 32 << 5 | 15));
  // MODULATEALPHA on green (alpha 1 x 0x80): green 128 over blue.
  EXPECT_EQ(s.raw(21, 5), uint32_t(32 << 5 | 15));
}

TEST_F(D3D, AlphaBlendStippleAndSpecular) {
  Scene s(16, 8, kRgb555);
  s.fill(0x7C00);  // red
  s.set(D3DState::AlphaBlend, 1);
  s.set(D3DState::SrcBlend, D3DBLEND_SRCALPHA);
  s.set(D3DState::DestBlend, D3DBLEND_INVSRCALPHA);
  quad(s, 0, 0, 8, 4, 0x800000FF);
  quad(s, 0, 4, 8, 8, 0x000000FF, 0.25f);  // alpha 0: no colour, z written
  s.set(D3DState::StippledAlpha, 1);
  quad(s, 8, 0, 16, 4, 0x800000FF);
  s.set(D3DState::StippledAlpha, 0);
  s.set(D3DState::AlphaBlend, 0);
  s.set(D3DState::Specular, 1);
  D3DTLVertex v[4] = {tl(8, 4, 0xFF800000), tl(16, 4, 0xFF800000), tl(8, 8, 0xFF800000), tl(16, 8, 0xFF800000)};
  for (auto& x : v) x.specular = 0x00A00040;
  drawQuad(s, v);
  s.golden("blend_stipple_555");
  // Red 255 x 127/255 = 127 (15), blue 128 (16).
  EXPECT_EQ(s.raw(2, 2), uint32_t(15 << 10 | 16));
  EXPECT_EQ(s.raw(2, 6), 0x7C00u);
  EXPECT_EQ(s.zAt(2, 6), uint32_t(std::floor(0.25 * 0xFFFF + 0.5)));
  // Stipple of alpha 128: where the pattern is 0 (8, 0) the pixel is blue, where it is 8 (9, 0) skipped.
  EXPECT_EQ(s.raw(8, 0), 0x001Fu);
  EXPECT_EQ(s.raw(9, 0), 0x7C00u);
  EXPECT_EQ(s.zAt(9, 0), 0xFFFFu);
  // Specular saturates: red 128 + 160 = 255, green 0, blue 64 (8).
  EXPECT_EQ(s.raw(10, 6), uint32_t(31 << 10 | 8));
}

TEST_F(D3D, LitVerticesZTestAndClipping) {
  Scene s(32, 32, kRgb565, 24);
  float proj[16];
  perspective(proj);
  d3dSetTransform(*s.dev, D3DTransform::Projection, proj);
  d3dSetViewport(*s.dev, {0, 0, 32, 32, -1, 1, 2, 2, 0, 1});
  auto lq = [&](float half, float z, uint32_t c) {
    D3DLVertex v[4] = {{-half, half, z, 0, c, 0, 0, 0}, {half, half, z, 0, c, 0, 1, 0},
                       {-half, -half, z, 0, c, 0, 0, 1}, {half, -half, z, 0, c, 0, 1, 1}};
    uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
    ASSERT_TRUE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, v, 4, idx, 6));
  };
  lq(2, 10, 0xFF00FF00);   // near, green
  lq(8, 20, 0xFFFF0000);   // farther and behind: only its border shows
  // Crossing the near plane: clipped, the part beyond it drawn.
  D3DLVertex cross[3] = {{-1, -1, 0.5f, 0, 0xFF0000FF, 0, 0, 0}, {1, -1, 3, 0, 0xFF0000FF, 0, 0, 0},
                         {-1, -2, 3, 0, 0xFF0000FF, 0, 0, 0}};
  s.set(D3DState::Cull, D3DCULL_NONE);
  ASSERT_TRUE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, cross, 3));
  s.golden("lit_z_clip_565");
  // (0, 0, z) maps to the centre 16; 2 at z 10 to 16 +- 3.2: pixels 13..19.
  EXPECT_EQ(s.rgb(16, 16), 0x00FF00u);
  EXPECT_EQ(s.rgb(13, 16), 0x00FF00u);
  EXPECT_EQ(s.rgb(19, 16), 0x00FF00u);
  EXPECT_EQ(s.rgb(12, 16), 0xFF0000u);
  EXPECT_EQ(s.rgb(10, 16), 0xFF0000u);  // 8 at z 20: 16 +- 6.4, pixels 10..22
  EXPECT_EQ(s.rgb(9, 16), 0u);
  EXPECT_EQ(s.rgb(22, 16), 0xFF0000u);
  // Depth at the buffer's 24 bits: z/w of the near quad = (10 - 1) / 10 / (1 - 1/100).
  double zn = (10.0 - 1.0) / 10.0 / (1 - 0.01);
  EXPECT_NEAR(double(s.zAt(16, 16)), zn * 0xFFFFFF, 4.0);
}

TEST_F(D3D, LinesAndIndexedLists) {
  Scene s(16, 16, kRgb555);
  D3DTLVertex strip[3] = {tl(1, 1, 0xFFFFFFFF), tl(9, 1, 0xFFFFFFFF), tl(9, 7, 0xFFFFFFFF)};
  ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::LineStrip, strip, 3));
  D3DTLVertex pts[4] = {tl(1, 10, 0xFFFF0000), tl(14, 10, 0xFFFF0000), tl(1, 15, 0xFF00FF00), tl(14, 15, 0xFF00FF00)};
  uint16_t lines[4] = {0, 1, 2, 3};
  ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::LineList, pts, 4, lines, 4));
  D3DTLVertex tri[4] = {tl(11, 2, 0xFF0000FF), tl(15, 2, 0xFF0000FF), tl(11, 6, 0xFF0000FF), tl(15, 6, 0xFF0000FF)};
  drawQuad(s, tri);
  s.golden("lines_indexed_555");
  int white = 0;
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 11; x++) white += s.raw(x, y) == 0x7FFF;
  EXPECT_EQ(white, 8 + 6);  // (1..8, 1) and (9, 1..6): the last pixels are left out
  EXPECT_EQ(s.raw(9, 7), 0u);
  EXPECT_EQ(s.raw(13, 10), 0x7C00u);
  EXPECT_EQ(s.raw(14, 10), 0u);
  EXPECT_EQ(s.raw(1, 15), 0x03E0u);
  EXPECT_EQ(s.raw(11, 2), 0x001Fu);
  EXPECT_EQ(s.raw(15, 2), 0u);
}

TEST_F(D3D, BadPrimitivesDrawNothing) {
  Scene s(8, 8, kRgb565);
  float nan = std::nanf("");
  struct Case {
    D3DTLVertex v;
    const char* why;
  } cases[] = {{tl(nan, 0, 0xFFFFFFFF), "nan"},
               {tl(INFINITY, 0, 0xFFFFFFFF), "inf"},
               {tl(0, 0, 0xFFFFFFFF, 0, 0, 0.5f, 0), "rhw 0"},
               {tl(0, 0, 0xFFFFFFFF, 0, 0, 0.5f, -1), "rhw < 0"}};
  for (const Case& c : cases) {
    D3DTLVertex v[3] = {c.v, tl(8, 0, 0xFFFFFFFF), tl(0, 8, 0xFFFFFFFF)};
    EXPECT_FALSE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, v, 3)) << c.why;
  }
  D3DTLVertex v[3] = {tl(0, 0, 0xFFFFFFFF), tl(8, 0, 0xFFFFFFFF), tl(0, 8, 0xFFFFFFFF)};
  uint16_t bad[3] = {0, 1, 3};
  EXPECT_FALSE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, v, 3, bad, 3));
  D3DLVertex lv[3] = {{0, 0, nan, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 0, 0, 0, 0}};
  EXPECT_FALSE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, lv, 3));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(s.raw(x, y), 0u);
  // Pre-transformed z is clamped to 0..1: a z of 7 is stored as the far value.
  D3DTLVertex far[3] = {tl(0, 0, 0xFFFFFFFF, 0, 0, 7), tl(8, 0, 0xFFFFFFFF, 0, 0, 7), tl(0, 8, 0xFFFFFFFF, 0, 0, 7)};
  EXPECT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::TriangleList, far, 3));
  EXPECT_EQ(s.zAt(1, 1), 0xFFFFu);
  EXPECT_EQ(s.raw(1, 1), 0xFFFFu);
}

TEST_F(D3D, TexturesArePowersOfTwoInTheirFormats) {
  EXPECT_FALSE(d3dTexture(ddCreateSurface(6, 4, 0, &kRgb555)));
  EXPECT_FALSE(d3dTexture(ddCreateZBuffer(4, 4, 16, 0)));
  for (const PixelFormat* f : {&kRgb555, &kBgr555, &kArgb1555, &kIndexed8}) EXPECT_TRUE(d3dTexture(ddCreateSurface(8, 4, 0, f)));
  // A hardware device draws from the texture surface: a draw into the source shows after Load.
  auto src = ddCreateSurface(2, 2, 0, &kRgb555);
  auto tex = d3dTexture(ddCreateSurface(2, 2, 0, &kRgb555));
  src->row(0)[0] = 0x1F;
  EXPECT_EQ(tex->surface->row(0)[0], 0);
  EXPECT_TRUE(d3dTextureLoad(*tex, *src));
  EXPECT_EQ(tex->surface->row(0)[0], 0x1F);
  EXPECT_FALSE(d3dTextureLoad(*tex, *ddCreateSurface(4, 2, 0, &kRgb555)));
}

TEST_F(D3D, PalettizedTexturesShowTheirPalette) {
  Scene s(4, 4, kRgb565);
  auto surf = texture(2, 2, kIndexed8, {0, 1, 2, 1});
  surf->palette = ddCreatePalette(256);
  PaletteEntry e[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
  ddSetPaletteEntries(*surf->palette, 0, 3, e);
  surf->keyed = true;
  auto tex = d3dTexture(surf);
  d3dSetTexture(*s.dev, tex);
  s.set(D3DState::ColorKey, 1);
  s.fill(0x07E0);
  quad(s, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(s.raw(0, 0), 0x07E0u);  // index 0: the key
  EXPECT_EQ(s.rgb(2, 0), 0xFF0000u);
  EXPECT_EQ(s.rgb(0, 2), 0x0000FFu);
}

// A texture drawn, changed in place (a blit into it, a new palette) and drawn again
// shows its new texels.
TEST_F(D3D, TexturesChangedBetweenDrawsShowTheirChange) {
  Scene s(4, 4, kRgb565);
  auto surf = texture(2, 2, kRgb555, {0x7C00, 0x7C00, 0x7C00, 0x7C00});
  d3dSetTexture(*s.dev, d3dTexture(surf));
  quad(s, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(s.rgb(1, 1), 0xFF0000u);
  surf->row(0)[0] = 0xE0, surf->row(0)[1] = 0x03;  // green
  quad(s, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(s.rgb(1, 1), 0x00FF00u);
  EXPECT_EQ(s.rgb(3, 3), 0xFF0000u);
  auto pal = texture(2, 2, kIndexed8, {1, 1, 1, 1});
  pal->palette = ddCreatePalette(256);
  PaletteEntry blue{0, 0, 255, 0}, white{255, 255, 255, 0};
  ddSetPaletteEntries(*pal->palette, 1, 1, &blue);
  d3dSetTexture(*s.dev, d3dTexture(pal));
  quad(s, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(s.rgb(1, 1), 0x0000FFu);
  ddSetPaletteEntries(*pal->palette, 1, 1, &white);
  quad(s, 0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(s.rgb(1, 1), 0xFFFFFFu);
}

TEST_F(D3D, FlatShadingKeepsTheFirstColourThroughClipping) {
  Scene s(32, 32, kRgb565);
  float proj[16];
  perspective(proj);
  d3dSetTransform(*s.dev, D3DTransform::Projection, proj);
  s.set(D3DState::Shade, D3DSHADE_FLAT);
  s.set(D3DState::Cull, D3DCULL_NONE);
  // The first vertex lies before the near plane and is cut away.
  D3DLVertex v[3] = {{-1, -1, 0.2f, 0, 0xFFFF0000, 0, 0, 0}, {4, 0, 8, 0, 0xFF00FF00, 0, 0, 0},
                     {0, 4, 8, 0, 0xFF0000FF, 0, 0, 0}};
  ASSERT_TRUE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, v, 3));
  int drawn = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint32_t c = s.rgb(x, y);
      if (c) {
        EXPECT_EQ(c, 0xFF0000u) << x << "," << y;
      }
      drawn += c != 0;
    }
  EXPECT_GT(drawn, 10);
}

// Edges a thousandth of a pixel past a pixel centre cover it (the screen sprites'
// extra thousandth), also at half and a quarter of the scale.
TEST_F(D3D, EdgesJustPastAPixelCentreCoverIt) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;  // inclusive
  } cases[] = {{100, 50, 132.001f, 66.001f, 100, 50, 132, 66},
               {83.9995f, 41.9995f, 116.0005f, 58.0005f, 84, 42, 116, 58},
               {50, 25, 66.0005f, 33.0005f, 50, 25, 66, 33},
               {25, 12, 33.00025f, 16.00025f, 25, 12, 33, 16},
               {67.999f, 33.999f, 100, 50, 68, 34, 99, 49}};
  for (const Case& c : cases) {
    Scene s(160, 80, kRgb565);
    quad(s, c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
    int n = 0, inside = 0;
    for (int y = 0; y < 80; y++)
      for (int x = 0; x < 160; x++) {
        bool in = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
        n += s.raw(x, y) != 0, inside += in && s.raw(x, y) != 0;
      }
    int want = (c.px1 - c.px0 + 1) * (c.py1 - c.py0 + 1);
    EXPECT_EQ(inside, want) << c.x0 << "," << c.y0;
    EXPECT_EQ(n, want) << c.x0 << "," << c.y0;
  }
}

// A later opaque sprite at the same depth covers an earlier one wholly under the
// less-or-equal test, and the buffer holds exactly that depth.
TEST_F(D3D, EqualDepthsTieTowardTheLaterTriangle) {
  for (float z : {0.25f, 0.3f, 0.5f, 0.7f}) {
    Scene s(200, 160, kRgb565, 32);
    quad(s, 100, 100, 140, 140, 0xFFFF0000, z);
    quad(s, 120, 100, 160, 140, 0xFF00FF00, z);
    uint32_t zq = uint32_t(std::floor(double(z) * 0xFFFFFFFFu + 0.5));
    int right = 0, zRight = 0;
    for (int y = 100; y < 140; y++)
      for (int x = 100; x < 160; x++) {
        right += s.rgb(x, y) == (x < 120 ? 0xFF0000 : 0x00FF00);
        zRight += s.zAt(x, y) == zq;
      }
    EXPECT_EQ(right, 60 * 40) << z;
    EXPECT_EQ(zRight, 60 * 40) << z;
  }
}

// The plain rules of the rasterizer, pixel by pixel over the bounding box, to hold the
// fast paths to.
namespace ref {

float wide(uint32_t pixel, uint32_t mask) { return float(ddChannel8(pixel, mask)); }
uint32_t pack(float v, uint32_t mask) {
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) shift++;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) bits++;
  int i = std::clamp(int(v + 0.5f), 0, 255);
  return uint32_t(i >> (8 - bits)) << shift;
}
uint32_t texel(const DDSurface& t, int x, int y) {
  x &= t.width - 1, y &= t.height - 1;
  const uint8_t* row = t.pixels.data() + size_t(y) * size_t(t.pitch);
  return t.format.palettized ? row[x] : uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
}
void decode(const DDSurface& t, uint32_t raw, float* out) {
  const PixelFormat& f = t.format;
  if (f.palettized) {
    PaletteEntry e = t.palette && int(raw) < t.palette->count ? t.palette->entries[raw] : PaletteEntry{};
    out[0] = e.red, out[1] = e.green, out[2] = e.blue, out[3] = 255;
    return;
  }
  out[0] = wide(raw, f.red), out[1] = wide(raw, f.green), out[2] = wide(raw, f.blue);
  out[3] = f.alpha ? wide(raw, f.alpha) : 255;
}
float factor(uint32_t f, float a) {
  return f == D3DBLEND_ZERO ? 0 : f == D3DBLEND_SRCALPHA ? a / 255.0f : f == D3DBLEND_INVSRCALPHA ? 1.0f - a / 255.0f : 1;
}

uint64_t pixel(const D3DRasterState& st, int x, int y, uint32_t zq, float u, float v, const float* dif, const float* spec) {
  DDSurface& s = *st.target;
  DDSurface* zb = st.zbuffer;
  uint8_t* zp = nullptr;
  int zbytes = 0;
  if (zb && x < zb->width && y < zb->height) {
    zbytes = zb->bytesPerPixel();
    zp = zb->row(y) + size_t(x) * size_t(zbytes);
    uint32_t old = 0;
    for (int i = 0; i < zbytes; i++) old |= uint32_t(zp[i]) << (8 * i);
    if (st.zTest && zq > old) return 0;
  }
  float c[4];
  if (const DDSurface* t = st.texture) {
    float W = float(t->width), H = float(t->height);
    uint32_t nearest = texel(*t, int(std::floor(u * W)), int(std::floor(v * H)));
    if (st.colorKey && t->keyed && nearest == t->key) return 0;
    float tx[4];
    if (!st.linear) {
      decode(*t, nearest, tx);
    } else {
      float fu = u * W - 0.5f, fv = v * H - 0.5f;
      int x0 = int(std::floor(fu)), y0 = int(std::floor(fv));
      float ax = fu - float(x0), ay = fv - float(y0);
      float c00[4], c10[4], c01[4], c11[4];
      decode(*t, texel(*t, x0, y0), c00), decode(*t, texel(*t, x0 + 1, y0), c10);
      decode(*t, texel(*t, x0, y0 + 1), c01), decode(*t, texel(*t, x0 + 1, y0 + 1), c11);
      for (int i = 0; i < 4; i++) {
        float top = c00[i] + (c10[i] - c00[i]) * ax, bottom = c01[i] + (c11[i] - c01[i]) * ax;
        tx[i] = top + (bottom - top) * ay;
      }
    }
    if (st.texBlend == D3DTBLEND_DECALALPHA) {
      float a = tx[3] / 255.0f;
      for (int i = 0; i < 3; i++) c[i] = dif[i] * (1.0f - a) + tx[i] * a;
      c[3] = dif[3];
    } else if (st.texBlend == D3DTBLEND_MODULATEALPHA) {
      for (int i = 0; i < 4; i++) c[i] = tx[i] * dif[i] / 255.0f;
    } else {
      for (int i = 0; i < 3; i++) c[i] = tx[i] * dif[i] / 255.0f;
      c[3] = t->format.alpha ? tx[3] : dif[3];
    }
  } else {
    std::copy(dif, dif + 4, c);
  }
  if (st.specular)
    for (int i = 0; i < 3; i++) c[i] = std::min(255.0f, c[i] + spec[i]);
  static const uint8_t bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  bool blend = st.blend;
  if (blend && st.stipple) {
    if (std::clamp(int(c[3] + 0.5f), 0, 255) < 16 * bayer[y & 3][x & 3] + 8) return 0;
    blend = false;
  }
  uint8_t* p = s.row(y) + 2 * size_t(x);
  const PixelFormat& f = s.format;
  if (blend) {
    uint32_t old = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    float fs = factor(st.srcBlend, c[3]), fd = factor(st.destBlend, c[3]);
    const uint32_t masks[3] = {f.red, f.green, f.blue};
    for (int i = 0; i < 3; i++) c[i] = std::min(255.0f, c[i] * fs + wide(old, masks[i]) * fd);
  }
  uint32_t px = pack(c[0], f.red) | pack(c[1], f.green) | pack(c[2], f.blue);
  p[0] = uint8_t(px), p[1] = uint8_t(px >> 8);
  if (zp && st.zWrite)
    for (int i = 0; i < zbytes; i++) zp[i] = uint8_t(zq >> (8 * i));
  return 1;
}

uint64_t triangle(const D3DRasterState& st, const D3DScreenVertex& a0, const D3DScreenVertex& b0, const D3DScreenVertex& c0) {
  const D3DScreenVertex* v[3] = {&a0, &b0, &c0};
  float m = 0;
  for (const D3DScreenVertex* p : v) {
    if (!(std::fabs(p->x) < 1.0e6f && std::fabs(p->y) < 1.0e6f)) return 0;
    m = std::max({m, std::fabs(p->x), std::fabs(p->y)});
  }
  int bits = 16;
  while (bits > 4 && double(m) * double(int64_t(1) << bits) >= double(1 << 29)) bits--;
  int64_t one = int64_t(1) << bits, X[3], Y[3];
  for (int i = 0; i < 3; i++) X[i] = std::lrint(double(v[i]->x) * double(one)), Y[i] = std::lrint(double(v[i]->y) * double(one));
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0 || (st.cull == D3DCULL_CCW && area < 0) || (st.cull == D3DCULL_CW && area > 0)) return 0;
  if (area < 0) std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]), area = -area;
  double zm = st.zbuffer ? double(st.zbuffer->zMask) : 0, z0 = double(v[0]->z) * zm;
  double za = (double(v[1]->z) * zm - z0) / double(area), zb = (double(v[2]->z) * zm - z0) / double(area);
  float inv = 1.0f / float(area);
  uint64_t n = 0;
  for (int y = st.clipY0; y < st.clipY1; y++)
    for (int x = st.clipX0; x < st.clipX1; x++) {
      int64_t e[3];
      for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        e[i] = dx * (int64_t(y) * one - Y[i]) - dy * (int64_t(x) * one - X[i]) - (topLeft ? 0 : 1);
      }
      if (e[0] < 0 || e[1] < 0 || e[2] < 0) continue;
      float l0 = float(e[1]) * inv, l1 = float(e[2]) * inv, l2 = float(e[0]) * inv;
      float s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      float q = l0 * v[0]->rhw + l1 * v[1]->rhw + l2 * v[2]->rhw;
      float u = (l0 * v[0]->u * v[0]->rhw + l1 * v[1]->u * v[1]->rhw + l2 * v[2]->u * v[2]->rhw) / q;
      float tv = (l0 * v[0]->v * v[0]->rhw + l1 * v[1]->v * v[1]->rhw + l2 * v[2]->v * v[2]->rhw) / q;
      float dif[4], spec[3];
      for (int i = 0; i < 4; i++) dif[i] = st.flat ? a0.c[i] : l0 * v[0]->c[i] + l1 * v[1]->c[i] + l2 * v[2]->c[i];
      for (int i = 0; i < 3; i++) spec[i] = st.flat ? a0.s[i] : l0 * v[0]->s[i] + l1 * v[1]->s[i] + l2 * v[2]->s[i];
      uint32_t zq = uint32_t(std::floor(std::clamp(z0 + double(e[2]) * za + double(e[0]) * zb, 0.0, zm) + 0.5));
      n += pixel(st, x, y, zq, u, tv, dif, spec);
    }
  return n;
}

}  // namespace ref

namespace {

// Random triangles, render states, target layouts, depths and textures.
struct RandomScene {
  uint32_t seed;
  uint32_t next() { return seed = seed * 1103515245u + 12345u, seed >> 8; }
  float unit() { return float(next() & 0xFFFF) / 65536.0f; }
  float range(float a, float b) { return a + (b - a) * unit(); }

  DDSurfaceRef target, z, tex;
  D3DRasterState st;
  std::vector<D3DScreenVertex> v;

  explicit RandomScene(uint32_t s, int triangles, int w = 48, int h = 40) : seed(s) {
    const PixelFormat* layouts[] = {&kRgb565, &kRgb555, &kBgr555};
    target = ddCreateSurface(w, h, 0, layouts[next() % 3]);
    for (auto& b : target->pixels) b = uint8_t(next());
    int zBits[] = {0, 16, 24, 32, 8};
    if (int zb = zBits[next() % 5]) {
      // Sometimes smaller than the target: the rest draws without depth.
      z = ddCreateZBuffer(next() % 4 ? w : w - 7, next() % 4 ? h : h - 5, zb, 0);
      for (auto& b : z->pixels) b = uint8_t(next() % 3 ? 0xFF : next());
    }
    const PixelFormat* texFormats[] = {&kRgb555, &kBgr555, &kArgb1555, &kIndexed8};
    if (next() % 4) {
      tex = ddCreateSurface(4 << (next() % 3), 4 << (next() % 3), SCAPS_TEXTURE, texFormats[next() % 4]);
      for (auto& b : tex->pixels) b = uint8_t(next() % 5 ? next() : 0);
      if (tex->format.palettized) {
        tex->palette = ddCreatePalette(next() % 2 ? 256 : 16);
        for (int i = 0; i < tex->palette->count; i++)
          tex->palette->entries[i] = {uint8_t(next()), uint8_t(next()), uint8_t(next()), 0};
      }
      tex->keyed = next() % 2, tex->key = tex->format.palettized ? 0 : 0x0000;
    }
    st.target = target.get(), st.zbuffer = z.get(), st.texture = tex.get();
    st.clipX0 = int(next() % 6), st.clipY0 = int(next() % 6), st.clipX1 = w - int(next() % 6), st.clipY1 = h - int(next() % 6);
    st.colorKey = next() % 2, st.linear = next() % 2, st.specular = next() % 2, st.flat = next() % 3 == 0;
    st.blend = next() % 2, st.stipple = next() % 3 == 0, st.zTest = next() % 4 != 0, st.zWrite = next() % 4 != 0;
    const uint32_t blends[] = {D3DTBLEND_MODULATE, D3DTBLEND_DECALALPHA, D3DTBLEND_MODULATEALPHA};
    const uint32_t factors[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    const uint32_t culls[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    st.texBlend = blends[next() % 3], st.srcBlend = factors[next() % 4], st.destBlend = factors[next() % 4];
    st.cull = culls[next() % 3];
    for (int i = 0; i < 3 * triangles; i++) {
      D3DScreenVertex p{};
      // Fractions of every size, some corners far off the surface, some on the grid.
      p.x = next() % 8 ? range(-10, float(w) + 10) : range(-3000, 3000);
      p.y = next() % 8 ? range(-10, float(h) + 10) : range(-3000, 3000);
      if (next() % 4 == 0) p.x = std::round(p.x * 4) / 4, p.y = std::round(p.y * 4) / 4;
      p.z = next() % 3 ? 0.5f : unit();
      p.rhw = range(0.05f, 1.5f);
      for (float& c : p.c) c = float(next() % 256);
      for (float& c : p.s) c = float(next() % 256);
      p.u = range(-2, 3), p.v = range(-2, 3);
      v.push_back(p);
    }
  }
};

}  // namespace

// The fast paths against the plain rules: pixels, depths and counts alike over random
// triangles, states, layouts, depths and textures.
TEST_F(D3D, RasterizerFollowsThePlainRules) {
  for (uint32_t seed = 1; seed <= 400; seed++) {
    RandomScene a(seed, 6), b(seed, 6);
    uint64_t want = 0;
    for (size_t i = 0; i < a.v.size(); i += 3) want += ref::triangle(a.st, a.v[i], a.v[i + 1], a.v[i + 2]);
    uint64_t got = d3dRasterTriangles(b.st, b.v.data(), b.v.size() / 3);
    ASSERT_EQ(got, want) << "seed " << seed;
    ASSERT_EQ(a.target->pixels, b.target->pixels) << "seed " << seed;
    if (a.z) {
      ASSERT_EQ(a.z->pixels, b.z->pixels) << "seed " << seed;
    }
  }
}

// The same over the states most draws use (a 5-6-5 or 5-5-5 target, a full-size 16-
// or 32-bit z-buffer or none, texture modulated, no stipple), which have a loop of
// their own working out several pixels side by side, with more triangles on the
// surface.
TEST_F(D3D, SideBySideLoopFollowsThePlainRules) {
  auto common = [](RandomScene& s) {
    const PixelFormat* layouts[] = {&kRgb565, &kRgb555};
    s.target = ddCreateSurface(48, 40, 0, layouts[s.next() % 2]);
    for (auto& b : s.target->pixels) b = uint8_t(s.next());
    int zBits[] = {0, 16, 32};
    s.z.reset();
    if (int zb = zBits[s.next() % 3]) {
      s.z = ddCreateZBuffer(48, 40, zb, 0);
      for (auto& b : s.z->pixels) b = uint8_t(s.next() % 3 ? 0xFF : s.next());
    }
    s.st.target = s.target.get(), s.st.zbuffer = s.z.get();
    s.st.stipple = false;
    if (s.st.texBlend == D3DTBLEND_DECALALPHA) s.st.texBlend = D3DTBLEND_MODULATE;
    for (D3DScreenVertex& p : s.v) {
      if (std::fabs(p.x) > 100) p.x = std::fmod(p.x, 60.0f);
      if (std::fabs(p.y) > 100) p.y = std::fmod(p.y, 50.0f);
    }
  };
  // Four pixels at a time, then as many as the processor takes (eight with AVX2).
  for (int lanes : {4, 0}) {
    d3dSetRasterLanes(lanes);
    for (uint32_t seed = 1; seed <= 400; seed++) {
      RandomScene a(seed, 12), b(seed, 12);
      common(a), common(b);
      uint64_t want = 0;
      for (size_t i = 0; i < a.v.size(); i += 3) want += ref::triangle(a.st, a.v[i], a.v[i + 1], a.v[i + 2]);
      uint64_t got = d3dRasterTriangles(b.st, b.v.data(), b.v.size() / 3);
      ASSERT_EQ(got, want) << "seed " << seed << " lanes " << lanes;
      ASSERT_EQ(a.target->pixels, b.target->pixels) << "seed " << seed << " lanes " << lanes;
      if (a.z) {
        ASSERT_EQ(a.z->pixels, b.z->pixels) << "seed " << seed << " lanes " << lanes;
      }
    }
  }
  d3dSetRasterLanes(0);
}

// Large draws shared by worker threads come out as on one thread.
TEST_F(D3D, ThreadedDrawsMatchOneThread) {
  for (uint32_t seed = 1; seed <= 6; seed++) {
    RandomScene a(seed, 60, 320, 240), b(seed, 60, 320, 240);
    d3dSetRasterThreads(1);
    uint64_t one = d3dRasterTriangles(a.st, a.v.data(), a.v.size() / 3);
    d3dSetRasterThreads(4);
    uint64_t four = d3dRasterTriangles(b.st, b.v.data(), b.v.size() / 3);
    d3dSetRasterThreads(0);
    EXPECT_GT(one, 10000u);
    EXPECT_EQ(one, four) << "seed " << seed;
    EXPECT_EQ(a.target->pixels, b.target->pixels) << "seed " << seed;
    if (a.z) {
      EXPECT_EQ(a.z->pixels, b.z->pixels) << "seed " << seed;
    }
  }
  // Draws one after another, so that workers still waking from one draw meet the next.
  RandomScene a(7, 40, 320, 240), b(7, 40, 320, 240);
  for (int draw = 0; draw < 40; draw++) {
    size_t first = size_t(draw % 4) * 30, count = 30;
    d3dSetRasterThreads(1);
    uint64_t one = d3dRasterTriangles(a.st, a.v.data() + first, count / 3);
    d3dSetRasterThreads(0);
    EXPECT_EQ(d3dRasterTriangles(b.st, b.v.data() + first, count / 3), one) << "draw " << draw;
  }
  EXPECT_EQ(a.target->pixels, b.target->pixels);
  // A draw of thousands of small triangles, binned to rows by several threads at once.
  for (uint32_t seed : {8u, 9u}) {
    RandomScene c(seed, 3000, 320, 240), d(seed, 3000, 320, 240);
    for (RandomScene* s : {&c, &d})
      for (size_t i = 0; i < s->v.size(); i += 3)
        for (size_t k = 1; k < 3; k++) {
          s->v[i + k].x = s->v[i].x + (s->v[i + k].x - s->v[i].x) * 0.05f;
          s->v[i + k].y = s->v[i].y + (s->v[i + k].y - s->v[i].y) * 0.05f;
        }
    d3dSetRasterThreads(1);
    uint64_t one = d3dRasterTriangles(c.st, c.v.data(), c.v.size() / 3);
    d3dSetRasterThreads(6);
    EXPECT_EQ(d3dRasterTriangles(d.st, d.v.data(), d.v.size() / 3), one) << "seed " << seed;
    d3dSetRasterThreads(0);
    EXPECT_EQ(c.target->pixels, d.target->pixels) << "seed " << seed;
    if (c.z) {
      EXPECT_EQ(c.z->pixels, d.z->pixels) << "seed " << seed;
    }
  }
}

// Fills queued among a scene's draws are made in their place: each chunk of rows sees
// the draws before a fill, the fill, then the draws after it, as on one thread; and a
// lock of the filled surface, or its last reference let go, makes what is queued first.
TEST_F(D3D, FillsQueuedAmongDrawsKeepTheirPlace) {
  for (uint32_t seed : {3u, 11u}) {
    std::vector<uint8_t> pixels[2], depths[2];
    for (int run = 0; run < 2; run++) {
      d3dSetRasterThreads(run == 0 ? 1 : 5);
      RandomScene frame(seed, 0, 320, 240);
      if (!frame.z) frame.z = ddCreateZBuffer(320, 240, 16, 0);
      uint64_t drawn[4] = {};
      const size_t zb = size_t(frame.z->bytesPerPixel());
      std::vector<uint8_t> far(zb * 300, 0xFF), band(2 * 250);
      for (size_t i = 0; i < band.size(); i++) band[i] = uint8_t(i * 7);
      for (int k = 0; k < 4; k++) {
        RandomScene d(seed * 10 + uint32_t(k), 600, 320, 240);
        d.st.target = frame.target.get(), d.st.zbuffer = frame.z.get();
        d.st.zTest = d.st.zWrite = true;
        // The z-buffer cleared in part (rows not on a chunk's edge) before the first
        // draw, a band of the target filled between the second and the third.
        if (k == 0) d3dRasterFillRows(frame.z, zb * 9, far.size(), 5, std::min(237, frame.z->height), far.data());
        if (k == 2) d3dRasterFillRows(frame.target, 2 * 40, band.size(), 37, 201, band.data());
        d3dRasterQueue(d.st, d.v, &drawn[k]);
      }
      d3dRasterFillRows(frame.target, 0, 2 * 10, 0, 240, band.data());  // after them all
      // The lock draws what is queued.
      DDLock lock;
      ASSERT_EQ(ddLock(*frame.z, &lock), DDResult::Ok);
      pixels[run] = frame.target->pixels;
      depths[run] = frame.z->pixels;
      ddUnlock(*frame.z);
    }
    d3dSetRasterThreads(0);
    EXPECT_EQ(pixels[0], pixels[1]) << "seed " << seed;
    EXPECT_EQ(depths[0], depths[1]) << "seed " << seed;
  }
  // A queued fill keeps its surface until it is made.
  d3dSetRasterThreads(4);
  DDSurfaceRef s = ddCreateSurface(64, 64, 0, &kRgb565);
  std::vector<uint8_t> row(128, 0x3C);
  d3dRasterFillRows(s, 0, row.size(), 0, 64, row.data());
  std::weak_ptr<DDSurface> watch = s;
  s.reset();
  EXPECT_FALSE(watch.expired());
  d3dRasterFlush();
  EXPECT_TRUE(watch.expired());
  d3dSetRasterThreads(0);
}

// A scene's draws queued and drawn together by several threads come out as on one
// thread, pixels and counts, also when a queued draw's texture changes or goes before
// the scene is drawn, and with more textures than are kept decoded.
TEST_F(D3D, QueuedSceneMatchesOneThread) {
  for (uint32_t seed = 1; seed <= 4; seed++) {
    std::vector<uint8_t> pixels[2], depths[2];
    std::vector<uint64_t> counts[2];
    for (int run = 0; run < 2; run++) {
      d3dSetRasterThreads(run == 0 ? 1 : 6);
      RandomScene frame(seed, 0, 320, 240);
      std::vector<uint64_t>& drawn = counts[run];
      drawn.assign(12, 0);
      DDSurfaceRef kept;
      for (int k = 0; k < 12; k++) {
        RandomScene d(seed * 100 + uint32_t(k), 150, 320, 240);
        d.st.target = frame.target.get(), d.st.zbuffer = frame.z.get();
        if (k % 3 == 2 && kept) d.st.texture = kept.get();  // the one changed since it was queued
        if (k == 7) {
          d.tex = ddCreateSurface(256, 256, SCAPS_TEXTURE, &kRgb555);
          for (size_t i = 0; i < d.tex->pixels.size(); i++) d.tex->pixels[i] = uint8_t(i * 29 + (i >> 9));
          d.tex->keyed = true;
          d.st.texture = d.tex.get();
        }
        d3dRasterQueue(d.st, d.v, &drawn[size_t(k)]);
        EXPECT_TRUE(d.v.empty());
        if (DDSurface* t = const_cast<DDSurface*>(d.st.texture)) {
          for (auto& b : t->pixels) b = uint8_t(b * 5 + 1);
          t->key ^= 1;
        }
        if (d.tex && k % 3 == 1) kept = d.tex;
      }
      d3dRasterFlush();
      pixels[run] = frame.target->pixels;
      if (frame.z) depths[run] = frame.z->pixels;
    }
    d3dSetRasterThreads(0);
    EXPECT_GT(counts[0][0] + counts[0][5], 0u) << "seed " << seed;
    EXPECT_EQ(counts[0], counts[1]) << "seed " << seed;
    EXPECT_EQ(pixels[0], pixels[1]) << "seed " << seed;
    EXPECT_EQ(depths[0], depths[1]) << "seed " << seed;
  }
}

// Through the device: a scene's triangles show from its end, or from a line, a count
// of the pixels, a z clear, a lock, a blit or a fill in it, as they would drawn one by
// one on one thread; and outside a scene they show at once.
TEST_F(D3D, SceneDrawsShowAtItsEndAsOnOneThread) {
  std::vector<uint8_t> pixels[2], locked[2];
  uint64_t counts[2][3];
  for (int run = 0; run < 2; run++) {
    d3dSetRasterThreads(run == 0 ? 1 : 6);
    Scene s(320, 240, kRgb565);
    s.set(D3DState::Cull, D3DCULL_NONE);
    auto some = [&](int from, int to) {
      for (int i = from; i < to; i++) {
        float x = float(i * 37 % 280), y = float(i * 53 % 200);
        quad(s, x, y, x + 40, y + 30, 0xFF000000u | uint32_t(i) * 0x10305u, float(i % 7) / 8);
      }
    };
    ASSERT_TRUE(d3dBeginScene(*s.dev));
    some(0, 40);
    counts[run][0] = d3dPixelsDrawn(*s.dev);
    EXPECT_GT(counts[run][0], 20000u);
    some(40, 80);
    D3DTLVertex strip[3] = {tl(1, 1, 0xFFFFFFFF), tl(300, 20, 0xFFFFFFFF), tl(20, 230, 0xFFFFFFFF)};
    ASSERT_TRUE(d3dDrawTL(*s.dev, D3DPrimitive::LineStrip, strip, 3));
    counts[run][1] = d3dPixelsDrawn(*s.dev);
    some(80, 100);
    // A lock of the target in the scene sees what was drawn before it; a blit onto
    // it lands between the triangles before and after.
    DDLock lk;
    ASSERT_EQ(ddLock(*s.target, &lk), DDResult::Ok);
    locked[run].assign(lk.bits, lk.bits + s.target->pixels.size());
    ddUnlock(*s.target);
    Rect from{10, 10, 50, 40}, to{100, 100, 140, 130}, filled{200, 150, 230, 170};
    ASSERT_TRUE(ddBlt(*s.target, &to, *s.target, &from, false));
    ASSERT_TRUE(ddFill(*s.target, &filled, 0x1234));
    some(100, 120);
    ASSERT_TRUE(d3dEndScene(*s.dev));
    pixels[run] = s.target->pixels;
    counts[run][2] = d3dPixelsDrawn(*s.dev);
    quad(s, 0, 0, 8, 8, 0xFFFFFFFF, 0);
    EXPECT_EQ(s.raw(2, 2), 0xFFFFu);
  }
  d3dSetRasterThreads(0);
  EXPECT_EQ(locked[0], locked[1]);
  EXPECT_EQ(pixels[0], pixels[1]);
  for (int k = 0; k < 3; k++) EXPECT_EQ(counts[0][k], counts[1][k]) << k;
}

// A scene's lit draws, queued with copies of their vertices, indices and view and taken
// to the screen by the threads that draw them, come out as on one thread: an indexed
// floor crossing the near plane and reaching far past the guard band, flat and smooth,
// textured and not, through two viewports, its vertices, indices and transforms changed
// after each draw.
TEST_F(D3D, LitSceneSharedMatchesOneThread) {
  constexpr int kGrid = 14;  // vertices a side
  std::vector<uint8_t> pixels[2], depths[2];
  uint64_t counts[2][2];
  uint32_t nearest[2] = {};
  for (int run = 0; run < 2; run++) {
    d3dSetRasterThreads(run == 0 ? 1 : 6);
    Scene s(320, 240, kRgb565);
    float proj[16];
    perspective(proj);
    d3dSetTransform(*s.dev, D3DTransform::Projection, proj);
    s.set(D3DState::Cull, D3DCULL_NONE);
    DDSurfaceRef t = texture(4, 4, kRgb555, {0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x1234, 0x4321, 0x2222, 0x5555,
                                             0x7FFF, 0x0000, 0x3C0F, 0x03FF, 0x7C1F, 0x1111, 0x6666, 0x0F0F});
    D3DTextureRef tex = d3dTexture(t);
    // A floor at y = -1 from z 0.3 (before the near plane at 1) to 40, x from -60 to 60
    // (past the guard band near the eye).
    std::vector<D3DLVertex> v;
    for (int j = 0; j < kGrid; j++)
      for (int i = 0; i < kGrid; i++) {
        float fx = float(i) / (kGrid - 1), fz = float(j) / (kGrid - 1);
        uint32_t c = 0xFF000000u | uint32_t(i * 18) << 16 | uint32_t(j * 18) << 8 | uint32_t((i + j) * 9);
        v.push_back({-60 + 120 * fx, -1, 0.3f + 40 * fz * fz, 0, c, 0, fx * 3, fz * 3});
      }
    std::vector<uint16_t> idx;
    // Column by column, so that every block of triangles holds some of the nearest.
    for (int i = 0; i + 1 < kGrid; i++)
      for (int j = 0; j + 1 < kGrid; j++) {
        uint16_t a = uint16_t(j * kGrid + i), b = uint16_t(a + 1), c = uint16_t(a + kGrid), d = uint16_t(c + 1);
        idx.insert(idx.end(), {a, c, b, b, c, d});
      }
    const D3DViewport whole{0, 0, 320, 240, -1, 1, 2, 2, 0, 1}, corner{200, 10, 110, 90, -1, 1, 2, 2, 0, 1};
    ASSERT_TRUE(d3dBeginScene(*s.dev));
    for (int k = 0; k < 8; k++) {
      float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      world[12] = float(k % 3) - 1, world[13] = -0.2f * float(k), world[4] = 0.05f * float(k);
      d3dSetTransform(*s.dev, D3DTransform::World, world);
      d3dSetViewport(*s.dev, k % 4 == 3 ? corner : whole);
      s.set(D3DState::Shade, k % 2 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
      d3dSetTexture(*s.dev, k % 3 == 1 ? nullptr : tex);
      if (k % 2) {
        ASSERT_TRUE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, v.data(), int(v.size()), idx.data(), int(idx.size())));
      } else {
        // Unindexed: the triangles' corners one after another.
        std::vector<D3DLVertex> corners;
        for (uint16_t i : idx) corners.push_back(v[i]);
        ASSERT_TRUE(d3dDrawLit(*s.dev, D3DPrimitive::TriangleList, corners.data(), int(corners.size())));
      }
      // Whatever the queue kept of the draw changes now.
      for (D3DLVertex& x : v) x.x += 0.37f, x.diffuse ^= 0x00305070u, x.u += 0.1f;
      std::rotate(idx.begin(), idx.begin() + 3, idx.end());
      for (uint8_t& b : t->pixels) b = uint8_t(b * 3 + 1);
      if (k == 4) counts[run][0] = d3dPixelsDrawn(*s.dev);
    }
    ASSERT_TRUE(d3dEndScene(*s.dev));
    counts[run][1] = d3dPixelsDrawn(*s.dev);
    pixels[run] = s.target->pixels;
    depths[run] = s.z->pixels;
    // Near the eye, below the viewport's middle: only the pieces clipping leaves of the
    // floor's nearest triangles reach it.
    nearest[run] = s.raw(40, 236);
  }
  d3dSetRasterThreads(0);
  EXPECT_NE(nearest[0], 0u);
  EXPECT_EQ(nearest[0], nearest[1]);
  EXPECT_GT(counts[0][0], 30000u);
  for (int k = 0; k < 2; k++) EXPECT_EQ(counts[0][k], counts[1][k]) << k;
  EXPECT_EQ(pixels[0], pixels[1]);
  EXPECT_EQ(depths[0], depths[1]);
}
