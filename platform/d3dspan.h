#pragma once
// The span loop of the 3D device's rasterizer (platform/d3draster.h): the pixels of a
// set-up triangle's rows worked out several side by side, each value of the rules in
// one lane per pixel with the same operations in the same order as the rasterizer's
// pixel-by-pixel stage, so the pixels come out the same. Written once over a lane
// type, built for the processor: on x86-64 four lanes in SSE2 (d3dspan4.cpp) and eight
// in d3dspan8.cpp, compiled for processors with AVX2; on others, and with the build's
// GP25_PLAIN_LANES, four lanes of the compiler's plain vectors (d3dspanplain.cpp). For
// the common states (a 5-6-5 or 5-5-5 target, a 16- or 32-bit z-buffer covering the clip
// or none, a small texture modulated or none, blending without stipple) and triangles
// whose edge values fit a double's integers; the rasterizer draws the rest itself.
//
// Every function here is static or a template over the lane type: the files are built
// for different processors, and a function that two of them emitted could be linked
// from the one the processor cannot run.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/d3drstate.h"

#ifndef GP25_PLAIN_LANES
#include <immintrin.h>
#endif

namespace plat::d3dspan {

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));

// Lane K of v in all four.
template <int K>
static inline v4f broadcast(v4f v) {
  return __builtin_shufflevector(v, v, K, K, K, K);
}
// Rows a, b, c, d of four turned into columns.
static inline void transpose(v4f& a, v4f& b, v4f& c, v4f& d) {
#ifndef GP25_PLAIN_LANES
  __m128 r0 = a, r1 = b, r2 = c, r3 = d;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  a = r0, b = r1, c = r2, d = r3;
#else
  v4f ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  v4f cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5), d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
#endif
}
// Each lane truncated toward zero, as an x86 processor converts: out of range, or not
// a number, INT32_MIN (whatever another processor's own conversion gives there).
static inline v4i truncated(v4f f) {
#ifndef GP25_PLAIN_LANES
  return v4i(_mm_cvttps_epi32(f));
#else
  const v4i inRange = (f >= -2147483648.0f) & (f < 2147483648.0f);
  return (__builtin_convertvector(inRange ? f : v4f{}, v4i) & inRange) | (~inRange & INT32_MIN);
#endif
}
// Each lane truncated and held to 0..255 (0 where truncated() gives INT32_MIN), lane k
// in byte k.
static inline uint32_t bytesOf(v4f f) {
#ifndef GP25_PLAIN_LANES
  __m128i q = _mm_cvttps_epi32(f);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q)));
#else
  v4i q = truncated(f);
  q = q < 0 ? v4i{} : q;
  q = q > 255 ? v4i{} + 255 : q;
  return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
#endif
}
// floor() as the pixel stage works it out: truncated, one less where that went up (but
// not past the value that stands for out of range).
static inline v4i floored(v4f f) {
  const v4i t = truncated(f);
  return t + ((__builtin_convertvector(t, v4f) > f) & ~(t == INT32_MIN));
}

// What the pixel stage reads: a small copy of it on the drawing thread's stack stays
// in registers, where the pixel writes (bytes, which may alias anything) would have
// the compiler read the state again from memory after each one.
struct Hot {
  D3DRasterState st;
  uint8_t* pixels = nullptr;  // the target's
  size_t pitch = 0;
  const float* wide[3] = {};  // the target's channels widened, by value
  int shift[3] = {}, drop[3] = {};  // drop: bits of an 8-bit channel the target does not keep
  uint32_t mask[3] = {};
  uint8_t* zbits = nullptr;
  int zpitch = 0, zbytes = 0, zw = 0, zh = 0;
  uint32_t zmask = 0;
  // The texture.
  const uint8_t* texels = nullptr;
  int tpitch = 0, wmask = 0, hmask = 0;
  float W = 0, H = 0;
  bool palettized = false, texAlpha = false, keyed = false;
  uint32_t key = 0;
  const v4f* table = nullptr;     // by raw texel value
  const v4f* decoded = nullptr;   // or by position: y * stride + x
  const uint16_t* raw = nullptr;  // the decoded texels' raw values
  int stride = 0;
};
// A triangle set up for drawing: its vertices wound clockwise, the edge functions at
// the bounding box's top-left pixel and their steps, the depth plane.
struct Setup {
  const D3DScreenVertex* v[3];
  int px0, px1, py0, py1;
  int64_t A[3], B[3], C0[3];
  double rA[3];  // 1 / |A|
  float inv;
  // The depth across the triangle in z-buffer units from the first corner's depth and
  // the other two corners' weights (their edge functions over the area). Corners of
  // one depth give exactly that depth, and along an edge the depth follows its ends.
  double z0, za, zb, ztop;
  // Every edge value of the pixels visited fits a double's integers, so the values can
  // be stepped in doubles and give the same weights and depths.
  bool exact;
};

