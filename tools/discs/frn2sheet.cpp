/*
 * Draws 256-colour pictures in memory, lays out cel sheets on them and writes both into a game
 * folder. All drawing ends in fill, which clips, so shapes may hang over an edge. The sheet
 * builders return a picture and append the matching cel records to the caller's list; sheet then
 * stores the two as a pair under "cnx/" and "dat/". The writer's ok flag is shared by its calls:
 * after one failure, later writes do nothing, so a caller can check once at the end.
 */
#include "tools/discs/frn2sheet.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"

namespace {
std::vector<uint8_t> palette() {
  std::vector<uint8_t> p(256 * 3);
  // Every index starts as a grey of its own value, so indexes not set below still show as distinct
  // shades.
  for (int i = 0; i < 256; i++) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) { p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b; };
  set(FRN2_CLEAR, 0, 0, 0), set(FRN2_WHITE, 255, 255, 255), set(FRN2_DARK, 40, 40, 48), set(FRN2_GREY, 150, 150, 160);
  set(FRN2_GRASS, 70, 150, 60), set(FRN2_GRASS_DARK, 50, 120, 45), set(FRN2_ROCK, 120, 100, 80);
  set(FRN2_ROCK_TOP, 170, 150, 120);
  set(FRN2_FACING[0], 230, 60, 60), set(FRN2_FACING[1], 60, 120, 230), set(FRN2_FACING[2], 240, 200, 40);
  set(FRN2_FACING[3], 60, 200, 120);
  set(FRN2_HP_BAR, 220, 40, 40), set(FRN2_MP_BAR, 40, 90, 230), set(FRN2_ENEMY, 190, 50, 200);
  static const uint8_t kSample[][3] = {
      {240, 200, 160}, {110, 70, 40},  {60, 140, 90},   {40, 100, 60},  {150, 95, 45},   {100, 60, 30},
      {250, 210, 60},  {50, 110, 200}, {110, 170, 240}, {40, 120, 40},  {25, 80, 30},    {110, 75, 40},
      {190, 160, 110}, {160, 130, 85}, {230, 70, 90},   {250, 230, 80}, {240, 140, 30},  {190, 95, 20},
      {60, 130, 40},   {110, 200, 80}, {60, 140, 50},   {130, 130, 140}, {80, 80, 95},   {230, 30, 30},
      {170, 220, 255}, {240, 250, 255}, {20, 30, 80},   {60, 80, 150},  {90, 140, 220},  {30, 50, 120},
      {250, 220, 120}, {170, 110, 30}, {220, 40, 60},   {60, 90, 230},  {200, 210, 220}, {40, 90, 200},
      {230, 190, 60},  {12, 14, 40},   {240, 150, 110}, {255, 230, 150}, {225, 215, 165}, {0, 35, 185}};
  // The rows of kSample follow the index order from FRN2_SKIN to FRN2_MASK_GOLD; a colour added
  // between them needs its row at the same place, or the later ones shift.
  for (int i = 0; i <= FRN2_MASK_GOLD - FRN2_SKIN; i++) set(FRN2_SKIN + i, kSample[i][0], kSample[i][1], kSample[i][2]);
  // The last step, i = 63, gives 166, 199, 247, so no channel wraps past 255.
  for (int i = 0; i < 64; i++) set(FRN2_RAMP + i, uint8_t(40 + i * 2), uint8_t(10 + i * 3), uint8_t(90 + i * 5 / 2));
  return p;
}
}  // namespace

Frn2Picture::Frn2Picture(int w, int h) {
  img.width = w, img.height = h;
  img.pixels.assign(size_t(w) * size_t(h), FRN2_CLEAR);
  img.paletteRgb = palette();
}

void Frn2Picture::fill(int x, int y, int w, int h, uint8_t c) {
  // The bounds are cut to the picture before the loops, so a box wholly outside, or one with no
  // width or height, draws nothing.
  for (int j = std::max(y, 0); j < std::min(y + h, img.height); j++)
    for (int i = std::max(x, 0); i < std::min(x + w, img.width); i++) img.pixels[size_t(j) * img.width + i] = c;
}

void Frn2Picture::frame(int x, int y, int w, int h, uint8_t c) {
  fill(x, y, w, 1, c), fill(x, y + h - 1, w, 1, c), fill(x, y, 1, h, c), fill(x + w - 1, y, 1, h, c);
}

void Frn2Picture::oval(int x, int y, int w, int h, uint8_t c) {
  // Inside when (2i + 1 - w)^2 / w^2 + (2j + 1 - h)^2 / h^2 <= 1, in integers.
  long ww = long(w) * w, hh = long(h) * h;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      // Doubled coordinates put the centre between pixels for even sizes. In a 4 by 4 oval the
      // corner has dx = dy = -3 and 288 > 256, so it stays out; its neighbour with dx = -1 gives
      // 160 and is in.
      long dx = 2 * i + 1 - w, dy = 2 * j + 1 - h;
      if (dx * dx * hh + dy * dy * ww <= ww * hh) fill(x + i, y + j, 1, 1, c);
    }
}

