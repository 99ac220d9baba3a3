#include "fernel2/field/eff.h"

#include "engine/act.h"

void EFFexpire(ActRecord* a) {
  int32_t& timer = reinterpret_cast<int32_t*>(a)[EFF_TIMER];
  if (timer > 0) timer--;
  else ACTdelete(a);
}
