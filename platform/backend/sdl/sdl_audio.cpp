#include "platform/backend/sdl/sdl_audio.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/audio.h"

#include <SDL.h>
#ifdef GP25_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif
#ifdef GP25_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace plat::sdl {

namespace {
// Debian's General MIDI fonts, in the order its packages rank them: the link the
// system points at its chosen font, then the fuller font, then the small one.
const char* const kSystemSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
const float kSynthGain = 1.0f;  // at full device volume

SDL_AudioDeviceID gDev = 0;

void SDLCALL fill(void*, Uint8* stream, int len) {
  audioMix(reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

#ifdef GP25_HAVE_FLUIDSYNTH
// The sound thread renders, the MIDI device's thread and the program send messages,
// and the program closes: the synthesizer is used only under this lock.
std::mutex gSynthMu;
fluid_settings_t* gSettings = nullptr;
fluid_synth_t* gSynth = nullptr;
bool gSynthTried = false;

void render(float* lr, uint32_t frames) {
  std::lock_guard<std::mutex> lk(gSynthMu);
  if (gSynth) fluid_synth_write_float(gSynth, int(frames), lr, 0, 2, lr, 1, 2);
}

void closeSynth() {
  audioSetSynthSource(nullptr);
  std::lock_guard<std::mutex> lk(gSynthMu);
  if (gSynth) delete_fluid_synth(gSynth);
  if (gSettings) delete_fluid_settings(gSettings);
  gSynth = nullptr;
  gSettings = nullptr;
  gSynthTried = false;
}
#endif
}  // namespace

#ifdef GP25_HAVE_ALSA
namespace {
// ALSA's library writes each step of a failed open on standard error (eight lines
// for a machine without a sound card); the program's one line below says it.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace
#endif

bool audioOpen() {
  if (gDev) return true;
#ifdef GP25_HAVE_ALSA
  snd_lib_error_set_handler(quietAlsa);
#endif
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
    // Once a program: the menu opens its sound again after every title it starts.
    static bool told = false;
    if (!told) std::fprintf(stderr, "no sound device (%s): the program runs silent\n", SDL_GetError());
    told = true;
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

std::vector<std::string> soundFontCandidates() {
  std::vector<std::string> fonts;
  const char* chosen = std::getenv("GP25_SOUNDFONT");
  if (chosen && *chosen) fonts.push_back(chosen);
  for (const char* f : kSystemSoundFonts) fonts.push_back(f);
  return fonts;
}

#ifdef GP25_HAVE_FLUIDSYNTH
bool synthOpen() {
  {
    std::lock_guard<std::mutex> lk(gSynthMu);
    if (gSynth) return true;
    if (gSynthTried) return false;
  }
  if (!audioStart()) return false;
  std::lock_guard<std::mutex> lk(gSynthMu);
  gSynthTried = true;
  gSettings = new_fluid_settings();
  fluid_settings_setnum(gSettings, "synth.sample-rate", double(kMixRate));
  fluid_settings_setint(gSettings, "synth.reverb.active", 0);
  gSynth = new_fluid_synth(gSettings);
  std::string tried;
  bool loaded = false;
  for (const auto& font : soundFontCandidates()) {
    // FluidSynth reports a missing file loudly; only a file that is there is tried.
    if (!gSynth || access(font.c_str(), R_OK) != 0 || fluid_synth_sfload(gSynth, font.c_str(), 1) == FLUID_FAILED) {
      tried += (tried.empty() ? "" : ", ") + font;
      continue;
    }
    loaded = true;
    break;
  }
  if (!loaded) {
    std::fprintf(stderr, "no MIDI: no sound font could be loaded (tried %s)\n", tried.c_str());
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
  std::lock_guard<std::mutex> lk(gSynthMu);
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
  std::lock_guard<std::mutex> lk(gSynthMu);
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
