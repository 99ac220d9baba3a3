/*
 * Passes a test's window events and settings on to the window layer and the live input.
 */
#include "platform/backend/headless/headless_windows.h"

#include "platform/backend/input_live.h"

namespace plat::headless {

// Each call with false counts a lost input for the keyboard, mouse and every joystick, even when
// already in the background.
void setWindowFocus(bool on) { live::setForeground(on); }
void setMinimised(bool on) { noteMinimised(on); }
void requestClose() { noteCloseRequest(); }
void dropFiles(Hwnd w, const std::vector<std::string>& paths) { dropFilesOn(w, paths); }
void setScreenSize(int width, int height) { setDesktopSize(width, height); }
void setFrameSize(int border, int caption) { setWindowFrame(border, caption); }
const std::vector<std::string>& windowCalls() { return windowCallLog(); }
void resetWindows() { clearWindows(); }

}  // namespace plat::headless
