#pragma once
// WLKF wave archives read into a bank, shared by the games' wave sound and the menu's
// wave player. Two layouts: "WLKF" "0200" with a count, archive flags and 22-byte
// entries (6 more bytes for each of flag bits 0 and 1), and the old layout with the
// count less one and 14-byte entries. Every entry and its data are checked against
// the file.
#include <cstdint>
#include <vector>

#include "platform/files.h"

constexpr uint32_t WLK_ENTRIES = 256;  // a bank's room

struct WlkSample {
  std::vector<uint8_t> data;
  uint8_t priority = 0;
  uint8_t flags = 0;  // 0x80 16-bit, 0x40 stereo, 0x20 loop, 0x01 may overlap
  uint32_t size = 0;
  uint32_t rate = 0;  // 0: an empty entry
  int32_t volume = 0;
  int32_t pan = 0;
};

struct WlkBank {
  uint32_t version = 0;  // 0x200, or 0x110 for the old layout
  uint32_t count = 0;
  uint32_t flags = 0;
  char path[258] = {};
  WlkSample samples[WLK_ENTRIES];
};

// What went wrong, for the caller's status word.
enum WlkResult { WLK_OK, WLK_HEADER, WLK_VERSION, WLK_TOO_MANY, WLK_OUTSIDE, WLK_SEEK, WLK_READ, WLK_MEMORY };

// Reads the open archive into the bank: every entry (with volume and pan), or with
// only >= 0 that entry alone as entry 0 (without them). The entries read before a
// failure stay in the bank.
WlkResult WLKreadBank(plat::File* f, const char* path, WlkBank& bank, int64_t only);
// Frees the samples and sets the count to 0.
void WLKfreeBank(WlkBank& bank);
