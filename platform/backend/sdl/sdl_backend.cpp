#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/backendops.h"
#include "platform/dialog.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/backend/input_live.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "platform/backend/sdl/sdl_input.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/midi.h"
#include "platform/msgbox.h"
#include "platform/quitsignal.h"
#include "platform/text.h"

#include <SDL.h>

namespace plat::sdl {

namespace {
bool gStarted = false;
bool gQuit = false;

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
  // The window ours sat in went: ours went with it, as if closed.
  if (hostGone()) live::closeEvent();
  if (gQuit || !quitSignal()) return;
  gQuit = true;
  live::closeEvent();
}

void handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) {
    gQuit = true;
    // A quit request from the system (a signal, the session ending) closes the window.
    live::closeEvent();
  }
  if (e.type == SDL_WINDOWEVENT) {
    frameChanged(e.window.windowID);
    redrawWindow(e.window.windowID);
  }
  systemEvent(e);
  if (windowOwnEvent(e)) return;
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

namespace {
void programRun(const Options&) {}
bool startOptions(const Options&, std::string*) { return true; }
void inputStep() {}
uint32_t inputSteps() { return 0; }
void audioSync() {}
// Without a sound device or a sound font the music still plays, into nothing, by the
// clock: a program that waits for its song to end (the 2D game's press-start screen)
// waits as long as it would with the sound on, instead of going on at once.
bool midiOpen() {
  synthOpen();
  return true;
}
// The synthesizer takes the short messages.
void midiEvent(uint32_t, uint32_t event) {
  if ((event >> 24) == 0) synthShortMsg(event);
}
void soundEnd() {
  midiShutdown();
  audioStop();
}
void holdScreenSaver(bool hold) {
  if (hold) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}
uint32_t pointerWindow() {
  SDL_Window* w = SDL_GetMouseFocus();
  return w ? programWindow(SDL_GetWindowID(w)) : 0;
}
// At most 100 ms at a time, so a long wait keeps looking at the queue.
void waitMs(uint32_t ms) { waitEvent(ms > 100 ? 100 : int(ms)); }
int boxCp932(const std::string& caption, const std::string& text, uint32_t style) {
  return messageBox(cp932ToUtf8(caption), cp932ToUtf8(text), style);
}
bool mayPress(int) { return true; }
bool directXNeeded() { return false; }
int directXSetup(uint32_t) { return 0; }
void restartRequested() { debugOut("restart requested"); }
// Filled by name: an entry out of its place or one left out does not build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
const BackendOps kOps = {
    .name = "sdl",
    .virtualClock = false,
    .scripted = false,
    .start = start,
    .stop = stop,
    .programRun = programRun,
    .startOptions = startOptions,
    .pump = pumpEvents,
    .wait = waitMs,
    .wake = wake,
    .videoOpen = videoOpen,
    .videoClose = videoClose,
    .desktopSize = desktopSize,
    .setFullScreen = setFullScreen,
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .showWindow = showWindow,
    .placeWindow = placeWindow,
    .setTitle = setTitle,
    .hostExists = hostExists,
    .embedWindow = embedWindow,
    .setCursorShown = setCursorShown,
    .pointerWindow = pointerWindow,
    .pointerOverMain = cursorInWindow,
    .mainOrigin = windowOrigin,
    .holdScreenSaver = holdScreenSaver,
    .beginFrame = beginFrame,
    .endFrame = endFrame,
    .inputStart = inputStart,
    .inputStop = inputStop,
    .inputStep = inputStep,
    .inputSteps = inputSteps,
    .setRelativeMouse = setRelativeMouse,
    .refreshJoystick = refreshJoystick,
    .warpCursor = warpCursor,
    .audioOpen = audioOpen,
    .audioClose = audioClose,
    .audioSync = audioSync,
    .midiOpen = midiOpen,
    .midiEvent = midiEvent,
    .midiVolume = synthSetVolume,
    .soundEnd = soundEnd,
    .messageBox = boxCp932,
    .runDialog = dialogrun::runReal,
    .showDialogWindow = dialogrun::showReal,
    .raiseDialogWindow = dialogrun::raiseReal,
    .directXNeeded = directXNeeded,
    .directXSetup = directXSetup,
    .restartRequested = restartRequested,
    .clockMs = realClockMs,
    .sleepMs = realSleepMs,
    .systemTime = realTime,
    .inputMayPress = mayPress,
};
#pragma GCC diagnostic pop
}  // namespace

}  // namespace plat::sdl

namespace plat {
const BackendOps* sdlOps() { return &sdl::kOps; }
}  // namespace plat
