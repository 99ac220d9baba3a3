// disctool tex: a BMP loaded as the 3D game loads a texture, written as a PNG.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kyr4_1/display/tex.h"
#include "platform/d3d.h"
#include "platform/lebytes.h"
#include "platform/png.h"
#include "tools/disctool/disctool.h"

namespace {

using namespace kyr::tex;

bool parseOffer(const std::string& list, std::vector<plat::PixelFormat>& out) {
  // Clearing first means the list replaces whatever formats the device description began with,
  // even when no class is named.
  out.clear();
  size_t i = 0;
  // The test is <= so that an empty list still makes one pass, with an empty word. Empty words are
  // skipped: "" gives no formats and "1,,2" gives two, in the order written.
  while (i <= list.size()) {
    size_t j = list.find(',', i);
    if (j == std::string::npos) j = list.size();
    std::string w = list.substr(i, j - i);
    if (w == "1") out.push_back(plat::kRgb555);
    else if (w == "2") out.push_back(plat::kBgr555);
    else if (w == "5") out.push_back(plat::kArgb1555);
    else if (w == "7") out.push_back(plat::kIndexed8);
    else if (!w.empty()) return false;
    i = j + 1;
  }
  return true;
}

// The texels at the texture's size: channels widened, alpha 255 without alpha bits,
// 0 outside the image; a palettized texel as its palette colour.
std::vector<uint8_t> rgbaOf(const TextureObject& o) {
  std::vector<uint8_t> out(size_t(o.width) * size_t(o.height) * 4, 0);
  // The source surface is dereferenced unchecked, so the caller has to make sure it is there and
  // call this before TEXrelease.
  const plat::DDSurface& s = *o.source;
  for (int y = 0; y < o.height; y++)
    for (int x = 0; x < o.width; x++) {
      uint8_t* p = &out[(size_t(y) * size_t(o.width) + size_t(x)) * 4];
      // Rows are found by the surface's pitch, which may be larger than the texels need, while the
      // output rows are packed tightly at four bytes a texel.
      const uint8_t* t = s.pixels.data() + size_t(y) * size_t(s.pitch);
      if (s.format.palettized) {
        const plat::PaletteEntry& e = o.palette->entries[t[x]];
        p[0] = e.red, p[1] = e.green, p[2] = e.blue, p[3] = 255;
      } else {
        // Whatever is not palettized is read as a 16-bit little-endian texel, hence the offset of
        // 2 * x. The format's masks then pick out the channels.
        uint32_t v = LEget16(t + 2 * x);
        p[0] = plat::ddChannel8(v, s.format.red), p[1] = plat::ddChannel8(v, s.format.green);
        p[2] = plat::ddChannel8(v, s.format.blue);
        p[3] = s.format.alpha ? plat::ddChannel8(v, s.format.alpha) : 255;
      }
      // Only the alpha is cleared; the colour stays as the texture holds it, so the padding can
      // still be seen by a viewer that ignores alpha.
      if (x >= o.imageWidth || y >= o.imageHeight) p[3] = 0;
    }
  return out;
}

// Relies on dtTex having checked that IN and OUT are present. Options and the input path are dealt
// with before the display is opened, so those failures have nothing to close.
int convert(const DtArgs& args) {
  std::string in = args[1], out = args[2];
  plat::D3DDeviceDesc desc;
  desc.name = "disctool";
  desc.hardware = false;
  int alphaKey = 1;
  for (size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return dtFail("tex convert: " + args[i] + " needs a value");
    if (args[i] == "--offer") {
      if (!parseOffer(args[i + 1], desc.textureFormats)) return dtFail("tex convert: classes are 1, 2, 5 and 7");
    } else if (args[i] == "--alpha-key" && (args[i + 1] == "0" || args[i + 1] == "1")) {
      alphaKey = args[i + 1][0] - '0';
    } else {
      return dtFail("tex convert: unknown option " + args[i]);
    }
  }
  std::string win = dtMountHostFile(in);
  if (win.empty()) return dtFail("cannot read " + in);
  if (!plat::ddOpen()) return dtFail("tex convert: no display device");
  // A small target is needed only to create the device; nothing is drawn on it here.
  plat::DDSurfaceRef target = plat::ddCreateSurface(8, 8, 0, &plat::kRgb565);
  plat::D3DDeviceRef dev = plat::d3dCreateDevice(desc, target);
  // Has to come before TEXload, which takes its texture class from the formats chosen here. The
  // alpha key setting takes part in that choice.
  TEXchooseFormats(dev.get(), 0, 1, alphaKey);
  TextureObject obj{};
  if (!TEXload(&obj, dev.get(), win.c_str()) || !obj.source) {
    plat::ddClose();
    return dtFail(in + " is not an image an offered texture class can take");
  }
  std::printf("class %d texture %dx%d image %dx%d\n", obj.cls, obj.width, obj.height, obj.imageWidth, obj.imageHeight);
  // The texels are copied out while the surface still exists. The size is read from obj again
  // after TEXrelease, so that call has to leave width and height alone.
  std::vector<uint8_t> rgba = rgbaOf(obj);
  TEXrelease(&obj);
  plat::ddClose();
  if (!plat::writePngRgba(out, obj.width, obj.height, rgba.data())) return dtFail("cannot write " + out);
  return 0;
}

}  // namespace

int dtTex(const DtArgs& args) {
  if (dtWantsHelp(args) || args.size() < 3 || args[0] != "convert") {
    // Asked-for help goes to stdout with exit code 0; a wrong command line gets the same text on
    // stderr with 1.
    std::FILE* f = dtWantsHelp(args) ? stdout : stderr;
    std::fprintf(f,
                 "usage: disctool tex convert IN OUT.png [--offer 1,2,5,7] [--alpha-key 0|1]\n"
                 "  loads a BMP (plain or CNX-packed) as the 3D game's texture for a device offering\n"
                 "  those classes (1 5-5-5, 2 5-5-5 blue high, 5 1-5-5-5, 7 8-bit palettized) and\n"
                 "  writes its texels at the texture's size as a PNG with alpha\n");
    return dtWantsHelp(args) ? 0 : 1;
  }
  return convert(args);
}
