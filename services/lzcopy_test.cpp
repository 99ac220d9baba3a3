/*
 * Compares SYScopyBack with a plain byte loop over 20 distances and 41 lengths, which reaches each
 * of its branches.
 */
#include "services/lzcopy.h"

#include <gtest/gtest.h>

#include <vector>


// Every distance and length against the byte-at-a-time forward copy.
TEST(LzCopy, MatchesTheForwardByteCopy) {
  for (size_t distance = 1; distance <= 20; distance++)
    for (size_t length = 0; length <= 40; length++) {
      // 64 bytes of history, then 48 of filler: at least 8 stay behind the longest run and expose
      // a write past it.
      std::vector<uint8_t> want(64 + 48, 0xEE), got;
      for (size_t i = 0; i < 64; i++) want[i] = uint8_t(i * 37 + 1);
      got = want;
      for (size_t i = 0; i < length; i++) want[64 + i] = want[64 + i - distance];
      SYScopyBack(got.data() + 64, distance, length);
      ASSERT_EQ(got, want) << "distance " << distance << " length " << length;
    }
}
