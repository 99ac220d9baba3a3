#include "fernel2/gfx/msq.h"

#include "engine/act.h"
#include "fernel2/gfx/gsqslot.h"
#include "platform/debug.h"

uint32_t msqInstant;
uint32_t msqKeySpeedUp = 1;

ActRecord* MSQcreate(int list, int slot, uint32_t label) {
  ActRecord* a = ACTcreate(MSQexec, list);
  if (!a) {
    plat::debugPrintf("MSQcreate : no free actor\n");
    return nullptr;
  }
  a->flags = MSQ_ACTOR;
  a->chr = 0;
  a->depth = 0;
  a->msg[0] = GSQgetLabel(slot, label);
  a->msg[1] = uint32_t(slot);
  return a;
}

void MSQexec(ActRecord*) {}
