#pragma once
// Wave sound of the games: WLKF wave archives loaded whole into 17 numbered banks,
// played on 16 voices, each with a buffer of its own holding a copy of the sample,
// named by voice handles (serial << 16 + voice number). The module also starts and
// stops the MIDI player for the program and reads the sound volumes; the status word
// and failure result are the MIDI player's (services/sound.h).
//
// One source for both games; the program names its build with SNDconfigure before
// SNDinit. Differences of the 2D game's build: its level and pan steps, its volume
// factor, bank 16 playable, the setters and getters also check the switch, and its
// by-handle operations take the voice number (handle & 0xFFFF) only.
#include <cstdint>

#include "platform/files.h"

enum SndProgram : uint8_t { SND_KYR4_1, SND_FERNEL2 };

struct SndBuild {
  SndProgram program = SND_KYR4_1;
  // The opener of the wave archives and songs; FLDopenRetry (its Retry/Cancel box)
  // when none is given. Null on Cancel.
  plat::File* (*openFile)(const char* path) = nullptr;
  // Called when an archive could not be opened: the 3D game's error hook (nothing
  // when none is given), the 2D game's FLDfatalExit.
  void (*onOpenRefused)() = nullptr;
};
// Also names the MIDI player's build (with the 2D game's CNX-packed songs).
void SNDconfigure(const SndBuild& build);
SndProgram SNDgetProgram();

constexpr uint32_t SND_PLAY_FAILED = 0xFFFF00FF;
constexpr uint32_t SND_BANKS = 17;
constexpr uint32_t SND_VOICES = 16;
constexpr uint32_t SND_BANK_ENTRIES = 256;

// Sample flags of an entry.
enum : uint8_t { SND_OVERLAP = 0x01, SND_LOOP = 0x20, SND_STEREO = 0x40, SND_16BIT = 0x80 };

// Part flags of SNDinit.
enum : uint32_t { SND_PART_MIDI = 1, SND_PART_WAVE = 2 };

int SNDinit(uintptr_t window, uint32_t parts);
int SNDterm();
void SNDreadVolumes();
int SNDinitWave(uintptr_t window);
int SNDtermWave();

int SNDloadBank(uint32_t bank, const char* path);
int SNDloadEntry(uint32_t bank, const char* path, uint32_t entry);
int SNDfreeBank(uint32_t bank);

uint32_t SNDplay(uint32_t bank, uint32_t entry);
int SNDstop(uint32_t handle);
int SNDpause(uint32_t handle);
int SNDresume(uint32_t handle);
int SNDsetLoop(uint32_t handle, uint32_t on);
uint32_t SNDisLooping(uint32_t handle);
int SNDsetVolumeDb(uint32_t handle, int32_t value);
int SNDsetVolume(uint32_t handle, int32_t level);
uint32_t SNDgetVolume(uint32_t handle);
int SNDsetPanDb(uint32_t handle, int32_t pan);
int SNDsetPan(uint32_t handle, int32_t value);
int32_t SNDgetPan(uint32_t handle);
int SNDsetFrequency(uint32_t handle, uint32_t hz);
uint32_t SNDgetFrequency(uint32_t handle);
int SNDsetPosition(uint32_t handle, uint32_t offset);
int32_t SNDgetPosition(uint32_t handle);
uint32_t SNDgetBank(uint32_t handle);
uint32_t SNDgetEntry(uint32_t handle);

int SNDstopAll();
int SNDpauseAll();
int SNDresumeAll();
int SNDreap();
int SNDsetMasterVolume(uint32_t percent);
uint32_t SNDgetMasterVolume();
int SNDenable(uint32_t on);
uint32_t SNDisEnabled();

// Streaming voices (3D game's build).
uint32_t SNDprepare(uint32_t bank, uint32_t entry);
int SNDstart(uint32_t voice);
uint32_t SNDwrite(uint32_t voice, uint32_t position, const void* data, uint32_t length);

// The 2D game's additions: the sample rate of bank << 16 | entry (0 when the wave
// part is not ready), and the failure result of a fresh check.
uint32_t SNDgetWaveRate(uint32_t soundId);
uint32_t SNDlastFailed();
