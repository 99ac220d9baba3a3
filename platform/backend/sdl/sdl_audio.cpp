#include "platform/backend/sdl/sdl_audio.h"

#include <cstdio>
#include <cstdlib>

#include "platform/audio.h"

#ifdef GP25_HAVE_SDL
#include <SDL.h>
#endif
#ifdef GP25_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace plat::sdl {

namespace {
const char kDefaultSoundFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const float kSynthGain = 1.0f;  // at full device volume

#ifdef GP25_HAVE_SDL
SDL_AudioDeviceID gDev = 0;

void SDLCALL fill(void*, Uint8* stream, int len) {
  audioMix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}
#endif

#ifdef GP25_HAVE_FLUIDSYNTH
fluid_settings_t* gSettings = nullptr;
fluid_synth_t* gSynth = nullptr;
bool gSynthTried = false;

void render(float* lr, uint32_t frames) {
  if (gSynth) fluid_synth_write_float(gSynth, int(frames), lr, 0, 2, lr, 1, 2);
}

void closeSynth() {
  audioSetSynthSource(nullptr);
  if (gSynth) delete_fluid_synth(gSynth);
  if (gSettings) delete_fluid_settings(gSettings);
  gSynth = nullptr;
  gSettings = nullptr;
  gSynthTried = false;
}
#endif
}  // namespace

#ifdef GP25_HAVE_SDL
bool audioOpen() {
  if (gDev) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "no sound: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = int(kMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  gDev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!gDev) {
    std::fprintf(stderr, "no sound device: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(gDev, 0);
  return true;
}

void audioClose() {
  if (!gDev) return;
  SDL_CloseAudioDevice(gDev);
  gDev = 0;
#ifdef GP25_HAVE_FLUIDSYNTH
  closeSynth();
#endif
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
#else
bool audioOpen() { return false; }
void audioClose() {}
#endif

#ifdef GP25_HAVE_FLUIDSYNTH
bool synthOpen() {
  if (gSynth) return true;
  if (gSynthTried || !audioStart()) return false;
  gSynthTried = true;
  const char* font = std::getenv("GP25_SOUNDFONT");
  if (!font || !*font) font = kDefaultSoundFont;
  gSettings = new_fluid_settings();
  fluid_settings_setnum(gSettings, "synth.sample-rate", double(kMixRate));
  fluid_settings_setint(gSettings, "synth.reverb.active", 0);
  gSynth = new_fluid_synth(gSettings);
  if (!gSynth || fluid_synth_sfload(gSynth, font, 1) == FLUID_FAILED) {
    std::fprintf(stderr, "no MIDI: cannot load the sound font %s\n", font);
    if (gSynth) delete_fluid_synth(gSynth);
    delete_fluid_settings(gSettings);
    gSynth = nullptr;
    gSettings = nullptr;
    return false;
  }
  fluid_synth_set_gain(gSynth, kSynthGain);
  audioSetSynthSource(render);
  return true;
}

void synthShortMsg(uint32_t msg) {
  if (!gSynth) return;
  int ch = int(msg & 0x0F), a = int((msg >> 8) & 0x7F), b = int((msg >> 16) & 0x7F);
  switch (msg & 0xF0) {
    case 0x80: fluid_synth_noteoff(gSynth, ch, a); break;
    case 0x90:
      if (b)
        fluid_synth_noteon(gSynth, ch, a, b);
      else
        fluid_synth_noteoff(gSynth, ch, a);
      break;
    case 0xA0: fluid_synth_key_pressure(gSynth, ch, a, b); break;
    case 0xB0: fluid_synth_cc(gSynth, ch, a, b); break;
    case 0xC0: fluid_synth_program_change(gSynth, ch, a); break;
    case 0xD0: fluid_synth_channel_pressure(gSynth, ch, a); break;
    case 0xE0: fluid_synth_pitch_bend(gSynth, ch, a | b << 7); break;
    default: break;
  }
}

void synthSetVolume(uint32_t volume) {
  if (!gSynth) return;
  float mean = (float(volume & 0xFFFF) + float(volume >> 16)) / 2.0f / 65535.0f;
  fluid_synth_set_gain(gSynth, kSynthGain * mean);
}
#else
bool synthOpen() { return false; }
void synthShortMsg(uint32_t) {}
void synthSetVolume(uint32_t) {}
#endif

}  // namespace plat::sdl
