#pragma once
// The display bits of a task's flag word: which display list holds the task and how
// it is drawn. The display lists and the 3D scene both read them.
#include <cstdint>

namespace kyr::dgl {

// Display bits of the task flag word.
constexpr uint32_t DGL_RENDER_RECORD = 0x1;  // the 3D pass submits the display part as it is
constexpr uint32_t DGL_FRONT_LIST = 0x2;
constexpr uint32_t DGL_HIDDEN = 0x4;
constexpr uint32_t DGL_DRAW_HOOK = 0x8;
constexpr uint32_t DGL_BACK_LIST = 0x10;
constexpr uint32_t DGL_SCREEN_SPRITE = 0x20;
constexpr uint32_t DGL_AS_3D = 0x40;  // drawn as 3D at its place in the 2D order
constexpr uint32_t DGL_FACING_QUAD = 0x20000000;

}  // namespace kyr::dgl
