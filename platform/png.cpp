/*
 * Writes and reads PNG files with libpng. The writers use its simplified API, which reports
 * failure by return value. readPng uses the row interface, where an error jumps from pngError back
 * to the setjmp in readPng, and this governs the order of its declarations and cleanup. It
 * converts the pixels to 8-bit RGB and, for a palette image, keeps the indexes and the palette as
 * well.
 */
#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {
bool writeDirect(const std::string& path, int width, int height, const uint8_t* pixels, png_uint_32 format,
                 int channels) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(width);
  img.height = png_uint_32(height);
  img.format = format;
  // The 0 asks for no conversion to 8 bits, as the pixels have 8 bits a channel already. The
  // stride is positive, so the first row in memory is the top one.
  int ok = png_image_write_to_file(&img, path.c_str(), 0, pixels, width * channels, nullptr);
  png_image_free(&img);
  return ok != 0;
}
}  // namespace

bool writePngRgb(const std::string& path, int width, int height, const uint8_t* rgb) {
  return writeDirect(path, width, height, rgb, PNG_FORMAT_RGB, 3);
}
bool writePngRgba(const std::string& path, int width, int height, const uint8_t* rgba) {
  return writeDirect(path, width, height, rgba, PNG_FORMAT_RGBA, 4);
}

bool writePngIndexed(const std::string& path, int width, int height, const uint8_t* indexes,
                     const uint8_t* paletteRgb, int colors) {
  if (colors < 1 || colors > 256) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(width);
  img.height = png_uint_32(height);
  img.format = PNG_FORMAT_RGB_COLORMAP;
  img.colormap_entries = png_uint_32(colors);
  int ok = png_image_write_to_file(&img, path.c_str(), 0, indexes, width, paletteRgb);
  png_image_free(&img);
  return ok != 0;
}

namespace {
// libpng requires that an error handler does not return. The message is copied into readPng's msg
// before the jump, which lands at the setjmp there.
void pngError(png_structp p, png_const_charp msg) {
  auto* err = static_cast<std::string*>(png_get_error_ptr(p));
  if (err) *err = msg;
  png_longjmp(p, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool readPng(const std::string& path, PngImage& out, std::string* error) {
  out = PngImage{};
  std::string msg;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  uint8_t sig[8];
  if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    std::fclose(f);
    if (error) *error = path + " is not a PNG file";
    return false;
  }
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &msg, pngError, pngWarning);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  if (!p || !info) {
    png_destroy_read_struct(&p, &info, nullptr);
    std::fclose(f);
    if (error) *error = "out of memory";
    return false;
  }
  // Both are declared before the setjmp, because a jump back past a vector's construction would
  // skip its destructor.
  std::vector<png_bytep> rows;
  std::vector<uint8_t> raw;
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    std::fclose(f);
    if (error) *error = path + ": " + msg;
    return false;
  }
  png_init_io(p, f);
  // The eight signature bytes have been read already, so libpng must not expect them again.
  png_set_sig_bytes(p, 8);
  png_read_info(p, info);
  png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  if (w == 0 || h == 0 || w > 16384 || h > 16384) png_error(p, "image size out of range");
  int colorType = png_get_color_type(p, info);
  int depth = png_get_bit_depth(p, info);
  out.width = int(w);
  out.height = int(h);
  int channels;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    out.indexed = true;
    // Spreads indexes of 1, 2 or 4 bits to one byte each, which the copy at the end relies on.
    if (depth < 8) png_set_packing(p);
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(p, info, &plte, &n);
    for (int i = 0; i < n; i++) {
      out.palette.push_back(plte[i].red);
      out.palette.push_back(plte[i].green);
      out.palette.push_back(plte[i].blue);
    }
    channels = 1;
  } else {
    if (depth == 16) png_set_strip_16(p);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(p);
    if (depth < 8) png_set_expand(p);
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(p);
    // Asked for whatever the colour type: png_set_expand can turn a transparency chunk into alpha
    // that the colour type does not show, and a pixel must come to three bytes.
    png_set_strip_alpha(p);
    channels = 3;
  }
  // This has to follow the transformations above, so that the row size is that of the converted
  // pixels: 10 RGB pixels take 30 bytes.
  png_read_update_info(p, info);
  size_t rowBytes = png_get_rowbytes(p, info);
  if (rowBytes < size_t(w) * size_t(channels)) png_error(p, "unexpected row size");
  raw.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; y++) rows[y] = raw.data() + rowBytes * y;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  std::fclose(f);
  out.rgb.resize(size_t(w) * h * 3);
  if (out.indexed) {
    out.indexes.resize(size_t(w) * h);
    for (png_uint_32 y = 0; y < h; y++)
      for (png_uint_32 x = 0; x < w; x++) {
        // An index beyond the palette becomes black in rgb but is kept in indexes: two colours
        // make 6 palette bytes, and index 2 would start at byte 6.
        uint8_t v = rows[y][x];
        out.indexes[y * w + x] = v;
        for (int c = 0; c < 3; c++)
          out.rgb[(y * w + x) * 3 + c] = size_t(v) * 3 + c < out.palette.size() ? out.palette[v * 3 + c] : 0;
      }
  } else {
    for (png_uint_32 y = 0; y < h; y++) std::memcpy(&out.rgb[y * w * 3], rows[y], size_t(w) * 3);
  }
  return true;
}

}  // namespace plat
