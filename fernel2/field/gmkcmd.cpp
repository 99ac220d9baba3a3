/*
 * Fills eleven slots of the field command table; each index is the command's number, and entries
 * outside this set keep what they held.
 */
#include "fernel2/field/gmkcmd.h"

#include "fernel2/field/gmkhaz.h"
#include "fernel2/field/gmktrap.h"
#include "fernel2/field/gmkwind.h"

void GMKinstallCommands(GsqExecHandler* h) {
  h[57] = CMDspawnFlame;
  h[58] = CMDspawnGate;
  h[59] = CMDspawnPillar;
  h[64] = CMDspawnArrow;
  h[65] = CMDspawnSpikeFloor;
  h[66] = CMDspawnBoulder;
  h[67] = CMDspawnFallingDrop;
  h[68] = CMDspawnElementTrap;
  h[70] = CMDspawnVent;
  h[74] = CMDspawnWind;
  h[76] = CMDspawnFlameJet;
}
