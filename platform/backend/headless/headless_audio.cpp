// The headless sound output: the mix advances by the virtual clock, so a voice
// has played exactly as much of its data as the clock says, and a test can read
// what came out.
#include "platform/backend/headless/headless_audio.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/clock.h"

namespace plat::headless {

namespace {
bool gWave = true;
bool gMidi = true;
bool gCapture = false;
uint64_t gMixedFrames = 0;
std::vector<int16_t> gOut;
}  // namespace

int playingVoices() { return voicesPlaying(); }
uint32_t waveOutVolume() { return waveVolume(); }

void setSoundDevices(bool wave, bool midi) {
  gWave = wave;
  gMidi = midi;
}
bool hasWaveDevice() { return gWave; }
bool hasMidiDevice() { return gMidi; }

void audioSync() {
  uint64_t due = uint64_t(clockMs()) * kMixRate / 1000;
  if (due < gMixedFrames) gMixedFrames = due;  // the clock was reset
  // Nothing sounds: the time passes without mixing silence.
  if (!gCapture && !audioBusy()) {
    gMixedFrames = due;
    return;
  }
  int16_t buf[4096 * 2];
  while (gMixedFrames < due) {
    uint32_t n = uint32_t(std::min<uint64_t>(due - gMixedFrames, 4096));
    audioMix(buf, n);
    if (gCapture) gOut.insert(gOut.end(), buf, buf + 2 * n);
    gMixedFrames += n;
  }
}

void captureAudio(bool on) {
  audioSync();
  gCapture = on;
}

const std::vector<int16_t>& audioOutput() {
  audioSync();
  return gOut;
}

void resetAudio() {
  audioStop();
  gWave = gMidi = true;
  gCapture = false;
  gMixedFrames = 0;
  gOut.clear();
}

}  // namespace plat::headless
