// The headless backend's table: no window system, a virtual clock that moves only
// when the program waits, and the MIDI device's work handed back at each pump.
#include <algorithm>

#include "platform/backend.h"
#include "platform/audio.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/backend/headless/headless_drives.h"
#include "platform/backend/headless/headless_dxsetup.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/midi.h"
#include "platform/input.h"
#include "platform/msgbox.h"

namespace plat {

namespace {
bool start() { return true; }
void stop() {}
// Sets up a scripted run: answers and dialog answers are queued in the order the options give
// them, and the clock is set only when a start was asked for.
void programRun(const Options& opts) {
  headless::setProgramRun(true);
  for (int id : opts.answers) headless::queueAnswer(id);
  headless::setDialogLog(true);
  for (const std::string& d : opts.dialogs) headless::queueDialogAnswer(d);
  if (opts.hasClockStart) headless::setClockMs(opts.clockStart);
  for (const auto& [letter, kb] : opts.diskFree) {
    // The drive's size stays what the host gives, at least the free space.
    uint64_t freeBytes = 0, totalBytes = 0;
    diskSpace(letter, freeBytes, totalBytes);
    // The shift turns kilobytes into bytes: 2048 becomes 2097152. With a host total of 1000000 the
    // larger value wins and the total becomes 2097152 too, so the free space never exceeds it. The
    // host's own free figure is not used.
    headless::setDiskSpace(letter, kb << 10, std::max(totalBytes, kb << 10));
  }
}
// The old track and a set input failure are cleared first, so neither carries over into this
// start. With no input file that is all, and it succeeds; otherwise the result and the message are
// the loader's.
bool startOptions(const Options& opts, std::string* error) {
  headless::clearInputTrack();
  headless::setInputFails(false);
  return opts.inputFile.empty() || headless::loadInputTrackFile(opts.inputFile, error);
}
// midiSync returns only when the device has caught up with the virtual clock, so its callbacks due
// by now have been made before the program goes on.
bool pump() {
  headless::midiSync();
  return true;
}
// Waiting moves the virtual clock by ms, and the next pump brings the MIDI device up to the new
// time.
void wait(uint32_t ms) { headless::advanceClock(ms); }
void wake() {}
// There is no display to open, so success is reported and the caller carries on.
bool videoOpen() { return true; }
void videoClose() {}
// Neither value is written, so the caller keeps whatever it put there and must set both
// beforehand.
void desktopSize(int&, int&) {}
void setFullScreen(bool) {}
bool openWindow(uint32_t, const std::string&, int, int, bool, uint32_t) { return true; }
void closeWindow(uint32_t) {}
void showWindow(uint32_t, WindowShow) {}
void placeWindow(uint32_t, int, int) {}
void setTitle(uint32_t, const std::string&) {}
// No host window is ever found, and embedWindow refuses to match.
bool hostExists(uint64_t) { return false; }
bool embedWindow(uint32_t, uint64_t) { return false; }
void setCursorShown(bool) {}
uint32_t pointerWindow() { return 0; }
bool pointerOverMain() { return true; }
// The origin is fixed at 0,0, so an offset by it changes nothing: 120,80 stays 120,80.
void mainOrigin(int32_t& x, int32_t& y) { x = y = 0; }
void holdScreenSaver(bool) {}
// There is no pixel buffer, and the int pointer is left unwritten: a caller must test for null
// before drawing.
uint32_t* beginFrame(uint32_t, int, int, int*) { return nullptr; }
void endFrame(uint32_t) {}
void inputStop() {}
bool setRelativeMouse(bool) { return true; }
void refreshJoystick(int) {}
void warpCursor(int32_t, int32_t) {}
void audioClose() {}
// resetMidi empties the event log and sets the recorded volume back to 0xFFFFFFFF, so a test must
// read both before the sound ends.
void soundEnd() {
  headless::resetMidi();
  headless::resetAudio();
}

// Scripted dialogs have no window of their own.
void dialogWindow(dialogrun::Dialog&) {}

// Filled by name: an entry out of its place or one left out does not build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
const BackendOps kOps = {
    .name = "headless",
    .virtualClock = true,
    .scripted = true,
    .start = start,
    .stop = stop,
    .programRun = programRun,
    .startOptions = startOptions,
    .pump = pump,
    .wait = wait,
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
    .pointerOverMain = pointerOverMain,
    .mainOrigin = mainOrigin,
    .holdScreenSaver = holdScreenSaver,
    .beginFrame = beginFrame,
    .endFrame = endFrame,
    .inputStart = headless::inputStart,
    .inputStop = inputStop,
    .inputStep = headless::inputStep,
    .inputSteps = headless::inputSteps,
    .setRelativeMouse = setRelativeMouse,
    .refreshJoystick = refreshJoystick,
    .warpCursor = warpCursor,
    .audioOpen = headless::hasWaveDevice,
    .audioClose = audioClose,
    .audioSync = headless::audioSync,
    .midiOpen = headless::hasMidiDevice,
    .midiEvent = headless::midiRecord,
    .midiVolume = headless::midiRecordVolume,
    .soundEnd = soundEnd,
    .messageBox = headless::messageBox,
    .runDialog = dialogrun::runScripted,
    .showDialogWindow = dialogWindow,
    .raiseDialogWindow = dialogWindow,
    .directXNeeded = headless::directXNeeded,
    .directXSetup = headless::directXSetup,
    .restartRequested = headless::restartRequested,
    .clockMs = headless::clockMs,
    .sleepMs = headless::sleepMs,
    .systemTime = headless::systemTime,
    .inputMayPress = headless::inputTrackPressesAhead,
};
#pragma GCC diagnostic pop
}  // namespace

// The table is a constant that lives as long as the program, so the reference may be kept.
const BackendOps& headlessOps() { return kOps; }

}  // namespace plat
