/*
 * Packs one operation's call into a record for an optional listener.
 */
#include "fernel2/gfx/utltrace.h"

void (*utlTraceHook)(const UtlTraceCall& call);
uint32_t (*utlRandHook)(uint32_t n, uint32_t result);

ActRecord* UTLtrace(const char* op, ActRecord* made, std::initializer_list<int32_t> args) {
  if (!utlTraceHook) return made;
  UtlTraceCall c{op, {}, 0, made};
  // Arguments past the sixth are dropped, so argc stays within the array.
  for (int32_t v : args)
    if (c.argc < UTL_TRACE_ARGS) c.args[c.argc++] = v;
  utlTraceHook(c);
  return made;
}
