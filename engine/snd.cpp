/*
 * Plays samples from loaded sound banks on a fixed set of device voices, for two programs whose
 * rules differ in places; SNDconfigure picks the program and also sets up the MIDI part.
 * SNDinitWave must come first, then SNDloadBank fills a bank, and SNDplay writes an entry into a
 * voice's buffer and returns a handle that the setters and getters take. SNDprepare, SNDwrite and
 * SNDstart do the same in steps for streamed data. Finished sounds are found by polling, when a
 * voice is needed or SNDreap is called. Failure codes go to midStatus, which is shared with the
 * MIDI part.
 */
#include "engine/snd.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/cnx.h"
#include "engine/fld.h"
#include "platform/audio.h"
#include "platform/debug.h"
#include "services/reg.h"
#include "services/sound.h"
#include "services/wlk.h"

namespace {

// Status codes of the wave part.
enum : uint32_t {
  ST_OK = 0,
  ST_NOT_INIT = 0xFFFF,
  ST_OFF = 0xFFFE,
  ST_BAD_VOICE = 0xFEF0,
  ST_NOT_IN_USE = 0xFFF0,
  ST_EMPTY = 0xFF10,
  ST_LOAD = 0xFD00,
  ST_VERSION = 0xFD01,
};
// Codes of the device calls and the file system, as the system reports them.
constexpr uint32_t DSERR_NODRIVER = 0x88780078;
constexpr uint32_t DSERR_GENERIC = 0x80004005;
constexpr uint32_t ERROR_HANDLE_EOF = 38;
constexpr uint32_t ERROR_SEEK = 25;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;

enum : uint32_t { REQ_INIT = 1, REQ_ON = 2 };
// A voice with a buffer but state 0 was reserved by SNDprepare and not started; V_USED is what
// tells a started sound from it.
enum : uint32_t { V_USED = 1, V_PAUSED = 2, V_LOOPING = 4 };

using SndWave = WlkSample;
using SndBank = WlkBank;

// The handle is a serial in the upper 16 bits and the voice number in the lower. volume keeps the
// level as asked for, before the master factor, so that a new factor can be applied to it without
// loss.
struct SndVoice {
  plat::VoiceId buffer = 0;
  uint32_t handle = 0;
  uint32_t bank = 0xFFFF, entry = 0xFFFF;
  uint32_t state = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t freq = 0;
  uint32_t size = 0;
};

SndBuild sndBuild;
SndBank sndBanks[SND_BANKS];
SndVoice sndVoices[SND_VOICES];
uint8_t sndInited = 0;
uint8_t sndEnabled = 0;
uint32_t sndParts = 0;
uint32_t sndRegWave = 100, sndRegMidi = 100;
uint32_t sndMaster = 100;
uint32_t sndFactor = 100;
uint32_t sndSerial = 0;

bool fernel() { return sndBuild.program == SND_FERNEL2; }

int failWith(uint32_t status) {
  midStatus = status;
  return 0;
}

int SNDcheck(uint32_t req) { return MIDcheckStarted(req, sndInited, sndEnabled); }

// The check of the setters and getters: the 2D game's build also wants the switch.
int checkAccess() { return SNDcheck(fernel() ? (REQ_INIT | REQ_ON) : REQ_INIT); }

// The voice a handle names, or null (status 0xFEF0). The 3D game wants the whole
// handle; the 2D game's build the voice number alone.
SndVoice* voiceOf(uint32_t handle) {
  // Handle 0x00030002 is voice 2 with serial 3. The 3D game compares all of it, so a handle goes
  // stale once its voice is given to another sound; the 2D game's build takes just 2, whatever
  // sound is on the voice now. clearVoice keeps the handle, so a stopped voice is still found
  // until it is reused.
  uint32_t v = handle & 0xFFFF;
  bool ok = fernel() ? handle < SND_VOICES && handle == (sndVoices[v].handle & 0xFFFF)
                     : v < SND_VOICES && handle == sndVoices[v].handle;
  if (!ok) {
    midStatus = ST_BAD_VOICE;
    return nullptr;
  }
  return &sndVoices[v];
}

// A voice with a buffer to act on; null (status 0xFEF0) otherwise.
SndVoice* bufferOf(uint32_t handle) {
  SndVoice* v = voiceOf(handle);
  if (v && !v->buffer) {
    midStatus = ST_BAD_VOICE;
    return nullptr;
  }
  return v;
}

void release(SndVoice& v) {
  if (v.buffer) {
    plat::voiceStop(v.buffer);
    plat::voiceDestroy(v.buffer);
  }
  v.buffer = 0;
}

void clearVoice(SndVoice& v) {
  release(v);
  v.state = 0;
  v.bank = 0xFFFF;
  v.entry = 0xFFFF;
}


int applyVolumeDb(SndVoice& v, int32_t value) {
  v.volume = value;
  // Level -5000 at factor 50 gives 5000 * 50 / 10000 = 25 as the table index. The 64-bit product
  // keeps extreme levels from overflowing.
  int64_t i = (int64_t(value) + 10000) * sndFactor / 10000;
  // A script's level can be anything: the table has 101 entries.
  if (i < 0) i = 0;
  if (i > 100) i = 100;
  if (!plat::voiceSetVolume(v.buffer, midDecibels[i])) return failWith(ST_BAD_VOICE);
  return 1;
}

int applyPanDb(SndVoice& v, int32_t pan) {
  v.pan = pan;
  if (!plat::voiceSetPan(v.buffer, pan)) return failWith(ST_BAD_VOICE);
  return 1;
}

// Steps the upper half of the handle and leaves the lower for the voice number. Serial 0xFFFF is
// never given out: after 0xFFFE comes 0 for a new voice, or 1 for a sound restarted in place.
uint32_t nextSerial(bool inPlace) {
  sndSerial += 0x10000;
  if (sndSerial == 0xFFFF0000) sndSerial = inPlace ? 0x10000 : 0;
  return sndSerial;
}

// Paused voices are silent too, so they are ruled out by state before the device is asked;
// otherwise a pause would look like the end of the sound.
bool ended(const SndVoice& v) {
  return (v.state & V_USED) && !(v.state & (V_PAUSED | V_LOOPING)) && !plat::voiceIsPlaying(v.buffer);
}

// The voice a new sound takes: the lowest free one (ended sounds are cleared on the
// way), else voice 15 with its sound stopped. A voice prepared for streaming and not
// yet started is kept for its caller: taking it would lose its buffer.
uint32_t chooseVoice() {
  uint32_t chosen = SND_VOICES;
  for (uint32_t i = 0; i < SND_VOICES; i++) {
    SndVoice& v = sndVoices[i];
    if ((v.state & V_USED) && ended(v)) clearVoice(v);
    if (!(v.state & V_USED) && !v.buffer && chosen == SND_VOICES) chosen = i;
  }
  if (chosen == SND_VOICES) {
    chosen = SND_VOICES - 1;
    clearVoice(sndVoices[chosen]);
  }
  return chosen;
}

// The voice that already holds a buffer of the entry, or -1. A buffer prepared for
// streaming and not started holds its caller's data, not the entry's sample.
int holder(uint32_t bank, uint32_t entry) {
  for (uint32_t i = 0; i < SND_VOICES; i++)
    if (sndVoices[i].buffer && (sndVoices[i].state & V_USED) && sndVoices[i].bank == bank &&
        sndVoices[i].entry == entry)
      return int(i);
  return -1;
}

plat::PcmFormat formatOf(const SndWave& w) {
  plat::PcmFormat f;
  f.channels = (w.flags & SND_STEREO) ? 2 : 1;
  f.bits = (w.flags & SND_16BIT) ? 16 : 8;
  f.rate = w.rate;
  return f;
}

// --- archives -----------------------------------------------------------------

// Opens the archive with the program's opener; the refusal's reaction is the build's.
plat::File* openArchive(const char* path) {
  // A callback set in the configuration takes the place of the 2D build's exit; if it returns, the
  // caller still gets null and fails the load.
  plat::File* f = (sndBuild.openFile ? sndBuild.openFile : FLDopenRetry)(path ? path : "");
  if (!f) {
    if (sndBuild.onOpenRefused)
      sndBuild.onOpenRefused();
    else if (fernel())
      FLDfatalExit(1);
  }
  return f;
}

uint32_t statusOf(WlkResult r) {
  switch (r) {
    case WLK_OK: return ST_OK;
    case WLK_VERSION: return ST_VERSION;
    case WLK_SEEK: return ERROR_SEEK;
    case WLK_READ: return ERROR_HANDLE_EOF;
    case WLK_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ST_LOAD;
  }
}

void fatalExit() { FLDfatalExit(1); }

bool unpackSong(std::vector<uint8_t>& bytes) {
  if (CNXgetSize(bytes.data(), bytes.size()) == 0) return true;  // not packed
  // A size the packed bytes cannot yield is refused before anything is allocated.
  uint32_t size = CNXgetBoundedSize(bytes.data(), bytes.size());
  if (size == 0) return false;
  std::vector<uint8_t> out;
  try {
    out.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!CNXdecode(out.data(), out.size(), bytes.data(), bytes.size())) return false;
  bytes.swap(out);
  return true;
}

// Starts the sound of an entry on a voice; the handle or the failure value.
uint32_t startVoice(uint32_t vi, uint32_t bank, uint32_t entry, const SndWave& w) {
  // The voice must be free, as chooseVoice leaves it: its buffer field is overwritten without a
  // release.
  SndVoice& v = sndVoices[vi];
  plat::VoiceId buf = plat::voiceCreate(formatOf(w), w.size);
  if (!buf) return failWith(DSERR_GENERIC), SND_PLAY_FAILED;
  plat::voiceWrite(buf, 0, w.data.data(), w.size);
  plat::voiceSetPosition(buf, 0);
  v.buffer = buf;
  bool loop = w.flags & SND_LOOP;
  v.state = V_USED | (loop ? uint32_t(V_LOOPING) : 0u);
  v.handle = nextSerial(false) + vi;
  v.bank = bank;
  v.entry = entry;
  v.size = w.size;
  v.freq = w.rate;
  applyVolumeDb(v, w.volume);
  applyPanDb(v, w.pan);
  if (!plat::voicePlay(buf, loop)) return failWith(DSERR_GENERIC), SND_PLAY_FAILED;
  // Set last, so a volume or pan that the device refused does not count as a failed play.
  midStatus = ST_OK;
  return v.handle;
}

}  // namespace

