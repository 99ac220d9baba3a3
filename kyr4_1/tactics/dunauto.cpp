#include "kyr4_1/tactics/dunauto.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/dunpath.h"

namespace kyr::dun {

AutomapState dunAutomap;

uint8_t* DUNexploredBits() {
  if (dunCurrentMap < 0 || dunCurrentMap >= 64 || !tacSaveBlocks.automap) return nullptr;
  return SPCpeek(tacSaveBlocks.automap + uint32_t(dunCurrentMap) * 16, 16);
}

void DUNsetExplored(int room) {
  uint8_t* bits = DUNexploredBits();
  if (bits && room >= 0 && room < kRooms) bits[room >> 3] |= uint8_t(1 << (room & 7));
}

void DUNrequestAutomapUpdate() {
  if (dunAutomap.update == 0) dunAutomap.update = 1;
}

void DUNautomapCentre(int32_t c[3]) { c[0] = c[1] = c[2] = 0; }
int DUNbuildAutomap(int) { return 0; }
int DUNfadeAutomap(int) { return 0; }
void DUNsetAutomapWindow(const int16_t window[6]) { std::memcpy(dunAutomap.window, window, 12); }
void DUNselectAutomapWindow(int, int) {}
void DUNautomapOverflow() {}
void DUNcmdAutomap(ActTask* task) { GSQfault(task, "DUNcmdAutomap"); }

void DUNresetAutomap() {
  std::memset(&dunAutomap, 0, sizeof dunAutomap);
  dunAutomap.slot = -1;
}

}  // namespace kyr::dun
