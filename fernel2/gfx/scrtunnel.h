#pragma once
// The tunnel: a full-screen flight through a tunnel drawn in software. Two 256 x 256
// textures are wrapped round it by a depth-and-angle map of 160 x 120 entries, mixed
// pixel by pixel through bltMixAddQuarter into surface 61 and stretched 4x onto the
// back buffer. The scene's actor moves the texture offsets; the held pad steers.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr int SCR_TUNNEL_TEX_A = 58, SCR_TUNNEL_TEX_B = 59, SCR_TUNNEL_LARGE = 60, SCR_TUNNEL_TARGET = 61;
constexpr int SCR_TUNNEL_W = 160, SCR_TUNNEL_H = 120;
// The actor's words: steering (kept within -512 .. 512) and texture offsets (used / 8).
constexpr int SCRT_STEER_A = 300, SCRT_STEER_B = 304, SCRT_OFFSET0 = 696, SCRT_OFFSET1 = 700, SCRT_OFFSET2 = 704;

// Entry r x 160 + c: depth << 8 | angle.
extern uint16_t scrTunnelMap[SCR_TUNNEL_W * SCR_TUNNEL_H];

// Once at start-up, in this order: surface 60 and texture 58; surface 61, textures 58
// and 59 and the map. A texture that is not a mapped 256 x 256 surface is logged and
// the tunnel then draws nothing.
void SCRtunnelInitLarge();
void SCRtunnelInitSmall();
// The actor's draw function (drawn frames only): steers, then draws unless the actor
// lies off the screen.
uint32_t SCRtunnelDraw(ActRecord* a);
