#pragma once
// The tile-map background of the 2D game. A dirty-cell grid of 16 x 16 pixel cells
// lies over the composite surface; for the field a ring of 32-pixel map tiles is kept
// in the composite: as the map scrolls only newly exposed columns and rows, animated
// tiles and cells marked for redraw are drawn into the ring, and the ring is copied
// to the back buffer at the ring scroll each drawn frame. Standing tiles are drawn
// again as short-lived depth-sorted tile objects where sprites covered them. Mode 7
// serves still screens: the composite holds the picture and marked cells are copied.
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"

constexpr int BG_GRID_COLS = 64, BG_GRID_ROWS = 48;
constexpr int BG_TILESET = 16;
constexpr int BG_LAYERS = 5;  // base, height, overlay, overlay height, shadow
constexpr int BG_TILE_ANIMS = 32;
constexpr size_t BG_BLOCK_HEADER = 20;
// Cell values of the grid.
constexpr uint32_t BG_SPRITE = 1;  // a sprite was drawn over the cell this frame
constexpr uint32_t BG_REDRAW = 2;  // the cell's tiles are drawn (copied) again
// A fetched cell that is flat and empty.
constexpr uint16_t BG_EMPTY_CELL = 0x8000;

// The grid (two pages, page 0 used) and the full-screen mark.
using DirtyGrid = uint32_t[BG_GRID_ROWS][BG_GRID_COLS];
extern DirtyGrid bgGrid[2];
extern uint32_t bgGridPage;
extern uint32_t bgFullMark;

// The view: sizes in tiles, the map scroll (the map position of the view's top-left)
// and the ring scroll (the composite position shown there), 16.16 pixels.
extern int32_t bgViewWidth, bgViewHeight;
extern int32_t bgMapWidth, bgMapHeight;
extern int32_t bgMapScrollX, bgMapScrollY;
extern int32_t bgRingScrollX, bgRingScrollY;
extern int32_t bgPrevMapScrollX, bgPrevMapScrollY;
extern int32_t bgPrevRingScrollX, bgPrevRingScrollY;
extern int32_t bgRingWidth, bgRingHeight;
// The ring's copies of the map layers, [ring row][ring column].
extern uint16_t bgRing[BG_LAYERS][BG_GRID_ROWS][BG_GRID_COLS];
// The map's layer blocks (a 20-byte header, then map height x width u16 cells) and
// their sizes in bytes; null when no map is loaded.
extern const uint8_t* bgLayers[BG_LAYERS];
extern size_t bgLayerBytes[BG_LAYERS];

// A tile animation: the cells of frameList (a script address of u16 values) in turn
// on every visible cell whose tile number is tile; count 0 marks an unused entry.
struct TileAnim {
  uint32_t frameList;
  uint16_t tile, count, period, spare;
};
extern TileAnim bgTileAnims[BG_TILE_ANIMS];
// The animation frame counter, advanced by the field frame.
extern uint32_t bgAnimCounter;
// Advanced by each draw of modes 0-4 (the actors' checker snap reads its parity).
extern uint32_t bgDrawCounter;

// Byte offsets of the tile objects' own words and of the marking actors' rectangle.
constexpr int BGT_RING_COL = 296, BGT_RING_ROW = 300, BGT_VIEW_COL = 308, BGT_VIEW_ROW = 312;
constexpr int BGT_LAYER = 524, BGT_OVERLAY = 256, BGT_TIMER = 528;
constexpr int BGA_X = 480, BGA_Y = 484, BGA_WIDTH = 488, BGA_HEIGHT = 492;

void BGinitView();
// The view size in tiles as the ring and grid can hold it.
int32_t BGviewColumns();
int32_t BGviewRows();

// Marks; a null rectangle marks the whole grid and sets the full-screen mark.
void BGmarkRect(const DglRect* rect, int32_t depth);
void BGmarkWorldRect(const DglRect* rect);
void BGmarkDirty(const DglRect* rect);
uint32_t BGmarkActorRect(ActRecord* a);
// The grid's columns and rows in use (the composite's size / 16).
int BGgridColumns();
int BGgridRows();

void BGdrawMode0();
void BGdrawMode1();
void BGdrawMode2();
void BGdrawMode3();
void BGdrawMode7();

void BGscroll();
void BGfetchCellsObj();
void BGfetchCells();
void BGdrawTilesBase();
void BGdrawTiles();
void BGdrawTile(int32_t x, int32_t y, uint32_t cell);
void BGdrawOverlayTile(int32_t x, int32_t y, uint32_t cell);
// Null when the pool is full.
ActRecord* BGspawnTileObject(int32_t x, int32_t y, uint32_t tile);
void BGtileObjectExec(ActRecord* a);
uint32_t BGtileObjectDraw(ActRecord* a);
void BGcopyRing();
void BGcopyRingKeyed();
void BGparallax2();
void BGparallax3();
void BGparallax4();
