#include "engine/cnx.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/debug.h"
#include "services/lzcopy.h"

namespace {

thread_local size_t cnxLastCount = 0;
thread_local bool cnxLastRanOut = false;

bool isCnx(const uint8_t* image, size_t imageSize) {
  return image && imageSize >= CNX_HEADER_SIZE && image[0] == 'C' && image[1] == 'N' &&
         image[2] == 'X' && image[3] == 2;
}

uint32_t headerSize(const uint8_t* image) {
  return uint32_t(image[12]) << 24 | uint32_t(image[13]) << 16 | uint32_t(image[14]) << 8 |
         uint32_t(image[15]);
}

}  // namespace

uint32_t CNXgetSize(const uint8_t* image, size_t imageSize) {
  if (!isCnx(image, imageSize)) return 0;
  return headerSize(image);
}

uint32_t CNXgetBoundedSize(const uint8_t* image, size_t imageSize) {
  uint32_t size = CNXgetSize(image, imageSize);
  return size <= 0x7FFFFFFFu && size / 16 <= imageSize ? size : 0;
}

void CNXcopy(uint8_t* dest, const uint8_t* source, size_t length) {
  if (source < dest) {
    SYScopyBack(dest, size_t(dest - source), length);
    return;
  }
  for (size_t i = 0; i < length; i++) dest[i] = source[i];
}

int CNXdecodeBlocks(CnxState& st) {
  // The positions live in locals while the segment runs: stores to the output could
  // otherwise alias the record and reload it after every byte.
  const uint8_t* in = st.in;
  uint8_t* out = st.dest;
  const size_t inSize = st.inSize, capacity = st.capacity;
  size_t pos = st.inPos, count = st.count;
  auto fail = [&](const char* why, bool ranOut = false) {
    st.inPos = pos;
    st.count = count;
    st.ranOut = ranOut;
    plat::debugPrintf("CNXdecodeBlocks : %s at input %zu, output %zu\n", why, pos, st.base + count);
    return 0;
  };
  auto have = [&](size_t n) { return n <= inSize - pos; };
  if (!have(1)) return fail("stream ends before the unpacked size", true);
  uint8_t control = in[pos++];
  // The first control byte of a segment is used even when it is 0.
  while (true) {
    // With room for the largest group (four runs of 255 after their counts, and what
    // they write), none of its codes can run short: only distances need a check.
    if (inSize - pos > 4 * 256 && capacity - count >= 4 * 255) {
#pragma GCC unroll 4
      for (int code = 0; code < 4; code++) {
        int c = (control >> (code * 2)) & 3;
        if (c == 2) {
          unsigned v = unsigned(in[pos]) << 8 | in[pos + 1];
          pos += 2;
          size_t back = (v >> 5) + 1;
          if (back > count) return fail("reference before the start of the output");
          SYScopyBack(out + count, back, (v & 31) + 4);
          count += (v & 31) + 4;
        } else if (c == 3) {
          size_t len = in[pos++];
          SYScopyLiterals(out + count, in + pos, len);
          pos += len;
          count += len;
        } else if (c == 1) {
          out[count++] = in[pos++];
        } else {
          pos += 1 + size_t(in[pos]);
          break;  // the other codes of this control byte are ignored
        }
      }
      control = in[pos++];
      if (control == 0) break;
      continue;
    }
    // (Nothing before this point has been written since the control byte was read.)
    if (st.stopWhenFull && capacity - count < 4 * 255) {
      st.inPos = pos - 1;
      st.count = count;
      return 2;
    }
    for (int code = 0; code < 4; code++) {
      int c = (control >> (code * 2)) & 3;
      if (c == 1) {
        if (!have(1)) return fail("literal cut short", true);
        if (count >= capacity) return fail("output past its capacity");
        out[count++] = in[pos++];
      } else if (c == 3) {
        if (!have(1)) return fail("literal run cut short", true);
        size_t len = in[pos++];
        if (!have(len)) return fail("literal run cut short", true);
        if (len > capacity - count) return fail("output past its capacity");
        SYScopyLiterals(out + count, in + pos, len);
        pos += len;
        count += len;
      } else if (c == 2) {
        if (!have(2)) return fail("reference cut short", true);
        unsigned v = unsigned(in[pos]) << 8 | in[pos + 1];
        pos += 2;
        size_t back = (v >> 5) + 1;
        size_t len = (v & 31) + 4;
        if (back > count) return fail("reference before the start of the output");
        if (len > capacity - count) return fail("output past its capacity");
        SYScopyBack(out + count, back, len);
        count += len;
      } else {
        if (!have(1)) return fail("skip cut short", true);
        size_t skip = in[pos++];
        if (!have(skip)) return fail("skip cut short", true);
        pos += skip;
        break;  // the other codes of this control byte are ignored
      }
    }
    if (!have(1)) return fail("segment without its end", true);
    control = in[pos++];
    if (control == 0) break;
  }
  st.inPos = pos;
  st.count = count;
  return 1;
}

