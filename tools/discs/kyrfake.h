#pragma once
// Stand-ins for the 3D game's display and tactical code, for tests and disctool: every
// call is recorded as one line ("TEXloadPath 3 Grp\c256\a.bmp 40000010"), texture
// slots remember their names and counts, surfaces have a width, message slots have
// owners, and the game's own instruction groups 0x1B-0x1F step past their word and
// record it; the camera group 0x16 is the camera code's own.
#include <string>
#include <vector>

#include "engine/kyrdisplay.h"

// Registers the stand-ins with kyr::KYRsetDisplay and kyr::KYRsetTactics.
void KYRinstallFakes();
const std::vector<std::string>& kyrFakeCalls();
void kyrFakeClear();
bool kyrFakeCalled(const std::string& prefix);
// Fake surface widths and texture sizes (default 256).
void kyrFakeSetSurfaceWidth(int slot, int width);

// A fresh run of the 3D game's scripts over the stand-ins: the builds chosen, the
// overlay banks committed again, the task lists, instruction groups, save image (no
// save folder) and variables cleared. 0 when the banks cannot be committed.
int kyrFakeStartRun();
// Runs logic frames as the game does: every task, the script events, 32 ms of clock.
void kyrFakeRunFrames(long frames);