void SNDconfigure(const SndBuild& build) {
  sndBuild = build;
  MidBuild m;
  m.program = build.program == SND_FERNEL2 ? MID_FERNEL2 : MID_KYR4_1;
  m.openLibrary = build.openFile ? build.openFile : FLDopenRetry;
  // The 2D game ends when a library is refused; the 3D game's load fails.
  m.onOpenRefused = build.program == SND_FERNEL2 ? (build.onOpenRefused ? build.onOpenRefused : fatalExit)
                                                 : build.onOpenRefused;
  m.unpack = build.program == SND_FERNEL2 ? unpackSong : nullptr;
  m.readVolumes = SNDreadVolumes;
  MIDconfigure(m);
}

SndProgram SNDgetProgram() { return sndBuild.program; }

void SNDreadVolumes() {
  int wave = -1, midi = -1;
  if (REGgetVolumes(&wave, &midi) != 1) wave = midi = 100;
  sndRegWave = uint32_t(wave);
  sndRegMidi = uint32_t(midi);
  // A registry percentage above 100 raises the factor; the table index is bounded on use.
  if (fernel()) {
    // The 2D game's build starts its master volume at the registry percentage. The 3D game keeps
    // the two apart and multiplies them: master 100 with registry 80 gives the factor 100 * 80 /
    // 100 = 80.
    sndMaster = sndRegWave;
    sndFactor = sndRegWave;
    midMaster = sndRegMidi;
  } else {
    sndMaster = 100;
    sndFactor = sndMaster * sndRegWave / 100;
    midMaster = 100;
    midRegistryPercent = sndRegMidi;
  }
}

