#pragma once
// The progress window of the installer: a 320x240 window of class "GPinst" that
// takes the menu window's place as the sprite engine's window while a title is
// copied, with its background, a figure that plays an animation, a bar and the
// percentage still to do; when the copy ends the figure plays its second animation
// until the left mouse button is pressed.
#include <cstdint>

#include "menu/tsk.h"
#include "platform/window.h"

extern const char* const kInsProgressClass;  // "GPinst"

// The figure's animation tables: cell numbers of bank 20, a value below -1 jumps to
// the index that is its negation, -1 starts again at 0.
extern const int kInsCopyAnim[16];
extern const int kInsDoneAnim[29];

TaskRecord* INSprogressOpen(const char* caption);
// The per-mille value the copy reports (shown at the next update).
void INSprogressSetValue(uint32_t permille);
// Shows the value and draws a frame; nothing while the window is closed.
void INSprogressUpdate();
void INSprogressFinish();
void INSprogressCloseDetail();
void INSprogressCloseTop();
plat::LResult INSprogressWndProc(plat::Hwnd w, uint32_t message, plat::WParam wParam, plat::LParam lParam);
// The page palettes the close functions compose (the pages' own; without them the
// palette is reset).
void INSsetProgressPalettes(void (*detail)(), void (*top)());
// Whether the window is open (busy), and its handle.
int INSprogressBusy();
plat::Hwnd INSprogressWindow();
// One animation step of a task record with a table: when more than its interval (in
// startTime) has passed since animTime, the next entry (following jumps) becomes its cell.
void INSstepFigure(TaskRecord* figure, const int* table, uint32_t clock);
// The three digit cells (bank 18) of the percentage still to do at a per-mille value.
void INSprogressDigits(uint32_t permille, int cells[3]);
