/*
 * Lays out an animation file from a spec, and reads such a spec from text lines. The header and
 * all track records get their place first, zero-filled; keys and tables are then appended, and
 * their offsets written back into the records. Counts and offsets left at zero thus mean that
 * nothing is there.
 */
#include "tools/writers/anmwriter.h"

#include <cstring>
#include <sstream>

#include "platform/lebytes.h"
#include "tools/writers/textlines.h"

namespace {

template <typename Key>
void putKeys(std::vector<uint8_t>& b, size_t track, size_t offsetAt, size_t countAt, const std::vector<Key>& keys) {
  // Offsets are taken from the buffer's size just before the keys go in. Track and field are
  // passed as indexes because the resize below may move the buffer.
  LEput32(b, track + countAt, uint32_t(keys.size()));
  if (keys.empty()) return;
  LEput32(b, track + offsetAt, uint32_t(b.size()));
  for (const Key& k : keys) {
    size_t at = b.size();
    // Keys are copied as they lie in memory, so the structs' field order is the file's order.
    b.resize(at + sizeof k);
    std::memcpy(b.data() + at, &k, sizeof k);
  }
}

}  // namespace

std::vector<uint8_t> ANMWbuild(const AnmWSpec& spec) {
  // A spec without tracks still gets one empty record, which carries the length.
  size_t tracks = spec.tracks.empty() ? 1 : spec.tracks.size();
  std::vector<uint8_t> b(40 + 32 * tracks, 0);
  std::memcpy(b.data(), &spec.version, 2);
  b[3] = uint8_t(spec.magic[0]), b[4] = uint8_t(spec.magic[1]);
  for (size_t i = 0; i < spec.tracks.size(); i++) {
    size_t t = 40 + 32 * i;
    // Links each track to the next; the last keeps 0. With two tracks, the one at 40 points to 72
    // and the first keys start at 104.
    if (i + 1 < spec.tracks.size()) LEput32(b, t, uint32_t(t + 32));
    putKeys(b, t, 4, 16, spec.tracks[i].rotation);
    putKeys(b, t, 8, 20, spec.tracks[i].scale);
    putKeys(b, t, 12, 24, spec.tracks[i].position);
  }
  for (size_t i = 0; i < tracks; i++) LEput32(b, 40 + 32 * i + 28, spec.length);
  // Other versions end after the keys, and both tables in the spec are ignored.
  if (spec.version == 200) {
    LEput32(b, 8, uint32_t(spec.tableA.size()));
    if (!spec.tableA.empty()) LEput32(b, 12, uint32_t(b.size()));
    for (uint32_t v : spec.tableA) {
      b.resize(b.size() + 4);
      LEput32(b, b.size() - 4, v);
    }
    LEput32(b, 16, spec.tableB);
    if (spec.tableB) LEput32(b, 20, uint32_t(b.size()));
    b.resize(b.size() + 32 * size_t(spec.tableB), 0);
  }
  return b;
}

// Adds to the spec it is given, so tracks and table values already there are kept. Key lines go to
// the track opened last.
bool ANMWparse(const std::string& text, AnmWSpec& spec, std::string* error) {
  return TXTparseLines(text, error, [&](const std::string& what, std::istringstream& in, std::string* why) {
    auto fail = [&](const std::string& reason) {
      *why = reason;
      return false;
    };
    if (what == "anm") {
      unsigned v;
      std::string magic;
      if (!(in >> v) || v > 0xFFFF) return fail("anm takes a version up to 65535");
      spec.version = uint16_t(v);
      if (in >> magic) {
        if (magic != "AN" && magic != "An") return fail("the magic is AN or An");
        // The first letter is A in both accepted forms, so storing the second is enough.
        spec.magic[1] = magic[1];
      }
    } else if (what == "length") {
      if (!(in >> spec.length)) return fail("length takes a number");
    } else if (what == "tablea") {
      uint32_t v;
      while (in >> v) spec.tableA.push_back(v);
    } else if (what == "tableb") {
      if (!(in >> spec.tableB)) return fail("tableb takes a count");
    } else if (what == "track") {
      spec.tracks.emplace_back();
    } else if (what == "rot" || what == "scale" || what == "pos") {
      if (spec.tracks.empty()) return fail("'" + what + "' before the first track");
      AnmWTrack& t = spec.tracks.back();
      uint32_t frame;
      float v[4];
      // Rotations carry four numbers, scales and positions three.
      int n = what == "rot" ? 4 : 3;
      if (!(in >> frame)) return fail(what + " takes a frame first");
      for (int i = 0; i < n; i++)
        if (!(in >> v[i])) return fail(what + " takes a frame and " + std::to_string(n) + " numbers");
      if (what == "rot") t.rotation.push_back({frame, v[0], v[1], v[2], v[3]});
      else (what == "scale" ? t.scale : t.position).push_back({frame, v[0], v[1], v[2]});
    } else {
      return fail("unknown line '" + what + "'");
    }
    return true;
  });
}
