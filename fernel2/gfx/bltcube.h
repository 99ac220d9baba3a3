#pragma once
// The blend tables of the 2D game's software blitters: a copy of the palette, the
// intensity table, the colour cube (the nearest game colour of every 5-bit colour),
// the five mix tables and the luminance classes, the work surface of the blend draws
// and the effect switches. The cube of each numbered palette is kept in
// "dat\alpha%02x.dat"; one missing there is built on a worker thread from copies of
// the palettes, and the main thread takes the finished build (writes the file and
// swaps the tables in) when the frame polls.
#include <cstdint>

#include "platform/display.h"

constexpr int BLT_WORK = 11;
constexpr uint32_t BLT_WORK_FLAGS = 0x2000042;
constexpr int BLT_CUBE_SIZE = 32768;
constexpr int BLT_MIX_SIZE = 65536;
// The game's own colours, the only ones the cube and the mix tables hold.
constexpr int BLT_FIRST = 10, BLT_LAST = 245;

extern plat::PaletteEntry bltPalette[256];
extern uint8_t bltCube[BLT_CUBE_SIZE];
// Row l, column c: ((c x 4 x l) >> 8) AND 0xFE.
extern uint8_t bltLevel[64][256];
// [a x 256 + b], a the sprite's pixel, b the destination's.
extern uint8_t bltMixAdd[BLT_MIX_SIZE];
extern uint8_t bltMixAddHalf[BLT_MIX_SIZE];
extern uint8_t bltMixAddQuarter[BLT_MIX_SIZE];
extern uint8_t bltMixAverage[BLT_MIX_SIZE];
extern uint8_t bltMixAverageAdd[BLT_MIX_SIZE];
// Luminance class 0-8 of each entry of the screen layer's current palette.
extern uint32_t bltLuma[256];

// The blend-effects switch (0: blend draws are plain colour-keyed blits) and the
// mapped mode (1: the blitters use the mapped pixels and the blend draws go through
// BLT_WORK; 0: they lock the surfaces and draw straight into the back buffer).
extern uint32_t bltEnabled;
extern uint32_t bltMapped;
// 0, or n + 1 while the cube of palette n is being built.
extern uint32_t bltCubeBusy;

// After every palette change: the palette copy, the work surface, the mappings of the
// system-memory surfaces and the intensity table.
void bltSetup();
// The cube of palette n (0-255) from its cache file, else a build on the worker
// (dropped while another build runs); the mix tables and bltLuma with it.
void bltLoadCube(uint32_t n);
// The cube from bltPalette, and the mix tables and bltLuma from bltPalette, bltCube and
// the screen layer's current palette, into the live tables (main thread).
void bltMakeCube();
void bltMakeMixTables();
// The frame's poll (once a frame, and with wait 1 at shutdown, which joins a running
// worker): takes a finished build, writes its cache file and swaps its tables in.
// 1 when a build was taken.
int bltPollCube(int wait = 0);

// The worker's entry: builds the job's cube and tables from its palettes.
struct BltCubeJob;
void bltCubeThread(BltCubeJob* job);

// The builders over given tables (the worker's and disctool's).
void bltBuildCube(const plat::PaletteEntry* palette, uint8_t* cube);
struct BltMixTables {
  uint8_t add[BLT_MIX_SIZE], addHalf[BLT_MIX_SIZE], addQuarter[BLT_MIX_SIZE];
  uint8_t average[BLT_MIX_SIZE], averageAdd[BLT_MIX_SIZE];
  uint32_t luma[256];
};
void bltBuildMixTables(const plat::PaletteEntry* palette, const uint8_t* cube, const plat::PaletteEntry* current,
                       BltMixTables* out);

// For tests: called on the worker before it builds (a test holds the build there),
// and whether starting the worker fails (the build is then made on the main thread).
extern void (*bltCubeWorkerHook)();
extern bool bltCubeNoThread;
