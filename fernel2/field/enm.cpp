/*
 * Passes the field's three calls on to whatever functions were registered last. The table starts
 * out all null, and an entry that is null logs the call's name and gives null.
 */
#include "fernel2/field/enm.h"

#include "platform/debug.h"

namespace {
EnmFunctions enmFunctions;

ActRecord* unregistered(const char* name) {
  plat::debugPrintf("%s : no enemies registered\n", name);
  return nullptr;
}
}  // namespace

// Copies the whole table, so the caller's struct need not outlive the call.
void ENMsetFunctions(const EnmFunctions& functions) { enmFunctions = functions; }

ActRecord* ENMcallSpawn(int slot, const Fixed16* pos, int argument) {
  return enmFunctions.spawn ? enmFunctions.spawn(slot, pos, argument) : unregistered("ENMspawn");
}

ActRecord* ENMcallExplosion(const Fixed16* pos) {
  return enmFunctions.explosion ? enmFunctions.explosion(pos) : unregistered("ENMexplosion");
}

ActRecord* ENMcallBlockWheel() {
  return enmFunctions.blockWheel ? enmFunctions.blockWheel() : unregistered("ENMblockWheel");
}
