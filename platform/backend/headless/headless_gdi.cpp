/*
 * Passes the tests' depth, palette and reset calls on to the drawing code.
 */
#include "platform/backend/headless/headless_gdi.h"

namespace plat::headless {

void setScreenDepth(int bitsPerPixel) { setScriptedDepth(bitsPerPixel); }
const std::vector<RealizedPalette>& realizedPalettes() { return palettesRealized(); }
void resetGdi() { clearGdi(); }

}  // namespace plat::headless
