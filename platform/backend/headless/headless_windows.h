#pragma once
// The window system as a test drives and reads it.
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

namespace headless {
// A test's window system events: focus and minimising (WM_ACTIVATE), a closing
// request (WM_CLOSE), files dropped (Windows paths).
void setWindowFocus(bool on);
void setMinimised(bool on);
void requestClose();
void dropFiles(Hwnd w, const std::vector<std::string>& paths);
void setScreenSize(int width, int height);
// The border and caption heights adjustWindowRect adds.
void setFrameSize(int border, int caption);
// What the program asked of its windows, one line a call (as windowCallLog gives them).
const std::vector<std::string>& windowCalls();
// Forgets every window, class, queued message, timer and hook (a new test).
void resetWindows();
}  // namespace headless

}  // namespace plat
