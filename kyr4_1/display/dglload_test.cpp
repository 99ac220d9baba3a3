// Pictures in surface slots: BMP images through both paths, sprite-data blocks, the
// colour key, fills and every draw kind, in the 16-bit layouts.
#include "kyr4_1/display/dglload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgltesting.h"
#include "tools/writers/imgwriter.h"

// Inside the namespace, so that its names hide the 2D game's DGL of the same names.
namespace kyr::dgl {

namespace {
using Bytes = std::vector<uint8_t>;

// Pixel values run as (x + 3 * y) % colors, so neighbouring rows differ and a flipped or shifted
// row shows up. Palette entry i is (i * 8, 255 - i, i * 4), cut to 8 bits, which lets the tests
// work out an expected colour from the index alone. colors must not exceed 256.
IndexedImage picture(int w, int h, int colors) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.pixels.push_back(uint8_t((x + 3 * y) % colors));
  for (int i = 0; i < colors; i++)
    img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(i * 8), uint8_t(255 - i), uint8_t(i * 4)});
  return img;
}

// An 8-bit channel in a mask, keeping its top bits.
uint32_t into(uint8_t c, uint32_t mask) { return ((uint32_t(c) << 24) >> __builtin_clz(mask)) & mask; }
// Expected pixel for a layout. Each channel's top bit is lined up with its mask's top bit and the
// low bits are cut off: 0xF8 under 0x07E0 gives 0xF8000000 >> 21 = 0x7C0. Masks must be non-zero,
// because __builtin_clz(0) is undefined.
uint16_t rgb(const plat::PixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(into(r, f.red) | into(g, f.green) | into(b, f.blue));
}

// The copy stays allocated until something frees it. DGLloadSurface takes over the block it is
// given, so a test must not free that one itself.
uint32_t toScript(const Bytes& b) {
  uint32_t a = SPCalloc(uint32_t(b.size()), "test block");
  std::memcpy(SPCptr(a, uint32_t(b.size())), b.data(), b.size());
  return a;
}

// A display part that draws cel of slot at (x, y).
std::vector<uint8_t> part(int slot, uint16_t cel, int32_t x, int32_t y, uint32_t flags = 0) {
  // Only flags, cel, slot and position are filled in; the remaining bytes of the 72 stay zero.
  std::vector<uint8_t> p(72, 0);
  std::memcpy(&p[4], &flags, 4);
  std::memcpy(&p[8], &cel, 2);
  uint16_t s = uint16_t(slot);
  std::memcpy(&p[10], &s, 2);
  // Positions are 16.16 fixed point. Multiplying also covers negative ones: -3 becomes -196608.
  int32_t fx = x * 65536, fy = y * 65536;
  std::memcpy(&p[16], &fx, 4);
  std::memcpy(&p[20], &fy, 4);
  return p;
}

// Source slot 40: 64 x 32, every pixel its own non-zero value except column 0 (black).
constexpr int kSrc = 40;
// Values run from 1 at (1, 0) to 2047 at (63, 31), so a drawn pixel names the source pixel it came
// from: 333 is (13, 5).
uint16_t srcPx(int x, int y) { return x == 0 ? 0 : uint16_t(x + 64 * y); }
// A failed ASSERT here leaves only this helper, not the calling test. The key set at the end is
// what makes column 0 transparent in the draws.
void makeSource() {
  ASSERT_EQ(DGLcreateSurface(kSrc, 64, 32, 0), 1);
  plat::DDSurface& s = *dglSlots[kSrc].surface;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) setPixel(s, x, y, srcPx(x, y));
  DGLsetDefaultColorKey(kSrc);
}

// Slot 1 must already hold a surface. The same number is the destination the tests pass to the
// draw callbacks.
plat::DDSurface& backBuffer() { return *dglSlots[1].surface; }
// Counts the pixels that differ from marker, so the caller first fills the back buffer with it.
// Source values end at 2047 (0x7FF) and silhouettes are 0, so neither is mistaken for 0x7777.
int drawn(uint16_t marker = 0x7777) {
  int n = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) n += pixel(backBuffer(), x, y) != marker;
  return n;
}
}  // namespace