// Target layouts with a loop of their own; any other packs by its masks.
constexpr int kLayout565 = 1, kLayout555 = 2, kLayoutAny = 0;
// What the span loop fetches of a texture, and the z-buffer's bytes a pixel.
constexpr int kTexNone = 0, kTexNearest = 1, kTexLinear = 2;
constexpr int kZNone = 0, kZ16 = 2, kZ32 = 4;

// The rows yFrom..yTo of a triangle; the pixels written.
using RowsFn = uint64_t (*)(const Hot& p, const Setup& t, int yFrom, int yTo);
// The span loop for a state of a 5-6-5 or 5-5-5 target (kTex*, kLayout*, kZ*), four
// lanes wide or (built for x86-64, on a processor with AVX2 only) eight.
RowsFn spanRows4(int texMode, int layout, int zMode, bool blend);
RowsFn spanRows8(int texMode, int layout, int zMode, bool blend);

// floor(n / d) for n >= 0, d > 0, or cap + 1 where it is larger: a double estimate
// corrected by exact products (both below 2^62 while cap is the width of a clip),
// several times quicker than an integer division.
static inline int64_t floorDiv(int64_t n, int64_t d, double rd, int64_t cap) {
  double estimate = double(n) * rd, most = double(cap + 1);
  int64_t q = int64_t(most < estimate ? most : estimate);
  while (q > 0 && q * d > n) q--;
  while (q <= cap && (q + 1) * d <= n) q++;
  return q;
}

// The span of row y inside the triangle as offsets from px0, from the row's edge
// values; false when the row is empty.
__attribute__((always_inline)) static inline bool span(const Setup& t, const int64_t* e, int& lo, int& hi) {
  int64_t l = 0, h = t.px1 - t.px0;
  for (int i = 0; i < 3; i++) {
    int64_t a = t.A[i];
    if (a == 0) {
      if (e[i] < 0) return false;
    } else if (a > 0) {
      // The first pixel where e + a * l >= 0: ceil(-e / a).
      if (e[i] < 0) {
        int64_t first = floorDiv(-e[i] - 1, a, t.rA[i], h) + 1;
        if (l < first) l = first;
      }
    } else {
      if (e[i] < 0) return false;
      int64_t last = floorDiv(e[i], -a, t.rA[i], h);
      if (last < h) h = last;
    }
    if (l > h) return false;
  }
  lo = int(l), hi = int(h);
  return true;
}

// The span of row y and the edge values at its first pixel; false when it is empty.
__attribute__((always_inline)) static inline bool rowStart(const Setup& t, int y, int& lo, int& hi, double* es) {
  int64_t e[3];
  for (int i = 0; i < 3; i++) e[i] = t.C0[i] + t.B[i] * (y - t.py0);
  if (!span(t, e, lo, hi)) return false;
  for (int i = 0; i < 3; i++) es[i] = double(e[i] + t.A[i] * lo);
  return true;
}


// The four texels of the linear filter around at, weighed by lane K of ax and ay.
template <int K>
static inline v4f filtered(const v4f* at, int stride, v4f ax, v4f ay) {
  v4f x = broadcast<K>(ax), y = broadcast<K>(ay);
  v4f c00 = at[0], c10 = at[1], c01 = at[stride], c11 = at[stride + 1];
  v4f top = c00 + (c10 - c00) * x, bottom = c01 + (c11 - c01) * x;
  return top + (bottom - top) * y;
}

