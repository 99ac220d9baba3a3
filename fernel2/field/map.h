#pragma once
// The field's map: the four tile layers, the shadow layer and the tileset a map load
// gives the background; height and attribute queries on the height layer (layer 1);
// the solid objects of actor list 3 under and around boxes; moves with collision in
// small steps; platforms and their passengers; and the hit scan with which every
// attacker finds its targets.
//
// Positions are Fixed16 triples (x, y, z), sizes whole pixels (half width, half
// depth, height). A box spans x - hw .. x + hw, y - 2hd .. y and z .. z + h. Map
// cells are 32 x 32 pixels; a height-layer cell holds the ground height + 16 in
// 64-pixel levels (bits 0-9), an attribute (bits 10-14) and the wall bit (15).
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"

constexpr size_t MAP_NAME = 260;
extern char mapTileset[MAP_NAME];

// The map's 8 spawn slots: one enemy type code each, -1 for an empty slot.
using SpawnSlotTable = uint32_t[8];
extern SpawnSlotTable mapSpawnSlots;

constexpr size_t MAP_HEADER = 20;
constexpr int32_t MAP_MAX_CELLS = 4096;  // most cells a side
constexpr int32_t MAP_OUTSIDE = 0x7FFFFFFF;
constexpr int32_t MAP_NONE = int32_t(0x80000000);  // no solid top found
constexpr int MAP_GRID_CELS = 512;
constexpr int MAP_FILE_CELS = 1024;  // most records taken from a tileset's ".cel"
constexpr int MAP_PASSENGERS = 15;

// Layer blocks as loaded (header, then w x h u16 cells); layers 2 and 3 may be the
// blocks of layers 0 and 1. Null before the first load.
extern uint8_t* mapLayers[4];
extern uint8_t* mapShadow;
extern int32_t mapWidth, mapHeight;
// The tileset's characters: the 512 grid records, then the ".cel" file's records and
// always a zero record.
extern CelRecord mapTileCels[MAP_GRID_CELS + MAP_FILE_CELS + 1];
// The field's ground mode word (a field command sets it, the player reads it).
extern uint32_t mapGroundMode;

// Names of a map's files; a null shadow is computed, a null layer 2 / 3 is layer 0 / 1.
struct MapRecord {
  const char* layer0;
  const char* layer1;
  const char* shadow;
  const char* layer2;
  const char* layer3;
  const char* tileset;
};

// Loads a map. A missing file, or a layer whose size does not fit layer 0's width
// and height, ends the program.
void MAPload(const MapRecord* record, int keepPalette);
// The shadow of a height layer (w x h cells each; out is cleared first).
void MAPmakeShadow(const uint16_t* cells, int32_t w, int32_t h, uint16_t* out);
// Frees every block (the end of a run, a test).
void MAPfree();

Fixed16 MAPheightAt(Fixed16 x, Fixed16 y);
Fixed16 MAPwallHeightAt(Fixed16 x, Fixed16 y);
int32_t MAPattrAt(Fixed16 x, Fixed16 y);
void MAPdebugPos(const ActRecord* a);

// reach is in pixels.
Fixed16 MAPobjectTopAt(Fixed16 x, Fixed16 y, Fixed16 z, int32_t reach, const ActRecord* exclude,
                       ActRecord** outObject);
Fixed16 MAPobjectTopAtStrict(Fixed16 x, Fixed16 y, Fixed16 z, int32_t reach, const ActRecord* exclude,
                             ActRecord** outObject);
Fixed16 MAPobjectTopUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude, ActRecord** outObject);
// platformLink: a platform word to clear when its object is not under the box.
ActRecord* MAPfindPlatform(const Fixed16* pos, const int32_t* size, const ActRecord* actor, uint32_t* platformLink);
int32_t MAPresolveObject(ActRecord* a, const ActRecord* o);
int32_t MAPstandOnObjects(ActRecord* a);

Fixed16 MAPgroundUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude);
Fixed16 MAPwallUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude);
Fixed16 MAPgroundAt(const Fixed16* pos);
int MAPmove(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude);
int MAPmoveLoose(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude);
void MAPslideCorner(const Fixed16* pos, const Fixed16* vel, const int32_t* size, Fixed16* adjust,
                    const ActRecord* actor);
void MAPpushOut(const Fixed16* pos, const int32_t* size, ActRecord* actor);

void MAPaddPassenger(ActRecord* actor, ActRecord* platform);
void MAPremovePassenger(ActRecord* actor, ActRecord* platform);
void MAPmovePassengers(ActRecord* platform);
void MAPcarryPlayer(ActRecord* object);
// The live actor a platform word names; a word naming none is cleared.
ActRecord* MAPplatformOf(ActRecord* actor);

bool MAPboxOverlap(const Fixed16* posA, const int32_t* sizeA, const Fixed16* posB, const int32_t* sizeB);
void MAPhitScan(const Fixed16* pos, const int32_t* size, ActRecord* attacker, int32_t bits);
