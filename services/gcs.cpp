/*
 * Unpacks a command stream in one pass: the high bits of each command byte choose between
 * literals, a back copy or both, and the rest holds a length. The two lambdas share the read and
 * write positions and check a whole run before handing it to the unchecked copies of lzcopy.h.
 */
#include "services/gcs.h"

#include <cstring>

#include "platform/debug.h"
#include "platform/lebytes.h"
#include "services/lzcopy.h"

long SYSdecodeGcs(uint8_t* output, size_t capacity, const uint8_t* input, size_t inputSize) {
  size_t in = 0, out = 0;
  auto fail = [](const char* why) {
    plat::debugPrintf("SYSdecodeGcs : %s\n", why);
    return -1L;
  };
  auto copyBack = [&](size_t len, size_t dist) {
    // A distance reaches back from the write position, so 1 to out is valid. Since out never
    // exceeds capacity, the subtraction below cannot wrap.
    if (dist == 0 || dist > out) return false;
    if (len > capacity - out) return false;
    SYScopyBack(output + out, dist, len);
    out += len;
    return true;
  };
  auto literals = [&](size_t len) {
    if (len > inputSize - in) return false;
    if (len > capacity - out) return false;
    SYScopyLiterals(output + out, input + in, len);
    out += len;
    in += len;
    return true;
  };
  while (true) {
    if (in >= inputSize) return fail("stream ends without its end command");
    uint8_t c = input[in++];
    if (c == 0) return long(out);
    // Operand bytes are counted before they are read. Commands from 0x80 up check theirs later, as
    // it follows their literals.
    size_t need = 0;
    if (c < 0x10) need = 1;
    else if (c < 0x20) need = 2;
    else if (c < 0x30) need = 2;
    else if (c < 0x40) need = 3;
    else if (c < 0x60) need = 0;
    else if (c < 0x80) need = 1;
    if (need > inputSize - in) return fail("stream cut short");
    bool ok;
    if (c < 0x10) {
      ok = copyBack((c & 0x0F) + 2, input[in]);
      in += 1;
    } else if (c < 0x20) {
      size_t d = LEget16(input + in);
      in += 2;
      ok = copyBack((c & 0x0F) + 2, d);
    } else if (c < 0x30) {
      // A 12-bit length, up to 4095, without the 2 added to short copies.
      size_t len = ((c & 0x0F) << 8) + input[in];
      size_t d = input[in + 1];
      in += 2;
      ok = len == 0 || copyBack(len, d);
    } else if (c < 0x40) {
      size_t len = ((c & 0x0F) << 8) + input[in];
      size_t d = LEget16(input + in + 1);
      in += 3;
      ok = len == 0 || copyBack(len, d);
    } else if (c < 0x60) {
      ok = literals(c & 0x1F);
    } else if (c < 0x80) {
      size_t len = ((c & 0x1F) << 8) + input[in];
      in += 1;
      ok = literals(len);
    } else {
      // 0xA5 takes 2 literals, then copies 5 + 2 = 7 bytes.
      ok = literals((c >> 4) & 7);
      if (ok) {
        if (in >= inputSize) return fail("stream cut short");
        size_t d = input[in++];
        ok = copyBack((c & 0x0F) + 2, d);
      }
    }
    if (!ok) return fail("bad copy or output overflow");
  }
}
