#pragma once
// One character of a sheet: its rectangle and hotspot (six little-endian i32, also the
// layout of a ".cel" file, whose records end with one of zero x, y, width and height).
// The 2D game's graphics read them and the sheet writers write them.
#include <cstdint>

struct CelRecord {
  int32_t x, y, width, height, hotspotX, hotspotY;
};
static_assert(sizeof(CelRecord) == 24);
