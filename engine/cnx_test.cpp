#include "engine/cnx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/testing.h"
#include "services/gcs.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gcswriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
  int ok;
  Bytes out;
};

bool append(const uint8_t* data, size_t n, void* to) {
  static_cast<Bytes*>(to)->insert(static_cast<Bytes*>(to)->end(), data, data + n);
  return true;
}

Decoded decode(const Bytes& image, size_t capacity) {
  Bytes out(capacity + 8, 0xEE);  // guard bytes past the capacity must stay
  int ok = CNXdecode(out.data(), capacity, image.data(), image.size());
  for (size_t i = capacity; i < out.size(); i++) EXPECT_EQ(out[i], 0xEE) << "written past the capacity";
  out.resize(CNXlastCount());
  // Written out as it is decoded, through the smallest window of the output (moved
  // every few thousand bytes), an image decodes as into a buffer of its unpacked size:
  // the same answer and count, the same bytes (a refused one: a part of them).
  if (capacity == CNXgetSize(image.data(), image.size())) {
    Bytes streamed;
    EXPECT_EQ(CNXdecodeTo(image.data(), image.size(), append, &streamed, 1), ok);
    EXPECT_EQ(CNXlastCount(), out.size());
    EXPECT_LE(streamed.size(), out.size());
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), out.begin()));
    if (ok) {
      EXPECT_EQ(streamed.size(), out.size());
    }
  }
  return {ok, out};
}

TEST(Cnx, DecodesEveryCode) {
  plat::Sandbox sb;
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t size;
    Bytes want;
  } cases[] = {
      {"literal, skip 0, end", {0x01, 0x41, 0x00, 0x00}, 1, {0x41}},
      {"four literals", {0x55, 0x41, 0x42, 0x43, 0x44, 0x00}, 4, {0x41, 0x42, 0x43, 0x44}},
      {"skip first ignores the other codes", {0xE4, 0x02, 0xAA, 0xBB, 0x01, 0x07, 0x00, 0x00}, 1, {0x07}},
      {"distance 0 repeats the last byte", {0x09, 0x5A, 0x00, 0x00, 0x00, 0x00}, 5, Bytes(5, 0x5A)},
      {"run of 0 consumes one byte", {0x07, 0x00, 0x61, 0x00, 0x00}, 1, {0x61}},
      {"run of 3", {0x03, 0x03, 'a', 'b', 'c', 0x00, 0x00}, 3, {'a', 'b', 'c'}},
      // distance 2 (v >> 5 = 1), length 6: a b a b a b after "ab"
      {"overlapping reference", {0x25, 'a', 'b', 0x00, 0x22, 0x00, 0x00}, 8,
       {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
      // Two segments continue one output.
      {"two segments", {0x01, 'x', 0x00, 0x00, 0x01, 'y', 0x00, 0x00}, 2, {'x', 'y'}},
  };
  for (const auto& c : cases) {
    Decoded d = decode(CNXwrap(c.stream, c.size), c.size);
    EXPECT_EQ(d.ok, 1) << c.what;
    EXPECT_EQ(d.out, c.want) << c.what;
  }
}

TEST(Cnx, HeaderChecks) {
  plat::Sandbox sb;
  Bytes empty = CNXwrap({}, 0);
  EXPECT_EQ(CNXgetSize(empty.data(), empty.size()), 0u);
  uint8_t out[4];
  EXPECT_EQ(CNXdecode(out, sizeof out, empty.data(), empty.size()), 1);  // size 0: nothing, success
  EXPECT_EQ(CNXlastCount(), 0u);
  Bytes v1 = CNXwrap({0x01, 'x', 0, 0}, 1);
  EXPECT_EQ(CNXgetSize(v1.data(), v1.size()), 1u);
  v1[3] = 1;
  EXPECT_EQ(CNXgetSize(v1.data(), v1.size()), 0u);
  EXPECT_EQ(CNXdecode(out, sizeof out, v1.data(), v1.size()), 0);
  Bytes big = CNXwrap({}, 0x01020304);
  EXPECT_EQ(CNXgetSize(big.data(), big.size()), 0x01020304u);
  EXPECT_EQ(CNXgetSize(big.data(), 15), 0u);  // too short for the header
}

TEST(Cnx, RefusesMalformedStreamsWithoutWritingPastTheBuffer) {
  plat::Sandbox sb;
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t size;
    size_t capacity;
  } cases[] = {
      {"negative size", {0x01, 'x', 0, 0}, 0x80000000u, 16},
      {"size above the capacity", {0x01, 'x', 0, 0}, 17, 16},
      {"reference before the output", {0x02, 0x00, 0x20, 0x00}, 8, 16},
      {"reference at the very start", {0x02, 0x00, 0x00, 0x00}, 4, 16},
      {"literal cut short", {0x01}, 1, 16},
      {"run cut short", {0x03, 0x05, 'a', 'b'}, 5, 16},
      {"skip past the end", {0x00, 0x09, 0x01}, 1, 16},
      {"no end byte", {0x55, 'a', 'b', 'c', 'd'}, 8, 16},
      // The segment ends short of the size and nothing follows.
      {"stops producing", {0x01, 'x', 0x00, 0x00}, 4, 16},
      {"empty segments forever", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 4, 16},
      // A last segment that overshoots the capacity (size 2, capacity 2).
      {"output past the capacity", {0x15, 'a', 'b', 'c', 0x00}, 2, 2},
      {"reference past the capacity", {0x09, 'a', 0x00, 0x1F, 0x00}, 4, 4},
  };
  for (const auto& c : cases) {
    Decoded d = decode(CNXwrap(c.stream, c.size), c.capacity);
    EXPECT_EQ(d.ok, 0) << c.what;
    EXPECT_LE(d.out.size(), c.capacity) << c.what;
  }
  // A stream cut inside its header.
  Bytes cut = {'C', 'N', 'X', 2, 0, 0};
  uint8_t out[4];
  EXPECT_EQ(CNXdecode(out, sizeof out, cut.data(), cut.size()), 0);
}