TEST_P(DglDisplay, EightBitImagePalettizedKeepsIndexesAndTable) {
  IndexedImage img = picture(30, 5, 200);
  // The colour table follows the header, so the longer header moves both the table and the pixels.
  for (int header : {40, 124}) {
    SCOPED_TRACE(header);
    Bytes bmp = BMPwrite(img, 8, header);
    ASSERT_EQ(DGLloadBitmap(35, bmp.data(), uint32_t(bmp.size()), 0x900), 1);
    plat::DDSurface& s = *dglSlots[35].surface;
    ASSERT_TRUE(s.format.palettized);
    // One byte per pixel: 30 bytes are rounded up to 32.
    EXPECT_EQ(s.pitch, 32);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 30; x++) ASSERT_EQ(s.row(y)[x], img.pixels[size_t(y) * 30 + x]) << x << "," << y;
    // The table's bytes (blue, green, red, 0) as they are.
    plat::PaletteEntry e[1];
    plat::ddGetPaletteEntries(*s.palette, 7, 1, e);
    // Red and blue look swapped against picture() because a BMP table stores blue first and the
    // bytes are kept in file order. Entry 7 is (56, 248, 28) in the picture and reads back as (28,
    // 248, 56).
    EXPECT_EQ(e[0].red, 7 * 4);
    EXPECT_EQ(e[0].green, 255 - 7);
    EXPECT_EQ(e[0].blue, 7 * 8);
    EXPECT_TRUE(s.keyed);
  }
}

TEST_P(DglDisplay, ImagesConvertIntoTheSurfacesLayout) {
  const plat::PixelFormat& f = GetParam();
  struct Case {
    const char* name;
    Bytes bmp;
    int w;
  };
  // The odd widths force row padding: 5 pixels at 4 bits take 3 bytes padded to 4, and 9 pixels at
  // 1 bit spill into a second byte. The widths also differ per depth because the check below picks
  // the colour count by width.
  IndexedImage i8 = picture(7, 3, 256), i4 = picture(5, 3, 16), i1 = picture(9, 3, 2);
  std::vector<uint8_t> rgb24;
  std::vector<uint16_t> px16;
  for (int i = 0; i < 7 * 3; i++) {
    int x = i % 7, y = i / 7;
    // The same formula as picture()'s palette, so one expected colour serves the indexed and the
    // direct images alike.
    uint8_t c[3] = {uint8_t(((x + 3 * y) % 256) * 8), uint8_t(255 - (x + 3 * y) % 256),
                    uint8_t(((x + 3 * y) % 256) * 4)};
    rgb24.insert(rgb24.end(), c, c + 3);
    px16.push_back(uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3));
  }
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  Case cases[] = {
      {"8 bits", BMPwrite(i8, 8), 7},
      {"8 bits, 16 colours used", BMPwrite(picture(7, 3, 16), 8, 40, 16), 7},
      {"8 bits, long header", BMPwrite(i8, 8, 108), 7},
      {"4 bits", BMPwrite(i4, 4), 5},
      {"1 bit", BMPwrite(i1, 1), 9},
      {"24 bits", BMPwrite24(7, 3, rgb24), 7},
      {"24 bits, long header", BMPwrite24(7, 3, rgb24, 124), 7},
      {"16 bits, bit fields", BMPwrite16(7, 3, px16, m565), 7},
      {"16 bits, long header", BMPwrite16(7, 3, px16, m565, 56), 7},
  };
  // The names are more than labels: a leading "16 bits" and the text "16 colours" choose the
  // expected values below, so rewording them changes the check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(DGLloadBitmap(50, c.bmp.data(), uint32_t(c.bmp.size()), 0), 1);
    plat::DDSurface& s = *dglSlots[50].surface;
    ASSERT_EQ(s.width, c.w);
    EXPECT_EQ(s.format.red, f.red);
    int colors = c.w == 5 ? 16 : c.w == 9 ? 2 : std::string(c.name).find("16 colours") != std::string::npos ? 16 : 256;
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < c.w; x++) {
        // At 7 wide the sum reaches at most 6 + 3 * 2 = 12, so only the two-colour picture really
        // wraps.
        int v = (x + 3 * y) % colors;
        uint8_t r = uint8_t(v * 8), g = uint8_t(255 - v), b = uint8_t(v * 4);
        // 16-bit sources hold only their own top bits.
        if (std::string(c.name).find("16 bits") == 0)
          r = plat::ddChannel8(r >> 3, 0x1F), g = plat::ddChannel8(g >> 2, 0x3F), b = plat::ddChannel8(b >> 3, 0x1F);
        // A 16-bit source loses bits twice: first to 5-6-5 in the file, then, once widened to 8
        // bits, to the masks of the surface.
        ASSERT_EQ(pixel(s, x, y), rgb(f, r, g, b)) << x << "," << y;
      }
  }
}

