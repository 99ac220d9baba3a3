#include "tools/fielddisc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/testing.h"
#include "tools/cnxwriter.h"
#include "tools/enmfield.h"
#include "tools/frn2disc.h"
#include "tools/imgwriter.h"
#include "tools/itemwriter.h"
#include "tools/mapwriter.h"
#include "tools/sqasm.h"

const char* const FIELD_DEFAULT_SCRIPT = R"(; the field's first script: the map, the player on it, the camera following
label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 5 15 0 1
camera 0 0 0 0
label idle
wait 60
goto idle
label l0
.text "map\\field0.map"
label l1
.text "map\\field1.map"
label none
.text ""
label ts
.text "fieldts"
)";

const char* const FIELD_DEFAULT_ITEMS = R"(# the shop's starting goods of a new game, then what a kill drops
fixed 0x101 icon=1 maxdur=300 dur=300 value=40 name=Sword
fixed 0x103 icon=2 maxdur=200 dur=200 value=60 name=Axe
fixed 0x200 icon=3 maxdur=400 dur=400 value=50 name=Shield
fixed 0x401 icon=4 flags=8 maxdur=9 dur=5 value=20 name=Bomb
fixed 0x501 icon=5 maxdur=500 dur=500 value=80 name=Armour
fixed 0x600 icon=6 maxdur=0xFFFF dur=0xFFFF value=10 name=Ring
fixed 0x900 icon=9 name=Gold
fixed 0x901 icon=10 name=Potion
fixed 0x902 icon=11 name=Elixir
)";

namespace {
using Bytes = std::vector<uint8_t>;

// Colours of the pictures, as image indexes (the game adds the colour key, 10).
enum : uint8_t { kClear = 0, kWhite = 1, kDark = 2, kGrey = 3, kGrass = 4, kGrassDark = 5, kRock = 6, kRockTop = 7 };
constexpr uint8_t kFacing[4] = {8, 9, 11, 12};  // the player's colour by facing
constexpr uint8_t kEnemy = 13;
constexpr uint8_t kHpBar = 211 - 10, kMpBar = 141 - 10;

Bytes palette() {
  Bytes p(256 * 3);
  for (int i = 0; i < 256; i++) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) { p[3 * i] = r, p[3 * i + 1] = g, p[3 * i + 2] = b; };
  set(kClear, 0, 0, 0), set(kWhite, 255, 255, 255), set(kDark, 40, 40, 48), set(kGrey, 150, 150, 160);
  set(kGrass, 70, 150, 60), set(kGrassDark, 50, 120, 45), set(kRock, 120, 100, 80), set(kRockTop, 170, 150, 120);
  set(kFacing[0], 230, 60, 60), set(kFacing[1], 60, 120, 230), set(kFacing[2], 240, 200, 40), set(kFacing[3], 60, 200, 120);
  set(kHpBar, 220, 40, 40), set(kMpBar, 40, 90, 230), set(kEnemy, 190, 50, 200);
  return p;
}

struct Picture {
  IndexedImage img;
  Picture(int w, int h) {
    img.width = w, img.height = h;
    img.pixels.assign(size_t(w) * size_t(h), kClear);
    img.paletteRgb = palette();
  }
  void fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++)
        if (i >= 0 && j >= 0 && i < img.width && j < img.height) img.pixels[size_t(j) * img.width + i] = c;
  }
  void frame(int x, int y, int w, int h, uint8_t c) {
    fill(x, y, w, 1, c), fill(x, y + h - 1, w, 1, c), fill(x, y, 1, h, c), fill(x + w - 1, y, 1, h, c);
  }
  // A digit 0-9 (10: a dash) of a 3 x 5 font, each dot 2 x 2 pixels.
  void digit(int x, int y, int d, uint8_t c) {
    static const uint16_t kGlyphs[11] = {0x7B6F, 0x2492, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x01C0};
    for (int r = 0; r < 5; r++)
      for (int k = 0; k < 3; k++)
        if (kGlyphs[d] >> (14 - 3 * r - k) & 1) fill(x + 2 * k, y + 2 * r, 2, 2, c);
  }
  Bytes cnx() const {
    Bytes gmp = GMPwrite(img, 8);
    return CNXencode(gmp.data(), gmp.size());
  }
};

// n cels of w x h in rows of `across`, each a framed square of its own shade.
Picture celGrid(int n, int w, int h, int across, std::vector<CelRecord>& cels) {
  Picture p(w * across, h * ((n + across - 1) / across));
  for (int i = 0; i < n; i++) {
    int x = (i % across) * w, y = (i / across) * h;
    cels.push_back({x, y, w, h, w / 2, h / 2});
    p.fill(x + 1, y + 1, w - 2, h - 2, uint8_t(16 + i % 64));
    p.frame(x, y, w, h, kWhite);
  }
  return p;
}

