#pragma once
// The real sound output: SDL2 audio at 44.1 kHz stereo, and the MIDI synthesizer
// (FluidSynth with a General MIDI sound font) mixed into it.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sdl {

// False when there is no sound device.
bool audioOpen();
void audioClose();
// False without a sound device, FluidSynth or a sound font: the "no MIDI device" case.
// The sound font is the first of soundFontCandidates that loads.
bool synthOpen();
// GP25_SOUNDFONT when set, then Debian's General MIDI fonts in their usual order
// ("default-GM", FluidR3_GM, TimGM6mb).
std::vector<std::string> soundFontCandidates();
void synthShortMsg(uint32_t msg);
// Two 16-bit halves; the synthesizer takes their mean as its gain.
void synthSetVolume(uint32_t volume);

}  // namespace plat::sdl