int SNDinit(uintptr_t window, uint32_t parts) {
  sndParts = parts;
  if (parts & SND_PART_MIDI) MIDinit();
  if (parts & SND_PART_WAVE) SNDinitWave(window);
  return 1;
}

int SNDterm() {
  if (sndParts & SND_PART_WAVE) SNDtermWave();
  if (sndParts & SND_PART_MIDI) MIDterm();
  sndParts = 0;
  return 1;
}

int SNDinitWave(uintptr_t) {
  if (sndInited) {
    midStatus = ST_NOT_INIT;
    return 1;
  }
  SNDreadVolumes();
  if (!plat::audioStart()) return failWith(DSERR_NODRIVER);
  // Voices are overwritten without a release, so their buffers must already be gone, as
  // SNDtermWave leaves them.
  for (auto& v : sndVoices) v = SndVoice{};
  sndInited = 1;
  sndEnabled = 1;
  return 1;
}

int SNDtermWave() {
  for (auto& v : sndVoices) {
    clearVoice(v);
    v = SndVoice{};
  }
  // Every bank, 16 included, gives its samples back.
  for (auto& b : sndBanks) WLKfreeBank(b);
  sndInited = 0;
  sndEnabled = 0;
  return 1;
}

namespace {

// Loads the archive into the bank: every entry, or (only >= 0) that one entry as
// entry 0 without its volume and pan.
int loadBank(uint32_t bank, const char* path, int64_t only) {
  if (!SNDcheck(REQ_INIT)) return int(midFailResult);
  midStatus = ST_LOAD;
  if (bank >= SND_BANKS) return 0;
  // The old contents go before the archive is opened, so a failed load does not bring them back.
  SNDfreeBank(bank);
  plat::File* f = openArchive(path);
  if (!f) return 0;
  WlkResult r = WLKreadBank(f, path, sndBanks[bank], only);
  plat::fileClose(f);
  midStatus = statusOf(r);
  return r == WLK_OK;
}

}  // namespace

