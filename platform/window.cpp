/*
 * Keeps the program's windows, message queue and focus, and links its Windows-style calls to the
 * backend that shows the windows. Input events come in through listen and wait in gPending; a look
 * at the queue first runs service, which pumps the backend, runs due timers, turns the waiting
 * events into messages and ends the frame, and then lookUp picks a message. Waits repeat such
 * looks with waitStep between them. The state is global and belongs to the main thread, except for
 * gQueue, which gQueueMutex guards so that other threads can post.
 */
#include "platform/window.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/backend/input_live.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/input.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/timer.h"

namespace plat {

namespace {

// One window of this program. The records lie by value in gWindows, so a pointer from find holds
// only until a window is created or destroyed, and a message sent to a procedure may do either.
struct WindowRec {
  uint32_t id = 0;
  std::string className;
  std::string title;
  // Kept without WS_VISIBLE; windowStyle adds the state bits from visible and minimised.
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WndProc proc = nullptr;
  Hwnd parent = Hwnd::None;
  bool hasCursor = false;
  bool visible = false;
  bool minimised = false;
  // A paint is owed. lookUp makes the WM_PAINT from this flag, so several invalidations give one
  // paint.
  bool paint = false;
  bool acceptDrops = false;
  // Set before WM_DESTROY is sent, so that a destroyWindow from within the procedure does not
  // start over.
  bool destroying = false;
  bool disabled = false;
  WinRect outer{0, 0, 0, 0};
  WinRect invalid{0, 0, 0, 0};  // what a paint covers while paint is set
  int clientW = 640, clientH = 480;
  std::vector<int> greyed;
};
std::vector<WindowRec> gWindows;
std::vector<WindowClass> gClasses;
// Counts up and is left alone by clearWindows, so an old handle does not come to name a newer
// window.
uint32_t gNextWindowId = 1;
// The first top-level window created while there is none. Activation goes to it, and so does input
// that finds no better target.
Hwnd gMain = Hwnd::None;
Hwnd gFocus = Hwnd::None;
std::vector<std::string> gCalls;

// Adds a line to the call log: what, the window's number and the details, as in "move 1
// 0,0,640,480".
void recordCall(const char* what, Hwnd w, const std::string& rest = {}) {
  gCalls.push_back(std::string(what) + " " + std::to_string(uint32_t(w)) + (rest.empty() ? "" : " " + rest));
}

// Messages may be posted from other threads; everything else is the main thread's.
std::mutex gQueueMutex;
// Set when the globals are initialised, so the thread that does this counts as the main one.
const std::thread::id gMainThread = std::this_thread::get_id();
std::deque<Msg> gQueue;
// A flag and not a queued message, so that queued messages are handed out before the quit.
bool gQuit = false;
int gQuitCode = 0;

// The window system's events wait here until the program next looks at its queue,
// where they become messages (the hook runs then, as on the system).
struct Pending {
  live::EventKind kind;
  int code;
  bool down;
  bool repeat;
  uint32_t lParam;
  int32_t x, y;
  std::string path;
  Hwnd window = Hwnd::None;  // the top-level window under the pointer, for the mouse
};
std::vector<Pending> gPending;
const size_t kPendingLimit = 4096;
bool gActiveState = true;  // what the last WM_ACTIVATE said
bool gMinimisedState = false;
bool gCursorHidden = false;
bool (*gDispatchFilter)(const Msg&) = nullptr;
void (*gDispatchForget)() = nullptr;

// The files of one WM_DROPFILES, whose wParam is the id. They stay until dragFinish.
struct Drop {
  uint32_t id;
  std::vector<std::string> files;
};
std::vector<Drop> gDrops;
uint32_t gNextDropId = 1;

int gScreenW = 640, gScreenH = 480;  // headless
int gBorder = 3, gCaption = 19;
uint32_t gProgramFrames = 0;
// Set by the first countProgramFrame; from then on the frame limit counts the program's own frames
// instead of those presented.
bool gCountsOwnFrames = false;

uint32_t gFrameLimit = 0;
bool gFrameLimitSet = false;
bool gFrameCloseSent = false;
bool gStuckCloseSent = false;

// Single instance: one lock file per class name in the prefix's runtime folder,
// held shared while a window of that class exists; another program finds the
// class taken when it cannot lock the file exclusively. The kernel drops the lock
// of a program that ended in any way, so a crash never blocks a start.
struct ClassLock {
  std::string key;
  // -1 when the lock could not be had; the windows are counted all the same.
  int fd;
  int windows;
};
std::vector<ClassLock> gLocks;
// Another program's window, found by class: its handle has the high bit set.
const uint32_t kForeign = 0x80000000u;
// Grows only at its end until clearWindows empties it, because a foreign handle holds an index
// into it.
std::vector<std::string> gForeign;  // lock keys, by handle number

// Null for a foreign handle and for a window already gone, so callers can pass on a handle they
// have not checked.
WindowRec* find(Hwnd w) {
  for (WindowRec& r : gWindows)
    if (r.id == uint32_t(w) && !(r.id & kForeign)) return &r;
  return nullptr;
}

const WindowClass* findClass(const std::string& name) {
  for (const WindowClass& c : gClasses)
    if (equalNoCase(c.name, name)) return &c;
  return nullptr;
}

// Makes a class name fit for a file name. It is folded to lower case, since class names compare
// without case, and a byte other than a letter, digit, underscore or hyphen becomes % and two hex
// digits: "My App" gives "my%20app".
std::string lockKey(const std::string& className) {
  static const char hex[] = "0123456789abcdef";
  std::string k;
  for (unsigned char c : className) {
    c = (unsigned char)std::tolower(c);
    if (std::isalnum(c) || c == '_' || c == '-') {
      k += char(c);
    } else {
      k += '%';
      k += hex[c >> 4];
      k += hex[c & 15];
    }
  }
  return k;
}

std::string lockPath(const std::string& key) { return prefixDir() + "/run/class-" + key + ".lock"; }

void takeLock(const std::string& className) {
  std::string key = lockKey(className);
  for (ClassLock& l : gLocks)
    if (l.key == key) {
      l.windows++;
      return;
    }
  mkdir((prefixDir() + "/run").c_str(), 0755);
  // A shared lock lets several programs hold windows of one class at once, and O_CLOEXEC keeps the
  // lock from passing to programs started from here.
  int fd = open(lockPath(key).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || flock(fd, LOCK_SH) != 0) {
    // Not fatal: the entry is still added with fd -1, so dropLock counts correctly and findWindow
    // knows the class as this program's own.
    debugOut("createWindow : no single-instance lock for " + className);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  gLocks.push_back({key, fd, 1});
}

void dropLock(const std::string& className) {
  std::string key = lockKey(className);
  for (size_t i = 0; i < gLocks.size(); i++)
    if (gLocks[i].key == key && --gLocks[i].windows == 0) {
      // Closing the descriptor gives up the lock; the file itself stays.
      if (gLocks[i].fd >= 0) close(gLocks[i].fd);
      gLocks.erase(gLocks.begin() + long(i));
      return;
    }
}

// True while some other program holds a window of the class (this one holds none).
bool heldElsewhere(const std::string& key) {
  int fd = open(lockPath(key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a refusal because of another holder counts as held; another error counts as free. A lock
  // won by this probe ends with the close. flock treats two opens in one process as separate
  // holders, so findWindow looks through gLocks before it asks here.
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// A None window takes the messages of every window, and a range of 0 to 0 takes every message.
bool matches(const Msg& m, Hwnd w, uint32_t min, uint32_t max) {
  if (w != Hwnd::None && m.window != w) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool inRange(uint32_t message, uint32_t min, uint32_t max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

void listen(const live::Event& e) {
  Pending p{e.kind, e.code, e.down, e.repeat, 0, 0, 0, e.path};
  // Noted before the early returns below, so the keyboard's state also follows keys that become no
  // message.
  if (e.kind == live::EventKind::Key) p.lParam = keyboard::noteKey(e.code, e.down, e.repeat);
  static const int kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  if (e.kind == live::EventKind::Button && e.down && e.code >= 0 && e.code < 3)
    keyboard::notePressed(kButtonKeys[e.code]);
  // Without a window nothing becomes a message (the key state still counts); a
  // program that stopped looking at its queue keeps only the latest events.
  if (!find(gMain)) return;
  // Keys reach the program only while its window is in the foreground.
  if (e.kind == live::EventKind::Key && !live::input().foreground) return;
  // The older half goes in one step: with 4096 events waiting, 2048 are dropped before the new one
  // is added.
  if (gPending.size() >= kPendingLimit) gPending.erase(gPending.begin(), gPending.begin() + kPendingLimit / 2);
  // The position and the window under the pointer are taken now, since the pointer may have moved
  // on by the time deliverPending runs.
  p.x = live::input().cursorX;
  p.y = live::input().cursorY;
  if (e.kind == live::EventKind::Button || e.kind == live::EventKind::Motion)
    p.window = Hwnd(backendOps().pointerWindow());
  gPending.push_back(p);
}

// x goes in the low word and y in the high word, each cut to 16 bits so that a negative x does not
// spill into y: -1, 2 gives 0x0002FFFF.
LParam point(int32_t x, int32_t y) { return LParam(int32_t(uint32_t(y & 0xFFFF) << 16 | uint32_t(x & 0xFFFF))); }

// Reads the buttons and keys as they stand at delivery; either of two keys counts for shift, and
// likewise for control.
WParam mouseKeys() {
  const live::Input& in = live::input();
  WParam k = 0;
  if (in.buttons[0] & 0x80) k |= MK_LBUTTON;
  if (in.buttons[1] & 0x80) k |= MK_RBUTTON;
  if (in.buttons[2] & 0x80) k |= MK_MBUTTON;
  if ((in.keys[0x2A] | in.keys[0x36]) & 0x80) k |= MK_SHIFT;
  if ((in.keys[0x1D] | in.keys[0x9D]) & 0x80) k |= MK_CONTROL;
  return k;
}

void sendActivation(bool active, bool minimised) {
  if (active == gActiveState && minimised == gMinimisedState) return;
  bool appChange = active != gActiveState;
  // Stored before anything is sent, so a nested call with the same state returns at once. It is
  // stored without a main window too.
  gActiveState = active;
  gMinimisedState = minimised;
  Hwnd w = gMain;
  if (!find(w)) return;
  // The low word says whether the window is active, the high word whether it is minimised.
  WParam wp = WParam(active ? WA_ACTIVE : WA_INACTIVE) | (minimised ? WParam(1) << 16 : 0);
  // WM_ACTIVATEAPP comes before WM_ACTIVATE on gaining activation and after it on losing it. A
  // change of the minimised state alone sends just WM_ACTIVATE.
  if (appChange && active) sendMessage(w, WM_ACTIVATEAPP, 1, 0);
  sendMessage(w, WM_ACTIVATE, wp, 0);
  // Looked up again, since the procedure may have destroyed the window while handling WM_ACTIVATE.
  if (appChange && !active && find(w)) sendMessage(w, WM_ACTIVATEAPP, 0, 0);
}

// Lets deliverPending ignore a close request while an earlier one for the same window still waits.
bool closeQueued(Hwnd w) {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  for (const Msg& m : gQueue)
    if (m.window == w && m.message == WM_CLOSE) return true;
  return false;
}

const uint32_t kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};

// A button's press taken from the queue (or dropped with it): the input may let its
// release go (see live::buttonMessageWaiting).
void pressTaken(const Msg& m) {
  for (int b = 0; b < 3; b++)
    if (m.message == kButtonDown[b]) live::buttonMessageWaiting(b, false);
}

// The mouse's messages go to the shown top-level window under the pointer, else to
// the main window.
Hwnd mouseTarget(const Pending& p) {
  // A window destroyed since the event is not found, and its event then goes to the main window.
  WindowRec* r = find(p.window);
  return r && r->parent == Hwnd::None && r->visible ? p.window : gMain;
}

// Asks the backend to put a top-level window's client area where its outer
// rectangle says.
void placeClient(Hwnd w) {
  WindowRec* r = find(w);
  if (!r || r->parent != Hwnd::None) return;
  WinRect frame{0, 0, 0, 0};
  // Adjusting an empty rectangle gives the frame's thickness as negative left and top. With a
  // border of 3 and a caption of 19 these are -3 and -22, so an outer corner at 100,100 puts the
  // client area at 103,122.
  adjustWindowRect(frame, r->style);
  backendOps().placeWindow(r->id, r->outer.left - frame.left, r->outer.top - frame.top);
}

// Turns the waiting window system events into messages.
void deliverPending() {
  std::vector<Pending> events;
  // Swapped out first, because procedures called below may bring in new events; those land in
  // gPending for a later look and do not disturb this loop.
  events.swap(gPending);
  for (const Pending& p : events) {
    switch (p.kind) {
      case live::EventKind::Key: {
        // The keyboard's hook sees the key first; its message goes to the focus window.
        uint32_t message;
        WParam vk;
        if (!keyboard::keyMessage(p.code, p.down, p.lParam, message, vk)) break;
        Hwnd target = focusWindow();
        // Without a focus window the key goes to the main window.
        if (target == Hwnd::None) target = gMain;
        if (target == Hwnd::None) break;
        postMessage(target, message, vk, LParam(int32_t(p.lParam)));
        break;
      }
      case live::EventKind::Button: {
        Hwnd w = mouseTarget(p);
        if (!find(w)) break;
        static const uint32_t up[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        bool posted = postMessage(w, p.down ? kButtonDown[p.code] : up[p.code], mouseKeys(), point(p.x, p.y));
        // Marked only when the press was really queued. pressTaken clears the mark once the press
        // is taken or dropped.
        if (p.down && posted) live::buttonMessageWaiting(p.code, true);
        break;
      }
      case live::EventKind::Motion: {
        Hwnd w = mouseTarget(p);
        WindowRec* r = find(w);
        if (!r) break;
        // Copied before the send, since the procedure may create or destroy windows and leave r
        // dangling.
        bool hasCursor = r->hasCursor;
        // Sent and not posted, because the answer decides about the cursor. The lParam has the hit
        // test in its low word and the mouse message in its high word.
        LResult handled = sendMessage(w, WM_SETCURSOR, WParam(w), LParam(HTCLIENT | WM_MOUSEMOVE << 16));
        // Answered, or left to a class without a cursor: none is shown over the window.
        bool hide = handled != 0 || !hasCursor;
        // The backend hears of the cursor only when its state changes.
        if (hide != gCursorHidden) backendOps().setCursorShown(!hide);
        gCursorHidden = hide;
        // As on the system, motion not yet taken is one message at the latest point.
        {
          // Only the newest message is replaced, so motion does not jump over a click: move,
          // press, move stays three messages. The lock ends with this block because postMessage
          // takes it again.
          std::lock_guard<std::mutex> lock(gQueueMutex);
          if (!gQueue.empty() && gQueue.back().window == w && gQueue.back().message == WM_MOUSEMOVE)
            gQueue.pop_back();
        }
        postMessage(w, WM_MOUSEMOVE, mouseKeys(), point(p.x, p.y));
        break;
      }
      // Gaining the focus clears the minimised state; losing it leaves that state as it was.
      case live::EventKind::Focus: sendActivation(p.down, gMinimisedState && !p.down); break;
      case live::EventKind::Minimise: {
        // Updated before the activation is sent, so a procedure that asks isIconic gets the new
        // state. A restored window becomes active only if it has the foreground.
        if (WindowRec* r = find(gMain)) r->minimised = p.down;
        sendActivation(!p.down && live::input().foreground, p.down);
        break;
      }
      case live::EventKind::Close: {
        // A window's own close (its frame's close box) goes to it; the system's to the
        // main window.
        WindowRec* r = find(Hwnd(p.code));
        // A code that names no top-level window of this program stands for the main window.
        Hwnd w = r && r->parent == Hwnd::None ? Hwnd(p.code) : gMain;
        if (find(w) && !closeQueued(w)) postMessage(w, WM_CLOSE, 0, 0);
        break;
      }
      case live::EventKind::Drop: {
        WindowRec* r = find(gMain);
        std::string win = toWindowsPath(p.path);
        if (!r || !r->acceptDrops || win.empty()) break;
        // Stored before the message that carries its id. An event has one path and makes a
        // WM_DROPFILES of its own, while dropFilesOn can put several files in one.
        gDrops.push_back({gNextDropId, {win}});
        postMessage(gMain, WM_DROPFILES, WParam(gNextDropId++), 0);
        break;
      }
    }
  }
}

// What every look at the queue does first. A timer callback or a sent message may
// look at the queue itself; that inner look only reads it.
int gServiceDepth = 0;
void service() {
  if (gServiceDepth) return;
  // The destructor restores the depth even when a callback leaves by an exception, as a test's
  // fatal exit does.
  struct Depth {
    Depth() { gServiceDepth++; }
    ~Depth() { gServiceDepth--; }
  } depth;
  live::setEventListener(listen);
  // The order matters: pumping fills gPending through listen, the timer callbacks run next, and
  // the events become messages after that. The frame ends last, so that what the callbacks and
  // procedures drew is part of it.
  pumpEvents();
  timers::runDue();
  deliverPending();
  frameBoundary();
}

// Tries the queue, the quit, the paints and the window timers in turn, and asks each one only when
// those before it had nothing for the filter.
bool lookUp(Msg& out, Hwnd w, uint32_t min, uint32_t max, bool remove) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
      if (!matches(*it, w, min, max)) continue;
      out = *it;
      if (remove) gQueue.erase(it);
      found = true;
      break;
    }
  }
  if (found) {
    if (remove) pressTaken(out);
    return true;
  }
  // A quit belongs to no window, so a look filtered to one window passes it over; getMessage
  // catches that case itself.
  if (gQuit && w == Hwnd::None && inRange(WM_QUIT, min, max)) {
    out = Msg{Hwnd::None, WM_QUIT, WParam(gQuitCode), 0, clockMs()};
    if (remove) gQuit = false;
    return true;
  }
  // The paint flag stays set even when remove is asked for: the message returns on later looks
  // until beginPaint or validateWindow clears it.
  if (inRange(WM_PAINT, min, max))
    for (const WindowRec& r : gWindows)
      if (r.paint && (w == Hwnd::None || uint32_t(w) == r.id)) {
        out = Msg{Hwnd(r.id), WM_PAINT, 0, 0, clockMs()};
        return true;
      }
  if (inRange(WM_TIMER, min, max) && timers::takeWindowTimer(w, remove, out)) return true;
  return false;
}

// Takes nothing out, but runs the whole service step, so a wait built on it also runs timers and
// delivers input.
bool anyMessage() {
  Msg m;
  service();
  return lookUp(m, Hwnd::None, 0, 0, false);
}

// Headless with nothing that could ever wake the program: it would hang, so it is
// asked to close, and then to quit.
void stuck() {
  // The first time, the main window gets a WM_CLOSE, which its procedure may refuse. The next
  // time, or without a main window, a quit is set, which ends getMessage whatever its filter.
  if (!gStuckCloseSent && find(gMain)) {
    gStuckCloseSent = true;
    debugOut("waitMessage : nothing can wake the program; closing its window");
    postMessage(gMain, WM_CLOSE, 0, 0);
    return;
  }
  debugOut("waitMessage : nothing can wake the program; quitting");
  postQuitMessage(0);
}

bool reached(uint32_t now, uint32_t at) { return int32_t(now - at) >= 0; }

// One step of a wait until the time (or without one): moves to the earlier of it
// and the next timer (headless), or sleeps on the event pump until then (real).
void waitStep(bool timed, uint32_t until) {
  uint32_t now = clockMs();
  uint32_t at = until;
  uint32_t next;
  bool haveTimer = timers::nextDue(next);
  // At 1000, with until 1050 and a timer due at 1020, the wait is 20 ms. The signed difference
  // keeps the comparison right across the clock's wrap.
  if (haveTimer && (!timed || int32_t(next - until) < 0)) at = next;
  if (!timed && !haveTimer) {
    // On the virtual clock nothing else can come.
    if (backendOps().virtualClock) {
      stuck();
      return;
    }
    // On a real backend input may still come, so the wait is bounded and the caller looks again
    // after it.
    backendOps().wait(100);
    return;
  }
  int32_t d = int32_t(at - now);
  // Already due: no wait, and the caller's next look takes it.
  if (d <= 0) return;
  backendOps().wait(uint32_t(d));
}

}  // namespace

bool registerClass(const WindowClass& c) {
  // Class names compare without ASCII case, so "Main" and "MAIN" are one class and registering the
  // second fails.
  if (c.name.empty() || !c.proc || findClass(c.name)) return false;
  gClasses.push_back(c);
  return true;
}

bool unregisterClass(const std::string& name) {
  for (size_t i = 0; i < gClasses.size(); i++)
    if (equalNoCase(gClasses[i].name, name)) {
      for (const WindowRec& r : gWindows)
        if (equalNoCase(r.className, name)) return false;
      gClasses.erase(gClasses.begin() + long(i));
      return true;
    }
  return false;
}

Hwnd createWindow(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                  int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent) {
  const WindowClass* c = findClass(className);
  if (!c) return Hwnd::None;
  if (parent != Hwnd::None && !find(parent)) return Hwnd::None;
  live::setEventListener(listen);
  // Done before the new handle exists, because setTimer refuses a window until it has this check.
  timers::setWindowCheck(isWindow);
  WindowRec r;
  r.id = gNextWindowId++;
  r.className = c->name;
  r.title = title;
  // Showing is left to showWindow at the end, after WM_CREATE has been answered.
  r.style = style & ~WS_VISIBLE;
  r.exStyle = exStyle;
  r.proc = c->proc;
  r.parent = parent;
  r.hasCursor = c->hasCursor;
  r.outer = WinRect{x, y, x + width, y + height};
  {
    // The client area is what the style's frame leaves.
    WinRect frame{0, 0, 0, 0};
    // With the default frame an outer size of 646 by 505 leaves a client area of 640 by 480. A
    // size that leaves nothing falls back to those same 640 by 480.
    adjustWindowRect(frame, style);
    r.clientW = width - (frame.right - frame.left);
    r.clientH = height - (frame.bottom - frame.top);
    if (r.clientW <= 0 || r.clientH <= 0 || width <= 0 || height <= 0) r.clientW = 640, r.clientH = 480;
  }
  gWindows.push_back(r);
  Hwnd w = Hwnd(r.id);
  bool topLevel = parent == Hwnd::None;
  // Child windows take no lock, as findWindow looks for top-level windows only.
  if (topLevel) takeLock(c->name);
  if (topLevel && gMain == Hwnd::None) {
    gMain = w;
    // Activation comes with the first showing.
    gActiveState = false;
    gMinimisedState = false;
    // The fatal exits close the program's main window before they end it.
    setMainWindowCloser([](int code) { sendMessage(gMain, WM_CLOSE, WParam(code), 0); });
  }
  if (topLevel) {
    uint32_t frame = 0;
    // WS_CAPTION is made of two bits, so both must be there; one of them alone means a plain
    // border.
    if ((style & WS_CAPTION) == WS_CAPTION) frame |= FRAME_CAPTION;
    if ((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) && !(c->style & CS_NOCLOSE)) frame |= FRAME_CLOSE;
    if (style & WS_MINIMIZEBOX) frame |= FRAME_MINIMISE;
    if (!backendOps().openWindow(r.id, cp932ToUtf8(title), r.clientW, r.clientH, w == gMain, frame))
      debugOut("createWindow : no window system; the window stays invisible");
    else if (width > 0 && height > 0)
      placeClient(w);
  }
  // The window is already listed, so its procedure can use the handle during WM_CREATE. An answer
  // of -1 refuses the window, which then goes through the full destroyWindow, WM_DESTROY included.
  if (sendMessage(w, WM_CREATE, 0, 0) == -1) {
    destroyWindow(w);
    return Hwnd::None;
  }
  if (style & WS_VISIBLE) showWindow(w, SW_SHOW);
  return w;
}

bool destroyWindow(Hwnd w) {
  WindowRec* r = find(w);
  if (!r) return false;
  // Reached from within the window's own destruction; the outer call finishes the work.
  if (r->destroying) return true;
  r->destroying = true;
  // The handles are collected first, because destroying a child erases from gWindows and would
  // upset a loop over it. The children are gone before the parent gets WM_DESTROY.
  std::vector<Hwnd> children;
  for (const WindowRec& c : gWindows)
    if (c.parent == w) children.push_back(Hwnd(c.id));
  for (Hwnd c : children) destroyWindow(c);
  sendMessage(w, WM_DESTROY, 0, 0);
  // Looked up again: the children's removal or the procedure may have moved this record or erased
  // it.
  r = find(w);
  if (!r) return true;
  std::string className = r->className;
  bool topLevel = r->parent == Hwnd::None;
  for (size_t i = 0; i < gWindows.size(); i++)
    if (gWindows[i].id == uint32_t(w)) {
      gWindows.erase(gWindows.begin() + long(i));
      break;
    }
  // Timers and queued messages go with the window, so neither is left naming one that is gone.
  timers::killWindowTimers(w);
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    for (auto it = gQueue.begin(); it != gQueue.end();) {
      if (it->window != w) {
        ++it;
        continue;
      }
      // A press dropped unread must lose its waiting mark just like one that was taken.
      pressTaken(*it);
      it = gQueue.erase(it);
    }
  }
  if (topLevel) dropLock(className);
  if (gFocus == w) gFocus = Hwnd::None;
  if (gMain == w) {
    // No other open window takes over; the next top-level window created becomes the main one.
    gMain = Hwnd::None;
    setMainWindowCloser(nullptr);
  }
  if (topLevel) backendOps().closeWindow(uint32_t(w));
  return true;
}

bool isWindow(Hwnd w) {
  uint32_t v = uint32_t(w);
  if (v & kForeign) {
    uint32_t n = v & ~kForeign;
    // A foreign handle names a window for as long as another holder has the class's lock, so the
    // lock file is asked on each call.
    return n < gForeign.size() && heldElsewhere(gForeign[n]);
  }
  return find(w) != nullptr;
}

bool setWindowFullScreen(Hwnd w, bool on) {
  if (!find(w)) return false;
  recordCall("fullscreen", w, on ? "1" : "0");
  // For other windows the call is logged and goes no further.
  if (w == gMain) backendOps().setFullScreen(on);
  return true;
}

bool hostWindowExists(uint64_t host) { return host && backendOps().hostExists(host); }

bool embedWindow(Hwnd w, uint64_t host) {
  WindowRec* r = find(w);
  return r && r->parent == Hwnd::None && host && backendOps().embedWindow(r->id, host);
}

bool showWindow(Hwnd w, int command) {
  WindowRec* r = find(w);
  if (!r) return false;
  bool was = r->visible;
  bool top = r->parent == Hwnd::None;
  recordCall(command == SW_HIDE ? "hide" : "show", w);
  switch (command) {
    case SW_HIDE:
      r->visible = false;
      if (top) backendOps().showWindow(uint32_t(w), WindowShow::Hide);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      r->visible = true;
      r->minimised = true;
      if (top) backendOps().showWindow(uint32_t(w), WindowShow::Minimise);
      break;
    // Other commands, SW_SHOW and SW_RESTORE among them, show the window and end a minimised
    // state. The focus moves to it only if none was set.
    default:
      r->visible = true;
      r->minimised = false;
      if (gFocus == Hwnd::None) gFocus = w;
      if (top) backendOps().showWindow(uint32_t(w), WindowShow::Show);
      break;
  }
  // The main window shown in the foreground is activated, minimised it is not.
  if (w == gMain) sendActivation(r->visible && !r->minimised && live::input().foreground, r->minimised);
  return was;
}

bool isWindowVisible(Hwnd w) {
  WindowRec* r = find(w);
  return r && r->visible;
}

bool isIconic(Hwnd w) {
  WindowRec* r = find(w);
  return r && r->minimised;
}

void updateWindow(Hwnd w) {
  WindowRec* r = find(w);
  // Goes straight to the procedure, ahead of whatever is queued.
  if (r && r->paint) sendMessage(w, WM_PAINT, 0, 0);
}

void invalidateWindow(Hwnd w) { invalidateRect(w, nullptr); }

void invalidateRect(Hwnd w, const WinRect* rect) {
  WindowRec* r = find(w);
  if (!r) return;
  WinRect add = rect ? *rect : WinRect{0, 0, r->clientW, r->clientH};
  // Clipped to the client area; a rectangle wholly outside it marks nothing.
  if (add.left < 0) add.left = 0;
  if (add.top < 0) add.top = 0;
  if (add.right > r->clientW) add.right = r->clientW;
  if (add.bottom > r->clientH) add.bottom = r->clientH;
  if (add.right <= add.left || add.bottom <= add.top) return;
  if (!r->paint) {
    r->invalid = add;
  } else {
    // One rectangle is kept, the smallest that holds both: 0,0,10,10 and 50,50,60,60 become
    // 0,0,60,60, the space between included.
    WinRect& u = r->invalid;
    if (add.left < u.left) u.left = add.left;
    if (add.top < u.top) u.top = add.top;
    if (add.right > u.right) u.right = add.right;
    if (add.bottom > u.bottom) u.bottom = add.bottom;
  }
  r->paint = true;
}

bool beginPaint(Hwnd w, PaintStruct& ps) {
  WindowRec* r = find(w);
  ps.paint = WinRect{0, 0, 0, 0};
  if (!r) return false;
  if (r->paint) ps.paint = r->invalid;
  // Cleared here and not in endPaint, so that a part invalidated during the painting asks for a
  // new paint.
  r->paint = false;
  return true;
}

void endPaint(Hwnd, const PaintStruct&) {}

void adjustWindowRect(WinRect& r, uint32_t style) {
  // Only a style with the whole caption has a frame here. With the default sizes 0,0,640,480
  // becomes -3,-22,643,483.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    r.left -= gBorder;
    r.right += gBorder;
    r.top -= gBorder + gCaption;
    r.bottom += gBorder;
  }
}

WinRect windowRect(Hwnd w) {
  WindowRec* r = find(w);
  return r ? r->outer : WinRect{0, 0, 0, 0};
}

bool getWindowPlacement(Hwnd w, WindowPlacement& out) {
  WindowRec* r = find(w);
  if (!r) return false;
  // Hidden comes first: a window both hidden and minimised is reported as SW_HIDE.
  out.showCmd = !r->visible ? SW_HIDE : r->minimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  out.normalPosition = r->outer;
  return true;
}

bool setWindowPlacement(Hwnd w, const WindowPlacement& p) {
  WindowRec* r = find(w);
  if (!r) return false;
  r->outer = p.normalPosition;
  placeClient(w);
  // SW_SHOWNA shows without activating: the window's activation stays as it is.
  if (p.showCmd == SW_SHOWNA) {
    r->visible = true;
    r->minimised = false;
    if (r->parent == Hwnd::None) backendOps().showWindow(uint32_t(w), WindowShow::Show);
  } else {
    showWindow(w, p.showCmd);
  }
  return true;
}

bool greySystemMenuItem(Hwnd w, int position) {
  WindowRec* r = find(w);
  if (!r || !(r->style & WS_SYSMENU)) return false;
  r->greyed.push_back(position);
  return true;
}

std::vector<int> greyedSystemMenuItems(Hwnd w) {
  WindowRec* r = find(w);
  return r ? r->greyed : std::vector<int>{};
}

Hwnd foregroundWindow() { return activeWindow(); }

bool setForegroundWindow(Hwnd w) {
  WindowRec* r = find(w);
  if (!r) return false;
  recordCall("foreground", w);
  gFocus = w;
  return true;
}

Hwnd topWindow(Hwnd parent) {
  for (const WindowRec& r : gWindows)
    if (r.parent == parent && !r.destroying) return Hwnd(r.id);
  return Hwnd::None;
}

void countProgramFrame() {
  gProgramFrames++;
  gCountsOwnFrames = true;
}

void validateWindow(Hwnd w) {
  if (WindowRec* r = find(w)) r->paint = false;
}

Hwnd mainWindow() { return gMain; }

Hwnd activeWindow() { return gActiveState ? gMain : Hwnd::None; }

Hwnd focusWindow() { return find(gFocus) ? gFocus : Hwnd::None; }

Hwnd setFocus(Hwnd w) {
  Hwnd old = focusWindow();
  // An unknown handle leaves the focus where it was, though the call is still logged.
  if (w == Hwnd::None || find(w)) gFocus = w;
  recordCall("focus", w);
  return old;
}

bool moveWindow(Hwnd w, int x, int y, int width, int height, bool repaint) {
  WindowRec* r = find(w);
  if (!r) return false;
  r->outer = WinRect{x, y, x + width, y + height};
  recordCall("move", w,
             std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + width) + "," +
                 std::to_string(y + height));
  placeClient(w);
  if (repaint) invalidateRect(w, nullptr);
  return true;
}

bool enableWindow(Hwnd w, bool enable) {
  WindowRec* r = find(w);
  if (!r) return false;
  // The result tells whether the window was disabled before, not whether the call worked.
  bool was = r->disabled;
  r->disabled = !enable;
  recordCall("enable", w, enable ? "1" : "0");
  return was;
}

bool isWindowEnabled(Hwnd w) {
  WindowRec* r = find(w);
  return r && !r->disabled;
}

bool bringWindowToTop(Hwnd w) {
  WindowRec* r = find(w);
  if (!r) return false;
  gFocus = w;
  recordCall("top", w);
  return true;
}

std::string windowTitle(Hwnd w) {
  WindowRec* r = find(w);
  return r ? r->title : std::string();
}

bool setWindowText(Hwnd w, const std::string& title) {
  WindowRec* r = find(w);
  if (!r) return false;
  r->title = title;
  // The record keeps the program's own code page 932 text, while the backend is given UTF-8.
  if (r->parent == Hwnd::None) backendOps().setTitle(uint32_t(w), cp932ToUtf8(title));
  return true;
}

uint32_t windowStyle(Hwnd w) {
  WindowRec* r = find(w);
  return r ? r->style | (r->visible ? uint32_t(WS_VISIBLE) : 0u) | (r->minimised ? uint32_t(WS_MINIMIZE) : 0u) : 0;
}

std::string windowClassName(Hwnd w) {
  WindowRec* r = find(w);
  return r ? r->className : std::string();
}

WndProc setWindowProc(Hwnd w, WndProc proc) {
  WindowRec* r = find(w);
  if (!r || !proc) return nullptr;
  WndProc old = r->proc;
  r->proc = proc;
  return old;
}

uint32_t setWindowStyle(Hwnd w, uint32_t style) {
  WindowRec* r = find(w);
  if (!r) return 0;
  uint32_t old = windowStyle(w);
  // The state bits are dropped because windowStyle derives them from the flags; setting them here
  // neither shows nor minimises the window.
  r->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
  return old;
}

Hwnd findWindow(const std::string& className, const std::string& title) {
  for (const WindowRec& r : gWindows) {
    if (r.parent != Hwnd::None || r.destroying) continue;
    // An empty class name or title matches anything. Titles compare exactly, class names without
    // case.
    if (!className.empty() && !equalNoCase(r.className, className)) continue;
    if (!title.empty() && r.title != title) continue;
    return Hwnd(r.id);
  }
  // Another program's windows are known by class only.
  if (className.empty()) return Hwnd::None;
  std::string key = lockKey(className);
  for (const ClassLock& l : gLocks)
    if (l.key == key) return Hwnd::None;  // ours, and none matched the title
  if (!heldElsewhere(key)) return Hwnd::None;
  // A program with no window of its own may now hold a handle, so the timers need the check from
  // here on.
  timers::setWindowCheck(isWindow);
  // A class found again gets the same handle: the first class has 0x80000000, the second
  // 0x80000001.
  for (size_t i = 0; i < gForeign.size(); i++)
    if (gForeign[i] == key) return Hwnd(kForeign | uint32_t(i));
  gForeign.push_back(key);
  return Hwnd(kForeign | uint32_t(gForeign.size() - 1));
}

bool peekMessage(Msg& out, Hwnd window, uint32_t min, uint32_t max, uint32_t remove) {
  service();
  return lookUp(out, window, min, max, (remove & PM_REMOVE) != 0);
}

bool getMessage(Msg& out, Hwnd window, uint32_t min, uint32_t max) {
  while (!peekMessage(out, window, min, max, PM_REMOVE)) {
    // A quit ends every wait, whatever the filter.
    if (gQuit) {
      out = Msg{Hwnd::None, WM_QUIT, WParam(gQuitCode), 0, clockMs()};
      gQuit = false;
      return false;
    }
    // Waits for this filter's messages only; others stay queued.
    Msg any;
    // Something outside the filter is waiting, so waitMessage would return at once and the loop
    // would spin without time passing. The step to the next timer is made here instead; on the
    // virtual clock with no timer pending nothing new can come, and stuck ends the wait.
    if (lookUp(any, Hwnd::None, 0, 0, false)) {
      if (backendOps().virtualClock) {
        uint32_t next;
        if (timers::nextDue(next)) {
          int32_t d = int32_t(next - clockMs());
          if (d > 0) backendOps().wait(uint32_t(d));
        } else {
          stuck();
        }
      } else {
        backendOps().wait(10);
      }
      continue;
    }
    waitMessage();
  }
  // Also covers a quit that peekMessage itself handed out, so the usual loop ends either way.
  return out.message != WM_QUIT;
}

void setDispatchFilter(bool (*filter)(const Msg& m), void (*forget)()) {
  gDispatchFilter = filter;
  gDispatchForget = forget;
}

LResult dispatchMessage(const Msg& m) {
  WindowRec* r = find(m.window);
  if (!r) return 0;
  // The mouse hook sees a mouse message before the window procedure and may swallow it.
  if (gDispatchFilter && gDispatchFilter(m)) return 0;
  return r->proc(m.window, m.message, m.wParam, m.lParam);
}

// Key messages are not turned into WM_CHAR here.
void translateMessage(const Msg&) {}

bool postMessage(Hwnd w, uint32_t message, WParam wParam, LParam lParam) {
  bool mainThread = std::this_thread::get_id() == gMainThread;
  // A foreign handle is only an index to a class name, so there is no queue to post to.
  if (w != Hwnd::None && (uint32_t(w) & kForeign)) return false;
  // The window list belongs to the main thread; a post from another thread is taken
  // as it comes, and one for a window gone by then goes to no procedure.
  if (mainThread && w != Hwnd::None && !find(w)) return false;
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.push_back(Msg{w, message, wParam, lParam, clockMs()});
  }
  // The main thread may be asleep in the backend's wait. It needs no waking for its own posts.
  if (!mainThread) backendOps().wake();
  return true;
}

