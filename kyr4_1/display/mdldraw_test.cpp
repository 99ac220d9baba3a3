// Model drawing: fans, light intensities, tint, distance fade, glow, environment
// mapping, hidden, transparent and additive-black groups, opaque batches drawn without
// blending, kind 19, flushes, the node-only rollback, callbacks and poses; golden
// images of a lit, a textured and an animated model drawn through the whole pass.
#include "kyr4_1/display/mdldraw.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/rdrtesting.h"
#include "platform/goldentest.h"
#include "tools/writers/anmwriter.h"
#include "tools/writers/cxfwriter.h"

using namespace kyr::mdl;
using kyr::mtx::Matrix4;
using kyr::rdr::rdrQueue;

namespace {

CxfWFace face(std::initializer_list<int> vertices, int material = 0, int16_t tex = -1, int normal = 0) {
  CxfWFace f;
  f.corners = int32_t(vertices.size());
  int k = 0;
  for (int v : vertices) f.vertex[k] = v, f.normal[k] = normal, k++;
  f.material = material, f.texture = tex;
  return f;
}

// A node with five vertices on a unit pentagon-ish outline at depth z, normals
// (0,0,-1), (0,0,1), (1,0,0), and one material per given colour (0xAARRGGBB, hide).
CxfWNode node(std::vector<uint32_t> materials, std::vector<CxfWFace> faces, float z = 5) {
  CxfWNode n;
  n.vertices = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z, -1, 0.5f, z};
  n.normals = {0, 0, -1, 0, 0, 1, 1, 0, 0};
  n.coords = {0, 0, 1, 0, 1, 1, 0, 1};
  n.hasMaterials = !materials.empty();
  for (uint32_t c : materials)
    n.materials.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24), 0});
  n.faces = std::move(faces);
  return n;
}

class MdlDraw : public RdrPass {
 protected:
  void SetUp() override {
    RdrPass::SetUp();
    MDLresetDrawing();
    kyr::lgt::LGTreset();
    start();
    MTXidentity(&kyr::rdr::rdrView.view);
    // The light straight into the screen, ambient intensity 0.2.
    const kyr::mtx::Vec3 dir = {0, 0, 1}, ambient = {0.6f, 0, 0}, far = {0, 0, -1000};
    kyr::lgt::LGTset(nullptr, &dir, &far, &ambient);
  }
  void TearDown() override {
    MDLfree(-1);
    for (int i = 0; i < kyr::anm::kSlots; i++) kyr::anm::ANMfree(i);
    MDLresetDrawing();
    kyr::lgt::LGTreset();
    RdrPass::TearDown();
  }
  static void MTXidentity(Matrix4* m) { kyr::mtx::MTXidentity(m); }
  // The roots (a chain) into slot 1; face textures are slot numbers as given.
  void model(std::vector<CxfWNode> roots, int slot = 1) {
    CxfWSpec s;
    s.roots = std::move(roots);
    std::vector<uint8_t> f = CXFWbuild(s);
    std::unique_ptr<CxfModel> m = MDLparse(f.data(), uint32_t(f.size()), nullptr);
    ASSERT_TRUE(m);
    for (size_t i = 0; i < m->faces.size(); i++) {
      // Parsed without names every index is -1: put the slots back.
      int16_t want = -1;
      size_t at = 0;
      for (const CxfWNode& n : flat(s.roots))
        for (const CxfWFace& g : n.faces)
          if (at++ == i) want = g.texture;
      m->faces[i].texture = want;
    }
    ASSERT_EQ(MDLadopt(slot, std::move(m)), 1);
  }
  static std::vector<CxfWNode> flat(const std::vector<CxfWNode>& chain) {
    std::vector<CxfWNode> out;
    for (const CxfWNode& n : chain) {
      out.push_back(n);
      for (const CxfWNode& c : flat(n.children)) out.push_back(c);
    }
    return out;
  }
  // Draws slot 1 with the identity world matrix and these flags (as a record would).
  void draw(uint32_t flags, uint32_t tint = 0xFFFFFFFF, uint32_t rooms = 0, int slot = 1) {
    kyr::rdr::RDRclearTranslucent();
    kyr::rdr::RenderRecord r{};
    r.flags = flags, r.cel = uint16_t(slot);
    r.size[0] = r.size[1] = r.size[2] = 1;
    r.color[0] = tint, r.word52 = rooms;
    MDLdrawInstance(&r);
  }
  int entries() const { return rdrQueue.count; }
  const kyr::rdr::QueueEntry& entry(int i) const { return rdrQueue.entries[i]; }
  const plat::D3DLVertex& vertex(int e, int v) const { return rdrQueue.vertices[entry(e).first + v].lit; }
  std::vector<float> xs(int e) const {
    std::vector<float> out;
    for (int v = 0; v < entry(e).count; v++) out.push_back(vertex(e, v).x);
    return out;
  }
};

}  // namespace

