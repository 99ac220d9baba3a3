#pragma once
// Builds ".mlk" music libraries and the Standard MIDI Files they hold.
#include <cstdint>
#include <string>
#include <vector>

struct MlkSong {
  uint8_t flags = 0;          // bit 0: the song loops
  std::vector<uint8_t> data;  // a Standard MIDI File (or anything, for a fixture)
};

// Count byte, 9-byte entries, then the songs' data in order.
std::vector<uint8_t> MLKbuild(const std::vector<MlkSong>& songs);

// A Standard MIDI File: "MThd" (format, track count, division), then one "MTrk" per
// track with the given event bytes as they are (deltas included).
std::vector<uint8_t> SMFbuild(uint16_t format, uint16_t division, const std::vector<std::vector<uint8_t>>& tracks);
// Appends a variable-length number.
void SMFvarLen(std::vector<uint8_t>& out, uint32_t value);

// What "disctool mlk list" shows of a library: one entry per song.
struct MlkEntryInfo {
  uint8_t flags = 0;
  uint32_t offset = 0, size = 0;
  bool smf = false;  // the data begins with a valid MThd header inside the file
  uint16_t format = 0, tracks = 0, division = 0;
};
// False when the library's count or entries do not fit the file.
bool MLKread(const std::vector<uint8_t>& file, std::vector<MlkEntryInfo>& out, std::string* error);
