/*
 * Prints a slot file as text: a header of four words, then the payload in hex. dtSave checks the
 * file size first, because wordAt trusts its index.
 */
#include <cstdio>
#include <cstring>

#include "tools/disctool/disctool.h"

namespace {

// The caller must make sure that 4 * i + 4 does not exceed the size of d.
uint32_t wordAt(const std::vector<uint8_t>& d, size_t i) {
  uint32_t w = 0;
  std::memcpy(&w, d.data() + 4 * i, 4);
  return w;
}

}  // namespace

int dtSave(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool save dump FILE   print a slot file's header (length, date and time)\n"
        "                          and its payload words in hex, eight a line\n");
    return 0;
  }
  if (args.size() != 2 || args[0] != "dump") return dtFail("usage: disctool save dump FILE");
  std::vector<uint8_t> data;
  if (!dtReadFile(args[1], data)) return dtFail("cannot read " + args[1]);
  if (data.size() < 16) return dtFail(args[1] + " is too short for a slot file");
  uint32_t w1 = wordAt(data, 1), w2 = wordAt(data, 2), w3 = wordAt(data, 3);
  std::printf("length %u\n", wordAt(data, 0));
  // Each word packs two 16-bit fields, the low half first: 0x000B07CE is year 1998, month 11.
  std::printf("saved %04u-%02u-%02u %02u:%02u:%02u\n", w1 & 0xFFFF, w1 >> 16, w2 & 0xFFFF, w2 >> 16,
              w3 & 0xFFFF, w3 >> 16);
  size_t words = data.size() / 4;
  // The label is the word's index in the file, header included, so rows start at 0004, then 0012.
  for (size_t i = 4; i < words; i += 8) {
    std::printf("%04zu:", i);
    for (size_t j = i; j < words && j < i + 8; j++) std::printf(" %08x", wordAt(data, j));
    std::printf("\n");
  }
  if (data.size() % 4) std::printf("(%zu trailing bytes)\n", data.size() % 4);
  return 0;
}
