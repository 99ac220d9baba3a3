// Unpacking a full-screen image or a megabyte of script image must cost a small part
// of a frame: the games' CNX and the menu's .gcs decoders against zlib's inflate of
// the same bytes (packed at level 6), each at least twice its throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/benchkit.h"
#include "engine/cnx.h"
#include "services/gcs.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gcswriter.h"

namespace {

enum Data { kPicture, kScript };
const std::vector<uint8_t>& data(int which) {
  static const std::vector<uint8_t> picture = benchkit::picture(), script = benchkit::scriptImage();
  return which == kPicture ? picture : script;
}

void BM_Inflate(benchmark::State& state) {
  const std::vector<uint8_t>& raw = data(int(state.range(0)));
  std::vector<uint8_t> packed = benchkit::deflate6(raw), out(raw.size());
  for (auto _ : state) benchmark::DoNotOptimize(benchkit::inflateInto(out, packed));
  if (out != raw) state.SkipWithError("inflate differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

// Packs the data with a writer once, then times its decoder.
template <typename Pack, typename Unpack>
void decodeBench(benchmark::State& state, Pack pack, Unpack unpack) {
  const std::vector<uint8_t>& raw = data(int(state.range(0)));
  std::vector<uint8_t> packed = pack(raw.data(), raw.size()), out(raw.size());
  for (auto _ : state) benchmark::DoNotOptimize(unpack(out.data(), out.size(), packed.data(), packed.size()));
  if (out != raw) state.SkipWithError("decoded data differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
}

void BM_CnxDecode(benchmark::State& state) {
  decodeBench(state, [](const uint8_t* d, size_t n) { return CNXencode(d, n); }, CNXdecode);
}

void BM_GcsDecode(benchmark::State& state) { decodeBench(state, GCSencode, SYSdecodeGcs); }

}  // namespace

BENCHMARK(BM_Inflate)->Arg(kPicture)->Arg(kScript);
BENCHMARK(BM_CnxDecode)->Arg(kPicture)->Arg(kScript);
BENCHMARK(BM_GcsDecode)->Arg(kPicture)->Arg(kScript);

int main(int argc, char** argv) {
  using benchkit::Want;
  static const benchkit::Ratio ratios[] = {
      {"BM_CnxDecode/0", "BM_Inflate/0", Want::AtLeastSpeed, 2},
      {"BM_CnxDecode/1", "BM_Inflate/1", Want::AtLeastSpeed, 2},
      {"BM_GcsDecode/0", "BM_Inflate/0", Want::AtLeastSpeed, 2},
      {"BM_GcsDecode/1", "BM_Inflate/1", Want::AtLeastSpeed, 2},
  };
  return benchkit::runWithRatios(argc, argv, ratios, std::size(ratios));
}
