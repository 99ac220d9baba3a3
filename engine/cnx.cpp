#include "engine/cnx.h"

#include "platform/debug.h"

namespace {

thread_local size_t cnxLastCount = 0;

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
  for (size_t i = 0; i < length; i++) dest[i] = source[i];
}

int CNXdecodeBlocks(CnxState& st) {
  auto fail = [&](const char* why) {
    plat::debugPrintf("CNXdecodeBlocks : %s at input %zu, output %zu\n", why, st.inPos, st.count);
    return 0;
  };
  auto have = [&](size_t n) { return n <= st.inSize - st.inPos; };
  if (!have(1)) return fail("stream ends before the unpacked size");
  uint8_t control = st.in[st.inPos++];
  // The first control byte of a segment is used even when it is 0.
  while (true) {
    for (int code = 0; code < 4; code++) {
      int c = (control >> (code * 2)) & 3;
      if (c == 1) {
        if (!have(1)) return fail("literal cut short");
        if (st.count >= st.capacity) return fail("output past its capacity");
        st.dest[st.count++] = st.in[st.inPos++];
      } else if (c == 3) {
        if (!have(1)) return fail("literal run cut short");
        size_t len = st.in[st.inPos++];
        if (!have(len)) return fail("literal run cut short");
        if (len > st.capacity - st.count) return fail("output past its capacity");
        CNXcopy(st.dest + st.count, st.in + st.inPos, len);
        st.inPos += len;
        st.count += len;
      } else if (c == 2) {
        if (!have(2)) return fail("reference cut short");
        unsigned v = unsigned(st.in[st.inPos]) << 8 | st.in[st.inPos + 1];
        st.inPos += 2;
        size_t back = (v >> 5) + 1;
        size_t len = (v & 31) + 4;
        if (back > st.count) return fail("reference before the start of the output");
        if (len > st.capacity - st.count) return fail("output past its capacity");
        CNXcopy(st.dest + st.count, st.dest + st.count - back, len);
        st.count += len;
      } else {
        if (!have(1)) return fail("skip cut short");
        size_t skip = st.in[st.inPos++];
        if (!have(skip)) return fail("skip cut short");
        st.inPos += skip;
        break;  // the other codes of this control byte are ignored
      }
    }
    if (!have(1)) return fail("segment without its end");
    control = st.in[st.inPos++];
    if (control == 0) return 1;
  }
}

int CNXdecode(uint8_t* dest, size_t capacity, const uint8_t* image, size_t imageSize) {
  cnxLastCount = 0;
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
    if (!ok) return 0;
  }
  cnxLastCount = st.count;
  return 1;
}

size_t CNXlastCount() { return cnxLastCount; }
