// The span loop eight pixels wide, for processors with AVX2: this file alone is
// compiled for them, and the rasterizer calls it only where the processor has it.
#include <immintrin.h>

#include "platform/d3dspan.h"

namespace plat::d3dspan {

namespace {

// Supplies the AVX2 vector operations from which spansFor builds an eight-lane pixel loop. Single
// floats and 32-bit integers fill one 256-bit register, while doubles need a lo and hi pair, so
// the conversions from doubles join two halves in lane order. Masks are integer lanes of all ones
// or all zeros, and bits() condenses them to one bit a lane for the stores. Loads and stores touch
// the full eight-pixel width when room is set, and otherwise go through a stack buffer so that
// nothing past the span is accessed. The operations keep no state between calls.
struct Lanes8 {
  static constexpr int N = 8;
  using F = __m256;
  using I = __m256i;
  using D = __m256d;  // lanes 0 to 3 or 4 to 7

  static F set1(float v) { return _mm256_set1_ps(v); }
  static D set1d(double v) { return _mm256_set1_pd(v); }
  static I set1i(int32_t v) { return _mm256_set1_epi32(v); }
  static void steps(double a, D& lo, D& hi) {
    lo = _mm256_setr_pd(0, a, 2 * a, 3 * a), hi = _mm256_setr_pd(4 * a, 5 * a, 6 * a, 7 * a);
  }
  static F lanesOf(D lo, D hi) { return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo)); }
  // Compares the count with each lane's index: lanes = 3 sets lanes 0, 1 and 2, 0 sets none and 8
  // sets all.
  static I first(int lanes) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
  static int bits(I live) { return _mm256_movemask_ps(_mm256_castsi256_ps(live)); }
  static int count(int bits) { return __builtin_popcount(unsigned(bits)); }
  // As with all x86 minima and maxima, the second operand comes back if either is not a number, so
  // swapping the arguments can change the result.
  static D min(D a, D b) { return _mm256_min_pd(a, b); }
  static D max(D a, D b) { return _mm256_max_pd(a, b); }
  static F min(F a, F b) { return _mm256_min_ps(a, b); }
  static I andNot(I a, I b) { return _mm256_andnot_si256(a, b); }
  static I bitXor(I a, I b) { return _mm256_xor_si256(a, b); }
  static I greater(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
  static I equal(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
  static I negative(F v) { return _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ)); }
  static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
  // An aligned store: at must lie on a 32-byte boundary and have space for eight values.
  static void store(int32_t* at, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(at), v); }
  static I truncated(D lo, D hi) { return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo)); }
  static I floored(D lo, D hi) {
    // Rounding happens while the values are still doubles, so the conversion has no fraction left
    // to drop: -1.25 becomes -2.0, then -2.
    return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_floor_pd(hi)), _mm256_cvttpd_epi32(_mm256_floor_pd(lo)));
  }
  // floor() as the four-lane loop has it: out of range (or not a number), INT32_MIN.
  static I floor(F f) { return _mm256_cvttps_epi32(_mm256_floor_ps(f)); }
  static I texelIndex(I x, I y, I wmask, I hmask, I stride) {
    // The masks wrap coordinates before the multiplication, negative ones included: a wmask of 63
    // turns x = -1 into 63.
    return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(y, hmask), stride), _mm256_and_si256(x, wmask));
  }
  static I gather(const uint16_t* raw, const int32_t* at) {
    // All eight indices are read, whichever lanes are live, so each must be valid for raw.
    return _mm256_setr_epi32(raw[at[0]], raw[at[1]], raw[at[2]], raw[at[3]], raw[at[4]], raw[at[5]], raw[at[6]],
                             raw[at[7]]);
  }
  static v4f quarter(F v, int half) { return half ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v); }
  // c holds the channels of the low four pixels from index 0 and those of the high four from index
  // 4: channel 2 joins c[2] and c[6].
  static F join(const v4f* c, int channel) { return _mm256_set_m128(c[4 + channel], c[channel]); }
  static F widened(I px, int shift, int bits) {
    __m256i v = _mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32((1 << bits) - 1));
    // For 5 bits, 22 gives 176 | 5 = 181 and 31 gives 255; bits must be 4 to 8 for both shift
    // counts to be valid.
    return _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_slli_epi32(v, 8 - bits), _mm256_srli_epi32(v, 2 * bits - 8)));
  }
  // Eight 16-bit values (in 128 bits) or 32-bit ones (in 256) at p, as the four-lane
  // loop loads them.
  static __m128i load8x16(const uint8_t* p, bool room, int lanes) {
    if (room) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) uint8_t b[16] = {};
    std::memcpy(b, p, size_t(lanes) * 2);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
  }
  static I load16(const uint8_t* p, bool room, int lanes) { return _mm256_cvtepu16_epi32(load8x16(p, room, lanes)); }
  static I load32(const uint8_t* p, bool room, int lanes) {
    if (room) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    alignas(32) uint8_t b[32] = {};
    std::memcpy(b, p, size_t(lanes) * 4);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
  }
  // The lanes of bits, of size bytes, from b to p.
  static void spill(uint8_t* p, const uint8_t* b, int bytes, int bits) {
    for (int l = 0; l < 8; l++)
      if (bits >> l & 1) std::memcpy(p + bytes * l, b + bytes * l, size_t(bytes));
  }
  // The lanes of v under live written to p, as the four-lane loop writes them.
  static void store16(uint8_t* p, __m128i v, I live, int bits, bool room) {
    if (room) {
      // Packing the two 128-bit halves keeps lanes 0 to 7 in order; a 256-bit pack would
      // interleave them.
      __m128i mask = _mm_packs_epi32(_mm256_castsi256_si128(live), _mm256_extracti128_si256(live, 1));
      if (bits != 0xFF) v = _mm_blendv_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v, mask);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      return;
    }
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    spill(p, b, 2, bits);
  }
  static void store32(uint8_t* p, I v, I live, int bits, bool room) {
    if (room) {
      if (bits != 0xFF) v = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v, live);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
      return;
    }
    alignas(32) uint8_t b[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), v);
    spill(p, b, 4, bits);
  }
  // 32-bit lanes of values below 2^16 as eight 16-bit ones.
  static __m128i narrow(I v) { return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
  // Each channel + 0.5 truncated and held to 0..255, then packed.
  template <int Layout>
  static __m128i pixels(F r, F g, F b) {
    const __m256i zero = _mm256_setzero_si256(), most = _mm256_set1_epi32(255);
    const F h = _mm256_set1_ps(0.5f);
    // Conversion yields INT32_MIN for out-of-range or NaN input, which the maximum turns into 0;
    // 300 is held to 255.
    __m256i ri = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(r + h), zero), most);
    __m256i gi = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(g + h), zero), most);
    __m256i bi = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(b + h), zero), most);
    __m256i out;
    if constexpr (Layout == kLayout565) {
      // Red 255, green 128 and blue 0 give 0xF800 | 0x0400 | 0 = 0xFC00.
      out = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(ri, 8), _mm256_set1_epi32(0xF800)),
                            _mm256_and_si256(_mm256_slli_epi32(gi, 3), _mm256_set1_epi32(0x07E0)));
    } else {
      out = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(ri, 7), _mm256_set1_epi32(0x7C00)),
                            _mm256_and_si256(_mm256_slli_epi32(gi, 2), _mm256_set1_epi32(0x03E0)));
    }
    return narrow(_mm256_or_si256(out, _mm256_srli_epi32(bi, 3)));
  }
};

}  // namespace

RowsFn spanRows8(int texMode, int layout, int zMode, bool blend) {
  // Lanes8 is in an unnamed namespace, so this instantiation has internal linkage and its AVX2
  // code cannot be merged with another file's.
  return spansFor<Lanes8>(texMode, layout, zMode, blend);
}

}  // namespace plat::d3dspan
