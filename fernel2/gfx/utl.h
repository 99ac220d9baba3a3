#pragma once
// Small services the whole 2D game shares: the gameplay random generator, the loaders
// that give a numbered surface an image and a character layout (grid, rectangle list,
// cel records), character lookups, rectangle clipping, the palette-index fill that
// may go through a work surface, the integer square root, a file size, the actor
// rectangle tests of the scripts, a direction from three angles, the reset of a map's
// slot tables and the debug prints.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"

extern uint32_t utlSeed;
void UTLsrand(uint32_t seed);
// 0 .. n-1, n = 0 counting as 1.
uint32_t UTLrand(uint32_t n);
uint32_t UTLsqrt(uint32_t v);
// Size of the file in bytes, -1 when no file matches.
int32_t UTLfileSize(const char* path);

int UTLcreateSurface(int n, int width, int height, uint32_t colorKey, int system);
int UTLsetGrid(int n, int cellWidth, int cellHeight);
// Cel records from memory: counted up to the first record whose y and height are both
// 0, within capacity records. The table is borrowed: it must stay valid while the
// surface uses it and the surface never frees it.
int UTLsetCelTable(int n, CelRecord* table, size_t capacity);
int UTLsetHotspot(int n, int32_t x, int32_t y);

// "cnx\NAME" into surface n with the colour key (also the index base of the image's
// colours) and the surface's own palette; the Sys forms take system memory and map
// the surface for the software blitters.
int UTLloadSprites(int n, const char* name, uint32_t colorKey, const int32_t* rects);
int UTLloadSpritesSys(int n, const char* name, uint32_t colorKey, const int32_t* rects);
int UTLloadGrid(int n, const char* name, uint32_t colorKey, int cellWidth, int cellHeight);
int UTLloadGridSys(int n, const char* name, uint32_t colorKey, int cellWidth, int cellHeight);
// The records of "dat\CEL" (read whole; kept until surface n's next cel load).
int UTLloadCel(int n, const char* name, uint32_t colorKey, const char* cel);
int UTLloadCelSys(int n, const char* name, uint32_t colorKey, const char* cel);
// Frees every cel file the loaders keep (the end of a run, a test).
void UTLfreeCels();

// width | height << 16, and the rectangle; zeros for surfaces 128 and above, a surface
// that does not exist or an index past its characters.
uint32_t UTLgetChrSize(ChrNo chr);
void UTLgetChrRect(DglRect* out, ChrNo chr);
bool UTLclipRect(DglRect* src, DglRect* dst, const DglRect* clip);
int UTLfill(int n, const DglRect* rect, uint32_t index);
// Text (code page 932, up to its zero; a lead byte before the zero ends it) in message
// font slot `font` and a COLORREF on the surface's device context, each character
// advancing by its own width; false when the context or the font is missing.
bool UTLdrawText(int n, int32_t x, int32_t y, int font, uint32_t color, const char* text);
// The bytes of the text UTLdrawText draws.
size_t UTLtextBytes(const char* text);
// The same for n bytes, with the x after the last character in *xOut (may be null).
bool UTLdrawTextRun(int surface, int32_t x, int32_t y, int font, uint32_t color, const char* text, size_t n,
                    int32_t* xOut);

void UTLactorRect(const ActRecord* a, DglRect* out);
bool UTLpointInActor(const ActRecord* a, int32_t x, int32_t y);
bool UTLactorsOverlap(const ActRecord* a, const ActRecord* b);
void UTLanglesToVector(uint32_t a, uint32_t b, uint32_t c, Fixed16* out);

void UTLprintHex8(int32_t x, int32_t y, uint32_t value);
void UTLprintHex4(int32_t x, int32_t y, uint32_t value);
void UTLprintHex2(int32_t x, int32_t y, uint32_t value);
void UTLprint(int32_t x, int32_t y, const char* text);
