/*
 * Holds the scene's single light and updates it piece by piece, deriving a unit direction and an
 * ambient intensity as new values come in.
 */
#include "kyr4_1/display/lgt.h"

namespace kyr::lgt {

namespace {
constexpr LightState kStart = {{0, 0, 0}, {0.3f, 0.3f, 0.3f}, 0, {0, 0, 0}, {0.3f, 0.3f, 0.3f}};
}

LightState lgtState = kStart;

void LGTset(const mtx::Vec3* colour, const mtx::Vec3* direction, const mtx::Vec3* point, const mtx::Vec3* ambient) {
  if (direction) {
    lgtState.direction = {-direction->x, -direction->y, -direction->z};
    mtx::MTXnormalize(&lgtState.direction);
  }
  if (ambient) {
    lgtState.ambient = *ambient;
    // An ambient of 0.3, 0.3, 0.3 has length 0.52, giving an intensity of about 0.173.
    lgtState.ambientIntensity = mtx::MTXlength(*ambient) / 3;
  }
  if (point) lgtState.point = *point;
  if (colour) lgtState.colour = *colour;
}

void LGTsetDefault() {
  const mtx::Vec3 one = {1, 1, 1}, ambient = {0.3f, 0.3f, 0.3f};
  LGTset(&one, &one, &one, &ambient);
}

void LGTreset() { lgtState = kStart; }

}  // namespace kyr::lgt
