#pragma once
// Little-endian words in byte buffers: every file format of the disc stores its
// numbers so, whatever the host's own order.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t LEget16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t LEgetI16(const uint8_t* p) { return int16_t(LEget16(p)); }
inline uint32_t LEget24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }
inline uint32_t LEget32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t LEgetI32(const uint8_t* p) { return int32_t(LEget32(p)); }
// An IEEE single stored as a little-endian word.
inline float LEgetF32(const uint8_t* p) { return std::bit_cast<float>(LEget32(p)); }
inline uint32_t LEget32(const std::vector<uint8_t>& b, size_t at) { return LEget32(b.data() + at); }

inline void LEput16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void LEput32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void LEput32(std::vector<uint8_t>& b, size_t at, uint32_t v) { LEput32(b.data() + at, v); }
