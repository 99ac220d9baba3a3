#pragma once
// The 3D game's CXF models and its 768 model slots. A CXF file is a tree of 128-byte
// nodes with vertex, normal, texture-coordinate, material and face arrays, after the
// names of the textures it uses. Loading parses it into the structures below (the
// file's bytes are kept for the coordinates, materials and the pointer table, never
// written), binds the texture names to the model texture slots 96-127 with reference
// counts, and keeps the slots each model bound so that freeing the model gives them
// back. A slot can also hold an instance: its own copy of another model's root node
// (or of every node), sharing that model's arrays, which it keeps alive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kyr4_1/display/mtx.h"

namespace kyr::mdl {

constexpr int kSlots = 768;
constexpr int kMaxNodes = 4096;
constexpr int kMaxDepth = 64;
constexpr int kFirstModelTexture = 96, kLastModelTexture = 127;

struct CxfMaterial {
  uint8_t red, green, blue, alpha;
  uint8_t unused[3];
  uint8_t hide;  // not 0: every face group using the material is hidden
};
static_assert(sizeof(CxfMaterial) == 8);

// One polygon of 3 to 5 corners, the file's 60-byte record (the map code writes the
// bytes at 40-51). After loading, texture is a texture slot (-1 none).
struct CxfFace {
  int32_t corners;
  int32_t vertex[5];
  int32_t normal[5];
  uint8_t unused[8];
  int32_t material;
  int16_t texture;
  int16_t coordBlock;  // corners take entries 4 x block + corner; -1: the fixed corners
};
static_assert(sizeof(CxfFace) == 60);

struct CxfNode {
  uint32_t reserved;
  uint8_t words[12];  // bytes 4-15 as in the file (the map code keeps a slot number at 14)
  mtx::Matrix4 local;
  int32_t vertexCount;
  const mtx::Vec3* vertices;
  int32_t normalCount;
  const mtx::Vec3* normals;
  int32_t coordCount;     // the word at +96
  const uint8_t* coords;  // entries of 8 bytes (u, v floats); null: none
  int32_t coordLimit;     // the entries that lie in the file
  int32_t word104;        // the word at +104 (the map code's material count)
  const CxfMaterial* materials;  // null: drawn untextured and uncoloured
  int32_t materialLimit;         // the materials that lie in the file
  int32_t faceCount;
  CxfFace* faces;
  CxfNode* next;
  CxfNode* child;
};

// A model's data: what a loaded file (or the map code's meshes) owns, or an
// instance's node copies with the model they point into.
struct CxfModel {
  char magic[9];
  std::vector<uint8_t> file;        // the file as read
  std::vector<CxfNode> nodes;       // a node, its children, then its next siblings
  std::vector<mtx::Vec3> vertices, normals;
  std::vector<CxfFace> faces;
  std::vector<std::string> names;   // texture names in file order
  std::vector<int16_t> nameSlots;   // the texture slot each name bound (0: unbound)
  std::vector<uint32_t> pointers;   // CXF 210: the pointer table's offsets into file
  std::shared_ptr<const CxfModel> source;  // an instance's: what its links and arrays point into
};

enum : int32_t { MDL_EMPTY = 0, MDL_FILE = 1, MDL_INSTANCE = 2 };

struct ModelSlot {
  int32_t kind;
  std::shared_ptr<CxfModel> model;
  CxfNode* root;
  int32_t pointerCount;
  const uint32_t* pointers;  // offsets into the file of model (or its source)
};
extern ModelSlot mdlSlots[kSlots];

// Whether count records of each bytes from at lie in a file of size bytes.
bool MDLinFile(uint32_t size, uint32_t at, uint64_t count, uint64_t each);
// The slot, or null outside 0..767 (with a line naming caller).
ModelSlot* MDLslot(int slot, const char* caller);
int MDLload(int slot, const char* path);
int MDLloadCxf(int slot, const char* path);
// The same from a file image; folder: the model's own folder (for its textures).
int MDLloadImage(int slot, const uint8_t* file, uint32_t size, const char* folder);
// Parses a file image without binding textures (every name unbound; a face's texture
// is the index of its name, -1 past the names); null with the reason when refused.
std::unique_ptr<CxfModel> MDLparse(const uint8_t* file, uint32_t size, std::string* why);
void MDLfree(int slot);
void MDLreleaseTextures(CxfModel& model);
int MDLinstance(int dst, int src, int deep);
int MDLcountNodes(const CxfNode* root);
int MDLfindFreeSlot(int start, int count);
// Puts a model built elsewhere (the map code's meshes) into a slot as a loaded one.
int MDLadopt(int slot, std::shared_ptr<CxfModel> model);
// Corner k's texture coordinate of a face: from the node's coordinates, or the fixed
// corners for block -1; false when the entry does not lie in the file.
bool MDLfaceCoord(const CxfNode& node, const CxfFace& face, int k, float* u, float* v);
// Whether a face's vertex and normal indexes lie within the node's counts.
bool MDLfaceValid(const CxfNode& node, const CxfFace& face);

// Hands the model loads, frees and instances to the engine's file instructions.
void MDLregister();

}  // namespace kyr::mdl
