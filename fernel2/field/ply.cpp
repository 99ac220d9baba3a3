#include "fernel2/field/ply.h"

#include "engine/act.h"

ActRecord* PLYfind() {
  int w = ACTwalkBegin(2);
  ActRecord* found = nullptr;
  while (void* r = ACTwalkNext(w)) {
    auto* a = static_cast<ActRecord*>(r);
    if ((a->kind & 0x0FFFFFFF) == 0x10100) {
      found = a;
      break;
    }
  }
  ACTwalkEnd(w);
  return found;
}
