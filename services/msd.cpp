/*
 * Ties the MIDI and wave players to one start, one stop and one source of volumes. msdFlags keeps
 * what MSDinit was asked to start, so that MSDterm stops the same parts.
 */
#include "services/msd.h"

#include "services/reg.h"
#include "services/sound.h"
#include "services/wav.h"

namespace {
uint32_t msdFlags = 0;
}  // namespace

int MSDinit(uintptr_t window, uint32_t flags) {
  msdFlags = flags;
  // Both players get their volume reader before either starts.
  MidBuild b;
  b.program = MID_GPMENU;
  b.readVolumes = MSDreadVolumes;
  MIDconfigure(b);
  WAVsetVolumeReader(MSDreadVolumes);
  if (flags & MSD_MIDI) MIDinit();
  if (flags & MSD_WAVE) WAVinit(window);
  return 1;
}

int MSDterm() {
  if (msdFlags & MSD_WAVE) WAVterm();
  if (msdFlags & MSD_MIDI) MIDterm();
  msdFlags = 0;
  return 1;
}

void MSDreadVolumes() {
  int wave = -1, midi = -1;
  if (REGgetVolumes(&wave, &midi) == 1) {
    wavPercent = uint32_t(wave);
    midMaster = uint32_t(midi);
  } else {
    // Also taken when just the MIDI volume is missing.
    wavPercent = 100;
    midMaster = 100;
  }
}

uint32_t MSDgetStatus() { return midStatus; }
