// The headless backend's table: no window system, a virtual clock that moves only
// when the program waits, and the MIDI device's work handed back at each pump.
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/midi.h"

namespace plat {

namespace {
bool start() { return true; }
void stop() {}
bool pump() {
  headless::midiSync();
  return true;
}
void wait(uint32_t ms) { headless::advanceClock(ms); }
void wake() {}
bool videoOpen() { return true; }
void videoClose() {}
void desktopSize(int&, int&) {}
void setFullScreen(bool) {}
bool openWindow(uint32_t, const std::string&, int, int, bool) { return true; }
void closeWindow(uint32_t) {}
void showWindow(uint32_t, WindowShow) {}
void placeWindow(uint32_t, int, int) {}
void setTitle(uint32_t, const std::string&) {}
void setCursorShown(bool) {}
uint32_t pointerWindow() { return 0; }
uint32_t* beginFrame(uint32_t, int, int, int*) { return nullptr; }
void endFrame(uint32_t) {}

const BackendOps kOps = {
    "headless", true, start, stop, pump, wait, wake, videoOpen, videoClose, desktopSize, setFullScreen,
    openWindow, closeWindow, showWindow, placeWindow, setTitle, setCursorShown, pointerWindow, beginFrame, endFrame,
};
}  // namespace

const BackendOps& headlessOps() { return kOps; }

}  // namespace plat
