/*
 * Mixes PCM voices and an optional synthesizer source into interleaved 16-bit stereo, and builds a
 * small waveOut interface on top, where an open device owns at most one voice. Callers change
 * voices by id under the gMix lock; audioMix takes the same lock, advances the play positions and
 * stops the voices that have run out. The output is opened on first need by audioStart, and
 * audioStop drops all devices and voices so that a later start opens it again.
 */
#include "platform/audio.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/mmsys.h"

namespace plat {

namespace {

struct Voice {
  PcmFormat fmt;
  std::vector<uint8_t> data;
  // Bytes after the last whole frame are kept but not played: with 4-byte frames, 10 bytes hold 2
  // frames.
  uint32_t frames = 0;    // whole frames in the data
  uint64_t pos = 0;       // play position in frames, 32.32 fixed point
  uint32_t freq = 0;      // playback rate
  bool playing = false;
  bool loop = false;
  int32_t volume = 0;
  int32_t pan = 0;
  // Low word left, high word right, 0xFFFF being full volume.
  uint32_t deviceVolume = 0xFFFFFFFF;
  // Worked out ahead by updateGain, which must run after each change to the three, as the mixer
  // reads only these.
  float gainL = 1, gainR = 1;  // volume, pan and device volume together
};

std::mutex gMix;  // the output thread mixes while the program changes voices
std::map<VoiceId, std::unique_ptr<Voice>> gVoices;
VoiceId gNextId = 1;
bool gStarted = false;
bool gAvailable = false;
AudioSource gSynth = nullptr;
std::vector<float> gSynthBuf;

// Takes hundredths of a decibel: -600 gives 10^-0.3, about 0.5. From -10000 down the result is
// exact silence, and nothing is amplified above 1.
float dbGain(int32_t hundredths) {
  if (hundredths <= -10000) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return std::pow(10.0f, float(hundredths) / 2000.0f);
}

// Pan only weakens the far side: at 600 the left gain falls to about half and the right stays as
// it was.
void updateGain(Voice& v) {
  float g = dbGain(v.volume);
  float l = g, r = g;
  if (v.pan > 0) l *= dbGain(-v.pan);
  if (v.pan < 0) r *= dbGain(v.pan);
  l *= float(v.deviceVolume & 0xFFFF) / 65535.0f;
  r *= float(v.deviceVolume >> 16) / 65535.0f;
  v.gainL = l;
  v.gainR = r;
}

// One frame of the voice as two floats in -1..1.
void sampleAt(const Voice& v, uint32_t frame, float& l, float& r) {
  const uint8_t* p = v.data.data() + size_t(frame) * v.fmt.blockAlign();
  // Eight-bit samples are unsigned around 128, so 0 becomes -1 and 128 silence. A mono sample goes
  // to both sides.
  if (v.fmt.bits == 8) {
    l = float(int(p[0]) - 128) / 128.0f;
    r = v.fmt.channels == 2 ? float(int(p[1]) - 128) / 128.0f : l;
  } else {
    int16_t a, b;
    // Copied bytewise, because the data carries no promise of alignment for 16-bit reads.
    std::memcpy(&a, p, 2);
    l = float(a) / 32768.0f;
    if (v.fmt.channels == 2) {
      std::memcpy(&b, p + 2, 2);
      r = float(b) / 32768.0f;
    } else {
      r = l;
    }
  }
}

// Adds the voice to acc, resampling by linear interpolation. It advances v.pos, so the caller must
// hold gMix.
void mixVoice(Voice& v, float* acc, uint32_t frames) {
  // Data shorter than one frame would make `end` zero, and the modulo below would divide by it.
  if (v.frames == 0) {
    v.playing = false;
    return;
  }
  const uint64_t end = uint64_t(v.frames) << 32;
  // A voice at half of kMixRate steps by 0x80000000, half a frame, so every second output frame
  // falls midway between two source frames.
  const uint64_t step = (uint64_t(v.freq) << 32) / kMixRate;
  for (uint32_t i = 0; i < frames; i++) {
    if (v.pos >= end) {
      if (!v.loop) {
        // A finished voice is rewound, so the next play starts from the beginning; the rest of the
        // buffer gets nothing from it.
        v.playing = false;
        v.pos = 0;
        return;
      }
      // Keeps the overshoot, so that loops stay in time: in a loop of 4 frames, 4.5 becomes 0.5. A
      // step longer than the loop is handled too.
      v.pos %= end;
    }
    uint32_t f = uint32_t(v.pos >> 32);
    float frac = float(uint32_t(v.pos)) / 4294967296.0f;
    float l0, r0, l1, r1;
    sampleAt(v, f, l0, r0);
    uint32_t next = f + 1;
    // The last frame blends into the first one when looping, and is held otherwise.
    if (next >= v.frames) next = v.loop ? 0 : f;
    sampleAt(v, next, l1, r1);
    acc[2 * i] += (l0 + (l1 - l0) * frac) * v.gainL;
    acc[2 * i + 1] += (r0 + (r1 - r0) * frac) * v.gainR;
    v.pos += step;
  }
}

// The pointer is good only while gMix is held, since another thread may erase the voice
// afterwards.
Voice* find(VoiceId id) {
  auto it = gVoices.find(id);
  return it == gVoices.end() ? nullptr : it->second.get();
}

// Headless voices move only by the virtual clock: catch up before looking at them.
void sync() {
  backendOps().audioSync();
}

// Runs f on the voice under the mixer's lock; false for a voice that does not exist.
template <typename F>
bool withVoice(VoiceId id, F f) {
  // Done before locking: std::mutex is not recursive, and audioMix takes gMix itself.
  sync();
  std::lock_guard<std::mutex> lk(gMix);
  Voice* v = find(id);
  // The result of f is passed on, so false can also mean that f refused a value. As f runs under
  // the lock, it must not call the voice functions.
  return v && f(*v);
}

}  // namespace

struct WaveOut {
  PcmFormat fmt;
  VoiceId voice = 0;
  bool paused = false;
};

namespace {
uint32_t gWaveVolume = 0xFFFFFFFF;
std::vector<WaveOut*> gWaveOuts;

// Looks the pointer up without following it, so a handle already closed is turned down instead of
// read.
bool validOut(WaveOut* w) {
  for (auto* o : gWaveOuts)
    if (o == w) return true;
  return false;
}

void dropVoice(WaveOut* w) {
  if (w->voice) voiceDestroy(w->voice);
  w->voice = 0;
}
}  // namespace

bool audioStart() {
  // A failed opening is remembered as well and not tried again until audioStop.
  if (gStarted) return gAvailable;
  gStarted = true;
  gAvailable = backendOps().audioOpen();
  return gAvailable;
}

void audioStop() {
  // Closed before gMix is taken, since a mix still under way needs that lock to finish.
  if (gStarted) backendOps().audioClose();
  for (auto* w : gWaveOuts) delete w;
  gWaveOuts.clear();
  if (backendOps().scripted) gWaveVolume = 0xFFFFFFFF;
  std::lock_guard<std::mutex> lk(gMix);
  // This also frees the voices of the devices deleted above. Ids go on counting, so an old id does
  // not find a new voice.
  gVoices.clear();
  gStarted = false;
  gAvailable = false;
}

bool audioAvailable() { return audioStart(); }

VoiceId voiceCreate(const PcmFormat& fmt, uint32_t bytes) {
  if (!audioStart()) return 0;
  if ((fmt.channels != 1 && fmt.channels != 2) || (fmt.bits != 8 && fmt.bits != 16) || fmt.rate == 0)
    return 0;
  auto v = std::make_unique<Voice>();
  v->fmt = fmt;
  // Starts as silence, which is 0x80 in unsigned 8-bit data and 0 in 16-bit data.
  v->data.assign(bytes, fmt.bits == 8 ? 0x80 : 0);
  v->frames = bytes / fmt.blockAlign();
  v->freq = fmt.rate;
  updateGain(*v);
  sync();
  std::lock_guard<std::mutex> lk(gMix);
  VoiceId id = gNextId++;
  gVoices[id] = std::move(v);
  return id;
}

void voiceDestroy(VoiceId id) {
  sync();
  std::lock_guard<std::mutex> lk(gMix);
  gVoices.erase(id);
}

bool voiceWrite(VoiceId id, uint32_t offset, const void* data, uint32_t len) {
  return withVoice(id, [&](Voice& v) {
    // An empty voice has no place to write, and the modulo below would divide by zero.
    if (v.data.empty()) return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // The data is treated as a ring: with 100 bytes, offset 250 starts at byte 50, and a length of
    // 60 wraps to fill bytes 0 to 9.
    size_t size = v.data.size(), at = offset % size;
    for (uint32_t i = 0; i < len; i++) {
      v.data[at] = src[i];
      if (++at == size) at = 0;
    }
    return true;
  });
}

// Leaves the position alone, so a stopped voice goes on where it was; on a playing voice only the
// loop setting changes.
bool voicePlay(VoiceId id, bool loop) {
  return withVoice(id, [&](Voice& v) {
    v.playing = true;
    v.loop = loop;
    return true;
  });
}

bool voiceStop(VoiceId id) {
  return withVoice(id, [](Voice& v) {
    v.playing = false;
    return true;
  });
}

bool voiceIsPlaying(VoiceId id) {
  return withVoice(id, [](Voice& v) { return v.playing; });
}

bool voiceGetPosition(VoiceId id, uint32_t* bytes) {
  return withVoice(id, [&](Voice& v) {
    *bytes = uint32_t(v.pos >> 32) * v.fmt.blockAlign();
    return true;
  });
}

bool voiceSetPosition(VoiceId id, uint32_t bytes) {
  return withVoice(id, [&](Voice& v) {
    // The very end is accepted; the mixer then wraps or finishes the voice at its next frame.
    if (bytes > v.data.size()) return false;
    // Rounds down to a whole frame: with 4-byte frames, byte 10 reads back as 8.
    v.pos = uint64_t(bytes / v.fmt.blockAlign()) << 32;
    return true;
  });
}

bool voiceSetVolume(VoiceId id, int32_t volume) {
  return withVoice(id, [&](Voice& v) {
    if (volume < -10000 || volume > 0) return false;
    v.volume = volume;
    updateGain(v);
    return true;
  });
}

bool voiceSetPan(VoiceId id, int32_t pan) {
  return withVoice(id, [&](Voice& v) {
    if (pan < -10000 || pan > 10000) return false;
    v.pan = pan;
    updateGain(v);
    return true;
  });
}

bool voiceSetFrequency(VoiceId id, uint32_t hz) {
  return withVoice(id, [&](Voice& v) {
    // 0 returns to the data's own rate; DirectSound's range is 100-100000 Hz.
    if (hz != 0 && (hz < 100 || hz > 100000)) return false;
    v.freq = hz == 0 ? v.fmt.rate : hz;
    return true;
  });
}

bool voiceGetFrequency(VoiceId id, uint32_t* hz) {
  return withVoice(id, [&](Voice& v) {
    *hz = v.freq;
    return true;
  });
}

bool voiceSetDeviceVolume(VoiceId id, uint32_t volume) {
  return withVoice(id, [&](Voice& v) {
    v.deviceVolume = volume;
    updateGain(v);
    return true;
  });
}

uint32_t waveOutGetNumDevs() { return audioAvailable() ? 1 : 0; }

// Only registers the device; the voice is made by waveOutWrite, when the length is known. On
// failure *out is null.
uint32_t waveOutOpen(WaveOut** out, int deviceId, const PcmFormat& fmt) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (!audioAvailable()) return MMSYSERR_NODRIVER;
  if ((fmt.channels != 1 && fmt.channels != 2) || (fmt.bits != 8 && fmt.bits != 16) || fmt.rate == 0)
    return 32;  // WAVERR_BADFORMAT
  auto* w = new WaveOut;
  w->fmt = fmt;
  gWaveOuts.push_back(w);
  *out = w;
  return MMSYSERR_NOERROR;
}

