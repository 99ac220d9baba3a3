#pragma once
// What the SDL backend asks of X11 itself where SDL has no call for it: the window
// manager told that a box or dialog is modal and what a window's frame offers, a
// window of ours destroyed by another program, a window of another program known by
// its X id (the screen saver's preview draws inside the one it is given), and the name
// of the server's OpenGL renderer. Under another video driver, or in a build without
// Xlib, each does nothing and says no (x11WindowManager says yes: there the system
// frames the windows).
#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace plat::sdl {

// Before SDL's video starts: from then on the X errors that are no fault of the
// program (see below) no longer end it.
void x11Start();
// Marks an SDL window, before it is first shown, as modal for its owner: the window
// manager keeps the focus in it and does not raise the owner above it.
void x11MarkModal(SDL_Window* w);
// Tells the window manager, before the window is first shown, what its frame offers
// (platform/backendops.h's FRAME_ bits; resizable adds resizing and maximising, a
// dialog is a box's or dialog's window): no button that would do nothing.
void x11SetFrame(SDL_Window* w, uint32_t frame, bool resizable, bool dialog);
// Whether a window manager runs on the screen (it frames, moves and closes windows).
bool x11WindowManager();
// From its making on, the X errors about the window are let pass: another program
// may destroy it at any time, and the requests sent before we know are then refused.
void x11OwnWindow(SDL_Window* w);
// The X id of the window an event tells was destroyed (SDL's window-system events,
// once videoOpen asked for them); 0 for any other event.
uint64_t x11Destroyed(const SDL_Event& e);
uint64_t x11Id(SDL_Window* w);
// The name of the X server's OpenGL renderer (GL_RENDERER); empty without OpenGL.
// Asked on a connection of its own with the OpenGL library loaded for it alone, so
// that nothing of the driver (a software rasterizer's threads) stays behind on SDL's.
std::string x11OpenGlRenderer();
// Whether an X window of that id is there (asked on a connection of its own, so that
// it may be asked before any window of ours is made).
bool x11WindowExists(uint64_t xid);
// Puts an SDL window inside another X window, at its top-left corner; its inside's
// size in *width, *height. False when it cannot. From then on the X errors about the
// two windows are let pass: the other one, and ours with it, may go at any time.
bool x11Embed(SDL_Window* w, uint64_t parent, int* width, int* height);
// A window went with its host or was destroyed by another program: SDL may destroy
// it without waiting on it.
void x11WindowGone(SDL_Window* w);
// Takes back the errors of requests already sent about such windows.
void x11Settle();
// Ends the connection of x11WindowExists (before SDL's own goes).
void x11Close();

}  // namespace plat::sdl
