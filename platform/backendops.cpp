#include "platform/backendops.h"

namespace plat {

namespace {
const BackendOps* gOps = nullptr;
}

const BackendOps& backendOps() { return gOps ? *gOps : headlessOps(); }
// Written only when it changes: the sound and MIDI threads of a run read it.
void setBackendOps(const BackendOps& ops) {
  if (gOps != &ops) gOps = &ops;
}

#ifndef GP25_HAVE_SDL
// The real backend is built only with SDL2 (backend/sdl).
const BackendOps* sdlOps() { return nullptr; }
#endif

}  // namespace plat
