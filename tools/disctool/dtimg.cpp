// disctool img: the 2D game's images (BMP, GMP-200, CNX-packed GMP-200, the menu's
// .gcs) to and from PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/cnx.h"
#include "fernel2/gfx/dgl.h"
#include "platform/ddraw.h"
#include "platform/lebytes.h"
#include "platform/png.h"
#include "services/gcs.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/imgwriter.h"

namespace {

// Decodes BMP and GMP-200 images, bare or inside CNX or .gcs packing, and converts them to and
// from PNG. dtDecodeImage unpacks and parses a file into a DtImage, which the info and topng
// commands then read; pixelsOf turns its bottom-up, blue-first rows into the top-down RGB and
// indexes that the PNG writers take. The other direction goes through dtIndexedFromPng, which
// finds or builds a palette, and then an image writer. dtImg picks the command and hands over to
// dtImgMenu when --menu is present. Failures end in dtFail, whose result becomes the command's
// exit code.
bool endsWithNoCase(const std::string& s, const char* ext) {
  size_t n = std::strlen(ext);
  // Without this test s.size() - n would wrap round for a name shorter than the extension.
  if (s.size() < n) return false;
  // Just the characters of s are lowered, so ext has to be given in lower case, as ".gcs" is. The
  // cast keeps tolower defined for bytes above 0x7F in a path.
  for (size_t i = 0; i < n; i++)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != ext[i]) return false;
  return true;
}

}  // namespace

bool dtDecodeImage(const std::string& path, DtImage& out, std::string& why) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) {
    why = "cannot read " + path;
    return false;
  }
  std::vector<uint8_t> data = file;
  std::string packedAs;
  // CNX is known by its first four bytes, whatever the file is called, while .gcs is known by the
  // name alone. Data that is neither stays as read and goes straight to the parsers.
  if (file.size() >= 4 && std::memcmp(file.data(), "CNX\x02", 4) == 0) {
    uint32_t size = CNXgetSize(file.data(), file.size());
    data.assign(size, 0);
    if (size == 0 || size > 64u * 1024 * 1024 || !CNXdecode(data.data(), data.size(), file.data(), file.size())) {
      why = path + " is not a valid CNX image";
      return false;
    }
    packedAs = "CNX-packed ";
  } else if (endsWithNoCase(path, ".gcs")) {
    // The unpacked size is not known beforehand, so the decoder gets 4 MiB to fill and the buffer
    // is then cut to the count it returns. A negative count is its failure.
    data.assign(4u * 1024 * 1024, 0);
    long n = SYSdecodeGcs(data.data(), data.size(), file.data(), file.size());
    if (n < 0) {
      why = path + " is not a valid .gcs stream";
      return false;
    }
    data.resize(size_t(n));
    packedAs = ".gcs-packed ";
  }
  uint8_t* bits = nullptr;
  uint8_t* dib = nullptr;
  // The test is on the unpacked bytes, so a packed BMP is recognised too. Whatever does not begin
  // with BM is tried as GMP-200, and that parser's null is what rejects foreign files.
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
    dib = DGLparseBMP(data.data(), data.size(), &bits);
    out.format = packedAs + "BMP";
  } else {
    dib = DGLparseGMP(data.data(), data.size(), &bits);
    out.format = packedAs + "GMP-200";
  }
  if (!dib) {
    why = path + " is not a BMP or GMP-200 image that fits its file";
    return false;
  }
  // The DtImage now owns the parsed block. bits is a bare pointer beside it that pixelsOf still
  // reads after the local data buffer is gone, so the two have to be kept together.
  out.dib.reset(dib);
  out.bits = bits;
  std::memcpy(&out.h, dib, 40);
  int bpp = out.h.biBitCount;
  // A used-colour count of 0, or one larger than the depth can index, means a full palette. At 8
  // bits, 0 gives 256, 16 gives 16 and 300 gives 256; above 8 bits the answer is 0.
  out.colors = bpp <= 8 ? (out.h.biClrUsed && out.h.biClrUsed <= (1u << bpp) ? int(out.h.biClrUsed) : 1 << bpp) : 0;
  return true;
}

