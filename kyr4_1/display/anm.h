#pragma once
// The 3D game's keyframe animations in 256 slots: a file holds one track per model
// node (scale, rotation and position keys) and posing a model at a frame rewrites
// the local matrix of every node of its tree from the matching track, a node, its
// children, then its next siblings.
#include <cstdint>
#include <string>
#include <vector>

#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mtx.h"

namespace kyr::anm {

constexpr int kSlots = 256;

struct RotationKey {
  uint32_t frame;
  float w, x, y, z;
};
struct VectorKey {
  uint32_t frame;
  float x, y, z;
};
struct AnimTrack {
  std::vector<RotationKey> rotation;
  std::vector<VectorKey> scale, position;
  uint32_t length;  // frames (the first track's counts)
};
struct Quaternion {
  float w, x, y, z;
};

struct AnimSlot {
  bool loaded;
  bool inMemory;  // assembled in memory rather than loaded (ANMfree(-1) frees those)
  uint16_t version;
  std::vector<AnimTrack> tracks;  // in next-track order
  // Version 200: the header's tables (offsets into the file), kept as read.
  std::vector<uint32_t> tableA;
  std::vector<uint32_t> tableB;  // the first three words of each 32-byte record
  uint32_t countA;
};
extern AnimSlot anmSlots[kSlots];

int ANMload(int slot, const char* path);
// Parses a file image; false with the reason when it is refused.
bool ANMparse(const uint8_t* file, uint32_t size, AnimSlot* out, std::string* why);
void ANMfree(int slot);
// 0 when the root is null, the slot empty or its length 0; else 1.
int ANMapply(mdl::CxfNode* root, int slot, uint32_t frame);
void ANMsampleTrack(mtx::Matrix4* out, const AnimTrack& track, uint32_t frame);
// Poses a node, its children and its next siblings from tracks first.. of slot; the
// last track used, or -1 once the tracks have run out.
int ANMapplyTree(mdl::CxfNode* node, const AnimSlot& slot, int first, uint32_t frame);
void ANMrotateByQuat(mtx::Matrix4* m, const mtx::Vec3& axis, float w);
// The shorter arc from a to b; a straight blend when they are nearly the same.
Quaternion ANMslerp(const Quaternion& a, const Quaternion& b, float t);
int ANMfindFreeSlot(int start, int count);

// Hands the animation loads and frees to the engine's file instructions.
void ANMregister();

}  // namespace kyr::anm
