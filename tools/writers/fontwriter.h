#pragma once
// Writes the 3D game's font images: an 8-bit BMP with one cel per glyph of an order
// string, drawn by the platform's text service as a grey ramp (16 levels from a
// four-times supersampled picture). Page 0's glyphs are in the low nibbles (palette
// entries 1-15), page 1's in the high nibbles (entries 16, 32, ... 240) of the same
// cels; "##" pairs stay blank. "_X" is the half-width character X; the special
// glyphs "~U", "@U", "#U" are an up arrow, "~D", "@D", "#D" a down arrow, and any
// other "~X" the character X.
#include <cstddef>
#include <cstdint>
#include <vector>

// columns cels a row; packed: CNX-packed. Empty when the text service has no font.
std::vector<uint8_t> FNTwrite(const char* order, size_t size, int celWidth, int celHeight, bool packed,
                              int columns = 32);
// The grey level (0-15) of each pixel of one glyph, row by row; false without a font.
bool FNTdrawGlyph(uint8_t first, uint8_t second, int celWidth, int celHeight, std::vector<uint8_t>& levels);
