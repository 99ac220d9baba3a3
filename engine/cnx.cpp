#include "engine/cnx.h"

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
    plat::debugPrintf("CNXdecodeBlocks : %s at input %zu, output %zu\n", why, pos, count);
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

int CNXdecode(uint8_t* dest, size_t capacity, const uint8_t* image, size_t imageSize) {
  cnxLastCount = 0;
  cnxLastRanOut = false;
  if (!isCnx(image, imageSize)) return 0;
  CnxState st;
  st.dest = dest;
  st.capacity = dest ? capacity : 0;
  st.in = image;
  st.inSize = imageSize;
  st.inPos = CNX_HEADER_SIZE;
  st.size = headerSize(image);
  if (int32_t(st.size) <= 0) {
    if (st.size == 0) return 1;
    plat::debugPrintf("CNXdecode : negative unpacked size %08x\n", st.size);
    return 0;
  }
  if (st.size > st.capacity) {
    plat::debugPrintf("CNXdecode : unpacked size %u exceeds the buffer of %zu\n", st.size, st.capacity);
    return 0;
  }
  // Every segment reads at least one byte, so a stream that stops producing output
  // runs out of input and fails rather than looping.
  while (st.count < st.size) {
    int ok = CNXdecodeBlocks(st);
    cnxLastCount = st.count;
    if (!ok) {
      cnxLastRanOut = st.ranOut;
      return 0;
    }
  }
  cnxLastCount = st.count;
  return 1;
}

size_t CNXlastCount() { return cnxLastCount; }
bool CNXlastRanOut() { return cnxLastRanOut; }