TEST(Cnx, EncoderRoundTripsAndCompresses) {
  plat::Sandbox sb;
  std::string text;
  for (int i = 0; i < 400; i++) text += "field map " + std::to_string(i % 37) + " tile ";
  Bytes noise(5000);
  uint32_t r = 12345;
  for (auto& b : noise) b = uint8_t((r = r * 1103515245 + 12345) >> 16);
  struct Case {
    Bytes data;
    size_t segment;
  } cases[] = {
      {Bytes(text.begin(), text.end()), 0},
      {Bytes(text.begin(), text.end()), 1000},
      {noise, 777},
      {Bytes(70000, 0x33), 0},
      {Bytes{'q'}, 0},
      {Bytes{}, 0},
  };
  for (const auto& c : cases) {
    Bytes image = CNXencode(c.data.data(), c.data.size(), c.segment);
    ASSERT_EQ(CNXgetSize(image.data(), image.size()), c.data.size());
    Decoded d = decode(image, c.data.size());
    EXPECT_EQ(d.ok, 1);
    EXPECT_EQ(d.out, c.data);
  }
  Bytes image = CNXencode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_LT(image.size(), text.size() / 4);
}

// A large image written out as it is decoded comes out whole through windows of every
// size, in pieces no larger than the window and what references need; a writer that
// fails stops the decode.
TEST(Cnx, DecodesThroughAWindowOfTheOutput) {
  plat::Sandbox sb;
  Bytes data(600000);
  uint32_t r = 99;
  for (size_t i = 0; i < data.size(); i++)
    data[i] = i % 4096 < 3000 ? uint8_t(i * 13 / 7) : uint8_t((r = r * 1103515245 + 12345) >> 20);
  for (size_t segment : {size_t(0), size_t(0x8000)}) {
    Bytes image = CNXencode(data.data(), data.size(), segment);
    for (size_t window : {size_t(1), size_t(5000), size_t(1) << 16, size_t(1) << 20}) {
      struct Pieces {
        Bytes bytes;
        size_t largest = 0;
      } out;
      auto take = [](const uint8_t* p, size_t n, void* to) {
        auto* o = static_cast<Pieces*>(to);
        o->largest = std::max(o->largest, n);
        return append(p, n, &o->bytes);
      };
      ASSERT_EQ(CNXdecodeTo(image.data(), image.size(), take, &out, window), 1) << window;
      EXPECT_EQ(out.bytes, data) << window;
      EXPECT_LE(out.largest, std::max(window, size_t(2048)) + 2048) << window;
      EXPECT_EQ(CNXlastCount(), data.size());
    }
    int calls = 0;
    auto refuse = [](const uint8_t*, size_t, void* calls) { return ++*static_cast<int*>(calls) < 3; };
    EXPECT_EQ(CNXdecodeTo(image.data(), image.size(), refuse, &calls, 5000), 0);
    EXPECT_EQ(calls, 3);
  }
}

