#pragma once
// Model drawing: a model render record (kinds 10 and 19) becomes the instance's world
// matrix, an optional pose from its animation, and its node tree lit on the processor
// (one directional light plus ambient, a distance fade from the light point, a tint,
// a glow, the rooms' fade) into one batch of lit vertices that goes to the translucent
// queue whenever its state changes.
#include <cstdint>

#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrrec.h"
#include "platform/d3d.h"

namespace kyr::mdl {

constexpr int kBatchVertices = 4096;
// Model flags.
constexpr uint32_t MF_ANIMATED = 0x400, MF_CALLBACK = 0x600;
constexpr uint32_t MF_TINT = 0x10000;
constexpr uint32_t MF_BLEND = 0x40000, MF_ADDITIVE = 0xC0000;
constexpr uint32_t MF_TEXTURED = 0x100000;
constexpr uint32_t MF_UNLIT = 0x200000;
constexpr uint32_t MF_ENVIRONMENT = 0x800000;
constexpr uint32_t MF_DISTANCE_FADE = 0x1000000;
constexpr uint32_t MF_LINES = 0x10000000;
constexpr uint32_t MF_STATE = 0x30170000;  // the bits that make a batch's state

struct ModelBatch {
  plat::D3DLVertex vertices[kBatchVertices];
  uint32_t flags;
  int32_t texture;
  int32_t count;
};
extern ModelBatch mdlBatch;

// What other parts fill: the rooms' fade levels (0-255 by room number) and the glow
// (0 none, g > 0 palette entry g - 1, g < 0 a random one of the first -g entries).
extern uint8_t mdlRoomFade[128];
extern int32_t mdlGlow;
extern uint8_t mdlGlowPalette[256][4];  // red, green, blue, not read

// The callback of a record with flags 0x600, by the id in its first word of kind data.
using ModelCallback = void (*)(rdr::RenderRecord* record);
constexpr int kCallbacks = 16;
// Ids 1..15; 0 clears nothing and is never called.
void MDLsetCallback(int id, ModelCallback fn);

void MDLdrawInstance(rdr::RenderRecord* record);
int MDLdraw(const mtx::Matrix4& world, int slot);
void MDLdrawNode(const CxfNode* node, const mtx::Matrix4& parent, uint32_t flags);
void MDLresetBatch();
void MDLflushBatch();
bool MDLmustFlush(uint32_t flags, int texture);
// The batch, the tables above and the callbacks as a new process has them (tests).
void MDLresetDrawing();

}  // namespace kyr::mdl
