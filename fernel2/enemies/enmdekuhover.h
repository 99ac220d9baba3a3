#pragma once
// The hovering Deku (family 0x10, variant 0x10): a solid guardian 128 px tall that
// roams about its spawn point bobbing about its home height and drops pairs of seeds
// that burst on the ground into four shots. Only a blow with bit 0x400 brings it
// down; it lies 180 frames with its core open, and each counted core blow sends it up
// again. Its core is never drawn itself: a copy of it shows for one frame at a time.
// The armed Deku's core follows the same rules.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Body modes and the states of mode 0.
enum : int32_t { DKH_FLYING = 0, DKH_DOWN = 1, DKH_COLLAPSING = 3, DKH_HELD = 4 };
enum : int32_t { DKH_ROAM, DKH_DESCEND, DKH_RISE };
// Core modes.
enum : int32_t { DKH_CLOSED = 0, DKH_OPENING = 1, DKH_OPEN = 2, DKH_CLOSING = 3, DKH_DEAD = 99 };

// Words of the body: the state timer, the blow guard a script may set, the roaming
// target x, y and home height, the frames since the last seed drop, the origin; of a
// seed or shot: its age or launch delay, its direction and its kind.
constexpr int DKH_TIMER = 76, DKH_GUARD = 77, DKH_TARGET = 108, DKH_HOME_Z = 110, DKH_SINCE_DROP = 134,
              DKH_ORIGIN = 173;
constexpr int DKH_AGE = 134, DKH_DELAY = 134, DKH_DIRECTION = 74, DKH_KIND = 167;

ActRecord* ENMdekuHoverSpawn(const Fixed16* pos, int argument);
void ENMdekuHoverExec(ActRecord* body);
void ENMdekuHoverHit(ActRecord* body);
ActRecord* ENMdekuHoverCore(ActRecord* body);
void ENMdekuHoverCoreExec(ActRecord* core);
void ENMdekuHoverCoreHit(ActRecord* core);
// A seed of kind 0 or a seed shot at position 0; null on a full pool.
ActRecord* ENMdekuSeed();
void ENMdekuSeedExec(ActRecord* seed);
ActRecord* ENMdekuSeedShot();
void ENMdekuSeedShotExec(ActRecord* shot);

// Shared with the armed Deku.
// The blow of a hovering body on the player in its box 8 px smaller and 8 px north,
// toward its facing; with sound, 68 when the player guarded, else 29.
void ENMdekuHoverContact(ActRecord* body, ActRecord* player, bool sound);
// A sparkle of the magic sheet 16 px north of and 16 px below the body; thrown, it
// scatters up to 1.25 px a frame sideways and falls at 1-2 px a frame, pulled 0.25.
void ENMdekuSparkle(const ActRecord* body, bool thrown);
// A guardian's shot of this frame: false when it is paused (its shadow shown) or
// still held back by its launch delay (hidden), or its script freed it.
bool ENMdekuShotLaunch(ActRecord* shot);
// Its flight: moved by its velocity through everything, it strikes the player inside
// its box 8 px smaller and 8 px north with these bits and a power of 87.5-111.7 % of
// `scale` (word 37 set to 1 first when told), then sound 68 when the player guarded,
// else 29; struck or sunk to the ground it ends in a puff of smoke (false).
bool ENMdekuShotFly(ActRecord* shot, uint32_t bits, int32_t scale, bool presetOutcome);
// The end of a shot's frame: its shadow, its contact bits cleared.
void ENMdekuShotEnd(ActRecord* shot);
// One frame of a hidden core whose mode `mirror` sets from its body's: the debug
// print, the attack-bit edges, the phase, the mode, its script, the animation by the
// mode; then, also when paused, its place on the body and a one-frame copy 32 px up
// while the mode is not closed.
using EnmDekuMirror = void (*)(ActRecord* core, ActRecord* body);
void ENMdekuHiddenCoreExec(ActRecord* core, EnmDekuMirror mirror);
// A hidden core on list 4 at the body's place, following it, drawn in front by its
// order word; null on a full pool.
ActRecord* ENMdekuHiddenCore(ActRecord* body, ActExecFn exec, ActDamageFn onDamage);
