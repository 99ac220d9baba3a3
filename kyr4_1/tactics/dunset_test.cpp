// The map sets: parsing their lines, merging the pieces' arrays, marking blended faces,
// the room meshes and their tasks, a second load and the unload.
#include "kyr4_1/tactics/dunset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/act.h"
#include "engine/kyrdisplay.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/duntesting.h"
#include "platform/files.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/imgwriter.h"

namespace kyr::dun {
namespace {

std::string nameOf(const MapSet& s, int n) { return s.entries[n].name; }

TEST(MapSetParse, LinesAsTheGameReadsThem) {
  DUNresetSets();
  const std::string longName(260, 'x');
  std::string text =
      std::string("; pieces\r\nM 7: a.cxf\r\nm8:b.cxf\nM 9 : c.cxf\n") + '\0' + "M128:d.cxf\nM 10:" + longName + "\n" +
      "\x82\x6D" "11:e.cxf\n"  // a double-byte character whose second byte is 'm'
      "T stone.bmp,0,0,64,32\n t Wood  16 32 16 16 ; rest\nT " + std::string(40, 'n') + " 1 2 3 4\n"
      "T bad 1 2 3\n; the end without a line end";
  DUNparseMapSetText(dunRoomSet, text.data(), text.size(), "mdl\\");
  struct Case {
    int piece;
    std::string name;
  } cases[] = {{7, "mdl\\a.cxf"}, {8, "mdl\\b.cxf"}, {9, "mdl\\:"}, {10, ""}, {11, ""}, {0, ""}};
  for (const Case& c : cases) EXPECT_EQ(nameOf(dunRoomSet, c.piece), c.name) << c.piece;
  ASSERT_EQ(dunTexRectCount, 3);
  struct Rect {
    const char* name;
    float u0, v0, u1, v1;
  } rects[] = {{"stone.bmp", 0, 0, 0.25f, 0.125f}, {"Wood", 0.0625f, 0.125f, 0.125f, 0.1875f}};
  for (int i = 0; i < 2; i++) {
    EXPECT_STREQ(dunTexRects[i].name, rects[i].name);
    EXPECT_FLOAT_EQ(dunTexRects[i].uMin, rects[i].u0);
    EXPECT_FLOAT_EQ(dunTexRects[i].vMin, rects[i].v0);
    EXPECT_FLOAT_EQ(dunTexRects[i].uMax, rects[i].u1);
    EXPECT_FLOAT_EQ(dunTexRects[i].vMax, rects[i].v1);
  }
  EXPECT_EQ(std::strlen(dunTexRects[2].name), 31u);
  // The zero byte ends nothing: piece 128 is ignored as out of range.
  std::string many;
  for (int i = 0; i < 40; i++) many += "T r 0 0 1 1\n";
  DUNparseMapSetText(dunLightSet, many.data(), many.size(), "");
  EXPECT_EQ(dunTexRectCount, 32);
  EXPECT_EQ(nameOf(dunLightSet, 7), "");  // a parse starts every set afresh
}

TEST(MapSetParse, NamesIgnoreAsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"Stone.BMP", "stone.bmp", true}, {"stone", "stones", false},
               {"\x83\x41.bmp", "\x83\x61.BMP", false}, {"\x83\x41.bmp", "\x83\x41.BMP", true}};
  for (const Case& c : cases) EXPECT_EQ(DUNsameName(c.a, c.b), c.same) << c.a;
}

// Pieces, textures and both set files in the folder mdl, with a display for textures.
class MapLoad : public GridTest {
 protected:
  void SetUp() override {
    DUNresetSets();
    rdr::RDRreset();
    plat::d3dResetDevices();
    plat::D3DDeviceDesc d;
    d.name = "dev";
    d.textureFormats = {plat::kArgb1555};
    plat::d3dSetDevices({d});
    ASSERT_EQ(rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE), 1);
    IndexedImage img;
    img.width = img.height = 4;
    img.pixels.assign(16, 1);
    img.paletteRgb = {0, 0, 0, 255, 255, 255};
    for (const char* name : {"mdl/stone.bmp", "mdl/wood.bmp"}) put(name, BMPwrite(img, 8));
    std::strcpy(mdlFolder, "mdl\\");
  }
  void TearDown() override {
    DUNunloadMaps();
    mdl::MDLfree(-1);
    rdr::RDRreleaseDevice();
    rdr::RDRreset();
    plat::d3dResetDevices();
    DUNresetSets();
    mdlFolder[0] = 0;
  }
  void put(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = sb.driveC() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    plat::writeHostFile(path, std::string(data.begin(), data.end()));
  }
  void put(const std::string& name, const std::string& text) { put(name, std::vector<uint8_t>(text.begin(), text.end())); }
  // A triangle at local x with normals, blocks and materials of its own; each face
  // takes the last of each.
  static CxfWNode piece(float x, int normals, int blocks, int materials, int16_t tex) {
    CxfWNode n;
    n.matrix[12] = x;
    n.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < normals; i++) n.normals.insert(n.normals.end(), {0, float(i), -1});
    for (int i = 0; i < blocks; i++) n.coords.insert(n.coords.end(), {0.1f, 0.1f, 0.5f, 0.1f, 0.5f, 0.5f, 0.9f, 0.9f});
    n.materials.assign(size_t(materials), CxfWMaterial{});
    n.hasMaterials = true;
    CxfWFace f;
    f.vertex[1] = 1, f.vertex[2] = 2;
    for (int k = 0; k < 3; k++) f.normal[k] = normals - 1;
    f.material = materials - 1, f.texture = tex, f.coordBlock = int16_t(blocks - 1);
    n.faces = {f};
    return n;
  }
  static std::vector<uint8_t> model(std::vector<CxfWNode> roots, std::vector<std::string> names = {"stone.bmp"}) {
    CxfWSpec s;
    s.names = names;
    s.roots = roots;
    return CXFWbuild(s);
  }
};

