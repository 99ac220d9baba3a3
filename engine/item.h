#pragma once
// The 2D game's item record: 32 bytes, as the item data file "item.sq" holds its fixed
// items and the game variables hold the items carried. The game's item code reads and
// makes them (fernel2/field/itm.h) and the item writer writes them.
#include <cstdint>

struct ItemRecord {
  uint32_t code;      // 0
  uint16_t icon;      // 4
  uint8_t kind;       // 6  generated: class x 16 + type (fixed: bytes 6-7 the name entry)
  uint8_t prefix;     // 7
  uint8_t suffix;     // 8
  uint8_t flags;      // 9
  uint8_t attack;     // 10 attack or armour value
  uint8_t b11;        // 11
  uint16_t maxDur;    // 12
  uint16_t dur;       // 14
  uint16_t element;   // 16
  uint8_t wait;       // 18
  uint8_t b19;        // 19
  uint8_t ench[4];    // 20-23
  uint8_t elementCopy;  // 24
  uint8_t b25;        // 25
  uint16_t price;     // 26
  uint16_t value;     // 28
  uint16_t descEntry; // 30
};
static_assert(sizeof(ItemRecord) == 32);
