// The interpreter runs every script task every logic frame: one table lookup per
// instruction, no allocation. A frame of 32 ms must hold a few hundred tasks running
// their expression and flow words; the task pool's create/delete stays constant time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/gsq.h"
#include "engine/bld.h"
#include "engine/ovl.h"
#include "platform/testing.h"
#include "tools/writers/gsqasm.h"

static void BM_GsqExpressions(benchmark::State& state) {
  plat::Sandbox sb;
  SPCreset();
  BLDselect(BLD_KYR4_1, BLD_ACTORS);
  ACTinit();
  OVLinit(ovlBankTable);
  GSQinstallEngineGroups();
  // A loop of 1000 turns of arithmetic, comparison and a table lookup, then a yield.
  GsqAsm a;
  uint32_t table = SPCalloc(1024, "table");
  a.entry("s").label("s").op(2, 0x40, 1, 0);
  a.label("loop").op(4, 0x41, 1, 0).word(1).op(4, 0x43, 2, 0).word(3).op(12, 0x50 | 0x41, 3, 1).word(table);
  a.op(7, 0x4B, 1, 0).word(1000).addr("loop").op(0x10, 11).jump(0x10, 17, "s");
  std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
  std::memcpy(SPCptr(ovlBankTable[1].committed, uint32_t(img.size())), img.data(), img.size());
  ActTask* t = ACTcreate(&GSQrun, 0);
  t->ip = ovlBankTable[1].committed + a.offsetOf("s");
  for (auto _ : state) GSQrun(t);
  state.SetItemsProcessed(int64_t(state.iterations()) * 4 * 1000);
  GSQfreeBanks();
  SPCreset();
}
BENCHMARK(BM_GsqExpressions);

static void BM_ActCreateDelete(benchmark::State& state) {
  plat::Sandbox sb;
  SPCreset();
  BLDselect(BLD_KYR4_1, BLD_ACTORS);
  ACTinit();
  for (auto _ : state) {
    ActTask* t = ACTcreate(nullptr, 3);
    ACTdelete(t);
  }
  SPCreset();
}
BENCHMARK(BM_ActCreateDelete);
