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

// Loads an input track from its text; frame 0 is the next logic frame. False with a
// message naming the line when the text is malformed (the old track stays).
bool loadInputTrack(const std::string& text, std::string* error);
// Input that cannot be started (no input system), until the input is reset; the
// input's start, which fails so.
void setInputFails(bool fails);
bool inputStart();
// Whether the rest of the track still presses the mouse button (0 left, 1 right,
// 2 middle): a wait for a click that can never come knows it.
bool inputTrackPressesAhead(int button);

}  // namespace plat::headless