namespace {

// The header's part of a decode: 1 when it is done (size 0), 0 when refused, -1 to go
// on with the state's input and size set.
int begin(CnxState& st, const uint8_t* image, size_t imageSize) {
  cnxLastCount = 0;
  cnxLastRanOut = false;
  if (!isCnx(image, imageSize)) return 0;
  st.in = image;
  st.inSize = imageSize;
  st.inPos = CNX_HEADER_SIZE;
  st.size = headerSize(image);
  if (int32_t(st.size) <= 0) {
    if (st.size == 0) return 1;
    plat::debugPrintf("CNXdecode : negative unpacked size %08x\n", st.size);
    return 0;
  }
  return -1;
}

// One segment, with what this thread's last decode reports.
int segment(CnxState& st) {
  int r = CNXdecodeBlocks(st);
  cnxLastCount = st.base + st.count;
  if (!r) cnxLastRanOut = st.ranOut;
  return r;
}

}  // namespace

int CNXdecode(uint8_t* dest, size_t capacity, const uint8_t* image, size_t imageSize) {
  CnxState st;
  int r = begin(st, image, imageSize);
  if (r >= 0) return r;
  st.dest = dest;
  st.capacity = dest ? capacity : 0;
  if (st.size > st.capacity) {
    plat::debugPrintf("CNXdecode : unpacked size %u exceeds the buffer of %zu\n", st.size, st.capacity);
    return 0;
  }
  // Every segment reads at least one byte, so a stream that stops producing output
  // runs out of input and fails rather than looping.
  while (st.count < st.size)
    if (!segment(st)) return 0;
  return 1;
}

int CNXdecodeTo(const uint8_t* image, size_t imageSize, CnxWrite write, void* context, size_t window) {
  CnxState st;
  int r = begin(st, image, imageSize);
  if (r >= 0) return r;
  // References reach 2048 bytes back: those stay when the window moves on, with room
  // for at least a few groups after them. (Not zero-filled: only decoded bytes are read.)
  constexpr size_t kReach = 2048;
  const size_t room = kReach + std::max(window, kReach);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[room]);
  st.dest = buffer.get();
  size_t written = 0;  // output bytes handed to write
  while (st.base + st.count < st.size) {
    // Up to the unpacked size, as into a buffer of that size.
    size_t left = st.size - st.base;
    st.capacity = std::min(room, left);
    st.stopWhenFull = room < left;
    r = segment(st);
    if (!r) return 0;
    if (r == 1 && st.base + st.count < st.size) continue;
    size_t n = st.base + st.count - written;
    if (n > 0 && !write(st.dest + (written - st.base), n, context)) return 0;
    written += n;
    size_t keep = std::min(st.count, kReach);
    std::memmove(st.dest, st.dest + st.count - keep, keep);
    st.base += st.count - keep;
    st.count = keep;
  }
  return 1;
}

size_t CNXlastCount() { return cnxLastCount; }
bool CNXlastRanOut() { return cnxLastRanOut; }
