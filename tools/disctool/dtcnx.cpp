#include <cstdio>

#include "engine/cnx.h"
#include "tools/writers/cnxwriter.h"
#include "tools/disctool/disctool.h"

int dtCnx(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool cnx pack IN OUT     pack a file into a CNX image\n"
        "disctool cnx unpack IN OUT   unpack a CNX image\n");
    return 0;
  }
  if (args.size() != 3 || (args[0] != "pack" && args[0] != "unpack"))
    return dtFail("usage: disctool cnx pack|unpack IN OUT");
  std::vector<uint8_t> in;
  if (!dtReadFile(args[1], in)) return dtFail("cannot read " + args[1]);
  std::vector<uint8_t> out;
  if (args[0] == "pack") {
    if (in.size() > 0x7FFFFFFF) return dtFail(args[1] + " is too large for a CNX image");
    out = CNXencode(in.data(), in.size(), 0x8000);
  } else {
    uint32_t size = CNXgetSize(in.data(), in.size());
    if (size == 0 && (in.size() < CNX_HEADER_SIZE || in[0] != 'C' || in[1] != 'N' || in[2] != 'X' || in[3] != 2))
      return dtFail(args[1] + " is not a CNX image");
    if (size > 0x7FFFFFFF) return dtFail(args[1] + " has a negative unpacked size");
    out.resize(size);
    if (!CNXdecode(out.data(), out.size(), in.data(), in.size()))
      return dtFail(args[1] + " is not a valid CNX image");
  }
  if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
  return 0;
}