namespace {

// Palette indexes (top row first) or RGB of a decoded image.
void pixelsOf(const DtImage& d, std::vector<uint8_t>& idx, std::vector<uint8_t>& rgb) {
  int w = d.h.biWidth, h = d.h.biHeight, bpp = d.h.biBitCount;
  // Rows are padded to whole 32-bit words: 5 pixels of 8 bits are 40 bits, so (40 + 31) / 32 = 2
  // words, or 8 bytes.
  size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
  // The 40 bytes of header are followed by the palette, or by the three channel masks when the
  // compression is BI_BITFIELDS.
  const uint8_t* table = d.dib.get() + 40;
  // 16 and 32 bits: 5-5-5 and 8-8-8 unless the file gives its masks.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (d.h.biCompression == plat::BI_BITFIELDS) {
    std::memcpy(masks, table, 12);
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  rgb.assign(size_t(w) * h * 3, 0);
  // idx is filled for palette images alone, while rgb is filled at each depth. Callers have to
  // look at the bit count before they use idx.
  if (bpp <= 8) idx.assign(size_t(w) * h, 0);
  for (int y = 0; y < h; y++) {
    // The last stored row is the top of the picture. With h = 3, y = 0 reads stored row 2.
    const uint8_t* row = d.bits + stride * size_t(h - 1 - y);
    for (int x = 0; x < w; x++) {
      uint8_t* o = &rgb[(size_t(y) * w + x) * 3];
      if (bpp <= 8) {
        // With 4 bits the left pixel is in the high half of the byte: 0x4A gives index 4 for even
        // x and 10 for the odd x after it.
        uint8_t v = bpp == 8 ? row[x] : uint8_t((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        idx[size_t(y) * w + x] = v;
        // Palette entries are four bytes in the order blue, green, red, unused, hence the reversed
        // offsets.
        o[0] = table[v * 4 + 2];
        o[1] = table[v * 4 + 1];
        o[2] = table[v * 4];
      } else if (bpp == 24) {
        o[0] = row[x * 3 + 2];
        o[1] = row[x * 3 + 1];
        o[2] = row[x * 3];
      } else {
        const uint8_t* p = row + size_t(x) * size_t(bpp / 8);
        uint32_t v = bpp == 16 ? LEget16(p) : LEget32(p);
        for (int c = 0; c < 3; c++) o[c] = plat::ddChannel8(v, masks[c]);
      }
    }
  }
}

int imgInfo(const std::string& path) {
  DtImage d;
  std::string why;
  if (!dtDecodeImage(path, d, why)) return dtFail(why);
  std::printf("format: %s\nsize: %dx%d\nbits: %d\npalette: %d\n", d.format.c_str(), d.h.biWidth, d.h.biHeight,
              d.h.biBitCount, d.colors);
  // The 3D game's captures: 16 bits with the masks of the captured surface.
  if (d.h.biBitCount == 16 && d.h.biCompression == plat::BI_BITFIELDS) {
    uint32_t m[3];
    std::memcpy(m, d.dib.get() + 40, 12);
    std::printf("bmp16 %dx%d masks %04X %04X %04X\n", d.h.biWidth, d.h.biHeight, m[0], m[1], m[2]);
  }
  return 0;
}

int imgToPng(const std::string& in, const std::string& out) {
  DtImage d;
  std::string why;
  if (!dtDecodeImage(in, d, why)) return dtFail(why);
  std::vector<uint8_t> idx, rgb;
  pixelsOf(d, idx, rgb);
  bool ok;
  if (d.h.biBitCount <= 8) {
    // The palette length follows the depth and not d.colors, so each index a pixel can hold has an
    // entry in the PNG. This is also why a PNG made from an 8-bit image does not go back into a
    // 4-bit format, however few colours it shows.
    int n = 1 << d.h.biBitCount;
    std::vector<uint8_t> pal(size_t(n) * 3);
    const uint8_t* table = d.dib.get() + 40;
    for (int i = 0; i < n; i++) {
      pal[size_t(i) * 3] = table[i * 4 + 2];
      pal[size_t(i) * 3 + 1] = table[i * 4 + 1];
      pal[size_t(i) * 3 + 2] = table[i * 4];
    }
    ok = plat::writePngIndexed(out, d.h.biWidth, d.h.biHeight, idx.data(), pal.data(), n);
  } else {
    ok = plat::writePngRgb(out, d.h.biWidth, d.h.biHeight, rgb.data());
  }
  return ok ? 0 : dtFail("cannot write " + out);
}

// A PNG as a 24-bit BMP: its colours as they are.
int imgFromPng24(const std::string& in, const std::string& out) {
  plat::PngImage png;
  std::string why;
  if (!plat::readPng(in, png, &why)) return dtFail(why);
  std::vector<uint8_t> file = BMPwrite24(png.width, png.height, png.rgb);
  return dtWriteFile(out, file) ? 0 : dtFail("cannot write " + out);
}

int imgFromPng(const std::string& in, const std::string& out, const std::string& format) {
  if (format == "bmp24") return imgFromPng24(in, out);
  // 0 marks an unknown name, so a bad format is refused before the PNG is opened.
  int bits = format == "bmp8" || format == "gmp8" ? 8 : format == "bmp4" || format == "gmp4" ? 4 : 0;
  if (!bits) return dtFail("unknown format '" + format + "' (bmp24, bmp8, bmp4, gmp8 or gmp4)");
  plat::PngImage png;
  std::string why;
  if (!plat::readPng(in, png, &why)) return dtFail(why);
  IndexedImage img;
  if (!dtIndexedFromPng(png, img, why)) return dtFail(in + why);
  int colors = int(img.paletteRgb.size() / 3);
  int used = 0;
  // The highest index in use counts as well as the palette's length. A palette of 3 entries with a
  // pixel of index 9 makes 10 colours, and the resize below fills the missing ones with black.
  for (uint8_t v : img.pixels)
    if (v + 1 > used) used = v + 1;
  if (colors < used) colors = used;
  // Palette entries count here even when no pixel uses them, so a PNG with 256 entries fails for 4
  // bits.
  if (colors > (1 << bits)) return dtFail(in + " has more colours than " + std::to_string(bits) + " bits hold");
  img.paletteRgb.resize(size_t(colors) * 3, 0);
  std::vector<uint8_t> file = format[0] == 'b' ? BMPwrite(img, bits) : GMPwrite(img, bits, uint16_t(colors));
  return dtWriteFile(out, file) ? 0 : dtFail("cannot write " + out);
}

}  // namespace

bool dtIndexedFromPng(const plat::PngImage& png, IndexedImage& img, std::string& why) {
  img.width = png.width;
  img.height = png.height;
  // An indexed PNG keeps its own order and any unused or repeated entries, which lets an image go
  // to PNG and back without its indexes changing.
  if (png.indexed) {
    img.pixels = png.indexes;
    img.paletteRgb = png.palette;
    return true;
  }
  // The image's own colours, in order of first appearance.
  std::map<uint32_t, uint8_t> seen;
  img.pixels.resize(size_t(png.width) * png.height);
  for (size_t i = 0; i < img.pixels.size(); i++) {
    uint32_t c = uint32_t(png.rgb[i * 3]) << 16 | uint32_t(png.rgb[i * 3 + 1]) << 8 | png.rgb[i * 3 + 2];
    auto it = seen.find(c);
    if (it == seen.end()) {
      // The check comes before the insertion, so the 256th colour still gets index 255 and just
      // the 257th fails. The message starts with a space because callers put the file name in
      // front of it.
      if (seen.size() == 256) {
        why = " has more than 256 colours";
        return false;
      }
      // The size before the insertion is the new colour's index, and its palette entry is appended
      // in the same step to keep the two aligned. Pixels red, blue, red, grey get indexes 0, 1, 0,
      // 2. The palette has to be empty on entry for this to hold.
      it = seen.emplace(c, uint8_t(seen.size())).first;
      img.paletteRgb.insert(img.paletteRgb.end(), {png.rgb[i * 3], png.rgb[i * 3 + 1], png.rgb[i * 3 + 2]});
    }
    img.pixels[i] = it->second;
  }
  return true;
}

int dtImg(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool img info FILE                 format, size, bits and palette size of an image\n"
        "disctool img topng IN OUT.png          an image to PNG through its own palette\n"
        "disctool img frompng IN.png OUT --format bmp24|bmp8|bmp4|gmp8|gmp4\n"
        "                                       a PNG to a 24-bit BMP, or of at most 256 (16)\n"
        "                                       colours to an image\n"
        "Images: BMP (4, 8, 24 bits and 16 or 32 with bit fields), GMP-200, CNX-packed GMP-200\n"
        "and .gcs files. A 16-bit BMP's info adds a line 'bmp16 WxH masks R G B' in hex.\n"
        "With --menu the menu's own reader and writer:\n"
        "disctool img info FILE --menu          gmp|bmp WxH BITSbit rows ROWBYTES, as the menu reads it\n"
        "disctool img topng IN OUT.png --menu   read by the menu, blitted into a 24-bit surface\n"
        "disctool img frompng IN.png OUT --menu --format gmp8|gmp16|gmp24|gcs8|gcs16|gcs24\n"
        "                                       a GMP-200 file with even rows (gcs: packed)\n");
    return 0;
  }
  DtArgs rest;
  // --menu may stand anywhere among the arguments. It is taken out first, so both sets of commands
  // can go by position, and a shorter list shows that it was there.
  for (const auto& a : args)
    if (a != "--menu") rest.push_back(a);
  if (rest.size() != args.size()) return dtImgMenu(rest);
  if (args.size() == 2 && args[0] == "info") return imgInfo(args[1]);
  if (args.size() == 3 && args[0] == "topng") return imgToPng(args[1], args[2]);
  if (args.size() == 5 && args[0] == "frompng" && args[3] == "--format") return imgFromPng(args[1], args[2], args[4]);
  return dtFail("usage: disctool img info FILE | topng IN OUT.png | frompng IN.png OUT --format FORMAT");
}
