#include "platform/backend/sdl/sdl_x11.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/backendops.h"

#ifdef GP25_HAVE_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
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

// X errors would end the program through Xlib's handler. Ours lets pass those of the
// questions on its own connection (a window that is not there), those about our
// windows, embedded ones and their hosts, which another program may destroy at any
// time, questions about windows gone, and a message sent to a window destroyed
// meanwhile: SDL wakes a wait from
// another thread, on a connection of its own, with a message to its newest window,
// which the waiting thread may be destroying then (a box answered) or another program
// may have destroyed. The rest go to Xlib's handler, as before. It is put in place
// before SDL's video starts: SDL's own handler (which sets the screen's mode back)
// passes the errors on to the one it found, and puts that back as its video ends,
// when the refusals of the wake-ups come in on that connection.
Display* gQuery = nullptr;
bool gQueryFailed = false;
std::vector<XID> gLetPass;
Display* gEmbedded = nullptr;  // the connection of requests about windows that may be gone
int (*gXlibHandler)(Display*, XErrorEvent*) = nullptr;
bool gHandlerSet = false;

int onError(Display* d, XErrorEvent* e) {
  if (d == gQuery) {
    gQueryFailed = true;
    return 0;
  }
  if (e->request_code == X_SendEvent && e->error_code == BadWindow) return 0;
  // A question about a window that has gone tells nothing the program needs: SDL asks
  // about one of ours destroyed by another program before it hears of it, and then
  // about the parent that a failed question left it (an id of no window).
  bool question = e->request_code == X_GetWindowAttributes || e->request_code == X_GetGeometry ||
                  e->request_code == X_QueryTree || e->request_code == X_TranslateCoords ||
                  e->request_code == X_GetProperty || e->request_code == X_QueryPointer;
  if (question && (e->error_code == BadWindow || e->error_code == BadDrawable)) return 0;
  for (XID id : gLetPass)
    if (e->resourceid == id) return 0;
  return gXlibHandler ? gXlibHandler(d, e) : 0;
}

}  // namespace

void x11Start() {
  // Ours again, whatever an earlier video left.
  auto old = XSetErrorHandler(onError);
  if (!gHandlerSet) gXlibHandler = old;
  gHandlerSet = true;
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

void x11SetFrame(SDL_Window* w, uint32_t frame, bool resizable, bool dialog) {
  Display* d = nullptr;
  Window x = 0;
  if (!x11Of(w, d, x)) return;
  // The Motif hints every manager reads: the functions offered and the decorations.
  enum : unsigned long { kFunctions = 1, kDecorations = 2 };
  enum : unsigned long { kFnResize = 2, kFnMove = 4, kFnMinimise = 8, kFnMaximise = 16, kFnClose = 32 };
  enum : unsigned long { kDecBorder = 2, kDecResize = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimise = 32, kDecMaximise = 64 };
  unsigned long hints[5] = {kFunctions | kDecorations, kFnMove, kDecBorder, 0, 0};
  if (frame & FRAME_CAPTION) hints[2] |= kDecTitle;
  if (frame & FRAME_CLOSE) hints[1] |= kFnClose, hints[2] |= kDecMenu;
  if (frame & FRAME_MINIMISE) hints[1] |= kFnMinimise, hints[2] |= kDecMenu | kDecMinimise;
  if (resizable) hints[1] |= kFnResize | kFnMaximise, hints[2] |= kDecResize | kDecMaximise;
  Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  XChangeProperty(d, x, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  if (dialog) {
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom kind = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, x, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&kind), 1);
  }
  XFlush(d);
}

void x11OwnWindow(SDL_Window* w) {
  Display* d = nullptr;
  Window x = 0;
  if (!x11Of(w, d, x)) return;
  // Kept after the window goes: the refusals of its last requests may come later.
  for (XID id : gLetPass)
    if (id == x) return;
  gLetPass.push_back(x);
}

uint64_t x11Destroyed(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify ? uint64_t(x.xdestroywindow.window) : 0;
}

uint64_t x11Id(SDL_Window* w) {
  Display* d = nullptr;
  Window x = 0;
  return x11Of(w, d, x) ? uint64_t(x) : 0;
}

