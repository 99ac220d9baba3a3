// "item.sq" files in data slot 3, decoding and naming fixed and generated codes from
// the input's first 32 bytes, and rolling shop and drop equipment at the level they give.
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fuzz/fuzzenv.h"
#include "platform/lebytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  if (size < 33) return 0;
  if (!GSQsetSlotData(ITM_DATA_SLOT, "item.sq", data + 32, uint32_t(size - 32))) return 0;
  for (int i = 0; i < 8; i++) {
    uint32_t code = LEget32(data + 4 * i);
    ItemRecord r;
    ITMdecode(code, &r);
    ITMdecode(code & 0xFFF, &r);
    char name[16] = {};
    ITMgeneratedName(code, name, sizeof name);
    ITMgeneratedName(code & 0xFFF, name, sizeof name);
  }
  gsqGame.vars[GV_KILLS] = int32_t(LEget16(data));
  gsqGame.vars[GV_LEVEL] = data[2];
  for (int i = 0; i < 4; i++) ITMrollStock(), ITMrollDrop(int8_t(data[3]));
  GSQfreeSlots();
  return 0;
}
