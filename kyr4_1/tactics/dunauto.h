#pragma once
// The automap: a flat model of the current map, one 16 x 16 square per floor cell
// with its piece's icon and one per automap marker (doors, stairs, events), whose
// squares fade in over eight updates as their rooms are explored and they enter the
// viewing window around the party. The explored-room bits of 64 maps live in the
// 1024-byte automap block of the saved blocks (DUNroomExplored reads the current
// map's record). Map instruction 11 (DUNcmdAutomap) drives it; the walking code marks
// rooms explored and asks for an update.
#include <cstdint>

#include "engine/act.h"

namespace kyr::dun {

constexpr int kAutoMarkers = 512;
constexpr int kPieceIcons = 128, kMarkerIcons = 64, kWindowPresets = 64;
constexpr int kAutoCoordBlocks = 33, kAutoMaterials = 9;
constexpr int kAutoSquares = 16384;  // cells past it get no square
constexpr int kAutomapTexture = 39;
constexpr uint8_t AM_IN_USE = 0x80, AM_SHOWN = 0x40;
// Marker icon flags.
constexpr uint16_t AMI_TURNS = 0x01, AMI_EDGE = 0x02, AMI_EDGE_SHORT = 0x04, AMI_NEIGHBOURS = 0x10;
constexpr uint16_t AMI_NO_SQUARE = 0x8000;  // of a coordinate block

#pragma pack(push, 1)
struct AutomapMarker {
  uint16_t icon;
  uint8_t flags;
  uint8_t direction;
  int32_t a[3];
  int32_t b[3];
};
#pragma pack(pop)
static_assert(sizeof(AutomapMarker) == 28);

struct AutomapIcon {
  uint16_t block;  // coordinate block; AMI_NO_SQUARE: no square
  uint16_t flags;
};

// One square of the built model, in face order.
struct AutomapSquare {
  int32_t marker;   // -1: a cell square
  int32_t block;    // the cell's block (cell squares)
  int32_t x, y, z;  // the cell (cell squares) or the marker's cell A
};

struct AutomapState {
  AutomapMarker markers[kAutoMarkers];
  AutomapIcon pieceIcons[kPieceIcons];
  AutomapIcon markerIcons[kMarkerIcons];
  int16_t window[6];  // x min, x max, y min, y max, z min, z max around the centre
  int16_t presets[kWindowPresets][6];
  int32_t preset;     // remembered preset
  // The window centre: the current walker's cell when centreTask is 0, else three
  // 32-bit words of the task (byte offsets) while the same life of it lasts.
  uint32_t centreTask, centreSerial;
  int32_t centreOffsets[3];
  int32_t slot = -1;  // the model slot of the automap (the automap map number), -1 none yet
  int32_t update;     // 0 none, 1 step the fades, -1 show at once
  uint16_t display;
  AutomapSquare squares[kAutoSquares + kAutoMarkers];  // cell squares, then marker squares
  int32_t squareCount;
};
extern AutomapState dunAutomap;

// The current map's explored-room bits (16 bytes of the automap block), null when
// the block is not mapped.
uint8_t* DUNexploredBits();
void DUNsetExplored(int room);
// The walking code's request: update := 1 unless an update at once is pending.
void DUNrequestAutomapUpdate();
// The centre cell now.
void DUNautomapCentre(int32_t c[3]);

// Sets the marker of cells a and b as operations 2 and 3 do (direction without a
// direction bit: from a to b; flags 0 and icon 0 keep the entry's); 0 when the table
// is full (after the overflow box).
int DUNsetAutomapMarker(const int32_t a[3], const int32_t b[3], int direction, int flags, int icon);
// Builds the model into the slot; the number of squares, or -1 when the slot is not one.
int DUNbuildAutomap(int slot);
// One update of the fades; 1 while something changed.
int DUNfadeAutomap(int slot);
void DUNsetAutomapWindow(const int16_t window[6]);
void DUNselectAutomapWindow(int preset, int mode);
// The overflow message (the box of the platform).
void DUNautomapOverflow();

// Map instruction 11.
void DUNcmdAutomap(ActTask* task);

// Everything as a new process has it (tests, tools).
void DUNresetAutomap();

}  // namespace kyr::dun
