#pragma once
// A small disc on which Fernel2 reaches the field: the start-up files of frn2disc.h
// and, under Fernel2, stand-in sheets for every sheet the field set-ups load (the
// player's with 124 cels), "item.sq", "enemy.sq", a tileset, a map and an
// "initload.sq" that loads the map, places the player and makes the camera follow it.
#include <string>

struct FieldDiscOptions {
  // Text sources; empty ones take the built-in: the script (disctool sq asm form),
  // the map's height layer (disctool map build form; the tiles follow its heights) and
  // the items (disctool item build form).
  std::string script, map, items;
};
// The script, map and items the disc has without options.
extern const char* const FIELD_DEFAULT_SCRIPT;
extern const char* const FIELD_DEFAULT_ITEMS;
// The built-in 40 x 30 map: open ground with a few raised blocks, in the text form.
std::string FIELDdefaultMap();

// Writes the disc below the host folder dir; false with a message on failure.
bool FIELDwriteDisc(const std::string& dir, const FieldDiscOptions& options = {}, std::string* error = nullptr);