int SNDloadBank(uint32_t bank, const char* path) { return loadBank(bank, path, -1); }

int SNDloadEntry(uint32_t bank, const char* path, uint32_t entry) { return loadBank(bank, path, entry); }

int SNDfreeBank(uint32_t bank) {
  if (bank >= SND_BANKS) return 0;
  // Voices are matched to entries by number alone, so one left from the old bank would be
  // restarted by SNDplay as if it held the new sample.
  for (auto& v : sndVoices)
    if (v.bank == bank && (v.state & V_USED)) clearVoice(v);
  WLKfreeBank(sndBanks[bank]);
  return 1;
}

uint32_t SNDplay(uint32_t bank, uint32_t entry) {
  if (!SNDcheck(REQ_INIT | REQ_ON)) return midFailResult;
  // The status for a bank or entry out of range; a bank with count 0 refuses every entry this way.
  midStatus = ST_NOT_INIT;
  uint32_t lastBank = fernel() ? 16 : 15;
  if (bank > lastBank || entry >= sndBanks[bank].count) return SND_PLAY_FAILED;
  const SndWave& w = sndBanks[bank].samples[entry];
  if (w.rate == 0) return failWith(ST_EMPTY), SND_PLAY_FAILED;
  // Comes before holder because it clears ended sounds, so holder finds just voices still
  // sounding, paused or looping.
  uint32_t vi = chooseVoice();
  int held = (w.flags & SND_OVERLAP) ? -1 : holder(bank, entry);
  if (held >= 0) {
    // The same sound starts over in its own buffer and keeps the volume, pan and frequency last
    // set on it. The new serial makes the 3D game's old handle stale.
    SndVoice& v = sndVoices[held];
    bool loop = w.flags & SND_LOOP;
    plat::voiceStop(v.buffer);
    plat::voiceSetPosition(v.buffer, 0);
    if (!plat::voicePlay(v.buffer, loop)) return failWith(DSERR_GENERIC), SND_PLAY_FAILED;
    v.state = V_USED | (loop ? uint32_t(V_LOOPING) : 0u);
    v.handle = nextSerial(true) + uint32_t(held);
    midStatus = ST_OK;
    return v.handle;
  }
  return startVoice(vi, bank, entry, w);
}

