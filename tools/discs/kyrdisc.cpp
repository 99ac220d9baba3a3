/*
 * Makes the 3D game's disc from parts in memory: the script assembler and the picture writer fill
 * a KyrDisc, and KYRwriteDisc sorts its parts into four archives, packing the scripts and the
 * launcher picture on the way. KYRaddFonts adds to the same KyrDisc, so it has to run before the
 * disc is written. KYRwriteSaveStamp stands apart: it writes through the platform's file layer
 * into the save folder, not into the host folder.
 */
#include "tools/discs/kyrdisc.h"

#include <sys/stat.h>

#include <fstream>

#include "engine/ovl.h"
#include "engine/svd.h"
#include "platform/files.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/fldwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/fontwriter.h"
#include "tools/writers/imgwriter.h"
#include "kyr4_1/display/msqtext.h"

std::vector<uint8_t> KYRstartupScript(int quitAfter) {
  GsqAsm a;
  a.entry("main").label("main");
  if (quitAfter > 0) {
    // With quitAfter 3 the script yields twice here, so the quit request below runs in its third
    // frame.
    for (int i = 1; i < quitAfter; i++) a.op(0x10, 11);
    a.op(0x10, 1);
  }
  a.label("loop").op(0x10, 11).jump(0x10, 17, "loop");
  return a.image(GsqAsm::RSQ, ovlBankTable[1].id);
}

std::vector<uint8_t> KYRdataTables(int entries) {
  GsqAsm a;
  for (int k = 0; k < entries; k++) a.entry("t" + std::to_string(k));
  // Entry 16, the last of the default 17, leads to a word holding 0x110.
  for (int k = 0; k < entries; k++) a.label("t" + std::to_string(k)).word(0x100u + uint32_t(k));
  return a.image(GsqAsm::RSQ, ovlBankTable[2].id);
}

std::vector<uint8_t> KYRlauncherPicture() {
  IndexedImage img;
  img.width = 240;
  img.height = 180;
  for (int i = 0; i < 256; i++) {
    img.paletteRgb.push_back(uint8_t(i));
    img.paletteRgb.push_back(uint8_t(255 - i));
    img.paletteRgb.push_back(uint8_t(i * 3));
  }
  // Bands 20 rows high and 16 columns wide: the last pixel (239, 179) gets 8 * 16 + 14 = 142,
  // inside the palette.
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) img.pixels.push_back(uint8_t(y / 20 * 16 + x / 16));
  return BMPwrite(img, 8);
}

KyrDisc KYRdefaultDisc() { return KyrDisc{KYRstartupScript(), KYRdataTables(), KYRlauncherPicture()}; }

namespace {
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}
std::vector<uint8_t> packed(const std::vector<uint8_t>& raw) { return CNXencode(raw.data(), raw.size()); }
}  // namespace

bool KYRwriteDisc(const std::string& hostDir, const KyrDisc& d, std::string* error) {
  std::string folder = hostDir + "/Kyr4_1";
  // The results go unchecked: a folder may exist already, and one that cannot be made shows up
  // when an archive is written. Only the last level of hostDir is made here.
  mkdir(hostDir.c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  std::vector<FldMember> seq, grp, map;
  if (!d.startup.empty()) seq.push_back({"startup.cfs", packed(d.startup)});
  if (!d.tables.empty()) seq.push_back({"seq_dat.cfs", packed(d.tables)});
  for (const KyrDiscFile& f : d.scripts) seq.push_back({f.name, packed(f.bytes)});
  for (const KyrDiscFile& f : d.maps) map.push_back({f.name, f.bytes});
  if (!d.picture.empty()) grp.push_back({"start.cnx", packed(d.picture)});
  // Stored without packing, so a caller adding a ".cnx" file packs it first.
  for (const KyrDiscFile& f : d.graphics) grp.push_back({f.name, f.bytes});
  const struct {
    const char* file;
    const char* folder;
    std::vector<FldMember>* members;
  } archives[] = {{"Kyr4_1_s.fld", "seq\\", &seq}, {"Kyr4_1_g.fld", "grp\\", &grp}, {"Kyr4_1_p.fld", "prm\\", nullptr},
                  {"Kyr4_1_m.fld", "map\\", &map}};
  for (const auto& a : archives) {
    std::vector<uint8_t> out;
    if (!FLDpack(a.folder, a.members ? *a.members : std::vector<FldMember>{}, out, error)) return false;
    if (!writeFile(folder + "/" + a.file, out)) {
      if (error) *error = "cannot write " + folder + "/" + a.file;
      return false;
    }
  }
  return true;
}

// The stamp's values are joined in pairs, the first in the low half: year 2004 and month 5 make
// 0x000507D4. Each has to fit in 16 bits.
bool KYRwriteSaveStamp(int slot, const int stamp[6], std::string* error) {
  std::string path = SVDslotPath(slot);
  if (path.empty() || !SVDhasSaveFolder()) {
    if (error) *error = "slot " + std::to_string(slot) + " has no file in a save folder";
    return false;
  }
  // Word 0 the used length in bytes, words 1-3 the stamp in 16-bit halves.
  uint32_t words[4] = {16, uint32_t(stamp[0]) | uint32_t(stamp[1]) << 16, uint32_t(stamp[2]) | uint32_t(stamp[3]) << 16,
                       uint32_t(stamp[4]) | uint32_t(stamp[5]) << 16};
  // Every level of the folder, from the drive down.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
    plat::createFolder(path.substr(0, at));
  if (!plat::writeFileReplacing(path, words, sizeof words)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool KYRaddFonts(KyrDisc& d) {
  const int width[2] = {20, 10};
  for (int f = 0; f < 2; f++) {
    size_t n = 0;
    const char* order = kyr::MSQbuiltinOrder(f, &n);
    std::vector<uint8_t> img = FNTwrite(order, n, width[f], 20, true);
    // A font that cannot be drawn ends the loop; if it is the second one, the first is already in
    // d.graphics.
    if (img.empty()) return false;
    d.graphics.push_back({"font0" + std::to_string(f) + ".cnx", img});
  }
  return true;
}
