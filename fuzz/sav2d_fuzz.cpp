// The 2D game's saves read as the game reads them: the first byte says which file
// the rest is (0 the settings file, 1 a slot, 2 a cleared save of episode 1, which
// is also imported against a small "item.sq").
#include <cstring>

#include "engine/fld.h"
#include "engine/bld.h"
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/sav.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fuzz/fuzzenv.h"
#include "platform/testing.h"
#include "tools/writers/itemwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& prefix = fuzz::prefix();
  static const bool started = [] {
    ItemSqSpec spec;
    spec.fixed[0x901] = ItemRecord{};
    spec.bases[0x12] = ItemSqBase{};
    spec.prefixes[0] = ItemSqAffix{};
    std::vector<uint8_t> sq = ITMWbuild(spec);
    return GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())) == 1;
  }();
  if (!started) return 0;
  BLDselect(BLD_FERNEL2, BLD_FILES);
  std::strcpy(gmSaveFolder, "C:\\s");
  std::strcpy(gmPrevSaveFolder, "C:\\p");
  const char* files[3] = {"/drive_c/s/system.sav", "/drive_c/s/save0.sav", "/drive_c/p/save0.sav"};
  std::string path = prefix + files[data[0] % 3];
  plat::writeHostFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  fuzz::run([&] {
    SavHeader h;
    switch (data[0] % 3) {
      case 0: SAVloadSystem(); break;
      case 1:
        SAVslotHeader(0, &h);
        SAVloadSlot(0);
        break;
      default:
        SAVclearedHeader(0, &h);
        SAVloadCleared(0);
        break;
    }
  });
  std::remove(path.c_str());
  return 0;
}
