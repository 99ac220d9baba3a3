/*
 * Keeps one SvrTask for each pool record in a parallel array, found by record index, and draws
 * random numbers that start from a 16-bit seed.
 */
#include "saver/svrtask.h"

#include "engine/bld.h"
#include "engine/mth.h"

SvrSettings svrSettings;
plat::WinRect svrClient{0, 0, 0, 0};
int svrScreenW = 0, svrScreenH = 0;
plat::GdiDc* svrBack = nullptr;
plat::GdiDc* svrPanel = nullptr;

namespace {
SvrTask gTasks[kSvrPool];
}  // namespace

SvrTask& SVRtask(TaskRecord* r) {
  int i = TSKindex(r);
  // A negative index falls back to entry 0.
  return gTasks[i < 0 ? 0 : i];
}

void SVRconfigureTasks() { TSKconfigure({kSvrPool, 2, 0, nullptr, nullptr}); }

void SVRsetSeed(uint32_t value) {
  BLDselect(BLD_SAVER);
  mthSeed = value & 0xFFFF;
}

uint32_t SVRrand(int32_t n) { return MTHrand(n > 0 ? uint32_t(n) : 0); }
