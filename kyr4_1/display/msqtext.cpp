/*
 * Draws two-byte text into the cells of a layer surface and keeps the fonts it needs. MSQinit
 * binds the layer and the cell table and must come before a font load, because the load turns the
 * font's palette into msqRamp in the layer's pixel format. A load also gives a row of msqFonts its
 * surface and glyph map. Drawing looks up each byte pair in the current row's map, which yields a
 * source cel and the ramp to colour it with. Font, colour and scale are shared state in msqText,
 * so a print changes what later draws use. Numbers become byte pairs first and then take the same
 * path.
 */
#include "kyr4_1/display/msqtext.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fld.h"
#include "engine/kyrglyph.h"
#include "engine/spc.h"
#include "kyr4_1/display/dglblt.h"
#include "kyr4_1/display/dglload.h"
#include "platform/debug.h"

namespace kyr {

using namespace dgl;

// clang-format off
const int16_t textCellTable[kTextCells][4] = {
    {0, 0, 640, 960}, {0, 0, 640, 480},
    {32, 8, 576, 464}, {32, 488, 576, 464},
    {32, 8, 288, 464}, {320, 8, 288, 464}, {32, 488, 288, 464}, {320, 488, 288, 464},
    {32, 8, 288, 232}, {320, 8, 288, 232}, {32, 240, 288, 232}, {320, 240, 288, 232},
    {32, 488, 288, 232}, {320, 488, 288, 232},
    {0, 720, 288, 232}, {320, 720, 288, 232},
    {400, 480, 200, 40}, {400, 480, 200, 56}, {400, 480, 200, 80}, {400, 480, 200, 96},
    {400, 480, 200, 120}, {400, 480, 200, 136}, {400, 480, 200, 160}, {400, 480, 200, 176},
    {400, 480, 200, 200}, {400, 480, 200, 216}, {400, 480, 200, 240}, {400, 480, 200, 256},
    {400, 760, 200, 40}, {400, 740, 200, 56}, {400, 720, 200, 80}, {400, 700, 200, 96},
    {400, 680, 200, 120}, {400, 660, 200, 136}, {400, 640, 200, 160}, {400, 620, 200, 176},
    {400, 600, 200, 200}, {400, 580, 200, 216}, {400, 560, 200, 240}, {400, 540, 200, 256},
    {0, 800, 592, 136}, {0, 800, 488, 136}, {0, 800, 384, 136},
    {400, 760, 240, 40},
    {400, 696, 144, 104},
    {0, 480, 288, 232},
    {0, 480, 400, 280}, {0, 480, 280, 280},
    {0, 800, 240, 32}, {240, 800, 240, 32},
    {0, 832, 240, 56}, {240, 832, 240, 56},
};
// clang-format on

namespace {
// The surface number fills the upper half, so even cel 0 packs to a nonzero value and 0 stays free
// to mean no background.
constexpr uint32_t bg(int cel) { return uint32_t(kWindowBackgrounds) << 16 | uint32_t(cel); }
}  // namespace

// Indexed by cell in the order of textCellTable, so a cell inserted or moved there has to move
// here too.
const uint32_t textCellBackground[kTextCells] = {
    0,      0,      bg(0),  bg(0),  bg(1),  bg(1),  bg(1),  bg(1),  bg(2),  bg(2),  bg(2),  bg(2),  bg(2),
    bg(2),  bg(2),  bg(2),  bg(3),  bg(4),  bg(5),  bg(6),  bg(7),  bg(8),  bg(9),  bg(10), bg(11), bg(12),
    bg(13), bg(14), bg(3),  bg(4),  bg(5),  bg(6),  bg(7),  bg(8),  bg(9),  bg(10), bg(11), bg(12), bg(13),
    bg(14), bg(15), bg(16), bg(17), bg(18), bg(19), bg(20), bg(21), bg(22), bg(23), bg(23), bg(24), bg(24),
};

FontSlot msqFonts[kFontRows];
// Font -1 keeps string draws from drawing until a row is selected.
TextState msqText = {0, nullptr, 0, 0, 0, nullptr, -1, 0xFFFFFF, 1, 1, {}, {}};
// Shared by all rows: a newly loaded font replaces both ramps, so glyphs of the other rows then
// take their colours from its palette.
uint16_t msqRamp[2][256];

namespace {
// Thirteen pairs: the digits, then the padding blank at 10, the minus at 11 and the plus at 12,
// which is a blank here.
constexpr char kDefaultDigits[] = "_0_1_2_3_4_5_6_7_8_9_ _-_ ";

uint8_t* gCellHost;  // the mapped copy of the cell table, while it is still mapped
uint32_t gCellAddr;

bool validRow(int row) { return row >= 0 && row < kFontRows; }

// The surface is tested as well as the slot, since the slot pointer stays set in the row even if
// the surface behind it is gone.
const FontSlot* currentFont() {
  if (!validRow(msqText.font)) return nullptr;
  const FontSlot& f = msqFonts[msqText.font];
  return f.slot && f.slot->surface && f.map ? &f : nullptr;
}

// The cell's x, y, width and height from the table handed to MSQinit.
bool cellRect(int cell, int32_t* r) {
  if (cell < 0 || cell >= kTextCells) return false;
  const uint8_t* e = SPCptr(msqText.cellTable + uint32_t(cell) * 8, 8);
  if (!e) return false;
  // Low byte first, as MSQtextCellTable stores them; the cast to int16_t restores the sign.
  for (int i = 0; i < 4; i++) r[i] = int16_t(e[2 * i] | e[2 * i + 1] << 8);
  return true;
}

// A palette entry as the layer's pixel: each channel scaled into its mask; anything
// but black is opaque. The font's colour table went into the palette unchanged, so
// its first byte is what the entry holds as red.
uint16_t packEntry(const plat::PaletteEntry& e, const plat::PixelFormat& f) {
  // Adding 1 lets 255 fill the whole mask while 0 still gives nothing. With a green mask of
  // 0x07E0, 128 gives 0x3F7, which the mask cuts to 0x3E0.
  auto ch = [](uint8_t c, uint32_t mask) { return ((mask * (uint32_t(c) + 1)) >> 8) & mask; };
  uint32_t v = ch(e.red, f.red) | ch(e.green, f.green) | ch(e.blue, f.blue);
  // The test is on the packed value, so a colour too dark to set a bit in any mask becomes 0 too,
  // which is transparent.
  return uint16_t(v ? v | f.alpha : 0);
}

// A font byte holds two glyph images, page 0 in its low nibble and page 1 in its high one. Each
// ramp ignores the other nibble: byte 0x35 takes palette entry 0x05 in ramp 0 and entry 0x30 in
// ramp 1.
void buildRamps(const plat::DDPalette* pal) {
  std::memset(msqRamp, 0, sizeof msqRamp);
  plat::PixelFormat f{};
  // Without a layer the masks stay 0 and both ramps come out fully transparent.
  if (msqText.layerSlot && msqText.layerSlot->surface) f = msqText.layerSlot->surface->format;
  for (int i = 0; i < 256; i++)
    if ((i < 16 || i % 16 == 0) && pal) msqRamp[0][i] = packEntry(pal->entries[i], f);
  // Copied before the loop below, which overwrites the multiples of 16 in ramp 0 that ramp 1
  // needs.
  std::memcpy(msqRamp[1], msqRamp[0], sizeof msqRamp[0]);
  // Must run upwards, as each copy reads an entry already settled: 0x35 in ramp 0 gets its value
  // by way of 0x25, 0x15 and 0x05.
  for (int i = 0; i < 256; i++) {
    if (i > 15) msqRamp[0][i] = msqRamp[0][i - 16];
    if (i & 15) msqRamp[1][i] = msqRamp[1][i - 1];
  }
}

// Scaled glyphs are cut at the surface's edges by whole source pixels: the source
// moves by the overhang over the scale, rounded up, and the destination by that
// times the scale, so what shows is the part of the glyph that lies there.
bool clipScaled(int32_t* d, int32_t* s, const int32_t* bounds, int scaleX, int scaleY) {
  // Axis 0 is x and 1 is y; the near edge sits at index lo and the far edge two further on.
  for (int lo = 0; lo < 2; lo++) {
    int hi = lo + 2;
    int64_t scale = lo ? scaleY : scaleX;
    if (d[lo] < bounds[lo]) {
      // At scale 2 a glyph starting at -5 hangs over by 5, so n is 3: the source starts at pixel 3
      // and the destination at 1.
      int64_t n = (int64_t(bounds[lo]) - d[lo] + scale - 1) / scale;
      s[lo] = int32_t(s[lo] + n);
      d[lo] = int32_t(d[lo] + n * scale);
    }
    if (d[hi] > bounds[hi]) {
      int64_t n = (int64_t(d[hi]) - bounds[hi] + scale - 1) / scale;
      s[hi] = int32_t(s[hi] - n);
      d[hi] = int32_t(d[hi] - n * scale);
    }
    // A glyph wholly outside ends with its near edge at or past the far one, and nothing is left
    // to draw.
    if (d[lo] >= d[hi] || s[lo] >= s[hi]) return false;
  }
  return true;
}

// Font 0's order: two pages of 896 pairs. Page 0: two reserved, the full-width space,
// the hiragana, the katakana, kanji, then the signs, digits and letters; page 1:
// further kanji, the four arrows at 641-644, kanji to 659 and 236 reserved. Kanji run
// in Shift-JIS code order over both pages.
struct KanjiCursor {
  uint8_t lead = 0x88, trail = 0x9F;
  // Appends the current code and steps on, skipping trail 0x7F; 88 FC is followed by 89 40. The
  // position carries over from page 0 to page 1.
  void next(std::string& s) {
    s += char(lead);
    s += char(trail);
    trail = trail == 0x7E ? 0x80 : uint8_t(trail + 1);
    if (trail > 0xFC) lead++, trail = 0x40;
  }
};
void range(std::string& s, uint8_t lead, uint8_t from, uint8_t to) {
  for (int t = from; t <= to; t++)
    if (t != 0x7F) s += char(lead), s += char(t);
}
std::string buildFont0Order() {
  // Two reserved pairs take indices 0 and 1, which puts the space at 2 and the hiragana from 3.
  std::string s = "####";
  range(s, 0x81, 0x40, 0x40);  // the full-width space
  range(s, 0x82, 0x9F, 0xF1);  // hiragana
  range(s, 0x83, 0x40, 0x96);  // katakana
  // The 169 pairs left free are the 107 signs, 10 digits and 52 letters appended below, so that
  // page 0 ends at exactly 896. A change to one of those ranges needs a change here.
  KanjiCursor k;
  while (s.size() < 2 * (896 - 169)) k.next(s);
  range(s, 0x81, 0x41, 0xAC);  // signs
  range(s, 0x82, 0x4F, 0x58);  // digits
  range(s, 0x82, 0x60, 0x79);
  range(s, 0x82, 0x81, 0x9A);
  // Two NULs separate the pages; four close the whole order.
  s.append(2, '\0');
  size_t page1 = s.size();
  while (s.size() < page1 + 2 * 641) k.next(s);
  s += "@U@D#U#D";
  while (s.size() < page1 + 2 * 660) k.next(s);
  while (s.size() < page1 + 2 * 896) s += "##";
  s.append(4, '\0');
  return s;
}

// The string's own closing NUL is counted by sizeof and makes the fourth of the ending NULs.
const char kFont1Order[] =
    "##_ _0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F_G_H_I_J_K_L_M_N_O_P_Q_R_S_T_U_V_W_X_Y_Z"
    "_a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_u_v_w_x_y_z\0\0"
    "_+_-####_/~;_:_;_._,##############_(_)######_~####_=_%_<_>_*_?_!~U~D"
    "############################################################\0\0\0";

// f.surface keeps its old number afterwards, so a non-null slot is the sign that the row owns a
// surface. Calling this on an empty row is harmless.
void releaseRow(int row) {
  FontSlot& f = msqFonts[row];
  if (f.slot) DGLreleaseSurface(f.surface);
  f.slot = nullptr;
  MSQfreeGlyphMap(row);
  f.celWidth = f.celHeight = 0;
}

// Passed through the walker's void pointer; ok drops to false at the first failed allocation and
// the remaining glyphs are then ignored.
struct MapBuild {
  GlyphMap* map;
  bool ok;
};
void addGlyph(void* ctx, int page, int index, uint8_t first, uint8_t second) {
  auto* b = static_cast<MapBuild*>(ctx);
  if (!b->ok || (first == '#' && second == '#')) return;
  // A reference, so a new page lands in the map itself and MSQfreeGlyphMap finds it even after a
  // later failure.
  uint16_t*& p = b->map->pages[first];
  if (!p) p = static_cast<uint16_t*>(std::calloc(256, sizeof(uint16_t)));
  if (!p) {
    b->ok = false;
    return;
  }
  // Index 641 on page 1 becomes 0x4281. A pair listed twice keeps its later index.
  p[second] = uint16_t((index & 0x3FFF) | page << 14);
}
}  // namespace

uint32_t MSQtextCellTable() {
  constexpr uint32_t size = sizeof textCellTable;
  // The copy is reused only while its address still maps to the same host memory; otherwise a new
  // one is made, and a failed attempt is retried on the next call.
  if (!gCellHost || SPCpeek(gCellAddr, size) != gCellHost) {
    gCellAddr = SPCalloc(size, "text cell table");
    gCellHost = gCellAddr ? SPCptr(gCellAddr, size) : nullptr;
    if (!gCellHost) return 0;
    for (int i = 0; i < kTextCells; i++)
      for (int j = 0; j < 4; j++) {
        // Written byte by byte, low first, whatever the host's byte order: 640 is stored as 0x80,
        // 0x02.
        gCellHost[i * 8 + j * 2] = uint8_t(textCellTable[i][j]);
        gCellHost[i * 8 + j * 2 + 1] = uint8_t(uint16_t(textCellTable[i][j]) >> 8);
      }
  }
  return gCellAddr;
}

// If the surface cannot be created, msqText keeps its former state.
int MSQinit(int surface, int width, int height, uint32_t cellTable, const uint32_t* background) {
  if (!DGLcreateSurface(surface, width, height, DGL_SURF_SYSTEM)) return 0;
  DGLsetRectCells(surface, cellTable);
  DGLsetDefaultColorKey(surface);
  msqText.layer = uint16_t(surface);
  msqText.layerSlot = &dglSlots[surface];
  msqText.width = width;
  msqText.height = height;
  msqText.cellTable = cellTable;
  // Only the pointer is kept, so the array must outlive its use here and hold an entry for every
  // cell.
  msqText.background = background;
  msqText.color = 0xFFFFFF;
  msqText.scaleX = msqText.scaleY = 1;
  return 1;
}

int MSQloadFont(int row, int surface, const char* path, int celWidth, int celHeight, const char* order,
                size_t orderSize) {
  if (!validRow(row)) {
    plat::debugPrintf("MSQloadFont : font row %d out of range\n", row);
    return 0;
  }
  // Emptied before the remaining checks, so that later failures leave no old font behind.
  releaseRow(row);
  if (celWidth <= 0 || celHeight <= 0) return 0;
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path, &size);
  if (!file) {
    plat::debugPrintf("MSQloadFont : cannot read %s\n", path);
    return 0;
  }
  int loaded = DGLloadBitmap(surface, file, size, DGL_SURF_PALETTIZED | DGL_SURF_SYSTEM);
  std::free(file);
  SurfaceSlot* s = loaded ? DGLslot(surface, "MSQloadFont") : nullptr;
  if (!s || s->width / celWidth <= 0) {
    plat::debugPrintf("MSQloadFont : %s is not a font image\n", path);
    FLDreportBad(path, plat::FileFault::NotItsKind);
    // The row does not own the surface yet, so releaseRow would miss it.
    if (s) DGLreleaseSurface(surface);
    return 0;
  }
  buildRamps(s->surface->palette.get());
  DGLsetGridCells(surface, int16_t(celWidth), int16_t(celHeight), int16_t(s->width / celWidth));
  FontSlot& f = msqFonts[row];
  f.celWidth = celWidth;
  f.celHeight = celHeight;
  f.surface = uint16_t(surface);
  // From here on releaseRow frees both surface and map, which the failure path below relies on.
  f.slot = s;
  if (!MSQbuildGlyphMap(row, order, orderSize)) {
    releaseRow(row);
    return 0;
  }
  return 1;
}