int SNDstop(uint32_t handle) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = voiceOf(handle);
  if (!v) return 0;
  clearVoice(*v);
  return 1;
}

int SNDpause(uint32_t handle) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = voiceOf(handle);
  if (!v) return 0;
  if (!(v->state & V_USED)) return failWith(ST_NOT_IN_USE);
  if (v->state & V_PAUSED) return 1;
  if (!plat::voiceStop(v->buffer)) return failWith(ST_BAD_VOICE);
  v->state |= V_PAUSED;
  return 1;
}

int SNDresume(uint32_t handle) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = voiceOf(handle);
  if (!v || (v->state & (V_USED | V_PAUSED)) != (V_USED | V_PAUSED)) return failWith(ST_BAD_VOICE);
  if (!plat::voicePlay(v->buffer, v->state & V_LOOPING)) return failWith(ST_BAD_VOICE);
  v->state &= ~V_PAUSED;
  return 1;
}

int SNDsetLoop(uint32_t handle, uint32_t on) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = bufferOf(handle);
  if (!v) return 0;
  if (on)
    v->state |= V_LOOPING;
  else
    v->state &= ~V_LOOPING;
  if (!plat::voicePlay(v->buffer, on != 0)) return failWith(ST_BAD_VOICE);
  return 1;
}

uint32_t SNDisLooping(uint32_t handle) {
  if (!checkAccess()) return midFailResult;
  SndVoice* v = voiceOf(handle);
  return v && (v->state & V_LOOPING) ? 1 : 0;
}

int SNDsetVolumeDb(uint32_t handle, int32_t value) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = bufferOf(handle);
  return v ? applyVolumeDb(*v, value) : 0;
}

int SNDsetVolume(uint32_t handle, int32_t level) {
  if (level < 0) level = 0;
  if (level > 127) level = 127;
  // Level 64 gives 640000 / 127 - 10000 = -4961 in the 3D game and 64 * 78 - 10000 = -5008 in the
  // 2D game's build, where the top level 127 ends at -94, not 0.
  int32_t value = fernel() ? level * 78 - 10000 : level * 10000 / 127 - 10000;
  return SNDsetVolumeDb(handle, value);
}

uint32_t SNDgetVolume(uint32_t handle) {
  if (!checkAccess()) return midFailResult;
  SndVoice* v = voiceOf(handle);
  if (!v || v->volume == 0) return 127;
  // Division truncates towards zero: -4961 / 78 = -63 gives 64 back, and -5008 / 78 = -64 gives
  // 63. The lowest level, -10000, comes to -128, which would make -1 and is returned as 0.
  int32_t q = v->volume / 78;
  return q == -128 ? 0 : uint32_t(q + 127);
}

int SNDsetPanDb(uint32_t handle, int32_t pan) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = bufferOf(handle);
  return v ? applyPanDb(*v, pan) : 0;
}

// From 64 come 64 * 78 = 4992 in the 2D game's build and 640000 / 127 = 5039 in the 3D game. The
// 2D build singles out -127 because -127 * 78 = -9906 would stop short of -10000.
int SNDsetPan(uint32_t handle, int32_t value) {
  // A script's value can be anything: the product wraps in 32 bits as the system's does.
  int32_t pan = fernel() ? (value == -127 ? -10000 : int32_t(uint32_t(value) * 78u))
                         : int32_t(uint32_t(value) * 10000u) / 127;
  return SNDsetPanDb(handle, pan);
}

