#include "platform/backend/sdl/sdl_display.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/backend/input_live.h"
#include "platform/backend/sdl/sdl_x11.h"
#include "platform/debug.h"
#include "platform/text.h"

#include <SDL.h>

namespace plat::sdl {

namespace {
struct Win {
  uint32_t id = 0;
  bool main = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texW = 0, texH = 0;
  int width = 0, height = 0;  // the client size asked for, out of full screen
  bool placed = false;        // the program asked for a place
  int x = 0, y = 0;           // that place
  bool full = false;
  int borders[4] = {-1, -1, -1, -1};  // the manager's frame (top, left, bottom, right) at the last fit
  uint64_t host = 0;  // the other program's window it sits in (0: on the desktop)
  bool gone = false;  // that window went, and this one with it (or another program destroyed it)
  int scale = 1;      // window pixels to a picture's pixel (GP25_SCALE)
  uint32_t frame = 0;  // what its frame offers (FRAME_ bits)
  std::string title;   // UTF-8
  uint64_t xid = 0;    // its X window
  // Its own caption bar over the client area (window pixels; 0 for none), drawn
  // where no window manager frames it, and a press on the bar's close box.
  int top = 0;
  SDL_Texture* bar = nullptr;
  bool closeHeld = false;
};

bool gVideo = false;
bool gRendererTold = false;  // the debug log names the renderer of this video's windows
bool gFull = false;
bool gAskedFull = false;  // the program asked for full screen (kept in a window by --windowed)
std::vector<Win*> gWins;
bool gLocked = false;
Win* gActive = nullptr;  // the program window shown last
SDL_Window* gWakeTarget = nullptr;

// The boxes and dialogs up, innermost last, with the window each is modal for.
struct Modal {
  SDL_Window* window;
  SDL_Window* owner;
};
std::vector<Modal> gModals;

bool isShown(SDL_Window* w) {
  return w && (SDL_GetWindowFlags(w) & (SDL_WINDOW_SHOWN | SDL_WINDOW_MINIMIZED)) == SDL_WINDOW_SHOWN;
}

// The window a new box or dialog is modal for.
SDL_Window* currentOwner() {
  for (size_t i = gModals.size(); i-- > 0;)
    if (isShown(gModals[i].window)) return gModals[i].window;
  if (gActive && isShown(gActive->window)) return gActive->window;
  for (size_t i = gWins.size(); i-- > 0;)
    if (isShown(gWins[i]->window)) return gWins[i]->window;
  return nullptr;
}


Win* findWin(uint32_t id) {
  for (Win* w : gWins)
    if (w->id == id) return w;
  return nullptr;
}

Win* mainWin() {
  for (Win* w : gWins)
    if (w->main) return w;
  return nullptr;
}

// No box or dialog is modal for the window any more, nor is it the one shown last.
void forgetOwner(Win* w) {
  if (gActive == w) gActive = nullptr;
  for (Modal& m : gModals)
    if (m.owner == w->window) m.owner = nullptr;
}

void destroyWin(Win* w) {
  forgetOwner(w);
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->bar) SDL_DestroyTexture(w->bar);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->window) SDL_DestroyWindow(w->window);
  for (size_t i = 0; i < gWins.size(); i++)
    if (gWins[i] == w) gWins.erase(gWins.begin() + long(i));
  delete w;
}

Win* createWin(uint32_t id, const std::string& title, int width, int height, bool main, uint32_t flags,
               uint32_t frame) {
  auto* w = new Win;
  w->id = id;
  w->main = main;
  w->width = width;
  w->height = height;
  w->frame = frame;
  w->title = title;
  w->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               flags | (main ? SDL_WINDOW_RESIZABLE : 0));
  if (!w->window) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    delete w;
    return nullptr;
  }
  w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  gWins.push_back(w);
  if (!w->renderer) {
    std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
    destroyWin(w);
    return nullptr;
  }
  SDL_RendererInfo info;
  if (!gRendererTold && SDL_GetRendererInfo(w->renderer, &info) == 0) {
    debugPrintf("SDL renderer: %s", info.name);
    gRendererTold = true;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Told once the renderer has the window for good (it may make it again). The main
  // window keeps the manager's full frame: it is resized, and a game's popup window
  // shown --windowed still has a title bar to move it by.
  x11OwnWindow(w->window);
  w->xid = x11Id(w->window);
  if (!main) x11SetFrame(w->window, frame, false, false);
  return w;
}

