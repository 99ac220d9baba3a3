// Unpacking a full-screen packed image or a large script image must stay far below
// one frame; the archive lookup runs for every file a script loads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/cnx.h"
#include "engine/fld.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "tools/cnxwriter.h"
#include "tools/fldwriter.h"

static void BM_CnxDecode(benchmark::State& state) {
  std::vector<uint8_t> image(640 * 480);
  uint32_t x = 1;
  for (size_t i = 0; i < image.size(); i++) {
    // The fixed seed and unsigned wraparound give the same bytes on every run, so timings stay
    // comparable.
    x = x * 1103515245 + 12345;
    // The left half of each row is a run of one value, the row number modulo 256 (row 300 gives
    // 44); the right half is noise from 0 to 15. The decoder thus meets both long repeats and data
    // with few of them.
    image[i] = (i % 640 < 320) ? uint8_t(i / 640) : uint8_t(x >> 28);
  }
  std::vector<uint8_t> packed = CNXencode(image.data(), image.size());
  std::vector<uint8_t> out(image.size());
  for (auto _ : state) {
    int ok = CNXdecode(out.data(), out.size(), packed.data(), packed.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_CnxDecode);

static void BM_FldFind(benchmark::State& state) {
  plat::Sandbox sb;
  std::vector<FldMember> members;
  // The members are empty because only the lookup by name is timed.
  for (int i = 0; i < 2000; i++) members.push_back({"f" + std::to_string(i) + ".sq", {}});
  std::vector<uint8_t> archive;
  FLDpack("seq\\", members, archive);
  plat::writeHostFile(sb.driveC() + "/big.fld", std::string(archive.begin(), archive.end()));
  FLDreset();
  FLDopenArchive("C:\\big.fld", 0);
  int i = 0;
  for (auto _ : state) {
    int index;
    // Building the name is inside the timed loop and counts towards the result; the index wraps
    // after f1999.sq.
    std::string name = "C:\\seq\\f" + std::to_string(i++ % 2000) + ".sq";
    benchmark::DoNotOptimize(FLDfind(name.c_str(), &index, 0));
  }
  FLDreset();
}
BENCHMARK(BM_FldFind);
