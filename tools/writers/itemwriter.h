#pragma once
// Builds the item data file "item.sq": its table of entry offsets, the tables of
// entries 1-7 and the records they name (fixed-item images, equipment bases,
// prefixes and suffixes, names), from a description in code or in text.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/item.h"

struct ItemSqBase {
  uint8_t attack = 0, wait = 0, ench = 0;  // attack: also the armour value of class 5
  uint16_t maxDur = 0, value = 0;
  std::string name, desc;  // desc: the description's text, none when empty
};
struct ItemSqAffix {
  uint8_t ench = 0;
  uint16_t value = 0;
  std::string name, desc;
};
struct ItemSqSpec {
  // Fixed items by code (category << 8 | index); a name given is stored and named by
  // bytes 6-7.
  std::map<uint32_t, ItemRecord> fixed;
  std::map<uint32_t, std::string> fixedNames, fixedDescs;
  std::map<uint32_t, ItemSqBase> bases;      // key class << 4 | type
  std::map<uint32_t, ItemSqAffix> prefixes;  // key number << 3 | level
  std::map<uint32_t, ItemSqAffix> suffixes;
  // The roll tables: loot-level thresholds of entry 5 by index (those not given are
  // 0xFFFF), rejection values of entry 6 (0 when not given) and per class the masks of
  // allowed prefix and suffix numbers (entry 7, 0 when not given).
  std::map<uint32_t, uint16_t> unlocks, rejects;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> masks;
};

std::vector<uint8_t> ITMWbuild(const ItemSqSpec& spec);
// Lines of "fixed CODE", "base CLASS TYPE", "prefix N LEVEL" or "suffix N LEVEL" and
// then KEY=VALUE words (icon flags attack wait ench maxdur dur value element name desc);
// "unlock INDEX VALUE", "reject INDEX VALUE" and "mask CLASS PREFIXES SUFFIXES" for the
// roll tables; '#' starts a comment.
bool ITMWparse(const std::string& text, ItemSqSpec& spec, std::string* error);