// The window with that SDL id that draws a caption bar of its own; null for none.
Win* barWin(uint32_t sdlWindowId) {
  for (Win* w : gWins)
    if (w->window && w->top && SDL_GetWindowID(w->window) == sdlWindowId) return w;
  return nullptr;
}

void makeBar(Win* w) {
  if (w->bar) SDL_DestroyTexture(w->bar);
  w->bar = nullptr;
  int width = w->width / w->scale;
  std::vector<uint8_t> rgb(size_t(width) * kCaptionBarH * 3, 0);
  drawCaptionBar(rgb, width, kCaptionBarH, utf8ToCp932(w->title), (w->frame & FRAME_CLOSE) != 0, w->closeHeld);
  w->bar = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, width, kCaptionBarH);
  if (w->bar) SDL_UpdateTexture(w->bar, nullptr, rgb.data(), width * 3);
}

// Without a logical size the picture is placed below the bar by render().
void setLogicalSize(Win* w) {
  if (w->top) SDL_RenderSetLogicalSize(w->renderer, 0, 0);
  else if (w->texture) SDL_RenderSetLogicalSize(w->renderer, w->texW, w->texH);
}

bool ensureTexture(Win* w, int width, int height) {
  if (w->texture && w->texW == width && w->texH == height) return true;
  if (w->texture) SDL_DestroyTexture(w->texture);
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  w->texW = w->texH = 0;
  if (!w->texture) return false;
  w->texW = width;
  w->texH = height;
  // Scaled to the window with the aspect kept; the rest stays black.
  setLogicalSize(w);
  return true;
}

void render(Win* w) {
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  if (!w->top) {
    if (w->texture) SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
    return;
  }
  if (!w->bar) makeBar(w);
  SDL_Rect bar{0, 0, w->width, w->top}, client{0, w->top, w->width, w->height};
  if (w->bar) SDL_RenderCopy(w->renderer, w->bar, nullptr, &bar);
  if (w->texture) SDL_RenderCopy(w->renderer, w->texture, nullptr, &client);
}

void present(Win* w) {
  render(w);
  SDL_RenderPresent(w->renderer);
}

// Where no window manager frames a captioned window smaller than the programs'
// 640x480 pictures (the saver's preview, the installer's progress window), it draws
// its caption bar itself, as the boxes do: nothing else would say what it is, and
// the preview could not be closed. The 640x480 windows keep their whole picture on a
// small screen, and have their own ways to end.
void fitBar(Win* w) {
  bool wanted = (w->frame & FRAME_CAPTION) && !w->full && !w->host &&
                (w->width / w->scale < 640 || w->height / w->scale < 480) && !x11WindowManager();
  int top = wanted ? kCaptionBarH * w->scale : 0;
  if (top == w->top) return;
  w->top = top;
  SDL_SetWindowSize(w->window, w->width, w->height + top);
  setLogicalSize(w);
}

// A window of another program's doing gone (its host, or destroyed by another
// program): what SDL keeps of it is let go now, before SDL sends it anything more.
void letGo(Win* w) {
  w->gone = true;
  forgetOwner(w);
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->bar) SDL_DestroyTexture(w->bar);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  x11WindowGone(w->window);
  SDL_DestroyWindow(w->window);
  x11Settle();
  w->texture = w->bar = nullptr;
  w->renderer = nullptr;
  w->window = nullptr;
}

// The share of the room beside a window that the program gave its left (or top) edge:
// a larger window takes the same share of the room beside it.
int sameShare(int at, int room, int newRoom) {
  if (room <= 0) return newRoom / 2;
  return int(int64_t(at) * newRoom / room);
}

