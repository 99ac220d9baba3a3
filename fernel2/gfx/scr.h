#pragma once
// What the drawing code uses of the screen layer: its flag word given at start
// (bit 0: actor draws mark no dirty cells, the background repaints every frame).
#include <cstdint>

constexpr uint32_t SCR_NODIRTY = 1;
extern uint32_t scrFlags;
