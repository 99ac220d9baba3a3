// The archive lookup runs for every file a script loads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/fld.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "tools/writers/fldwriter.h"

static void BM_FldFind(benchmark::State& state) {
  plat::Sandbox sb;
  std::vector<FldMember> members;
  for (int i = 0; i < 2000; i++) members.push_back({"f" + std::to_string(i) + ".sq", {}});
  std::vector<uint8_t> archive;
  FLDpack("seq\\", members, archive);
  plat::writeHostFile(sb.driveC() + "/big.fld", std::string(archive.begin(), archive.end()));
  FLDreset();
  FLDopenArchive("C:\\big.fld", 0);
  int i = 0;
  for (auto _ : state) {
    int index;
    std::string name = "C:\\seq\\f" + std::to_string(i++ % 2000) + ".sq";
    benchmark::DoNotOptimize(FLDfind(name.c_str(), &index, 0));
  }
  FLDreset();
}
BENCHMARK(BM_FldFind);
