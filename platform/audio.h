#pragma once
// Sound output: voices of PCM data mixed in software to 44.1 kHz stereo. The games'
// DirectSound buffers and the menu's wave-out device both stand on these voices.
// The real backend plays the mix through SDL2; the headless one mixes by the
// virtual clock into a buffer a test can read.
#include <cstdint>
#include <vector>

namespace plat {

constexpr uint32_t kMixRate = 44100;

struct PcmFormat {
  uint16_t channels = 1;  // 1 or 2
  uint16_t bits = 8;      // 8 (unsigned) or 16 (signed)
  uint32_t rate = 22050;  // frames per second
  uint32_t blockAlign() const { return uint32_t(channels) * (bits / 8); }
};

// Opens the output device on first use; false when there is no sound device.
bool audioStart();
void audioStop();
bool audioAvailable();

// A voice owns a copy of its data. Ids are never 0 and never reused.
using VoiceId = uint32_t;
// A voice of that many bytes of silence in the format; 0 when the format is not
// PCM we can play or there is no device.
VoiceId voiceCreate(const PcmFormat& fmt, uint32_t bytes);
void voiceDestroy(VoiceId v);
// Copies into the data from a byte offset, wrapping at the end; false for a bad voice.
bool voiceWrite(VoiceId v, uint32_t offset, const void* data, uint32_t len);
// Plays from the current position, looping or once.
bool voicePlay(VoiceId v, bool loop);
// Stops where it is (the position is kept).
bool voiceStop(VoiceId v);
// Playing means started and not yet past its end (a looping voice plays until stopped).
bool voiceIsPlaying(VoiceId v);
bool voiceGetPosition(VoiceId v, uint32_t* bytes);
bool voiceSetPosition(VoiceId v, uint32_t bytes);
// Hundredths of a decibel: volume -10000..0, pan -10000 (left) .. 10000 (right).
bool voiceSetVolume(VoiceId v, int32_t volume);
bool voiceSetPan(VoiceId v, int32_t pan);
bool voiceSetFrequency(VoiceId v, uint32_t hz);
bool voiceGetFrequency(VoiceId v, uint32_t* hz);
// Linear gain of a device volume: 0xFFFF is full, left in the low half.
bool voiceSetDeviceVolume(VoiceId v, uint32_t volume);

// Mixes the next frames of all voices (and the synthesizer) into interleaved
// stereo; the output drivers call it.
void audioMix(int16_t* out, uint32_t frames);
// Whether a mix would hold anything but silence.
bool audioBusy();
// A second source added into the mix (the MIDI synthesizer), float stereo.
using AudioSource = void (*)(float* lr, uint32_t frames);
void audioSetSynthSource(AudioSource src);

// The wave-out device: a buffer at a time, played once in the format the device was
// opened in. Results are the MMSYSERR codes of platform/mmsys.h.
struct WaveOut;
constexpr int WAVE_MAPPER = -1;
enum : uint32_t { WHDR_DONE = 1, WHDR_PREPARED = 2, WAVERR_STILLPLAYING = 33 };
struct WaveHdr {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t flags = 0;
};
uint32_t waveOutGetNumDevs();
uint32_t waveOutOpen(WaveOut** out, int deviceId, const PcmFormat& fmt);
uint32_t waveOutClose(WaveOut* w);
uint32_t waveOutReset(WaveOut* w);
uint32_t waveOutPause(WaveOut* w);
uint32_t waveOutRestart(WaveOut* w);
uint32_t waveOutPrepareHeader(WaveOut* w, WaveHdr* h);
uint32_t waveOutUnprepareHeader(WaveOut* w, WaveHdr* h);
uint32_t waveOutWrite(WaveOut* w, WaveHdr* h);
// The device volume (a setting of the device, kept across opens): two 16-bit halves.
uint32_t waveOutGetVolume(WaveOut* w, uint32_t* volume);
uint32_t waveOutSetVolume(WaveOut* w, uint32_t volume);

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
