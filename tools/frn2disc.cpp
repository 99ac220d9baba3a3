#include "tools/frn2disc.h"

#include <cstdint>
#include <vector>

#include "platform/testing.h"
#include "tools/fldwriter.h"
#include "tools/mlkwriter.h"
#include "tools/wlkwriter.h"

namespace {
bool put(const std::string& path, const std::vector<uint8_t>& b, std::string* error) {
  if (plat::writeHostFile(path, std::string(b.begin(), b.end()))) return true;
  if (error) *error = "cannot write " + path;
  return false;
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
    std::vector<uint8_t> t = {0x00, 0x90, key, 0x40, 0x60, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    songs.push_back({1, SMFbuild(0, 96, {t})});
  }
  if (!put(game + "/dat/frn2nd.mlk", MLKbuild(songs), error)) return false;
  std::string version = "FernelQuorra2nd 1.00\r\n";
  if (options.version && !put(game + "/dat/version.dat", std::vector<uint8_t>(version.begin(), version.end()), error))
    return false;
  return true;
}
