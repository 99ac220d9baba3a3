#pragma once
// The sprite layer of the menu's graphics engine: numbered sprite banks that cut an
// image into cells, the task records drawn from their cells into the 640x480 back
// buffer (bank 1), the screen's 32x32 tiles marked when sprites change so that only
// those are redrawn and copied to the window, and screen captures.
#include <cstdint>

#include "menu/grp.h"
#include "menu/tsk.h"

constexpr int kGrpBanks = 129;
constexpr int kGrpTileCols = 20;
constexpr int kGrpTileRows = 15;
constexpr int kGrpBackBuffer = 1;

enum : uint8_t { GRPBANK_PLAIN = 0, GRPBANK_GRID = 1, GRPBANK_RECTS = 3 };
// Sprite mode and task sprite flag of the tile-by-tile redraw.
enum : uint32_t { GRPMODE_TILES = 0x80000, GRPSPR_TRACKED = 0x200000 };

struct GrpRect {
  int32_t x, y, width, height;
};

struct SpriteBank {
  int16_t width, height;
  int16_t bank;
  uint8_t kind;
  int16_t cellWidth, cellHeight;
  int16_t cellsPerRow;
  const GrpRect* rects;  // the caller's
  int32_t slot;          // -1 before a surface exists
};

struct GrpTiles {
  uint8_t marks[kGrpTileRows][kGrpTileCols];
  bool any;
};

int GRPinit(plat::GdiWindow window, int depth);
void GRPterm();
// The window's DC the engine keeps.
plat::GdiDc* GRPwindowDc();
// Another window becomes the one the engine presents to and realises its palette in
// (the installer's progress window for the time of a copy); banks and surfaces stay.
void GRPsetEngineWindow(plat::GdiWindow window);
plat::GdiWindow GRPengineWindow();

int GRPcreateBank(int bank, int kind, int width, int height, const GrpParams& params);
int GRPloadGridBank(int bank, const char* file, const GrpParams& params, int cellWidth, int cellHeight);
int GRPloadRectBank(int bank, const char* file, const GrpParams& params, const GrpRect* rects);
void GRPfreeBank(int bank);
// Null for a bank that does not exist (or a number outside 0-128).
const SpriteBank* GRPbank(int bank);

GrpRect GRPgetCellRect(uint32_t cell);
void GRPsetCellSize(uint32_t cell, int width, int height);
void GRPsetSpriteMode(uint32_t mode);

void GRPtrackTask(TaskRecord* record);
void GRPdrawTask(const TaskRecord* record);
void GRPdrawList(TaskRecord* const* list);

void GRPnextFrameTiles();
void GRPinvalidateRect(int x, int y, int width, int height);
void GRPmarkPresent(int x, int y, int width, int height);
void GRPpresentTiles();
void GRPpresentRect(int x, int y, int width, int height);
void GRPcapture(int bank);

// Palette front ends: realise with the force-background flag 1, and merge the colour
// table of a bank's surface.
int GRPrealizeForced();
int GRPmergeBankColors(int bank, int first, int count);

// The task lists' build for the menu: deleted visible records and hidden or shown
// lists redraw their area through this layer.
TskBuild GRPtaskBuild();

// The grids as they stand (A this frame, B the previous one and old places, C to
// present), for tests.
const GrpTiles& GRPtilesA();
const GrpTiles& GRPtilesB();
const GrpTiles& GRPtilesC();
