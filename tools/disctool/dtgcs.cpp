/*
 * Converts a whole file to or from a .gcs stream in memory, and opens the output only once the
 * conversion has succeeded.
 */
#include <cstdio>

#include "services/gcs.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/gcswriter.h"

int dtGcs(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool gcs pack IN OUT     pack a file into a .gcs stream\n"
        "disctool gcs unpack IN OUT   unpack a .gcs stream (at most 512000 bytes)\n");
    return 0;
  }
  if (args.size() != 3 || (args[0] != "pack" && args[0] != "unpack"))
    return dtFail("usage: disctool gcs pack|unpack IN OUT");
  std::vector<uint8_t> in;
  if (!dtReadFile(args[1], in)) return dtFail("cannot read " + args[1]);
  std::vector<uint8_t> out;
  if (args[0] == "pack") {
    out = GCSencode(in.data(), in.size());
  } else {
    // The buffer is made at the size limit first, since the decoder needs the room up front, and
    // is then cut to the length it returns; a negative length means a bad stream.
    out.resize(512000);
    long n = SYSdecodeGcs(out.data(), out.size(), in.data(), in.size());
    if (n < 0) return dtFail(args[1] + " is not a valid .gcs stream");
    out.resize(size_t(n));
  }
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  return 0;
}
