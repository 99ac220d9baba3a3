#pragma once
// What the SDL backend asks of X11 itself where SDL has no call for it: the window
// manager told that a box or dialog is modal. Under another video driver, or in a
// build without Xlib, it does nothing.

struct SDL_Window;

namespace plat::sdl {

// Marks an SDL window, before it is first shown, as modal for its owner: the window
// manager keeps the focus in it and does not raise the owner above it.
void x11MarkModal(SDL_Window* w);

}  // namespace plat::sdl
