#include "platform/backend/sdl/sdl_x11.h"

#include <string_view>
#include <vector>

#ifdef GP25_HAVE_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#endif

namespace plat::sdl {

#ifdef GP25_HAVE_X11

namespace {
bool x11Of(SDL_Window* w, Display*& display, Window& window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  window = info.info.x11.window;
  return display != nullptr;
}

// X errors would end the program through SDL's and Xlib's handlers. Ours lets pass
// those of the questions on its own connection (a window that is not there), those
// about embedded windows and their hosts, which may be gone, and a message sent to a
// window destroyed meanwhile: SDL wakes a wait from another thread, on a connection of
// its own, with a message to its newest window, which the waiting thread may be
// destroying then (a box answered). The rest go on as before.
Display* gQuery = nullptr;
bool gQueryFailed = false;
std::vector<XID> gLetPass;
Display* gEmbedded = nullptr;  // the connection of an embedded window's requests
int (*gOldHandler)(Display*, XErrorEvent*) = nullptr;
bool gHandlerSet = false;

int onError(Display* d, XErrorEvent* e) {
  if (d == gQuery) {
    gQueryFailed = true;
    return 0;
  }
  if (e->request_code == X_SendEvent && e->error_code == BadWindow) return 0;
  for (XID id : gLetPass)
    if (e->resourceid == id) return 0;
  return gOldHandler ? gOldHandler(d, e) : 0;
}

void setHandler() {
  if (gHandlerSet) return;
  // SDL puts back the handler it found when its video ends; one that has not is
  // not taken for the next.
  auto old = XSetErrorHandler(onError);
  if (old != onError) gOldHandler = old;
  gHandlerSet = true;
}
}  // namespace

void x11Start() {
  // Only under X; after SDL's video has put its own handler, which ours passes on to.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11") setHandler();
}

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

bool x11WindowExists(uint64_t xid) {
  if (!xid || xid > 0xFFFFFFFFu) return false;
  if (!gQuery) gQuery = XOpenDisplay(nullptr);
  if (!gQuery) return false;
  setHandler();
  gQueryFailed = false;
  XWindowAttributes a;
  Status ok = XGetWindowAttributes(gQuery, Window(xid), &a);
  XSync(gQuery, False);
  return ok && !gQueryFailed;
}

bool x11Embed(SDL_Window* w, uint64_t parent, int* width, int* height) {
  Display* d = nullptr;
  Window self = 0;
  if (!x11WindowExists(parent) || !x11Of(w, d, self)) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(gQuery, Window(parent), &a) || gQueryFailed) return false;
  setHandler();
  gLetPass.push_back(self);
  gLetPass.push_back(XID(parent));
  gEmbedded = d;
  XReparentWindow(d, self, Window(parent), 0, 0);
  XSync(d, False);
  *width = a.width;
  *height = a.height;
  return true;
}

void x11WindowGone(SDL_Window* w) {
  Display* d = nullptr;
  Window x = 0;
  if (!x11Of(w, d, x)) return;
  // SDL hides a window before it destroys it and, when it takes the window for
  // mapped (it may, asking about a window that is not there), waits for the server's
  // unmap of it, which never comes for a window already gone: the wait finds this one.
  XEvent e{};
  e.type = UnmapNotify;
  e.xunmap.display = d;
  e.xunmap.event = x;
  e.xunmap.window = x;
  XPutBackEvent(d, &e);
}

void x11Settle() {
  // The errors of the last requests about an embedded window whose host is gone come
  // back now, while our handler lets them pass, not once SDL has put back Xlib's,
  // which would end the program as it closes.
  if (gEmbedded) XSync(gEmbedded, False);
}

void x11Close() {
  x11Settle();
  gEmbedded = nullptr;
  if (gQuery) XCloseDisplay(gQuery);
  gQuery = nullptr;
  // SDL's video, ending next, puts back the handler it found.
  gHandlerSet = false;
}

#else

void x11Start() {}
void x11MarkModal(SDL_Window*) {}
bool x11WindowExists(uint64_t) { return false; }
bool x11Embed(SDL_Window*, uint64_t, int*, int*) { return false; }
void x11WindowGone(SDL_Window*) {}
void x11Settle() {}
void x11Close() {}

#endif

}  // namespace plat::sdl
