/*
 * Renders the glyphs of an order string into one sheet image and returns it as a BMP, packed on
 * request. The order is walked twice with callbacks: the first walk finds how many cels are
 * needed, the second draws each glyph into its cel. Both pages share the cels, one nibble each, so
 * drawing a glyph must keep the other nibble. A failed glyph marks the sheet as bad, and the
 * result is then empty.
 */
#include "tools/writers/fontwriter.h"

#include <cstring>
#include <string>

#include "engine/kyrglyph.h"
#include "platform/display.h"
#include "platform/font.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace {
constexpr int kSuper = 4;

// The text a glyph pair stands for.
std::string glyphText(uint8_t first, uint8_t second) {
  // The arrows are tested before the general "~X" case, or "~U" would come out as the letter U.
  // "_U" is not in the arrow set and stays a letter. The arrows are two-byte code page 932
  // characters.
  bool up = second == 'U', down = second == 'D';
  if ((first == '~' || first == '@' || first == '#') && (up || down)) return up ? "\x81\xAA" : "\x81\xAB";
  if (first == '_' || first == '~') return std::string(1, char(second));
  return std::string{char(first), char(second)};
}

// Draws glyphs of one cel size at four times the size and counts the lit pixels of
// each block; the display is opened for it when nobody has.
class GlyphPainter {
 public:
  // When the display cannot be opened, the fonts and the surface stay empty, and draw reports that
  // by returning false.
  GlyphPainter(int celWidth, int celHeight) : w_(celWidth), h_(celHeight) {
    if (!plat::displayIsOpen()) {
      if (!plat::displayOpen()) return;
      opened_ = true;
    }
    for (int k = 0; k < 2; k++) {
      plat::FontDesc desc;
      desc.height = h_ * kSuper;
      desc.width = (k ? w_ : w_ / 2) * kSuper;  // font 1 for half-width characters
      desc.face = "ＭＳ ゴシック";
      fonts_[k] = plat::createFont(desc);
    }
    surface_ = plat::createSurface(w_ * kSuper, h_ * kSuper, 8, plat::Memory::System);
  }
  ~GlyphPainter() {
    surface_.reset();
    // Closes the display only if this object opened it; the surface is let go first.
    if (opened_) plat::displayClose();
  }
  bool draw(uint8_t first, uint8_t second, std::vector<uint8_t>& levels) {
    std::string text = glyphText(first, second);
    // One byte of text picks the half-width font, two bytes the other one.
    const plat::FontRef& font = fonts_[text.size() == 1];
    if (!font || !surface_ || w_ <= 0 || h_ <= 0) return false;
    // The surface is reused for each glyph, so the last one has to be cleared.
    plat::fillRect(*surface_, nullptr, 0);
    plat::DeviceContext* dc = plat::getDC(surface_);
    plat::dcSelectFont(*dc, font);
    // Colour 1 of a palette where only it is white.
    plat::PaletteEntry pe[256] = {};
    pe[1] = {255, 255, 255, 0};
    surface_->palette = plat::createPalette(pe);
    plat::dcSetTextColor(*dc, 0xFFFFFF);
    plat::textOut(*dc, 0, 0, text.data(), text.size());
    plat::releaseDC(dc);
    levels.assign(size_t(w_) * size_t(h_), 0);
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) {
        int lit = 0;
        for (int j = 0; j < kSuper; j++)
          for (int i = 0; i < kSuper; i++) lit += surface_->row(y * kSuper + j)[x * kSuper + i] != 0;
        // Scales 0-16 lit pixels to 0-15 with rounding: 1 gives 23 / 16 = 1, 8 gives 8, 15 gives
        // 14 and 16 gives 15. A touched pixel is therefore never lost, and only a full block
        // reaches 15.
        levels[size_t(y) * size_t(w_) + size_t(x)] = uint8_t((lit * 15 + 8) / 16);
      }
    return true;
  }

 private:
  int w_, h_;
  bool opened_ = false;
  plat::FontRef fonts_[2];
  plat::SurfaceRef surface_;
};

struct Sheet {
  int celW, celH, columns;
  IndexedImage* img;
  GlyphPainter* painter;
  bool ok;
};

void drawInto(void* ctx, int page, int index, uint8_t first, uint8_t second) {
  auto* s = static_cast<Sheet*>(ctx);
  // The walk cannot be stopped from here, so after a failure the remaining calls just return.
  if (!s->ok || (first == '#' && second == '#')) return;
  std::vector<uint8_t> levels;
  if (!s->painter->draw(first, second, levels)) {
    s->ok = false;
    return;
  }
  // With 32 columns of 10 x 20 cels, index 33 lands at x = 10, y = 20.
  int cx = index % s->columns * s->celW, cy = index / s->columns * s->celH;
  for (int y = 0; y < s->celH; y++)
    for (int x = 0; x < s->celW; x++) {
      uint8_t& p = s->img->pixels[size_t(cy + y) * size_t(s->img->width) + size_t(cx + x)];
      uint8_t v = levels[size_t(y) * size_t(s->celW) + size_t(x)];
      p = page ? uint8_t((p & 0x0F) | v << 4) : uint8_t((p & 0xF0) | v);
    }
}

struct Extent {
  int pairs[2];
};
void countInto(void* ctx, int page, int index, uint8_t, uint8_t) {
  auto* e = static_cast<Extent*>(ctx);
  // Keeps the highest index plus one for each page. Reserved pairs count too, so they still take
  // up a cel.
  if (index + 1 > e->pairs[page]) e->pairs[page] = index + 1;
}
}  // namespace

bool FNTdrawGlyph(uint8_t first, uint8_t second, int celWidth, int celHeight, std::vector<uint8_t>& levels) {
  GlyphPainter p(celWidth, celHeight);
  return p.draw(first, second, levels);
}

std::vector<uint8_t> FNTwrite(const char* order, size_t size, int celWidth, int celHeight, bool packed, int columns) {
  if (celWidth <= 0 || celHeight <= 0 || columns <= 0) return {};
  Extent e{{0, 0}};
  kyr::KYRwalkGlyphOrder(order, size, countInto, &e);
  int cels = e.pairs[0] > e.pairs[1] ? e.pairs[0] : e.pairs[1];
  // An order without glyphs still gives an image of one blank cel.
  if (cels < 1) cels = 1;
  int cols = cels < columns ? cels : columns;
  IndexedImage img;
  img.width = cols * celWidth;
  // Rounds the row count up: 64 cels in 32 columns give 95 / 32 = 2 rows, and 65 give 3.
  img.height = (cels + cols - 1) / cols * celHeight;
  img.pixels.assign(size_t(img.width) * size_t(img.height), 0);
  // Greys: entries 1-15 for page 0 and 16, 32, ... 240 for page 1.
  img.paletteRgb.assign(256 * 3, 0);
  for (int i = 1; i < 16; i++)
    for (int idx : {i, i * 16})
      for (int c = 0; c < 3; c++) img.paletteRgb[size_t(idx) * 3 + size_t(c)] = uint8_t(i * 17);
  GlyphPainter painter(celWidth, celHeight);
  // The sheet gets cols, not columns, so that cels are placed by the real image width when there
  // are fewer cels than columns.
  Sheet sheet{celWidth, celHeight, cols, &img, &painter, true};
  kyr::KYRwalkGlyphOrder(order, size, drawInto, &sheet);
  if (!sheet.ok) return {};
  std::vector<uint8_t> bmp = BMPwrite(img, 8);
  return packed ? CNXencode(bmp.data(), bmp.size()) : bmp;
}
