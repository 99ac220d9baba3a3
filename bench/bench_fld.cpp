// The archive lookup runs for every file a script loads, and a member read must cost
// about what reading its bytes from a file already open does: 400 members of an
// archive (64 bytes to 16 KB, the archive's folder spelt otherwise than the game asks
// for it) read by name through the archives, against reading the same bytes at the
// same places of one open file; at most 1.5 times its time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "engine/fld.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "tools/writers/fldwriter.h"

namespace {

constexpr int kMembers = 400;
constexpr size_t kLargest = 16 << 10;

// The archive "C:\Game\Dat\Pack.fld" open in slot 0, asked for as "dat\pack.fld" from
// C:\GAME; the members' names as the game asks for them and where their bytes lie.
// In slot 1 an archive of 2000 empty members "C:\seq\f0.sq" on.
struct Archives {
  plat::Sandbox sb;
  std::vector<std::string> names;
  std::vector<FldEntry> entries;
  std::string host = sb.driveC() + "/Game/Dat/Pack.fld";
  Archives() {
    std::vector<FldMember> members;
    uint32_t x = 11;
    for (int i = 0; i < kMembers; i++) {
      x = x * 1103515245u + 12345u;
      size_t size = 64 + (x >> 8) % (kLargest - 64);
      char name[16];
      std::snprintf(name, sizeof name, "m%03d.dat", i);
      members.push_back({name, std::vector<uint8_t>(size, uint8_t(i))});
      names.push_back(std::string("dat\\seq\\") + name);
    }
    std::vector<uint8_t> bytes;
    std::string err;
    if (!FLDpack("seq\\", members, bytes, &err) || !plat::writeHostFile(host, std::string(bytes.begin(), bytes.end())))
      std::fprintf(stderr, "cannot write the archive: %s\n", err.c_str());
    plat::setCurrentDir("C:\\GAME");
    FLDreset();
    if (FLDopenArchive("dat\\pack.fld", 0) != 1) std::fprintf(stderr, "cannot open the archive\n");
    std::vector<FldMember> many;
    for (int i = 0; i < 2000; i++) many.push_back({"f" + std::to_string(i) + ".sq", {}});
    std::vector<uint8_t> big;
    FLDpack("seq\\", many, big);
    plat::writeHostFile(sb.driveC() + "/big.fld", std::string(big.begin(), big.end()));
    if (FLDopenArchive("C:\\big.fld", 1) != 1) std::fprintf(stderr, "cannot open the large archive\n");
    const FldSlot* s = FLDslot(0);
    for (const std::string& n : names) {
      int index = 0;
      if (FLDfind(n.c_str(), &index, 0)) entries.push_back(s->directory[index]);
    }
  }
};
Archives& archives() {
  static Archives a;
  return a;
}

void BM_FldFind(benchmark::State& state) {
  archives();
  int i = 0;
  for (auto _ : state) {
    int index;
    std::string name = "C:\\seq\\f" + std::to_string(i++ % 2000) + ".sq";
    benchmark::DoNotOptimize(FLDfind(name.c_str(), &index, 1));
  }
}

void BM_FldReadMembers(benchmark::State& state) {
  Archives& a = archives();
  std::vector<uint8_t> buf(kLargest);
  for (auto _ : state) {
    for (const std::string& n : a.names) {
      uint32_t got = 0;
      if (!FLDreadFile(n.c_str(), buf.data(), buf.size(), &got)) state.SkipWithError("a member would not read");
    }
    benchmark::ClobberMemory();
  }
}

// The anchor: the same bytes from the archive file opened once.
void BM_ReadMembersFromOneOpenFile(benchmark::State& state) {
  Archives& a = archives();
  std::vector<uint8_t> buf(kLargest);
  plat::File* f = plat::fileOpen("C:\\Game\\Dat\\Pack.fld");
  if (!f || a.entries.size() != a.names.size()) state.SkipWithError("no archive");
  for (auto _ : state) {
    for (const FldEntry& e : a.entries) {
      size_t got = 0;
      if (!plat::fileSeek(f, e.offset) || !plat::fileRead(f, buf.data(), e.size, &got) || got != e.size)
        state.SkipWithError("a short read");
    }
    benchmark::ClobberMemory();
  }
  plat::fileClose(f);
}

}  // namespace

BENCHMARK(BM_FldFind);
BENCHMARK(BM_FldReadMembers);
BENCHMARK(BM_ReadMembersFromOneOpenFile);

int main(int argc, char** argv) {
  using benchkit::Want;
  static const benchkit::Ratio ratios[] = {
      {"BM_FldReadMembers", "BM_ReadMembersFromOneOpenFile", Want::AtMostTimes, 1.5},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
