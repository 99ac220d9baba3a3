#pragma once
// The software blitters that write 16-bit pixels themselves (a tinted copy, a tinted
// copy between two pixel layouts, the scaled glyph copy of text), the rectangle
// clipper their callers share, and the screen capture of the F8 key.
//
// Rectangles are left, top, right, bottom (exclusive). Only the destination's top-left
// corner is used; the source rectangle gives the size. The blitters clip inside
// themselves against both surfaces, so nothing is written outside either.
#include <cstdint>

namespace kyr::dgl {

int DGLbltTint(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int r, int g, int b);
int DGLbltTintConvert(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int r, int g, int b);
// The source is 8-bit; ramp holds 256 pixel values indexed by the source byte.
int DGLbltGlyph(int dest, const int32_t* dstRect, int srcSlot, const int32_t* srcRect, int scaleX, int scaleY,
                const uint16_t* ramp, int r, int g, int b);
// 1 when something is left, 0 (dest left and right, or top and bottom, set to 0) when
// nothing is.
int DGLclipRect(int32_t* dest, int32_t* src, const int32_t* bounds);

// Writes the slot's surface as the next "Capture\TLVR%03d.BMP" under the current folder.
void DGLcapture(int slot);
// A capture-file image (header filled, pixels not) of *size bytes, to free with
// std::free; null when memory is short or the size does not fit 32 bits.
uint8_t* DGLmakeBitmap16(int width, int height, uint32_t* size);
extern int dglCaptureCounter;

}  // namespace kyr::dgl
