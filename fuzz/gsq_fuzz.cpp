// A 3D script image loaded into bank 1 and run for a frame: the
// interpreter takes any bytes as code. The image is CNX-packed here when it is not
// already; the camera group runs its own code, the 3D game's other instruction groups
// answer with the tools' stand-ins.
#include <vector>

#include "engine/act.h"
#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "fuzz/fuzzenv.h"
#include "tools/writers/cnxwriter.h"
#include "tools/discs/kyrfake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  std::vector<uint8_t> image(data, data + size);
  if (!CNXgetSize(image.data(), image.size())) image = CNXencode(image.data(), image.size());
  // Fresh banks and tasks for every input, as a new run of the game has.
  if (!kyrFakeStartRun()) return 0;
  fuzz::run([&] {
    if (OVLloadPacked(&ovlBankTable[1], image.data(), uint32_t(image.size()), ovlBankTable[0].committed, 1)) {
      ActTask* t = ACTcreate(&GSQrun, 0);
      t->ip = SPCread32(GSQbankEntries(1));
      // A turn ends after 2^20 instructions: one frame of a script that never yields,
      // each instruction a camera pose, takes about twenty seconds here, so one frame.
      kyrFakeRunFrames(1);
    }
  });
  return 0;
}