void MSQfreeGlyphMap(int row) {
  if (!validRow(row) || !msqFonts[row].map) return;
  GlyphMap* m = msqFonts[row].map;
  for (uint16_t* p : m->pages) std::free(p);
  std::free(m);
  msqFonts[row].map = nullptr;
}

int MSQbuildGlyphMap(int row, const char* order, size_t orderSize) {
  if (!validRow(row)) return 0;
  MSQfreeGlyphMap(row);
  auto* m = static_cast<GlyphMap*>(std::calloc(1, sizeof(GlyphMap)));
  if (!m) return 0;
  // Attached before it is filled, so a partly built map still belongs to the row. A null order
  // succeeds with an empty map.
  msqFonts[row].map = m;
  MapBuild b{m, true};
  if (order) KYRwalkGlyphOrder(order, orderSize, addGlyph, &b);
  return b.ok ? 1 : 0;
}

void MSQreleaseFonts() {
  for (int r = 0; r < kFontRows; r++) releaseRow(r);
}

const char* MSQbuiltinOrder(int font, size_t* size) {
  // Built on the first call and kept, so the returned pointer stays valid.
  static const std::string font0 = buildFont0Order();
  if (font == 0) {
    *size = font0.size();
    return font0.data();
  }
  *size = sizeof kFont1Order;
  return kFont1Order;
}

