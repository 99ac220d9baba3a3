#pragma once
// The exploration map's block grid: blocks of cells placed in one cell space (the
// block file the file group loads), the links between them, the markers the
// exploration code places at run time, and the rooms (one a block) that are shown,
// hidden and faded as the party reaches them.
#include <cstdint>

#include "engine/act.h"

namespace kyr::dun {

// Block directions and exit bits.
enum : int { DIR_N = 1, DIR_W = 2, DIR_S = 4, DIR_E = 8 };
// Link flags.
constexpr uint8_t LINK_DIRS = 0x0F, LINK_IGNORED = 0x10, LINK_NOT_PASSED = 0x20, LINK_BLOCKED = 0x30;
constexpr uint8_t LINK_SIGHT_CLOSED = 0x80;
// Marker byte 0.
constexpr uint8_t MARKER_IN_USE = 0x80, MARKER_NO_TARGET = 0x01;

// The records lie in the block file at whatever offsets it gives: byte-aligned.
#pragma pack(push, 1)
struct MapBlock {
  int16_t originX, originY, base;
  uint16_t count;  // the header record's block count
  uint8_t word8[3];
  uint8_t byte11;  // the walking code's value for script variable 46
  int16_t width, depth;
  uint16_t linkCount;
  uint16_t firstMarker;
  uint32_t cells, links;  // script addresses
};
static_assert(sizeof(MapBlock) == 28);

struct MapCell {
  int16_t piece;  // 0 no floor; negative a walkable cell without a model
  uint8_t exits;
  int8_t height;
};
static_assert(sizeof(MapCell) == 4);

struct MapLink {
  uint8_t use;  // markers: MARKER_IN_USE, MARKER_NO_TARGET
  uint8_t flags;
  uint16_t kind;
  uint8_t block, x, y;  // cell offsets within the block
  uint8_t targetBlock, targetX, targetY;
  uint16_t next;  // markers: the next of the chain, itself for the last, 0 free
};
#pragma pack(pop)
static_assert(sizeof(MapLink) == 12);

constexpr int kMarkers = 257;  // entry 0 unused
constexpr int kRooms = 128;
extern MapLink dunMarkers[kMarkers];
extern int32_t dunMarkerCount;
// Room states: low two bits 0 hidden, 1 fading in, 2 fading out, 3 shown; 4 frozen;
// bits 3-7 count the fade steps. The levels are the model drawing's room fade table.
extern uint8_t dunRoomState[kRooms];
// The current squad's cell, kept by the walking code (room culling reads it).
extern int32_t dunPartyCell[3];

// The block list (both sets share it), null when none is loaded.
MapBlock* DUNheader();
int DUNblockCount();
MapBlock* DUNblock(int n);  // 1..N, else null
// A block's cells and links: null (count 0) when the block is malformed (width or depth
// below 1, the arrays not wholly in the script space).
MapCell* DUNcells(const MapBlock* b);
MapLink* DUNlinks(const MapBlock* b, int* count);
MapCell* DUNcellAt(const MapBlock* b, int x, int y);  // absolute cell, null outside
// Diagnostics for every malformed block; how many there are.
int DUNcheckBlocks();

int DUNfindCell(MapBlock** blockOut, MapCell** cellOut, MapLink** linkOut, int x, int y, int z);
int DUNstep(int block, int* x, int* y, int* z, int direction, MapLink** linkOut);
// Where a link or marker leads: 0 when its target block or cell does not exist.
int DUNlinkTarget(const MapLink* link, int* x, int* y, int* z);
// Whether a link is one of the marker list's entries.
bool DUNisMarker(const MapLink* link);

void DUNclearMarkers();
int DUNaddMarker(int x, int y, int z, int flags, int kind, int tx, int ty, int tz);
int DUNremoveMarker(int x, int y, int z);
int DUNsetMarkerFlags(int x, int y, int z, int bits, int mode);
// The marker chain of a block: the first and the next entry (null at the end).
MapLink* DUNfirstMarker(const MapBlock* b);
MapLink* DUNnextMarker(const MapLink* m);

void DUNclearRooms();
void DUNrevealRooms(int room, int state);
int DUNfadeRooms(ActTask* task);
int DUNcullRoom(ActTask* task);

// Markers, rooms and the party cell as a new process has them (tests).
void DUNresetGrid();

}  // namespace kyr::dun
