#pragma once
// The MIDI player: songs of ".mlk" music libraries, each turned at load into one
// chain of stream buffers and played by queueing them on a MIDI stream. One source
// for the menu, the 2D game and the 3D game; the program names its build before
// MIDinit. It also owns the sound status word and failure result that the
// program's wave part shares.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/files.h"

// The sound status word and the failure result of the last failed check.
extern std::atomic<uint32_t> midStatus;
extern uint32_t midFailResult;

// The first two checks every call of the sound library makes, shared by the MIDI
// player and the wave parts: req bit 0 asks for a started part, bit 1 for one that is
// switched on. A failure stores 0xFFFF (not started) or 0xFFFE (off) as the status and
// 1 as the failure result, and gives 0.
int MIDcheckStarted(uint32_t req, bool started, bool on);

// The 101-entry decibel table: entry 0 is -10000, entry i is 1000 x log2(i / 100)
// rounded, in hundredths of a decibel.
extern const int32_t midDecibels[101];

enum MidProgram : uint8_t { MID_GPMENU, MID_FERNEL2, MID_KYR4_1 };

struct MidBuild {
  MidProgram program = MID_KYR4_1;
  // The program's library opener with its Retry/Cancel box; null on Cancel. None
  // given: the menu's SYSopenFile, else a plain open.
  plat::File* (*openLibrary)(const char* path) = nullptr;
  // What follows a Cancel: the menu and the 2D game end (the menu's SYSfatalExit when
  // none is given), the 3D game's load fails.
  void (*onOpenRefused)() = nullptr;
  // The 2D game's song data may be CNX-packed: unpacks it in place when it carries
  // the CNX header; false for a bad packed image.
  bool (*unpack)(std::vector<uint8_t>& bytes) = nullptr;
  // Reads "WavVolume" and "MidiVolume" for the program's wave part and this one.
  void (*readVolumes)() = nullptr;
};
// Takes effect at the next MIDinit.
void MIDconfigure(const MidBuild& build);

// The master percentage; in the 3D game's build also the registry's "MidiVolume"
// percentage that every use multiplies in.
extern uint32_t midMaster;
extern uint32_t midRegistryPercent;

int MIDinit();
int MIDterm();
int MIDload(uint32_t slot, const char* path, uint32_t songNo);
int MIDplay(uint32_t slot);
int MIDstop();
int MIDpause();
int MIDrestart();
int MIDunload(uint32_t slot);
int MIDsetVolume(int32_t level);
uint8_t MIDgetVolume();
int MIDsetMasterVolume(uint32_t percent);
uint8_t MIDgetMasterVolume();
int MIDsetLoop(uint32_t on);
uint8_t MIDgetLoop();
int MIDsetEnable(uint32_t on);
uint8_t MIDisEnabled();
uint8_t MIDgetSongNo();
uint8_t MIDqueryState();
uint8_t MIDgetCurrent();
// The menu's own operations.
uint8_t MIDgetSongCount(uint32_t slot);
uint8_t MIDgetState();
int MIDplayFile(uint32_t slot, const char* path, uint32_t songNo);
int MIDdisable();
int MIDenable();

// Finishes on the program's thread the stop of a song whose last buffer the device
// has played (the device's callback may not close its own stream). Every operation
// above does it first, and the platform's event pump calls it.
void MIDservice();
