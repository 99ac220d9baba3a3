#pragma once
// The font chooser (ChooseFont): a face of the installed ones, a size in points within
// a range and one of 16 colours, as a dialog of our own (id 1543). Headless it takes
// its answers from --dialog like any dialog, Cancel when none is given.
#include <cstdint>

#include "platform/font.h"

namespace plat {

struct FontChoice {
  FontDesc desc;            // in: the font shown first (empty face: the first one); out: the chosen one
  uint32_t color = 0;       // COLORREF, in and out
  int minSize = 8, maxSize = 48;  // points
};
constexpr int kFontDialogId = 1543;
// Control ids of the chooser: the face list, the size edit, the colour list.
enum : int { IDC_FONT_FACE = 1136, IDC_FONT_SIZE = 1138, IDC_FONT_COLOR = 1139 };
// True when confirmed; the colour is given back either way (unchanged on Cancel).
bool chooseFont(FontChoice& choice);

}  // namespace plat
