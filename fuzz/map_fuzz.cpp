// Map layer files loaded as a map's layers (the first byte: bit 0 the file is also
// the shadow, bit 1 also layer 2), then queried and moved over.
#include "engine/act.h"
#include "engine/bld.h"
#include "engine/fld.h"
#include "engine/spc.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/dgl.h"
#include "fuzz/fuzzenv.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace {
// Writes a 32x32 sheet filled with index 12, packed from an 8-bit BMP. The 48 palette bytes make
// 16 colours, so index 12 has an entry.
void putSheet(const std::string& name) {
  IndexedImage img;
  img.width = img.height = 32;
  img.pixels.assign(32 * 32, 12);
  img.paletteRgb.assign(48, 0x40);
  std::vector<uint8_t> bmp = BMPwrite(img, 8);
  std::vector<uint8_t> cnx = CNXencode(bmp.data(), bmp.size());
  plat::writeHostFile(fuzz::prefix() + "/drive_c/cnx/" + name, std::string(cnx.begin(), cnx.end()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The sheets, the cel table and the display are set up once and serve every input; only a.map
  // changes.
  static const bool started = [] {
    fuzz::prefix();
    putSheet("high.cnx");
    putSheet("ts.cnx");
    plat::writeHostFile(fuzz::prefix() + "/drive_c/dat/ts.cel", std::string(24, '\0'));
    SPCreset();
    BLDselect(BLD_FERNEL2, BLD_ACTORS);
    ACTinit();
    // The variable's address serves just as a non-null window value.
    DGLsetMainWindow(&started);
    return DGLinit(0) && DGLsetScreenMode(nullptr, 2);
  }();
  if (!started || size < 1) return 0;
  fuzz::putFile("a.map", data + 1, size - 1);
  BLDselect(BLD_FERNEL2, BLD_FILES);
  fuzz::run([&] {
    MapRecord r{"a.map", "a.map", (data[0] & 1) ? "a.map" : nullptr, (data[0] & 2) ? "a.map" : nullptr, nullptr, "ts"};
    MAPload(&r, 0);
    const int32_t box[3] = {6, 6, 16};
    // Positions are 16.16 fixed point and run from (-20, -8) at i = 0 to (260, 160) at i = 7, so
    // the first lies at negative coordinates. The x speed goes from -8 to 6 and the y speed from 3
    // to -4, which covers both directions and zero.
    for (int i = 0; i < 8; i++) {
      Fixed16 pos[3] = {(i * 40 - 20) << 16, (i * 24 - 8) << 16, 0};
      Fixed16 vel[3] = {(i - 4) << 17, (3 - i) << 16, 1 << 15};
      MAPheightAt(pos[0], pos[1]);
      MAPattrAt(pos[0], pos[1]);
      MAPmove(pos, vel, box, nullptr);
      MAPmoveLoose(pos, vel, box, nullptr);
    }
  });
  // Stays outside fuzz::run so that the map is freed even when a fatal exit cuts the load short.
  MAPfree();
  return 0;
}