// 0 is also the code of glyph 0 on page 0, so a missing character is drawn as that glyph.
uint16_t MSQglyphCode(int row, uint8_t first, uint8_t second) {
  if (!validRow(row) || !msqFonts[row].map) return 0;
  const uint16_t* p = msqFonts[row].map->pages[first];
  return p ? p[second] : 0;
}

void MSQselectFont(int row) { msqText.font = validRow(row) ? row : -1; }
void MSQsetColor(uint32_t rgb) { msqText.color = rgb; }
void MSQsetScale(int x, int y) {
  msqText.scaleX = x <= 0 ? 1 : x;
  msqText.scaleY = y <= 0 ? 1 : y;
}

// Returns count whether or not anything was drawn; an odd last byte is ignored.
int MSQdrawString(int surface, int x, int y, const char* text, int count) {
  const FontSlot* f = currentFont();
  int texture;
  plat::DDSurfaceRef dst = DGLdestSurface(surface, &texture);
  if (!f || !dst || !text || count <= 0) return count;
  const int sx = msqText.scaleX, sy = msqText.scaleY;
  const int32_t cw = f->celWidth, ch = f->celHeight, columns = f->slot->width / cw;
  // The scripts may load another picture into the font's surface: one narrower than
  // a cel holds no glyph.
  if (columns <= 0) return count;
  const int32_t bounds[4] = {0, 0, dst->width, dst->height};
  const int r = int(msqText.color >> 16 & 255), g = int(msqText.color >> 8 & 255), b = int(msqText.color & 255);
  // Kept in 64 bits because a long or widely scaled string can run past the 32-bit range. Skipped
  // characters still advance it.
  int64_t px = x;
  for (int i = 0; i + 1 < count; i += 2, px += int64_t(sx) * cw) {
    if (px < INT32_MIN || px > INT32_MAX) continue;
    uint16_t code = MSQglyphCode(msqText.font, uint8_t(text[i]), uint8_t(text[i + 1]));
    int32_t index = code & 0x3FFF, page = code >> 14;
    // With 10 by 20 cels in an image 80 wide there are 8 columns, so index 11 is column 3 of row 1
    // and its source starts at (30, 20).
    int32_t src[4] = {index % columns * cw, index / columns * ch, 0, 0};
    src[2] = src[0] + cw, src[3] = src[1] + ch;
    int64_t right = px + int64_t(sx) * cw, bottom = int64_t(y) + int64_t(sy) * ch;
    if (right > INT32_MAX || bottom > INT32_MAX) continue;
    int32_t d[4] = {int32_t(px), y, int32_t(right), int32_t(bottom)};
    bool left = sx == 1 && sy == 1 ? DGLclipRect(d, src, bounds) != 0 : clipScaled(d, src, bounds, sx, sy);
    if (left) DGLbltGlyph(surface, d, f->surface, src, sx, sy, msqRamp[page], r, g, b);
  }
  return count;
}