// Keeps the client area and the frame around it (the window manager's, or the
// window's own caption bar) on the screen: centred unless the program placed it, and
// moved in from any edge it crosses. A window scaled up (GP25_SCALE) keeps the place
// the program gave its picture's size as a share of the room beside it: one centred
// for its picture is centred, one at an edge stays there.
void fitOnScreen(Win* w) {
  if (w->full || !w->window || w->host) return;
  SDL_Rect screen;
  int display = SDL_GetWindowDisplayIndex(w->window);
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &screen) != 0) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(w->window, &width, &height);
  height -= w->top;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  w->borders[0] = top, w->borders[1] = left, w->borders[2] = bottom, w->borders[3] = right;
  top += w->top;
  int outerW = width + left + right, outerH = height + top + bottom;
  int x = screen.x + (screen.w - outerW) / 2 + left;
  int y = screen.y + (screen.h - outerH) / 2 + top;
  if (w->placed) {
    x = w->x;
    y = w->y;
    if (w->scale > 1) {
      int pw = width / w->scale, ph = height / w->scale;
      x = screen.x + sameShare(x - screen.x, screen.w - pw, screen.w - width);
      y = screen.y + sameShare(y - screen.y, screen.h - ph, screen.h - height);
    }
    if (x + width + right > screen.x + screen.w) x = screen.x + screen.w - width - right;
    if (y + height + bottom > screen.y + screen.h) y = screen.y + screen.h - height - bottom;
    if (x - left < screen.x) x = screen.x + left;
    if (y - top < screen.y) y = screen.y + top;
  } else {
    if (x - left < screen.x) x = screen.x + left;
    if (y - top < screen.y) y = screen.y + top;
  }
  SDL_SetWindowPosition(w->window, x, y - w->top);
}

