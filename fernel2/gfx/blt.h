#pragma once
// The software blitters of the blend modes: they copy a rectangle of an 8-bit surface
// onto another and, for every source pixel that is not the source's colour key, write
// a palette index computed from the two pixels' colours through the blend tables
// (bltcube.h). Each has an unscaled form and a stretched one (...Str); bltDown works in
// place. They read the mapped pixels of both surfaces (bltMapped) or lock them for the
// call. 1 after the loops; 0 when nothing is left after clipping, a surface is missing
// or unmapped, or a lock fails (its line on the debug log). Levels 64 and above act
// as 63. Source and destination may be one surface: rows go top-down and columns left
// to right, reading pixels already written. Main thread only.
#include <cstdint>

#include "fernel2/gfx/dgl.h"

// Palette indexes of the luminance classes 0-7.
extern const uint8_t bltGrayRamp[8];

int bltHarf(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltHarfStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltAdd(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltAddStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
// mode: 0 average, 2 add, 3 add half, 4 add quarter, 6 average plus half, else add;
// key pixels are skipped in modes 0 and 6 only.
int bltAddMix(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t mode);
int bltAddMixStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t mode);
int bltSub(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltSubStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
// colour: bytes 0, 1, 2 red, green, blue.
int bltAlpha(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t colour, uint32_t level);
int bltAlphaStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t colour, uint32_t level);
// The shape in one palette index.
int bltRnd(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t index);
int bltRndStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t index);
int bltDark(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltDarkStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t level);
int bltGray(int src, const DglRect* srcRect, int dst, const DglRect* dstRect);
int bltGrayStr(int src, const DglRect* srcRect, int dst, const DglRect* dstRect);
// Every pixel of rect scaled per channel by colour's bytes 0, 1, 2 (/ 256); the
// rectangle is cut at the surface's width and height; 0 for a negative origin.
int bltDown(int surface, uint32_t colour, const DglRect* rect);
