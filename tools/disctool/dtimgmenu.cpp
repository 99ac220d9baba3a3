// disctool img --menu: images as the menu's graphics engine reads, blits and writes them.
#include <cstdio>
#include <cstring>

#include "menu/grp.h"
#include "menu/grpblt.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/png.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/imgwriter.h"

namespace {

// Converts and describes images through the menu's own graphics code, so the results show what the
// menu would see. loadMenu puts a host file into a surface slot, which info describes and toPng
// blits into a 24-bit surface before writing a PNG. fromPng goes the other way without surfaces:
// it lays out the rows itself, has them written as GMP-200 and packs them for the gcs formats.
// Engine failures are reported by menuFailure from the boxes recorded since loadMenu cleared them.
constexpr plat::GdiWindow kToolWindow = plat::Hwnd(1);

// The engine's failure: the text of the box it showed, else its error code.
int menuFailure() {
  const auto& boxes = plat::headless::shownBoxes();
  // The latest box is taken and its text turned from code page 932 into UTF-8 for the terminal. A
  // failure that showed no box leaves just the engine's number.
  if (!boxes.empty()) return dtFail(plat::cp932ToUtf8(boxes.back().text));
  return dtFail("error " + std::to_string(GRPgetError()));
}

// Loads a host file through the menu's reader into a slot; -1 after a failure.
int loadMenu(const std::string& hostPath) {
  std::vector<uint8_t> probe;
  // A missing file would make the reader ask Retry until it gave up.
  if (!dtReadFile(hostPath, probe)) return dtFail("cannot read " + hostPath), -1;
  std::string win = dtMountHostFile(hostPath);
  // The comma prints the message through dtFail and then returns -1, so callers just test for a
  // negative slot and end with 1 without a second message.
  if (win.empty()) return dtFail("cannot reach " + hostPath), -1;
  GRPinitSurfaces(kToolWindow);
  // Boxes left from before would otherwise be taken by menuFailure for this load's.
  plat::headless::clearShownBoxes();
  int slot = -1;
  if (!GRPloadSurface(win.c_str(), &slot, {})) return menuFailure(), -1;
  return slot;
}

int info(const std::string& path) {
  int slot = loadMenu(path);
  if (slot < 0) return 1;
  const DibSurface& s = *GRPsurface(slot);
  // The kind is told by the surface's file name, not by its contents. The stride can be negative,
  // so its size without the sign is printed.
  std::printf("%s %dx%d %dbit rows %d\n", GRPhasExtension(s.fileName, "BMP") ? "bmp" : "gmp", GRPwidth(s), GRPheight(s), s.header.biBitCount,
              s.stride < 0 ? -s.stride : s.stride);
  return 0;
}

int toPng(const std::string& in, const std::string& out) {
  int slot = loadMenu(in);
  if (slot < 0) return 1;
  const DibSurface& s = *GRPsurface(slot);
  int w = GRPwidth(s), h = GRPheight(s);
  GrpParams p;
  // A 24-bit target leaves the depth and palette conversion to the engine's blit, and the loop
  // below has one pixel layout to read.
  p.depth = 24;
  int target = -1;
  if (!GRPcreateSurface(&target, w, h, p) || !GRPblt(target, 0, 0, slot, 0, 0, w, h, 0)) return menuFailure();
  const DibSurface& t = *GRPsurface(target);
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; y++) {
    // The stride is negative here, so -t.stride steps upwards in memory: with h = 3, y = 0 reads
    // the row two strides after bits.
    const uint8_t* row = t.bits + int64_t(h - 1 - y) * -t.stride;  // created surfaces are bottom-up
    for (int x = 0; x < w; x++) {
      uint8_t* o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      o[0] = row[x * 3 + 2];
      o[1] = row[x * 3 + 1];
      o[2] = row[x * 3];
    }
  }
  return plat::writePngRgb(out, w, h, rgb.data()) ? 0 : dtFail("cannot write " + out);
}

int fromPng(const std::string& in, const std::string& out, const std::string& format) {
  static const char* const kFormats[] = {"gmp8", "gmp16", "gmp24", "gcs8", "gcs16", "gcs24"};
  bool known = false;
  for (const char* f : kFormats) known = known || format == f;
  if (!known) return dtFail("unknown format '" + format + "' (gmp8, gmp16, gmp24, gcs8, gcs16 or gcs24)");
  // The name has passed the list above, so what follows its three letters is 8, 16 or 24 and stoi
  // cannot throw.
  int depth = std::stoi(format.substr(3));
  plat::PngImage png;
  std::string why;
  if (!plat::readPng(in, png, &why)) return dtFail(why);
  int w = png.width, h = png.height;
  size_t row = size_t(GRProwBytes(w, depth));
  // Zeroed so that the padding byte of an odd-length row has a fixed value: 5 pixels of 24 bits
  // fill 15 bytes of a 16-byte row.
  std::vector<uint8_t> pixels(row * size_t(h), 0);
  plat::RgbQuad table[256] = {};
  IndexedImage img;
  if (depth == 8) {
    if (!dtIndexedFromPng(png, img, why)) return dtFail(in + why);
    // A palette with fewer than 256 colours leaves the rest of the table black.
    for (size_t i = 0; i < 256 && i * 3 + 2 < img.paletteRgb.size(); i++)
      table[i] = {img.paletteRgb[i * 3 + 2], img.paletteRgb[i * 3 + 1], img.paletteRgb[i * 3], 0};
  }
  // Bottom-up rows, as the header's positive height says.
  for (int y = 0; y < h; y++) {
    uint8_t* o = &pixels[row * size_t(h - 1 - y)];
    for (int x = 0; x < w; x++) {
      size_t i = size_t(y) * size_t(w) + size_t(x);
      const uint8_t* c = &png.rgb[i * 3];
      if (depth == 8) {
        o[x] = img.pixels[i];
      } else if (depth == 16) {
        // Five bits a channel, red highest, the low three bits dropped. RGB 200, 100, 8 gives 25,
        // 12 and 1, which is 0x6581, stored as 81 65.
        uint32_t v = uint32_t(c[0] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | uint32_t(c[2] >> 3);
        o[x * 2] = uint8_t(v);
        o[x * 2 + 1] = uint8_t(v >> 8);
      } else {
        o[x * 3] = c[2];
        o[x * 3 + 1] = c[1];
        o[x * 3 + 2] = c[0];
      }
    }
  }
  std::vector<uint8_t> file = GRPwriteGmp(w, h, depth, table, pixels.data());
  // A gcs file is the finished GMP-200 file packed as a whole, header included.
  if (format.compare(0, 3, "gcs") == 0) file = GCSencode(file.data(), file.size());
  return dtWriteFile(out, file) ? 0 : dtFail("cannot write " + out);
}

}  // namespace

int dtImgMenu(const DtArgs& args) {
  if (args.size() == 2 && args[0] == "info") return info(args[1]);
  if (args.size() == 3 && args[0] == "topng") return toPng(args[1], args[2]);
  if (args.size() == 5 && args[0] == "frompng" && args[3] == "--format") return fromPng(args[1], args[2], args[4]);
  return dtFail("usage: disctool img info FILE --menu | topng IN OUT.png --menu | frompng IN.png OUT --menu --format FORMAT");
}