// Calls the procedure directly, past the queue and the dispatch filter. Record pointers the caller
// holds may be stale afterwards.
LResult sendMessage(Hwnd w, uint32_t message, WParam wParam, LParam lParam) {
  WindowRec* r = find(w);
  if (!r) return 0;
  return r->proc(w, message, wParam, lParam);
}

void postQuitMessage(int code) {
  // Several quits before one is taken count as one, with the last code.
  gQuit = true;
  gQuitCode = code;
}

LResult defWindowProc(Hwnd w, uint32_t message, WParam wParam, LParam /*lParam*/) {
  switch (message) {
    case WM_CLOSE: destroyWindow(w); return 0;
    case WM_PAINT: validateWindow(w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off:
      // 0xF063 counts as 0xF060, SC_CLOSE.
      switch (wParam & 0xFFF0) {
        // Goes through WM_CLOSE, so that the program's own procedure can refuse it.
        case SC_CLOSE: sendMessage(w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: showWindow(w, SW_MINIMIZE); break;
        case SC_RESTORE: showWindow(w, SW_RESTORE); break;
        // SC_SCREENSAVE: the desktop's screen saver is the desktop's business.
        default: break;
      }
      return 0;
    default: return 0;
  }
}

void waitMessage() {
  while (!anyMessage()) waitStep(false, 0);
}

bool waitMessageUntil(uint32_t timeMs) {
  while (true) {
    // The queue comes before the clock, so a waiting message is reported even when the time has
    // passed, and a past time makes this a single look.
    if (anyMessage()) return true;
    if (reached(clockMs(), timeMs)) return false;
    waitStep(true, timeMs);
  }
}

namespace {
// Left alone by clearWindows, so a hook stays for the life of the process; adding it again changes
// nothing.
std::vector<void (*)()> gFrameHooks;
}

void addFrameHook(void (*hook)()) {
  for (auto h : gFrameHooks)
    if (h == hook) return;
  gFrameHooks.push_back(hook);
}

void frameBoundary() {
  // The hooks run before the frame is presented, so what they draw belongs to it.
  for (auto h : gFrameHooks) h();
  // A look at the queue or a wait ends the program's frame: what it drew shows now.
  presentIfChanged();
  uint32_t done = gCountsOwnFrames ? gProgramFrames : framesPresented();
  // With a limit of 3 the close is posted once, at the first boundary with 3 or more frames done.
  // A limit of 0 closes at the first boundary that finds a main window.
  if (gFrameLimitSet && !gFrameCloseSent && done >= gFrameLimit && find(gMain)) {
    gFrameCloseSent = true;
    postMessage(gMain, WM_CLOSE, 0, 0);
  }
}

void dragAcceptFiles(Hwnd w, bool accept) {
  if (WindowRec* r = find(w)) r->acceptDrops = accept;
}

uint32_t dragFileCount(WParam drop) {
  for (const Drop& d : gDrops)
    if (d.id == drop) return uint32_t(d.files.size());
  return 0;
}

std::string dragQueryFile(WParam drop, uint32_t index) {
  for (const Drop& d : gDrops)
    if (d.id == drop && index < d.files.size()) return d.files[index];
  return {};
}

void dragFinish(WParam drop) {
  // Until this call the id can be queried any number of times; afterwards it counts as a drop
  // without files.
  for (size_t i = 0; i < gDrops.size(); i++)
    if (gDrops[i].id == drop) {
      gDrops.erase(gDrops.begin() + long(i));
      return;
    }
}

bool cursorHidden() { return gCursorHidden; }

int screenWidth() {
  // The headless size stands unless the backend puts its own in place.
  int w = gScreenW, h = gScreenH;
  backendOps().desktopSize(w, h);
  return w;
}

int screenHeight() {
  int w = gScreenW, h = gScreenH;
  backendOps().desktopSize(w, h);
  return h;
}

void setFrameLimit(uint32_t frames) {
  gFrameLimit = frames;
  gFrameLimitSet = true;
  // A new limit can close the program again even if an earlier one already asked.
  gFrameCloseSent = false;
}

void noteMinimised(bool on) {
  // Takes the same way as a real event, so it acts at the next look and is lost when there is no
  // main window.
  live::Event e{live::EventKind::Minimise};
  e.down = on;
  listen(e);
}

void noteCloseRequest() { listen(live::Event{live::EventKind::Close}); }

void dropFilesOn(Hwnd w, const std::vector<std::string>& paths) {
  WindowRec* r = find(w);
  if (!r || !r->acceptDrops || paths.empty()) return;
  // The paths are stored as given, without toWindowsPath, so they must already be the names the
  // program should see.
  gDrops.push_back({gNextDropId, paths});
  postMessage(w, WM_DROPFILES, WParam(gNextDropId++), 0);
}

void setDesktopSize(int width, int height) {
  gScreenW = width;
  gScreenH = height;
}

void setWindowFrame(int border, int caption) {
  gBorder = border;
  gCaption = caption;
}

const std::vector<std::string>& windowCallLog() { return gCalls; }

void clearWindows() {
  // The owner of the filter is told first, while its pointers are still set. The rest is dropped
  // without calling a window procedure, so no WM_DESTROY is sent.
  if (gDispatchForget) gDispatchForget();
  gDispatchFilter = nullptr;
  gDispatchForget = nullptr;
  gCalls.clear();
  for (const ClassLock& l : gLocks)
    if (l.fd >= 0) close(l.fd);
  gLocks.clear();
  gWindows.clear();
  gClasses.clear();
  gForeign.clear();
  gMain = gFocus = Hwnd::None;
  setMainWindowCloser(nullptr);
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.clear();
  }
  // The emptied queue may have held presses, so their marks are cleared too.
  for (int b = 0; b < 3; b++) live::buttonMessageWaiting(b, false);
  gQuit = false;
  gQuitCode = 0;
  gPending.clear();
  // The state without a window; createWindow sets it to false for a new main window, so that its
  // first showing sends the activation.
  gActiveState = true;
  gMinimisedState = false;
  gCursorHidden = false;
  gDrops.clear();
  gScreenW = 640;
  gScreenH = 480;
  gBorder = 3;
  gCaption = 19;
  gProgramFrames = 0;
  gCountsOwnFrames = false;
  gFrameLimit = 0;
  gFrameLimitSet = false;
  gFrameCloseSent = false;
  gStuckCloseSent = false;
  timers::reset();
  keyboard::reset();
  live::setEventListener(listen);
}

}  // namespace plat
