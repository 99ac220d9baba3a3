// The .wav reader of the wave-archive builder.
#include "tools/writers/wlkwriter.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(WavParse, AnOddChunkAtTheEndWithoutItsPadByte) {
  // RIFF, WAVE, then one 3-byte chunk that ends the file (its pad byte missing).
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 15, 0, 0, 0, 'W', 'A', 'V', 'E',
                            'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> pcm;
  std::string err;
  EXPECT_FALSE(WAVparse(f, channels, bits, rate, pcm, &err));
  EXPECT_EQ(err, "no data chunk");
}
