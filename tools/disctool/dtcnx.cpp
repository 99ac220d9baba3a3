/*
 * Packs a file into a CNX image or unpacks one, as the first argument says. Packing holds both the
 * input and the image in memory. Unpacking reads the whole image, then decodes it through writeOut
 * into a replacement file, which takes the output name once the stream has decoded to its end.
 * Output passes through the decoder as its context pointer and remembers whether a write failed.
 */
#include <cstdio>

#include "engine/cnx.h"
#include "platform/hostfile.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/cnxwriter.h"

namespace {

struct Output {
  plat::HostReplacement file;
  bool failed = false;
};

bool writeOut(const uint8_t* data, size_t n, void* context) {
  auto* out = static_cast<Output*>(context);
  out->failed = !plat::hostReplaceWrite(out->file, data, n);
  return !out->failed;
}

}  // namespace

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
  if (args[0] == "pack") {
    if (in.size() > 0x7FFFFFFF) return dtFail(args[1] + " is too large for a CNX image");
    if (!dtWriteFile(args[2], CNXencode(in.data(), in.size(), 0x8000))) return dtFail("cannot write " + args[2]);
    return 0;
  }
  uint32_t size = CNXgetSize(in.data(), in.size());
  // A size of 0 can mean an empty image or no image at all, so the header bytes are checked here
  // to tell the two apart.
  if (size == 0 && (in.size() < CNX_HEADER_SIZE || in[0] != 'C' || in[1] != 'N' || in[2] != 'X' || in[3] != 2))
    return dtFail(args[1] + " is not a CNX image");
  if (size > 0x7FFFFFFF) return dtFail(args[1] + " has a negative unpacked size");
  // Written as it is decoded: an image of any size unpacks in little memory.
  Output out;
  if (!plat::hostReplaceBegin(out.file, args[2])) return dtFail("cannot write " + args[2]);
  if (!CNXdecodeTo(in.data(), in.size(), writeOut, &out)) {
    plat::hostReplaceAbandon(out.file);
    // The failed flag picks the message, since the decoder returns false for a refused write as
    // well as for a bad stream.
    return dtFail(out.failed ? "cannot write " + args[2] : args[1] + " is not a valid CNX image");
  }
  if (!plat::hostReplaceFinish(out.file)) return dtFail("cannot write " + args[2]);
  return 0;
}
