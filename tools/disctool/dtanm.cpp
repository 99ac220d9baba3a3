// disctool anm: build the 3D game's animation files from text and list them.
#include <cstdio>
#include <string>

#include "kyr4_1/display/anm.h"
#include "tools/writers/anmwriter.h"
#include "tools/disctool/disctool.h"

namespace {

using namespace kyr::anm;

// Reads its options from args[2] on, since dtAnm has made sure that args[1], the file, exists.
// They are checked before the file is opened, so a wrong option fails without printing anything.
int list(const DtArgs& args) {
  bool posed = false;
  unsigned long frame = 0;
  for (size_t i = 2; i < args.size(); i++) {
    if (args[i] == "--frame" && i + 1 < args.size()) {
      // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. stoul throws when there are no
      // digits or the value is too large, and the catch turns that into the usual one-line
      // failure.
      try {
        frame = std::stoul(args[++i], nullptr, 0);
      } catch (...) {
        return dtFail("anm list: --frame takes a number");
      }
      posed = true;
    } else {
      return dtFail("anm list: unknown option " + args[i]);
    }
  }
  std::vector<uint8_t> f;
  if (!dtReadFile(args[1], f)) return dtFail("cannot read " + args[1]);
  AnimSlot s{};
  std::string why;
  if (!ANMparse(f.data(), uint32_t(f.size()), &s, &why)) return dtFail(args[1] + ": " + why);
  // The first track's length serves the whole file: it is printed once and wraps the frame for
  // every track.
  uint32_t length = s.tracks[0].length;
  std::printf("version %u length %u tracks %zu\n", s.version, length, s.tracks.size());
  // Table B is held as a flat run of values, three to a record, hence the division.
  if (s.version == 200) std::printf("table A %zu table B %zu\n", s.tableA.size(), s.tableB.size() / 3);
  // A length of 0 would make the modulo below divide by zero, so posing is skipped while the key
  // counts are still listed.
  if (posed && length == 0) std::printf("length 0: nothing is posed\n");
  for (size_t i = 0; i < s.tracks.size(); i++) {
    const AnimTrack& t = s.tracks[i];
    std::printf("track %zu rotation %zu scale %zu position %zu\n", i, t.rotation.size(), t.scale.size(),
                t.position.size());
    if (!posed || length == 0) continue;
    kyr::mtx::Matrix4 m;
    // The frame wraps round the length: with length 30, --frame 65 samples frame 5.
    ANMsampleTrack(&m, t, uint32_t(frame % length));
    std::printf(" ");
    for (float v : m.m) std::printf(" %.6f", double(v));
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int dtAnm(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool anm build SRC OUT\n"
        "    an animation file from text lines, '#' comments:\n"
        "      anm VERSION [AN|An]   the version (200: with tables A and B) and the magic\n"
        "      length N              the length in frames\n"
        "      tablea V...  tableb N the tables of version 200 (B: N records of zeros)\n"
        "      track                 a new track, then its keys:\n"
        "      rot F W X Y Z  scale F X Y Z  pos F X Y Z\n"
        "disctool anm list FILE [--frame N]\n"
        "    version, length and each track's key counts; with --frame each track's matrix\n"
        "    at frame N modulo the length\n");
    return 0;
  }
  if (args.size() == 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    AnmWSpec spec;
    std::string err;
    // The text is parsed completely before OUT is touched, so a bad source leaves an existing file
    // as it was.
    if (!ANMWparse(std::string(src.begin(), src.end()), spec, &err)) return dtFail(args[1] + ": " + err);
    if (!dtWriteFile(args[2], ANMWbuild(spec))) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if (args.size() >= 2 && args[0] == "list") return list(args);
  return dtFail("usage: disctool anm build SRC OUT | list FILE [--frame N]");
}
