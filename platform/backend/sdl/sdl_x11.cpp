#include "platform/backend/sdl/sdl_x11.h"

#if defined(GP25_HAVE_SDL) && defined(GP25_HAVE_X11)
#include <SDL.h>
#include <SDL_syswm.h>
#endif

namespace plat::sdl {

#if defined(GP25_HAVE_SDL) && defined(GP25_HAVE_X11)

namespace {
bool x11Of(SDL_Window* w, Display*& display, Window& window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  window = info.info.x11.window;
  return display != nullptr;
}

}  // namespace

void x11MarkModal(SDL_Window* w) {
  Display* d = nullptr;
  Window x = 0;
  if (!x11Of(w, d, x)) return;
  // Read by the manager when the window is mapped; SDL has put its own states there.
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
  XChangeProperty(d, x, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<unsigned char*>(&modal), 1);
  XFlush(d);
}

#else

void x11MarkModal(SDL_Window*) {}

#endif

}  // namespace plat::sdl
