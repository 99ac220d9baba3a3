// The translucent queue: which triangles are translucent, the order of both sweeps and
// of the triangles inside a primitive, the state changes between entries, the limits
// of the pools and line lists.
#include "kyr4_1/display/rdrqueue.h"

#include <gtest/gtest.h>

#include "kyr4_1/display/rdrtesting.h"

using namespace kyr::rdr;
using plat::D3DLVertex;
using plat::D3DPrimitive;
using plat::D3DTLVertex;

namespace {

// n triangles of lit vertices at the given z values (one per triangle).
std::vector<D3DLVertex> tris(std::initializer_list<float> zs, uint32_t diffuse = 0xFFFFFFFF) {
  std::vector<D3DLVertex> v;
  for (float z : zs)
    for (int k = 0; k < 3; k++) v.push_back({float(k), float(k == 2), z, 0, diffuse, 0, 0.25f, 0.25f});
  return v;
}

class RdrQueue : public RdrPass {
 protected:
  void SetUp() override {
    RdrPass::SetUp();
    start();
    RDRclearTranslucent();
  }
  void queue(const std::vector<D3DLVertex>& v, uint32_t flags = 0, int slot = 0,
             D3DPrimitive p = D3DPrimitive::TriangleList) {
    EXPECT_EQ(RDRqueueTranslucent(&dev(), flags, slot, p, FVF_LIT, v.data(), int(v.size()), 0), 1);
  }
  const QueueEntry& entry(int i) const { return rdrQueue.entries[i]; }
};

}  // namespace

TEST_F(RdrQueue, WhichTrianglesAreTranslucent) {
  struct Case {
    uint32_t diffuse, flags;
    float u, v;
    int opaque;
  } cases[] = {{0xFFFFFFFF, 0, 0.25f, 0.25f, 3},      {0xC0FFFFFF, 0, 0.25f, 0.25f, 0},
               {0xC1FFFFFF, 0, 0.25f, 0.25f, 3},      {0xFFFFFFFF, RF_BLEND | RF_ADDITIVE, 0, 0, 0},
               {0xFFFFFFFF, RF_ADDITIVE, 0, 0, 3},    {0xFFFFFFFF, RF_BLEND, 0, 0, 3},
               {0xFFFFFFFF, 0, -0.5f, 0.25f, 0},      {0xFFFFFFFF, 0, 0.25f, -2, 0}};
  for (const Case& c : cases) {
    RDRclearTranslucent();
    std::vector<D3DLVertex> v = tris({5});
    v[1].diffuse = c.diffuse, v[1].u = c.u, v[1].v = c.v;
    queue(v, c.flags);
    EXPECT_EQ(entry(0).opaque, c.opaque) << std::hex << c.diffuse << " " << c.flags << " " << c.u;
  }
  // A negative coordinate is raised by 2 with its partner, in the copy only.
  RDRclearTranslucent();
  std::vector<D3DLVertex> v = tris({5});
  v[0].u = -0.5f;
  queue(v);
  EXPECT_FLOAT_EQ(rdrQueue.vertices[0].lit.u, 1.5f);
  EXPECT_FLOAT_EQ(rdrQueue.vertices[0].lit.v, 2.25f);
  EXPECT_FLOAT_EQ(rdrQueue.vertices[1].lit.u, 0.25f);
  EXPECT_FLOAT_EQ(v[0].u, -0.5f);
  EXPECT_FLOAT_EQ(entry(0).depth, 5);
}

// Translucent triangles first, farthest first, then the opaque ones farthest first.
TEST_F(RdrQueue, TrianglesOfAPrimitiveFarthestFirst) {
  std::vector<D3DLVertex> v = tris({1, 7, 3, 9, 2, 8});
  for (int t : {1, 2, 4}) v[size_t(3 * t)].diffuse = 0x80FFFFFF;  // z 7, 3, 2 translucent
  queue(v);
  const QueueEntry& e = entry(0);
  EXPECT_EQ(e.opaque, 9);
  std::vector<int> order;
  for (int i = 0; i < 18; i += 3) order.push_back(rdrQueue.indices[e.first + i] / 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3, 5, 0}));
  EXPECT_FLOAT_EQ(e.depth, 5);
  // Equal keys keep the Shell sort's order: one of at most 3 triangles is an insertion sort.
  RDRclearTranslucent();
  queue(tris({4, 4, 6}));
  order.clear();
  for (int i = 0; i < 9; i += 3) order.push_back(rdrQueue.indices[i] / 3);
  EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
}

