/*
 * Parses keyframe files into slots and poses model trees from them. ANMload reads a file and
 * passes it to ANMparse, which copies the keys out, and stores the result in the shared anmSlots.
 * ANMapply wraps the frame to the first track's length and ANMapplyTree walks the nodes, where
 * ANMsampleTrack finds the keys around the frame, blends them and writes the node's local matrix.
 * ANMregister hooks loading and freeing into the engine's display callbacks, so it has to run
 * before scripts can use them.
 */
#include "kyr4_1/display/anm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "platform/debug.h"

namespace kyr::anm {

AnimSlot anmSlots[kSlots];

namespace {

// count keys of each bytes at the offset, or none; false when they leave the file.
template <typename Key>
bool keys(const uint8_t* f, uint32_t size, uint32_t at, uint32_t count, std::vector<Key>& out) {
  // A zero count passes whatever the offset says and leaves the list empty, which ANMsampleTrack
  // takes as nothing to apply.
  if (count == 0) return true;
  if (at == 0 || !mdl::MDLinFile(size, at, count, sizeof(Key))) return false;
  out.resize(count);
  std::memcpy(out.data(), f + at, size_t(count) * sizeof(Key));
  return true;
}
// The keys are copied straight from the file, so the structs must have its exact sizes, without
// padding.
static_assert(sizeof(RotationKey) == 20 && sizeof(VectorKey) == 16);

// The first key at or after frame; the value there, the last key's past the end, or
// the pair around it with the blend factor.
template <typename Key>
void find(const std::vector<Key>& k, uint32_t frame, const Key** a, const Key** b, float* t) {
  // Needs a non-empty list in rising frame order. With keys at 0 and 5, frame 2 gives that pair
  // and t = 0.4; frame 9 gives the last key twice and t = 0.
  size_t i = 0;
  while (i < k.size() && k[i].frame < frame) i++;
  if (i == k.size()) {
    *a = *b = &k.back(), *t = 0;
  } else if (i == 0 || k[i].frame == frame) {
    *a = *b = &k[i], *t = 0;
  } else {
    *a = &k[i - 1], *b = &k[i];
    *t = float(frame - k[i - 1].frame) / float(k[i].frame - k[i - 1].frame);
  }
}

mtx::Vec3 blend(const VectorKey& a, const VectorKey& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void times(mtx::Matrix4* m, const mtx::Matrix4& by) { mtx::MTXmultiply(m, *m, by); }

}  // namespace

bool ANMparse(const uint8_t* f, uint32_t size, AnimSlot* out, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  // 72 is the 40-byte header plus one 32-byte track.
  if (size < 72) return fail("shorter than the header and one track");
  if (!(f[3] == 'A' && (f[4] == 'N' || f[4] == 'n'))) return fail("not an animation file");
  AnimSlot s{};
  std::memcpy(&s.version, f, 2);
  // Tracks are linked by file offsets, which could lead back to an earlier one; remembering them
  // ends such a chain.
  std::unordered_set<uint32_t> seen;
  for (uint32_t at = 40; at; at = GSQu32(f + at)) {
    if (!mdl::MDLinFile(size, at, 1, 32)) return fail("a track lies outside the file");
    if (!seen.insert(at).second) return fail("the next-track chain repeats a track");
    const uint8_t* p = f + at;
    AnimTrack t{};
    // In a track, word 0 is the next track's offset, words 1 to 3 locate the rotation, scale and
    // position keys, and words 4 to 6 count them.
    if (!keys(f, size, GSQu32(p + 4), GSQu32(p + 16), t.rotation) || !keys(f, size, GSQu32(p + 8), GSQu32(p + 20), t.scale) ||
        !keys(f, size, GSQu32(p + 12), GSQu32(p + 24), t.position))
      return fail("a track's keys lie outside the file");
    t.length = GSQu32(p + 28);
    s.tracks.push_back(std::move(t));
  }
  if (s.version == 200) {
    // Nothing reads the tables; ones that leave the file are dropped, not refused.
    uint32_t countA = GSQu32(f + 8), atA = GSQu32(f + 12), countB = GSQu32(f + 16), atB = GSQu32(f + 20);
    s.countA = countA;
    if (atA && mdl::MDLinFile(size, atA, countA, 4))
      for (uint32_t i = 0; i < countA; i++) s.tableA.push_back(GSQu32(f + atA + 4 * i));
    if (atB && mdl::MDLinFile(size, atB, countB, 32))
      for (uint32_t i = 0; i < countB; i++)
        for (uint32_t w = 0; w < 3; w++) s.tableB.push_back(GSQu32(f + atB + 32 * i + 4 * w));
  }
  s.loaded = true;
  *out = std::move(s);
  return true;
}

int ANMload(int slot, const char* path) {
  if (slot < 0 || slot >= kSlots) {
    plat::debugPrintf("ANMload : animation slot %d out of range\n", slot);
    return 0;
  }
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path, &size);
  if (!file) {
    plat::debugPrintf("ANMload : cannot read %s\n", path);
    return 0;
  }
  std::string why;
  AnimSlot s;
  bool ok = ANMparse(file, size, &s, &why);
  // The parsed slot holds copies, so the file can go whether or not parsing worked.
  std::free(file);
  if (!ok) {
    plat::debugPrintf("ANMload : %s: %s\n", path, why.c_str());
    FLDreportBad(path, plat::FileFault::NotItsKind);
    return 0;
  }
  // Reached only after a good parse, so a failed load leaves the slot's old animation in place.
  // inMemory is false here, so ANMfree(-1) passes over it.
  anmSlots[slot] = std::move(s);
  return 1;
}

void ANMfree(int slot) {
  if (slot < 0) {
    for (AnimSlot& s : anmSlots)
      if (s.inMemory) s = AnimSlot{};
    return;
  }
  if (slot < kSlots) anmSlots[slot] = AnimSlot{};
}

Quaternion ANMslerp(const Quaternion& a, const Quaternion& b0, float t) {
  Quaternion b = b0;
  float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // A quaternion and its negative are the same rotation; flipping one gives the shorter way round.
  if (dot < 0) b = {-b.w, -b.x, -b.y, -b.z}, dot = -dot;
  float ka = 1 - t, kb = t;
  // Near-equal rotations keep the plain weights, as sin(theta) would be close to zero. At dot 0
  // and t 0.5 both weights come to about 0.707.
  if (1 - dot > 0.001f) {
    float theta = std::acos(dot > 1 ? 1.0f : dot), s = std::sin(theta);
    ka = std::sin((1 - t) * theta) / s, kb = std::sin(t * theta) / s;
  }
  return {a.w * ka + b.w * kb, a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb};
}

void ANMrotateByQuat(mtx::Matrix4* m, const mtx::Vec3& axis, float w) {
  // acos is undefined outside -1 to 1, which rounding can overstep.
  float c = w < -1 ? -1.0f : w > 1 ? 1.0f : w;
  mtx::Matrix4 r;
  mtx::MTXrotateAxis(&r, axis, 2 * std::acos(c));
  times(m, r);
}

void ANMsampleTrack(mtx::Matrix4* m, const AnimTrack& track, uint32_t frame) {
  mtx::MTXidentity(m);
  mtx::Matrix4 step;
  float t;
  if (!track.scale.empty()) {
    const VectorKey *a, *b;
    find(track.scale, frame, &a, &b, &t);
    mtx::MTXscale(&step, blend(*a, *b, t));
    times(m, step);
  }
  if (!track.rotation.empty()) {
    const RotationKey *a, *b;
    find(track.rotation, frame, &a, &b, &t);
    Quaternion q = {a->w, a->x, a->y, a->z};
    if (a != b) q = ANMslerp(q, {b->w, b->x, b->y, b->z}, t);
    ANMrotateByQuat(m, {q.x, q.y, q.z}, q.w);
  }
  if (!track.position.empty()) {
    const VectorKey *a, *b;
    find(track.position, frame, &a, &b, &t);
    mtx::MTXtranslate(&step, blend(*a, *b, t));
    times(m, step);
  }
}

int ANMapplyTree(mdl::CxfNode* node, const AnimSlot& slot, int track, uint32_t frame) {
  int last = -1;
  for (; node; node = node->next) {
    if (track >= int(slot.tracks.size())) return -1;
    ANMsampleTrack(&node->local, slot.tracks[size_t(track)], frame);
    last = track;
    // The child call also covers the child's siblings and returns the last track used. For A with
    // children B and C, then sibling D, the tracks are 0, 1, 2 and 3.
    if (node->child && (last = ANMapplyTree(node->child, slot, track + 1, frame)) < 0) return -1;
    track = last + 1;
  }
  return last;
}

int ANMapply(mdl::CxfNode* root, int slot, uint32_t frame) {
  if (!root || slot < 0 || slot >= kSlots) return 0;
  const AnimSlot& s = anmSlots[slot];
  // The zero length must be refused before the modulo below. With length 10, frame 25 poses as
  // frame 5.
  if (!s.loaded || s.tracks.empty() || s.tracks[0].length == 0) return 0;
  ANMapplyTree(root, s, 0, frame % s.tracks[0].length);
  return 1;
}

int ANMfindFreeSlot(int start, int count) {
  if (start < 0) start = 0;
  // A count of 0 searches to the last slot; start 10 and count 5 look at 10 to 14. The result 0
  // also means that none was free.
  for (int i = start; i < kSlots && (count == 0 || i < start + count); i++)
    if (!anmSlots[i].loaded) return i;
  return 0;
}

void ANMregister() {
  // Fetched, changed and set back, so the other callbacks stay.
  KyrDisplay d = KYRgetDisplay();
  d.anmLoad = [](int slot, const char* path) { return ANMload(slot, path); };
  d.anmFree = [](int slot) { ANMfree(slot); };
  KYRsetDisplay(d);
}

}  // namespace kyr::anm
