#include "fernel2/enemies/enmblinker.h"

#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmblob.h"
#include "fernel2/enemies/enmbrawler.h"
#include "fernel2/enemies/enmcaster.h"
#include "fernel2/enemies/enmcharger.h"
#include "fernel2/enemies/enmcrawler.h"
#include "fernel2/enemies/enmdeku.h"
#include "fernel2/enemies/enmdekuarmed.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmdropper.h"
#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmleaper.h"
#include "fernel2/enemies/enmserpent.h"
#include "fernel2/enemies/enmslasher.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/enemies/enmthumper.h"
#include "fernel2/enemies/enmwheel.h"
#include "fernel2/enemies/enmwisp.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"
#include "platform/debug.h"

namespace {

// One entry of the dispatch table: the family, the variants it takes (bit v for
// variant v << 4; 0xF for any) and the operation, null while the species is not in
// the game (it then spawns nothing, like an undefined code).
struct SpawnEntry {
  uint32_t family;
  uint32_t variants;
  EnmSpawnFn spawn;
};
constexpr uint32_t ANY = 0xFFFF;

const SpawnEntry SPAWNS[] = {
    {0x00, 0x3, ENMhopperSpawn},       // Hopper, spitter
    {0x00, 0x4, ENMhopperEaterSpawn},  // Hopper, eater
    {0x00, 0x8, ENMhopperBombSpawn},   // Hopper, bomber
    {0x01, ANY, ENMdropperSpawn},  // Dropper
    {0x02, ANY, ENMthumperSpawn},  // Thumper
    {0x03, 0x3, ENMslasherSpawn},  // Slasher
    {0x03, 0x4, ENMdasherSpawn},   // Slasher, dasher
    {0x04, 0x1, ENMwispSpawn},   // Wisp
    {0x04, 0x6, ENMwisp2Spawn},  // Wisp, second kind
    {0x05, 0x7, ENMbrawlerSpawn},   // Brawler
    {0x05, 0x8, ENMbrawler2Spawn},  // Brawler, spitting
    {0x06, ANY, ENMblinkerSpawn},  // Blinker
    {0x07, ANY, ENMcrawlerSpawn},  // WallCrawler
    {0x10, 0x1, ENMdekuSpawn},   // Deku
    {0x10, 0x2, ENMdekuHoverSpawn},   // Deku, hovering
    {0x10, 0x4, ENMdekuArmedSpawn},   // Deku, armed
    {0x11, ANY, ENMcasterSpawn},   // Caster
    {0x12, 0x1, ENMleaperSpawn},     // Leaper
    {0x12, 0x2, ENMbigLeaperSpawn},  // Leaper, large
    {0x14, ANY, ENMspinnerSpawn},   // Spinner
    {0x15, ANY, ENMserpentSpawn},   // Serpent
    {0x16, ANY, ENMchargerSpawn},   // Charger
};
constexpr uint32_t BLOB_FAMILY = 0x13;
// The SplitBlob's three sizes, by argument.
const EnmSpawnFn BLOBS[3] = {ENMblobLargeSpawn, ENMblobMediumSpawn, ENMblobSmallSpawn};

EnmSpawnFn spawnOp(uint32_t code, int argument) {
  uint32_t family = (code >> 8) & 0xFFFFFF, low = code & 0xFF;
  // The variant is one of 0x00, 0x10, 0x20, 0x30 exactly.
  if ((low & 0xF) != 0 || low > 0x30) return nullptr;
  if (family == BLOB_FAMILY) return argument >= 0 && argument < 3 ? BLOBS[argument] : nullptr;
  for (const SpawnEntry& e : SPAWNS)
    if (e.family == family && (e.variants >> (low >> 4) & 1)) return e.spawn;
  return nullptr;
}

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }
const uint8_t* bytes(const ActRecord* a) { return reinterpret_cast<const uint8_t*>(a); }
uint8_t* bytes(ActRecord* a) { return reinterpret_cast<uint8_t*>(a); }
constexpr int HP = 10, ATTACK = 12, DEFENCE = 13, GOLD = 16;  // bytes of the record

}  // namespace

uint32_t ENMstatsRecord(uint32_t code) {
  const int s = ENM_DATA_SLOT;
  uint16_t l2 = 0, l3 = 0;
  uint32_t t1 = GSQgetLabel(s, ENM_STATS_LABEL), t2 = 0, rec = 0, probe = 0;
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
  w[ENM_WORD_STATS + 7] = rec + 28;
  uint8_t* st = bytes(a) + 4 * ENM_WORD_STATS;
  auto spread16 = [&](int at) {
    uint16_t v;
    std::memcpy(&v, st + at, 2);
    v = uint16_t(v + UTLrand(v) / 16);
    std::memcpy(st + at, &v, 2);
  };
  auto spread8 = [&](int at) { st[at] = uint8_t(st[at] + UTLrand(st[at]) / 16); };
  spread16(HP), spread8(DEFENCE), spread8(ATTACK), spread16(GOLD);
}

uint32_t ENMangleTo(const Fixed16* p, const Fixed16* q) {
  // The angle maths' bearing of p - q, which in the 2D game's build is already
  // turned to the standard direction of q seen from p.
  return uint32_t(MTHbearing(int32_t(uint32_t(p[0]) - uint32_t(q[0])), int32_t(uint32_t(p[1]) - uint32_t(q[1])))) &
         0xFFFF;
}

namespace {
ActRecord* spawn(int slot, const Fixed16* pos, int argument) {
  if (slot < 0 || slot > 7) return nullptr;
  uint32_t code = mapSpawnSlots[slot];
  EnmSpawnFn op = spawnOp(code, argument);
  if (!op) return nullptr;
  uint32_t statsCode = ((code >> 8) & 0xFFFFFF) == BLOB_FAMILY ? 0x1300 | uint32_t(argument) << 4 : code;
  if (!ENMstatsRecord(statsCode)) return nullptr;
  Fixed16 at[3] = {pos[0], pos[1], pos[2]};
  ActRecord* a = op(at, ((code >> 8) & 0xFFFFFF) == BLOB_FAMILY ? 0 : argument);
  if (!a) return nullptr;
  a->chr = ChrNo(uint32_t(slot + 20) << 16);
  ENMloadStats(a, statsCode);
  a->kind = (a->kind & 0xF0000000) | a->stats[0];
  words(a)[ENM_WORD_SLOT] = uint32_t(slot);
  gsqGame.vars[GV_ENM_LIVE]++;
  gsqGame.vars[GV_ENM_SLOT_LIVE + slot]++;
  return a;
}
}  // namespace

void ENMinstall() { ENMsetFunctions({ENMspawn, ENMexplosion, ENMblockWheel}); }

ActRecord* ENMspawn(int slot, const Fixed16* pos, int argument) {
  return UTLtrace("ENMspawn", spawn(slot, pos, argument), {slot, argument});
}

uint16_t ENMhp(const ActRecord* a) {
  uint16_t v;
  std::memcpy(&v, bytes(a) + 4 * ENM_WORD_STATS + HP, 2);
  return v;
}
void ENMsetHp(ActRecord* a, uint16_t hp) { std::memcpy(bytes(a) + 4 * ENM_WORD_STATS + HP, &hp, 2); }
uint8_t ENMattack(const ActRecord* a) { return bytes(a)[4 * ENM_WORD_STATS + ATTACK]; }
uint8_t ENMdefence(const ActRecord* a) { return bytes(a)[4 * ENM_WORD_STATS + DEFENCE]; }
