/*
 * Searches list 2 for the player, accepting restart kinds too, and ends the walk either way.
 */
#include "fernel2/field/plyrec.h"

#include "engine/act.h"

ActRecord* PLYfind() {
  int w = ACTwalkBegin(2);
  ActRecord* found = nullptr;
  while (void* r = ACTwalkNext(w)) {
    auto* a = static_cast<ActRecord*>(r);
    if ((a->kind & 0x0FFFFFFF) == PLY_KIND) {
      found = a;
      break;
    }
  }
  ACTwalkEnd(w);
  return found;
}
