/*
 * Keeps a log of played events and the last volume set under one mutex, so a reader never meets a
 * list that is half changed.
 */
#include "platform/backend/headless/headless_midi.h"

#include <cstddef>
#include <mutex>

#include "platform/midi.h"

namespace plat::headless {

namespace {
// The device's thread records while the program's thread reads.
std::mutex gMu;
std::vector<MidiEvent> gEvents;
uint32_t gVolume = 0xFFFFFFFF;
const size_t kEventLimit = 1 << 20;  // a long headless run must not eat memory
}  // namespace

void midiRecord(uint32_t timeMs, uint32_t event) {
  std::lock_guard<std::mutex> lk(gMu);
  // At 1048576 events the oldest 524288 are dropped, so a long run keeps its newest events and
  // loses its start.
  if (gEvents.size() >= kEventLimit) gEvents.erase(gEvents.begin(), gEvents.begin() + kEventLimit / 2);
  gEvents.push_back({timeMs, event});
}
void midiRecordVolume(uint32_t volume) {
  std::lock_guard<std::mutex> lk(gMu);
  gVolume = volume;
}

std::vector<MidiEvent> midiEvents() {
  std::lock_guard<std::mutex> lk(gMu);
  return gEvents;
}
void clearMidiEvents() {
  std::lock_guard<std::mutex> lk(gMu);
  gEvents.clear();
}
uint32_t midiVolume() {
  std::lock_guard<std::mutex> lk(gMu);
  return gVolume;
}

void midiSync() { midiCatchUp(); }

void resetMidi() {
  // The shutdown comes before the clearing, so events recorded up to then go too.
  midiShutdown();
  resetMidiVolume();
  midiRecordVolume(0xFFFFFFFF);
  clearMidiEvents();
}

}  // namespace plat::headless