TEST_F(MdlDraw, PolygonsBecomeFans) {
  model({node({0xFFFFFFFF}, {face({0, 1, 2}), face({0, 1, 2, 3}), face({0, 1, 2, 3, 4})})});
  draw(10);
  ASSERT_EQ(entries(), 1);
  // 3 + 6 + 9 vertices: 0-1-2, then 0-1-2 0-2-3, then 0-1-2 0-2-3 0-3-4.
  EXPECT_EQ(xs(0), (std::vector<float>{0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, -1}));
  EXPECT_EQ(vertex(0, 17).y, 0.5f);
}

TEST_F(MdlDraw, IntensityTintGlowAndUnlit) {
  struct Case {
    const char* what;
    int normal;
    uint32_t flags, tint;
    int32_t glow;
    uint32_t want;
  } cases[] = {
      {"facing the light", 0, 10, 0, 0, 0xFFC86432},
      {"turned away: ambient", 1, 10, 0, 0, 0xFF28140A},
      {"side on: halfway", 2, 10, 0, 0, 0xFF783C1E},
      {"tint", 0, 10 | MF_TINT, 0x80FF8000, 0, 0x80C83200},
      {"glow on the unlit part", 1, 10, 0, 1, 0xFF68140A},
      {"unlit", 1, 10 | MF_UNLIT, 0, 0, 0xFFC86432},
  };
  mdlGlowPalette[0][0] = 80;
  for (const Case& c : cases) {
    model({node({0xFFC86432}, {face({0, 1, 2}, 0, -1, c.normal)})});
    mdlGlow = c.glow;
    draw(c.flags, c.tint);
    ASSERT_EQ(entries(), 1) << c.what;
    EXPECT_EQ(vertex(0, 0).diffuse, c.want) << c.what << std::hex << " " << vertex(0, 0).diffuse;
    EXPECT_EQ(vertex(0, 0).specular, 0u);
  }
  // Without materials: grey by intensity, white for a screen model (kind 19).
  model({node({}, {face({0, 1, 2}, 0, -1, 2)})});
  draw(10);
  EXPECT_EQ(vertex(0, 0).diffuse, 0xFF999999u);
  draw(19);
  EXPECT_EQ(vertex(0, 0).diffuse, 0xFFFFFFFFu);
}

TEST_F(MdlDraw, DistanceFadeFromTheLightPoint) {
  // The vertices at depth 5; the light point on the same line, d units nearer.
  struct Case {
    float d;
    uint32_t rgb;
    uint32_t alpha;
  } cases[] = {{0, 0xC86432, 204}, {1.9f, 0xC86432, 204}, {4.75f, 0x7D3E1F, 204}, {9.5f, 0, 170}, {12, 0, 80}};
  model({node({0xFFC86432}, {face({0, 0, 0})})});
  mdlRoomFade[3] = 100, mdlRoomFade[4] = 204;
  for (const Case& c : cases) {
    const kyr::mtx::Vec3 p = {0, 0, 5 - c.d};
    kyr::lgt::LGTset(nullptr, nullptr, &p, nullptr);
    draw(10 | MF_DISTANCE_FADE, 0, 3 | 4 << 16);
    ASSERT_EQ(entries(), 1) << c.d;
    EXPECT_EQ(vertex(0, 0).diffuse & 0xFFFFFF, c.rgb) << c.d;
    EXPECT_EQ(vertex(0, 0).diffuse >> 24, c.alpha) << c.d;
  }
  // Rooms above 127 read 0: nothing to show.
  draw(10 | MF_DISTANCE_FADE, 0, 200 | 300u << 16);
  EXPECT_EQ(entries(), 0);
}

