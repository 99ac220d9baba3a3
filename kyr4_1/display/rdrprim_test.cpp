// The primitive kinds: sprites by anchor and cel format on the full viewport and a
// smaller one, projected sprites, screen rectangles, world quads facing the camera and
// the world, mirrored and two-sided quads, the batch's flush rules, polygons, ribbons
// and the kinds that draw nothing.
#include "kyr4_1/display/rdrprim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kyr4_1/display/rdrtesting.h"
#include "platform/goldentest.h"

using namespace kyr::rdr;

namespace {

struct Box {
  int x0, y0, x1, y1;  // exclusive ends; all 0 when nothing is drawn
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << b.x0 << "," << b.y0 << "-" << b.x1 << "," << b.y1;
}

// Red, green over blue, white: the quadrants of a 16 x 16 texture.
uint32_t quadrants(int x, int y) { return y < 8 ? (x < 8 ? 0xFF0000 : 0x00FF00) : (x < 8 ? 0x0000FF : 0xFFFFFF); }

class RdrPrim : public RdrPass {
 protected:
  Box drawn() const {
    Box b{640, 480, 0, 0};
    plat::DDSurface& s = *back();
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (s.row(y)[2 * x] | s.row(y)[2 * x + 1]) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
    return b.x1 ? b : Box{0, 0, 0, 0};
  }
  void frame() {
    plat::ddFill(*back(), nullptr, 0);
    loggedDraws().clear();
    ASSERT_EQ(RDRdrawFrame(), 1);
    RDRclearList();
  }
  // Slot 1 the quadrant texture with one 8-byte cel, one 12-byte cel (hotspot 4, 2)
  // in slot 2, one coordinate cel in slot 3 (the texture's top-left quarter).
  void textures() {
    texture(1, 16, 16, quadrants);
    texture(2, 16, 16, quadrants);
    texture(3, 16, 16, quadrants);
    std::vector<uint8_t> a, b, c, neg;
    put16(a, {0, 0, 16, 16, 16, 0, -16, 16});
    cels(1, a);
    put16(b, {0, 0, 16, 16, 4, 2});
    cels(2, b);
    putF(c, {0, 0, 0.5f, 0.5f});
    cels(3, c);
  }
};

}  // namespace

TEST_F(RdrPrim, ScreenSpritesByAnchor) {
  start();
  struct Case {
    uint32_t anchor;
    Box box;
  } cases[] = {{0x000, {84, 42, 117, 59}},   {0x020, {100, 50, 133, 67}}, {0x040, {68, 50, 100, 67}},
               {0x060, {100, 34, 133, 50}},  {0x080, {68, 34, 100, 50}},  {0x0A0, {84, 50, 117, 67}},
               {0x0C0, {68, 42, 100, 59}},   {0x0E0, {84, 34, 117, 50}},  {0x100, {100, 42, 133, 59}},
               {0x120, {84, 42, 117, 59}},   {0x1E0, {84, 42, 117, 59}}};
  // The extra thousandth of a pixel on each side reaches the pixel centres past the
  // sprite's width and height (33 x 17 pixels from the top-left), each drawn once.
  for (const Case& c : cases) {
    record(2 | c.anchor | RF_TINT, {100, 50, 0.5f}, {32, 16, 0});
    frame();
    EXPECT_EQ(drawn(), c.box) << std::hex << c.anchor;
    int n = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) n += (back()->row(y)[2 * x] | back()->row(y)[2 * x + 1]) != 0;
    EXPECT_EQ(n, (c.box.x1 - c.box.x0) * (c.box.y1 - c.box.y0)) << std::hex << c.anchor;
  }
  // A negative size mirrors instead of vanishing; turned away by its angles it is culled.
  record(2 | 0x20, {100, 50, 0.5f}, {-32, 16, 0});
  frame();
  EXPECT_EQ(drawn(), (Box{69, 50, 100, 67}));
  record(2 | 0x20, {100, 50, 0.5f}, {32, 16, 0})->rot[1] = 3.14159265f;
  frame();
  EXPECT_EQ(drawn(), (Box{0, 0, 0, 0}));
  record(2 | 0x20, {100, 50, 0.5f}, {32, 16, 0})->rot[2] = 3.14159265f;
  frame();
  EXPECT_EQ(drawn(), (Box{68, 34, 100, 50}));
  // A smaller viewport scales and moves sprites; the thousandth still reaches past.
  ASSERT_EQ(RDRinitViewport(0, 0, 0.5f, 0.5f, 5000), 1);
  record(2 | 0x20, {100, 50, 0.5f}, {32, 16, 0});
  frame();
  EXPECT_EQ(drawn(), (Box{50, 25, 67, 34}));
}

