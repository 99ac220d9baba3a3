#pragma once
// What the SDL backend asks of X11 itself where SDL has no call for it: the window
// manager told that a box or dialog is modal, and a window of another program known
// by its X id (the screen saver's preview draws inside the one it is given). Under
// another video driver, or in a build without Xlib, each does nothing and says no.
#include <cstdint>

struct SDL_Window;

namespace plat::sdl {

// Once SDL's video has started: the X errors that are no fault of the program (see
// below) no longer end it.
void x11Start();
// Marks an SDL window, before it is first shown, as modal for its owner: the window
// manager keeps the focus in it and does not raise the owner above it.
void x11MarkModal(SDL_Window* w);
// Whether an X window of that id is there (asked on a connection of its own, so that
// it may be asked before any window of ours is made).
bool x11WindowExists(uint64_t xid);
// Puts an SDL window inside another X window, at its top-left corner; its inside's
// size in *width, *height. False when it cannot. From then on the X errors about the
// two windows are let pass: the other one, and ours with it, may go at any time.
bool x11Embed(SDL_Window* w, uint64_t parent, int* width, int* height);
// An embedded window went with its host: SDL may destroy it without waiting on it.
void x11WindowGone(SDL_Window* w);
// Takes back the errors of requests already sent about an embedded window.
void x11Settle();
// Ends the connection of x11WindowExists (before SDL's own goes).
void x11Close();

}  // namespace plat::sdl
