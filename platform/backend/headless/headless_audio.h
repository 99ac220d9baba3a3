#pragma once
// The headless sound devices: which exist, the mixing by the virtual clock, and the
// output kept for a test to hear.
#include <cstdint>
#include <vector>

namespace plat {

namespace headless {
// Voices that are playing now.
int playingVoices();
uint32_t waveOutVolume();
// Whether the machine has a wave device and a MIDI device (both by default).
void setSoundDevices(bool wave, bool midi);
bool hasWaveDevice();
bool hasMidiDevice();
// Mixes everything that has been due by the virtual clock since the last call.
void audioSync();
// Keeps the mixed output (interleaved stereo at 44.1 kHz) from now on.
void captureAudio(bool on);
const std::vector<int16_t>& audioOutput();
void resetAudio();
}  // namespace headless

}  // namespace plat
