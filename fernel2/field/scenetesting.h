#pragma once
// For the scenes' tests: the screens' runtime, the word at a byte offset of a record
// and the last live actor of an exec function (and a picture).
#include "fernel2/field/uitesting.h"
#include "fernel2/gfx/bltcube.h"

namespace scenetest {

struct Scene : uitest::Screens {
  ~Scene() override { bltPollCube(1); }
  static int32_t& at(ActRecord* a, int byteOffset) { return reinterpret_cast<int32_t*>(a)[byteOffset / 4]; }
  static ActRecord* find(uint32_t exec, ChrNo chr = ~0u) {
    ActRecord* found = nullptr;
    uitest::eachActor([&](ActRecord* r) {
      if (r->exec == exec && (chr == ~0u || r->chr == chr)) found = r;
    });
    return found;
  }
};

}  // namespace scenetest
