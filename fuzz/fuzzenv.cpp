#include "fuzz/fuzzenv.h"

#include <memory>

#include "platform/backend/headless/headless_midi.h"
#include "platform/midi.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"

namespace fuzz {

namespace {
std::unique_ptr<plat::Sandbox> gSandbox;
}

const std::string& prefix() {
  if (!gSandbox) {
    gSandbox = std::make_unique<plat::Sandbox>();
    std::atexit([] { gSandbox.reset(); });
  }
  // What the platform keeps for tests to look at would grow with every input.
  plat::clearDebugLog();
  plat::headless::clearShownBoxes();
  plat::headless::clearMidiEvents();
  return gSandbox->prefix();
}

std::string putFile(const char* name, const uint8_t* data, size_t size) {
  plat::writeHostFile(prefix() + "/drive_c/" + name, std::string(reinterpret_cast<const char*>(data), size));
  return std::string("C:\\") + name;
}

}  // namespace fuzz
