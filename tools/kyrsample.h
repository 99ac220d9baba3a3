#pragma once
// The 3D game's part of the sample disc: a "Kyr4_1" folder on which the program plays
// its launcher, a small room on the map with the party walking it by the pad, and a
// battle its script fights (the battle display with its gauges and digits) that ends
// back on the map. Made of our own pictures, models and scripts by the writers in
// tools/.
#include <string>

#include "tools/kyrdisc.h"

// The disc's parts, for the tests: every file of the folder as KYRwriteDisc takes
// them. False with a one-line reason.
bool KYRsampleDisc(KyrDisc* disc, std::string* err);

// The cell of the room where the party starts and the one whose standing starts the
// battle (x, y of the map's only block).
constexpr int kKyrSampleStart[2] = {2, 4};
constexpr int kKyrSampleBattleCell[2] = {2, 1};

// Writes the Kyr4_1 folder of a sample disc below ROOT (the folder that holds the disc's
// top, where "Kyr4_1\" lies). 1 on success, else 0 with a one-line reason in *err.
int KYRwriteSampleGame(const std::string& root, std::string* err);
