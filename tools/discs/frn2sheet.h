#pragma once
// The stand-in pictures of Fernel2's discs and the folder they are written to: 8-bit
// pictures in one palette of the games' colours, packed as CNX GMP-200, with their
// ".cel" tables. The disc writers (frn2disc, fielddisc) share them.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/imgwriter.h"

// Colours of the pictures, as image indexes (the game adds the colour key, 10).
enum : uint8_t {
  FRN2_CLEAR = 0, FRN2_WHITE = 1, FRN2_DARK = 2, FRN2_GREY = 3, FRN2_GRASS = 4, FRN2_GRASS_DARK = 5,
  FRN2_ROCK = 6, FRN2_ROCK_TOP = 7, FRN2_ENEMY = 13,
  FRN2_HP_BAR = 211 - 10, FRN2_MP_BAR = 141 - 10,
  // The sample game's colours.
  FRN2_SKIN = 80, FRN2_HAIR, FRN2_ROBE, FRN2_ROBE_DARK, FRN2_WOOD, FRN2_WOOD_DARK, FRN2_GOLD, FRN2_WATER,
  FRN2_WATER_LIGHT, FRN2_LEAF, FRN2_LEAF_DARK, FRN2_TRUNK, FRN2_PATH, FRN2_PATH_DARK, FRN2_FLOWER_RED,
  FRN2_FLOWER_YELLOW, FRN2_PUMPKIN, FRN2_PUMPKIN_DARK, FRN2_STEM, FRN2_FROG, FRN2_FROG_DARK, FRN2_STONE,
  FRN2_STONE_DARK, FRN2_EYE_RED, FRN2_WISP, FRN2_WISP_CORE, FRN2_NAVY, FRN2_NAVY_LIGHT, FRN2_SKY, FRN2_SKY_DARK,
  FRN2_TITLE, FRN2_TITLE_SHADE, FRN2_POTION_RED, FRN2_POTION_BLUE, FRN2_STEEL, FRN2_HERO_TUNIC, FRN2_HERO_HAIR,
  FRN2_NIGHT, FRN2_DAWN, FRN2_SUN,
  // Light grey (palette entry 245) less these gives FRN2_NAVY and FRN2_GOLD.
  FRN2_MASK_PLATE, FRN2_MASK_GOLD,
  // A ramp of 64 colours from deep violet through blue to pale cyan (the tunnel's).
  FRN2_RAMP = 136,
};
constexpr uint8_t FRN2_FACING[4] = {8, 9, 11, 12};  // the player's colour by facing

struct Frn2Picture {
  IndexedImage img;
  Frn2Picture(int w, int h);
  void fill(int x, int y, int w, int h, uint8_t c);
  void frame(int x, int y, int w, int h, uint8_t c);
  // A filled ellipse in the box (x, y, w, h).
  void oval(int x, int y, int w, int h, uint8_t c);
  // Text (ASCII) in the platform's Gothic face, cell height h, centred on cx with its
  // top at y; false (nothing drawn) when no font can be made.
  bool text(int cx, int y, int h, const std::string& s, uint8_t c);
  // A digit 0-9 (10: a dash) of a 3 x 5 font, each dot 2 x 2 pixels.
  void digit(int x, int y, int d, uint8_t c);
  std::vector<uint8_t> cnx() const;
};

// n cels of w x h in rows of `across`, each a framed square of its own shade.
Frn2Picture FRN2celGrid(int n, int w, int h, int across, std::vector<CelRecord>& cels);
// Cels of the given sizes packed in rows of a 640-wide picture, each a framed block of
// its own shade, hotspot at its centre.
Frn2Picture FRN2shelf(const std::vector<std::pair<int, int>>& sizes, std::vector<CelRecord>& cels);

// Files below the game's folder; the first failure stops the rest and leaves its reason.
struct Frn2Files {
  std::string game;
  std::string* error;
  bool ok = true;
  void put(const std::string& path, const std::vector<uint8_t>& b);
  // "cnx\NAME" and its cel table "dat\CEL".
  void sheet(const std::string& name, const std::string& cel, const Frn2Picture& p, const std::vector<CelRecord>& cels);
  // A sheet of plain cels: effects, windows and the rest the discs do not draw themselves.
  // 256 of them: the enemies' shots and effects draw cels past 150 of some sheets.
  void plainSheet(const std::string& name, const std::string& cel);
  bool fail(const std::string& message);
};
