#pragma once
// Windows of a named class and the program's message queue: create, show, destroy,
// peek, get, dispatch, post, send and quit the messages of platform/winmsg.h, waiting
// for a message or a time, and the single-instance rule (a window's class is seen by
// every program on the same prefix while the window exists).
//
// Everything runs on the program's main thread; only postMessage may be called from
// another thread. On the real backend the first top-level window is the SDL window
// the display presents into; other windows exist only as queue targets.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winmsg.h"

namespace plat {

// A window's procedure: what its class registers.
using WndProc = LResult (*)(Hwnd window, uint32_t message, WParam wParam, LParam lParam);

// Window styles the programs use.
enum : uint32_t {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_VISIBLE = 0x10000000,
  WS_MINIMIZE = 0x20000000,
  WS_CAPTION = 0x00C00000,
  WS_SYSMENU = 0x00080000,
  WS_MINIMIZEBOX = 0x00020000,
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
  CS_NOCLOSE = 0x0200,
};
// Show commands.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWNA = 8,
  SW_RESTORE = 9
};

struct WindowClass {
  std::string name;     // compared without regard to ASCII case
  uint32_t style = 0;   // CS_...
  WndProc proc = nullptr;
  int iconId = 0;       // resource id of the icon (kept, not shown)
  bool hasCursor = false;  // a class cursor; without one the window shows none
};

// Registers a class for this program; false when the name is empty, taken, or there
// is no procedure.
bool registerClass(const WindowClass& c);
bool unregisterClass(const std::string& name);

// Creates a window of a registered class (title in code page 932); sends WM_CREATE,
// and a result of -1 from it fails the creation. None when the class is unknown.
// A window without a parent is top-level: it takes its class's single-instance lock,
// and the first one becomes the main window, which the fatal exits close.
Hwnd createWindow(uint32_t exStyle, const std::string& className, const std::string& title, uint32_t style,
                  int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent);
// Sends WM_DESTROY at once, then removes the window, its timers and its queued
// messages. False for a handle that names no window.
bool destroyWindow(Hwnd w);
bool isWindow(Hwnd w);
// Returns whether the window was visible before.
bool showWindow(Hwnd w, int command);
// The screen saver's preview sits in a window of the system's, given by its id (an X
// window's under X11): whether that window is there (never headless); a top-level
// window put inside it, filling it, and sent WM_CLOSE when it goes. False when it
// cannot be.
bool hostWindowExists(uint64_t host);
bool embedWindow(Hwnd w, uint64_t host);
bool isWindowVisible(Hwnd w);
bool isIconic(Hwnd w);
// Sends WM_PAINT at once when the window has something to paint.
void updateWindow(Hwnd w);
// Marks the window for painting: a WM_PAINT comes when nothing else waits.
void invalidateWindow(Hwnd w);
// What a WM_PAINT handler does once it painted (default handling does it too).
void validateWindow(Hwnd w);
Hwnd mainWindow();
Hwnd activeWindow();
Hwnd focusWindow();
// Gives a window of this program the keyboard focus; returns the previous one.
Hwnd setFocus(Hwnd w);
std::string windowTitle(Hwnd w);
// SetWindowText: a new caption (code page 932); the real backend shows the main
// window's. False for a handle that names no window.
bool setWindowText(Hwnd w, const std::string& title);
uint32_t windowStyle(Hwnd w);
std::string windowClassName(Hwnd w);
// Replaces a live window's procedure or style, returning the old one.
WndProc setWindowProc(Hwnd w, WndProc proc);
uint32_t setWindowStyle(Hwnd w, uint32_t style);

// Finds a top-level window by class (empty: any) and title (empty: any): first this
// program's own, then the windows of every other program on the same prefix. A
// window of another program gets a handle that names it for isWindow and finding;
// messages to it go nowhere.
Hwnd findWindow(const std::string& className, const std::string& title);

// The queue. Filters: window None takes every message of the program, else that
// window's only; min and max 0 take every message, else that range. WM_QUIT comes
// when nothing else matches, to an unfiltered window only.
enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };
bool peekMessage(Msg& out, Hwnd window, uint32_t min, uint32_t max, uint32_t remove);
// Waits for a matching message; returns false on WM_QUIT (out holds it), true else.
// A quit ends the wait whatever the filter. Headless, a wait that nothing could ever
// end (no timer, no message) closes the main window, and then quits with code 0.
bool getMessage(Msg& out, Hwnd window, uint32_t min, uint32_t max);
// Calls the procedure of the message's window; 0 when it names none.
LResult dispatchMessage(const Msg& m);
// A look at each dispatched message before its window procedure, set by the module
// above the queue that needs one (the mouse hook's): true swallows the message. The
// windows' clearing runs forget and drops the filter with it.
void setDispatchFilter(bool (*filter)(const Msg& m), void (*forget)());
// Key messages need no translation here (no character messages are made).
void translateMessage(const Msg& m);
// Queues a message (None: a message to the program); false when the window is gone
// or belongs to another program.
bool postMessage(Hwnd w, uint32_t message, WParam wParam, LParam lParam);
// Calls the window's procedure at once; 0 when the window is not one of ours.
LResult sendMessage(Hwnd w, uint32_t message, WParam wParam, LParam lParam);
void postQuitMessage(int code);
LResult defWindowProc(Hwnd w, uint32_t message, WParam wParam, LParam lParam);