TEST(Cnx, DecodesOnTwoThreadsAtOnce) {
  plat::Sandbox sb;
  Bytes a(200000), b(150000);
  for (size_t i = 0; i < a.size(); i++) a[i] = uint8_t(i * 7 / 3);
  for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i % 251 ^ (i >> 9));
  Bytes ia = CNXencode(a.data(), a.size()), ib = CNXencode(b.data(), b.size());
  Bytes oa(a.size()), ob(b.size());
  size_t countB = 0;
  std::thread worker([&] {
    for (int k = 0; k < 5; k++) EXPECT_EQ(CNXdecode(ob.data(), ob.size(), ib.data(), ib.size()), 1);
    countB = CNXlastCount();
  });
  for (int k = 0; k < 5; k++) EXPECT_EQ(CNXdecode(oa.data(), oa.size(), ia.data(), ia.size()), 1);
  worker.join();
  EXPECT_EQ(oa, a);
  EXPECT_EQ(ob, b);
  EXPECT_EQ(CNXlastCount(), a.size());
  EXPECT_EQ(countB, b.size());
}

TEST(Cnx, RefusalsOnTwoThreadsAtOnceAreAllReported) {
  plat::Sandbox sb;
  Bytes cut = CNXwrap({0x01}, 1);  // a literal without its byte
  const int perThread = 20000;
  auto refuse = [&] {
    uint8_t out[1];
    for (int k = 0; k < perThread; k++) EXPECT_EQ(CNXdecode(out, sizeof out, cut.data(), cut.size()), 0);
  };
  std::thread worker(refuse);
  refuse();
  worker.join();
  size_t lines = 0;
  for (const auto& l : plat::debugLog()) lines += l.rfind("CNXdecodeBlocks : literal cut short", 0) == 0;
  EXPECT_EQ(lines, size_t(2 * perThread));
}

}  // namespace

TEST(Cnx, BoundedSizeIsOnlyWhatTheImageCanYield) {
  struct Case {
    uint32_t size;
    size_t streamBytes;
    uint32_t bounded;
  } cases[] = {
      {100, 0, 100},                    // 16 header bytes may yield 256
      {256, 0, 256},       {272, 0, 0},  // more than 16 per image byte
      {0xFFFFFFFF, 0, 0},  {0xFFFFFFFF, 100, 0},
  };
  for (const auto& c : cases) {
    Bytes img = CNXwrap(Bytes(c.streamBytes), c.size);
    EXPECT_EQ(CNXgetBoundedSize(img.data(), img.size()), c.bounded) << c.size;
  }
  Bytes notCnx(64, 'x');
  EXPECT_EQ(CNXgetBoundedSize(notCnx.data(), notCnx.size()), 0u);
}

// Data with repeats of every period up to 20 (overlapping references of each short
// distance, long ones of eight bytes at a time) and noise between them comes back
// whole through both packers and decoders, the games' and the menu's.
TEST(Cnx, BothDecodersRoundTripEveryPeriod) {
  plat::Sandbox sb;
  uint32_t seed = 7;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; round++) {
    Bytes data;
    while (data.size() < 3000) {
      size_t period = 1 + rnd(20), count = rnd(300);
      size_t start = data.size();
      for (size_t i = 0; i < period; i++) data.push_back(uint8_t(rnd(round % 2 ? 4 : 256)));
      for (size_t i = 0; i < count; i++) data.push_back(data[start + i % period]);
    }
    Decoded d = decode(CNXencode(data.data(), data.size(), round % 3 ? 0 : 1000), data.size());
    ASSERT_EQ(d.ok, 1) << round;
    ASSERT_EQ(d.out, data) << round;
    Bytes packed = GCSencode(data.data(), data.size());
    Bytes out(data.size());
    ASSERT_EQ(SYSdecodeGcs(out.data(), out.size(), packed.data(), packed.size()), long(data.size())) << round;
    ASSERT_EQ(out, data) << round;
  }
}

// Far from both ends a group's codes are decoded without their per-code checks; a
// distance before the start is still refused there, with the same report.
TEST(Cnx, LongStreamsRefuseAsShortOnes) {
  plat::Sandbox sb;
  Bytes stream = {0x0B, 10};  // a run of 10, then a reference 100 back
  for (int i = 0; i < 10; i++) stream.push_back(uint8_t('a' + i));
  stream.push_back(uint8_t(99 >> 3));
  stream.push_back(uint8_t((99 & 7) << 5));
  Bytes padded = stream;
  padded.resize(stream.size() + 3000, 0x55);
  std::vector<std::string> reports;
  for (const Bytes* s : {&stream, &padded}) {
    plat::clearDebugLog();
    Decoded d = decode(CNXwrap(*s, 4000), 4000);
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.out.size(), 10u);
    ASSERT_FALSE(plat::debugLog().empty());
    reports.push_back(plat::debugLog().back());
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[0].rfind("CNXdecodeBlocks : reference before the start of the output at input 30, output 10", 0), 0u)
      << reports[0];
}
