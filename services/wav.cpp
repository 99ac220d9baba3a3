/*
 * Plays samples from loaded banks on the wave device, one at a time. WAVinit saves the device's
 * volume and WAVterm puts it back; in between, WAVplay scales the saved volume by wavPercent. The
 * open device, its header and its sample bytes are shared by the functions here, and the device is
 * closed before the other two are freed. Results go to the status word shared with the MIDI
 * player.
 */
#include "services/wav.h"

#include <vector>

#include "platform/audio.h"
#include "platform/midi.h"
#include "services/sound.h"
#include "services/sysfile.h"
#include "services/wlk.h"

uint32_t wavPercent = 100;

namespace {

enum : uint32_t { ST_OK = 0, ST_NOT_INIT = 0xFFFF, ST_OFF = 0xFFFE, ST_EMPTY = 0xFF10, ST_LOAD = 0xFD00, ST_VERSION = 0xFD01 };
enum : uint32_t { REQ_INIT = 1, REQ_ON = 2 };
constexpr uint32_t kCannotPlay = 0xFF;
constexpr uint32_t ERROR_HANDLE_EOF = 38;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;

WlkBank wavBanks[WAV_BANKS];
uintptr_t wavWindow = 0;
plat::WaveOut* wavOut = nullptr;
plat::WaveHdr* wavHdr = nullptr;
std::vector<uint8_t>* wavData = nullptr;
uint32_t wavSavedVolume = 0x80008000;
uint8_t wavInited = 0;
uint8_t wavEnabled = 0;
void (*wavReadVolumes)() = nullptr;

int WAVcheck(uint32_t req) { return MIDcheckStarted(req, wavInited, wavEnabled); }

const plat::PcmFormat kMapperFormat{2, 16, 44100};

// 100 is a case of its own because 100 x 655 is only 65500; 50 gives 32750. A larger percentage is
// cut to 100 in the global itself.
uint32_t WAVpercentToLevel() {
  if (wavPercent > 100) wavPercent = 100;
  return wavPercent == 100 ? 65535 : wavPercent * 655;
}

void WAVapplyVolume(plat::WaveOut* device) {
  // The low half of the saved volume serves both sides. At 50 percent, 0x8000 gives 32750 x 32768
  // / 65535 = 16375. The largest product, 65535 x 65535, still fits 32 bits.
  uint32_t v = WAVpercentToLevel() * (wavSavedVolume & 0xFFFF) / 65535;
  plat::waveOutSetVolume(device, v | v << 16);
}

// The device must be closed first, since it may still be reading this header and data.
void freeLastSample() {
  delete wavHdr;
  delete wavData;
  wavHdr = nullptr;
  wavData = nullptr;
}

uint32_t statusOf(WlkResult r) {
  switch (r) {
    case WLK_OK: return ST_OK;
    case WLK_VERSION: return ST_VERSION;
    case WLK_READ: return ERROR_HANDLE_EOF;
    case WLK_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ST_LOAD;  // a failed seek among them
  }
}

}  // namespace

void WAVsetVolumeReader(void (*reader)()) { wavReadVolumes = reader; }

int WAVinit(uintptr_t window) {
  if (wavInited) {
    midStatus = ST_NOT_INIT;
    return 1;
  }
  wavWindow = window;
  if (plat::waveOutGetNumDevs() == 0) return 0;
  wavInited = 1;
  wavEnabled = 1;
  plat::WaveOut* w = nullptr;
  // Opened only to read the volume; if that fails, the default 0x80008000 stands in for it.
  if (plat::waveOutOpen(&w, plat::WAVE_MAPPER, kMapperFormat) == plat::MMSYSERR_NOERROR) {
    if (plat::waveOutGetVolume(w, &wavSavedVolume) != plat::MMSYSERR_NOERROR) wavSavedVolume = 0x80008000;
    plat::waveOutClose(w);
  } else {
    wavSavedVolume = 0x80008000;
  }
  if (wavReadVolumes) wavReadVolumes();
  return 1;
}

int WAVterm() {
  WAVclose();
  freeLastSample();
  // Every bank, 16 included, gives its samples back.
  for (auto& b : wavBanks) WLKfreeBank(b);
  plat::WaveOut* w = nullptr;
  if (plat::waveOutOpen(&w, plat::WAVE_MAPPER, kMapperFormat) == plat::MMSYSERR_NOERROR) {
    plat::waveOutSetVolume(w, wavSavedVolume);
    plat::waveOutClose(w);
  }
  wavInited = 0;
  return 1;
}

int WAVclose() {
  if (wavOut) {
    plat::waveOutReset(wavOut);
    plat::waveOutClose(wavOut);
    wavOut = nullptr;
  }
  return 1;
}

int WAVloadBank(uint32_t bank, const char* path) {
  if (!WAVcheck(REQ_INIT | REQ_ON)) return int(midFailResult);
  // Set ahead of the checks, so a bank number out of range leaves the load failure as the status.
  midStatus = ST_LOAD;
  if (bank >= WAV_BANKS) return 0;
  WAVfreeBank(bank);
  plat::File* f = SYSopenFile(path ? path : "");
  if (!f) SYSfatalExit(1);
  WlkResult r = WLKreadBank(f, path, wavBanks[bank], -1);
  plat::fileClose(f);
  midStatus = statusOf(r);
  return r == WLK_OK;
}

int WAVfreeBank(uint32_t bank) {
  if (bank >= WAV_BANKS) return 0;
  WLKfreeBank(wavBanks[bank]);
  // Freeing bank 0 also silences the sample that plays, whichever bank it came from; loading bank
  // 0 does so too.
  if (bank == 0) WAVclose();
  return 1;
}

uint32_t WAVplay(uint32_t bank, uint32_t entry) {
  if (!WAVcheck(REQ_INIT)) return midFailResult;
  midStatus = ST_NOT_INIT;
  if (bank >= WAV_BANKS || entry >= wavBanks[bank].count) return kCannotPlay;
  const WlkSample& s = wavBanks[bank].samples[entry];
  // A rate of 0 marks an entry without a sample.
  if (s.rate == 0) {
    midStatus = ST_EMPTY;
    return kCannotPlay;
  }
  // A new sample always cuts off the one that plays.
  WAVclose();
  freeLastSample();
  plat::PcmFormat fmt;
  fmt.channels = (s.flags & 0x40) ? 2 : 1;
  fmt.bits = (s.flags & 0x80) ? 16 : 8;
  fmt.rate = s.rate;
  if (plat::waveOutOpen(&wavOut, plat::WAVE_MAPPER, fmt) != plat::MMSYSERR_NOERROR) {
    wavOut = nullptr;
    return kCannotPlay;
  }
  // Paused until the volume is set, so that nothing sounds at the wrong level.
  plat::waveOutPause(wavOut);
  // The device reads this copy, so the bank can be freed while the sample plays.
  wavData = new std::vector<uint8_t>(s.data);
  wavHdr = new plat::WaveHdr;
  wavHdr->data = wavData->data();
  wavHdr->length = uint32_t(wavData->size());
  // Every sample plays once, whatever its loop flag.
  if (plat::waveOutPrepareHeader(wavOut, wavHdr) == plat::MMSYSERR_NOERROR &&
      plat::waveOutWrite(wavOut, wavHdr) == plat::MMSYSERR_NOERROR) {
    WAVapplyVolume(wavOut);
    return plat::waveOutRestart(wavOut);
  }
  plat::waveOutUnprepareHeader(wavOut, wavHdr);
  WAVclose();
  freeLastSample();
  return kCannotPlay;
}