uint32_t waveOutClose(WaveOut* w) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  dropVoice(w);
  std::erase(gWaveOuts, w);
  delete w;
  return MMSYSERR_NOERROR;
}

uint32_t waveOutReset(WaveOut* w) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  dropVoice(w);
  return MMSYSERR_NOERROR;
}

uint32_t waveOutPause(WaveOut* w) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  // Remembered even without a voice, so that a block written during the pause is prepared but not
  // started.
  w->paused = true;
  if (w->voice) voiceStop(w->voice);
  return MMSYSERR_NOERROR;
}

uint32_t waveOutRestart(WaveOut* w) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  w->paused = false;
  if (w->voice) voicePlay(w->voice, false);
  return MMSYSERR_NOERROR;
}

uint32_t waveOutPrepareHeader(WaveOut* w, WaveHdr* h) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  if (!h || (!h->data && h->length)) return MMSYSERR_INVALPARAM;
  h->flags = (h->flags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

uint32_t waveOutUnprepareHeader(WaveOut* w, WaveHdr* h) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  h->flags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// There is no queue: a block is refused while the one before it is playing. The data is copied
// into a new voice, so the mixer does not read the caller's buffer.
uint32_t waveOutWrite(WaveOut* w, WaveHdr* h) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  if (!(h->flags & WHDR_PREPARED)) return MIDIERR_UNPREPARED;  // WAVERR_UNPREPARED has the same value
  if (w->voice && voiceIsPlaying(w->voice)) return WAVERR_STILLPLAYING;
  dropVoice(w);
  w->voice = voiceCreate(w->fmt, h->length);
  if (!w->voice) return MMSYSERR_ERROR;
  voiceWrite(w->voice, 0, h->data, h->length);
  // A new voice has full device volume, so the shared setting is applied before it starts.
  voiceSetDeviceVolume(w->voice, gWaveVolume);
  if (!w->paused) voicePlay(w->voice, false);
  return MMSYSERR_NOERROR;
}

