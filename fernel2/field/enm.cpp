#include "fernel2/field/enm.h"

#include "engine/act.h"
#include "fernel2/gfx/gsqexec.h"

namespace {

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

void wheelExec(ActRecord* hub) {
  if (hub->pc) GSQstep(hub);
}

}  // namespace

ActRecord* ENMblockWheel() {
  ActRecord* hub = ACTcreate(wheelExec, 3);
  if (!hub) return nullptr;
  uint32_t* w = words(hub);
  hub->flags = 0, hub->chr = 0, hub->kind = 0;
  w[100] = 0, w[74] = 0, w[75] = 0;  // angle, speed, direction bit
  w[76] = 2;                          // speed mode
  w[131] = 0;                         // removal switch
  return hub;
}
