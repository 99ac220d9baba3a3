#include "tools/discs/frn2disc.h"

#include <cstdint>
#include <vector>

#include "tools/writers/fldwriter.h"
#include "tools/discs/frn2sheet.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {
// A 256 x 256 texture of the tunnel: bands of the discs' colour ramp.
std::vector<uint8_t> tunnelTexture(int seed) {
  Frn2Picture p(256, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) p.img.pixels[size_t(y) * 256 + x] = uint8_t(FRN2_RAMP + (((x * seed) ^ y) & 63));
  return p.cnx();
}

// The sheets of the title, the first mode: the system font, the window frames, the
// maker logo's eight cels, the prologue's background pair and its eight lines, and the
// title's pieces (background, picture, the menu's items in cels 2-5 and 31, the logo,
// its shine pair and the press-start line).
void titleSheets(Frn2Files& w) {
  std::vector<CelRecord> unused, lines, title, frames;
  w.put("cnx/sysfont.cnx", FRN2celGrid(128, 8, 8, 16, unused).cnx());
  w.plainSheet("messwin.cnx", "messwin.cel");
  w.put("cnx/messwin2.cnx", FRN2celGrid(64, 16, 16, 8, frames).cnx());
  w.put("cnx/tlvrlog.cnx", FRN2celGrid(8, 320, 64, 1, unused).cnx());
  w.put("cnx/op_bg.cnx", FRN2celGrid(2, 640, 480, 1, unused).cnx());
  w.sheet("op_font.cnx", "op_font.cel", FRN2shelf(std::vector<std::pair<int, int>>(8, {512, 32}), lines), lines);
  std::vector<std::pair<int, int>> sizes(32, {32, 16});
  sizes[0] = {640, 480}, sizes[1] = {512, 128}, sizes[0x17] = {256, 24}, sizes[0x18] = {320, 96};
  sizes[0x19] = sizes[0x1A] = {240, 64}, sizes[0x1D] = {192, 24};
  for (int i : {2, 3, 4, 5, 31}) sizes[size_t(i)] = {192, 32};
  w.sheet("titleall.cnx", "titleall.cel", FRN2shelf(sizes, title), title);
}
}  // namespace

bool FRN2writeDisc(const std::string& dir, const Frn2DiscOptions& options, std::string* error) {
  Frn2Files w{dir + "/Fernel2", error};
  std::string text = "Fernel2 test disc\r\n";
  std::vector<uint8_t> fld;
  if (!FLDpack("FERNEL2", {{"readme.txt", std::vector<uint8_t>(text.begin(), text.end())}}, fld, error)) return false;
  w.put("frn2nd.fld", fld);
  WlkEntry e;
  e.rate = 11025;
  e.data.assign(1102, 0x80);
  w.put("dat/frn2nd.wlk", WLKbuild(WlkLayout::V0200, {e, e}));
  std::vector<MlkSong> songs;
  for (uint8_t n = 0; n < 18; n++) {
    uint8_t key = uint8_t(48 + n);
    std::vector<uint8_t> t = {0x00, 0x90, key, 0x40, 0x60, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    songs.push_back({1, SMFbuild(0, 96, {t})});
  }
  w.put("dat/frn2nd.mlk", MLKbuild(songs));
  w.put("cnx/f_tbl.cnx", tunnelTexture(1));
  w.put("cnx/f_tbl2.cnx", tunnelTexture(3));
  std::string version = "FernelQuorra2nd 1.00\r\n";
  if (options.version) w.put("dat/version.dat", std::vector<uint8_t>(version.begin(), version.end()));
  titleSheets(w);
  return w.ok;
}