uint32_t waveOutGetVolume(WaveOut* w, uint32_t* volume) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = gWaveVolume;
  return MMSYSERR_NOERROR;
}

uint32_t waveOutSetVolume(WaveOut* w, uint32_t volume) {
  if (!validOut(w)) return MMSYSERR_INVALHANDLE;
  // One setting serves all devices: it reaches each existing voice now and later ones when they
  // are written. The handle is only checked.
  gWaveVolume = volume;
  for (auto* o : gWaveOuts)
    if (o->voice) voiceSetDeviceVolume(o->voice, volume);
  return MMSYSERR_NOERROR;
}

namespace headless {
int playingVoices() {
  // Lets voices that have run out by now be marked as stopped before the count.
  sync();
  std::lock_guard<std::mutex> lk(gMix);
  int n = 0;
  for (auto& [id, v] : gVoices)
    if (v->playing) n++;
  return n;
}
uint32_t waveOutVolume() { return gWaveVolume; }
}  // namespace headless

void audioSetSynthSource(AudioSource src) {
  std::lock_guard<std::mutex> lk(gMix);
  gSynth = src;
}

bool audioBusy() {
  std::lock_guard<std::mutex> lk(gMix);
  // An installed source counts as busy by itself, as nothing here tells whether it is sounding.
  if (gSynth) return true;
  for (auto& [id, v] : gVoices)
    if (v->playing) return true;
  return false;
}

void audioMix(int16_t* out, uint32_t frames) {
  // Kept from call to call, so its memory is reused.
  thread_local std::vector<float> acc;
  acc.assign(size_t(frames) * 2, 0.0f);
  AudioSource synth;
  {
    std::lock_guard<std::mutex> lk(gMix);
    for (auto& [id, v] : gVoices)
      if (v->playing) mixVoice(*v, acc.data(), frames);
    synth = gSynth;
  }
  // Called after gMix is released, so a slow source does not hold up callers that change voices.
  if (synth) {
    gSynthBuf.assign(size_t(frames) * 2, 0.0f);
    synth(gSynthBuf.data(), frames);
    for (size_t i = 0; i < acc.size(); i++) acc[i] += gSynthBuf[i];
  }
  for (size_t i = 0; i < acc.size(); i++) {
    float s = acc[i] * 32767.0f;
    // Sums can pass full scale and have to be clipped before the narrowing cast: two voices at 0.8
    // give 1.6, or about 52427, which becomes 32767.
    if (s > 32767.0f) s = 32767.0f;
    if (s < -32768.0f) s = -32768.0f;
    out[i] = int16_t(std::lrint(s));
  }
}

}  // namespace plat
