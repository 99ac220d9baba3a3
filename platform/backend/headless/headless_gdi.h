#pragma once
// The drawing side as a test sets and reads it: the depth the device contexts
// report and the palettes realised.
#include <vector>

#include "platform/gdi.h"

namespace plat {

namespace headless {
void setScreenDepth(int bitsPerPixel);
// Every realisation so far, in order.
const std::vector<RealizedPalette>& realizedPalettes();
// Forgets the window images, realisations and the depth (a new test).
void resetGdi();
}  // namespace headless

}  // namespace plat
