// CXF models: both magics, the node tree and its order, texture binding with reference
// counts and sharing, reloads, frees, shallow and deep instances that outlive their
// source, free-slot search, malformed files, and the engine's calls.
#include "kyr4_1/display/mdl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/tex.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/imgwriter.h"
#include "platform/lebytes.h"

using namespace kyr::mdl;
using kyr::tex::texSlots;

namespace {

// A triangle node at x, with one material and one face on texture index tex.
CxfWNode triangle(float x, int16_t tex = -1) {
  CxfWNode n;
  n.matrix[12] = x;
  n.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  n.normals = {0, 0, -1};
  n.coords = {0, 0, 1, 0, 1, 1, 0, 1};
  n.materials = {{200, 100, 50, 255, 0}};
  CxfWFace f;
  f.vertex[1] = 1, f.vertex[2] = 2, f.texture = tex, f.coordBlock = 0;
  n.faces = {f};
  return n;
}

// Root (with a child that has a child) and two next siblings of the root.
CxfWSpec tree(int version = 200) {
  CxfWSpec s;
  s.version = version;
  s.roots = {triangle(0, 0), triangle(1), triangle(2)};
  s.roots[0].children = {triangle(10)};
  s.roots[0].children[0].children = {triangle(20)};
  return s;
}

class Mdl : public testing::Test {
 protected:
  plat::Sandbox box;
  void SetUp() override {
    kyr::rdr::RDRreset();
    plat::d3dResetDevices();
    plat::D3DDeviceDesc d;
    d.name = "dev";
    d.textureFormats = {plat::kArgb1555};
    plat::d3dSetDevices({d});
    ASSERT_EQ(kyr::rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE), 1);
    IndexedImage img;
    img.width = img.height = 4;
    img.pixels.assign(16, 1);
    img.paletteRgb = {0, 0, 0, 255, 255, 255};
    for (const char* name : {"mdl/stone.bmp", "mdl/wood.bmp", "mdl/a", "grp/s.bmp"}) file(name, BMPwrite(img, 8));
    kyr::mdlFolder[0] = 0;
  }
  void TearDown() override {
    MDLfree(-1);
    kyr::rdr::RDRreleaseDevice();
    kyr::rdr::RDRreset();
    plat::d3dResetDevices();
    kyr::KYRsetDisplay({});
  }
  void file(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = box.driveC() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    plat::writeHostFile(path, std::string(data.begin(), data.end()));
  }
  // A model file in the folder mdl with these texture names and a face per name.
  void model(const std::string& name, std::vector<std::string> names) {
    CxfWSpec s;
    s.names = names;
    for (size_t i = 0; i < names.size(); i++) s.roots.push_back(triangle(float(i), int16_t(i)));
    if (s.roots.empty()) s.roots.push_back(triangle(0, 0));
    file("mdl/" + name, CXFWbuild(s));
  }
  int16_t faceTex(int slot, int node = 0) { return mdlSlots[slot].model->nodes[size_t(node)].faces[0].texture; }
};

}  // namespace

TEST_F(Mdl, BothMagicsGiveTheTreeInNodeOrder) {
  for (int version : {200, 210}) {
    CxfWSpec s = tree(version);
    s.pointers = {0, 16};
    file("mdl/t.cxf", CXFWbuild(s));
    ASSERT_EQ(MDLload(3, "mdl\\t.cxf"), 1) << version;
    const ModelSlot& m = mdlSlots[3];
    EXPECT_EQ(m.kind, MDL_FILE);
    // A node, its children, then its next siblings.
    const CxfNode* r = m.root;
    ASSERT_EQ(r, &m.model->nodes[0]);
    const float xs[] = {0, 10, 20, 1, 2};
    for (int i = 0; i < 5; i++) EXPECT_EQ(m.model->nodes[size_t(i)].local.m[12], xs[i]) << i;
    EXPECT_EQ(r->child->local.m[12], 10);
    EXPECT_EQ(r->child->child->local.m[12], 20);
    EXPECT_EQ(r->next->next->local.m[12], 2);
    EXPECT_EQ(r->next->next->next, nullptr);
    EXPECT_EQ(MDLcountNodes(r), 5);
    EXPECT_EQ(r->vertexCount, 3);
    EXPECT_EQ(r->vertices[1].x, 1);
    EXPECT_EQ(r->materials[0].red, 200);
    EXPECT_EQ(r->word104, 1);
    EXPECT_EQ(r->faces[0].texture, -1);  // no names: every index counts as none
    EXPECT_EQ(m.pointerCount, version == 210 ? 2 : 0);
    if (version == 210) {
      EXPECT_EQ(m.pointers[1], 16u);
    }
  }
}