// The loop over the lane type L: L::N pixels side by side; F its floats, I its 32-bit
// integers, D half of its lanes in doubles, P its pixels' 16-bit values. Each of L's
// operations does in every lane what the pixel-by-pixel stage does for one pixel.
template <class L, int TexMode, int Layout, int ZMode, bool Blend>
uint64_t drawSpans(const Hot& prep, const Setup& t, int yFrom, int yTo) {
  using F = typename L::F;
  using I = typename L::I;
  using D = typename L::D;
  constexpr int N = L::N;
  const Hot p = prep;
  const D3DRasterState& st = p.st;
  const float inv = t.inv;
  const bool flat = st.flat, specular = st.specular, zTest = st.zTest, zWrite = st.zWrite;
  const bool keyed = TexMode != kTexNone && p.keyed;
  const bool texAlpha = p.texAlpha, alphaModulated = st.texBlend == D3DTBLEND_MODULATEALPHA;
  const D z0 = L::set1d(t.z0), za = L::set1d(t.za), zb = L::set1d(t.zb);
  const D ztop = L::set1d(t.ztop), half = L::set1d(0.5), zero = L::set1d(0);
  const I wmask = L::set1i(p.wmask), hmask = L::set1i(p.hmask);
  const I stride = L::set1i(p.stride), key = L::set1i(int32_t(p.key));
  const I sign = L::set1i(INT32_MIN);
  const F top = L::set1(255.0f), unit = L::set1(1.0f);
  // The vertices' values in every lane, read from memory where they are used: there
  // are more of them than registers.
  struct alignas(sizeof(F)) Corners {
    F c[3][4], s[3][3], rhw[3], u[3], v[3];
    D lo[3], hi[3];  // edge steps to the lanes: 0, A, .. in the first half, the rest in the second
  } vx;
  for (int i = 0; i < 3; i++) {
    const D3DScreenVertex& w = *t.v[i];
    for (int j = 0; j < 4; j++) vx.c[i][j] = L::set1(w.c[j]);
    for (int j = 0; j < 3; j++) vx.s[i][j] = L::set1(w.s[j]);
    vx.rhw[i] = L::set1(w.rhw), vx.u[i] = L::set1(w.u), vx.v[i] = L::set1(w.v);
    L::steps(double(t.A[i]), vx.lo[i], vx.hi[i]);
  }
  // Pixels of a row that loads and stores of all N lanes may reach.
  const int rowRoom = ZMode != kZNone ? (p.zw < st.target->width ? p.zw : st.target->width) : st.target->width;
  const double AN[3] = {N * double(t.A[0]), N * double(t.A[1]), N * double(t.A[2])};
  uint64_t n = 0;
  const int yLast = t.py1 < yTo ? t.py1 : yTo;
  for (int y = t.py0 > yFrom ? t.py0 : yFrom; y <= yLast; y++) {
    int lo, hi;
    double es[3];  // the edge values at the first pixel of the group
    if (!rowStart(t, y, lo, hi, es)) continue;
    uint8_t* prow = p.pixels + size_t(y) * p.pitch;
    uint8_t* zrow = ZMode != kZNone ? p.zbits + size_t(y) * size_t(p.zpitch) : nullptr;
    for (int k = lo; k <= hi; k += N) {
      const int lanes = hi - k + 1 < N ? hi - k + 1 : N, x = t.px0 + k;
      const bool room = x + N <= rowRoom;
      // Edge values of the pixels, half of them to a vector.
      D e0l, e0h, e1l, e1h, e2l, e2h;
      {
        D s0 = L::set1d(es[0]), s1 = L::set1d(es[1]), s2 = L::set1d(es[2]);
        e0l = s0 + vx.lo[0], e0h = s0 + vx.hi[0];
        e1l = s1 + vx.lo[1], e1h = s1 + vx.hi[1];
        e2l = s2 + vx.lo[2], e2h = s2 + vx.hi[2];
        for (int i = 0; i < 3; i++) es[i] += AN[i];
      }
      I live = L::first(lanes);
      // Depth: z0 + w1 * za + w2 * zb, clamped, plus a half, rounded down.
      I zq = L::set1i(0);  // for a 32-bit buffer, less 2^31
      if constexpr (ZMode != kZNone) {
        D zl = z0 + e2l * za + e0l * zb;
        D zh = z0 + e2h * za + e0h * zb;
        zl = L::min(L::max(zl, zero), ztop) + half;
        zh = L::min(L::max(zh, zero), ztop) + half;
        if constexpr (ZMode == kZ16) {
          zq = L::truncated(zl, zh);
        } else {
          // Below 2^32: rounded down less 2^31.
          const D big = L::set1d(2147483648.0);
          zq = L::floored(zl - big, zh - big);
        }
        if (zTest) {
          I old = ZMode == kZ16 ? L::load16(zrow + 2 * size_t(x), room, lanes)
                                : L::bitXor(L::load32(zrow + 4 * size_t(x), room, lanes), sign);
          live = L::andNot(L::greater(zq, old), live);
          if (L::bits(live) == 0) continue;
        }
      }
      // Weight of vertex k is edge (k+1)'s function over the area.
      F l0 = L::lanesOf(e1l, e1h) * inv, l1 = L::lanesOf(e2l, e2h) * inv, l2 = L::lanesOf(e0l, e0h) * inv;
      F s = l0 + l1 + l2;
      l0 /= s, l1 /= s, l2 /= s;
      F r, g, b, a = vx.c[0][3];
      if (flat) {
        r = vx.c[0][0], g = vx.c[0][1], b = vx.c[0][2];
      } else {
        r = l0 * vx.c[0][0] + l1 * vx.c[1][0] + l2 * vx.c[2][0], g = l0 * vx.c[0][1] + l1 * vx.c[1][1] + l2 * vx.c[2][1];
        b = l0 * vx.c[0][2] + l1 * vx.c[1][2] + l2 * vx.c[2][2];
        if (Blend) a = l0 * vx.c[0][3] + l1 * vx.c[1][3] + l2 * vx.c[2][3];
      }
      if constexpr (TexMode != kTexNone) {
        F q = l0 * vx.rhw[0] + l1 * vx.rhw[1] + l2 * vx.rhw[2];
        F u = (l0 * vx.u[0] * vx.rhw[0] + l1 * vx.u[1] * vx.rhw[1] + l2 * vx.u[2] * vx.rhw[2]) / q;
        F tv = (l0 * vx.v[0] * vx.rhw[0] + l1 * vx.v[1] * vx.rhw[1] + l2 * vx.v[2] * vx.rhw[2]) / q;
        F uw = u * p.W, vh = tv * p.H;
        alignas(32) int32_t at[N];
        if (keyed || TexMode == kTexNearest) {
          L::store(at, L::texelIndex(L::floor(uw), L::floor(vh), wmask, hmask, stride));
          if (keyed && TexMode == kTexLinear) {
            live = L::andNot(L::equal(L::gather(p.raw, at), key), live);
            if (L::bits(live) == 0) continue;
          }
        }
        // Each lane's texel, r, g, b, a, four lanes to a transposition.
        v4f c[N];
        const v4f* d = p.decoded;
        if constexpr (TexMode == kTexNearest) {
          for (int l = 0; l < N; l++) c[l] = d[at[l]];
        } else {
          F fu = uw - 0.5f, fv = vh - 0.5f;
          I x0 = L::floor(fu), y0 = L::floor(fv);
          F ax = fu - L::toFloat(x0), ay = fv - L::toFloat(y0);
          L::store(at, L::texelIndex(x0, y0, wmask, hmask, stride));
          for (int h = 0; h < N / 4; h++) {
            v4f axq = L::quarter(ax, h), ayq = L::quarter(ay, h);
            c[4 * h] = filtered<0>(d + at[4 * h], p.stride, axq, ayq);
            c[4 * h + 1] = filtered<1>(d + at[4 * h + 1], p.stride, axq, ayq);
            c[4 * h + 2] = filtered<2>(d + at[4 * h + 2], p.stride, axq, ayq);
            c[4 * h + 3] = filtered<3>(d + at[4 * h + 3], p.stride, axq, ayq);
          }
        }
        for (int h = 0; h < N / 4; h++) transpose(c[4 * h], c[4 * h + 1], c[4 * h + 2], c[4 * h + 3]);
        F tr = L::join(c, 0), tg = L::join(c, 1), tb = L::join(c, 2), ta = L::join(c, 3);
        if (keyed && TexMode == kTexNearest) {
          live = L::andNot(L::negative(ta), live);
          if (L::bits(live) == 0) continue;
        }
        r = tr * r / 255.0f, g = tg * g / 255.0f, b = tb * b / 255.0f;
        if (Blend) a = alphaModulated ? ta * a / 255.0f : texAlpha ? ta : a;
      }
      if (specular) {
        F sr = vx.s[0][0], sg = vx.s[0][1], sb = vx.s[0][2];
        if (!flat) {
          sr = l0 * vx.s[0][0] + l1 * vx.s[1][0] + l2 * vx.s[2][0], sg = l0 * vx.s[0][1] + l1 * vx.s[1][1] + l2 * vx.s[2][1];
          sb = l0 * vx.s[0][2] + l1 * vx.s[1][2] + l2 * vx.s[2][2];
        }
        r = L::min(r + sr, top), g = L::min(g + sg, top), b = L::min(b + sb, top);
      }
      uint8_t* px = prow + 2 * size_t(x);
      if constexpr (Blend) {
        F al = a / 255.0f;
        auto factorOf = [&](uint32_t f) -> F {
          switch (f) {
            case D3DBLEND_ZERO: return L::set1(0.0f);
            case D3DBLEND_SRCALPHA: return al;
            case D3DBLEND_INVSRCALPHA: return unit - al;
            default: return unit;
          }
        };
        F fs = factorOf(st.srcBlend), fd = factorOf(st.destBlend);
        I old = L::load16(px, room, lanes);
        constexpr int gbits = Layout == kLayout565 ? 6 : 5, rshift = Layout == kLayout565 ? 11 : 10;
        r = L::min(r * fs + L::widened(old, rshift, 5) * fd, top);
        g = L::min(g * fs + L::widened(old, 5, gbits) * fd, top);
        b = L::min(b * fs + L::widened(old, 0, 5) * fd, top);
      }
      int bits = L::bits(live);
      n += uint64_t(L::count(bits));
      L::store16(px, L::template pixels<Layout>(r, g, b), live, bits, room);
      if constexpr (ZMode != kZNone) {
        if (zWrite) {
          if constexpr (ZMode == kZ16)
            L::store16(zrow + 2 * size_t(x), L::narrow(zq), live, bits, room);
          else
            L::store32(zrow + 4 * size_t(x), L::bitXor(zq, sign), live, bits, room);
        }
      }
    }
  }
  return n;
}

