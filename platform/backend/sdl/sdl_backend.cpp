#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/sdl_display.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/backend/input_live.h"
#include "platform/backend/sdl/sdl_input.h"
#include "platform/msgbox.h"

#ifdef GP25_HAVE_SDL
#include <SDL.h>
#endif

namespace plat::sdl {

namespace {
bool gStarted = false;
bool gQuit = false;

}  // namespace

#ifdef GP25_HAVE_SDL

bool available() { return true; }

bool start() {
  if (gStarted) return true;
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL start-up failed: %s\n", SDL_GetError());
    return false;
  }
  gStarted = true;
  return true;
}

void stop() {
  if (gStarted) SDL_Quit();
  gStarted = false;
}

namespace {
void handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) {
    gQuit = true;
    // A quit request from the system (a signal, the session ending) closes the window.
    live::notify(live::Event{live::EventKind::Close});
  }
  if (e.type == SDL_WINDOWEVENT) redrawWindow();
  inputEvent(e);
}
}  // namespace

bool pumpEvents() {
  if (!gStarted) return !gQuit;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  return !gQuit;
}

bool waitEvent(int timeoutMs) {
  if (!gStarted) {
    timespec ts{time_t(timeoutMs / 1000), long(timeoutMs % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
    return false;
  }
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
  handle(e);
  return true;
}

void wake() {
  if (!gStarted) return;
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

#else

bool available() { return false; }
bool start() { return false; }
void stop() {}
bool pumpEvents() { return !gQuit; }
bool waitEvent(int timeoutMs) {
  timespec ts{time_t(timeoutMs / 1000), long(timeoutMs % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
  return false;
}
void wake() {}

#endif

}  // namespace plat::sdl
