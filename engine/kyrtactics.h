#pragma once
// What the engine relies on of the 3D game's application frame and tactical code:
// the frame-clock reset, the save folder and the saved blocks, and the two side
// entries of the task slots. The tactical code registers its clock reset with
// KYRsetTactics; its instruction groups 0x1B-0x1F register themselves with
// GSQsetGroup.
#include <cstdint>

// Like the 3D game's display interface, in namespace kyr beside the 2D game's names.
namespace kyr {

struct KyrTactics {
  void (*appResetClock)();
};
void KYRsetTactics(const KyrTactics& functions);

// Resets the 3D game's frame clock (logs when no frame is registered).
void APPresetClock();

// The save folder, empty when the game saves nothing.
extern char appSaveFolder[260];

// The blocks saved with a game, in their order around the script variables.
struct TacSaveBlocks {
  uint8_t options[80];
  uint8_t corps[2116];
  uint8_t squads[432];   // 4 records of 108 bytes
  uint8_t members[3648];  // members 1-16, 228 bytes each
  uint8_t automap[1024];
};
static_assert(sizeof(TacSaveBlocks) == 80 + 2116 + 432 + 3648 + 1024);
extern TacSaveBlocks tacSaveBlocks;
// The options block the game and its saves use: the 80-byte record the application
// mapped in the script space (tacOptionsAddr), else tacSaveBlocks.options.
extern uint32_t tacOptionsAddr;
uint8_t* TACoptions();

// The task-slot indexes of the two sides, whose tasks' surfaceOffset makes texture
// and surface slots 61 and 67 relative.
extern uint16_t tacSides[2];

}  // namespace kyr
