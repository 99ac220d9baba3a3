#pragma once
// Little-endian words in byte buffers, for the writers and readers of the formats.
#include <cstddef>
#include <cstdint>
#include <vector>

inline void LEput32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t LEget32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}
