#pragma once
// The headless MIDI device's record of what it played, caught up with the virtual
// clock as the program waits.
#include <cstdint>
#include <vector>

namespace plat {

namespace headless {
struct MidiEvent {
  uint32_t timeMs;  // virtual time at which the device played it
  uint32_t event;   // short message, or 0x01000000 | tempo
};
// The device plays what is due by the virtual clock and makes its callbacks; returns
// when it has caught up.
void midiSync();
// A copy: the device may be playing while the program reads.
std::vector<MidiEvent> midiEvents();
void clearMidiEvents();
// The device volume as last set.
uint32_t midiVolume();
void resetMidi();

// What the device played, kept as it plays it (the backend's MIDI event and volume).
void midiRecord(uint32_t timeMs, uint32_t event);
void midiRecordVolume(uint32_t volume);
}  // namespace headless

}  // namespace plat
