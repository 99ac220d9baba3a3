// The span loop four pixels wide in the compiler's plain vectors, for processors other
// than x86-64 (and on x86-64 where the build asks for it, so that this loop is tested
// there too): each lane does what the SSE2 loop does, its conversions and minima as
// x86 has them.
#include "platform/d3dspan.h"

namespace plat::d3dspan {

namespace {

typedef double v2d __attribute__((vector_size(16)));
typedef int64_t v2l __attribute__((vector_size(16)));
typedef float v2f __attribute__((vector_size(8)));
typedef int32_t v2i __attribute__((vector_size(8)));

struct LanesPlain {
  static constexpr int N = 4;
  using F = v4f;
  using I = v4i;
  using D = v2d;  // lanes 0, 1 or 2, 3

  static F set1(float v) { return F{} + v; }
  static D set1d(double v) { return D{} + v; }
  static I set1i(int32_t v) { return I{} + v; }
  static void steps(double a, D& lo, D& hi) { lo = D{0, a}, hi = D{2 * a, 3 * a}; }
  static F lanesOf(D lo, D hi) {
    return __builtin_shufflevector(__builtin_convertvector(lo, v2f), __builtin_convertvector(hi, v2f), 0, 1, 2, 3);
  }
  static I first(int lanes) {
    static constexpr int32_t kFirst[5][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
    I v;
    std::memcpy(&v, kFirst[lanes], sizeof v);
    return v;
  }
  static int bits(I live) { return (live[0] & 1) | (live[1] & 2) | (live[2] & 4) | (live[3] & 8); }
  static int count(int bits) {
    static constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kLaneCount[bits];
  }
  // As x86's minima and maxima: the second where either is not a number.
  static D min(D a, D b) { return a < b ? a : b; }
  static D max(D a, D b) { return a > b ? a : b; }
  static F min(F a, F b) { return a < b ? a : b; }
  static I andNot(I a, I b) { return ~a & b; }
  static I bitXor(I a, I b) { return a ^ b; }
  static I greater(I a, I b) { return a > b; }
  static I equal(I a, I b) { return a == b; }
  static I negative(F v) { return v < 0.0f; }
  static F toFloat(I v) { return __builtin_convertvector(v, F); }
  static void store(int32_t* at, I v) { std::memcpy(at, &v, sizeof v); }
  // Two doubles' lanes truncated toward zero, INT32_MIN where out of range.
  static v2i truncated2(D d) {
    const v2l inRange = (d > -2147483649.0) & (d < 2147483648.0);
    const v2i t = __builtin_convertvector(inRange ? d : D{}, v2i);
    return (t & __builtin_convertvector(inRange, v2i)) | (~__builtin_convertvector(inRange, v2i) & INT32_MIN);
  }
  static I truncated(D lo, D hi) { return __builtin_shufflevector(truncated2(lo), truncated2(hi), 0, 1, 2, 3); }
  // Rounded down: truncated, one less where that went up.
  static I floored(D lo, D hi) {
    const v2i tl = truncated2(lo), th = truncated2(hi);
    const v2i ul = __builtin_convertvector(__builtin_convertvector(tl, D) > lo, v2i);
    const v2i uh = __builtin_convertvector(__builtin_convertvector(th, D) > hi, v2i);
    return __builtin_shufflevector(tl + ul, th + uh, 0, 1, 2, 3);
  }
  static I floor(F f) { return d3dspan::floored(f); }
  // y * stride + x (both below 2^15, the product below 2^16).
  static I texelIndex(I x, I y, I wmask, I hmask, I stride) { return (y & hmask) * stride + (x & wmask); }
  static I gather(const uint16_t* raw, const int32_t* at) { return I{raw[at[0]], raw[at[1]], raw[at[2]], raw[at[3]]}; }
  static v4f quarter(F v, int) { return v; }
  static F join(const v4f* c, int channel) { return c[channel]; }
  // A channel of 16-bit pixels widened to 8 bits by repeating its top bits, as floats.
  static F widened(I px, int shift, int bits) {
    I v = (px >> shift) & ((1 << bits) - 1);
    return toFloat((v << (8 - bits)) | (v >> (2 * bits - 8)));
  }
  // Four 16- or 32-bit values at p, those of the span (the lanes past it are not used);
  // 16-bit ones widened to 32.
  static I load16(const uint8_t* p, bool, int lanes) {
    uint16_t v[4] = {};
    std::memcpy(v, p, size_t(lanes) * 2);
    return I{v[0], v[1], v[2], v[3]};
  }
  static I load32(const uint8_t* p, bool, int lanes) {
    I v = {};
    std::memcpy(&v, p, size_t(lanes) * 4);
    return v;
  }
  // The lanes of bits (one a lane) of v written to p, the low 16 bits of each or all 32.
  static void store16(uint8_t* p, I v, I, int bits, bool) {
    for (int l = 0; l < 4; l++)
      if (bits >> l & 1) {
        const uint16_t px = uint16_t(v[l]);
        std::memcpy(p + 2 * l, &px, 2);
      }
  }
  static void store32(uint8_t* p, I v, I, int bits, bool) {
    for (int l = 0; l < 4; l++)
      if (bits >> l & 1) {
        const int32_t x = v[l];
        std::memcpy(p + 4 * l, &x, 4);
      }
  }
  // The values to store16(): the 32-bit lanes as they are.
  static I narrow(I v) { return v; }
  // Each channel + 0.5 truncated and held to 0..255 (0 out of range), then packed.
  template <int Layout>
  static I pixels(F r, F g, F b) {
    auto byte = [](F c) {
      I q = d3dspan::truncated(c + 0.5f);
      q = q < 0 ? I{} : q;
      return q > 255 ? I{} + 255 : q;
    };
    const I ri = byte(r), gi = byte(g), bi = byte(b);
    if constexpr (Layout == kLayout565)
      return ((ri << 8) & 0xF800) | ((gi << 3) & 0x07E0) | (bi >> 3);
    else
      return ((ri << 7) & 0x7C00) | ((gi << 2) & 0x03E0) | (bi >> 3);
  }
};

}  // namespace

RowsFn spanRows4(int texMode, int layout, int zMode, bool blend) {
  return spansFor<LanesPlain>(texMode, layout, zMode, blend);
}

}  // namespace plat::d3dspan