TEST_P(DglDisplay, BadImagesAreRefusedBeforeAnythingIsMade) {
  // Four rows of 6 pixels, each padded to 8 bytes, make 32 bytes of pixels. Every case below
  // starts from a fresh copy of this image.
  Bytes good = BMPwrite(picture(6, 4, 256), 8);
  auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [](Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  // The extreme values probe the arithmetic as well as the limits: pixel offset 0xFFFFFFF0 plus 32
  // bytes of rows wraps to 0x10 in 32 bits and would then look as if it fits.
  std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
      {"not BM", [](Bytes& b) { b[1] = 'X'; }},
      {"width 0", [&](Bytes& b) { put32(b, 18, 0); }},
      {"height negative", [&](Bytes& b) { put32(b, 22, uint32_t(-4)); }},
      {"2 bits", [&](Bytes& b) { put16(b, 28, 2); }},
      {"257 colours", [&](Bytes& b) { put32(b, 46, 257); }},
      {"header past the end", [&](Bytes& b) { put32(b, 14, 0x7FFFFFF0); }},
      {"header too short", [&](Bytes& b) { put32(b, 14, 12); }},
      {"pixels past the end", [&](Bytes& b) { put32(b, 10, uint32_t(b.size() - 8)); }},
      {"pixel offset far out", [&](Bytes& b) { put32(b, 10, 0xFFFFFFF0); }},
      {"rows cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
      {"run-length packed", [&](Bytes& b) { put32(b, 30, 1); }},
      {"huge", [&](Bytes& b) { put32(b, 18, 0x7FFFFFFF), put32(b, 22, 0x7FFFFFFF); }},
      {"only a header", [](Bytes& b) { b.resize(20); }},
  };
  for (auto& [name, mutate] : cases) {
    SCOPED_TRACE(name);
    Bytes b = good;
    mutate(b);
    EXPECT_EQ(DGLloadBitmap(51, b.data(), uint32_t(b.size()), 0), 0);
    // Slot 51 has to stay empty through all the refusals, which is why the one load that succeeds
    // comes last.
    EXPECT_FALSE(dglSlots[51].surface);
  }
  // A 24-bit image has no indexes to keep, so asking for a palettized surface is refused.
  Bytes b24 = BMPwrite24(3, 3, std::vector<uint8_t>(27, 9));
  EXPECT_EQ(DGLloadBitmap(51, b24.data(), uint32_t(b24.size()), DGL_SURF_PALETTIZED), 0);
  EXPECT_FALSE(dglSlots[51].surface);
  // The file is well formed and small, a single row of 516 bytes, yet 4097 pixels are refused.
  Bytes big = BMPwrite(picture(4097, 1, 2), 1);
  EXPECT_EQ(DGLloadBitmap(51, big.data(), uint32_t(big.size()), 0), 0);
  // The image is the good one, so only the slot number can be the reason.
  EXPECT_EQ(DGLloadBitmap(128, good.data(), uint32_t(good.size()), 0), 0);
  // Masks as no editor writes them (all bits, gaps, none) still load.
  const uint32_t odd[3] = {0xFFFFFFFF, 0xFAFAFAFA, 0};
  Bytes m = BMPwrite16(3, 2, std::vector<uint16_t>(6, 0xFFFF), odd);
  EXPECT_EQ(DGLloadBitmap(51, m.data(), uint32_t(m.size()), 0), 1);
}

TEST_P(DglDisplay, DrawKindsCutTheirCels) {
  makeSource();
  // Tables in script space: rect and hotspot entries, the tiled pictures.
  int16_t rects[] = {4, 2, 6, 3, 10, 10, 5, 5};
  // Source x, y, width and height, then the hotspot. Drawn at (100, 100), the cel's corner lands
  // at (100 - 8, 100 - 16) = (92, 84).
  int16_t hot[] = {2, 1, 4, 4, 8, 16};
  // Three cells by two. The 9 equals the skip value passed below, so five cells of 16 pixels are
  // drawn, less the 4 black pixels of cell 0: 76.
  uint16_t cells[] = {0, 1, 2, 3, 9, 5};
  uint32_t cellsAt = toScript(Bytes((uint8_t*)cells, (uint8_t*)cells + sizeof cells));
  int16_t pic[4] = {3, 2, 0, 0};
  // The table's 32-bit address fills the last two shorts, so the cells must be in script space
  // before this entry is built.
  std::memcpy(&pic[2], &cellsAt, 4);
  uint32_t rectAt = toScript(Bytes((uint8_t*)rects, (uint8_t*)rects + sizeof rects));
  uint32_t hotAt = toScript(Bytes((uint8_t*)hot, (uint8_t*)hot + sizeof hot));
  uint32_t picAt = toScript(Bytes((uint8_t*)pic, (uint8_t*)pic + sizeof pic));
  // In the first grid case, cel 9 with 8 columns is column 1, row 1, so it starts at source (8,
  // 4). Destination (105, 101) lies (5, 1) into the cel and shows (13, 5).
  struct Case {
    const char* name;
    std::function<int()> set;
    uint16_t cel;
    int count;         // pixels drawn (column 0 of the source is black: keyed)
    int x, y, sx, sy;  // one destination pixel and the source pixel it shows
  } cases[] = {
      {"grid", [] { return DGLsetGridCells(kSrc, 8, 4, 8); }, 9, 8 * 4, 105, 101, 13, 5},
      {"grid col 0 keyed", [] { return DGLsetGridCells(kSrc, 8, 4, 8); }, 0, 7 * 4, 101, 100, 1, 0},
      {"grid no columns", [] { return DGLsetGridCells(kSrc, 8, 4, 0); }, 1, 0, 0, 0, 0, 0},
      {"grid cel width 0", [] { return DGLsetGridCells(kSrc, 0, 4, 8); }, 1, 0, 0, 0, 0, 0},
      {"tiled skip", [=] { return DGLsetTiledCells(kSrc, 4, 4, 16, 9, picAt); }, 0, 5 * 16 - 4, 106, 101, 6, 1},
      {"tiled no columns", [=] { return DGLsetTiledCells(kSrc, 4, 4, 0, 9, picAt); }, 0, 0, 0, 0, 0, 0},
      {"tiled table outside", [=] { return DGLsetTiledCells(kSrc, 4, 4, 16, 9, 0x100); }, 0, 0, 0, 0, 0, 0},
      {"rect", [=] { return DGLsetRectCells(kSrc, rectAt); }, 1, 25, 102, 103, 12, 13},
      {"rect past the table", [=] { return DGLsetRectCells(kSrc, rectAt); }, 2, 0, 0, 0, 0, 0},
      {"hotspot", [=] { return DGLsetHotspotCells(kSrc, hotAt); }, 0, 16, 92, 84, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Degenerate sizes and bad tables are still accepted here; they only show when drawing, as a
    // count of 0.
    ASSERT_EQ(c.set(), 1);
    plat::ddFill(backBuffer(), nullptr, 0x7777);
    auto p = part(kSrc, c.cel, 100, 100);
    int32_t out[4];
    // Drawing nothing still returns 1, since 0 is kept for a missing destination.
    EXPECT_EQ(dglSlots[kSrc].draw(p.data(), 1, out), 1);
    EXPECT_EQ(drawn(), c.count);
    if (c.count) {
      EXPECT_EQ(pixel(backBuffer(), c.x, c.y), srcPx(c.sx, c.sy));
    }
  }
  // The hotspot cel's top-left lands at the position minus the hotspot.
  EXPECT_EQ(pixel(backBuffer(), 91, 84), 0x7777);
  // The far corner of the 4 x 4 cel. This reads what the last case left on the back buffer, so
  // hotspot must stay last.
  EXPECT_EQ(pixel(backBuffer(), 95, 87), srcPx(5, 4));
}

TEST_P(DglDisplay, CelsClipAtTheDestinationAndDrawSilhouettes) {
  makeSource();
  ASSERT_EQ(DGLsetGridCells(kSrc, 16, 8, 4), 1);
  plat::ddFill(backBuffer(), nullptr, 0x7777);
  // Ten columns remain before the right edge at 640 and three of the eight rows lie above the top,
  // leaving 10 * 5 pixels. The first visible one is source (16, 3).
  auto p = part(kSrc, 1, 630, -3);
  int32_t out[4];
  dglSlots[kSrc].draw(p.data(), 1, out);
  // The out rectangle reports the position before clipping.
  EXPECT_EQ(out[0], 630);
  EXPECT_EQ(out[1], -3);
  EXPECT_EQ(drawn(), 10 * 5);
  EXPECT_EQ(pixel(backBuffer(), 630, 0), srcPx(16, 3));
  plat::ddFill(backBuffer(), nullptr, 0x7777);
  auto sil = part(kSrc, 0, 10, 10, kSilhouette);
  dglSlots[kSrc].draw(sil.data(), 1, out);
  EXPECT_EQ(drawn(), 15 * 8);
  EXPECT_EQ(pixel(backBuffer(), 11, 10), 0);
  EXPECT_EQ(pixel(backBuffer(), 10, 10), 0x7777);  // black source pixels stay transparent
  // 0x17/33's cel function draws onto the back buffer.
  plat::ddFill(backBuffer(), nullptr, 0x7777);
  auto other = part(kSrc, 0, 0, 0);
  // The cel argument wins over the 0 in the part: cel 2 starts at source column 32.
  DGLcelFunction(kSrc, other.data(), 2);
  EXPECT_EQ(pixel(backBuffer(), 1, 0), srcPx(33, 0));
}

TEST_P(DglDisplay, TextureDestinationsNeedTheTextureSlots) {
  makeSource();
  ASSERT_EQ(DGLsetGridCells(kSrc, 8, 8, 8), 1);
  auto p = part(kSrc, 0, 0, 0);
  int32_t out[4];
  // Destinations from 0x8000 name textures. Until the texture functions are set, number 3 does not
  // exist.
  EXPECT_EQ(dglSlots[kSrc].draw(p.data(), 0x8000 + 3, out), 0);
  // Static, so that the lambdas below can use them without captures.
  static plat::DDSurfaceRef tex;
  static int uploaded;
  tex = plat::ddCreateSurface(16, 16, plat::SCAPS_TEXTURE, &plat::kArgb1555);
  // Statics outlive one parameter's run, so the 3 from an earlier layout must be cleared.
  uploaded = -1;
  DGLsetTextureSurfaces({[](int n) { return n == 3 ? tex : nullptr; }, [](int n) { uploaded = n; }});
  EXPECT_EQ(dglSlots[kSrc].draw(p.data(), 0x8000 + 3, out), 1);
  EXPECT_EQ(uploaded, 3);
  // Pixel (1, 0) is opaque, (0, 0) is keyed out and (8, 0) lies just past the 8-pixel cel.
  EXPECT_NE(pixel(*tex, 1, 0), 0);
  EXPECT_EQ(pixel(*tex, 0, 0), 0);
  EXPECT_EQ(pixel(*tex, 8, 0), 0);
  // Later tests must not find these functions still set, and the static reference would otherwise
  // hold the surface until exit.
  DGLsetTextureSurfaces({});
  tex.reset();
}

TEST_P(DglDisplay, SurfaceInfoNeedsASurfaceAndFillsStayInside) {
  uint32_t args[3] = {8, 8, 2};
  EXPECT_EQ(DGLsetSurfaceInfo(60, 1, args, 3), 0);
  EXPECT_EQ(DGLsetSurfaceInfo(200, 1, args, 3), 0);
  ASSERT_EQ(DGLcreateSurface(60, 10, 10, 0), 1);
  EXPECT_EQ(DGLsetSurfaceInfo(60, 1, args, 3), 1);
  EXPECT_EQ(dglSlots[60].drawKind, DGL_DRAW_GRID);
  // An unknown kind still returns 1 but leaves the slot's draw kind as it was.
  EXPECT_EQ(DGLsetSurfaceInfo(60, 9, args, 3), 1);
  EXPECT_EQ(dglSlots[60].drawKind, DGL_DRAW_GRID);
  EXPECT_EQ(DGLsetSurfaceInfo(60, 0, args, 0), 1);
  EXPECT_EQ(dglSlots[60].drawKind, DGL_DRAW_NONE);
  EXPECT_TRUE(dglSlots[60].draw);  // the previous callback stays
  // Covers x 2 to 5 and y 3 to 7, so (5, 7) is the last pixel inside and (6, 7) the first outside.
  int32_t r[4] = {2, 3, 4, 5};
  EXPECT_EQ(DGLfill(60, r, 0x1234), 1);
  EXPECT_EQ(pixel(*dglSlots[60].surface, 5, 7), 0x1234);
  EXPECT_EQ(pixel(*dglSlots[60].surface, 6, 7), 0);
  // 8 + 4 runs past the 10-pixel edge, and the fill reports 0.
  int32_t out[4] = {8, 8, 4, 4};
  EXPECT_EQ(DGLfill(60, out, 1), 0);
  EXPECT_EQ(DGLfill(60, nullptr, 9), 1);
  EXPECT_EQ(pixel(*dglSlots[60].surface, 9, 9), 9);
}

TEST_P(DglDisplay, PathsRotateColoursAlongClosedStrokes) {
  // Path 0: a closed square of four pixels; path 1: a stroke leaving the right edge.
  Bytes blk =
      SPRwrite(4, 4, {{{0, 0, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}}}, {{2, 0, {{1, 0}, {1, 0}}}, {0, 2, {{1, 0}}}}});
  uint32_t a = toScript(blk);
  ASSERT_EQ(DGLloadSurface(70, a), 1);
  // The slot's width comes from the block, not from the surface.
  EXPECT_EQ(dglSlots[70].width, 4);
  EXPECT_EQ(dglSlots[70].surface->width, 8);  // a placeholder
  ASSERT_EQ(DGLsetRleCells(70, a), 1);
  plat::DDSurface& b = backBuffer();
  plat::ddFill(b, nullptr, 0);
  // Each point of the stroke takes the colour of the next one, so 1, 2, 3, 4 clockwise become 2,
  // 3, 4, 1. The last point needs the first one's old colour, after that pixel has already been
  // overwritten.
  setPixel(b, 10, 10, 1), setPixel(b, 11, 10, 2), setPixel(b, 11, 11, 3), setPixel(b, 10, 11, 4);
  auto p = part(70, 0, 10, 10);
  int32_t out[4];
  dglSlots[70].draw(p.data(), 1, out);
  EXPECT_EQ(pixel(b, 10, 10), 2);
  EXPECT_EQ(pixel(b, 11, 10), 3);
  EXPECT_EQ(pixel(b, 11, 11), 4);
  EXPECT_EQ(pixel(b, 10, 11), 1);
  setPixel(b, 638, 0, 5), setPixel(b, 639, 0, 6);
  setPixel(b, 636, 2, 7), setPixel(b, 637, 2, 8);
  // Placed at x 636, the first stroke runs 638, 639, 640. Column 640 is off the surface, so 639
  // has no colour to take and turns 0.
  auto q = part(70, 1, 636, 0);
  dglSlots[70].draw(q.data(), 1, out);
  EXPECT_EQ(pixel(b, 638, 0), 6);
  EXPECT_EQ(pixel(b, 639, 0), 0);  // its next point lies outside
  EXPECT_EQ(pixel(b, 636, 2), 8);
  // Past the paths, nothing.
  auto r = part(70, 2, 0, 0);
  // A cel number past the last path is no error.
  EXPECT_EQ(dglSlots[70].draw(r.data(), 1, out), 1);
  // Kind 6 on a slot without a block draws nothing.
  ASSERT_EQ(DGLcreateSurface(71, 8, 8, 0), 1);
  ASSERT_EQ(DGLsetRleCells(71, a), 1);
  // Had path 0 run here, (0, 0) would have taken the 8 from its neighbour. Block a belongs to slot
  // 70, and naming it does not give it to slot 71.
  setPixel(b, 0, 0, 9), setPixel(b, 1, 0, 8);
  auto s = part(71, 0, 0, 0);
  dglSlots[71].draw(s.data(), 1, out);
  EXPECT_EQ(pixel(b, 0, 0), 9);
}

TEST_P(DglDisplay, SpriteBlocksBelongToTheirSlotAndBadOnesAreRefused) {
  Bytes good = SPRwrite(4, 4, {{{0, 0, {{1, 0}}}}});
  // Reloaded and released: each block is freed once.
  uint32_t a = toScript(good), b = toScript(good);
  ASSERT_EQ(DGLloadSurface(72, a), 1);
  ASSERT_EQ(DGLloadSurface(72, b), 1);
  // SPCpeek gives null once the block is freed, which is how these tests follow ownership.
  EXPECT_EQ(SPCpeek(a, 1), nullptr);
  EXPECT_NE(SPCpeek(b, 1), nullptr);
  EXPECT_EQ(DGLreleaseSurface(72), 1);
  EXPECT_EQ(SPCpeek(b, 1), nullptr);
  // A second release also returns 1 and must not free the block again.
  EXPECT_EQ(DGLreleaseSurface(72), 1);
  // A bitmap loaded over a block frees it too.
  uint32_t c = toScript(good);
  ASSERT_EQ(DGLloadSurface(72, c), 1);
  Bytes bmp = BMPwrite(picture(2, 2, 4), 8);
  ASSERT_EQ(DGLloadBitmap(72, bmp.data(), uint32_t(bmp.size()), 0), 1);
  EXPECT_EQ(SPCpeek(c, 1), nullptr);

  auto put32 = [](Bytes& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); };
  std::vector<std::pair<const char*, std::function<void(Bytes&)>>> bad = {
      {"table without its end", [](Bytes& v) { v.resize(12); }},
      {"offset past the block", [&](Bytes& v) { put32(v, 8, uint32_t(v.size() + 4)); }},
      {"offset far out", [&](Bytes& v) { put32(v, 8, 0xFFFFFFFE); }},
      {"stroke without its end", [](Bytes& v) { v.resize(v.size() - 4); }},
      {"path without its end", [](Bytes& v) { v.resize(v.size() - 2); }},
      {"too short", [](Bytes& v) { v.resize(6); }},
  };
  for (auto& [name, mutate] : bad) {
    SCOPED_TRACE(name);
    Bytes v = good;
    mutate(v);
    // The block is allocated at the shortened size, so reading past the cut would leave the block.
    uint32_t at = toScript(v);
    EXPECT_EQ(DGLloadSurface(73, at), 0);
    EXPECT_FALSE(dglSlots[73].surface);
    // Refusal frees the block too, so a caller must not use or free the address after a failed
    // load.
    EXPECT_EQ(SPCpeek(at, 1), nullptr);
  }
  EXPECT_EQ(DGLloadSurface(73, 0x1234), 0);
}

