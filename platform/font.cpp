#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/text.h"

namespace plat {

struct Font {
  FT_Face face = nullptr;  // null for a fake font
  FontDesc desc;
  TextMetrics metrics{};
  int fakeHalf = 0;  // a fake font's half-width advance
  ~Font() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

FT_Library gLib = nullptr;
bool gFake = false;

// The Japanese faces the programs ask for, and the files that stand in for them.
struct FaceFile {
  const char8_t* face;
  const char* file;
};
const FaceFile kFaces[] = {
    {u8"ＭＳ ゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"},
    {u8"ＭＳ Ｐゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"},
};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// GP25_FONT names one font file that serves every face (a machine without IPA fonts).
std::string fileOf(const FaceFile& f) {
  const char* env = std::getenv("GP25_FONT");
  if (env && *env) return env;
  return f.file;
}

std::vector<uint32_t> codePoints(const char* text, size_t n) {
  std::string u = cp932ToUtf8(std::string(text, n));
  std::vector<uint32_t> out;
  for (size_t i = 0; i < u.size();) {
    unsigned char c = static_cast<unsigned char>(u[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + size_t(k) < u.size(); k++) cp = cp << 6 | (u[i + size_t(k)] & 0x3F);
    out.push_back(cp);
    i += size_t(len);
  }
  return out;
}

bool loadGlyph(const Font& f, uint32_t cp, bool render) {
  FT_UInt gi = FT_Get_Char_Index(f.face, cp);
  if (FT_Load_Glyph(f.face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
  if (f.desc.weight >= 600) FT_GlyphSlot_Embolden(f.face->glyph);
  if (render && FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  return true;
}

int advanceOf(const Font& f) { return int((f.face->glyph->advance.x + 32) >> 6); }

// The characters of a code page 932 text as (first byte, length) pairs; a lead byte
// without its trail is a character of one byte.
template <typename Fn>
void eachChar(const char* text, size_t n, Fn fn) {
  for (size_t i = 0; i < n;) {
    size_t len = isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
    fn(text + i, len);
    i += len;
  }
}

void putPixel(Surface& s, int x, int y, uint32_t value) {
  if (x < 0 || x >= s.width || y < 0 || y >= s.height) return;
  uint8_t* p = s.row(y) + size_t(x) * size_t(s.bitsPerPixel / 8);
  p[0] = uint8_t(value);
  if (s.bitsPerPixel == 16) p[1] = uint8_t(value >> 8);
}

FontRef createFake(const FontDesc& desc) {
  auto font = std::make_shared<Font>();
  font->desc = desc;
  int h = desc.height < 0 ? -desc.height : desc.height;
  int bold = desc.weight >= 600 ? 1 : 0;
  font->fakeHalf = (desc.width > 0 ? desc.width : (h + 1) / 2) + bold;
  TextMetrics& m = font->metrics;
  m.height = h;
  m.descent = h / 4;
  m.ascent = h - m.descent;
  m.maxCharWidth = 2 * (font->fakeHalf - bold) + bold;
  m.aveCharWidth = font->fakeHalf - bold;
  return font;
}

int fakeAdvance(const Font& f, size_t len) {
  int bold = f.desc.weight >= 600 ? 1 : 0;
  return len == 2 ? 2 * (f.fakeHalf - bold) + bold : f.fakeHalf;
}

}  // namespace

void setFakeFonts(bool on) { gFake = on; }

std::vector<std::string> fontFaces() {
  std::vector<std::string> out;
  for (const auto& f : kFaces)
    if (gFake || exists(fileOf(f))) out.push_back(utf8ToCp932(u8str(f.face)));
  return out;
}

FontRef createFont(const FontDesc& desc) {
  const FaceFile* file = desc.face.empty() ? &kFaces[0] : nullptr;
  for (const auto& f : kFaces)
    if (equalNoCase(utf8ToCp932(u8str(f.face)), desc.face)) file = &f;
  if (!file || desc.height == 0 || desc.height > 1024 || desc.height < -1024 || desc.width < 0 || desc.width > 1024)
    return nullptr;
  if (gFake) return createFake(desc);
  if (!gLib && FT_Init_FreeType(&gLib) != 0) return nullptr;
  auto font = std::make_shared<Font>();
  font->desc = desc;
  if (FT_New_Face(gLib, fileOf(*file).c_str(), 0, &font->face) != 0) {
    font->face = nullptr;
    return nullptr;
  }
  FT_Face face = font->face;
  // A positive height is the whole cell (ascent and descent); the face's em fills it.
  int px = desc.height < 0 ? -desc.height : desc.height;
  if (desc.height > 0 && face->ascender - face->descender > 0)
    px = int(int64_t(px) * face->units_per_EM / (face->ascender - face->descender));
  if (px < 1) px = 1;
  // The width is that of a half-width character: half the em.
  int pw = desc.width > 0 ? desc.width * 2 : 0;
  FT_Set_Pixel_Sizes(face, FT_UInt(pw), FT_UInt(px));
  if (desc.italic) {
    FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
  }
  TextMetrics& m = font->metrics;
  m.ascent = int((face->size->metrics.ascender + 63) >> 6);
  m.descent = int((-face->size->metrics.descender + 63) >> 6);
  m.height = m.ascent + m.descent;
  // A cell height asked for is the cell height the font has, split as the face's is.
  if (desc.height > 0 && face->ascender - face->descender > 0) {
    m.height = desc.height;
    m.ascent = int((int64_t(desc.height) * face->ascender + (face->ascender - face->descender) / 2) /
                   (face->ascender - face->descender));
    m.descent = m.height - m.ascent;
  }
  // As Windows gives it for an outline face, the widest character is the least width
  // the ink of every character fits in: the face's bounding box (upright) at the width
  // asked for, with what emboldening adds, and never less than a double-byte
  // character's advance. It is wider than the em when glyphs reach past their cells,
  // and the message fonts' width search narrows a font until it is no wider than
  // twice the width asked for.
  int wide = int((face->size->metrics.max_advance + 63) >> 6), bold = 0;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 0x3042), FT_LOAD_NO_BITMAP) == 0) {
    int plain = advanceOf(*font);
    if (loadGlyph(*font, 0x3042, false)) wide = advanceOf(*font), bold = wide - plain;
  }
  int ink = int((FT_MulFix(face->bbox.xMax - face->bbox.xMin, face->size->metrics.x_scale) + 63) >> 6);
  m.maxCharWidth = std::max(wide, ink + bold);
  m.aveCharWidth = desc.width > 0 ? desc.width : int((face->size->metrics.x_ppem + 1) / 2);
  return font;
}

TextMetrics fontMetrics(const Font& font) { return font.metrics; }

void dcSelectFont(DeviceContext& dc, const FontRef& font) { dc.font = font; }
FontRef dcFont(const DeviceContext& dc) { return dc.font; }
void dcSetTextColor(DeviceContext& dc, uint32_t colorRef) { dc.textColor = colorRef; }

namespace {
// Every pixel the text covers, in drawing order.
template <typename Put>
void eachPixel(const Font& f, int x, int y, const char* text, size_t n, Put put) {
  if (!f.face) {
    int pen = x;
    eachChar(text, n, [&](const char* ch, size_t len) {
      int adv = fakeAdvance(f, len);
      if (!(len == 1 && *ch == ' '))
        for (int ty = y + 1; ty < y + f.metrics.height - 1; ty++)
          for (int tx = pen; tx < pen + adv - 1; tx++) put(tx, ty);
      pen += adv;
    });
    return;
  }
  int pen = x;
  int baseline = y + f.metrics.ascent;
  for (uint32_t cp : codePoints(text, n)) {
    if (!loadGlyph(f, cp, true)) continue;
    FT_GlyphSlot g = f.face->glyph;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; row++) {
      int ty = baseline - g->bitmap_top + int(row);
      const uint8_t* bits = b.buffer + int64_t(row) * b.pitch;
      for (unsigned col = 0; col < b.width; col++)
        if (bits[col / 8] & (0x80 >> (col % 8))) put(pen + g->bitmap_left + int(col), ty);
    }
    pen += advanceOf(f);
  }
}

int charAdvance(const Font& f, const char* ch, size_t len) {
  if (!f.face) return fakeAdvance(f, len);
  std::vector<uint32_t> cps = codePoints(ch, len);
  return !cps.empty() && loadGlyph(f, cps[0], false) ? advanceOf(f) : 0;
}
}  // namespace

bool textOut(DeviceContext& dc, int x, int y, const char* text, size_t n) {
  if (!dc.font || !dc.surface || !text) return false;
  Surface& s = *dc.surface;
  uint32_t c = dc.textColor;
  uint32_t value;
  if (s.bitsPerPixel == 8) {
    value = nearestIndex(dcPalette(dc), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
  } else {
    value = uint32_t((uint8_t(c) >> 3) << 11 | (uint8_t(c >> 8) >> 2) << 5 | (uint8_t(c >> 16) >> 3));
  }
  eachPixel(*dc.font, x, y, text, n, [&](int px, int py) { putPixel(s, px, py, value); });
  return true;
}

void textPixels(const Font& font, int x, int y, const char* text, size_t n, void (*put)(void* target, int x, int y),
                void* target) {
  if (!text || !put) return;
  eachPixel(font, x, y, text, n, [&](int px, int py) { put(target, px, py); });
}

int textFitBytes(const Font& font, const char* text, size_t n, int maxWidth) {
  if (!text) return 0;
  int fit = 0, w = 0;
  bool full = false;
  eachChar(text, n, [&](const char* ch, size_t len) {
    if (full) return;
    int adv = charAdvance(font, ch, len);
    int lead = len == 2 ? adv / 2 : adv;
    if (w + lead > maxWidth) {
      full = true;
      return;
    }
    fit++;
    if (len == 2) {
      if (w + adv > maxWidth) {
        full = true;
        return;
      }
      fit++;
    }
    w += adv;
  });
  return fit;
}

std::string textEllipsis(const Font& font, const std::string& text, int maxWidth) {
  int whole = 0;
  eachChar(text.data(), text.size(), [&](const char* ch, size_t len) { whole += charAdvance(font, ch, len); });
  if (whole <= maxWidth) return text;
  const std::string dots = "...";
  int room = maxWidth - 3 * charAdvance(font, dots.data(), 1), w = 0;
  size_t keep = 0;
  bool full = false;
  eachChar(text.data(), text.size(), [&](const char* ch, size_t len) {
    int adv = charAdvance(font, ch, len);
    if (full || w + adv > room) {
      full = true;
      return;
    }
    w += adv;
    keep += len;
  });
  return text.substr(0, keep) + dots;
}

bool textExtent(const DeviceContext& dc, const char* text, size_t n, int* width, int* height) {
  if (!dc.font || !text) return false;
  int w = 0;
  if (!dc.font->face)
    eachChar(text, n, [&](const char*, size_t len) { w += fakeAdvance(*dc.font, len); });
  else
    for (uint32_t cp : codePoints(text, n))
      if (loadGlyph(*dc.font, cp, false)) w += advanceOf(*dc.font);
  if (width) *width = w;
  if (height) *height = dc.font->metrics.height;
  return true;
}

}  // namespace plat
