#pragma once
// The animation tables of the species' sheets, built at compile time: for each set and
// facing an entry of 20 words (facing + 4 x set) of (cel, frames) pairs, cel = the
// facing's first cel + k, ending in a repeat.
#include <array>
#include <cstddef>
#include <cstdint>

struct EnmAnimSet {
  int pairs;
  uint32_t k[9], frames[9];
  uint32_t repeatFrom;  // the word the repeat goes back to; 0: the whole set again
};

constexpr int ENM_ANIM_ENTRY = 20;

// celsPerFacing 0: every facing shows the same cels.
template <size_t SETS>
constexpr std::array<uint32_t, SETS * 4 * ENM_ANIM_ENTRY> ENManimTable(const EnmAnimSet (&sets)[SETS],
                                                                      uint32_t celsPerFacing) {
  std::array<uint32_t, SETS * 4 * ENM_ANIM_ENTRY> t{};
  for (size_t set = 0; set < SETS; set++)
    for (uint32_t facing = 0; facing < 4; facing++) {
      const size_t at = ENM_ANIM_ENTRY * (facing + 4 * set);
      const EnmAnimSet& s = sets[set];
      size_t w = 0;
      for (int i = 0; i < s.pairs; i++) t[at + w++] = celsPerFacing * facing + s.k[i], t[at + w++] = s.frames[i];
      if (s.repeatFrom)
        t[at + w++] = 0xFFFE, t[at + w++] = s.repeatFrom;
      else
        t[at + w++] = 0xFFFF;
    }
  return t;
}