TEST_F(MapLoad, MergesRebasesAndMarks) {
  CxfWNode b = piece(0, 2, 2, 2, 0);
  CxfWFace fixed = b.faces[0], wild = b.faces[0];
  fixed.coordBlock = -1;
  wild.material = 5;  // outside the piece's materials: left out
  b.faces.push_back(fixed);
  b.faces.push_back(wild);
  CxfWNode faceless;
  faceless.vertices = {0, 0, 0};
  put("mdl/a.cxf", model({piece(0, 1, 1, 1, 0)}));
  put("mdl/b.cxf", model({b}));
  put("mdl/none.cxf", model({faceless}));
  put("mdl/c.cxf", model({piece(0, 1, 1, 1, 0)}, {"wood.bmp"}));
  put("mdl/map01.bmc",
      "M1:a.cxf\nM2:none.cxf\nM3:b.cxf\nM4:missing.cxf\nM5:c.cxf\nT STONE.BMP 0 0 64 64\nT absent 0 0 256 256\n");
  ASSERT_TRUE(place());
  DUNloadMaps();
  const MapModelEntry* e = dunRoomSet.entries;
  EXPECT_EQ(e[1].slot, 256);
  EXPECT_EQ(e[2].slot, 0);  // no faces: the next piece takes its slot
  EXPECT_EQ(e[3].slot, 257);
  EXPECT_EQ(e[4].slot, 0);
  EXPECT_EQ(e[3].normalBase, 1);
  EXPECT_EQ(e[3].blockBase, 1);
  EXPECT_EQ(e[3].materialBase, 1);
  EXPECT_EQ(dunRoomSet.normalCount, 4);
  EXPECT_EQ(dunRoomSet.blockCount, 4);
  EXPECT_EQ(dunRoomSet.materialCount, 4);
  const mdl::CxfFace* f = mdl::mdlSlots[257].root->faces;
  EXPECT_EQ(f[0].normal[0], 2);
  EXPECT_EQ(f[0].material, 2);
  EXPECT_EQ(f[0].coordBlock, 2);
  EXPECT_EQ(f[1].coordBlock, -1);  // the fixed corners stay fixed
  EXPECT_EQ(f[2].corners, 0);
  // Both pieces' faces are on stone.bmp with a corner in its first 64 texels' square:
  // every corner of their blocks moves by -2.
  EXPECT_EQ(dunTexRects[0].slot, 96);
  EXPECT_EQ(dunTexRects[1].slot, 0);
  const float* uv = reinterpret_cast<const float*>(dunRoomSet.merged->file.data());
  for (int blk : {0, 2}) {
    EXPECT_FLOAT_EQ(uv[8 * blk], 0.1f - 2) << blk;
    EXPECT_FLOAT_EQ(uv[8 * blk + 5], 0.5f - 2) << blk;
    EXPECT_FLOAT_EQ(uv[8 * blk + 7], 0.9f) << blk;  // no corner of the triangle
  }
  EXPECT_FLOAT_EQ(uv[8], 0.1f);   // block 1 is no face's
  EXPECT_EQ(e[5].blockBase, 3);
  EXPECT_FLOAT_EQ(uv[24], 0.1f);  // on wood.bmp, which has no rectangle
  EXPECT_EQ(dunCellSize[0], 0.16f);
}

