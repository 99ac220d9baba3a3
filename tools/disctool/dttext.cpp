// disctool text: text drawn with the 2D game's message fonts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/utl.h"
#include "platform/png.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"

namespace {

constexpr int kSurface = 1;
const char kUsage[] = "usage: disctool text draw SLOT TEXT OUT.png [--color RRGGBB]";

// Turns RRGGBB into a colour with red in the low byte: FF8000 becomes 0x0080FF. The digits are
// checked first because strtoul alone would also take a sign, spaces or an 0x prefix. On refusal
// *colorRef is untouched.
bool parseColor(const std::string& s, uint32_t* colorRef) {
  if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  uint32_t rgb = uint32_t(std::strtoul(s.c_str(), nullptr, 16));
  *colorRef = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
  return true;
}

}  // namespace

int dtText(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool text draw SLOT TEXT OUT.png [--color RRGGBB]\n"
        "    makes the game's 8 message fonts, draws TEXT (UTF-8) in font SLOT (0-7) on a cleared\n"
        "    640x480 8-bit surface under the default palette, writes it as a PNG and prints the\n"
        "    advance in pixels (colour white unless given)\n");
    return 0;
  }
  // Four arguments without a colour, six with one; five would be an option missing its value.
  if ((args.size() != 4 && args.size() != 6) || args[0] != "draw") return dtFail(kUsage);
  uint32_t color = 0xFFFFFF;
  if (args.size() == 6 && (args[4] != "--color" || !parseColor(args[5], &color)))
    return dtFail("the colour is given as --color RRGGBB");
  char* end = nullptr;
  long slot = std::strtol(args[1].c_str(), &end, 10);
  if (args[1].empty() || *end || slot < 0 || slot >= MSQ_FONTS) return dtFail("SLOT is a font slot of 0-7");
  int dummy = 0;
  // The library is given the address of a local as its window, so that pointer is good only until
  // this function returns.
  DGLsetMainWindow(&dummy);
  if (!DGLinit(0) || !DGLsetScreenMode(nullptr, 2)) return dtFail("the graphics library does not start");
  DGLsetPalette(0, 256, DGLdefaultPalette());
  // Fonts are made after the library has started, and the wanted slot is checked on its own
  // because a single font may be absent.
  if (!MSQinitGame() || !MSQfont(int(slot))) {
    DGLrelease();
    return dtFail("no font for slot " + args[1] + " (is a Japanese font installed?)");
  }
  int rc = 0;
  // The drawing code takes CP932 bytes, so the length passed below is counted on the converted
  // text, not on the UTF-8 argument.
  std::string text = plat::utf8ToCp932(args[2]);
  int32_t advance = 0;
  // The order matters: the surface has to exist before it is cleared, and be cleared before the
  // text goes on. The first failure skips the rest.
  if (!DGLcreateSurface(kSurface, 640, 480, DGL_SYSTEM | DGL_8BIT | DGL_PALETTE, 0) ||
      !DGLfill(kSurface, nullptr, 0) ||
      !UTLdrawTextRun(kSurface, 0, 0, int(slot), color, text.c_str(), UTLtextBytes(text.c_str()), &advance)) {
    rc = dtFail("the text cannot be drawn");
  } else {
    const DglSurface* s = DGLsurface(kSurface);
    std::vector<uint8_t> idx(640 * 480), pal(256 * 3);
    // Copied row by row, because the surface's rows need not follow one another without gaps as
    // the PNG writer's do.
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) idx[size_t(y) * 640 + size_t(x)] = s->ddSurface->row(y)[x];
    const plat::PaletteEntry* p = DGLlibraryPalette();
    for (int i = 0; i < 256; i++) {
      pal[size_t(i) * 3] = p[i].red;
      pal[size_t(i) * 3 + 1] = p[i].green;
      pal[size_t(i) * 3 + 2] = p[i].blue;
    }
    // The advance is printed only once the picture is written, so a number on stdout means the
    // file is there.
    if (!plat::writePngIndexed(args[3], 640, 480, idx.data(), pal.data(), 256)) rc = dtFail("cannot write " + args[3]);
    else std::printf("%d\n", advance);
  }
  // Reached after success and after a drawing or writing failure alike; the fonts go before the
  // library they were made under.
  MSQreleaseFonts();
  DGLrelease();
  return rc;
}
