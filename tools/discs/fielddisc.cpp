#include "tools/discs/fielddisc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tools/discs/enmfield.h"
#include "tools/discs/frn2disc.h"
#include "tools/discs/frn2sheet.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/itemwriter.h"
#include "tools/writers/mapwriter.h"
#include "tools/writers/sqasm.h"

const char* const FIELD_MAP_LABELS = R"(label l0
.text "map\\field0.map"
label l1
.text "map\\field1.map"
label none
.text ""
label ts
.text "fieldts"
)";

const std::string FIELD_DEFAULT_SCRIPT = std::string(R"(; the field's first script: the map, the player on it, the camera following
label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 5 15 0 1
camera 0 0 0 0
label idle
wait 60
goto idle
)") + FIELD_MAP_LABELS;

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

// The status gauge's sheet: the composed gauge (cel 0) where the gauge frame (cel 3
// or the warning one, 4) is put and the bars filled; the slot frames (cels 1, 2).
void gaugeSheet(Frn2Files& w) {
  Frn2Picture p(256, 256);
  std::vector<CelRecord> cels = {{0, 64, 56, 192, 0, 0},   {64, 0, 48, 48, 0, 0},     {112, 0, 48, 48, 0, 0},
                                 {128, 64, 56, 192, 0, 0}, {192, 64, 56, 192, 0, 0}};
  for (int k = 0; k < 2; k++) {
    uint8_t c = k ? uint8_t(FRN2_HP_BAR) : uint8_t(FRN2_WHITE);
    int x = 128 + 64 * k;
    p.frame(x + 17, 64 + 35, 16, 154, c);  // around the HP bar (x 19, up to 148 high)
    p.frame(x + 38, 64 + 60, 12, 129, c);  // around the MP bar (x 40, up to 123 high)
    p.frame(64 + 48 * k, 0, 48, 48, c);
    p.frame(65 + 48 * k, 1, 46, 46, FRN2_GREY);
  }
  w.sheet("hp_bar.cnx", "hp_bar.cel", p, cels);
}

// The ring icons: 128 item icons of 16 x 16 (hotspot at the centre), then the digits
// 0-9 and a dash (cels 0x80-0x8A), 8 x 12.
void iconSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(256, 160);
  for (int i = 0; i < 128; i++) {
    int x = (i % 16) * 16, y = (i / 16) * 16;
    cels.push_back({x, y, 16, 16, 8, 8});
    p.fill(x + 2, y + 2, 12, 12, uint8_t(16 + i % 64));
    p.frame(x + 1, y + 1, 14, 14, FRN2_WHITE);
  }
  for (int d = 0; d <= 10; d++) {
    int x = d * 8, y = 128;
    cels.push_back({x, y, 8, 12, 0, 0});
    p.digit(x + 1, y + 1, d, FRN2_WHITE);
  }
  w.sheet("ringicon.cnx", "ricon.cel", p, cels);
}

// The player: 31 animations by 4 facings, cel animation x 4 + facing, each a figure
// of its facing's colour with its face toward the facing.
void playerSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(32 * 16, 48 * 8);
  for (int i = 0; i < 124; i++) {
    int x = (i % 16) * 32, y = (i / 16) * 48, facing = i % 4, anim = i / 4;
    cels.push_back({x, y, 32, 48, 16, 44});
    p.fill(x + 8, y + 8, 16, 36, FRN2_FACING[facing]);
    p.fill(x + 10, y + 2, 12, 10, FRN2_ROCK_TOP);
    static const int kFace[4][2] = {{14, 2}, {19, 6}, {14, 8}, {9, 6}};
    p.fill(x + kFace[facing][0], y + kFace[facing][1], 4, 3, FRN2_DARK);
    p.fill(x + 10 + (anim % 3) * 4, y + 44, 4, 4, FRN2_DARK);  // the feet step with the animation
  }
  w.sheet("p_zabu.cnx", "p_zabu.cel", p, cels);
}

// The enemies' sheet: 64 cels of 32 x 32 (within a spawn slot's 65), hotspot at the
// centre, each a purple block with its number in white.
void enemySheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(8 * 32, 8 * 32);
  for (int i = 0; i < 64; i++) {
    int x = (i % 8) * 32, y = (i / 8) * 32;
    cels.push_back({x, y, 32, 32, 16, 16});
    p.fill(x + 2, y + 2, 28, 28, FRN2_ENEMY);
    p.frame(x + 1, y + 1, 30, 30, FRN2_WHITE);
    p.digit(x + 8, y + 11, i / 10, FRN2_WHITE);
    p.digit(x + 17, y + 11, i % 10, FRN2_WHITE);
  }
  w.sheet("enemy.cnx", "enemy.cel", p, cels);
}

// The tileset: 32 tiles of 32 x 32 in the grid the map loader makes (16 a row):
// grass in two shades (0, 1) and rock by height (2 + 2 x level, 3 + 2 x level).
void tileset(Frn2Files& w) {
  Frn2Picture p(512, 64);
  for (int t = 0; t < 32; t++) {
    int x = (t % 16) * 32, y = (t / 16) * 32;
    bool rock = t >= 2;
    p.fill(x, y, 32, 32, rock ? FRN2_ROCK : (t ? FRN2_GRASS_DARK : FRN2_GRASS));
    if (rock) p.fill(x, y, 32, 8 + 2 * (t / 2), FRN2_ROCK_TOP);
    p.frame(x, y, 32, 32, rock ? FRN2_DARK : FRN2_GRASS_DARK);
  }
  w.put("cnx/fieldts.cnx", p.cnx());
  w.put("dat/fieldts.cel", CELwrite({}));
  Frn2Picture high(32, 16);
  high.fill(0, 0, 32, 16, FRN2_GREY);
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
void sceneSheets(Frn2Files& w) {
  std::vector<CelRecord> unused;
  w.put("cnx/intro.cnx", FRN2celGrid(1, 1200, 1200, 1, unused).cnx());
  static const int kPrologue[7][2] = {{432, 256}, {528, 256}, {608, 192}, {496, 160},
                                      {608, 160}, {544, 64},  {400, 64}};
  for (int i = 0; i < 7; i++)
    w.put("cnx/pro" + std::to_string(i + 1) + ".cnx", FRN2celGrid(1, kPrologue[i][0], kPrologue[i][1], 1, unused).cnx());
  w.put("cnx/defpal0f.cnx", FRN2celGrid(256, 16, 16, 16, unused).cnx());
  std::vector<CelRecord> pictures, texts;
  Frn2Picture p = FRN2celGrid(7, 480, 240, 1, pictures);
  w.sheet("endall.cnx", "endall.cel", p, pictures);
  Frn2Picture t = FRN2celGrid(0x13, 256, 32, 2, texts);
  w.sheet("staff.cnx", "staff.cel", t, texts);
  w.put("cnx/staff2.cnx", FRN2celGrid(2, 64, 32, 2, unused).cnx());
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
  Frn2Files w{dir + "/Fernel2", error};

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
                                          {"magic.cnx", "magic.cel"},      {"info.cnx", "info.cel"},
                                          {"particle.cnx", "particle.cel"}, {"gameover.cnx", "gameover.cel"}};
  for (const auto& s : kPlain) w.plainSheet(s[0], s[1]);
  gaugeSheet(w);
  iconSheet(w);
  playerSheet(w);
  tileset(w);
  enemySheet(w);
  std::vector<CelRecord> unused;
  w.put("cnx/telop.cnx", FRN2celGrid(4, 256, 40, 1, unused).cnx());
  sceneSheets(w);
  return w.ok;
}
