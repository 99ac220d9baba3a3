/*
 * Tests the decoder from three sides: hand-made streams with known output, broken streams that
 * must be refused, and the writer's output decoded back to its source. The local decode helper
 * turns a negative result into "<fail>", so results and refusals compare as plain strings.
 */
#include "services/gcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/writers/gcswriter.h"

namespace {

// Decodes into a buffer of the given capacity; "<fail>" when the decoder refuses.
std::string decode(const std::vector<uint8_t>& in, size_t capacity = 512000) {
  std::vector<uint8_t> out(capacity);
  long n = SYSdecodeGcs(out.data(), out.size(), in.data(), in.size());
  if (n < 0) return "<fail>";
  return std::string(out.begin(), out.begin() + n);
}

}  // namespace

// Most cases start with a few literals, because a copy needs output to reach back into. In the
// third, 0xA5 gives "pq" and then 7 bytes from distance 2, which overlap their own output: 9 bytes
// in all. The last announces 0x101 literals with none following.
TEST(Gcs, CommandsDecodeAsDefined) {
  struct Case {
    std::vector<uint8_t> in;
    std::string out;
  } cases[] = {
      {{0x43, 'a', 'b', 'c', 0x01, 0x03, 0x00}, "abcabc"},
      {{0x41, 'x', 0x0E, 0x01, 0x00}, std::string(17, 'x')},
      {{0xA5, 'p', 'q', 0x02, 0x00}, "pqpqpqpqp"},
      {{0x60, 0x00, 0x00}, ""},
      {{0x20, 0x00, 0x05, 0x00}, ""},                             // long copy of length 0
      {{0x42, 'a', 'b', 0x10, 0x02, 0x00, 0x00}, "abab"},          // two-byte distance
      {{0x41, 'z', 0x21, 0x02, 0x01, 0x00}, std::string(259, 'z')},  // 0x100 + 2, no bias
      {{0x41, 'q', 0x30, 0x04, 0x01, 0x00, 0x00}, "qqqqq"},
      {{0x61, 0x01, }, "<fail>"},
  };
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(decode(cases[i].in), cases[i].out) << "case " << i;
}

TEST(Gcs, LongLiteralRun) {
  // 0x61 0x05 means 0x105 = 261 literals, more than the 31 that a one-byte literal command can
  // hold.
  std::vector<uint8_t> in = {0x61, 0x05};
  for (int i = 0; i < 0x105; i++) in.push_back(uint8_t(i));
  in.push_back(0);
  std::string out = decode(in);
  ASSERT_EQ(out.size(), 0x105u);
  // Byte 0x104 was stored cut to 8 bits, hence 0x04.
  EXPECT_EQ(uint8_t(out[0x104]), 0x04);
}

// Every entry breaks one rule. For the copy overflow, 1 literal and 15 + 2 = 17 copied bytes meet
// a capacity of 10.
TEST(Gcs, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t capacity;
  } cases[] = {
      {"no end command", {0x41, 'a'}, 100},
      {"operand cut off", {0x41, 'a', 0x01}, 100},
      {"literals past the input", {0x45, 'a', 'b'}, 100},
      {"distance before the start", {0x41, 'a', 0x01, 0x02, 0x00}, 100},
      {"distance 0", {0x41, 'a', 0x01, 0x00, 0x00}, 100},
      {"output overflow by a copy", {0x41, 'a', 0x0F, 0x01, 0x00}, 10},
      {"output overflow by literals", {0x44, 'a', 'b', 'c', 'd', 0x00}, 3},
      {"empty input", {}, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.in, c.capacity), "<fail>") << c.what;
}

TEST(Gcs, WriterOutputDecodesBack) {
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back(std::vector<uint8_t>(70000, 0x5A));  // long runs, far copies
  std::vector<uint8_t> mixed;
  uint32_t x = 7;
  for (int i = 0; i < 200000; i++) {
    x = x * 1103515245 + 12345;
    // Blocks of 3000 bytes alternate between a pattern repeating every 97 bytes and pseudo-random
    // bytes. The fixed seed makes each run the same.
    mixed.push_back((i / 3000) % 2 ? uint8_t(x >> 24) : uint8_t(i % 97));
  }
  inputs.push_back(mixed);
  for (const auto& in : inputs) {
    std::vector<uint8_t> packed = GCSencode(in.data(), in.size());
    EXPECT_EQ(decode(packed), std::string(in.begin(), in.end())) << in.size();
    if (in.size() == 70000) {
      // One three-byte command copies up to 4095 bytes, so about 18 of them cover this run.
      EXPECT_LT(packed.size(), 200u);
    }
  }
}