struct Writer {
  std::string game;
  std::string* error;
  bool ok = true;
  void put(const std::string& path, const Bytes& b) {
    if (!ok) return;
    ok = plat::writeHostFile(game + "/" + path, std::string(b.begin(), b.end()));
    if (!ok && error) *error = "cannot write " + game + "/" + path;
  }
  void sheet(const std::string& name, const std::string& cel, const Picture& p, const std::vector<CelRecord>& cels) {
    put("cnx/" + name, p.cnx());
    put("dat/" + cel, CELwrite(cels));
  }
  // A sheet of plain cels: effects, windows and the rest the field does not show yet.
  // 256 of them: the enemies' shots and effects draw cels past 150 of some sheets.
  void plainSheet(const std::string& name, const std::string& cel) {
    std::vector<CelRecord> cels;
    Picture p = celGrid(256, 16, 16, 16, cels);
    sheet(name, cel, p, cels);
  }
  bool fail(const std::string& message) {
    if (error) *error = message;
    return ok = false;
  }
};

// The status gauge's sheet: the composed gauge (cel 0) where the gauge frame (cel 3
// or the warning one, 4) is put and the bars filled; the slot frames (cels 1, 2).
void gaugeSheet(Writer& w) {
  Picture p(256, 256);
  std::vector<CelRecord> cels = {{0, 64, 56, 192, 0, 0},   {64, 0, 48, 48, 0, 0},     {112, 0, 48, 48, 0, 0},
                                 {128, 64, 56, 192, 0, 0}, {192, 64, 56, 192, 0, 0}};
  for (int k = 0; k < 2; k++) {
    uint8_t c = k ? uint8_t(kHpBar) : uint8_t(kWhite);
    int x = 128 + 64 * k;
    p.frame(x + 17, 64 + 35, 16, 154, c);  // around the HP bar (x 19, up to 148 high)
    p.frame(x + 38, 64 + 60, 12, 129, c);  // around the MP bar (x 40, up to 123 high)
    p.frame(64 + 48 * k, 0, 48, 48, c);
    p.frame(65 + 48 * k, 1, 46, 46, kGrey);
  }
  w.sheet("hp_bar.cnx", "hp_bar.cel", p, cels);
}

// The ring icons: 128 item icons of 16 x 16 (hotspot at the centre), then the digits
// 0-9 and a dash (cels 0x80-0x8A), 8 x 12.
void iconSheet(Writer& w) {
  std::vector<CelRecord> cels;
  Picture p(256, 160);
  for (int i = 0; i < 128; i++) {
    int x = (i % 16) * 16, y = (i / 16) * 16;
    cels.push_back({x, y, 16, 16, 8, 8});
    p.fill(x + 2, y + 2, 12, 12, uint8_t(16 + i % 64));
    p.frame(x + 1, y + 1, 14, 14, kWhite);
  }
  for (int d = 0; d <= 10; d++) {
    int x = d * 8, y = 128;
    cels.push_back({x, y, 8, 12, 0, 0});
    p.digit(x + 1, y + 1, d, kWhite);
  }
  w.sheet("ringicon.cnx", "ricon.cel", p, cels);
}

// The player: 31 animations by 4 facings, cel animation x 4 + facing, each a figure
// of its facing's colour with its face toward the facing.
void playerSheet(Writer& w) {
  std::vector<CelRecord> cels;
  Picture p(32 * 16, 48 * 8);
  for (int i = 0; i < 124; i++) {
    int x = (i % 16) * 32, y = (i / 16) * 48, facing = i % 4, anim = i / 4;
    cels.push_back({x, y, 32, 48, 16, 44});
    p.fill(x + 8, y + 8, 16, 36, kFacing[facing]);
    p.fill(x + 10, y + 2, 12, 10, kRockTop);
    static const int kFace[4][2] = {{14, 2}, {19, 6}, {14, 8}, {9, 6}};
    p.fill(x + kFace[facing][0], y + kFace[facing][1], 4, 3, kDark);
    p.fill(x + 10 + (anim % 3) * 4, y + 44, 4, 4, kDark);  // the feet step with the animation
  }
  w.sheet("p_zabu.cnx", "p_zabu.cel", p, cels);
}

