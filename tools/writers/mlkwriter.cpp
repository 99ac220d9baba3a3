/*
 * Packs songs into one library and reads its table of entries back. MLKbuild writes the count and
 * the entries before the song data, so it works out the data offsets ahead from the sizes; MLKread
 * walks the same entries and looks at the start of the data they point to. Library numbers are
 * little-endian, while SMFbuild writes its chunk lengths and header fields big-endian, hence the
 * two sets of helpers.
 */
#include "tools/writers/mlkwriter.h"

#include "platform/lebytes.h"

namespace {

void le32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; i++) o.push_back(uint8_t(v >> (8 * i)));
}
void be32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 3; i >= 0; i--) o.push_back(uint8_t(v >> (8 * i)));
}
void be16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}

}  // namespace

std::vector<uint8_t> MLKbuild(const std::vector<MlkSong>& songs) {
  std::vector<uint8_t> out;
  out.push_back(uint8_t(songs.size()));
  // The data starts right after the table: two songs give 1 + 18 = 19, and a first song of 30
  // bytes puts the second at 49.
  uint32_t offset = uint32_t(1 + 9 * songs.size());
  for (const auto& s : songs) {
    out.push_back(s.flags);
    le32(out, offset);
    le32(out, uint32_t(s.data.size()));
    offset += uint32_t(s.data.size());
  }
  for (const auto& s : songs) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

std::vector<uint8_t> SMFbuild(uint16_t format, uint16_t division, const std::vector<std::vector<uint8_t>>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  be32(out, 6);
  be16(out, format);
  be16(out, uint16_t(tracks.size()));
  be16(out, division);
  for (const auto& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    be32(out, uint32_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

void SMFvarLen(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[5];
  int n = 0;
  // Groups of 7 bits come out lowest first and are then written in reverse, with bit 7 on all but
  // the last byte: 200 becomes 0x48, 0x01 and is written as 81 48. The loop runs at least once, so
  // 0 still yields one byte.
  do {
    bytes[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value && n < 5);
  while (n--) out.push_back(uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

bool MLKread(const std::vector<uint8_t>& file, std::vector<MlkEntryInfo>& out, std::string* error) {
  out.clear();
  auto fail = [error](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  if (file.empty() || file[0] == 0) return fail("no songs");
  size_t count = file[0];
  if (file.size() < 1 + 9 * count) return fail("the entries run past the end of the file");
  for (size_t i = 0; i < count; i++) {
    const uint8_t* e = &file[1 + 9 * i];
    MlkEntryInfo info;
    info.flags = e[0];
    info.offset = LEget32(e + 1);
    info.size = LEget32(e + 5);
    // Added in 64 bits, since a large offset plus size could wrap around in 32 and pass the check
    // below.
    uint64_t end = uint64_t(info.offset) + info.size;
    // The 14 bytes are the 8-byte chunk header and three 16-bit fields, read up to d[13]. An entry
    // that fails here is still listed, with smf false.
    if (info.size != 0xFFFFFFFF && end <= file.size() && info.size >= 14) {
      const uint8_t* d = &file[info.offset];
      if (d[0] == 'M' && d[1] == 'T' && d[2] == 'h' && d[3] == 'd') {
        info.smf = true;
        info.format = uint16_t(d[8] << 8 | d[9]);
        info.tracks = uint16_t(d[10] << 8 | d[11]);
        info.division = uint16_t(d[12] << 8 | d[13]);
      }
    }
    out.push_back(info);
  }
  return true;
}
