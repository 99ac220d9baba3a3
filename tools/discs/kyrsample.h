#pragma once
// The 3D game's part of the sample disc: a "Kyr4_1" folder on which the program plays
// its launcher, a small room on the map with the party walking it by the pad, and a
// battle its script fights (the battle display with its gauges and digits) that ends
// back on the map. Made of our own pictures, models and scripts by the writers in
// tools/.
//
// The room is 5 x 5 cells with a table and a pillar; the party starts on the middle of
// the south row, facing north; standing on the purple rune two cells north of the
// start (the middle of the second row) starts a battle against two slimes.
#include <string>

// Writes the Kyr4_1 folder of a sample disc below ROOT (the folder that holds the disc's
// top, where "Kyr4_1\" lies). 1 on success, else 0 with a one-line reason in *err.
int KYRwriteSampleGame(const std::string& root, std::string* err);