// Full screen is a borderless window over the whole desktop, which holds with or
// without a window manager (without one nobody answers the system's full-screen
// request, and the window would stay at its own size); with one the request is made
// as well.
void applyFull(Win* w, bool on) {
  if (!w->window || w->full == on) return;
  w->full = on;
  if (on) {
    SDL_Rect screen;
    int display = SDL_GetWindowDisplayIndex(w->window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
    SDL_SetWindowResizable(w->window, SDL_FALSE);
    SDL_SetWindowBordered(w->window, SDL_FALSE);
    w->top = 0;
    setLogicalSize(w);
    SDL_SetWindowPosition(w->window, screen.x, screen.y);
    SDL_SetWindowSize(w->window, screen.w, screen.h);
    SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(w->window, 0);
    SDL_SetWindowBordered(w->window, SDL_TRUE);
    SDL_SetWindowResizable(w->window, w->main ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(w->window, w->width, w->height);
    fitBar(w);
    fitOnScreen(w);
  }
}

// GP25_SCALE=N opens the main window N times its picture (the picture stays scaled
// to the window, so positions stay in image pixels), or as many times as fits on the
// desktop with room for a window manager's frame: a larger window would leave the
// menu's right-hand buttons off the screen.
int windowScale(int width, int height) {
  int scale = 1;
  if (const char* env = std::getenv("GP25_SCALE")) scale = std::atoi(env);
  if (scale < 1 || scale > 8) return 1;
  constexpr int kFrameWidth = 16, kFrameHeight = 48;  // more than a frame and title bar take
  SDL_Rect screen;
  if (SDL_GetDisplayUsableBounds(0, &screen) != 0) return scale;
  while (scale > 1 && (width * scale > screen.w - kFrameWidth || height * scale > screen.h - kFrameHeight)) scale--;
  return scale;
}

// A program that asked for full screen and runs --windowed shows its display mode's
// picture in a window of that size, not in the small window it made before the mode
// was set (the 3D game's 100x100 launcher window).
void fitModePicture(Win* w, int width, int height) {
  if (!w->main || w->full || !gAskedFull) return;
  if (w->width >= width && w->height >= height) return;
  w->scale = windowScale(width, height);
  w->width = width * w->scale;
  w->height = height * w->scale;
  // The place was for the small window (the launcher's, at 100,100): the picture's
  // window is centred, as the launcher was.
  w->placed = false;
  SDL_SetWindowSize(w->window, w->width, w->height);
  fitBar(w);
  fitOnScreen(w);
}

// The window that takes a picture: its own, else the main window, opened shown
// under the executable's name when there is none yet.
Win* frameWin(uint32_t id) {
  if (Win* w = findWin(id)) return w;
  if (Win* w = mainWin()) return w;
  std::string self = selfExecutable();
  Win* w = createWin(0, self.substr(self.rfind('/') + 1), 640, 480, true, 0, 0);
  if (w && gFull) applyFull(w, true);
  return w;
}

// Over a software OpenGL SDL's OpenGL renderer would run a second software
// rasterizer, with threads of its own, only to put up pictures already drawn (and SDL
// puts even a plain window surface, the boxes', up through it): there SDL's own
// software renderer draws into the window system's framebuffers, for a fraction of
// the processor time, and no rasterizer threads are left running as SDL lets go of a
// window another program destroyed. A graphics card's OpenGL is used as before; what
// the user told SDL by environment stands.
void chooseRenderer() {
  if (std::getenv(SDL_HINT_RENDER_DRIVER) || std::getenv(SDL_HINT_FRAMEBUFFER_ACCELERATION)) {
    debugOut("SDL renderer: as the environment sets it");
    return;
  }
  std::string gl = x11OpenGlRenderer();
  debugPrintf("OpenGL renderer: %s", gl.empty() ? "none" : gl.c_str());
  if (!softwareOpenGl(gl)) return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
}  // namespace

bool softwareOpenGl(const std::string& renderer) {
  std::string name;
  for (char c : renderer) name += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

bool videoOpen() {
  if (gVideo) return true;
  // The desktop's screen saver keeps running while the programs show their window.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  x11Start();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  chooseRenderer();
  // The window system's own events, for a window of ours another program destroys.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  gVideo = true;
  gRendererTold = false;
  return true;
}

void videoClose() {
  if (!gVideo) return;
  while (!gWins.empty()) destroyWin(gWins.back());
  if (gWakeTarget) SDL_DestroyWindow(gWakeTarget);
  gWakeTarget = nullptr;
  x11Close();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideo = false;
}

void setFullScreen(bool on) {
  // --windowed keeps the window on the desktop whatever mode the program sets.
  gAskedFull = on;
  gFull = on && !options().windowed;
  Win* w = mainWin();
  if (!w) return;
  // Kept in a window, a full-screen program's window is centred: the place it gave
  // was for covering the screen (the 2D game's at -2,-32), and left at the corner.
  if (on && !gFull && w->placed) {
    w->placed = false;
    fitOnScreen(w);
  }
  applyFull(w, gFull);
}

uint32_t* beginFrame(uint32_t id, int width, int height, int* pitch) {
  if (!gVideo || gLocked) return nullptr;
  Win* w = frameWin(id);
  if (!w || w->gone) return nullptr;
  fitModePicture(w, width, height);
  if (!ensureTexture(w, width, height)) return nullptr;
  void* pixels = nullptr;
  if (SDL_LockTexture(w->texture, nullptr, &pixels, pitch) != 0) return nullptr;
  gLocked = true;
  return static_cast<uint32_t*>(pixels);
}

void endFrame(uint32_t id) {
  if (!gLocked) return;
  gLocked = false;
  Win* w = frameWin(id);
  if (!w) return;
  SDL_UnlockTexture(w->texture);
  present(w);
}

bool showFrame(const uint8_t* rgb, int width, int height) {
  int pitch = 0;
  uint32_t* out = beginFrame(0, width, height, &pitch);
  if (!out) return false;
  for (int y = 0; y < height; y++) {
    uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * size_t(pitch));
    const uint8_t* in = rgb + size_t(y) * size_t(width) * 3;
    for (int x = 0; x < width; x++, in += 3) o[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
  }
  endFrame(0);
  return true;
}

void frameChanged(uint32_t sdlWindowId) {
  for (Win* w : gWins) {
    if (!w->window || w->full || w->host || SDL_GetWindowID(w->window) != sdlWindowId) continue;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) return;
    if (top != w->borders[0] || left != w->borders[1] || bottom != w->borders[2] || right != w->borders[3])
      fitOnScreen(w);
  }
}

void redrawWindow(uint32_t sdlWindowId) {
  if (gLocked) return;
  for (Win* w : gWins)
    if ((w->texture || w->top) && !w->gone && SDL_GetWindowID(w->window) == sdlWindowId) present(w);
}

bool openWindow(uint32_t id, const std::string& title, int width, int height, bool main, uint32_t frame) {
  if (!videoOpen()) return false;
  if (Win* w = findWin(id)) {
    SDL_SetWindowTitle(w->window, title.c_str());
    return true;
  }
  // No input method composes text over the game.
  SDL_StopTextInput();
  int scale = 1;
  if (main) {
    // A main window smaller than the image (the saver's preview) keeps its own size.
    bool small = width > 0 && height > 0 && width < 640 && height < 480;
    if (!small) width = 640, height = 480;
    scale = windowScale(width, height);
    width *= scale;
    height *= scale;
    // A picture shown before the program's window opened was in a window of its own.
    if (Win* old = mainWin(); old && old->id == 0) destroyWin(old);
  }
  if (width <= 0 || height <= 0) width = 640, height = 480;
  Win* w = createWin(id, title, width, height, main, SDL_WINDOW_HIDDEN, frame);
  if (!w) return false;
  w->scale = scale;
  if (main && gFull) applyFull(w, true);
  fitBar(w);
  return true;
}

void closeWindow(uint32_t id) {
  if (Win* w = findWin(id)) destroyWin(w);
}

void showWindow(uint32_t id, WindowShow how) {
  Win* w = findWin(id);
  if (!w || w->gone) return;
  switch (how) {
    case WindowShow::Hide:
      SDL_HideWindow(w->window);
      if (gActive == w) gActive = nullptr;
      break;
    case WindowShow::Minimise: SDL_MinimizeWindow(w->window); break;
    case WindowShow::Show:
      gActive = w;
      SDL_ShowWindow(w->window);
      // Placed with the frame known so far; a manager's frame that comes later places
      // it again (frameChanged).
      fitOnScreen(w);
      // Inside another program's window it leaves that program the focus.
      if (!w->host) {
        SDL_RaiseWindow(w->window);
        // Without a window manager nobody hands the shown window the focus (and the
        // program's input its foreground).
        SDL_SetWindowInputFocus(w->window);
      }
      if (w->texture || w->top) present(w);
      raiseModals();
      break;
  }
}

bool hostExists(uint64_t host) { return videoOpen() && x11WindowExists(host); }

bool embedWindow(uint32_t id, uint64_t host) {
  Win* w = findWin(id);
  int width = 0, height = 0;
  if (!w || !x11Embed(w->window, host, &width, &height)) return false;
  w->host = host;
  w->width = width;
  w->height = height;
  w->scale = 1;
  w->top = 0;
  setLogicalSize(w);
  SDL_SetWindowSize(w->window, width, height);
  // SDL wakes a wait with an event sent to its newest window; the embedded one may
  // be gone by then (an error SDL meets only as it closes), so a hidden window of
  // ours, made after it, takes them.
  if (!gWakeTarget) gWakeTarget = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  return true;
}

bool hostGone() {
  // Asked at most ten times a second: each is a round trip to the X server.
  static uint32_t last = 0;
  uint32_t now = SDL_GetTicks();
  if (now - last < 100) return false;
  last = now;
  for (Win* w : gWins)
    if (w->host && !w->gone && !x11WindowExists(w->host)) {
      // Ours went with it (its last requests would fail once our error handling is gone).
      letGo(w);
      return true;
    }
  return false;
}

void systemEvent(const SDL_Event& e) {
  uint64_t xid = x11Destroyed(e);
  if (!xid) return;
  for (Win* w : gWins)
    if (w->xid == xid && !w->gone) {
      // Another program destroyed it: for the program, as if it were closed.
      letGo(w);
      live::closeEvent(int(w->id));
      return;
    }
}

bool destroyedOutside(const SDL_Event& e, SDL_Window* w) {
  uint64_t xid = x11Destroyed(e);
  return xid && xid == x11Id(w);
}

// A window the manager minimised though its frame has no minimise box comes back.
bool refuseMinimise(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT || e.window.event != SDL_WINDOWEVENT_MINIMIZED) return false;
  for (Win* w : gWins)
    if (w->window && !w->main && !(w->frame & FRAME_MINIMISE) && SDL_GetWindowID(w->window) == e.window.windowID) {
      SDL_RestoreWindow(w->window);
      return true;
    }
  return false;
}

bool windowOwnEvent(const SDL_Event& e) {
  if (refuseMinimise(e)) return true;
  uint32_t id = 0;
  int x = 0, y = 0;
  bool press = e.type == SDL_MOUSEBUTTONDOWN, release = e.type == SDL_MOUSEBUTTONUP;
  if (press || release) id = e.button.windowID, x = e.button.x, y = e.button.y;
  else if (e.type == SDL_MOUSEMOTION) id = e.motion.windowID, x = e.motion.x, y = e.motion.y;
  else return false;
  Win* w = barWin(id);
  if (!w) return false;
  SDL_Rect box{closeBoxX(w->width / w->scale), kCloseBoxY, kCloseBoxW, kCloseBoxH};
  SDL_Point at{x / w->scale, y / w->scale};
  bool onBox = (w->frame & FRAME_CLOSE) && y < w->top && SDL_PointInRect(&at, &box);
  bool left = (press || release) && e.button.button == SDL_BUTTON_LEFT;
  if (left && press && onBox) {
    w->closeHeld = true;
    makeBar(w);
    present(w);
    return true;
  }
  if (left && release && w->closeHeld) {
    // A close box is pressed when the press that began on it ends on it.
    w->closeHeld = false;
    makeBar(w);
    present(w);
    if (onBox) {
      live::closeEvent(int(w->id));
    }
    return true;
  }
  // The bar's own: the program's client area is below it.
  return y < w->top;
}

void clientPoint(uint32_t sdlWindowId, int& x, int& y, int& dx, int& dy) {
  Win* w = barWin(sdlWindowId);
  if (!w) return;
  int lw = w->width / w->scale, lh = w->height / w->scale;
  x = x * lw / w->width;
  y = (y - w->top) * lh / w->height;
  dx = dx * lw / w->width;
  dy = dy * lh / w->height;
}

int captionHeight(uint32_t sdlWindowId) {
  Win* w = barWin(sdlWindowId);
  return w ? w->top : 0;
}

int boxScale() { return windowScale(640, 480); }

void beginModal(SDL_Window* w) {
  SDL_Window* owner = currentOwner();
  if (owner) {
    SDL_SetWindowModalFor(w, owner);
    x11MarkModal(w);
  }
  gModals.push_back(Modal{w, owner});
}

void raiseModals() {
  SDL_Window* top = nullptr;
  for (Modal& m : gModals)
    if (isShown(m.window)) SDL_RaiseWindow(m.window), top = m.window;
  if (top) SDL_SetWindowInputFocus(top);
}

void endModal(SDL_Window* w) {
  SDL_Window* owner = nullptr;
  for (size_t i = gModals.size(); i-- > 0;)
    if (gModals[i].window == w) {
      owner = gModals[i].owner;
      gModals.erase(gModals.begin() + long(i));
      break;
    }
  // Without a window manager the focus would go with the window to nobody.
  if (isShown(owner)) SDL_SetWindowInputFocus(owner);
}

void placeWindow(uint32_t id, int x, int y) {
  Win* w = findWin(id);
  if (!w) return;
  w->placed = true;
  w->x = x;
  w->y = y;
  fitOnScreen(w);
}

void setTitle(uint32_t id, const std::string& title) {
  Win* w = findWin(id);
  if (!w || w->gone) return;
  SDL_SetWindowTitle(w->window, title.c_str());
  w->title = title;
  if (w->top) makeBar(w), present(w);
}

void setCursorShown(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

uint32_t programWindow(uint32_t sdlWindowId) {
  for (Win* w : gWins)
    if (w->window && SDL_GetWindowID(w->window) == sdlWindowId) return w->id;
  return 0;
}

void desktopSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (!videoOpen() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
  width = mode.w;
  height = mode.h;
}

bool readWindow(std::vector<uint8_t>& rgb, int& width, int& height) {
  Win* w = mainWin();
  if (!w || !w->texture) return false;
  render(w);
  width = w->texW;
  height = w->texH;
  rgb.assign(size_t(width) * height * 3, 0);
  SDL_Rect r{0, w->top, width, height};
  int rc = SDL_RenderReadPixels(w->renderer, &r, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
  SDL_RenderPresent(w->renderer);
  return rc == 0;
}

}  // namespace plat::sdl
