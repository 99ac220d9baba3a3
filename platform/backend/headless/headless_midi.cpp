#include <cstddef>

#include "platform/backend/headless/headless_sound.h"
#include "platform/midi.h"

namespace plat::headless {

namespace {
std::vector<MidiEvent> gEvents;
uint32_t gVolume = 0xFFFFFFFF;
const size_t kEventLimit = 1 << 20;  // a long headless run must not eat memory
}  // namespace

void midiRecord(uint32_t timeMs, uint32_t event) {
  if (gEvents.size() >= kEventLimit) gEvents.erase(gEvents.begin(), gEvents.begin() + kEventLimit / 2);
  gEvents.push_back({timeMs, event});
}
void midiRecordVolume(uint32_t volume) { gVolume = volume; }

const std::vector<MidiEvent>& midiEvents() { return gEvents; }
void clearMidiEvents() { gEvents.clear(); }
uint32_t midiVolume() { return gVolume; }

}  // namespace plat::headless
