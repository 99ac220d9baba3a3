#pragma once
// The SDL2 windows: one for each top-level window of the program, opened hidden,
// shown, hidden, moved and closed as the program asks. Each shows its pictures
// scaled to the window with the aspect kept; the main window (the program's first)
// takes the display's frames and goes full screen.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backendops.h"

struct SDL_Window;

namespace plat::sdl {

// Starts the video side of SDL; false when there is no window system.
bool videoOpen();
void videoClose();
void setFullScreen(bool on);
// The streaming frame to write window id's next picture into (id 0, or a window
// without one of its own: the main window, opened shown on first use): 32-bit
// pixels (0xAARRGGBB) at *pitch bytes a row; null when there is none. endFrame
// shows it.
uint32_t* beginFrame(uint32_t id, int width, int height, int* pitch);
void endFrame(uint32_t id);
// Shows one frame of RGB pixels (3 bytes each) in the main window the same way.
bool showFrame(const uint8_t* rgb, int width, int height);
// Shows the last picture of the window with that SDL id again (uncovered, resized).
// The window manager's frame of a window became known or changed after it was
// placed (it comes after the window shows): placed again so the frame fits too.
void frameChanged(uint32_t sdlWindowId);
void redrawWindow(uint32_t sdlWindowId);
// A top-level window of the program: opened hidden with its client size (the main
// window at 640x480, or GP25_SCALE times that), closed, shown, hidden, minimised.
// A window is centred on the desktop until the program places it; either way its
// client area and the window manager's frame around it are kept on the screen.
// Titles in UTF-8.
bool openWindow(uint32_t id, const std::string& title, int width, int height, bool main);
void closeWindow(uint32_t id);
void showWindow(uint32_t id, WindowShow how);
void placeWindow(uint32_t id, int x, int y);
void setTitle(uint32_t id, const std::string& title);
void setCursorShown(bool shown);
// The program's window of an SDL window id; 0 for none.
uint32_t programWindow(uint32_t sdlWindowId);
// The desktop's size; leaves the values alone when there is no window system.
void desktopSize(int& width, int& height);
// A window of another program (by its X id) that a window of ours may sit in: whether
// it is there; our window put inside it at its size, left there on the desktop's
// terms (not centred, not given the focus); true once when such a window has gone
// (and ours with it), looked at on the event pump.
bool hostExists(uint64_t host);
bool embedWindow(uint32_t id, uint64_t host);
bool hostGone();
// Boxes and dialogs are SDL windows of their own, each modal for the window the
// program was in when it opened: the innermost box or dialog still shown, else the
// top-level window it showed last. beginModal, before the window shows, makes it
// that window's transient (modal, for a window manager) and the innermost; a program
// window shown or raised while one is up goes back under it. endModal, before the
// window goes, hands the focus back to its owner.
void beginModal(SDL_Window* w);
void endModal(SDL_Window* w);
// Without a window manager nothing keeps an owner under its box: a program window
// raised or clicked puts the boxes and dialogs up back on top, the innermost with the
// focus.
void raiseModals();
// Reads back what the main window shows now, at the frame's size (for tests).
bool readWindow(std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace plat::sdl
