#pragma once
// What the headless MIDI device keeps of what it played.
#include <cstdint>

namespace plat::headless {
void midiRecord(uint32_t timeMs, uint32_t event);
void midiRecordVolume(uint32_t volume);
}  // namespace plat::headless
