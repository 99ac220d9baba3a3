/*
 * Writes a tiny installer disc into a host folder and brings the menu to the point where an
 * install from it can start. INSDwriteDisc needs only the host; INSDprepareMenu works on the
 * menu's shared state and needs that folder mounted as D: first. INSDrecorded reads back from the
 * registry the paths stored for a title.
 */
#include "tools/discs/insdisc.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "menu/mnu.h"
#include "menu/ttl.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "services/drive.h"
#include "services/reg.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/imgwriter.h"

namespace {

// An 8-bit ".gcs" image of one colour (index 1) with index 0 black.
std::string plainGcs(int width, int height, unsigned rgb) {
  IndexedImage img;
  img.width = width;
  img.height = height;
  img.pixels.assign(size_t(width) * size_t(height), 1);
  // Index 1 owns palette bytes 3 to 5, so 0x204080 is stored there as 0x20, 0x40, 0x80; the other
  // 255 entries stay black.
  img.paletteRgb.assign(256 * 3, 0);
  img.paletteRgb[3] = uint8_t(rgb >> 16);
  img.paletteRgb[4] = uint8_t(rgb >> 8);
  img.paletteRgb[5] = uint8_t(rgb);
  std::vector<uint8_t> gmp = GMPwrite(img, 8);
  std::vector<uint8_t> gcs = GCSencode(gmp.data(), gmp.size());
  return std::string(gcs.begin(), gcs.end());
}

}  // namespace

bool INSDwriteDisc(const std::string& dir, std::string* error) {
  const struct {
    std::string path, bytes;
  } kFiles[] = {
      {"gpmenu/gpuninst.exe", "uninstaller"},
      {"gpmenu/instbg.gcs", plainGcs(320, 240, kInsDiscBackground)},
      {"gpmenu/instfont.gcs", plainGcs(160, 128, 0xFFFFFF)},
      {"gpmenu/mater.gcs", plainGcs(320, 4, kInsDiscBar)},
      {"gpmenu/instcha.gcs", plainGcs(512, 600, kInsDiscFigure)},
      {"Kyr4_1/Kyr4_1.exe", "game"},
      {"Kyr4_1/Kyr4_1_s.fld", std::string(3000, 's')},
      {"Kyr4_1/grp/readonly.dat", "fixed"},
      {"Fernel2/Fernel2.exe", "game"},
      {"Fernel2/frn2nd.fld", std::string(1000, 'f')},
      {"Fernel2/Savedata/system.sav", std::string(68, 0)},
  };
  for (const auto& f : kFiles) {
    if (!plat::writeHostFile(dir + "/" + f.path, f.bytes)) {
      if (error) *error = "cannot write " + dir + "/" + f.path;
      return false;
    }
  }
  // Comes after the loop, which has to create the file before it can be made read-only.
  chmod((dir + "/Kyr4_1/grp/readonly.dat").c_str(), 0444);
  return true;
}

bool INSDprepareMenu() {
  MNUreset();
  std::strcpy(MNUstate().menuFolder, "D:\\gpmenu");
  if (!plat::setCurrentDir("D:\\gpmenu")) return false;
  SYSinitDrives();
  TTLinitTables();
  TTLreadInstallState();
  return true;
}

std::string INSDrecorded(const char* titleId, const char* name) {
  char buf[256] = {};
  uint32_t size = sizeof buf;
  // Any name but "InstPath" reads the save path; size goes in as the buffer's capacity.
  int ok = std::strcmp(name, "InstPath") == 0 ? REGgetInstPath(titleId, buf, &size) : REGgetSavePath(titleId, buf, &size);
  return ok ? buf : "-";
}