TEST_F(MapLoad, BuildsMeshesAndTasksAndReloads) {
  put("mdl/a.cxf", model({piece(0.5f, 1, 1, 1, -1)}));
  put("mdl/map01.bmc", "M1:a.cxf\n");
  put("mdl/lmap01.bmc", "M2:a.cxf\n");
  file.blocks[0].cells[1].piece = 1, file.blocks[0].cells[1].height = 5;  // (1,0): piece 1 again
  file.blocks[0].originX = 2, file.blocks[0].originY = 3, file.blocks[0].base = 10;
  ASSERT_TRUE(place());
  DUNloadMaps();
  // Block 1 has piece 1 at (0,0), (1,0) and (0,1): three triangles.
  const mdl::ModelSlot& s = mdl::mdlSlots[512];
  ASSERT_EQ(s.kind, mdl::MDL_FILE);
  const mdl::CxfNode& n = *s.root;
  ASSERT_EQ(n.vertexCount, 9);
  ASSERT_EQ(n.faceCount, 3);
  EXPECT_EQ(n.words[10] | n.words[11] << 8, 512);
  struct V {
    int i;
    float x, y, z;
  } vs[] = {{0, 0.5f + 2 * 0.16f, 10 * 0.02f, -3 * 0.16f}, {4, 1.5f + 3 * 0.16f, 15 * 0.02f, -3 * 0.16f}};
  for (const V& v : vs) {
    EXPECT_FLOAT_EQ(n.vertices[v.i].x, v.x) << v.i;
    EXPECT_FLOAT_EQ(n.vertices[v.i].y, v.y) << v.i;
    EXPECT_FLOAT_EQ(n.vertices[v.i].z, v.z) << v.i;
  }
  EXPECT_EQ(n.faces[1].vertex[0], 3);
  EXPECT_EQ(n.faces[1].vertex[2], 5);
  float normal[3];
  std::memcpy(normal, reinterpret_cast<const uint8_t*>(&n.faces[1]) + 40, 12);
  EXPECT_EQ(normal[2], -1.0f);
  EXPECT_EQ(n.normals, dunRoomSet.merged->normals.data());
  // The light set binds piece 2 only: its meshes are empty.
  EXPECT_EQ(mdl::mdlSlots[640].root->faceCount, 0);
  EXPECT_EQ(mdl::mdlSlots[515].kind, mdl::MDL_EMPTY);
  // The fade task and a room task per block in list 4, light tasks in list 24.
  auto tasks = [](int list, uint32_t* flags, uint32_t* fade) {
    int count = 0;
    for (int i = 0; i < 2048; i++) {
      ActTask* t = ACTtask(SPC_TASK_BASE + uint32_t(i) * sizeof(ActTask));
      if (!t || ACTlistOf(t) != list) continue;
      count++;
      if (t->exec == SPCfuncId(&DUNcullRoom) && rdr::RDRtaskRecord(t)->cel == (list == 4 ? 513 : 641))
        *flags = rdr::RDRtaskRecord(t)->flags, *fade = rdr::RDRtaskRecord(t)->word52;
    }
    return count;
  };
  uint32_t flags = 0, fade = 0;
  EXPECT_EQ(tasks(4, &flags, &fade), 4);
  EXPECT_EQ(flags, 10u | 0x1040000u);
  EXPECT_EQ(fade, 2u | 2u << 16);
  EXPECT_EQ(tasks(24, &flags, &fade), 3);
  EXPECT_EQ(flags, 10u | 0x10C0000u);
  // A second load replaces the first one's tasks.
  ActTask* other = ACTcreate(&ACTnop, 4);
  DUNloadMaps();
  EXPECT_EQ(tasks(4, &flags, &fade), 5);
  EXPECT_TRUE(ACTisLive(other));
  // One fade task: a room fades in over eight frames.
  dunRoomState[1] = 1;
  ACTexecAll();
  EXPECT_EQ(mdl::mdlRoomFade[1], 36);
  DUNunloadMaps();
  EXPECT_EQ(tasks(4, &flags, &fade) + tasks(24, &flags, &fade), 0);
  EXPECT_EQ(mdl::mdlSlots[512].kind, mdl::MDL_EMPTY);
  EXPECT_EQ(dunRoomSet.merged, nullptr);
  EXPECT_EQ(tex::texSlots[96].current, nullptr);
}

TEST_F(MapLoad, OnlyBlocksUpTo127GetMeshes) {
  file.blocks.resize(130, file.blocks[2]);
  ASSERT_TRUE(place());
  DUNloadMaps();
  EXPECT_EQ(mdl::mdlSlots[638].kind, mdl::MDL_FILE);
  EXPECT_EQ(mdl::mdlSlots[639].kind, mdl::MDL_EMPTY);
  EXPECT_EQ(mdl::mdlSlots[640 + 126].kind, mdl::MDL_FILE);
}

}  // namespace
}  // namespace kyr::dun
