#pragma once
// The item model: the 32-byte item records kept in the game variables, their codes,
// and decoding a code into a record from the item data file "item.sq" (data slot 3).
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

constexpr int ITM_DATA_SLOT = 3;
constexpr int ITM_AREA = 1024;   // game variable of record 0 of the item area
constexpr int ITM_RECORDS = 80;

// Record i of the item area (0-79) in the game variables.
ItemRecord* ITMrecord(int i);

// Fills out from the code; a look-up that leaves "item.sq" writes "Item Code Error.\n"
// and leaves the record as far as it was built. 0.
int ITMdecode(uint32_t code, ItemRecord* out);
// Applies the record's enchantment bytes to the record itself. 0.
int ITMenchant(ItemRecord* rec);
