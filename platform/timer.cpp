/*
 * Keeps two lists of timers against the 32-bit millisecond clock: events that call a function, and
 * window timers that become WM_TIMER messages. Nothing here fires by itself: the message queue
 * calls runDue for the events and takeWindowTimer for the window timers, and asks nextDue how long
 * it may sleep. The lists are plain globals without a lock, so the calls belong on one thread.
 */
#include "platform/timer.h"

#include <cstddef>
#include <vector>

#include "platform/clock.h"

namespace plat {

namespace {

TimeCaps gCaps{1, 1000000};
bool gCapsWork = true;
uint32_t gPeriods = 0;

struct Event {
  uint32_t id;
  uint32_t due;
  uint32_t period;
  bool periodic;
  TimerCallback callback;
  uintptr_t user;
};
std::vector<Event> gEvents;
uint32_t gNextEventId = 1;

struct WindowTimer {
  Hwnd window;
  uintptr_t id;
  uint32_t period;
  uint32_t due;
};
std::vector<WindowTimer> gWindowTimers;
uintptr_t gNextThreadTimerId = 0x7F00;
bool (*gIsWindow)(Hwnd) = nullptr;

// Times are compared across the 32-bit clock's wrap.
bool reached(uint32_t now, uint32_t at) { return int32_t(now - at) >= 0; }

}  // namespace

bool timeGetDevCaps(TimeCaps& out) {
  if (!gCapsWork) return false;
  out = gCaps;
  return true;
}

bool timeBeginPeriod(uint32_t ms) {
  if (ms < gCaps.periodMin || ms > gCaps.periodMax) return false;
  gPeriods++;
  return true;
}

bool timeEndPeriod(uint32_t ms) {
  if (ms < gCaps.periodMin || ms > gCaps.periodMax || gPeriods == 0) return false;
  gPeriods--;
  return true;
}

uint32_t timePeriodsBegun() { return gPeriods; }
uint32_t timeGetTime() { return clockMs(); }

uint32_t timeSetEvent(uint32_t delay, uint32_t /*resolution*/, TimerCallback callback, uintptr_t user,
                      uint32_t flags) {
  if (!callback || delay < gCaps.periodMin || delay > gCaps.periodMax) return 0;
  uint32_t id = gNextEventId++;
  // 0 means failure to the caller, so the counter skips it when it wraps.
  if (gNextEventId == 0) gNextEventId = 1;
  gEvents.push_back({id, clockMs() + delay, delay, (flags & TIME_PERIODIC) != 0, callback, user});
  return id;
}

bool timeKillEvent(uint32_t id) {
  for (size_t i = 0; i < gEvents.size(); i++)
    if (gEvents[i].id == id) {
      gEvents.erase(gEvents.begin() + long(i));
      return true;
    }
  return false;
}

uintptr_t setTimer(Hwnd w, uintptr_t id, uint32_t ms) {
  if (w != Hwnd::None && !(gIsWindow && gIsWindow(w))) return 0;
  // Without a window the given id is ignored and a new one is handed out.
  if (w == Hwnd::None) id = gNextThreadTimerId++;
  // The system raises very short periods to its minimum.
  if (ms < 10) ms = 10;
  for (WindowTimer& t : gWindowTimers)
    if (t.window == w && t.id == id) {
      t.period = ms;
      t.due = clockMs() + ms;
      // 0 is a usable id for a window's timer, but returned it would mean failure, so the caller
      // gets 1.
      return id ? id : 1;
    }
  gWindowTimers.push_back({w, id, ms, clockMs() + ms});
  return id ? id : 1;
}

bool killTimer(Hwnd w, uintptr_t id) {
  for (size_t i = 0; i < gWindowTimers.size(); i++)
    if (gWindowTimers[i].window == w && gWindowTimers[i].id == id) {
      gWindowTimers.erase(gWindowTimers.begin() + long(i));
      return true;
    }
  return false;
}

namespace timers {

void runDue() {
  uint32_t now = clockMs();
  // A callback may kill or start events: take the due ids first and look each one
  // up again just before its call.
  std::vector<uint32_t> due;
  for (const Event& e : gEvents)
    if (reached(now, e.due)) due.push_back(e.id);
  for (uint32_t id : due) {
    for (size_t i = 0; i < gEvents.size(); i++) {
      if (gEvents[i].id != id) continue;
      // A copy, and the list is brought up to date before the call, because the callback may add
      // or erase events and so move the elements.
      Event e = gEvents[i];
      if (e.periodic) {
        // Counted from the due time, so lateness does not add up: period 10, due at 100 and run at
        // 103 gives 110. Run at 125, 110 has passed too, so the missed calls are dropped and the
        // next is at 135.
        gEvents[i].due = e.due + e.period;
        if (reached(now, gEvents[i].due)) gEvents[i].due = now + e.period;
      } else {
        gEvents.erase(gEvents.begin() + long(i));
      }
      e.callback(e.id, 0, e.user, 0, 0);
      break;
    }
  }
}

bool nextDue(uint32_t& at) {
  bool any = false;
  uint32_t now = clockMs();
  int32_t best = 0;
  auto consider = [&](uint32_t due) {
    // Signed distances from now keep the order across the clock's wrap; an overdue timer gives a
    // negative one, reported as now.
    int32_t d = int32_t(due - now);
    if (!any || d < best) best = d;
    any = true;
  };
  for (const Event& e : gEvents) consider(e.due);
  for (const WindowTimer& t : gWindowTimers) consider(t.due);
  if (any) at = now + uint32_t(best < 0 ? 0 : best);
  return any;
}

bool takeWindowTimer(Hwnd filter, bool remove, Msg& out) {
  uint32_t now = clockMs();
  for (WindowTimer& t : gWindowTimers) {
    if (filter != Hwnd::None && t.window != filter) continue;
    if (!reached(now, t.due)) continue;
    out = Msg{t.window, WM_TIMER, t.id, 0, now};
    // Restarted from now, so a late timer gives one message and not one for each period missed.
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

void killWindowTimers(Hwnd w) {
  // Backwards, so that an erase does not shift elements still to be visited.
  for (size_t i = gWindowTimers.size(); i-- > 0;)
    if (gWindowTimers[i].window == w) gWindowTimers.erase(gWindowTimers.begin() + long(i));
}

void setWindowCheck(bool (*isWindow)(Hwnd w)) { gIsWindow = isWindow; }

void reset() {
  gEvents.clear();
  gWindowTimers.clear();
  gPeriods = 0;
  gCaps = {1, 1000000};
  gCapsWork = true;
}

void setCaps(uint32_t periodMin, uint32_t periodMax, bool works) {
  gCaps = {periodMin, periodMax};
  gCapsWork = works;
}
}  // namespace timers

}  // namespace plat