TEST_F(RdrPrim, CelFormatsOfTheSpriteKinds) {
  start();
  textures();
  uint32_t T = RF_TEXTURED;
  struct Case {
    uint32_t flags;
    int slot, cel;
    float sx, sy;
    Box box;
    uint32_t topLeft;  // the colour inside the box's top-left corner
  } cases[] = {
      {12 | T, 1, 0, 1, 1, {300, 200, 316, 216}, 0xFF0000},
      {12 | T, 1, 1, 1, 1, {284, 200, 300, 216}, 0xFF0000},    // cel width -16: extends left
      {12 | T, 1, 0, -1, 1, {284, 200, 300, 216}, 0x00FF00},   // size -1: mirrored image
      {12 | T, 1, 0, 1, -1, {300, 184, 316, 200}, 0x0000FF},
      {12 | T, 1, 0, -1, -1, {284, 184, 300, 200}, 0xFFFFFF},  // turned half round
      {13 | T, 2, 0, 1, 1, {296, 198, 312, 214}, 0xFF0000},    // hotspot 4, 2
      {13 | T, 2, 0, 2, 1, {292, 198, 324, 214}, 0xFF0000},
      {1 | T, 3, 0, 1, 1, {296, 196, 305, 205}, 0xFF0000},     // 16 x 0.5 texels, centred
      {1 | 0x20 | T, 3, 0, 3, 2, {300, 200, 325, 217}, 0xFF0000},
      {12, 1, 0, 5, 5, {300, 200, 301, 201}, 0xFFFFFF},        // untextured: one pixel
  };
  for (const Case& c : cases) {
    RenderRecord* r = record(c.flags, {300, 200, 0.5f}, {c.sx, c.sy, 0});
    r->texture = uint16_t(c.slot), r->cel = uint16_t(c.cel);
    frame();
    Box b = drawn();
    EXPECT_EQ(b, c.box) << (c.flags & 31) << " " << c.cel << " " << c.sx << " " << c.sy;
    // Pixels sample at their top-left corner: a mirrored edge column samples u = 1.
    if (b.x1) {
      EXPECT_EQ(rgb(b.x0 + (b.x1 > b.x0 + 1), b.y0 + (b.y1 > b.y0 + 1)), c.topLeft)
          << (c.flags & 31) << " " << c.sx << " " << c.sy;
    }
  }
  // Nothing without a texture or a resolving entry: slot 0, an empty slot, 128 and
  // above, a cel past its table.
  for (int slot : {0, 9, 128, 300}) {
    RenderRecord* r = record(12 | T, {300, 200, 0.5f});
    r->texture = uint16_t(slot);
    frame();
    EXPECT_EQ(drawn(), (Box{0, 0, 0, 0})) << slot;
  }
  RenderRecord* r = record(12 | T, {300, 200, 0.5f});
  r->texture = 1, r->cel = 5000;
  frame();
  EXPECT_EQ(drawn(), (Box{0, 0, 0, 0}));
  // Explicit coordinates: the table's corners as they are; without a table all (0, 0).
  uint32_t table = SPCalloc(64, "coords");
  float uv[8] = {0.5f, 0.5f, 1, 0.5f, 0.5f, 1, 1, 1};
  std::memcpy(SPCptr(table, 32), uv, 32);
  kyr::tex::texSlots[1].coordTable = table;
  r = record(12 | T | RF_COORDS, {300, 200, 0.5f});
  r->texture = 1;
  frame();
  EXPECT_EQ(rgb(300, 200), 0xFFFFFFu);
  kyr::tex::texSlots[1].coordTable = 0;
  r = record(12 | T | RF_COORDS, {300, 200, 0.5f});
  r->texture = 1;
  frame();
  EXPECT_EQ(rgb(310, 210), 0xFF0000u);
}

