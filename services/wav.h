#pragma once
// The menu's wave player: samples of WLKF banks (17 banks) played one at a time
// over the wave-out device, opened anew in each sample's format. Shares the sound
// status word with the MIDI player (services/sound.h).
#include <cstdint>

constexpr uint32_t WAV_BANKS = 17;

// The wave percentage (0-100, clamped on use), set from the registry by MSDreadVolumes.
extern uint32_t wavPercent;

// The reader of the volume percentages that WAVinit runs once it has a device: the
// front end's MSDreadVolumes, which MSDinit hands it (none: the percentage stays).
void WAVsetVolumeReader(void (*reader)());
int WAVinit(uintptr_t window);
int WAVterm();
// Resets and closes the open device: the sample that plays stops.
int WAVclose();
int WAVloadBank(uint32_t bank, const char* path);
int WAVfreeBank(uint32_t bank);
// 0 when the sample plays, 0xFF when it cannot be played.
uint32_t WAVplay(uint32_t bank, uint32_t entry);
