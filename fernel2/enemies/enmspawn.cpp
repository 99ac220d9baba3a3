#include "fernel2/enemies/enmspawn.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/enemies/enmblinker.h"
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
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/enemies/enmthumper.h"
#include "fernel2/enemies/enmwheel.h"
#include "fernel2/enemies/enmwisp.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/utltrace.h"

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