// Waiting. Both run due timer callbacks and the event pump while they wait.
// Until a message is waiting.
void waitMessage();
// Until a message is waiting or clockMs() reaches the time (compared across the
// clock's wrap); true when a message is waiting.
bool waitMessageUntil(uint32_t timeMs);

// Where the program's frame ends for the platform: called from every peek and
// wait. Presents a changed screen and ends a --frames run.
void frameBoundary();
// Work done at every frame boundary before the screen is presented (a movie's frame).
void addFrameHook(void (*hook)());

// Files dropped on a window: allowed per window; WM_DROPFILES's wParam is a drop
// handle that the queries take.
void dragAcceptFiles(Hwnd w, bool accept);
uint32_t dragFileCount(WParam drop);
std::string dragQueryFile(WParam drop, uint32_t index);
void dragFinish(WParam drop);

// The screen's size in pixels (the desktop's on the real backend; headless 640x480
// unless a test sets another).
int screenWidth();
int screenHeight();

// Whether the window system's cursor is hidden over the window (WM_SETCURSOR
// answered without a class cursor hides it).
bool cursorHidden();

// Ends a --frames N run: after N presented frames WM_CLOSE goes to the main window.
void setFrameLimit(uint32_t frames);
// A program whose frames present only what changed (the menu) counts its frames
// itself; from its first count on, --frames counts these.
void countProgramFrame();

// Window rectangles: right and bottom are one past the last pixel.
struct WinRect {
  int32_t left, top, right, bottom;
};

// Outer sizes and placement. adjustWindowRect grows a client rectangle to the
// window's outer one for a style: a caption adds the caption bar and the borders
// (headless: sizes a test sets, 3 and 19 by default; on the real backend the same).
void adjustWindowRect(WinRect& r, uint32_t style);
// The outer rectangle the window was created or last placed at.
WinRect windowRect(Hwnd w);
struct WindowPlacement {
  int showCmd;
  WinRect normalPosition;
};
bool getWindowPlacement(Hwnd w, WindowPlacement& out);
// Moves the window (the real backend moves the main one on the desktop) and shows it
// by the show command.
bool setWindowPlacement(Hwnd w, const WindowPlacement& p);
// The system menu's items greyed by position (EnableMenuItem with MF_BYPOSITION |
// MF_GRAYED); the positions greyed so far, in order, for tests.
bool greySystemMenuItem(Hwnd w, int position);
std::vector<int> greyedSystemMenuItems(Hwnd w);
// The foreground window: the main window while the program is active.
Hwnd foregroundWindow();
bool setForegroundWindow(Hwnd w);
// GetTopWindow: the first child window of a parent (None: the program's first
// top-level one).
Hwnd topWindow(Hwnd parent);

// MoveWindow: a new outer rectangle (the real backend moves the main window on the
// desktop); with repaint the whole client area is invalidated.
bool moveWindow(Hwnd w, int x, int y, int width, int height, bool repaint);
// EnableWindow: the window's enabled state, kept while another program runs over it.
// Returns whether it was disabled before.
bool enableWindow(Hwnd w, bool enable);
bool isWindowEnabled(Hwnd w);
// The main window over the whole screen (the real backend's desktop), or back in its
// own frame; recorded as "fullscreen N 1|0".
bool setWindowFullScreen(Hwnd w, bool on);
// BringWindowToTop: the window goes in front and takes the focus.
bool bringWindowToTop(Hwnd w);

// Painting: each window keeps an invalid rectangle (the union of what was
// invalidated; a null rectangle invalidates the whole client area). A WM_PAINT comes
// while it is not empty; beginPaint gives it and validates the window.
void invalidateRect(Hwnd w, const WinRect* r);
struct PaintStruct {
  WinRect paint;
};
bool beginPaint(Hwnd w, PaintStruct& ps);
void endPaint(Hwnd w, const PaintStruct& ps);

// Window system events from outside the program: minimising (WM_ACTIVATE), a
// closing request (WM_CLOSE), files dropped on a window (Windows paths).
void noteMinimised(bool on);
void noteCloseRequest();
void dropFilesOn(Hwnd w, const std::vector<std::string>& paths);
// The screen's size and the border and caption heights adjustWindowRect adds.
void setDesktopSize(int width, int height);
void setWindowFrame(int border, int caption);
// What the program asked of its windows, one line a call, in order: "hide N",
// "show N", "move N L,T,R,B", "fullscreen N 1|0", "enable N 0|1", "focus N", "foreground N", "top N"
// (N the window's number).
const std::vector<std::string>& windowCallLog();
// Forgets every window, class, queued message, timer and hook (a fresh run).
void clearWindows();

}  // namespace plat