// The enemies' sheet: 64 cels of 32 x 32 (within a spawn slot's 65), hotspot at the
// centre, each a purple block with its number in white.
void enemySheet(Writer& w) {
  std::vector<CelRecord> cels;
  Picture p(8 * 32, 8 * 32);
  for (int i = 0; i < 64; i++) {
    int x = (i % 8) * 32, y = (i / 8) * 32;
    cels.push_back({x, y, 32, 32, 16, 16});
    p.fill(x + 2, y + 2, 28, 28, kEnemy);
    p.frame(x + 1, y + 1, 30, 30, kWhite);
    p.digit(x + 8, y + 11, i / 10, kWhite);
    p.digit(x + 17, y + 11, i % 10, kWhite);
  }
  w.sheet("enemy.cnx", "enemy.cel", p, cels);
}

// The tileset: 32 tiles of 32 x 32 in the grid the map loader makes (16 a row):
// grass in two shades (0, 1) and rock by height (2 + 2 x level, 3 + 2 x level).
void tileset(Writer& w) {
  Picture p(512, 64);
  for (int t = 0; t < 32; t++) {
    int x = (t % 16) * 32, y = (t / 16) * 32;
    bool rock = t >= 2;
    p.fill(x, y, 32, 32, rock ? kRock : (t ? kGrassDark : kGrass));
    if (rock) p.fill(x, y, 32, 8 + 2 * (t / 2), kRockTop);
    p.frame(x, y, 32, 32, rock ? kDark : kGrassDark);
  }
  w.put("cnx/fieldts.cnx", p.cnx());
  w.put("dat/fieldts.cel", CELwrite({}));
  Picture high(32, 16);
  high.fill(0, 0, 32, 16, kGrey);
  w.put("cnx/high.cnx", high.cnx());
}

// Layer 0 from the height layer: each cell's tile by its level, flat (bit 15).
MapLayer tilesFor(const MapLayer& height) {
  MapLayer l = height;
  for (int32_t y = 0; y < l.height; y++)
    for (int32_t x = 0; x < l.width; x++) {
      int level = (height.cells[size_t(y) * l.width + x] & 0x3FF) - 16;
      int t = level <= 0 ? (x + y) & 1 : 2 * std::min(level, 15) + ((x + y) & 1);
      l.cells[size_t(y) * l.width + x] = uint16_t(0x8000 | t);
    }
  return l;
}
// The sheets of the opening, the game over and the ending.
void sceneSheets(Writer& w) {
  std::vector<CelRecord> unused;
  w.put("cnx/intro.cnx", celGrid(1, 1200, 1200, 1, unused).cnx());
  static const int kPrologue[7][2] = {{432, 256}, {528, 256}, {608, 192}, {496, 160},
                                      {608, 160}, {544, 64},  {400, 64}};
  for (int i = 0; i < 7; i++)
    w.put("cnx/pro" + std::to_string(i + 1) + ".cnx", celGrid(1, kPrologue[i][0], kPrologue[i][1], 1, unused).cnx());
  w.put("cnx/defpal0f.cnx", celGrid(256, 16, 16, 16, unused).cnx());
  std::vector<CelRecord> pictures, texts;
  Picture p = celGrid(7, 480, 240, 1, pictures);
  w.sheet("endall.cnx", "endall.cel", p, pictures);
  Picture t = celGrid(0x13, 256, 32, 2, texts);
  w.sheet("staff.cnx", "staff.cel", t, texts);
  w.put("cnx/staff2.cnx", celGrid(2, 64, 32, 2, unused).cnx());
}

// Cels of the given sizes packed in rows of a 640-wide picture, each a framed block of
// its own shade, hotspot at its centre.
Picture shelf(const std::vector<std::pair<int, int>>& sizes, std::vector<CelRecord>& cels) {
  int x = 0, y = 0, row = 0;
  for (const auto& s : sizes) {
    if (x + s.first > 640) x = 0, y += row, row = 0;
    cels.push_back({x, y, s.first, s.second, s.first / 2, s.second / 2});
    x += s.first, row = std::max(row, s.second);
  }
  Picture p(640, y + row);
  for (size_t i = 0; i < cels.size(); i++) {
    const CelRecord& c = cels[i];
    p.fill(c.x + 1, c.y + 1, c.width - 2, c.height - 2, uint8_t(16 + i * 7 % 64));
    p.frame(c.x, c.y, c.width, c.height, kWhite);
  }
  return p;
}

