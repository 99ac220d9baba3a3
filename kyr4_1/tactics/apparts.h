#pragma once
// What the start-up, the frame and the shutdown call of the renderer, the text
// layer, the display lists, the scene, the camera, the lights and the battle. Each
// call goes through the table below; until the code of those parts registers its own
// functions (APPsetParts), the simple bodies stand: the renderer's start-up, batch,
// release, field of view and back colour are the real ones, the text layer, the fonts,
// the display lists and the lights are the display code's own, the other calls do
// nothing and succeed.
#include <cstdint>

#include "platform/window.h"

namespace kyr::tac {

struct AppParts {
  int (*rdrInitDisplay)(plat::Hwnd window, int width, int height, uint32_t flags);
  int (*rdrInitBatch)(int mode);
  void (*rdrReleaseDevice)();
  void (*rdrSetFov)(float fov);
  void (*rdrSetBackColor)(int red, int green, int blue);
  // The text layer: its surface and size, then the two fonts.
  int (*msqInit)(int surface, int width, int height);
  int (*msqLoadFont)(int font, int surface, const char* path, int celWidth, int celHeight, const char* glyphs);
  // The camera orbit: look-at point, three angles in radians, distance.
  void (*camSetOrbit)(float x, float y, float z, float ax, float ay, float az, float distance);
  void (*lgtSetDefault)();
  void (*lgtSetDirection)(float x, float y, float z);
  void (*btlTerm)();
  void (*dglDrawBackList)();
  void (*scnDrawScene)();
  void (*dglDrawFrontList)();
};

// Replaces the table (a null entry keeps the simple body).
void APPsetParts(const AppParts& parts);
const AppParts& APPparts();

}  // namespace kyr::tac