TEST_F(RdrPrim, ProjectedSpritesAndScreenRectangles) {
  start();
  textures();
  // fov 0.5: a camera point (x, y, z) lands at 320 + 640 x / z, 240 - 640 y / z.
  RDRsetView({1, 1, 0}, {0, 0, 0});
  RenderRecord* r = record(17 | RF_TEXTURED, {2, 1.5f, 10});
  r->texture = 1, r->size[2] = 0.5f, r->offX = 4, r->offY = -2;
  frame();
  EXPECT_EQ(drawn(), (Box{388, 206, 404, 222}));
  r = record(18 | RF_TEXTURED, {1, 1, 10});
  r->texture = 2, r->size[2] = 0.5f;
  frame();
  EXPECT_EQ(drawn(), (Box{316, 238, 332, 254}));
  // Kind 3: corner offsets times the size factors; opposite signs mirror.
  for (float sx : {1.0f, -1.0f}) {
    r = record(3, {100, 100, 0.5f}, {sx, 2, 0});
    float corners[8] = {0, 0, 10, 0, 0, 5, 10, 5};
    for (int i = 0; i < 4; i++) RDRsetFloatAt(*r, 72 + 12 * i, corners[2 * i]), RDRsetFloatAt(*r, 76 + 12 * i, corners[2 * i + 1]);
    frame();
    EXPECT_EQ(drawn(), sx > 0 ? (Box{100, 100, 110, 110}) : (Box{90, 100, 100, 110}));
  }
  // A far kind-3 record is drawn by the far pass too.
  r = record(3, {100, 100, 0.95f}, {1, 1, 0});
  for (int i = 0; i < 4; i++) RDRsetFloatAt(*r, 72 + 12 * i, float(i & 1) * 4), RDRsetFloatAt(*r, 76 + 12 * i, float(i / 2) * 4);
  frame();
  EXPECT_EQ(drawn(), (Box{100, 100, 104, 104}));
}

