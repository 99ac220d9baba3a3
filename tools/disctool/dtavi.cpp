/*
 * Writes an uncompressed AVI from a few numbers and an optional sound, or prints the header of an
 * existing one. dtAvi picks the action by the first word. build gathers its options, hands them to
 * AVIbuild and saves the bytes, while info reads the header with plat::readAviHeader. Both hold
 * the whole file in memory.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/movie.h"
#include "tools/writers/aviwriter.h"
#include "tools/disctool/disctool.h"

namespace {

// Takes a decimal number only when the whole text is one and it lies in lo to hi; otherwise *out
// keeps its value. Text such as "12a" stops at the a and is refused, and a value too big for long
// is clamped by strtol and then exceeds hi.
bool number(const std::string& v, long lo, long hi, long* out) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end || n < lo || n > hi) return false;
  *out = n;
  return true;
}

int build(const DtArgs& args) {
  long w = 0, h = 0, frames = 0, fps = 0;
  AviSound sound;
  // Options come as name and value pairs, so the index moves by two. A repeated option replaces
  // the earlier value.
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return dtFail(args[i] + " needs a value");
    const std::string& a = args[i];
    const std::string& v = args[i + 1];
    if (a == "--size") {
      // "288x216" splits at the first x into 288 and 216; "8x6x2" leaves "6x2", which number()
      // refuses.
      size_t x = v.find('x');
      if (x == std::string::npos || !number(v.substr(0, x), 1, 4096, &w) || !number(v.substr(x + 1), 1, 4096, &h))
        return dtFail("--size takes WxH (such as 288x216), not '" + v + "'");
    } else if (a == "--frames") {
      if (!number(v, 1, 100000, &frames)) return dtFail("--frames takes 1 to 100000, not '" + v + "'");
    } else if (a == "--fps") {
      if (!number(v, 1, 1000, &fps)) return dtFail("--fps takes 1 to 1000, not '" + v + "'");
    } else if (a == "--wav") {
      std::vector<uint8_t> file;
      std::string why;
      if (!dtReadFile(v, file)) return dtFail("cannot read " + v);
      if (!AVIreadWav(file, sound, &why)) return dtFail(v + " " + why);
    } else {
      return dtFail("unknown option " + a);
    }
  }
  // Every accepted value is at least 1, so 0 means not given. The height is set together with the
  // width and needs no test.
  if (!w || !frames || !fps) return dtFail("avi build needs --size, --frames and --fps");
  if (!dtWriteFile(args[1], AVIbuild(int(w), int(h), int(frames), int(fps), sound)))
    return dtFail("cannot write " + args[1]);
  return 0;
}

int info(const std::string& path) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) return dtFail("cannot read " + path);
  plat::AviHeader h;
  // A frame time of 0 is refused too, because the rate below divides by it.
  if (!plat::readAviHeader(std::string(file.begin(), file.end()), h) || !h.microsPerFrame)
    return dtFail(path + " has no AVI main header");
  std::printf("size %ux%u\nframes %u\nrate %g\nduration %g\n", h.width, h.height, h.frames, 1e6 / h.microsPerFrame,
              h.seconds());
  return 0;
}

}  // namespace

int dtAvi(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool avi build OUT --size WxH --frames N --fps F [--wav FILE]\n"
        "    an AVI of uncompressed 24-bit frames (red across, green down, blue the frame number),\n"
        "    with the PCM sound of a WAVE file when given\n"
        "disctool avi info FILE\n"
        "    the movie's size, frame count, frame rate and duration as the player reads them\n");
    return 0;
  }
  if (args.size() >= 2 && args[0] == "build") return build(args);
  if (args.size() == 2 && args[0] == "info") return info(args[1]);
  return dtFail("usage: disctool avi build OUT --size WxH --frames N --fps F [--wav FILE] | info FILE");
}