TEST_F(Mdl, TexturesAreSharedByNameAndCountedInTheModelSlots) {
  model("a.cxf", {"stone.bmp", "wood.bmp"});
  model("b.cxf", {"STONE.BMP"});
  ASSERT_EQ(MDLload(1, "mdl\\a.cxf"), 1);
  ASSERT_EQ(MDLload(2, "mdl\\b.cxf"), 1);
  EXPECT_EQ(faceTex(1, 0), 96);
  EXPECT_EQ(faceTex(1, 1), 97);
  EXPECT_EQ(faceTex(2, 0), 96);
  EXPECT_EQ(texSlots[96].view.useCount, 1);
  EXPECT_STREQ(texSlots[96].view.name, "stone.bmp");
  MDLfree(1);
  EXPECT_TRUE(texSlots[96].current);
  EXPECT_FALSE(texSlots[97].current);
  MDLfree(2);
  EXPECT_FALSE(texSlots[96].current);

  // A name already in a script slot binds there without counting; a missing one
  // stays unbound (slot 0); the model texture folder comes before the model's own.
  ASSERT_EQ(kyr::tex::TEXloadPath(5, "grp\\s.bmp", 0), 1);
  std::strcpy(kyr::mdlFolder, "grp\\");
  model("c.cxf", {"s.bmp", "none.bmp", "stone.bmp"});
  ASSERT_EQ(MDLload(1, "mdl\\c.cxf"), 1);
  EXPECT_EQ(faceTex(1, 0), 5);
  EXPECT_EQ(texSlots[5].view.useCount, 0);
  EXPECT_EQ(faceTex(1, 1), 0);
  EXPECT_EQ(faceTex(1, 2), 96);
  MDLfree(1);
  EXPECT_TRUE(texSlots[5].current);

  // An unbound one-letter name does not free the texture in the slot its letter reads as.
  model("one.cxf", {"a"});
  ASSERT_EQ(MDLload(1, "mdl\\one.cxf"), 1);  // binds 96 from "mdl\a"
  model("x.cxf", {"stone.bmp"});
  ASSERT_EQ(MDLload(2, "mdl\\x.cxf"), 1);  // 97
  std::filesystem::remove(box.driveC() + "/mdl/a");
  MDLfree(1);
  ASSERT_EQ(MDLload(3, "mdl\\one.cxf"), 1);  // "a" unbound now
  EXPECT_EQ(faceTex(3, 0), 0);
  MDLfree(3);
  EXPECT_TRUE(texSlots[97].current);
}

TEST_F(Mdl, ReloadingASlotGivesBackTheOldModelsTextures) {
  model("a.cxf", {"stone.bmp"});
  for (int i = 0; i < 40; i++) ASSERT_EQ(MDLload(1, "mdl\\a.cxf"), 1);
  EXPECT_EQ(faceTex(1), 96);
  EXPECT_EQ(texSlots[96].view.useCount, 0);
  EXPECT_FALSE(texSlots[97].current);
  // A failed load leaves the slot empty, its textures given back.
  file("mdl/bad.cxf", {'C', 'X', 'F'});
  EXPECT_EQ(MDLload(1, "mdl\\bad.cxf"), 0);
  EXPECT_EQ(mdlSlots[1].kind, MDL_EMPTY);
  EXPECT_FALSE(texSlots[96].current);
  EXPECT_EQ(MDLload(800, "mdl\\a.cxf"), 0);
}

