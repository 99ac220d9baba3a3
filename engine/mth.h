#pragma once
// 16-bit angles (65536 = one turn) and 16.16 fixed point: sine and cosine from a
// quarter-wave table, the angle of a vector in two conventions, and the engine's
// random generator.
//
// One source for four programs; the program picks its build once at start:
//   MTH_BUILD_KYR     the 3D game: everything, MTHrandomize seeds from the clock
//   MTH_BUILD_FERNEL  the 2D game: no small-input scaling in MTHatanRatio, its
//                     bearing turned by a quarter (0 for -x), no MTHrandomize
//   MTH_BUILD_MENU    the menu: sine and cosine with the table position not rounded
//   MTH_BUILD_SAVER   the screen saver: the random generator with 16-bit n and result
#include <cstdint>

enum MthBuild { MTH_BUILD_KYR, MTH_BUILD_FERNEL, MTH_BUILD_MENU, MTH_BUILD_SAVER };
void MTHsetBuild(MthBuild build);
MthBuild MTHbuild();

// Entry k = floor(65536 x sin(2 pi k / 4096)), k = 0-1023.
extern const uint16_t* const mthSinTable;
// Entry k = floor(65536 / 2 pi x atan(k / 1024)), k = 0-1024.
extern const uint16_t* const mthAtanTable;
// The random state, 1 at start (the screen saver sets it itself).
extern uint32_t mthSeed;

int32_t MTHsin(uint32_t angle);
int32_t MTHcos(uint32_t angle);
// The angle 0-0x4000 whose tangent is |a| / |b|.
int32_t MTHatanRatio(int32_t a, int32_t b);
// The angle of (x, y) from -y toward +x (2D build: from -x, reduced to 16 bits).
int32_t MTHbearing(int32_t x, int32_t y);
// The angle of (x, y) from +x toward +y, 0-0x10000.
int32_t MTHatan2(int32_t x, int32_t y);
// Seeds from the system time and the millisecond clock (3D build only).
void MTHrandomize();
// A number from 0 to n - 1; 0 when n is 0 (the seed still advances).
uint32_t MTHrand(uint32_t n);