TEST_P(DglDisplay, EngineCallsReachTheDisplayOnceRegistered) {
  DGLregister();
  Bytes good = SPRwrite(4, 4, {{{0, 0, {{1, 0}}}}});
  uint32_t a = toScript(good);
  // The kyr:: prefix matters: without it the name would find this namespace's own function and
  // bypass the registration being tested.
  ASSERT_EQ(kyr::DGLloadSurface(74, a), 1);
  EXPECT_EQ(kyr::DGLsurfaceWidth(74), 4);
  Bytes bmp = BMPwrite(picture(12, 2, 4), 8);
  ASSERT_EQ(kyr::DGLloadBitmap(75, bmp.data(), uint32_t(bmp.size()), 0x800), 1);
  // Flag 0x800 has to survive the trip through the engine call to give a system-memory surface.
  EXPECT_TRUE(dglSlots[75].surface->caps & plat::SCAPS_SYSTEMMEMORY);
  uint32_t args[3] = {4, 2, 3};
  EXPECT_EQ(kyr::DGLsetSurfaceInfo(75, 1, args, 3), 1);
  kyr::DGLsetColorKey(75);
  EXPECT_TRUE(dglSlots[75].surface->keyed);
  // A script's release-all frees the blocks the file instructions made.
  kyr::DGLreleaseSurface(-1);
  EXPECT_EQ(SPCpeek(a, 1), nullptr);
  EXPECT_EQ(kyr::DGLsurfaceWidth(75), 0);
  // Puts back an empty display, so that later tests do not reach these functions through the
  // engine.
  kyr::KYRsetDisplay({});
}

}  // namespace kyr::dgl