TEST_F(RdrQueue, SweepsTakeTheFarthestFirstAndChangeStatesBetweenEntries) {
  rdrSettings.transparencyMode = 1;
  std::vector<D3DLVertex> near = tris({10, 10}), far = tris({100, 100});
  near[0].diffuse = 0x80FFFFFF;   // one translucent triangle
  queue(near, RF_BLEND, 0);
  queue(far, RF_BLEND | RF_ADDITIVE | RF_NO_Z, 0);  // all translucent
  D3DTLVertex s[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {10, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {0, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  RDRqueueTranslucent(&dev(), 0, 0, D3DPrimitive::TriangleList, FVF_SCREEN, s, 3, 0);  // a sprite, depth 0.5
  RDRdrawTranslucent();
  const auto& d = loggedDraws();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].sweep, "opaque");
  EXPECT_FLOAT_EQ(d[0].depth, 10);
  EXPECT_EQ(d[0].indices, 3);
  EXPECT_EQ(d[1].sweep, "opaque");
  EXPECT_EQ(d[1].fvf, FVF_SCREEN);
  EXPECT_EQ(d[2].sweep, "translucent");
  EXPECT_FLOAT_EQ(d[2].depth, 100);
  EXPECT_EQ(d[2].indices, 6);
  EXPECT_EQ(d[3].sweep, "translucent");
  EXPECT_FLOAT_EQ(d[3].depth, 10);
  // The states of each: additive ONE/ONE without z, then source alpha with z again.
  EXPECT_EQ(d[0].srcBlend, plat::D3DBLEND_SRCALPHA);
  EXPECT_EQ(d[0].textureBlend, plat::D3DTBLEND_MODULATEALPHA);
  EXPECT_EQ(d[1].textureBlend, plat::D3DTBLEND_MODULATEALPHA);  // untextured
  EXPECT_EQ(d[2].srcBlend, plat::D3DBLEND_ONE);
  EXPECT_EQ(d[2].destBlend, plat::D3DBLEND_ONE);
  EXPECT_EQ(d[2].zEnable, 0u);
  EXPECT_EQ(d[3].srcBlend, plat::D3DBLEND_SRCALPHA);
  EXPECT_EQ(d[3].zEnable, 1u);
  EXPECT_EQ(plat::d3dGetState(dev(), plat::D3DState::TextureBlend), plat::D3DTBLEND_MODULATE);
  // The queue stays; an empty one draws nothing and changes nothing.
  EXPECT_EQ(rdrQueue.count, 3);
  RDRclearTranslucent();
  loggedDraws().clear();
  plat::d3dSetState(dev(), plat::D3DState::TextureBlend, 77);
  RDRdrawTranslucent();
  EXPECT_TRUE(loggedDraws().empty());
  EXPECT_EQ(plat::d3dGetState(dev(), plat::D3DState::TextureBlend), 77u);
}

TEST_F(RdrQueue, BlendStatesByMode) {
  using namespace plat;
  struct Case {
    int alpha, transparency;
    uint32_t flags;
    uint32_t src, dest, blend;  // 0: left as it was (9)
  } cases[] = {
      {0, 0, RF_BLEND, 9, 9, 9},
      {2, 0, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTBLEND_MODULATEALPHA},
      {2, 0, RF_TEXTURED, 9, 9, 9},
      {1, 0, RF_TEXTURED | RF_BLEND, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTBLEND_DECALALPHA},
      {0, 1, RF_TEXTURED | RF_BLEND | RF_ADDITIVE, D3DBLEND_ONE, D3DBLEND_ONE, D3DTBLEND_MODULATEALPHA},
      {2, 1, 0, 9, 9, D3DTBLEND_MODULATEALPHA},
  };
  for (const Case& c : cases) {
    rdrSettings.alphaMode = c.alpha, rdrSettings.transparencyMode = c.transparency;
    rdrSettings.textureBlend = c.alpha == 1 ? D3DTBLEND_DECALALPHA : D3DTBLEND_MODULATEALPHA;
    for (D3DState s : {D3DState::SrcBlend, D3DState::DestBlend, D3DState::TextureBlend}) d3dSetState(dev(), s, 9);
    RDRsetBlend(dev(), c.flags);
    EXPECT_EQ(d3dGetState(dev(), D3DState::SrcBlend), c.src) << c.alpha << c.transparency << std::hex << c.flags;
    EXPECT_EQ(d3dGetState(dev(), D3DState::DestBlend), c.dest) << c.alpha << c.transparency;
    EXPECT_EQ(d3dGetState(dev(), D3DState::TextureBlend), c.blend) << c.alpha << c.transparency;
    RDRresetBlend(dev(), c.flags);
    EXPECT_EQ(d3dGetState(dev(), D3DState::TextureBlend), D3DTBLEND_MODULATE);
    bool restores = c.transparency == 0 && c.alpha != 0;
    EXPECT_EQ(d3dGetState(dev(), D3DState::SrcBlend), restores ? D3DBLEND_ONE : c.src == 9 ? 9 : c.src);
  }
}

TEST_F(RdrQueue, LimitsDrawTheQueueAsItStands) {
  // The 1001st primitive: the 1000 are drawn first (opaque sweep) and the queue starts anew.
  for (int i = 0; i < kQueueEntries; i++) queue(tris({float(i)}));
  EXPECT_TRUE(loggedDraws().empty());
  queue(tris({1}));
  EXPECT_EQ(loggedDraws().size(), size_t(kQueueEntries));
  EXPECT_FLOAT_EQ(loggedDraws()[0].depth, 999);
  EXPECT_EQ(rdrQueue.count, 1);
  // Past the vertex pool.
  RDRclearTranslucent();
  loggedDraws().clear();
  std::vector<D3DLVertex> big(18000, tris({2})[0]);
  queue(big);
  queue(big);
  EXPECT_EQ(loggedDraws().size(), 1u);
  EXPECT_EQ(rdrQueue.count, 1);
  EXPECT_EQ(rdrQueue.fill, 18000);
  // Larger than the pool: drawn at once, the queue left alone.
  loggedDraws().clear();
  std::vector<D3DLVertex> huge(30003, tris({2})[0]);
  queue(huge);
  ASSERT_EQ(loggedDraws().size(), 1u);
  EXPECT_EQ(loggedDraws()[0].verts, 30003);
  EXPECT_EQ(rdrQueue.count, 1);
}

TEST_F(RdrQueue, LineListsKeepTheirOrderAndAreDrawnWhole) {
  std::vector<D3DLVertex> lines = tris({9, 1, 5});
  lines.pop_back();  // 8 vertices, 4 lines
  queue(lines, 0, 0, D3DPrimitive::LineList);
  lines[7].diffuse = 0x10FFFFFF;
  queue(lines, 0, 0, D3DPrimitive::LineList);
  const QueueEntry& a = entry(0);
  EXPECT_EQ(a.opaque, 8);
  EXPECT_EQ(entry(1).opaque, 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(rdrQueue.indices[a.first + i], i);
  RDRdrawTranslucent();
  ASSERT_EQ(loggedDraws().size(), 2u);
  EXPECT_EQ(loggedDraws()[0].sweep, "opaque");
  EXPECT_EQ(loggedDraws()[0].indices, 8);
  EXPECT_EQ(loggedDraws()[1].sweep, "translucent");
  EXPECT_EQ(loggedDraws()[1].indices, 8);
}