TEST_F(MdlDraw, EnvironmentMappingTakesTheCoordinatesFromTheNormals) {
  model({node({0xFFFFFFFF}, {face({0, 1, 2}, 0, 0, 0), face({1, 2, 3}, 0, 0, 2)})});
  draw(10 | MF_ENVIRONMENT);
  ASSERT_EQ(entries(), 1);
  EXPECT_TRUE(entry(0).flags & MF_TEXTURED);
  EXPECT_EQ(vertex(0, 0).u, 0.5f);
  EXPECT_EQ(vertex(0, 0).v, 0.5f);
  EXPECT_EQ(vertex(0, 3).u, 1.0f);
  EXPECT_EQ(vertex(0, 3).v, 0.5f);
  draw(10 | MF_ENVIRONMENT | MF_UNLIT);
  EXPECT_EQ(vertex(0, 0).diffuse, 0xFFFFFFFFu);
  // Without the environment flag the corners take the node's coordinates.
  draw(10);
  EXPECT_EQ(vertex(0, 1).u, 1.0f);
  EXPECT_EQ(vertex(0, 1).v, 0.0f);
}

TEST_F(MdlDraw, GroupsThatShowNothingAreDropped) {
  struct Case {
    const char* what;
    std::vector<uint32_t> materials;
    uint32_t flags;
    int verts;  // -1: nothing queued
  } cases[] = {
      {"all transparent", {0x00FFFFFF, 0x00FFFFFF}, 10, -1},
      {"one transparent group", {0xFFFFFFFF, 0x00FFFFFF}, 10, 3},
      {"additive black", {0xFF000000, 0xFFFFFFFF}, 10 | MF_ADDITIVE, 3},
      {"additive all black", {0xFF000000, 0xFF000000}, 10 | MF_ADDITIVE, -1},
  };
  for (const Case& c : cases) {
    model({node(c.materials, {face({0, 1, 2}, 0), face({1, 2, 3}, 1)})});
    draw(c.flags);
    ASSERT_EQ(entries(), c.verts < 0 ? 0 : 1) << c.what;
    if (c.verts > 0) {
      EXPECT_EQ(entry(0).count, c.verts) << c.what;
    }
  }
  // A hidden material drops its groups only; a face with a bad index is not drawn.
  CxfWNode n = node({0xFFFFFFFF, 0xFFFFFFFF}, {face({0, 1, 2}, 1), face({1, 2, 3}, 0), face({0, 1, 9}), face({0, 1, 2}, 100000)});
  n.materials[1].hide = 1;
  model({n});
  draw(10);
  ASSERT_EQ(entries(), 1);
  EXPECT_EQ(xs(0), (std::vector<float>{1, 1, 0}));
}

TEST_F(MdlDraw, OpaqueBatchesDrawWithoutBlending) {
  struct Case {
    const char* what;
    uint32_t material, flags;
    float u;
    bool blended;
  } cases[] = {
      {"opaque", 0xFFFFFFFF, 10 | MF_BLEND, 0, false},
      {"translucent", 0x80FFFFFF, 10 | MF_BLEND, 0, true},
      {"negative coordinate", 0xFFFFFFFF, 10 | MF_BLEND, -1, true},
      {"additive", 0xFFFFFFFF, 10 | MF_ADDITIVE, 0, true},
  };
  for (const Case& c : cases) {
    CxfWNode n = node({c.material}, {face({0, 1, 2}, 0, 0)});
    n.faces[0].coordBlock = 0;
    n.coords[0] = c.u;
    model({n});
    draw(c.flags);
    ASSERT_EQ(entries(), 1) << c.what;
    EXPECT_EQ((entry(0).flags & MF_BLEND) != 0, c.blended) << c.what;
  }
}

