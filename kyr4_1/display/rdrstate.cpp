/*
 * Holds the settings, state and device list that the 3D code shares; RDRresetState assigns the
 * same start values that the definitions use, so a reset matches a fresh process.
 */
#include "kyr4_1/display/rdrstate.h"

namespace kyr::rdr {

namespace {
constexpr RenderSettings kStartSettings{0, 0, 0, plat::D3DTBLEND_MODULATEALPHA, 0, 1, 0, 0, 1, 1};
DeviceState startState() {
  DeviceState s{};
  s.current = -1;
  s.farZ = 5000.0f;
  s.fov = 0.5f;
  mtx::MTXidentity(&s.projection);
  return s;
}
}  // namespace

RenderSettings rdrSettings = kStartSettings;
DeviceState rdrState = startState();
RenderDevice rdrDevices[kMaxDevices + 1];

void RDRresetState() {
  rdrSettings = kStartSettings;
  rdrState = startState();
  for (auto& d : rdrDevices) d = RenderDevice{};
}

}  // namespace kyr::rdr
