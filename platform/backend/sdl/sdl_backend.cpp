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
#include "platform/quitsignal.h"

#ifdef GP25_HAVE_SDL
#include <SDL.h>
#endif

namespace plat::sdl {

namespace {
bool gStarted = false;
bool gQuit = false;

// A box the window system could not show is asked on the terminal, or answered
// with its cancelling button when nobody is there to answer.
int terminalBox(const std::string& caption, const std::string& text, uint32_t style) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  if (!isatty(0)) return cancelButton(style);
  struct Choice {
    char key;
    int id;
    const char* label;
  };
  Choice choices[2];
  int n = 0;
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: choices[n++] = {'o', IDOK, "(o)k"}; choices[n++] = {'c', IDCANCEL, "(c)ancel"}; break;
    case MB_YESNO: choices[n++] = {'y', IDYES, "(y)es"}; choices[n++] = {'n', IDNO, "(n)o"}; break;
    case MB_RETRYCANCEL: choices[n++] = {'r', IDRETRY, "(r)etry"}; choices[n++] = {'c', IDCANCEL, "(c)ancel"}; break;
    default: return IDOK;
  }
  while (true) {
    std::fprintf(stderr, "%s / %s? ", choices[0].label, choices[1].label);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return cancelButton(style);
    char c = char(std::tolower((unsigned char)line[0]));
    for (int i = 0; i < n; i++)
      if (c == choices[i].key) return choices[i].id;
  }
}
}  // namespace

#ifdef GP25_HAVE_SDL

bool available() { return true; }

namespace {
// From the signals' thread: SDL's event queue takes pushes from any thread.
void pushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}
}  // namespace

bool start() {
  if (gStarted) return true;
  // Our own handlers also end the waits SDL's quit event never reaches.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  catchQuitSignals(pushQuit);
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL start-up failed: %s\n", SDL_GetError());
    return false;
  }
  gStarted = true;
  live::setHoldTaps(true);
  return true;
}

void stop() {
  if (gStarted) SDL_Quit();
  gStarted = false;
}

namespace {
// A signal's quit event may have been taken by a box or dialog of its own loop: the
// program's next look at its events still closes its window.
void noteQuitSignal() {
  if (gQuit || !quitSignal()) return;
  gQuit = true;
  live::notify(live::Event{live::EventKind::Close});
}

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
  noteQuitSignal();
  live::releaseTaps();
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
  live::releaseTaps();
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs)) {
    noteQuitSignal();
    return false;
  }
  handle(e);
  return true;
}

void wake() {
  if (!gStarted) return;
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  SDL_MessageBoxButtonData buttons[2];
  int n = 0;
  auto add = [&](int id, const char* label, bool isDefault, bool isCancel) {
    buttons[n].flags = (isDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                       (isCancel ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
    buttons[n].buttonid = id;
    buttons[n].text = label;
    n++;
  };
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: add(IDOK, "OK", true, false); add(IDCANCEL, "Cancel", false, true); break;
    case MB_YESNO: add(IDYES, "Yes", true, false); add(IDNO, "No", false, true); break;
    case MB_RETRYCANCEL: add(IDRETRY, "Retry", true, false); add(IDCANCEL, "Cancel", false, true); break;
    default: add(IDOK, "OK", true, true); break;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  uint32_t icon = style & MB_ICONMASK;
  if (icon == MB_ICONHAND) flags = SDL_MESSAGEBOX_ERROR;
  if (icon == MB_ICONEXCLAMATION) flags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{};
  data.flags = flags;
  data.window = nullptr;
  data.title = caption.c_str();
  data.message = text.c_str();
  data.numbuttons = n;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return terminalBox(caption, text, style);
  // Closing the box without a button is its cancelling answer.
  if (pressed < 0) return buttons[n - 1].buttonid;
  return pressed;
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
int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  return terminalBox(caption, text, style);
}

#endif

}  // namespace plat::sdl
