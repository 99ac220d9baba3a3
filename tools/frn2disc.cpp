/*
 * Generates a small set of Fernel2 start-up files in memory with the format writers and saves them
 * below a host folder. Each file goes through put, and the first failure returns false at once, so
 * files written before it stay on the host.
 */
#include "tools/frn2disc.h"

#include <cstdint>
#include <vector>

#include "platform/testing.h"
#include "tools/cnxwriter.h"
#include "tools/fldwriter.h"
#include "tools/imgwriter.h"
#include "tools/mlkwriter.h"
#include "tools/wlkwriter.h"

namespace {
bool put(const std::string& path, const std::vector<uint8_t>& b, std::string* error) {
  if (plat::writeHostFile(path, std::string(b.begin(), b.end()))) return true;
  if (error) *error = "cannot write " + path;
  return false;
}

// A 256 x 256 texture of the tunnel: CNX-packed 8-bit GMP-200, a gray ramp of 64 colours.
std::vector<uint8_t> tunnelTexture(int seed) {
  IndexedImage img;
  img.width = img.height = 256;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) img.pixels.push_back(uint8_t(((x * seed) ^ y) & 63));
  for (int i = 0; i < 64; i++) img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4)});
  std::vector<uint8_t> gmp = GMPwrite(img, 8, 64);
  return CNXencode(gmp.data(), gmp.size());
}
}  // namespace

bool FRN2writeDisc(const std::string& dir, const Frn2DiscOptions& options, std::string* error) {
  std::string game = dir + "/Fernel2";
  std::string text = "Fernel2 test disc\r\n";
  std::vector<uint8_t> fld;
  if (!FLDpack("FERNEL2", {{"readme.txt", std::vector<uint8_t>(text.begin(), text.end())}}, fld, error) ||
      !put(game + "/frn2nd.fld", fld, error))
    return false;
  WlkEntry e;
  e.rate = 11025;
  e.data.assign(1102, 0x80);
  if (!put(game + "/dat/frn2nd.wlk", WLKbuild(WlkLayout::V0200, {e, e}), error)) return false;
  std::vector<MlkSong> songs;
  for (uint8_t n = 0; n < 18; n++) {
    uint8_t key = uint8_t(48 + n);
    // One track: note on at delta 0, note off 0x60 = 96 ticks later, then the end-of-track event.
    // Keys run from 48 to 65 over the 18 songs.
    std::vector<uint8_t> t = {0x00, 0x90, key, 0x40, 0x60, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    songs.push_back({1, SMFbuild(0, 96, {t})});
  }
  if (!put(game + "/dat/frn2nd.mlk", MLKbuild(songs), error)) return false;
  if (!put(game + "/cnx/f_tbl.cnx", tunnelTexture(1), error) || !put(game + "/cnx/f_tbl2.cnx", tunnelTexture(3), error))
    return false;
  std::string version = "FernelQuorra2nd 1.00\r\n";
  // Without options.version the && stops before put, so leaving the file out still counts as
  // success.
  if (options.version && !put(game + "/dat/version.dat", std::vector<uint8_t>(version.begin(), version.end()), error))
    return false;
  return true;
}