bool x11WindowManager() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return true;
  if (!gQuery) gQuery = XOpenDisplay(nullptr);
  if (!gQuery) return true;
  // A manager names itself on the root window (and keeps the window it names there).
  Atom check = XInternAtom(gQuery, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gQueryFailed = false;
  bool found = XGetWindowProperty(gQuery, DefaultRootWindow(gQuery), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data) == Success &&
               data && count == 1;
  Window named = found ? *reinterpret_cast<Window*>(data) : 0;
  if (data) XFree(data);
  return found && x11WindowExists(named);
}

std::string x11OpenGlRenderer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return "";
  void* gl = SDL_LoadObject("libGL.so.1");
  if (!gl) return "";
  using ChooseVisual = XVisualInfo* (*)(Display*, int, int*);
  using CreateContext = void* (*)(Display*, XVisualInfo*, void*, Bool);
  using MakeCurrent = Bool (*)(Display*, XID, void*);
  using DestroyContext = void (*)(Display*, void*);
  using GetString = const unsigned char* (*)(unsigned);
  auto chooseVisual = reinterpret_cast<ChooseVisual>(SDL_LoadFunction(gl, "glXChooseVisual"));
  auto createContext = reinterpret_cast<CreateContext>(SDL_LoadFunction(gl, "glXCreateContext"));
  auto makeCurrent = reinterpret_cast<MakeCurrent>(SDL_LoadFunction(gl, "glXMakeCurrent"));
  auto destroyContext = reinterpret_cast<DestroyContext>(SDL_LoadFunction(gl, "glXDestroyContext"));
  auto getString = reinterpret_cast<GetString>(SDL_LoadFunction(gl, "glGetString"));
  if (!gQuery) gQuery = XOpenDisplay(nullptr);
  std::string name;
  if (gQuery && chooseVisual && createContext && makeCurrent && destroyContext && getString) {
    // GLX's own header is not needed for the one value taken from it.
    int attributes[] = {4 /* GLX_RGBA */, 0};
    Window root = DefaultRootWindow(gQuery);
    if (XVisualInfo* visual = chooseVisual(gQuery, DefaultScreen(gQuery), attributes)) {
      XSetWindowAttributes a{};
      a.colormap = XCreateColormap(gQuery, root, visual->visual, AllocNone);
      Window w = XCreateWindow(gQuery, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual, CWColormap, &a);
      if (void* context = createContext(gQuery, visual, nullptr, True)) {
        if (makeCurrent(gQuery, w, context))
          if (const unsigned char* text = getString(0x1F01 /* GL_RENDERER */))
            name = reinterpret_cast<const char*>(text);
        makeCurrent(gQuery, 0, nullptr);
        destroyContext(gQuery, context);
      }
      XDestroyWindow(gQuery, w);
      XFreeColormap(gQuery, a.colormap);
      XFree(visual);
    }
  }
  // The OpenGL driver's state of the connection, and any threads of its rasterizer,
  // end with it; the questions of x11WindowExists open another.
  if (gQuery) XCloseDisplay(gQuery);
  gQuery = nullptr;
  SDL_UnloadObject(gl);
  return name;
}

bool x11WindowExists(uint64_t xid) {
  if (!xid || xid > 0xFFFFFFFFu) return false;
  if (!gQuery) gQuery = XOpenDisplay(nullptr);
  if (!gQuery) return false;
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
  gEmbedded = d;  // its requests' refusals are taken back before SDL's video ends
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
}

#else

void x11Start() {}
void x11MarkModal(SDL_Window*) {}
void x11SetFrame(SDL_Window*, uint32_t, bool, bool) {}
bool x11WindowManager() { return true; }
void x11OwnWindow(SDL_Window*) {}
uint64_t x11Destroyed(const SDL_Event&) { return 0; }
uint64_t x11Id(SDL_Window*) { return 0; }
bool x11WindowExists(uint64_t) { return false; }
bool x11Embed(SDL_Window*, uint64_t, int*, int*) { return false; }
std::string x11OpenGlRenderer() { return ""; }
void x11WindowGone(SDL_Window*) {}
void x11Settle() {}
void x11Close() {}

#endif

}  // namespace plat::sdl