TEST_F(RdrPrim, WorldQuadsFaceTheCameraOrTheWorld) {
  start();
  // Camera at the origin looking along +z: a 2 x 2 quad 10 ahead spans 128 pixels.
  record(8, {0, 0, 10}, {2, 2, 1});
  frame();
  EXPECT_EQ(drawn(), (Box{256, 176, 384, 304}));
  // Turned about Y: the camera-facing kind 5 keeps its square, the world's kind 8 is seen
  // at a slant.
  float a = 0.6f;
  RDRsetView({0, 0, 0}, {0, a, 0});
  kyr::mtx::Vec3 f{10 * std::sin(a), 0, 10 * std::cos(a)};
  record(5, {f.x, f.y, f.z}, {2, 2, 1});
  frame();
  Box facing = drawn();
  EXPECT_NEAR(facing.x1 - facing.x0, 128, 1);
  EXPECT_NEAR(facing.y1 - facing.y0, 128, 1);
  record(8, {f.x, f.y, f.z}, {2, 2, 1});
  frame();
  Box world = drawn();
  EXPECT_LT(world.x1 - world.x0, 120);
  // Mirrored (a negative size) or not, a world quad shows its front only, unless
  // two-sided: 6 vertices, 12 with the second side.
  struct Case {
    float sx;
    bool twoSided, behind;
    Box box;
    int verts;
  } cases[] = {{2, false, false, {256, 176, 384, 304}, 6},  {-2, false, false, {256, 176, 384, 304}, 6},
               {2, false, true, {0, 0, 0, 0}, 6},           {-2, false, true, {0, 0, 0, 0}, 6},
               {2, true, true, {256, 176, 384, 304}, 12},   {-2, true, true, {256, 176, 384, 304}, 12},
               {-2, true, false, {256, 176, 384, 304}, 12}};
  for (const Case& c : cases) {
    if (c.behind)
      RDRsetView({0, 0, 20}, {0, 3.14159265f, 0});
    else
      RDRsetView({0, 0, 0}, {0, 0, 0});
    record(8 | (c.twoSided ? RF_TWO_SIDED : 0), {0, 0, 10}, {c.sx, 2, 1});
    frame();
    EXPECT_EQ(drawn(), c.box) << c.sx << c.twoSided << c.behind;
    ASSERT_EQ(loggedDraws().size(), 1u);
    EXPECT_EQ(loggedDraws()[0].verts, c.verts);
  }
}

TEST_F(RdrPrim, WorldQuadsOfCels) {
  start();
  textures();
  // 16 x 16 texels at 48 a unit: 1/3 unit, 10 ahead: 64 x 1/3 = 21.3 pixels.
  struct Case {
    uint32_t kind;
    int slot;
    float sx;
    Box box;
    uint32_t topLeft;
  } cases[] = {{20, 1, 1, {320, 240, 342, 262}, 0xFF0000},  {20, 1, -1, {299, 240, 320, 262}, 0x00FF00},
               {21, 2, 1, {315, 238, 336, 259}, 0xFF0000},  {14, 1, 1, {320, 240, 342, 262}, 0xFF0000}};
  for (const Case& c : cases) {
    RenderRecord* r = record(c.kind | RF_TEXTURED, {0, 0, 10}, {c.sx, 1, 1});
    r->texture = uint16_t(c.slot);
    frame();
    Box b = drawn();
    EXPECT_EQ(b, c.box) << c.kind << " " << c.sx;
    if (b.x1) {
      EXPECT_EQ(rgb(b.x0, b.y0), c.topLeft) << c.kind;
    }
  }
}

TEST_F(RdrPrim, BatchGathersQuadsOfOneState) {
  start();
  textures();
  auto quad = [&](uint32_t flags, int slot) {
    RenderRecord* r = record(8 | flags, {0, 0, 10}, {0.5f, 0.5f, 1});
    r->texture = uint16_t(slot);
    return r;
  };
  uint32_t T = RF_TEXTURED;
  quad(T, 1), quad(T, 1), quad(T, 2);       // two in one call, the third flushes
  quad(T | RF_TWO_SIDED, 2);                // the same key: joins, 12 vertices
  quad(T | RF_BLEND, 2);                    // another key
  record(2, {10, 10, 0.5f}, {4, 4, 0});     // a sprite flushes the batch
  quad(T, 2);
  quad(T | RF_BACKFACE, 1)->offX = 2;       // a back quad of slot 2's cel 0
  frame();
  std::vector<std::pair<int, int>> calls;   // slot, vertices, by depth order of the queue
  int total = 0;
  for (const LoggedDraw& d : loggedDraws()) total += d.verts;
  for (const LoggedDraw& d : loggedDraws()) calls.push_back({d.slot, d.verts});
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(total, 12 + 18 + 6 + 6 + 6 + 6 + 6);
  std::vector<int> verts;
  for (auto& c : calls) verts.push_back(c.second);
  std::sort(verts.begin(), verts.end());
  EXPECT_EQ(verts, (std::vector<int>{6, 6, 6, 6, 6, 12, 18}));
  // More than 1000 vertices of one state are cut into calls below the limit.
  for (int i = 0; i < 200; i++) quad(T, 1);
  frame();
  ASSERT_EQ(loggedDraws().size(), 2u);
  EXPECT_EQ(loggedDraws()[0].verts + loggedDraws()[1].verts, 1200);
  EXPECT_LE(std::max(loggedDraws()[0].verts, loggedDraws()[1].verts), 1000);
}

