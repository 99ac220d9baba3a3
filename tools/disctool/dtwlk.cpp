/*
 * Lists the entries of a wave archive, or builds one from PCM .wav files. Both ways share
 * WlkEntry, whose flag byte carries the sample format along with the loop and overlap marks:
 * listing decodes it and building composes it. A build gathers its entries in argument order and
 * writes the archive only after every input has been read and checked, so a bad one leaves OUT as
 * it was.
 */
#include <cstdio>

#include "tools/disctool/disctool.h"
#include "tools/writers/wlkwriter.h"

int dtWlk(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool wlk list FILE\n"
        "    the entries of a WLKF wave archive: index, flags, rate, channels, bits, size\n"
        "disctool wlk build OUT --layout 0200|old [--loop] [--overlap] WAV ...\n"
        "    a wave archive of PCM .wav files; --loop and --overlap mark the file after them\n");
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") {
    std::vector<uint8_t> file;
    if (!dtReadFile(args[1], file)) return dtFail("cannot read " + args[1]);
    WlkLayout layout;
    uint16_t flags;
    std::vector<WlkEntry> entries;
    std::string err;
    if (!WLKread(file, layout, flags, entries, &err)) return dtFail(args[1] + ": " + err);
    std::printf("layout %s, %zu entries, archive flags %u\n", layout == WlkLayout::V0200 ? "0200" : "old",
                entries.size(), flags);
    std::printf("index flags  rate  channels bits size\n");
    for (size_t i = 0; i < entries.size(); i++) {
      const WlkEntry& e = entries[i];
      // Channels and bits are worked out from the flag byte: 0xC0 reads as 2 channels of 16 bits,
      // 0x00 as 1 of 8. The end of the data is summed in 64 bits, since offset 0xFFFFFF00 plus
      // size 0x200 would wrap to 0x100 in 32 and seem to fit.
      std::printf("%5zu  0x%02X %6u %8d %4d %u%s\n", i, e.flags, e.rate, (e.flags & 0x40) ? 2 : 1,
                  (e.flags & 0x80) ? 16 : 8, e.size,
                  uint64_t(e.offset) + e.size > file.size() ? " (past the end of the file)" : "");
    }
    return 0;
  }
  if (args.size() >= 4 && args[0] == "build") {
    WlkLayout layout = WlkLayout::V0200;
    bool haveLayout = false;
    // Marks waiting for the next file. They are cleared once used, so in "--loop a.wav b.wav" only
    // a.wav loops.
    uint8_t pending = 0;
    std::vector<WlkEntry> entries;
    for (size_t i = 2; i < args.size(); i++) {
      const std::string& a = args[i];
      // May stand anywhere after OUT and applies to the whole archive; the last one given wins.
      // Without a value it falls through and is taken for a file name.
      if (a == "--layout" && i + 1 < args.size()) {
        const std::string& v = args[++i];
        if (v != "0200" && v != "old") return dtFail("--layout is 0200 or old");
        layout = v == "old" ? WlkLayout::Old : WlkLayout::V0200;
        haveLayout = true;
      } else if (a == "--loop") {
        pending |= 0x20;
      } else if (a == "--overlap") {
        pending |= 0x01;
      } else {
        std::vector<uint8_t> file;
        if (!dtReadFile(a, file)) return dtFail("cannot read " + a);
        WlkEntry e;
        uint16_t channels, bits;
        std::string err;
        if (!WAVparse(file, channels, bits, e.rate, e.data, &err)) return dtFail(a + ": " + err);
        // A looping 16-bit stereo file gets 0x20 | 0x40 | 0x80 = 0xE0.
        e.flags = uint8_t(pending | (channels == 2 ? 0x40 : 0) | (bits == 16 ? 0x80 : 0));
        pending = 0;
        entries.push_back(std::move(e));
      }
    }
    // The initial V0200 is never used silently: the layout has to be named.
    if (!haveLayout) return dtFail("wlk build needs --layout 0200 or --layout old");
    if (entries.empty() || entries.size() > 256) return dtFail("a wave archive holds 1 to 256 files");
    if (!dtWriteFile(args[1], WLKbuild(layout, entries))) return dtFail("cannot write " + args[1]);
    return 0;
  }
  return dtFail("usage: disctool wlk list FILE | build OUT --layout 0200|old WAV...");
}