TEST_F(MdlDraw, StateChangesAndAFullBatchFlush) {
  // Texture 5, then none (still textured, the system texture), then a full batch.
  model({node({0xFFFFFFFF}, {face({0, 1, 2}, 0, 5), face({0, 1, 2}, 0, -1), face({0, 1, 2}, 0, 5)})});
  draw(10);
  ASSERT_EQ(entries(), 3);
  EXPECT_EQ(entry(0).slot, 5);
  EXPECT_EQ(entry(1).slot, 0);
  EXPECT_TRUE(entry(1).flags & MF_TEXTURED);
  EXPECT_EQ(entry(2).slot, 5);
  // Lines: a line list of the same vertices.
  draw(10 | MF_LINES);
  EXPECT_EQ(entry(0).primitive, plat::D3DPrimitive::LineList);
  // 700 pentagons of 9 vertices: a batch takes 454 of them, then count + 12 passes 4096.
  std::vector<CxfWFace> many(700, face({0, 1, 2, 3, 4}));
  model({node({0xFFFFFFFF}, many)});
  draw(10);
  ASSERT_EQ(entries(), 2);
  EXPECT_EQ(entry(0).count, 454 * 9);
  EXPECT_EQ(entry(1).count, 246 * 9);
}

TEST_F(MdlDraw, ANodeThatShowsNothingKeepsItsRelatives) {
  // The root (transparent) is drawn last: after its sibling and its child.
  CxfWNode root = node({0x00FFFFFF}, {face({0, 1, 2})});
  root.children = {node({0xFFFFFFFF}, {face({1, 2, 3})})};
  CxfWNode sibling = node({0xFFFFFFFF}, {face({2, 3, 4})});
  CxfWNode faceless = node({0xFFFFFFFF}, {});
  model({root, sibling, faceless});
  draw(10);
  ASSERT_EQ(entries(), 1);
  EXPECT_EQ(xs(0), (std::vector<float>{1, 0, -1, 1, 1, 0}));
}

TEST_F(MdlDraw, ScreenModelsCallbacksAndPoses) {
  model({node({0xFFFFFFFF}, {face({0, 1, 2})}, 0)});
  // Kind 19: no view; z moved so that one unit covers a pixel.
  kyr::mtx::MTXtranslate(&kyr::rdr::rdrView.view, {0, 0, 50});
  draw(19);
  const float* p = kyr::rdr::rdrState.projection.m;
  EXPECT_FLOAT_EQ(vertex(0, 0).z, p[0] / p[11] * 320);
  draw(10);
  EXPECT_FLOAT_EQ(vertex(0, 0).z, 50);
  MTXidentity(&kyr::rdr::rdrView.view);
  // A callback record calls the callback its id names, and only a registered one.
  static int calls;
  calls = 0;
  MDLsetCallback(3, [](kyr::rdr::RenderRecord* r) { calls += int(r->cel); });
  kyr::rdr::RenderRecord r{};
  r.flags = 10 | MF_CALLBACK, r.cel = 1;
  r.size[0] = r.size[1] = r.size[2] = 1;
  for (uint32_t id : {3u, 4u, 0u, 99u}) {
    kyr::rdr::RDRsetWordAt(r, 72, id);
    MDLdrawInstance(&r);
  }
  EXPECT_EQ(calls, 1);
  // An animated record poses the model from its animation slot at its frame.
  AnmWSpec a;
  a.length = 10;
  a.tracks = {AnmWTrack{{}, {}, {{0, 0, 0, 0}, {10, 10, 0, 0}}}};
  plat::writeHostFile(box.driveC() + "/m.anm", [&] {
    std::vector<uint8_t> b = ANMWbuild(a);
    return std::string(b.begin(), b.end());
  }());
  ASSERT_EQ(kyr::anm::ANMload(2, "C:\\m.anm"), 1);
  r.flags = 10 | MF_ANIMATED, r.offX = 2, r.offY = 13;
  kyr::rdr::RDRclearTranslucent();
  MDLdrawInstance(&r);
  EXPECT_FLOAT_EQ(mdlSlots[1].root->local.m[12], 3);
  EXPECT_FLOAT_EQ(vertex(0, 0).x, 3);
}

