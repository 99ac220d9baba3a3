#pragma once
// The map sets: two text files (room geometry and its light overlay) that bind piece
// numbers to CXF files and name texture rectangles whose faces must keep blending.
// Loading a map parses both, loads the pieces, merges their normals, coordinate blocks
// and materials into arrays of the set, marks the blended faces, and builds one mesh
// per block for each set with the tasks that draw and cull them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kyr4_1/display/mdl.h"

namespace kyr::dun {

constexpr int kSetPieces = 128, kTextureRects = 32, kMeshBlocks = 127;
constexpr int kPath = 260;
constexpr int kRoomPieceSlot = 256, kLightPieceSlot = 384, kRoomMeshSlot = 512, kLightMeshSlot = 640;
constexpr int kMapTaskList = 4, kLightTaskList = 24;

struct MapModelEntry {
  char name[kPath];  // "" when the piece number is not bound
  int32_t slot;      // 0 none
  int32_t normalBase, blockBase, materialBase;
};

struct MapSet {
  MapModelEntry entries[kSetPieces];
  float cellWidth, cellDepth, heightUnit;
  // The merged arrays: normals, then in the file bytes the coordinate blocks (32 bytes
  // each) followed by the materials (8 bytes each). The meshes keep them alive.
  std::shared_ptr<mdl::CxfModel> merged;
  int32_t normalCount, blockCount, materialCount;
};
extern MapSet dunRoomSet, dunLightSet;

struct TextureRect {
  char name[32];
  int32_t slot;  // 0 until bound
  float uMin, vMin, uMax, vMax;
};
extern TextureRect dunTexRects[kTextureRects];
extern int32_t dunTexRectCount;
// The room set's cell measures as the exploration code uses them.
extern float dunCellSize[3];

// Names compared without ASCII case; double-byte characters compare exactly.
bool DUNsameName(const char* a, const char* b);

int DUNparseMapSet(MapSet& set, const char* path);
// The same from text in memory (the tool and the tests); folder is put before names.
void DUNparseMapSetText(MapSet& set, const char* text, size_t size, const char* folder);
int DUNloadSetModels(MapSet& set, int firstSlot);
void DUNresetTextureRects();
void DUNbindTextureRects();
bool DUNinTextureRect(int slot, float u, float v);
void DUNmarkNodeUVs(MapSet& set, mdl::CxfNode& node);
void DUNmarkSetUVs(MapSet& set);
void DUNgetCellSize(float* width, float* depth, float* unit);
void DUNclearSetArrays(MapSet& set);
void DUNfreeSetArrays(MapSet& set);

int DUNbuildRoomMesh(int slot, MapSet& set, int block);
void DUNfreeMesh(int slot);
void DUNloadMaps();
void DUNunloadMaps();

// Both sets and the rectangles as a new process has them (tests).
void DUNresetSets();

}  // namespace kyr::dun
