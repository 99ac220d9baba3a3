#pragma once
// Instruction group 0x12, the sound instructions: thin calls of the wave sound
// (engine/snd.h) and the MIDI player (services/sound.h) with operands from the
// instruction and the task's registers, the two volume fades that run over several
// frames, the sound-effect repeat guards and the background-music switch with the
// song to return to.
//
// One handler table for both games. The 3D game's build is registered into the
// interpreter (GSQinstallSoundGroup); the 2D game's dispatcher hands each of its
// group-0x12 words to GSQsnd2D. Which build runs follows SNDconfigure.
#include <cstddef>
#include <cstdint>

#include "engine/act.h"

constexpr int GSQ_SND = 0x12;
constexpr uint32_t SFX_GUARDED = 0xFFFF00FE;  // the play that a running guard refused
constexpr int SFX_GUARDS = 64;

// Registers group 0x12 of the 3D game with the interpreter.
void GSQinstallSoundGroup();

// The 2D game: runs the word at ins (avail bytes readable there) for the actor whose
// 724-byte record is rec; label resolves a label number of the actor's data slot to
// the text of a file name (null when there is none). Returns the bytes to step over,
// or 0 when the actor's turn ends with its pc unmoved (a fade that goes on).
uint32_t GSQsnd2D(uint8_t* rec, const uint8_t* ins, size_t avail, const char* (*label)(uint8_t* rec, uint16_t n));
// The length of a sound instruction of the running build (4, 8 or 12 bytes).
uint32_t GSQsndLength(uint8_t sub, uint8_t mode);

// The repeat guards.
void SFXclearGuards();
void SFXtickGuards();
// Plays unless a guard of the bank and entry runs (SFX_GUARDED); a start with frames
// not 0 takes a guard for that many ticks.
uint32_t SFXplay(uint32_t bank, uint32_t entry, uint32_t frames);
// The running guard of a bank and entry, or -1.
int SFXfindGuard(uint32_t bank, uint32_t entry);

// Music on or off from the 3D game's settings, with the song it should return to.
void SFXenableBgm(int on);
// Forgets the fades, the music state and the guards (a new run, a test).
void GSQsndReset();
