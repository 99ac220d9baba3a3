// Mixing all 16 voices of the games must take a small part of the time it plays:
// one 1024-frame period is 23 ms of sound.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio.h"

static void BM_Mix16Voices(benchmark::State& state) {
  std::vector<plat::VoiceId> voices;
  for (int i = 0; i < 16; i++) {
    plat::PcmFormat fmt{uint16_t(1 + i % 2), uint16_t(i % 3 ? 16 : 8), uint32_t(11025 * (1 + i % 4))};
    std::vector<uint8_t> data(44100, uint8_t(i * 13));
    plat::VoiceId v = plat::voiceCreate(fmt, uint32_t(data.size()));
    plat::voiceWrite(v, 0, data.data(), uint32_t(data.size()));
    plat::voiceSetPan(v, (i - 8) * 1000);
    plat::voicePlay(v, true);
    voices.push_back(v);
  }
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    plat::audioMix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
  for (auto v : voices) plat::voiceDestroy(v);
}
BENCHMARK(BM_Mix16Voices);
