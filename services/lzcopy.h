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
// Runs go as words no wider than the distance: longer ones eight bytes at a time,
// short ones as two overlapping halves, both reading bytes already in place.
inline void SYScopyBack(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (length > 8 && distance >= 8) {
    size_t i = 0;
    do {
      std::memcpy(out + i, from + i, 8);
      i += 8;
    } while (i + 8 < length);
    // The rest as one last word ending at the end: it rewrites bytes already right.
    std::memcpy(out + length - 8, from + length - 8, 8);
  } else if (length >= 4 && length <= 8 && distance >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + length - 4, from + length - 4, 4);
  } else if (length >= 2 && length < 4 && distance >= 2) {
    std::memcpy(out, from, 2);
    std::memcpy(out + length - 2, from + length - 2, 2);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    for (size_t i = 0; i < length; i++) out[i] = from[i];
  }
}
