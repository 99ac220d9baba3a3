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

// The blocks saved with a game, in their order around the script variables: the
// script addresses where the tactical code keeps them. A block whose address is 0 or
// does not resolve is written as zeros and not restored.
struct TacSaveBlocks {
  uint32_t options;  // 80 bytes
  uint32_t corps;    // 2116 bytes
  uint32_t squads;   // 4 records of 108 bytes
  uint32_t members;  // members 1-16, 228 bytes each
  uint32_t automap;  // 1024 bytes
};
constexpr uint32_t TAC_OPTIONS_SIZE = 80, TAC_CORPS_SIZE = 2116, TAC_SQUADS_SIZE = 432, TAC_MEMBERS_SIZE = 3648,
                   TAC_AUTOMAP_SIZE = 1024;
extern TacSaveBlocks tacSaveBlocks;
// The options block, or null when it is not mapped.
uint8_t* TACoptions();

// The task-slot indexes of the two sides, whose tasks' surfaceOffset makes texture
// and surface slots 61 and 67 relative.
extern uint16_t tacSides[2];

}  // namespace kyr
