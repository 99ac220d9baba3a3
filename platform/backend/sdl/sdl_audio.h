#pragma once
// The real sound output: SDL2 audio at 44.1 kHz stereo, and the MIDI synthesizer
// (FluidSynth with a General MIDI sound font) mixed into it.
#include <cstdint>

namespace plat::sdl {

// False when there is no sound device (or SDL2 is not built in).
bool audioOpen();
void audioClose();
// False without a sound device, FluidSynth or a sound font: the "no MIDI device" case.
// The sound font is GP25_SOUNDFONT, else Debian's TimGM6mb.
bool synthOpen();
void synthShortMsg(uint32_t msg);
// Two 16-bit halves; the synthesizer takes their mean as its gain.
void synthSetVolume(uint32_t volume);

}  // namespace plat::sdl
