#pragma once
// A battle for the formula tests: a small data image loaded as at start-up and the
// combatant slots filled by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/btl.h"
#include "platform/testing.h"
#include "tools/discs/tacdump.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/tacwriter.h"

namespace kyr::tac {

struct BattleTest : ::testing::Test {
  plat::Sandbox sb;
  explicit BattleTest(const char* data) {
    SPCreset();
    std::vector<uint8_t> image;
    std::string err;
    EXPECT_TRUE(TACbuildImage(data, image, &err)) << err;
    EXPECT_TRUE(TACloadImage(image, &err)) << err;
    BTLclearSlots();
    mthSeed = 1;
  }
  ~BattleTest() override {
    BTLclearSlots();
    GSQfreeBanks();
    CRPforgetTables();
    kyr::tacSaveBlocks = kyr::TacSaveBlocks{};
    SPCreset();
  }
  // A combatant of 1000 hit points with every battle stat 100 in the slot.
  Combatant* put(int slot) {
    Combatant* c = CRPcombatant(slot);
    std::memset(c, 0, sizeof(Combatant));
    c->kind = slot < 4 ? 1 : 2;
    c->id = uint8_t(slot < 4 ? slot + 1 : 20 + slot);
    c->hp = 1000;
    c->maxHp = 1000;
    for (int i = 0; i < CRP_STATS; i++) c->stats[i] = c->battleStats[i] = 100;
    c->target = BTL_NONE;
    btlCombatants[slot] = c;
    BTLrefreshStatus(slot);
    return c;
  }
  // Assembles the text form into bank 1 (FSQ at the bank's address); the bank address.
  uint32_t assemble(GsqAsm& a, const std::string& src) {
    std::string err;
    EXPECT_TRUE(GSQassemble(src, a, &err)) << err;
    uint32_t base = ovlBankTable[1].committed;
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, base);
    std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
    return base;
  }
  static void setMorale(int m) { CRPcorps()->morale = int16_t(m); }
  // The draws MTHrand would give from the current seed, the seed left as it was.
  static std::vector<uint32_t> draws(std::initializer_list<uint32_t> ns) {
    uint32_t seed = mthSeed;
    std::vector<uint32_t> out;
    for (uint32_t n : ns) out.push_back(MTHrand(n));
    mthSeed = seed;
    return out;
  }
};

}  // namespace kyr::tac
