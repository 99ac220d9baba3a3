#pragma once
// A seam for the enemies' test harness and disctool's enemy runner: the operations
// that enemies call (sounds, fades, shakes, effects, digits, rewards, drops, bombs,
// explosions, spawns) report each call through utlTraceHook, and UTLrand reports its
// results through utlRandHook, which may replace them. Both hooks are null in the
// game, where the calls cost one test each.
#include <cstdint>
#include <initializer_list>

#include "fernel2/gfx/actsys.h"

constexpr int UTL_TRACE_ARGS = 6;

struct UtlTraceCall {
  const char* op;  // the operation's name ("SFXplaySE", "EFFpuff", ...)
  int32_t args[UTL_TRACE_ARGS];
  int argc;
  ActRecord* made;  // the actor it made, or null
};

extern void (*utlTraceHook)(const UtlTraceCall& call);
// Called with n and the result UTLrand computed (its generator advanced as always);
// gives the result UTLrand returns.
extern uint32_t (*utlRandHook)(uint32_t n, uint32_t result);

// Reports the call when a hook is set; gives back `made`, so that a create reads
// `return UTLtrace("EFFsparkle", EFFmake(...));`.
ActRecord* UTLtrace(const char* op, ActRecord* made, std::initializer_list<int32_t> args = {});