TEST_F(Mdl, InstancesOutliveTheirSource) {
  file("mdl/t.cxf", CXFWbuild(tree()));
  ASSERT_EQ(MDLload(1, "mdl\\t.cxf"), 1);
  ASSERT_EQ(MDLinstance(2, 1, 0), 1);
  ASSERT_EQ(MDLinstance(3, 1, 1), 1);
  ASSERT_EQ(MDLinstance(4, 2, 0), 1);  // an instance of an instance
  EXPECT_EQ(MDLinstance(5, 9, 0), 0);
  EXPECT_EQ(MDLinstance(3, 3, 1), 0);
  EXPECT_EQ(mdlSlots[3].kind, MDL_INSTANCE);
  const CxfNode* src = mdlSlots[1].root;
  // Shallow: its own root, the rest shared; deep: every node its own, in order.
  EXPECT_NE(mdlSlots[2].root, src);
  EXPECT_EQ(mdlSlots[2].root->child, src->child);
  EXPECT_EQ(mdlSlots[3].model->nodes.size(), 5u);
  const CxfNode* d = mdlSlots[3].root;
  EXPECT_EQ(d->child, &mdlSlots[3].model->nodes[1]);
  EXPECT_EQ(d->child->child, &mdlSlots[3].model->nodes[2]);
  EXPECT_EQ(d->next, &mdlSlots[3].model->nodes[3]);
  EXPECT_EQ(d->next->next->local.m[12], 2);
  EXPECT_EQ(d->vertices, src->vertices);
  MDLfree(1);
  MDLfree(2);
  // Still readable (the sanitizer watches).
  float sum = 0;
  for (int s : {3, 4})
    for (const CxfNode* n = mdlSlots[s].root; n; n = n->child) sum += n->vertices[1].x + n->faces[0].vertex[2];
  EXPECT_EQ(sum, 18);
  // An instance over a loaded model gives back the model's textures first.
  model("a.cxf", {"stone.bmp"});
  ASSERT_EQ(MDLload(5, "mdl\\a.cxf"), 1);
  ASSERT_EQ(MDLinstance(5, 3, 0), 1);
  EXPECT_FALSE(texSlots[96].current);
  MDLfree(5);  // an instance releases no textures
}

