#pragma once
// Builds and reads WLKF wave archives, and reads the PCM ".wav" files they are made from.
#include <cstdint>
#include <string>
#include <vector>

struct WlkEntry {
  uint8_t priority = 0;
  uint8_t flags = 0;  // 0x80 16-bit, 0x40 stereo, 0x20 loop, 0x01 may overlap
  uint32_t rate = 22050;
  int32_t volume = 0;  // layout 0200 only
  int32_t pan = 0;
  std::vector<uint8_t> data;
  // What the entry says of its data (the reader fills these; the builder places
  // the data itself after the entries).
  uint32_t offset = 0, size = 0;
};

enum class WlkLayout { V0200, Old };

// Layout 0200: "WLKF", the version text (normally "0200"), count, archive flags
// (bit 0 and bit 1 each add 6 unused bytes to every entry), entries, then the data.
// Old layout: count less one, 14-byte entries, then the data.
std::vector<uint8_t> WLKbuild(WlkLayout layout, const std::vector<WlkEntry>& entries, uint16_t archiveFlags = 0,
                              const char* version = "0200");

// Reads the header and entries (not the data); false with a message when they do
// not fit the file.
bool WLKread(const std::vector<uint8_t>& file, WlkLayout& layout, uint16_t& archiveFlags,
             std::vector<WlkEntry>& entries, std::string* error);

// A RIFF WAVE file of PCM samples: its format and sample bytes.
bool WAVparse(const std::vector<uint8_t>& file, uint16_t& channels, uint16_t& bits, uint32_t& rate,
              std::vector<uint8_t>& pcm, std::string* error);