namespace {

// A cube of six colours, white where textured.
CxfWSpec cube(int16_t tex) {
  CxfWSpec s;
  std::vector<CxfWMaterial> colours = {{255, 64, 64, 255, 0},  {64, 255, 64, 255, 0},  {64, 64, 255, 255, 0},
                                       {255, 255, 64, 255, 0}, {64, 255, 255, 255, 0}, {255, 64, 255, 255, 0}};
  if (tex >= 0) colours = {{255, 255, 255, 255, 0}};
  s.roots = {CXFWcube(1.5f, colours, tex)};
  if (tex >= 0) s.names = {"check.bmp"};
  return s;
}

}  // namespace

// The start-up's view, field of view and light on one model record at the origin,
// through the whole pass.
TEST_F(MdlDraw, GoldenLitTexturedAndAnimatedModels) {
  std::vector<uint8_t> px(16 * 16 * 3);
  for (int i = 0; i < 256; i++) {
    bool dark = ((i & 15) / 4 + i / 64) % 2;
    px[3 * size_t(i)] = dark ? 40 : 250, px[3 * size_t(i) + 1] = dark ? 90 : 220, px[3 * size_t(i) + 2] = 60;
  }
  std::vector<uint8_t> bmp = BMPwrite24(16, 16, px), lit = CXFWbuild(cube(-1)), textured = CXFWbuild(cube(0));
  AnmWSpec a;
  a.length = 20;
  const float h = std::sqrt(0.5f);
  a.tracks = {AnmWTrack{{{0, 1, 0, 0, 0}, {20, h, 0, h, 0}}, {{0, 1, 1, 1}, {20, 1, 2, 1}}, {{0, 0, 0, 0}, {20, 0, 1, 0}}}};
  std::vector<uint8_t> anim = ANMWbuild(a);
  for (auto [name, data] : {std::pair{"mdl/check.bmp", &bmp}, {"mdl/lit.cxf", &lit}, {"mdl/tex.cxf", &textured},
                            {"mdl/m.anm", &anim}})
    plat::writeHostFile(box.driveC() + "/" + name, std::string(data->begin(), data->end()));
  struct Case {
    const char* golden;
    const char* model;
    uint32_t flags;
    int frame;
  } cases[] = {{"model_lit_565", "C:\\mdl\\lit.cxf", 10, -1},
               {"model_textured_565", "C:\\mdl\\tex.cxf", 10, -1},
               {"model_animated_565", "C:\\mdl\\lit.cxf", 10 | MF_ANIMATED, 10}};
  ASSERT_EQ(kyr::anm::ANMload(1, "C:\\mdl\\m.anm"), 1);
  kyr::rdr::RDRsetFov(0.25f);
  kyr::lgt::LGTsetDefault();
  const kyr::mtx::Vec3 dir = {0.3f, -0.5f, 0.3f}, angles = {0.5235988f, 0.7853982f, 0};
  kyr::lgt::LGTset(nullptr, &dir, nullptr, nullptr);
  Matrix4 turn;
  kyr::mtx::MTXrotateXYZ(&turn, angles);
  kyr::mtx::Vec3 eye;
  kyr::mtx::MTXtransformPoint(&eye, {0, 0, -20}, turn);
  for (const Case& c : cases) {
    ASSERT_EQ(MDLload(1, c.model), 1) << c.golden;
    kyr::rdr::RDRsetView(eye, angles);
    kyr::rdr::RDRclearList();
    kyr::rdr::RenderRecord* r = record(c.flags);
    r->cel = 1, r->offX = 1, r->offY = int16_t(c.frame);
    plat::ddFill(*back(), nullptr, 0);
    loggedDraws().clear();
    ASSERT_EQ(kyr::rdr::RDRdrawFrame(), 1);
    // One batch, drawn without blending.
    ASSERT_EQ(loggedDraws().size(), 1u) << c.golden;
    EXPECT_EQ(loggedDraws()[0].verts, 36) << c.golden;
    EXPECT_EQ(loggedDraws()[0].slot, c.golden[6] == 't' ? 96 : 0) << c.golden;
    plat::expectGolden(*back(), c.golden);
  }
}
