#pragma once
// Timers: the multimedia timer device (its period range, the period a program asks
// for, one-shot and periodic events) and window timers that queue WM_TIMER.
//
// Every callback runs on the main thread, inside a peek or a wait of the message
// queue (platform/window.h, which takes the timers' messages from here), once its
// time has come; a killed timer never runs. On the headless backend a wait moves the
// virtual clock to the next timer's time.
#include <cstdint>

#include "platform/winmsg.h"

namespace plat {

struct TimeCaps {
  uint32_t periodMin;  // ms
  uint32_t periodMax;
};
// False when the device does not answer (a test can make it so).
bool timeGetDevCaps(TimeCaps& out);
// A period within the device's range; false outside it. Each begin is ended once.
bool timeBeginPeriod(uint32_t ms);
bool timeEndPeriod(uint32_t ms);
// The periods begun and not yet ended (for tests).
uint32_t timePeriodsBegun();
uint32_t timeGetTime();

enum : uint32_t { TIME_ONESHOT = 0, TIME_PERIODIC = 1 };
using TimerCallback = void (*)(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t, uintptr_t);
// Starts an event after delay ms (then every delay ms when periodic). Returns its
// id, 0 when the delay is outside the device's range or there is no callback.
uint32_t timeSetEvent(uint32_t delay, uint32_t resolution, TimerCallback callback, uintptr_t user, uint32_t flags);
// False for an id that is not pending (fired one-shots are no longer pending).
bool timeKillEvent(uint32_t id);

// Window timers: WM_TIMER (wParam = the id) to the window every ms once due, never
// more than one waiting. Setting an existing id restarts it. Without a window the
// id is chosen and returned. Returns 0 on failure.
uintptr_t setTimer(Hwnd w, uintptr_t id, uint32_t ms);
bool killTimer(Hwnd w, uintptr_t id);

namespace timers {
// For the message queue.
// Runs the callbacks of every due event.
void runDue();
// The earliest time a timer of either kind is due; false when none is pending.
bool nextDue(uint32_t& at);
// A due window timer for the filter (None: any window); removing it restarts its period.
bool takeWindowTimer(Hwnd filter, bool remove, Msg& out);
void killWindowTimers(Hwnd w);
// Whether a handle names a window, for setTimer: the queue gives its isWindow before
// a handle can name one (until then no handle does).
void setWindowCheck(bool (*isWindow)(Hwnd w));
void reset();
// The device's range, or a device that fails (a test's).
void setCaps(uint32_t periodMin, uint32_t periodMax, bool works);
}  // namespace timers

}  // namespace plat
