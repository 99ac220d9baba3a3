/*
 * Looks up the record for an enemy code in the script tables, copies it into the actor and
 * randomises four of its values. The accessors at the end work on the actor's copy, so they need a
 * successful load first.
 */
#include "fernel2/enemies/enmstat.h"

#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"

namespace {

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }
const uint8_t* bytes(const ActRecord* a) { return reinterpret_cast<const uint8_t*>(a); }
uint8_t* bytes(ActRecord* a) { return reinterpret_cast<uint8_t*>(a); }
constexpr int HP = 10, ATTACK = 12, DEFENCE = 13, GOLD = 16;  // bytes of the record

}  // namespace

uint32_t ENMstatsRecord(uint32_t code) {
  const int s = ENM_DATA_SLOT;
  uint16_t l2 = 0, l3 = 0;
  uint32_t t1 = GSQgetLabel(s, ENM_STATS_LABEL), t2 = 0, rec = 0, probe = 0;
  // Bits 8-15 of the code pick a label in the first table and bits 4-7 one in the second: 0x1420
  // reads byte offsets 40 and 4. The low four bits are ignored. The final read only checks that
  // the record's last word is readable.
  bool ok = t1 && GSQslotRead16(s, t1 + ((code >> 8) & 0xFF) * 2, &l2) && (t2 = GSQgetLabel(s, l2)) &&
            GSQslotRead16(s, t2 + ((code >> 4) & 15) * 2, &l3) && (rec = GSQgetLabel(s, l3)) &&
            GSQslotRead32(s, rec + ENM_STATS_BYTES - 4, &probe);
  if (!ok) {
    plat::debugPrintf("ENMloadStats : no enemy data for %08x\n", code);
    return 0;
  }
  return rec;
}

void ENMloadStats(ActRecord* a, uint32_t code) {
  uint32_t rec = ENMstatsRecord(code);
  if (!rec) return;
  uint32_t* w = words(a);
  for (int i = 0; i < 8; i++) GSQslotRead32(ENM_DATA_SLOT, rec + 4 * i, &w[ENM_WORD_STATS + i]);
  // Overwrites the copied last word, so this must follow the loop.
  w[ENM_WORD_STATS + 7] = rec + 28;
  uint8_t* st = bytes(a) + 4 * ENM_WORD_STATS;
  auto spread16 = [&](int at) {
    uint16_t v;
    std::memcpy(&v, st + at, 2);
    // A value of 100 with a roll of 50 becomes 103, as the division drops the remainder.
    v = uint16_t(v + UTLrand(v) / 16);
    std::memcpy(st + at, &v, 2);
  };
  auto spread8 = [&](int at) { st[at] = uint8_t(st[at] + UTLrand(st[at]) / 16); };
  // The call order decides which random number each value receives.
  spread16(HP), spread8(DEFENCE), spread8(ATTACK), spread16(GOLD);
}

// Subtracting as unsigned lets coordinates wrap without signed overflow, and the mask turns a
// bearing of -0x4000 into 0xC000.
uint32_t ENMangleTo(const Fixed16* p, const Fixed16* q) {
  // The angle maths' bearing of p - q, which in the 2D game's build is already
  // turned to the standard direction of q seen from p.
  return uint32_t(MTHbearing(int32_t(uint32_t(p[0]) - uint32_t(q[0])), int32_t(uint32_t(p[1]) - uint32_t(q[1])))) &
         0xFFFF;
}

uint16_t ENMhp(const ActRecord* a) {
  uint16_t v;
  std::memcpy(&v, bytes(a) + 4 * ENM_WORD_STATS + HP, 2);
  return v;
}
void ENMsetHp(ActRecord* a, uint16_t hp) { std::memcpy(bytes(a) + 4 * ENM_WORD_STATS + HP, &hp, 2); }
uint8_t ENMattack(const ActRecord* a) { return bytes(a)[4 * ENM_WORD_STATS + ATTACK]; }
uint8_t ENMdefence(const ActRecord* a) { return bytes(a)[4 * ENM_WORD_STATS + DEFENCE]; }
