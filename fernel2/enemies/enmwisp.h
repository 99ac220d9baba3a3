#pragma once
// The Wisp (family 0x04): a glowing spirit that drifts about its spawn point with a
// pulsing brightness, now and then thins to a line, vanishes and shows itself again
// near home, and sprays a fan of small rising shots at a player passing right below
// or above it. Variant 0x00 and variants 0x10/0x20 differ only in their shots' element.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Modes.
enum : int32_t { WISP_FLOAT = 0, WISP_SPRAY = 2, WISP_PAUSE = 3, WISP_BLINK = 4, WISP_DYING = 9 };
// Word 133 keeps the kind word while the Wisp is out of phase (its kind reads 0).
constexpr int WISP_KIND_SAVED = 133;

// The spawn operations of the dispatch table (variant 0x00; 0x10 and 0x20): (position,
// facing) -> the Wisp, null on a full pool.
ActRecord* ENMwispSpawn(const Fixed16* pos, int argument);
ActRecord* ENMwisp2Spawn(const Fixed16* pos, int argument);
void ENMwispExec(ActRecord* a);
void ENMwisp2Exec(ActRecord* a);
// The halved damage handler.
void ENMwispHit(ActRecord* a);
// The spray's shots: element 0x2000 (variant 0x00) and 0x1000 (0x10, 0x20).
void ENMwispShotExec(ActRecord* s);
void ENMwisp2ShotExec(ActRecord* s);
