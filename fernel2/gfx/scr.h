#pragma once
// The screen layer between the 2D game's frame and DGL: each drawn frame it prepares
// the back buffer through the current background mode and shows it through the
// current present mode, applying the palette brightness on the way. It keeps the
// palette copies whole-screen fades work on, and owns the screen tasks that scripts
// and scenes start: the brightness fade, the screen shake and the screen wipe.
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"

// Flag word given to SCRinit (the game passes 4, so neither applies).
constexpr uint32_t SCR_NODIRTY = 1;      // actor draws mark no dirty cells
constexpr uint32_t SCR_BLTPRIMARY = 16;  // present through DGLbltPrimary
extern uint32_t scrFlags;

// The composite surface the background is built in; index 10 is its colour key and
// the border colour, index 11 the wipe colour. Entries 0-9 are never faded.
constexpr int SCR_COMPOSITE = 127;
constexpr uint32_t SCR_KEY_INDEX = 10;
constexpr uint32_t SCR_WIPE_INDEX = 11;
constexpr int SCR_FADE_FIRST = 10;

// Background mode 0-7 (7 still screens, 1 the field) and present mode (1 still
// screens, 0 the field).
extern uint32_t scrBackMode;
extern uint32_t scrPresentMode;
// Shake offsets (16.16 pixels), written by the shake task.
extern Fixed16 scrShakeX, scrShakeY;
// Per palette entry: brightness factor (16.16, 1.0 unchanged), the factor last
// applied, the base palette and the current one (the base with the brightness).
extern Fixed16 scrBright[256];
extern Fixed16 scrApplied[256];
extern plat::PaletteEntry scrBasePal[256];
extern plat::PaletteEntry scrCurPal[256];

// Byte offsets of the screen tasks' words (scripts address them too).
constexpr uint32_t SCR_FADE_KIND = 0xFFFF0000;
constexpr int SCRF_FIRST = 272, SCRF_COUNT = 276, SCRF_FROM = 284, SCRF_TO = 288, SCRF_COUNTER = 296,
              SCRF_FRAMES = 308, SCRF_RETURN = 312;
constexpr int SCRS_X = 272, SCRS_Y = 276, SCRS_COUNTER = 280;
constexpr int SCRW_PHASE = 524, SCRW_COUNTER = 528;

int SCRinit(uint32_t flags);
void SCRdrawBack();
void SCRpresent();
void SCRpresentScreen();
void SCRpresentMap();
int SCRputChr(ChrNo chr, int surface, int32_t x, int32_t y, int keyed);

void SCRapplyFade();
void SCRresetFade();
void SCRsetPaletteEntry(int index, uint8_t red, uint8_t blue, uint8_t green);
void SCRcommitFade();
// The brightened value of one channel (0-255) under a factor.
uint8_t SCRbrighten(uint8_t c, Fixed16 b);

ActRecord* SCRfade(Fixed16 from, Fixed16 to, int32_t frames, int32_t returnFrames);
void SCRfadeExec(ActRecord* a);
void SCRstopFades();
ActRecord* SCRshake(int32_t x, int32_t y);
void SCRshakeExec(ActRecord* a);
ActRecord* SCRcreateWipe();
void SCRwipeExec(ActRecord* a);
uint32_t SCRwipeDraw(ActRecord* a);

// A fill of the part of rect that lies on surface n (nothing when none does).
void SCRfillClipped(int n, DglRect rect, uint32_t index);
