// A 3D message text: any bytes as characters and '$' codes, run for a few frames by a
// message task with a window and by a script task without an owner, over the
// tactical records; the confirm and skip keys are held every other frame so the
// waits and the skip run too.
#include <cstring>
#include <vector>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fuzz/fuzzenv.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/crp.h"
#include "tools/discs/kyrfake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  if (!kyrFakeStartRun()) return 0;
  kyr::tac::CRPmapRecords();
  kyr::msq::MSQresetSlots();
  kyr::msq::MSQregister();
  kyr::tac::CRPregisterMessageQueries();
  // At a fixed address, so that the seeds' jumps and calls land in the text.
  const uint32_t text = 0x58000000;
  uint8_t* host = SPCmap(text, uint32_t(size) + 1, "text");
  if (!host) return 0;
  if (size) std::memcpy(host, data, size);
  fuzz::run([&] {
    kyr::MSQstart(text, 0);
    ActTask* s = ACTcreate(&GSQrun, 1);
    s->msgSlot = kyr::MSQallocSlot(text, nullptr);
    kyr::MSQrun(s);
    for (int f = 0; f < 6; f++) {
      gsqPadHeld = f & 1 ? 0x0F08 : 0;
      gsqPadPressed = gsqPadHeld;
      kyrFakeRunFrames(1);
    }
  });
  gsqPadHeld = gsqPadPressed = 0;
  SPCunmap(text);
  return 0;
}
