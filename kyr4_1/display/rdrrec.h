#pragma once
// Render records (the 120-byte description of one thing drawn, whose first 72 bytes
// are every task's display part) and what every part of the 3D pass draws with: the
// camera view, the render states and texture selection, and the log of draw calls.
#include <cstddef>
#include <cstdint>

#include "kyr4_1/display/mtx.h"
#include "platform/d3d.h"

namespace kyr::rdr {

// Render flags.
constexpr uint32_t RF_KIND = 0x1F;
constexpr uint32_t RF_ANCHOR = 0x1E0;
constexpr uint32_t RF_SHAPE = 0x600;
constexpr uint32_t RF_SHAPE_TRIANGLE = 0x200, RF_SHAPE_LINE = 0x400;
constexpr uint32_t RF_TINT = 0x10000;
constexpr uint32_t RF_SPECULAR = 0x20000;
constexpr uint32_t RF_BLEND = 0x40000;
constexpr uint32_t RF_ADDITIVE = 0x80000;  // with RF_BLEND
constexpr uint32_t RF_TEXTURED = 0x100000;
constexpr uint32_t RF_COORDS = 0x2000000;  // with RF_TEXTURED: the slot's explicit coordinates
constexpr uint32_t RF_BACKFACE = 0x4000000;  // with RF_TEXTURED: world quads get a back quad
constexpr uint32_t RF_TWO_SIDED = 0x8000000;
constexpr uint32_t RF_LINES = 0x10000000;
constexpr uint32_t RF_NO_Z = 0x40000000;

struct RenderRecord {
  uint32_t mode;         // +0   a task's 2D mode byte; not read here
  uint32_t flags;        // +4
  uint16_t cel;          // +8
  uint16_t texture;      // +10  slot; 128 and above hold no texture
  int16_t offX, offY;    // +12  pixel offsets (kinds 17, 18); a back quad's slot and cel
  float pos[3];          // +16
  float size[3];         // +28  size[2] (+36): the depth of kinds 17 and 18
  float rot[3];          // +40  radians about X, Y, Z
  uint32_t word52;       // +52
  uint32_t color[4];     // +56  0xAARRGGBB: top-left, top-right, bottom-left, bottom-right
  uint8_t data[48];      // +72  kind data
};
static_assert(sizeof(RenderRecord) == 120);
static_assert(offsetof(RenderRecord, flags) == 4 && offsetof(RenderRecord, texture) == 10);
static_assert(offsetof(RenderRecord, offX) == 12 && offsetof(RenderRecord, pos) == 16);
static_assert(offsetof(RenderRecord, size) == 28 && offsetof(RenderRecord, rot) == 40);
static_assert(offsetof(RenderRecord, color) == 56 && offsetof(RenderRecord, data) == 72);

// The kind data and the other fields by byte offset, as scripts and the ribbon see them.
float RDRfloatAt(const RenderRecord& r, int offset);
void RDRsetFloatAt(RenderRecord& r, int offset, float v);
uint32_t RDRwordAt(const RenderRecord& r, int offset);
void RDRsetWordAt(RenderRecord& r, int offset, uint32_t v);

struct ViewState {
  mtx::Vec3 eye, angles;
  mtx::Matrix4 view;
  mtx::Matrix4 camera, cameraInverse;  // the camera's rotation and its inverse
  mtx::Vec3 right, up;                 // the camera's axes in the world, renewed each pass
  const plat::D3DTexture* current;     // the texture selected last
};
extern ViewState rdrView;

void RDRbeginStates(plat::D3DDevice& d);
void RDRendStates(plat::D3DDevice& d);
void RDRsetBlend(plat::D3DDevice& d, uint32_t flags);
void RDRresetBlend(plat::D3DDevice& d, uint32_t flags);
void RDRsetTexture(plat::D3DDevice& d, uint32_t flags, int slot, int stage);
// Selects the system texture on the device (also when it was selected last).
void RDRselectSystemTexture(plat::D3DDevice& d);
// The device texture of a slot, null when it holds none (also for 128 and above).
const plat::D3DTextureRef* RDRslotTexture(int slot);

// Every draw call of the pass, for tools and tests (null: none).
struct DrawCall {
  const char* sweep;  // "line", "opaque" or "translucent"
  uint32_t fvf;       // 0x1C4 screen vertices, 0x1E2 lit vertices
  int slot;
  uint32_t flags;
  int verts, indices;
  float depth;
  const plat::D3DDevice* device;
};
using DrawLog = void (*)(const DrawCall&);
void RDRsetDrawLog(DrawLog log);
void RDRlogDraw(const DrawCall& call);

// The view and the draw log as a new process has them.
void RDRresetRecordState();

}  // namespace kyr::rdr