TEST_F(Mdl, FreeSlotSearch) {
  file("mdl/t.cxf", CXFWbuild(tree()));
  for (int s = 760; s < 768; s++) ASSERT_EQ(MDLload(s, "mdl\\t.cxf"), 1);
  ASSERT_EQ(MDLload(10, "mdl\\t.cxf"), 1);
  struct Case {
    int start, count, found;
  } cases[] = {{760, 0, 0}, {755, 0, 755}, {758, 2, 758}, {10, 1, 0}, {10, 2, 11}, {-5, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(MDLfindFreeSlot(c.start, c.count), c.found) << c.start << " " << c.count;
}

TEST_F(Mdl, MalformedFilesAreRefused) {
  CxfWSpec s = tree();
  s.names = {"stone.bmp"};
  const std::vector<uint8_t> good = CXFWbuild(s);
  const uint32_t root = CXFWnodeOffset(s, 0), child = CXFWnodeOffset(s, 1), grand = CXFWnodeOffset(s, 2);
  const uint32_t size = uint32_t(good.size());
  struct Case {
    const char* what;
    uint32_t at, value;
  } cases[] = {
      {"magic", 4, 0x20303232},
      {"name count", 12, 5000},
      {"root", 8, size - 64},
      {"root in the header", 8, 4},
      {"vertex count", root + 80, 0x10000000},
      {"vertex array", root + 84, size - 8},
      {"normal array", root + 92, size},
      {"face array", root + 116, size - 30},
      {"negative faces", root + 112, 0xFFFFFFFF},
      {"two corners", LEget32(good, root + 116), 2},
      {"six corners", LEget32(good, root + 116), 6},
      {"child loops", grand + 124, root},
      {"sibling reaches a child", child + 120, grand},
      {"link outside", grand + 120, size - 100},
  };
  file("mdl/good.cxf", good);
  for (const Case& c : cases) {
    ASSERT_EQ(MDLload(7, "mdl\\good.cxf"), 1);
    std::vector<uint8_t> bad = good;
    LEput32(bad, c.at, c.value);
    std::string why;
    EXPECT_FALSE(MDLparse(bad.data(), uint32_t(bad.size()), &why)) << c.what;
    file("mdl/bad.cxf", bad);
    uint32_t told = plat::badFileReports();
    EXPECT_EQ(MDLload(7, "mdl\\bad.cxf"), 0) << c.what;
    EXPECT_EQ(plat::badFileReports(), told + 1) << c.what;  // named on standard error
    EXPECT_EQ(mdlSlots[7].kind, MDL_EMPTY) << c.what;
    EXPECT_FALSE(texSlots[96].current) << c.what;  // nothing bound by a refused file
  }
  // CXF 210: the root and the pointer table before it must lie in the file.
  CxfWSpec t = tree(210);
  t.pointers = {1, 2};
  for (uint32_t at : {8u, 1u}) {
    std::vector<uint8_t> f = CXFWbuild(t);
    const uint32_t r = CXFWnodeOffset(t, 0);
    if (at == 8) LEput32(f, 8, uint32_t(f.size()) + 1000);
    else LEput32(f, r - 8, 0x40000000);
    EXPECT_FALSE(MDLparse(f.data(), uint32_t(f.size()), nullptr)) << at;
  }
  // Depth 64 loads, 65 does not; 4096 nodes load, 4097 do not.
  for (int depth : {64, 65}) {
    CxfWSpec deep;
    deep.roots = {triangle(0)};
    CxfWNode* n = &deep.roots[0];
    for (int i = 0; i < depth; i++) {
      n->children = {triangle(0)};
      n = &n->children[0];
    }
    std::vector<uint8_t> f = CXFWbuild(deep);
    EXPECT_EQ(MDLparse(f.data(), uint32_t(f.size()), nullptr) != nullptr, depth == 64) << depth;
  }
  for (int count : {4096, 4097}) {
    CxfWSpec wide;
    wide.roots.assign(size_t(count), triangle(0));
    std::vector<uint8_t> f = CXFWbuild(wide);
    EXPECT_EQ(MDLparse(f.data(), uint32_t(f.size()), nullptr) != nullptr, count == 4096) << count;
  }
}

TEST_F(Mdl, CoordinatesAndMaterialsAreBoundedByTheFile) {
  CxfWSpec s;
  s.names = {"n"};
  s.roots = {triangle(0, 3)};  // texture index past the names
  CxfWFace& f = s.roots[0].faces[0];
  f.vertex[2] = 3;  // past the vertex count
  s.roots[0].coords = {0.5f, 0.25f};
  std::vector<uint8_t> file = CXFWbuild(s);
  std::unique_ptr<CxfModel> m = MDLparse(file.data(), uint32_t(file.size()), nullptr);
  ASSERT_TRUE(m);
  const CxfNode& n = m->nodes[0];
  EXPECT_EQ(n.coordCount, 1);
  EXPECT_EQ(n.materialLimit, int32_t((file.size() - LEget32(file, CXFWnodeOffset(s, 0) + 108)) / 8));
  // The coordinates run on to the end of the file (the materials and faces follow them).
  EXPECT_GT(n.coordLimit, 4);
  float u, v;
  CxfFace face = n.faces[0];
  EXPECT_TRUE(MDLfaceCoord(n, face, 0, &u, &v));
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v, 0.25f);
  face.coordBlock = 1000;
  EXPECT_FALSE(MDLfaceCoord(n, face, 0, &u, &v));
  face.coordBlock = -1;
  EXPECT_TRUE(MDLfaceCoord(n, face, 2, &u, &v));
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(MDLfaceValid(n, n.faces[0]));
  face.vertex[2] = 2;
  EXPECT_TRUE(MDLfaceValid(n, face));
  face.normal[0] = 1;
  EXPECT_FALSE(MDLfaceValid(n, face));
}

TEST_F(Mdl, TheEngineReachesTheModels) {
  MDLregister();
  file("mdl/t.cxf", CXFWbuild(tree()));
  EXPECT_EQ(kyr::MDLload(4, "mdl\\t.cxf"), 1);
  kyr::MDLinstance(5, 4, 1);
  EXPECT_EQ(mdlSlots[5].kind, MDL_INSTANCE);
  kyr::MDLfree(-1);
  EXPECT_EQ(mdlSlots[4].kind, MDL_EMPTY);
  EXPECT_EQ(mdlSlots[5].kind, MDL_EMPTY);
}
