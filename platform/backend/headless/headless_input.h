#pragma once
// The headless backend's input track: parsed from text, played one step per logic frame.
#include <cstdint>
#include <string>

namespace plat::headless {

// Loads the track named by --input; false with a message when it cannot be read or parsed.
bool loadInputTrackFile(const std::string& path, std::string* error);
void clearInputTrack();
// Applies the lines of the current frame and moves to the next.
void inputStep();
uint32_t inputSteps();

}  // namespace plat::headless
