/*
 * Turns wave entries into a byte image of either archive layout, parses such an image back into
 * entries, and pulls the format and samples out of a RIFF file. Building and reading share one
 * entry-size rule, which keeps their tables in step. Multi-byte values are stored low byte first.
 * Every refusal returns false, with its reason stored only if the caller passed an error string.
 */
#include "tools/writers/wlkwriter.h"
#include "platform/lebytes.h"

#include <cstring>

namespace {

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; i++) o.push_back(uint8_t(v >> (8 * i)));
}

bool failWith(std::string* error, const std::string& m) {
  if (error) *error = m;
  return false;
}

// The first 22 bytes of a 0200 entry are fixed; flags 3 make it 34. The old layout ignores the
// flags.
uint32_t entrySize(WlkLayout layout, uint16_t flags) {
  if (layout == WlkLayout::Old) return 14;
  return 22 + ((flags & 1) ? 6 : 0) + ((flags & 2) ? 6 : 0);
}

}  // namespace

std::vector<uint8_t> WLKbuild(WlkLayout layout, const std::vector<WlkEntry>& entries, uint16_t archiveFlags,
                              const char* version) {
  std::vector<uint8_t> out;
  uint32_t header = 2;
  if (layout == WlkLayout::V0200) {
    for (char c : {'W', 'L', 'K', 'F'}) out.push_back(uint8_t(c));
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(version[i]));
    put16(out, uint16_t(entries.size()));
    put16(out, archiveFlags);
    header = 12;
  } else {
    // A stored 0 means one entry, so this layout cannot express an empty archive.
    put16(out, uint16_t(entries.size() - 1));
  }
  uint32_t esize = entrySize(layout, archiveFlags);
  // Data offsets count from the start of the file: two 0200 entries with flags 0 put the first
  // data at 12 + 2 * 22 = 56.
  uint32_t offset = header + esize * uint32_t(entries.size());
  for (const auto& e : entries) {
    out.push_back(e.priority);
    out.push_back(e.flags);
    put32(out, offset);
    put32(out, uint32_t(e.data.size()));
    put32(out, e.rate);
    if (layout == WlkLayout::V0200) {
      put32(out, uint32_t(e.volume));
      put32(out, uint32_t(e.pan));
      out.insert(out.end(), esize - 22, 0);
    }
    offset += uint32_t(e.data.size());
  }
  // Must keep the order of the entry loop, since the offsets were summed in it.
  for (const auto& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

bool WLKread(const std::vector<uint8_t>& file, WlkLayout& layout, uint16_t& archiveFlags,
             std::vector<WlkEntry>& entries, std::string* error) {
  entries.clear();
  archiveFlags = 0;
  uint32_t count, header;
  if (file.size() >= 12 && std::memcmp(file.data(), "WLKF", 4) == 0) {
    if (std::memcmp(&file[4], "0200", 4) != 0) return failWith(error, "version is not 0200");
    layout = WlkLayout::V0200;
    count = LEget16(&file[8]);
    archiveFlags = LEget16(&file[10]);
    header = 12;
  } else {
    if (file.size() < 2) return failWith(error, "too short for a wave archive");
    layout = WlkLayout::Old;
    count = uint32_t(LEget16(file.data())) + 1;
    header = 2;
  }
  uint32_t esize = entrySize(layout, archiveFlags);
  // This bounds the table only; each entry's offset and size are passed on unchecked, and its data
  // stays empty.
  if (uint64_t(header) + uint64_t(esize) * count > file.size()) return failWith(error, "the entries run past the end");
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* p = &file[header + i * esize];
    WlkEntry e;
    e.priority = p[0];
    e.flags = p[1];
    e.offset = LEget32(p + 2);
    e.size = LEget32(p + 6);
    e.rate = LEget32(p + 10);
    if (layout == WlkLayout::V0200) {
      e.volume = int32_t(LEget32(p + 14));
      e.pan = int32_t(LEget32(p + 18));
    }
    entries.push_back(e);
  }
  return true;
}

bool WAVparse(const std::vector<uint8_t>& file, uint16_t& channels, uint16_t& bits, uint32_t& rate,
              std::vector<uint8_t>& pcm, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
    return failWith(error, "not a RIFF WAVE file");
  bool haveFmt = false;
  size_t pos = 12;
  // The pad byte of an odd chunk may be missing at the end of the file.
  while (pos + 8 <= file.size()) {
    uint32_t len = LEget32(&file[pos + 4]);
    const uint8_t* body = &file[pos + 8];
    // The loop condition guarantees the 8 header bytes, so the subtraction cannot wrap.
    if (len > file.size() - pos - 8) return failWith(error, "a chunk runs past the end");
    if (std::memcmp(&file[pos], "fmt ", 4) == 0) {
      // The length test comes first because the reads below reach byte 15 of the body.
      if (len < 16 || LEget16(body) != 1) return failWith(error, "not PCM");
      channels = LEget16(body + 2);
      rate = LEget32(body + 4);
      bits = LEget16(body + 14);
      if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return failWith(error, "only 8 or 16 bits, mono or stereo");
      haveFmt = true;
    } else if (std::memcmp(&file[pos], "data", 4) == 0) {
      // Parsing ends at the first data chunk, so the format must already be known.
      if (!haveFmt) return failWith(error, "data before fmt");
      pcm.assign(body, body + len);
      return true;
    }
    // Chunks start on even offsets: a 3-byte body at position 12 leads to 12 + 8 + 3 + 1 = 24.
    pos += 8 + len + (len & 1);
  }
  return failWith(error, "no data chunk");
}
