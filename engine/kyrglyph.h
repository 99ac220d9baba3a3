#pragma once
// The glyph order strings of the 3D game's fonts: which character each glyph of a font
// sheet draws, two pages of pairs of code page 932 bytes. The message text builds its
// glyph maps from them and the font writer lays out its sheets by them.
#include <cstddef>
#include <cstdint>

namespace kyr {

// Walks an order string: each pair with its glyph page (0 or 1) and index, "##"
// pairs included. Bytes past size read as NUL.
using GlyphVisit = void (*)(void* context, int page, int index, uint8_t first, uint8_t second);
void KYRwalkGlyphOrder(const char* order, size_t size, GlyphVisit visit, void* context);

}  // namespace kyr
