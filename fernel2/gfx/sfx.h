#pragma once
// Sound effects and background music of the 2D game. An effect is named by its id,
// bank << 8 | entry of a loaded wave bank, and the same id does not start again
// within 10 frames of its last start; the music is one song slot of the MIDI player
// (song n in slot n), faded by an actor. All of it honours the game's switches and
// volumes (gmSeOn, gmSeVolume, gmBgmOn, gmBgmVolume).
#include <cstdint>

#include "fernel2/gfx/actsys.h"

constexpr uint32_t SFX_GUARDED_IDS = 496;
constexpr uint32_t SFX_GUARD_FRAMES = 10;

struct SeGuard {
  uint32_t frames;  // frames left, 0 = free
  uint32_t voice;   // voice number of the last start
};
extern SeGuard sfxSeGuards[SFX_GUARDED_IDS];
// The current song (-1 none) and the music level 0-127 the fades work on.
extern int32_t bgmSong;
extern int32_t bgmFadeLevel;

// Byte offsets of the fade actor's words.
constexpr int SFXF_START = 284, SFXF_TARGET = 288, SFXF_COUNT = 308, SFXF_DONE = 312;

// The voice number; 0 with effects off, -1 while the id's guard runs.
int32_t SFXplaySE(uint32_t id);
void SFXtickSE();
int32_t SFXplayBgm(int32_t song, int32_t keep);
int32_t SFXresumeBgm();
void SFXstopBgm();
ActRecord* SFXfadeBgm(int32_t target, int32_t frames);
void SFXfadeBgmExec(ActRecord* a);
