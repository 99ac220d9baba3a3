#pragma once
// Two small services of the menu's graphics engine: GDI lines in a chosen colour into
// a device context (the buttons' hover outlines), and one 256-entry logical palette
// composed from the colour tables of the loaded images and realised on the window's
// device context (it matters only on displays of 8 bits or fewer).
#include <cstdint>

#include "platform/gdi.h"

struct LogPalette;

// Colours as three bytes: red, green, blue.
struct GrpRgb {
  uint8_t red, green, blue;
};

void GRPbeginDraw(plat::GdiDc* dc);
void GRPsetPenBrush(GrpRgb pen, GrpRgb brush);
// The outline of (x, y, width, height): its last column and row are the rectangle's own.
void GRPframeRect(int x, int y, int width, int height);
void GRPendDraw();

int GRPsetPaletteDc(plat::GdiDc* dc);
int GRPreleasePalette();
int GRPresetPalette();
// Adds the colours of count entries of the slot's table from first on, skipping black,
// white and those present; error 8 (with success) once the palette is full.
int GRPmergeColors(int slot, int first, int count);
int GRPrealizePalette(int forceBackground);
// The composed palette, as it stands.
const LogPalette& GRPpalette();