bool Frn2Picture::text(int cx, int y, int h, const std::string& s, uint8_t c) {
  plat::FontDesc d;
  d.height = h, d.weight = 700;
  plat::FontRef f = plat::createFont(d);
  if (!f) return false;
  // The width first (the pixels' extent), then the drawing.
  struct Box {
    // Starts inside out, so hi < lo still holds if no pixel was reported, as for a text of blanks;
    // that counts as success.
    int lo = 1 << 30, hi = -(1 << 30);
  } box;
  plat::textPixels(*f, 0, 0, s.data(), s.size(), [](void* b, int px, int) {
    auto* k = static_cast<Box*>(b);
    k->lo = std::min(k->lo, px), k->hi = std::max(k->hi, px);
  }, &box);
  if (box.hi < box.lo) return true;
  struct Target {
    Frn2Picture* p;
    uint8_t c;
  } t{this, c};
  // Centres the inked pixels, not the advance width: an extent of 1 to 10 starts the text at cx -
  // 5 and inks cx - 4 to cx + 5.
  plat::textPixels(*f, cx - (box.lo + box.hi) / 2, y, s.data(), s.size(), [](void* tp, int px, int py) {
    auto* k = static_cast<Target*>(tp);
    k->p->fill(px, py, 1, 1, k->c);
  }, &t);
  return true;
}

// A glyph is 3 by 5 cells, bit 14 at the top left and bit 0 at the bottom right, each cell drawn 2
// by 2, so 6 by 10 pixels. d must be 0 to 10.
void Frn2Picture::digit(int x, int y, int d, uint8_t c) {
  static const uint16_t kGlyphs[11] = {0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x01C0};
  for (int r = 0; r < 5; r++)
    for (int k = 0; k < 3; k++)
      if (kGlyphs[d] >> (14 - 3 * r - k) & 1) fill(x + 2 * k, y + 2 * r, 2, 2, c);
}

std::vector<uint8_t> Frn2Picture::cnx() const {
  std::vector<uint8_t> gmp = GMPwrite(img, 8);
  return CNXencode(gmp.data(), gmp.size());
}

Frn2Picture FRN2celGrid(int n, int w, int h, int across, std::vector<CelRecord>& cels) {
  // Rows round up: 10 cels at 4 across take (10 + 3) / 4 = 3 rows.
  Frn2Picture p(w * across, h * ((n + across - 1) / across));
  for (int i = 0; i < n; i++) {
    int x = (i % across) * w, y = (i / across) * h;
    cels.push_back({x, y, w, h, w / 2, h / 2});
    p.fill(x + 1, y + 1, w - 2, h - 2, uint8_t(16 + i % 64));
    p.frame(x, y, w, h, FRN2_WHITE);
  }
  return p;
}

Frn2Picture FRN2shelf(const std::vector<std::pair<int, int>>& sizes, std::vector<CelRecord>& cels) {
  int x = 0, y = 0, row = 0;
  // Places the cels first, since the picture's height is known only after the last row. Sizes
  // 300x40, 300x60 and 100x20 put the third at x = 0, y = 60, as it would end at 700, and the
  // height becomes 80.
  for (const auto& s : sizes) {
    if (x + s.first > 640) x = 0, y += row, row = 0;
    cels.push_back({x, y, s.first, s.second, s.first / 2, s.second / 2});
    x += s.first, row = std::max(row, s.second);
  }
  Frn2Picture p(640, y + row);
  // Draws every record in cels, including any the caller passed in, so the list should start
  // empty.
  for (size_t i = 0; i < cels.size(); i++) {
    const CelRecord& c = cels[i];
    p.fill(c.x + 1, c.y + 1, c.width - 2, c.height - 2, uint8_t(16 + i * 7 % 64));
    p.frame(c.x, c.y, c.width, c.height, FRN2_WHITE);
  }
  return p;
}

void Frn2Files::put(const std::string& path, const std::vector<uint8_t>& b) {
  // Keeps the first write error's message from being replaced by later writes.
  if (!ok) return;
  ok = plat::writeHostFile(game + "/" + path, std::string(b.begin(), b.end()));
  if (!ok && error) *error = "cannot write " + game + "/" + path;
}

void Frn2Files::sheet(const std::string& name, const std::string& cel, const Frn2Picture& p,
                      const std::vector<CelRecord>& cels) {
  put("cnx/" + name, p.cnx());
  put("dat/" + cel, CELwrite(cels));
}

void Frn2Files::plainSheet(const std::string& name, const std::string& cel) {
  std::vector<CelRecord> cels;
  // Gives a 256 by 256 picture, 16 rows of 16 cels.
  Frn2Picture p = FRN2celGrid(256, 16, 16, 16, cels);
  sheet(name, cel, p, cels);
}

bool Frn2Files::fail(const std::string& message) {
  if (error) *error = message;
  // Assigns and returns false, so a caller can return fail(...) directly while later puts are
  // stopped too.
  return ok = false;
}
