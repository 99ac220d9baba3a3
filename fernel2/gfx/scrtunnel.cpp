/*
 * Draws a tunnel from tables worked out at start-up, so that a frame needs no square roots or
 * divisions per pixel. SCRtunnelInitSmall loads the textures, records in a shared flag whether
 * both are usable and fills the map. SCRtunnelDraw then adds the actor's offsets to each map
 * entry, wraps the sums to 8 bits, mixes the two texels found there and stretches the result onto
 * the back buffer. The initialisers must therefore run before the first draw.
 */
#include "fernel2/gfx/scrtunnel.h"

#include "engine/mth.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"

uint16_t scrTunnelMap[SCR_TUNNEL_W * SCR_TUNNEL_H];

namespace {

constexpr uint32_t kKey = 10;
bool gTexturesOk;

int makeSurface(int n, int w, int h) {
  return UTLcreateSurface(n, w, h, kKey, 1) && UTLsetGrid(n, w, h);
}

// The texture's mapped pixels when it is a mapped 256 x 256 surface, else null.
const uint8_t* texture(int n, int32_t* pitch) {
  const DglSurface* s = DGLsurface(n);
  if (!s || s->width != 256 || s->height != 256) return nullptr;
  const uint8_t* px = DGLmappedPixels(n, pitch);
  return px && *pitch >= 256 ? px : nullptr;
}

void steer(int32_t& v, bool up, bool down) {
  if (up && v < 512) v++;
  if (down && v > -512) v--;
}

}  // namespace

void SCRtunnelInitLarge() {
  makeSurface(SCR_TUNNEL_LARGE, 320, 240);
  UTLloadGridSys(SCR_TUNNEL_TEX_A, "f_tbl.cnx", kKey, 256, 256);
}

void SCRtunnelInitSmall() {
  makeSurface(SCR_TUNNEL_TARGET, SCR_TUNNEL_W, SCR_TUNNEL_H);
  // SCRtunnelDraw writes this surface's pixels directly and gives up when it has no mapped
  // pointer.
  DGLmapSurface(SCR_TUNNEL_TARGET);
  UTLloadGridSys(SCR_TUNNEL_TEX_A, "f_tbl.cnx", kKey, 256, 256);
  UTLloadGridSys(SCR_TUNNEL_TEX_B, "f_tbl2.cnx", kKey, 256, 256);
  gTexturesOk = true;
  for (int n : {SCR_TUNNEL_TEX_A, SCR_TUNNEL_TEX_B}) {
    int32_t pitch = 0;
    if (!texture(n, &pitch)) {
      plat::debugPrintf("SCRtunnelInitSmall : texture %d is not a mapped 256 x 256 surface\n", n);
      gTexturesOk = false;
    }
  }
  const int32_t R = int32_t(UTLsqrt(10000) << 8);
  for (int32_t r = 0; r < SCR_TUNNEL_H; r++)
    for (int32_t c = 0; c < SCR_TUNNEL_W; c++) {
      int32_t x = c - 80, y = r - 60;
      int32_t d = int32_t(UTLsqrt(uint32_t(x * x + y * y)) << 8);
      // Only the centre has distance 0, which would divide by zero below. For scale, 50 pixels out
      // the depth is 1321 x 12800 / 12800 / 16 = 82, and at 100 pixels it is 0.
      if (d == 0) d = 1;
      uint32_t depth = uint32_t(((1321 * (R - d)) / d) / 16) & 0xFF;
      uint32_t angle = (uint32_t(MTHbearing(x * 256, y * 256)) >> 8) & 0xFF;
      scrTunnelMap[r * SCR_TUNNEL_W + c] = uint16_t(depth << 8 | angle);
    }
}

uint32_t SCRtunnelDraw(ActRecord* a) {
  // Steering comes before the early returns, so it goes on while the actor is off the screen or a
  // texture is unusable.
  steer(ACTwordRef(a, SCRT_STEER_B / 4), padHeld & 1, padHeld & 2);
  steer(ACTwordRef(a, SCRT_STEER_A / 4), padHeld & 4, padHeld & 8);
  int32_t x = a->scrX / 65536, y = a->scrY / 65536;
  if (x < -160 || y < -120 || x > 640 || y > 480) return 0;
  int32_t pa = 0, pb = 0, pt = 0;
  const uint8_t* A = texture(SCR_TUNNEL_TEX_A, &pa);
  const uint8_t* B = texture(SCR_TUNNEL_TEX_B, &pb);
  uint8_t* out = DGLmappedPixels(SCR_TUNNEL_TARGET, &pt);
  if (!gTexturesOk || !A || !B || !out || pt < SCR_TUNNEL_W) return 0;
  // A negative offset keeps its low 8 bits: never an index before the texture.
  uint32_t u0 = uint32_t(ACTwordRef(a, SCRT_OFFSET0 / 4) / 8) & 0xFF;
  uint32_t u1 = uint32_t(ACTwordRef(a, SCRT_OFFSET1 / 4) / 8) & 0xFF;
  uint32_t u2 = uint32_t(ACTwordRef(a, SCRT_OFFSET2 / 4) / 8) & 0xFF;
  const uint16_t* m = scrTunnelMap;
  for (int r = 0; r < SCR_TUNNEL_H; r++, out += pt)
    for (int c = 0; c < SCR_TUNNEL_W; c++, m++) {
      uint32_t depth = *m >> 8, angle = *m & 0xFF;
      uint8_t ta = A[((depth + u0) & 0xFF) * uint32_t(pa) + angle];
      // The first texture moves only along the depth (u0), the second along the depth (u2) and
      // round the angle (u1). Masking each sum keeps it inside the 256 x 256 texels.
      uint8_t tb = B[((depth + u2) & 0xFF) * uint32_t(pb) + ((angle + u1) & 0xFF)];
      out[c] = bltMixAddQuarter[ta * 256 + tb];
    }
  // The actor's position only decides whether to draw: the picture fills the screen wherever the
  // actor stands.
  DglRect src{0, 0, SCR_TUNNEL_W, SCR_TUNNEL_H}, dst{0, 0, 640, 480};
  return uint32_t(DGLblt(SCR_TUNNEL_TARGET, &src, DGL_BACK, &dst, 0));
}