int32_t SNDgetPan(uint32_t handle) {
  if (!checkAccess()) return int32_t(midFailResult);
  SndVoice* v = voiceOf(handle);
  if (!v) return 0;
  return v->pan == -10000 ? -127 : v->pan / 78;
}

int SNDsetFrequency(uint32_t handle, uint32_t hz) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = bufferOf(handle);
  if (!v) return 0;
  if (!plat::voiceSetFrequency(v->buffer, hz)) return failWith(ST_BAD_VOICE);
  return 1;
}

uint32_t SNDgetFrequency(uint32_t handle) {
  if (!checkAccess()) return midFailResult;
  SndVoice* v = bufferOf(handle);
  // Read from the device, since SNDsetFrequency does not store the rate it sets.
  if (!v || !plat::voiceGetFrequency(v->buffer, &v->freq)) return 0;
  return v->freq;
}

int SNDsetPosition(uint32_t handle, uint32_t offset) {
  if (!checkAccess()) return int(midFailResult);
  SndVoice* v = bufferOf(handle);
  if (!v || offset >= v->size) return 0;
  if (!plat::voiceSetPosition(v->buffer, offset)) return failWith(ST_BAD_VOICE);
  return 1;
}

int32_t SNDgetPosition(uint32_t handle) {
  if (!checkAccess()) return int32_t(midFailResult);
  SndVoice* v = bufferOf(handle);
  uint32_t pos = 0;
  if (!v || !plat::voiceGetPosition(v->buffer, &pos)) return -1;
  return int32_t(pos);
}

uint32_t SNDgetBank(uint32_t handle) {
  if (!checkAccess()) return midFailResult;
  SndVoice* v = voiceOf(handle);
  // A prepared voice has its bank set but is not V_USED, so it reads as 0xFFFF until SNDstart.
  return v && (v->state & V_USED) ? v->bank : 0xFFFF;
}

uint32_t SNDgetEntry(uint32_t handle) {
  if (!checkAccess()) return midFailResult;
  SndVoice* v = voiceOf(handle);
  return v && (v->state & V_USED) ? v->entry : 0xFFFF;
}

int SNDstopAll() {
  if (!checkAccess()) return int(midFailResult);
  for (auto& v : sndVoices)
    if (v.state & V_USED) clearVoice(v);
  return 1;
}

int SNDpauseAll() {
  if (!checkAccess()) return int(midFailResult);
  // Sounds that have ended are cleared first, or the loop would mark them paused and SNDresumeAll
  // would play them again.
  if (!fernel()) SNDreap();
  for (auto& v : sndVoices)
    if ((v.state & V_USED) && plat::voiceStop(v.buffer)) v.state |= V_PAUSED;
  return 1;
}

int SNDresumeAll() {
  if (!checkAccess()) return int(midFailResult);
  // Voices paused one by one with SNDpause resume as well.
  for (auto& v : sndVoices)
    if ((v.state & (V_USED | V_PAUSED)) == (V_USED | V_PAUSED)) {
      plat::voicePlay(v.buffer, v.state & V_LOOPING);
      v.state &= ~V_PAUSED;
    }
  return 1;
}

int SNDreap() {
  if (!checkAccess()) return int(midFailResult);
  for (auto& v : sndVoices)
    if (ended(v)) clearVoice(v);
  return 1;
}

int SNDsetMasterVolume(uint32_t percent) {
  if (!checkAccess()) return int(midFailResult);
  sndMaster = percent > 100 ? 100 : percent;
  // With registry 80, master 50 gives 40 in the 3D game; the 2D game's build leaves the registry
  // value out and uses 50.
  sndFactor = fernel() ? sndMaster : sndMaster * sndRegWave / 100;
  for (auto& v : sndVoices)
    if (v.buffer) applyVolumeDb(v, v.volume);
  return 1;
}

uint32_t SNDgetMasterVolume() { return sndMaster; }

