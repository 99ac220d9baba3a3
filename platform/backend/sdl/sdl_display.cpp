#include "platform/backend/sdl/sdl_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"

#ifdef GP25_HAVE_SDL
#include <SDL.h>
#endif

namespace plat::sdl {

#ifdef GP25_HAVE_SDL

namespace {
bool gVideo = false;
bool gFull = false;
SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
int gTexW = 0, gTexH = 0;
bool gLocked = false;

void destroyWindow() {
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  if (gWindow) SDL_DestroyWindow(gWindow);
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindow = nullptr;
  gTexW = gTexH = 0;
}

// The window opens with the program's window (hidden until shown), or else with
// the first frame under the executable's name.
bool ensureWindow(int width, int height, const char* title = nullptr, uint32_t flags = 0) {
  if (!gWindow) {
    std::string self = selfExecutable();
    std::string name = title ? std::string(title) : self.substr(self.rfind('/') + 1);
    gWindow = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | flags | (gFull ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!gWindow) {
      std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
      return false;
    }
    gRenderer = SDL_CreateRenderer(gWindow, -1, 0);
    if (!gRenderer) gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!gRenderer) {
      std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
      destroyWindow();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  }
  if (!gTexture || gTexW != width || gTexH != height) {
    if (gTexture) SDL_DestroyTexture(gTexture);
    gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!gTexture) return false;
    gTexW = width;
    gTexH = height;
    // Scaled to the window with the aspect kept; the rest stays black.
    SDL_RenderSetLogicalSize(gRenderer, width, height);
  }
  return true;
}

void render() {
  SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gRenderer);
  SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
}
}  // namespace

bool videoOpen() {
  if (gVideo) return true;
  // The desktop's screen saver keeps running while the programs show their window.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return false;
  }
  gVideo = true;
  return true;
}

void videoClose() {
  if (!gVideo) return;
  destroyWindow();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideo = false;
}

void setFullScreen(bool on) {
  // --windowed keeps the window on the desktop whatever mode the program sets.
  gFull = on && !options().windowed;
  if (gWindow) SDL_SetWindowFullscreen(gWindow, gFull ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

uint32_t* beginFrame(int width, int height, int* pitch) {
  if (!gVideo || gLocked || !ensureWindow(width, height)) return nullptr;
  void* pixels = nullptr;
  if (SDL_LockTexture(gTexture, nullptr, &pixels, pitch) != 0) return nullptr;
  gLocked = true;
  return static_cast<uint32_t*>(pixels);
}

void endFrame() {
  if (!gLocked) return;
  gLocked = false;
  SDL_UnlockTexture(gTexture);
  render();
  SDL_RenderPresent(gRenderer);
}

bool showFrame(const uint8_t* rgb, int width, int height) {
  int pitch = 0;
  uint32_t* out = beginFrame(width, height, &pitch);
  if (!out) return false;
  for (int y = 0; y < height; y++) {
    uint32_t* o = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * size_t(pitch));
    const uint8_t* in = rgb + size_t(y) * size_t(width) * 3;
    for (int x = 0; x < width; x++, in += 3) o[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
  }
  endFrame();
  return true;
}

void redrawWindow() {
  if (!gRenderer || !gTexture || gLocked) return;
  render();
  SDL_RenderPresent(gRenderer);
}

bool openWindow(const std::string& title) {
  if (!videoOpen()) return false;
  if (gWindow) {
    SDL_SetWindowTitle(gWindow, title.c_str());
    return true;
  }
  // No input method composes text over the game.
  SDL_StopTextInput();
  // GP25_SCALE=N opens the window N times the 640x480 image (the picture stays
  // scaled to the window, so positions stay in image pixels).
  int scale = 1;
  if (const char* env = std::getenv("GP25_SCALE")) scale = std::atoi(env);
  if (scale < 1 || scale > 8) scale = 1;
  return ensureWindow(640 * scale, 480 * scale, title.c_str(), SDL_WINDOW_HIDDEN);
}

void placeWindow(int x, int y) {
  if (gWindow) SDL_SetWindowPosition(gWindow, x, y);
}

void closeWindow() { destroyWindow(); }

void showWindow(bool shown) {
  if (!gWindow) return;
  if (shown) {
    SDL_ShowWindow(gWindow);
    SDL_RaiseWindow(gWindow);
    redrawWindow();
  } else {
    SDL_HideWindow(gWindow);
  }
}

void minimiseWindow() {
  if (gWindow) SDL_MinimizeWindow(gWindow);
}

void setCursorShown(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void desktopSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (!videoOpen() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
  width = mode.w;
  height = mode.h;
}

bool readWindow(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (!gRenderer || !gTexture) return false;
  render();
  width = gTexW;
  height = gTexH;
  rgb.assign(size_t(width) * height * 3, 0);
  SDL_Rect r{0, 0, width, height};
  int rc = SDL_RenderReadPixels(gRenderer, &r, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
  SDL_RenderPresent(gRenderer);
  return rc == 0;
}

#else

bool videoOpen() { return false; }
void videoClose() {}
void setFullScreen(bool) {}
uint32_t* beginFrame(int, int, int*) { return nullptr; }
void endFrame() {}
bool showFrame(const uint8_t*, int, int) { return false; }
void redrawWindow() {}
bool openWindow(const std::string&) { return false; }
void closeWindow() {}
void showWindow(bool) {}
void minimiseWindow() {}
void placeWindow(int, int) {}
void setCursorShown(bool) {}
void desktopSize(int&, int&) {}
bool readWindow(std::vector<uint8_t>&, int&, int&) { return false; }

#endif

}  // namespace plat::sdl
