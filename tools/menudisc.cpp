/*
 * Writes the menu's part of a test disc below a host folder: pictures, a sound bank, a music bank,
 * placeholder programs, short movies and two web pages. The picture list is a fixed table extended
 * from the title and movie records, and it is built once and then shared. A picture's place in
 * that list decides its palette, so a test can work out the expected colours from the name alone.
 * Writing stops at the first file that fails, and the files written before it stay.
 */
#include "tools/menudisc.h"

#include "menu/ttl.h"
#include "platform/testing.h"
#include "tools/aviwriter.h"
#include "tools/gcswriter.h"
#include "tools/imgwriter.h"
#include "tools/mlkwriter.h"
#include "tools/wlkwriter.h"

namespace {

std::vector<MenuDiscImage> buildImages() {
  // Each row is name, width, height and count, the last being what MENUdiscColor derives its
  // marked entries from. Moving a row changes the colours of all pictures after it.
  std::vector<MenuDiscImage> v = {
      {"wall.gcs", 640, 480, 160},     {"bt_game1.gcs", 640, 480, 80}, {"bt_game2.gcs", 640, 480, 80},
      {"bt_sys1.gcs", 288, 384, 10},   {"bt_sys2.gcs", 384, 192, 10},  {"icon.gcs", 224, 32, 11},
      {"hp_sys1.gcs", 448, 464, 5},    {"hp_sys2.gcs", 256, 352, 5},   {"hp_icon.gcs", 480, 304, 5},
      {"bt_avi1.gcs", 160, 240, 80},   {"bt_avi2.gcs", 160, 240, 80},  {"bt_sys3.gcs", 256, 256, 10},
      {"movie.gcs", 640, 480, 160},    {"hp_sys3.gcs", 208, 400, 5},
  };
  TTLinitTables();
  // A null title ends the table early; a title without an icon is merely passed over.
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
    if (t->iconImage) v.push_back({t->iconImage, 64, 64, 80});
  for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++)
    v.push_back({m->stillImage, 288, 216, 80});
  return v;
}

// Gives the first match, so a repeated name takes the colours of its first place in the list.
int imageNumber(const std::string& name) {
  const auto& v = MENUdiscImages();
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].name == name) return int(i);
  return -1;
}

bool put(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (plat::writeHostFile(path, std::string(bytes.begin(), bytes.end()))) return true;
  if (error) *error = "cannot write " + path;
  return false;
}

}  // namespace

const std::vector<MenuDiscImage>& MENUdiscImages() {
  // Built on the first call. buildImages must not reach back here, through imageNumber for
  // instance, while the list is still being made.
  static const std::vector<MenuDiscImage> images = buildImages();
  return images;
}

void MENUdiscColor(const std::string& image, int entry, uint8_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  int k = imageNumber(image);
  if (k < 0) return;
  int count = MENUdiscImages()[size_t(k)].count;
  // The marked entries are 0, 2, the last of the count and the one just past it; all others stay
  // black. For bt_game1.gcs (k = 1, count 80), entry 79 is j = 2 and gives 17, 150, 150.
  const int marked[] = {0, 2, count - 1, count};
  for (int j = 0; j < 4; j++)
    if (entry == marked[j]) {
      // Distinct for every image and entry, never black or white.
      rgb[0] = uint8_t(10 + k * 7);
      rgb[1] = uint8_t(30 + j * 60);
      rgb[2] = uint8_t(100 + (k & 1) * 50);
      return;
    }
}

std::vector<uint8_t> MENUdiscPicture(const MenuDiscImage& image) {
  IndexedImage img;
  img.width = image.width;
  img.height = image.height;
  // Every pixel uses entry 2, which is a marked one, so the picture shows as one flat colour.
  img.pixels.assign(size_t(image.width) * size_t(image.height), 2);
  for (int i = 0; i < 256; i++) {
    uint8_t rgb[3];
    MENUdiscColor(image.name, i, rgb);
    img.paletteRgb.insert(img.paletteRgb.end(), rgb, rgb + 3);
  }
  std::vector<uint8_t> gmp = GMPwrite(img, 8);
  return GCSencode(gmp.data(), gmp.size());
}

bool MENUwriteDisc(const std::string& hostDir, std::string* error) {
  std::string menu = hostDir + "/gpmenu";
  for (const MenuDiscImage& i : MENUdiscImages())
    if (!put(menu + "/" + i.name, MENUdiscPicture(i), error)) return false;
  WlkEntry click;
  click.data.assign(220, 0x80);
  WlkEntry second = click;
  second.data.assign(110, 0x90);
  // A MIDI track: note 60 on at once, off after 0x60 = 96 ticks, then the end-of-track event.
  std::vector<uint8_t> track = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  // Just the two letters that open a DOS or Windows program; the same bytes serve for every
  // program file below.
  std::vector<uint8_t> bytes = {'M', 'Z'};
  if (!put(menu + "/GPmenu.wlk", WLKbuild(WlkLayout::V0200, {click, second}), error) ||
      !put(menu + "/GPmenu.mlk", MLKbuild({{1, SMFbuild(0, 96, {track})}}), error) ||
      !put(menu + "/Gpschk.exe", bytes, error) || !put(menu + "/activex/jawint.exe", bytes, error) ||
      !put(menu + "/activex/wintdist.exe", bytes, error))
    return false;
  TTLinitTables();
  for (const TitleRecord* t = TTLtitles(); t < TTLtitles() + kTtlTitles && t->title; t++)
    if (t->cdFolder && t->program && !put(hostDir + "/" + t->cdFolder + "/" + t->program, bytes, error)) return false;
  for (const MovieRecord* m = TTLmovies(); m < TTLmovies() + kTtlMovies && m->title; m++)
    if (!put(hostDir + "/" + m->folder + "/" + m->file, AVIbuild(8, 6, kMenuMovieFrames, kMenuMovieFps, {}), error))
      return false;
  std::vector<uint8_t> page = {'<', 'p', '>', '\n'};
  return put(hostDir + "/html/index.htm", page, error) && put(hostDir + "/intro/index.htm", page, error);
}