void MSQclearCell(int cell) {
  int32_t rect[4];
  if (!cellRect(cell, rect)) return;
  // The whole cell is zeroed first because the background cel may be smaller than the cell.
  DGLfill(msqText.layer, rect, 0);
  uint32_t v = msqText.background ? msqText.background[cell] : 0;
  if (v) MSQdrawCel(msqText.layer, cell, 0, 0, int(v >> 16), int(v & 0xFFFF));
}

void MSQdrawCel(int dest, int cell, int x, int y, int srcSurface, int cel) {
  int32_t rect[4];
  if (dest != msqText.layer || !msqText.layerSlot || !cellRect(cell, rect)) return;
  SurfaceSlot* s = srcSurface < kSlots ? DGLslot(srcSurface, "MSQdrawCel") : nullptr;
  uint8_t* part = msqText.celPart;
  // Position in 16.16 fixed point; shifting as unsigned keeps a negative coordinate well defined.
  int32_t px = int32_t(uint32_t(rect[0] + x) << 16), py = int32_t(uint32_t(rect[1] + y) << 16);
  uint16_t c = uint16_t(cel), n = uint16_t(srcSurface);
  std::memcpy(part + 8, &c, 2);
  std::memcpy(part + 10, &n, 2);
  std::memcpy(part + 16, &px, 4);
  std::memcpy(part + 20, &py, 4);
  if (!s || !s->draw) return;
  // The draw function wants a place for its output rectangle, which is not used here.
  int32_t scratch[4];
  s->draw(part, dest, scratch);
}