// The loop of each state, for one lane type.
template <class L, int Layout, int ZMode, bool Blend>
static RowsFn spansTex(int texMode) {
  if (texMode == kTexNone) return drawSpans<L, kTexNone, Layout, ZMode, Blend>;
  if (texMode == kTexLinear) return drawSpans<L, kTexLinear, Layout, ZMode, Blend>;
  return drawSpans<L, kTexNearest, Layout, ZMode, Blend>;
}
template <class L, int Layout>
static RowsFn spansZ(int texMode, int zMode, bool blend) {
  switch (zMode) {
    case kZNone: return blend ? spansTex<L, Layout, kZNone, true>(texMode) : spansTex<L, Layout, kZNone, false>(texMode);
    case kZ16: return blend ? spansTex<L, Layout, kZ16, true>(texMode) : spansTex<L, Layout, kZ16, false>(texMode);
    default: return blend ? spansTex<L, Layout, kZ32, true>(texMode) : spansTex<L, Layout, kZ32, false>(texMode);
  }
}
template <class L>
static RowsFn spansFor(int texMode, int layout, int zMode, bool blend) {
  return layout == kLayout565 ? spansZ<L, kLayout565>(texMode, zMode, blend)
                              : spansZ<L, kLayout555>(texMode, zMode, blend);
}

}  // namespace plat::d3dspan
