#pragma once
// The corps data image as the 3D game loads it: into bank 2 over a fresh run of the
// scripts, its tables read back through the tactics' own record access (the writer,
// tools/writers/tacwriter.h, builds it without the game).
#include <cstdint>
#include <string>
#include <vector>

// Loads a data image (plain or CNX-packed) into bank 2 as the start-up does, over a
// fresh run of the scripts (the tactical records mapped, the tables taken); false
// with the reason.
bool TACloadImage(const std::vector<uint8_t>& image, std::string* error);

// Every record of the loaded data image, one a line.
std::vector<std::string> TACdumpImage();
