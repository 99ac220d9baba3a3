#pragma once
// For the field objects' tests: the field commands' runtime (scripts assembled from
// text, a player) over a loaded 20 x 15 map of level 0 ground with a wall column of
// level 4 at cell x 10, no freeze, the field's draw areas and an actor walker.
#include <gtest/gtest.h>

#include <vector>

#include "engine/act.h"
#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/map.h"
#include "fernel2/field/obj.h"

namespace objtest {

constexpr Fixed16 PX = 0x10000;
using cmdtest::idle;

// Records of a list, in list order.
inline std::vector<ActRecord*> listed(int list) {
  std::vector<ActRecord*> out;
  int w = ACTwalkBegin(list);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) out.push_back(a);
  ACTwalkEnd(w);
  return out;
}

struct Objects : cmdtest::Field {
  Objects() {
    MapLayer l = fieldtest::flat(20, 15);
    for (int y = 0; y < 15; y++) l.cells[size_t(y) * 20 + 10] = MAPWcell(4);
    fieldtest::loadMap(sb, l);
    actFreezeMask = 0;
    mapGroundMode = 0;
  }
  ~Objects() override { actFreezeMask = 0; }
  // An actor of `list` with a box at (x, y, z) pixels.
  ActRecord* box(int list, int x, int y, int z, int hw, int hd, int h, uint32_t kind, ActExecFn exec = idle) {
    ActRecord* o = ACTcreate(exec, list);
    o->pos[0] = x * PX, o->pos[1] = y * PX, o->pos[2] = z * PX;
    o->size[0] = hw, o->size[1] = hd, o->size[2] = h;
    o->kind = kind;
    o->scaleX = o->scaleY = PX;
    return o;
  }
  // The linked actor of a script actor run from label 0 of `src` for `turns` frames in
  // list 5 (after list 3: a new object has not run yet); the script actor is then
  // deleted, as the next script loaded into its slot replaces its code.
  ActRecord* spawn(const std::string& src, int turns = 1) {
    ActRecord* r = run(src, turns, 5);
    auto* o = static_cast<ActRecord*>(ACTrecord(r->linked));
    ACTdelete(r);
    return o;
  }
  int count(int list, ActExecFn exec) {
    int n = 0;
    for (ActRecord* a : listed(list)) n += a->exec == SPCfuncId(exec);
    return n;
  }
};

}  // namespace objtest