int SNDenable(uint32_t on) {
  // Asks just for a started wave part: with the switch also required, a disabled part could not be
  // enabled again.
  if (!SNDcheck(REQ_INIT)) return int(midFailResult);
  if (!on)
    for (auto& v : sndVoices)
      if (v.state & V_USED) clearVoice(v);
  sndEnabled = on != 0;
  return 1;
}

uint32_t SNDisEnabled() { return sndInited ? sndEnabled : 0; }

// Reserves a voice with a buffer of the entry's size and format but writes no sample into it; the
// caller fills it with SNDwrite and then calls SNDstart. If the entry is already on a started
// voice and may not overlap, that voice's handle is returned and no new buffer is made.
uint32_t SNDprepare(uint32_t bank, uint32_t entry) {
  if (!SNDcheck(REQ_INIT | REQ_ON)) return midFailResult;
  if (bank > 15 || entry >= sndBanks[bank].count) return failWith(ST_NOT_INIT), SND_PLAY_FAILED;
  const SndWave& w = sndBanks[bank].samples[entry];
  if (w.rate == 0) return failWith(ST_EMPTY), SND_PLAY_FAILED;
  // A sound of the entry that has played out does not sound any more.
  for (auto& v : sndVoices)
    if (ended(v)) clearVoice(v);
  if (!(w.flags & SND_OVERLAP)) {
    int held = holder(bank, entry);
    if (held >= 0) return sndVoices[held].handle;
  }
  uint32_t vi = chooseVoice();
  SndVoice& v = sndVoices[vi];
  v.buffer = plat::voiceCreate(formatOf(w), w.size);
  if (!v.buffer) return failWith(DSERR_GENERIC), SND_PLAY_FAILED;
  v.handle = nextSerial(false) + vi;
  v.bank = bank;
  v.entry = entry;
  v.size = w.size;
  v.freq = w.rate;
  // State 0 hides the voice from holder, SNDreap and SNDstopAll, while its buffer keeps
  // chooseVoice from counting it as free.
  v.state = 0;
  return v.handle;
}

int SNDstart(uint32_t voice) {
  if (!SNDcheck(REQ_INIT | REQ_ON)) return int(midFailResult);
  // Takes the voice number, the low 16 bits of the handle, not the whole handle: for 0x00030002 it
  // is 2.
  if (voice >= SND_VOICES || !sndVoices[voice].buffer) return failWith(ST_BAD_VOICE);
  SndVoice& v = sndVoices[voice];
  // The loop flag is looked up in the bank at the start, as SNDprepare does not keep it.
  bool loop = v.bank < SND_BANKS && v.entry < SND_BANK_ENTRIES && (sndBanks[v.bank].samples[v.entry].flags & SND_LOOP);
  v.state = V_USED | (loop ? uint32_t(V_LOOPING) : 0u);
  if (!plat::voicePlay(v.buffer, loop)) return failWith(ST_BAD_VOICE);
  return 1;
}

uint32_t SNDwrite(uint32_t voice, uint32_t position, const void* data, uint32_t length) {
  // Refusals return 0 here, not midFailResult, since the result is a byte count.
  if (!SNDcheck(REQ_INIT | REQ_ON)) return 0;
  if (voice >= SND_VOICES || !sndVoices[voice].buffer || length > sndVoices[voice].size) return 0;
  return plat::voiceWrite(sndVoices[voice].buffer, position, data, length) ? length : 0;
}

uint32_t SNDgetWaveRate(uint32_t soundId) {
  if (!SNDcheck(REQ_INIT | REQ_ON)) return 0;
  // 0x00020005 is entry 5 of bank 2.
  uint32_t bank = soundId >> 16, entry = soundId & 0xFFFF;
  if (bank >= SND_BANKS || entry >= sndBanks[bank].count) return 0;
  return sndBanks[bank].samples[entry].rate;
}

uint32_t SNDlastFailed() {
  SNDcheck(REQ_INIT | REQ_ON);
  return midFailResult;
}
