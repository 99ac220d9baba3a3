#pragma once
// The fixture of the enemy tests: the 2D script runtime with an "enemy.sq" made in
// code in data slot 4.
#include <cstring>
#include <functional>

#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"

namespace enmtest {

constexpr Fixed16 PX = 0x10000;
constexpr int FAMILIES = 0x17;

// One 32-byte statistics record.
struct Stats {
  uint32_t kindBits = 0x50000;
  uint8_t dropRate = 0;
  uint16_t hp = 10;
  uint8_t attack = 8, defence = 4;
  uint16_t gold = 0, exp = 0;
};

// The enemy data file: label 1 the family table, label 2 + f family f's variant table,
// label 2 + FAMILIES + 4f + v the record of family f, variant index v.
inline sqtest::Bytes enemyData(const std::function<Stats(int f, int v)>& stats) {
  const int labels = 2 + FAMILIES + 4 * FAMILIES;
  sqtest::Bytes b(size_t(4 * labels), 0);
  auto at = [&](int label) {
    uint32_t off = uint32_t(b.size());
    std::memcpy(&b[size_t(4 * label)], &off, 4);
  };
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  at(1);
  for (int f = 0; f < FAMILIES; f++) u16(uint32_t(2 + f));
  for (int f = 0; f < FAMILIES; f++) {
    at(2 + f);
    for (int v = 0; v < 4; v++) u16(uint32_t(2 + FAMILIES + 4 * f + v));
  }
  for (int f = 0; f < FAMILIES; f++)
    for (int v = 0; v < 4; v++) {
      at(2 + FAMILIES + 4 * f + v);
      Stats s = stats(f, v);
      uint8_t r[32] = {};
      std::memcpy(r, &s.kindBits, 4);
      r[8] = s.dropRate;
      std::memcpy(r + 10, &s.hp, 2);
      r[12] = s.attack, r[13] = s.defence;
      std::memcpy(r + 16, &s.gold, 2);
      std::memcpy(r + 18, &s.exp, 2);
      r[20] = uint8_t(f), r[21] = uint8_t(v);  // marks the record
      b.insert(b.end(), r, r + 32);
    }
  return b;
}

struct Enemies : sqtest::Scripts {
  Enemies() {
    for (auto& s : mapSpawnSlots) s = 0xFFFFFFFF;
    load([](int, int) { return Stats{}; });
  }
  void load(const std::function<Stats(int, int)>& stats) {
    sqtest::Bytes b = enemyData(stats);
    GSQsetSlotData(ENM_DATA_SLOT, "enemy.sq", b.data(), uint32_t(b.size()));
  }
};

}  // namespace enmtest
