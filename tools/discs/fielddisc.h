#pragma once
// A small disc on which Fernel2 reaches the field: the start-up files of frn2disc.h
// and, under Fernel2, stand-in sheets for every sheet the field set-ups load (the
// player's with 124 cels), "item.sq", "enemy.sq", a tileset, a map and an
// "initload.sq" that loads the map, places the player and makes the camera follow it.
// With an enemy, the script also fills spawn slot 0 and spawns it near the player.
#include <cstdint>
#include <string>

struct FieldDiscOptions {
  // Text sources; empty ones take the built-in: the script (disctool sq asm form),
  // the map's height layer (disctool map build form; the tiles follow its heights) and
  // the items (disctool item build form).
  std::string script, map, items;
  // An enemy on the field: its code (0x0000 a Hopper, 0x0200 a Thumper; negative: none).
  // The built-in script then fills spawn slot 0 with it and the sheet "enemy" and spawns
  // it at tile (enemyX, enemyY) with the argument; a script of its own may do the same.
  int32_t enemy = -1;
  int enemyX = 8, enemyY = 15, enemyArg = 0;
};
// The enemy statistics of the disc's "enemy.sq", alike for every code (a sword of
// attack 30 fells one in a blow).
constexpr uint16_t FIELD_ENEMY_HP = 10, FIELD_ENEMY_GOLD = 5, FIELD_ENEMY_EXP = 3;
constexpr uint8_t FIELD_ENEMY_ATTACK = 8, FIELD_ENEMY_DEFENCE = 4;
// The script, map and items the disc has without options.
extern const std::string FIELD_DEFAULT_SCRIPT;
extern const char* const FIELD_DEFAULT_ITEMS;
// The labels of the map's texts that both scripts load the map with (l0, l1, none, ts).
extern const char* const FIELD_MAP_LABELS;
// The built-in script with the options' enemy spawned after the camera is set.
std::string FIELDenemyScript(const FieldDiscOptions& options);
// The built-in 40 x 30 map: open ground with a few raised blocks, in the text form.
std::string FIELDdefaultMap();

// Writes the disc below the host folder dir; false with a message on failure.
bool FIELDwriteDisc(const std::string& dir, const FieldDiscOptions& options = {}, std::string* error = nullptr);