void MSQprint(MessageSlot& slot, const char* text, int count) {
  MSQselectFont(slot.font);
  MSQsetColor(slot.color);
  const FontSlot* f = currentFont();
  if (!f) return;
  MSQdrawString(msqText.layer, slot.cursorX, slot.cursorY, text, count);
  // Dividing first drops an odd byte: 6 bytes at scale 2 with 10-pixel cels move the cursor by 60.
  // Without a usable font the return above leaves it in place.
  slot.cursorX = int16_t(slot.cursorX + count / 2 * msqText.scaleX * f->celWidth);
}

// Needs 256 bytes at out. The field is filled with padding, then digits go in from the right and a
// sign takes the next free place: 42 in width 4 with a "_+" plus glyph gives "_ _+_4_2".
int MSQformatNumber(char* out, int32_t value, int width, const char* set) {
  size_t setLen = set ? std::strlen(set) : 0;
  // A set shorter than its 13 glyphs takes the missing ones from the default set.
  auto glyph = [&](int k) { return setLen >= size_t(2 * k + 2) ? set + 2 * k : kDefaultDigits + 2 * k; };
  const char* suffix = setLen > 26 ? set + 26 : "";
  size_t suffixLen = std::strlen(suffix);
  // Leaves room for at least one character pair and the NUL.
  if (suffixLen > 253) suffixLen = 253;
  // Widened first, since INT32_MIN has no positive 32-bit counterpart.
  int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  int digits = 1;
  for (int64_t m = magnitude; m >= 10; m /= 10) digits++;
  // A negative width pads with zeros, a positive one with blanks. Width 0 fits the digits and
  // makes room for a minus but not for a plus.
  int64_t n = width < 0 ? -int64_t(width) : width > 0 ? width : digits + (value < 0);
  const char* pad = glyph(width < 0 ? 0 : 10);
  // The field, the suffix and the NUL fit the buffer.
  int64_t most = int64_t(255 - suffixLen) / 2;
  if (n > most) n = most;
  for (int64_t i = 0; i < n; i++) std::memcpy(out + 2 * i, pad, 2);
  int64_t pos = n - 1;
  // Runs at least once so that 0 prints a digit, and stops at the left edge, so 123 in width 2
  // loses its leading digit and gives "_2_3".
  do {
    std::memcpy(out + 2 * pos, glyph(int(magnitude % 10)), 2);
    magnitude /= 10;
    pos--;
  } while (magnitude && pos >= 0);
  // Zero gets no sign, nor does a number that fills its field.
  if (pos >= 0 && value != 0) std::memcpy(out + 2 * pos, glyph(value > 0 ? 12 : 11), 2);
  std::memcpy(out + 2 * n, suffix, suffixLen);
  out[2 * n + int64_t(suffixLen)] = 0;
  return int(2 * n + int64_t(suffixLen));
}

void MSQprintNumber(MessageSlot& slot, int32_t value, int width, const char* set) {
  int count = MSQformatNumber(msqText.numberBuffer, value, width, set);
  MSQprint(slot, msqText.numberBuffer, count);
}

}  // namespace kyr