TEST_F(RdrPrim, KindsThatDrawNothingAndPolygons) {
  start();
  for (uint32_t kind : {4u, 6u, 10u, 11u, 19u, 0u, 31u}) record(kind | RF_TINT, {100, 100, 0.5f}, {8, 8, 8});
  frame();
  EXPECT_TRUE(loggedDraws().empty());
  // Polygons: corners in camera space; a triangle 3 (two-sided 6), a quad 6 (12); a line at once.
  struct Case {
    uint32_t flags;
    const char* sweep;
    int verts;
  } cases[] = {{7 | RF_SHAPE_TRIANGLE, "opaque", 3}, {9 | RF_SHAPE_TRIANGLE | RF_TWO_SIDED, "opaque", 6},
               {7, "opaque", 6}, {9 | RF_TWO_SIDED, "opaque", 12}, {7 | RF_SHAPE_LINE, "line", 2}};
  for (const Case& c : cases) {
    RenderRecord* r = record(c.flags);
    float corners[12] = {-1, 1, 10, 1, 1, 10, -1, -1, 10, 1, -1, 10};
    for (int i = 0; i < 12; i++) RDRsetFloatAt(*r, 72 + 4 * i, corners[i]);
    frame();
    ASSERT_EQ(loggedDraws().size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(loggedDraws()[0].sweep, c.sweep);
    EXPECT_EQ(loggedDraws()[0].verts, c.verts);
  }
  EXPECT_EQ(drawn(), (Box{256, 176, 384, 177}));
}

// ---- ribbons ------------------------------------------------------------------

namespace {

struct Chain {
  uint32_t base;
  RenderRecord* at(int i) const { return reinterpret_cast<RenderRecord*>(SPCptr(base + 120 * uint32_t(i), 120)); }
  uint32_t addr(int i) const { return base + 120 * uint32_t(i); }
};

// Nodes of the given types along +x, 10 ahead, linked both ways; the head is textured
// when slot is not 0.
Chain chain(std::initializer_list<uint32_t> types, int slot = 0) {
  Chain c{SPCalloc(120 * uint32_t(types.size()), "ribbon")};
  int i = 0, n = int(types.size());
  for (uint32_t t : types) {
    RenderRecord* r = c.at(i);
    r->flags = 16 | RF_TINT | (slot ? RF_TEXTURED : 0);
    r->texture = uint16_t(slot);
    RDRsetWordAt(*r, 12, t);
    r->pos[0] = float(i) * 2 - 2, r->pos[1] = float(i % 2), r->pos[2] = 10;
    r->size[0] = 0.5f;
    for (uint32_t& col : r->color) col = 0xFF80FF80;
    RDRsetWordAt(*r, 72, i ? c.addr(i - 1) : 0);
    RDRsetWordAt(*r, 76, i + 1 < n ? c.addr(i + 1) : 0);
    i++;
  }
  return c;
}

}  // namespace

TEST_F(RdrPrim, RibbonsAlongTheirNodes) {
  start();
  struct Case {
    std::initializer_list<uint32_t> types;
    int verts;
  } cases[] = {{{1, 4, 4}, 36}, {{1, 2, 4}, 42}, {{1}, 24}, {{1, 4}, 24}, {{2, 4}, 12}, {{4, 4, 4}, 24},
               {{1, 3, 4}, 24}};
  for (const Case& c : cases) {
    Chain ch = chain(c.types);
    ASSERT_EQ(RDRaddRecord(ch.at(0)), 1);
    frame();
    int verts = loggedDraws().empty() ? 0 : loggedDraws()[0].verts;
    EXPECT_EQ(verts, c.verts) << c.types.size() << " " << *c.types.begin();
  }
  // What the nodes are given: camera position, k = 0.5 / z, w = half-width x cos(fov/2),
  // and the direction; the head takes the first node's direction.
  Chain ch = chain({1, 4, 4});
  RDRaddRecord(ch.at(0));
  frame();
  const RenderRecord& mid = *ch.at(1);
  EXPECT_FLOAT_EQ(RDRfloatAt(mid, 32), 0);
  EXPECT_FLOAT_EQ(RDRfloatAt(mid, 40), 10);
  EXPECT_FLOAT_EQ(RDRfloatAt(mid, 44), 0.05f);
  EXPECT_FLOAT_EQ(RDRfloatAt(mid, 48), 0.5f * std::cos(std::atan(0.5f)));
  EXPECT_FLOAT_EQ(RDRfloatAt(mid, 52), std::atan2(0.05f, 0.1f));
  EXPECT_FLOAT_EQ(RDRfloatAt(*ch.at(0), 52), RDRfloatAt(mid, 52));
  EXPECT_FLOAT_EQ(RDRfloatAt(*ch.at(2), 52), std::atan2(-0.05f, 0.1f));
  // A link that does not resolve ends the chain; a looping chain ends after 1024 nodes
  // with the vertices the block holds.
  ch = chain({1, 4, 4});
  RDRsetWordAt(*ch.at(1), 76, 0x0BAD0000);
  RDRaddRecord(ch.at(0));
  frame();
  ASSERT_EQ(loggedDraws().size(), 1u);
  EXPECT_EQ(loggedDraws()[0].verts, 24);
  ch = chain({1, 4});
  RDRsetWordAt(*ch.at(1), 76, ch.addr(0));
  RDRaddRecord(ch.at(0));
  frame();
  ASSERT_EQ(loggedDraws().size(), 1u);
  EXPECT_EQ(loggedDraws()[0].verts, 1020);
  // A textured head needs its texture.
  ch = chain({1, 4}, 7);
  RDRaddRecord(ch.at(0));
  frame();
  EXPECT_TRUE(loggedDraws().empty());
}

// ---- golden images ---------------------------------------------------------------

namespace {

uint32_t rings(int x, int y) {
  int d = std::max(std::abs(2 * x - 31), std::abs(2 * y - 31)) / 8;
  const uint32_t c[4] = {0xFFFFFF, 0xFF8000, 0x0080FF, 0x000000};  // black: the colour key
  return c[d & 3];
}
uint32_t stripes(int x, int y) { return (x / 4 + y / 8) % 2 ? 0xFFFF00 : 0x00C0FF; }

class RdrGolden : public RdrPrim {
 protected:
  void scenery() {
    texture(1, 32, 32, rings);
    texture(2, 16, 16, quadrants);
    texture(3, 32, 32, stripes);
    texture(4, 32, 32, stripes);
    std::vector<uint8_t> a, b, c, d;
    put16(a, {0, 0, 32, 32, 16, 16});
    cels(1, a);
    putF(b, {0, 0, 1, 1, 0, 0, 0.5f, 0.5f});
    cels(2, b);
    for (int i = 0; i < 8; i++) put16(c, {0, 0, 32, 32, 16, 16});
    cels(3, c);
    putF(d, {0, 0, 4, 4});
    cels(4, d);
  }
  void shoot(const char* name) {
    plat::ddFill(*back(), nullptr, 0);
    ASSERT_EQ(RDRdrawFrame(), 1);
    RDRclearList();
    plat::expectGolden(*back(), name);
  }
};

}  // namespace

// Sprites of every screen kind: anchors, hotspots, tints, a rotation, a projected one.
TEST_F(RdrGolden, Sprites) {
  start(2, 0);
  scenery();
  uint32_t T = RF_TEXTURED;
  RenderRecord* r = record(13 | T, {80, 80, 0.5f}, {2, 2, 0});
  r->texture = 1;
  r = record(13 | T | RF_TINT, {200, 80, 0.4f}, {-2, 2, 0});
  r->texture = 1;
  r->color[0] = r->color[1] = 0xFFFF4040, r->color[2] = r->color[3] = 0xFF4040FF;
  r = record(1 | 0x20 | T, {300, 40, 0.5f}, {4, 4, 0});
  r->texture = 2;
  r = record(1 | 0x80 | T, {600, 200, 0.3f}, {3, 3, 0});
  r->texture = 2, r->cel = 1;
  r->rot[2] = 0.5f;
  r = record(2 | 0x20 | RF_TINT | RF_BLEND, {40, 300, 0.2f}, {200, 100, 0});
  r->color[0] = 0xFFFF0000, r->color[1] = 0x8000FF00, r->color[2] = 0x800000FF, r->color[3] = 0x20FFFFFF;
  r = record(18 | T, {0, 0, 8});
  r->texture = 1, r->size[0] = r->size[1] = 1.5f, r->size[2] = 0.6f, r->offX = 100;
  shoot("rdr_sprites_565");
}

// World quads facing the camera and the world, blended over an opaque floor, in each
// alpha mode.
TEST_F(RdrGolden, WorldQuadsInEachAlphaMode) {
  for (int mode : {0, 1, 2}) {
    RDRreleaseDevice();
    RDRreset();
    SPCreset();
    start(mode, 0, plat::kRgb555);
    scenery();
    RDRsetView({0, 2, -4}, {0.3f, 0, 0});
    uint32_t T = RF_TEXTURED;
    RenderRecord* r = record(8 | T, {0, 0, 6}, {8, 8, 1});
    r->texture = 4;
    r->rot[0] = 1.5707964f;
    r = record(5 | T | RF_BLEND | RF_TINT, {-1.5f, 1, 5});
    r->texture = 2, r->cel = 1, r->size[0] = r->size[1] = 2.5f;
    for (uint32_t& c : r->color) c = 0x80FFFFFF;
    r = record(8 | T | RF_BLEND | RF_ADDITIVE | RF_TWO_SIDED | RF_TINT, {1.5f, 1, 5}, {2, 2, 1});
    r->texture = 2;
    r->rot[1] = 2.5f;
    for (uint32_t& c : r->color) c = 0xFF808080;
    r = record(5 | 0x60 | RF_BLEND | RF_TINT, {-0.5f, 0.2f, 3}, {3, 1, 1});
    r->color[0] = r->color[1] = 0x40FF0000, r->color[2] = r->color[3] = 0xC000FF00;
    shoot(("rdr_world_alpha" + std::to_string(mode) + "_555").c_str());
  }
}

// A textured ribbon of a start cap, mitred bands with their joints and plain bands.
TEST_F(RdrGolden, Ribbon) {
  start(2, 0);
  scenery();
  Chain c = chain({1, 2, 4, 2, 4});
  const float pts[5][2] = {{-4, -1}, {-2, 1}, {0, -1}, {2, 1.5f}, {4, 0}};
  for (int i = 0; i < 5; i++) {
    RenderRecord& n = *c.at(i);
    n.flags = 16 | RF_TEXTURED | RF_TINT;
    n.texture = 3;
    n.pos[0] = pts[i][0], n.pos[1] = pts[i][1], n.pos[2] = 12;
    n.size[0] = 0.6f;
    for (uint32_t& col : n.color) col = 0xFF000000 | uint32_t(0x40 * i + 0x3F) << 16 | 0xFFFF;
  }
  ASSERT_EQ(RDRaddRecord(c.at(0)), 1);
  shoot("rdr_ribbon_565");
}