// The sheets of the title: the maker logo's eight cels, the prologue's background
// pair and its eight lines, and the title's pieces (background, picture, the menu's
// items in cels 2-5 and 31, the logo, its shine pair and the press-start line).
void titleSheets(Writer& w) {
  std::vector<CelRecord> unused, lines, title;
  w.put("cnx/tlvrlog.cnx", celGrid(8, 320, 64, 1, unused).cnx());
  w.put("cnx/op_bg.cnx", celGrid(2, 640, 480, 1, unused).cnx());
  w.sheet("op_font.cnx", "op_font.cel", shelf(std::vector<std::pair<int, int>>(8, {512, 32}), lines), lines);
  std::vector<std::pair<int, int>> sizes(32, {32, 16});
  sizes[0] = {640, 480}, sizes[1] = {512, 128}, sizes[0x17] = {256, 24}, sizes[0x18] = {320, 96};
  sizes[0x19] = sizes[0x1A] = {240, 64}, sizes[0x1D] = {192, 24};
  for (int i : {2, 3, 4, 5, 31}) sizes[size_t(i)] = {192, 32};
  w.sheet("titleall.cnx", "titleall.cel", shelf(sizes, title), title);
  std::vector<CelRecord> frames;
  w.put("cnx/messwin2.cnx", celGrid(64, 16, 16, 8, frames).cnx());
}

}  // namespace

std::string FIELDenemyScript(const FieldDiscOptions& o) {
  std::string s = FIELD_DEFAULT_SCRIPT;
  if (o.enemy < 0) return s;
  char spawn[160];
  std::snprintf(spawn, sizeof spawn, "spawnSlot 0 0 0x%04X enemy\nspawnEnemy 0 %d %d 0 %d\n", unsigned(o.enemy) & 0xFFFF,
                o.enemyX, o.enemyY, o.enemyArg);
  s.insert(s.find("label idle"), spawn);
  return s + "label enemy\n.text \"enemy\"\n";
}

std::string FIELDdefaultMap() {
  std::string text = "# the field: 40 x 30 cells of open ground with raised blocks\n40 30\n";
  const char* hex = "0123456789ABCDEF";
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 40; x++) {
      // Blocks one and two levels high in the view, off the player's row (15).
      bool block = (y >= 9 && y <= 10 && x % 10 >= 3 && x % 10 <= 5) || (y >= 19 && y <= 20 && x % 8 <= 1);
      int level = block ? 1 + (x / 10) % 2 : 0;
      uint16_t c = MAPWcell(level);
      for (int s = 12; s >= 0; s -= 4) text += hex[(c >> s) & 15];
      text += x < 39 ? ' ' : '\n';
    }
  }
  return text;
}

bool FIELDwriteDisc(const std::string& dir, const FieldDiscOptions& o, std::string* error) {
  if (!FRN2writeDisc(dir, {}, error)) return false;
  Writer w{dir + "/Fernel2", error};

  std::string err;
  SqAsm script;
  if (!SQassemble(o.script.empty() ? FIELDenemyScript(o) : o.script, script, &err)) return w.fail("script: " + err);
  MapLayer height;
  if (!MAPWparse(o.map.empty() ? FIELDdefaultMap() : o.map, height, &err)) return w.fail("map: " + err);
  ItemSqSpec items;
  if (!ITMWparse(o.items.empty() ? FIELD_DEFAULT_ITEMS : o.items, items, &err)) return w.fail("items: " + err);
  std::vector<uint8_t> enemies = enmfield::enemySq([](int, int) {
    enmfield::Stats s;
    s.hp = FIELD_ENEMY_HP, s.attack = FIELD_ENEMY_ATTACK, s.defence = FIELD_ENEMY_DEFENCE;
    s.gold = FIELD_ENEMY_GOLD, s.exp = FIELD_ENEMY_EXP;
    return s;
  });
  try {
    w.put("seq/initload.sq", script.bytes());
    w.put("seq/enemy.sq", enemies);
  } catch (const std::exception& e) {
    return w.fail(std::string("script: ") + e.what());
  }
  w.put("seq/item.sq", ITMWbuild(items));
  w.put("map/field1.map", MAPWbuild(height));
  w.put("map/field0.map", MAPWbuild(tilesFor(height)));

  static const char* const kPlain[][2] = {{"equip_ef.cnx", "equipef.cel"}, {"wep_ef.cnx", "wepeff.cel"},
                                          {"eff1.cnx", "comeff1.cel"},     {"gimmick1.cnx", "gimmick1.cel"},
                                          {"magic.cnx", "magic.cel"},      {"messwin.cnx", "messwin.cel"},
                                          {"info.cnx", "info.cel"},        {"particle.cnx", "particle.cel"},
                                          {"gameover.cnx", "gameover.cel"}};
  for (const auto& s : kPlain) w.plainSheet(s[0], s[1]);
  gaugeSheet(w);
  iconSheet(w);
  playerSheet(w);
  tileset(w);
  enemySheet(w);
  std::vector<CelRecord> unused;
  w.put("cnx/telop.cnx", celGrid(4, 256, 40, 1, unused).cnx());
  w.put("cnx/sysfont.cnx", celGrid(128, 8, 8, 16, unused).cnx());
  sceneSheets(w);
  titleSheets(w);
  return w.ok;
}
