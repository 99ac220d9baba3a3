#pragma once
// The scene's one light: a direction (kept negated and normalised), an ambient colour
// with its intensity, the light point the distance fade is measured from, and the
// light's colour (kept; nothing draws with it).
#include "kyr4_1/display/mtx.h"

namespace kyr::lgt {

struct LightState {
  mtx::Vec3 direction;
  mtx::Vec3 ambient;
  float ambientIntensity;  // the ambient colour's length / 3; 0 until one is set
  mtx::Vec3 point;
  mtx::Vec3 colour;
};
extern LightState lgtState;

// Each argument null keeps that value.
void LGTset(const mtx::Vec3* colour, const mtx::Vec3* direction, const mtx::Vec3* point, const mtx::Vec3* ambient);
void LGTsetDefault();
// The state of program start.
void LGTreset();

}  // namespace kyr::lgt
