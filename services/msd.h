#pragma once
// The menu's sound front end: starts and stops its wave player and the MIDI player
// together and gives both their volume percentages from the registry.
#include <cstdint>

// Part flags of MSDinit.
enum : uint32_t { MSD_MIDI = 1, MSD_WAVE = 2 };

int MSDinit(uintptr_t window, uint32_t flags);
int MSDterm();
void MSDreadVolumes();
uint32_t MSDgetStatus();
