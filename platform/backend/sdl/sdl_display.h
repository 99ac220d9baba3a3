#pragma once
// The SDL2 window that shows the display: 640x480 frames scaled to the window (or
// the screen in full screen) with the aspect kept.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sdl {

// Starts the video side of SDL; false when there is no window system.
bool videoOpen();
void videoClose();
void setFullScreen(bool on);
// The streaming frame to write the next picture into: 32-bit pixels (0xAARRGGBB) at
// *pitch bytes a row, opening the window on first use; null when there is none.
// endFrame shows it.
uint32_t* beginFrame(int width, int height, int* pitch);
void endFrame();
// Shows one frame of RGB pixels (3 bytes each) the same way.
bool showFrame(const uint8_t* rgb, int width, int height);
// Shows the last frame again (the window was uncovered or resized).
void redrawWindow();
// The program's main window (platform/window.h): opened hidden at 640x480 before
// the first frame, shown or hidden, minimised, closed. The cursor is shown over it
// or hidden. Titles in UTF-8.
bool openWindow(const std::string& title);
void closeWindow();
void showWindow(bool shown);
void minimiseWindow();
void setCursorShown(bool shown);
// Moves the window's outer top-left corner to (x, y) on the desktop.
void placeWindow(int x, int y);
// The desktop's size; leaves the values alone when there is no window system.
void desktopSize(int& width, int& height);
// Reads back what the window shows now, at the frame's size (for tests).
bool readWindow(std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace plat::sdl
