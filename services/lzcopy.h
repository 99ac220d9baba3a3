#pragma once
// The copies of the LZ decoders (the menu's ".gcs" images and the games' CNX files).
// The callers have checked both ends once per run; nothing is written past the run.
#include <cstddef>
#include <cstdint>
#include <cstring>

// A literal run from the input: short runs as two overlapping words, with no call.
inline void SYScopyLiterals(uint8_t* out, const uint8_t* in, size_t length) {
  if (length >= 16) {
    std::memcpy(out, in, length);
  } else if (length >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + length - 8, in + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + length - 4, in + length - 4, 4);
  } else {
    for (size_t i = 0; i < length; i++) out[i] = in[i];
  }
}

// A back reference: length bytes from distance bytes back in the output, forward, so
// that a distance shorter than the length repeats the bytes it has just produced.
// Distances of 8 or more go eight bytes at a time.
inline void SYScopyBack(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (distance >= 8 && length >= 4) {
    if (length <= 8) {
      // Both halves read bytes from before the run.
      std::memcpy(out, from, 4);
      std::memcpy(out + length - 4, from + length - 4, 4);
      return;
    }
    size_t i = 0;
    do {
      std::memcpy(out + i, from + i, 8);
      i += 8;
    } while (i + 8 < length);
    // The rest as one last word ending at the end: it rewrites bytes already right.
    std::memcpy(out + length - 8, from + length - 8, 8);
    return;
  }
  if (distance == 1) {
    std::memset(out, *from, length);
    return;
  }
  for (size_t i = 0; i < length; i++) out[i] = from[i];
}
