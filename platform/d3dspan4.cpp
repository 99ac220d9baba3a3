// The span loop four pixels wide, in SSE2, which every x86-64 processor has.
#include <immintrin.h>

#include "platform/d3dspan.h"

namespace plat::d3dspan {

namespace {

struct Lanes4 {
  static constexpr int N = 4;
  using F = __m128;
  using I = __m128i;
  using D = __m128d;  // lanes 0, 1 or 2, 3

  static F set1(float v) { return _mm_set1_ps(v); }
  static D set1d(double v) { return _mm_set1_pd(v); }
  static I set1i(int32_t v) { return _mm_set1_epi32(v); }
  static void steps(double a, D& lo, D& hi) { lo = _mm_set_pd(a, 0), hi = _mm_set_pd(3 * a, 2 * a); }
  static F lanesOf(D lo, D hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
  static I first(int lanes) {
    alignas(16) static constexpr int32_t kFirst[5][4] = {
        {0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}};
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kFirst[lanes]));
  }
  static int bits(I live) { return _mm_movemask_ps(_mm_castsi128_ps(live)); }
  static int count(int bits) {
    static constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kLaneCount[bits];
  }
  static D min(D a, D b) { return _mm_min_pd(a, b); }
  static D max(D a, D b) { return _mm_max_pd(a, b); }
  static F min(F a, F b) { return _mm_min_ps(a, b); }
  static I andNot(I a, I b) { return _mm_andnot_si128(a, b); }
  static I bitXor(I a, I b) { return _mm_xor_si128(a, b); }
  static I greater(I a, I b) { return _mm_cmpgt_epi32(a, b); }
  static I equal(I a, I b) { return _mm_cmpeq_epi32(a, b); }
  static I negative(F v) { return _mm_castps_si128(_mm_cmplt_ps(v, _mm_setzero_ps())); }
  static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
  static void store(int32_t* at, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(at), v); }
  // Values below 2^31, truncated.
  static I truncated(D lo, D hi) { return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi)); }
  // Rounded down: truncated, one less where that went up.
  static I floored(D lo, D hi) {
    __m128i tl = _mm_cvttpd_epi32(lo), th = _mm_cvttpd_epi32(hi);
    __m128i ul = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(tl), lo)), _MM_SHUFFLE(3, 3, 2, 0));
    __m128i uh = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(th), hi)), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_add_epi32(_mm_unpacklo_epi64(tl, th), _mm_unpacklo_epi64(ul, uh));
  }
  // floor() as the pixel stage works it out: truncated, one less where that went up
  // (but not past the value that stands for out of range).
  static I floor(F f) {
    __m128i t = _mm_cvttps_epi32(f);
    __m128i up = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), f));
    up = _mm_andnot_si128(_mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN)), up);
    return _mm_add_epi32(t, up);
  }
  // y * stride + x (both below 2^15, the product below 2^16).
  static I texelIndex(I x, I y, I wmask, I hmask, I stride) {
    return _mm_add_epi32(_mm_mullo_epi16(_mm_and_si128(y, hmask), stride), _mm_and_si128(x, wmask));
  }
  static I gather(const uint16_t* raw, const int32_t* at) {
    return _mm_set_epi32(raw[at[3]], raw[at[2]], raw[at[1]], raw[at[0]]);
  }
  static v4f quarter(F v, int) { return v; }
  static F join(const v4f* c, int channel) { return c[channel]; }
  // A channel of 16-bit pixels widened to 8 bits by repeating its top bits, as floats.
  static F widened(I px, int shift, int bits) {
    __m128i v = _mm_and_si128(_mm_srli_epi32(px, shift), _mm_set1_epi32((1 << bits) - 1));
    return _mm_cvtepi32_ps(_mm_or_si128(_mm_slli_epi32(v, 8 - bits), _mm_srli_epi32(v, 2 * bits - 8)));
  }
  // Four 16- or 32-bit values at p: all at once where the row has room for four (the
  // lanes past the span are not used), else those of the span one by one; 16-bit ones
  // widened to 32.
  template <int Bytes>
  static __m128i load(const uint8_t* p, bool room, int lanes) {
    if (room) return Bytes == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))
                                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) uint8_t b[16] = {};
    std::memcpy(b, p, size_t(lanes) * Bytes);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
  }
  static I load16(const uint8_t* p, bool room, int lanes) {
    return _mm_unpacklo_epi16(load<2>(p, room, lanes), _mm_setzero_si128());
  }
  static I load32(const uint8_t* p, bool room, int lanes) { return load<4>(p, room, lanes); }
  // The lanes of v under mask (16-bit lanes for Bytes 2, 32-bit for 4; bits: one a
  // lane) written to p. With room for four the others are written back as they were:
  // the row belongs to this thread.
  template <int Bytes>
  static void write(uint8_t* p, __m128i v, __m128i mask, int bits, bool room) {
    if (room) {
      if (bits != 0xF) v = _mm_or_si128(_mm_and_si128(mask, v), _mm_andnot_si128(mask, load<Bytes>(p, true, 4)));
      if (Bytes == 2)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      return;
    }
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    for (int l = 0; l < 4; l++)
      if (bits >> l & 1) std::memcpy(p + l * Bytes, b + l * Bytes, Bytes);
  }
  static void store16(uint8_t* p, __m128i v, I live, int bits, bool room) {
    write<2>(p, v, _mm_packs_epi32(live, live), bits, room);
  }
  static void store32(uint8_t* p, I v, I live, int bits, bool room) { write<4>(p, v, live, bits, room); }
  // The four 32-bit lanes' low halves in the low 64 bits.
  static __m128i narrow(I v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 0));
  }
  // Each channel + 0.5 truncated and saturated to 0..255, then packed.
  template <int Layout>
  static __m128i pixels(F r, F g, F b) {
    const __m128 h = _mm_set1_ps(0.5f);
    __m128i ri = _mm_cvttps_epi32(r + h), gi = _mm_cvttps_epi32(g + h), bi = _mm_cvttps_epi32(b + h);
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ri, gi), _mm_packs_epi32(bi, bi));
    __m128i rg = _mm_unpacklo_epi8(bytes, _mm_setzero_si128()), b16 = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
    __m128i g16 = _mm_srli_si128(rg, 8), out;
    if constexpr (Layout == kLayout565) {
      out = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(rg, 8), _mm_set1_epi16(int16_t(0xF800))),
                         _mm_and_si128(_mm_slli_epi16(g16, 3), _mm_set1_epi16(0x07E0)));
    } else {
      out = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(rg, 7), _mm_set1_epi16(0x7C00)),
                         _mm_and_si128(_mm_slli_epi16(g16, 2), _mm_set1_epi16(0x03E0)));
    }
    return _mm_or_si128(out, _mm_srli_epi16(b16, 3));
  }
};

}  // namespace

RowsFn spanRows4(int texMode, int layout, int zMode, bool blend) {
  return spansFor<Lanes4>(texMode, layout, zMode, blend);
}

}  // namespace plat::d3dspan
