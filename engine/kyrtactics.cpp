/*
 * Keeps the save-block addresses and side slots shared with the 3D game's tactical code, and hands
 * the clock reset to its registered function or logs.
 */
#include "engine/kyrtactics.h"

#include "engine/spc.h"
#include "platform/debug.h"

namespace kyr {

char appSaveFolder[260];
TacSaveBlocks tacSaveBlocks;
uint16_t tacSides[2];

uint8_t* TACoptions() { return tacSaveBlocks.options ? SPCpeek(tacSaveBlocks.options, TAC_OPTIONS_SIZE) : nullptr; }

namespace {
KyrTactics kyrT;
}

void KYRsetTactics(const KyrTactics& functions) { kyrT = functions; }

void APPresetClock() {
  if (kyrT.appResetClock)
    kyrT.appResetClock();
  else
    plat::debugOut("APPresetClock : no frame clock\n");
}

}  // namespace kyr
