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
union SDL_Event;

namespace plat::sdl {

// Starts the video side of SDL; false when there is no window system. Where the
// system's OpenGL draws in software, SDL is told to draw with its own software
// renderer (unless the environment tells it otherwise).
bool videoOpen();
// Whether an OpenGL renderer's name (GL_RENDERER) is one of Mesa's software ones.
bool softwareOpenGl(const std::string& renderer);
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
// window at 640x480, or GP25_SCALE times that) and what its frame offers (FRAME_
// bits), closed, shown, hidden, minimised. A window is centred on the desktop until
// the program places it; either way its client area and the window manager's frame
// around it are kept on the screen. Titles in UTF-8. The window manager is told the
// frame of every window but the main one, which keeps its full frame. Without a
// window manager a captioned window smaller than 640x480 draws its own caption bar
// (with its close box when it has one) above its client area.
bool openWindow(uint32_t id, const std::string& title, int width, int height, bool main, uint32_t frame);
void closeWindow(uint32_t id);
void showWindow(uint32_t id, WindowShow how);
void placeWindow(uint32_t id, int x, int y);
void setTitle(uint32_t id, const std::string& title);
void setCursorShown(bool shown);
// The program's window of an SDL window id; 0 for none.
uint32_t programWindow(uint32_t sdlWindowId);
// The desktop's size; leaves the values alone when there is no window system.
void desktopSize(int& width, int& height);
// Events of the window system on the event pump, before input takes them: a window
// of ours another program destroyed is let go and closes as if asked to
// (systemEvent). The windows' own (true: the program does not see it): a press,
// release or motion on a window's own caption bar (its close box closes the
// window), and a window without a minimise box minimised all the same (a manager
// that offers it anyway): shown again at once, so that the program is never gone
// from a screen without a task bar. Then the pointer's place in a window with a
// caption bar of its own, in its picture's pixels.
void systemEvent(const SDL_Event& e);
bool windowOwnEvent(const SDL_Event& e);
void clientPoint(uint32_t sdlWindowId, int& x, int& y, int& dx, int& dy);
// The height of a window's own caption bar above its client area (0: none).
int captionHeight(uint32_t sdlWindowId);
// Whether the event tells that another program destroyed the window (a box's).
bool destroyedOutside(const SDL_Event& e, SDL_Window* w);
// The times boxes and dialogs are drawn larger: as the programs' 640x480 windows
// are (GP25_SCALE, at most as fits on the screen).
int boxScale();
// A caption bar as the boxes and the windows without a window manager draw it:
// code page 932 text on the system's caption colour, and a close box (pressed, when
// held) at its right, 2 pixels in from its top and right edges; kCaptionBarH high.
constexpr int kCaptionBarH = 18, kCloseBoxW = 16, kCloseBoxH = kCaptionBarH - 4;
// Where the close box stands on a bar of that width, for drawing it and clicking it.
constexpr int kCloseBoxY = 2;
constexpr int closeBoxX(int barWidth) { return barWidth - kCloseBoxW - 2; }
void drawCaptionBar(std::vector<uint8_t>& rgb, int width, int height, const std::string& captionCp932, bool closeBox,
                    bool pressed);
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
