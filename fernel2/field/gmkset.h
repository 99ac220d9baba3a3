#pragma once
// What the hazards, traps, wind objects and script sprites of the field share beside
// the field objects' frame (obj.h): their places from a spawn command's tile operands,
// the start every spawned object gets, the direction bits of their attacks, hurting
// the player through the attack protocol and who is blown by the wind.
#include <cstddef>
#include <cstdint>

#include "fernel2/field/obj.h"
#include "fernel2/gfx/actsys.h"

constexpr Fixed16 GMK_PX = 0x10000;

// Tile operands in Fixed16: tiles and half levels of 32 pixels, height levels of 64,
// and a tile's y one pixel in front of its line (so that it sorts before that row).
inline Fixed16 GMKtile(uint16_t t) { return Fixed16(uint32_t(t) << 21); }
inline Fixed16 GMKlevel(uint16_t l) { return Fixed16(uint32_t(l) << 22); }
inline Fixed16 GMKfrontY(uint16_t t) { return Fixed16((uint32_t(t) << 21) - 0x10000); }
// A signed 16-bit pixel operand in Fixed16.
inline Fixed16 GMKpixels(uint16_t p) { return Fixed16(uint32_t(p) << 16); }

// A new object of `list` running `exec`, with `flags`, `attr`, `chr` and scale 1.0,
// made the creator's linked actor; null (the link unchanged) on a full pool.
ActRecord* GMKspawn(ActRecord* creator, ActExecFn exec, int list, uint32_t flags, uint32_t attr, ChrNo chr);
// The object's script at label n of the creator's data slot.
void GMKsetScript(ActRecord* o, const ActRecord* creator, uint16_t n);

// The direction bit of an attack toward direction d, 0 for a direction past the
// kind's `count` entries (a fifth entry, direction 4, is every direction).
uint32_t GMKdirBit(uint32_t d, uint32_t count);
// One of the four directions as a unit step: 0 toward -y, 1 +x, 2 +y, 3 -x; false
// (and 0, 0) for any other.
bool GMKdirStep(uint32_t d, int32_t* dx, int32_t* dy);

// The power of a hazard's blow: (rand(n) x mul + add) x times / 128.
struct GmkPower {
  uint32_t n;
  int32_t mul, add, times;
};
// When the player exists, has any of `vuln` in its vulnerability mask and overlaps the
// box: its contact bits 8-9 are set and, when it has a damage handler, it takes the
// attack bits and the power and the handler runs. The player met (still live after
// the handler or not), null when none was.
ActRecord* GMKhurtPlayer(const Fixed16* pos, const int32_t* size, uint32_t vuln, const GmkPower& power,
                         uint32_t bits);

// An animation step of a constant table; the table's words counted by the compiler.
template <size_t N>
uint32_t GMKanimate(ActRecord* a, const uint32_t (&table)[N]) {
  return ACTanimate(a, table, uint32_t(N));
}

// Whether a wind object moves the actor: bombs, dropped items, enemies, stack bases
// and the player (with `objects`, every object of kind group 0x30000 too), never an
// actor of kind group 0x301xx.
bool GMKwindBlown(const ActRecord* a, bool objects);
