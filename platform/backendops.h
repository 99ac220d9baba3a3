#pragma once
// What the shared platform code needs of a backend, as one table of functions: the
// headless backend (backend/headless) and the SDL2 backend (backend/sdl) each fill
// one, entry by entry by name, and init() chooses one for the whole run. The shared code calls through the
// table and names neither. A headless-only build has no SDL table.
#include <cstdint>
#include <string>

namespace plat {

struct Options;
struct SystemTime;
namespace dialogrun {
struct Dialog;
}

// How a top-level window is shown.
enum class WindowShow { Hide, Show, Minimise };
// What a top-level window's frame offers (from its style and class): a caption bar,
// a close box (the system menu's close, not taken away by the class), a minimise box.
enum : uint32_t { FRAME_CAPTION = 1, FRAME_CLOSE = 2, FRAME_MINIMISE = 4 };

struct BackendOps {
  const char* name;
  // The clock is virtual: it moves only when the program waits (headless).
  bool virtualClock;
  // The run is scripted: what would reach outside it (the browser's pages, DirectX
  // set-up) is recorded instead of done, movies are a stand-in unless asked for,
  // and the device contexts report the depth a test set.
  bool scripted;
  // The backend's own start-up and end (the window system's library).
  bool (*start)();
  void (*stop)();
  // A program's own options taken once its command line is read (the scripted
  // backend's answers, clock start and disk space).
  void (*programRun)(const Options& opts);
  // The run's options taken at start, before the program's own (the scripted input
  // track, read afresh); false with *error when one cannot be taken.
  bool (*startOptions)(const Options& opts, std::string* error);
  // The event pump: false once the user asked to quit.
  bool (*pump)();
  // Waits for up to ms: the virtual clock moves by ms, the real backend sleeps on
  // its event pump (handling what comes).
  void (*wait)(uint32_t ms);
  // Wakes a wait from another thread.
  void (*wake)();

  // The display: the window system's video side, the desktop's size (left alone
  // when there is no window system), full screen of the main window.
  bool (*videoOpen)();
  void (*videoClose)();
  void (*desktopSize)(int& width, int& height);
  void (*setFullScreen)(bool on);

  // Top-level windows, by the program's window number. A window opens hidden with
  // its client size and its frame's FRAME_ bits; main is the program's first one,
  // where the display's frames go and which full screen fills. Titles in UTF-8.
  bool (*openWindow)(uint32_t id, const std::string& title, int width, int height, bool main, uint32_t frame);
  void (*closeWindow)(uint32_t id);
  void (*showWindow)(uint32_t id, WindowShow how);
  // The program asks for the client area's top-left corner at (x, y) on the desktop.
  void (*placeWindow)(uint32_t id, int x, int y);
  void (*setTitle)(uint32_t id, const std::string& title);
  // A window of another program given by the system (an X window's id), which a
  // window of ours may be put inside, filling it, and which closes the main window
  // when it goes; false when there is none (always headless).
  bool (*hostExists)(uint64_t host);
  bool (*embedWindow)(uint32_t id, uint64_t host);
  void (*setCursorShown)(bool shown);
  // The window under the pointer now (0: none, or none of the program's); whether
  // the pointer is over the main window, and that window's place on the desktop.
  uint32_t (*pointerWindow)();
  bool (*pointerOverMain)();
  void (*mainOrigin)(int32_t& x, int32_t& y);
  // Keeps the desktop's screen saver off while a movie runs.
  void (*holdScreenSaver)(bool hold);
  // The frame to write a window's next picture into: 32-bit pixels (0xAARRGGBB) at
  // *pitch bytes a row, null when it has no window (id 0: the main window).
  // endFrame shows it.
  uint32_t* (*beginFrame)(uint32_t id, int width, int height, int* pitch);
  void (*endFrame)(uint32_t id);

  // Input: the devices' start and end; one step of the input (the headless input
  // track moves a frame) and the steps taken; the mouse held to the window with
  // relative motion (false when refused); a joystick's fresh state into the live
  // state; the pointer moved to a point of the main window's 640x480 client area.
  bool (*inputStart)();
  void (*inputStop)();
  void (*inputStep)();
  uint32_t (*inputSteps)();
  bool (*setRelativeMouse)(bool on);
  void (*refreshJoystick)(int index);
  void (*warpCursor)(int32_t x, int32_t y);

  // Sound: the wave output (false without a device); headless voices catch up with
  // the virtual clock before they are looked at. MIDI: the device opens (false
  // without one), takes an event due at timeMs of its clock and the volume (two
  // 16-bit halves).
  bool (*audioOpen)();
  void (*audioClose)();
  void (*audioSync)();
  bool (*midiOpen)();
  void (*midiEvent)(uint32_t timeMs, uint32_t event);
  void (*midiVolume)(uint32_t volume);
  // The end of the sound at shutdown: the MIDI device's stream ended (its thread
  // joined) before the wave output goes, since the real device plays into the
  // synthesizer the output owns; headless, the records and volumes back to their start.
  void (*soundEnd)();

  // Boxes and dialogs: a message box shown to the user (caption and text in code
  // page 932), the id of the button pressed; a modal dialog's loop until it ends;
  // the window of a running dialog shown or hidden as it says at once (a nested
  // dialog hides its parent while the parent's loop waits), and raised.
  int (*messageBox)(const std::string& caption, const std::string& text, uint32_t style);
  void (*runDialog)(dialogrun::Dialog& x);
  void (*showDialogWindow)(dialogrun::Dialog& x);
  void (*raiseDialogWindow)(dialogrun::Dialog& x);

  // The DirectX set-up component: whether set-up is needed, the set-up call's
  // result for a flag word (0 done: there is nothing to set up on this system), and
  // a restart of the system asked for (only recorded, never performed).
  bool (*directXNeeded)();
  int (*directXSetup)(uint32_t flags);
  void (*restartRequested)();

  // The clock: ms since the program started, a sleep of ms, and the local or UTC
  // date and time (a virtual clock moves only by the sleeps).
  uint32_t (*clockMs)();
  void (*sleepMs)(uint32_t ms);
  SystemTime (*systemTime)(bool utc);

  // Whether the input still to come may press a mouse button (the scripted track
  // knows; a user always may).
  bool (*inputMayPress)(int button);
};

// The backend chosen at start (the headless one until then).
const BackendOps& backendOps();
void setBackendOps(const BackendOps& ops);

// The two tables; sdlOps() is null in a build without SDL2.
const BackendOps& headlessOps();
const BackendOps* sdlOps();

}  // namespace plat
