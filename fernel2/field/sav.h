#pragma once
// The 2D game's files in its save folder: the settings file "system.sav" (17 words)
// and the slot files "save%d.sav" holding the game variables and flags, scrambled
// with a key from the clock and summed; and the import of the previous episode's
// cleared saves as a new start.
#include <cstddef>
#include <cstdint>

constexpr size_t SAV_SYSTEM_BYTES = 68;
constexpr size_t SAV_SLOT_BYTES = 16680;
constexpr size_t SAV_CLEARED_BYTES = 16552;
constexpr int SAV_SLOT_WORDS = 4096 + 64;
constexpr int SAV_CLEARED_WORDS = 4096 + 32;

// What the save and load lists show of a slot: valid flag, the date words, the
// unused word, level, 0, play time, then the location name (or the cleared save's
// text) at byte 40.
struct SavHeader {
  int32_t valid, year, month, day, hour, minute, unused, level, zero, playTime;
  char text[24];
};
static_assert(sizeof(SavHeader) == 64);

// Reads the settings (writing the file first when it is missing or damaged); the
// values are held to their ranges, the file is left as it is.
void SAVloadSystem();
// 1 when the file was written, 0 when nothing was (no save folder, a failed write).
int SAVwriteSystem();
int SAVwriteSlot(int n);
// 1 when the slot was valid and is now the game state; else 0, nothing changed.
int SAVloadSlot(int n);
int SAVslotHeader(int n, SavHeader* out);
// The previous episode's cleared save n as a new start: 1 when it was importable.
int SAVloadCleared(int n);
int SAVclearedHeader(int n, SavHeader* out);
// Turns the loaded episode-1 state (in the game variables) into episode 2's start.
void SAVimportCleared();
