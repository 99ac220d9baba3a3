#include "saver/svrart.h"

#include <cstring>

#include "platform/dib.h"
#include "platform/files.h"

const char* const kSvrArtNames[SVR_ART_COUNT] = {"BEESAV", "BEEMSK", "MESSAGEDIB"};

namespace {

constexpr int kSizes[SVR_ART_COUNT][2] = {{384, 256}, {384, 256}, {472, 336}};
std::string gFolder;
SvrDib gArt[SVR_ART_COUNT];
bool gLoaded[SVR_ART_COUNT];

// Our placeholder colours: black, the four walking directions, the panel's fill and
// border, white.
const uint8_t kColours[][3] = {{0, 0, 0},     {230, 180, 60}, {80, 200, 90}, {220, 90, 70},
                               {90, 140, 230}, {20, 30, 90},  {200, 210, 255}};
constexpr uint8_t kWhite = 255;

SvrDib blank(int w, int h) {
  SvrDib d;
  d.header.biSize = 40;
  d.header.biWidth = w;
  d.header.biHeight = h;
  d.header.biPlanes = 1;
  d.header.biBitCount = 8;
  d.header.biClrUsed = 256;
  for (size_t i = 0; i < sizeof kColours / sizeof kColours[0]; i++)
    d.colors[i] = {kColours[i][2], kColours[i][1], kColours[i][0], 0};
  d.colors[kWhite] = {255, 255, 255, 0};
  d.bits.assign(size_t((w + 3) & ~3) * size_t(h), 0);
  return d;
}

// The pixel at (x, y) counted from the top row.
uint8_t& at(SvrDib& d, int x, int y) {
  size_t stride = size_t((d.header.biWidth + 3) & ~3);
  return d.bits[size_t(d.header.biHeight - 1 - y) * stride + size_t(x)];
}

// A figure: a head and a body in the direction's colour, two legs apart by the phase.
bool figure(int f, int x, int y) {
  int phase = f % 6 < 3 ? f % 6 : 6 - f % 6;
  auto in = [](int px, int py, int cx, int cy, int r) { return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r; };
  if (in(x, y, 32, 16, 10) || in(x, y, 32, 36, 14)) return true;
  int lx = 24 - phase * 2, rx = 36 + phase * 2;
  return y >= 48 && y < 62 && ((x >= lx && x < lx + 5) || (x >= rx && x < rx + 5));
}

}  // namespace

SvrDib SVRplaceholder(SvrArt which) {
  SvrDib d = blank(kSizes[which][0], kSizes[which][1]);
  if (which == SVR_PANEL) {
    // The message's lines run from x 96 up to 368 pixels on, their italic leaning a few
    // pixels further: a thin frame at the panel's edges (its corners cut away) stands
    // clear of them, and left of the text the hero, who speaks the message, stands in
    // a frame of his own.
    for (int y = 0; y < 168; y++)
      for (int x = 0; x < 472; x++) {
        bool edgeX = x < 2 || x >= 470, edgeY = y < 2 || y >= 166;
        bool corner = edgeX && edgeY;
        bool portrait = x >= 12 && x < 84 && y >= 48 && y < 120;
        bool portraitEdge = portrait && (x < 14 || x >= 82 || y < 50 || y >= 118);
        bool hero = x >= 16 && x < 80 && y >= 52 && y < 116 && figure(0, x - 16, y - 52);
        at(d, x, y) = corner ? 0 : edgeX || edgeY || portraitEdge ? 6 : hero ? 1 : 5;
        at(d, x, y + 168) = corner ? kWhite : 0;
      }
    return d;
  }
  for (int f = 0; f < 24; f++)
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        bool on = figure(f, x, y);
        uint8_t v = which == SVR_SHEET ? (on ? uint8_t(1 + f / 6) : 0) : (on ? 0 : kWhite);
        at(d, 64 * (f % 6) + x, 64 * (f / 6) + y) = v;
      }
  return d;
}

// An 8-bit bottom-up picture, uncompressed, of no more colours than 8 bits index.
const plat::DibRules kBmpRules = {plat::dibDepth(8), 40, 0, false, false, plat::DibTable::Strict,
                                  plat::DibRows::AtOffset};

bool SVRparseBmp(const std::string& b, int width, int height, SvrDib* out) {
  plat::DibFile dib;
  if (b.size() < 54 + 1024 ||
      !plat::dibRead(reinterpret_cast<const uint8_t*>(b.data()), b.size(), kBmpRules, &dib) ||
      dib.header.biWidth != width || dib.header.biHeight != height)
    return false;
  SvrDib d;
  d.header = dib.header;
  d.header.biSize = 40;
  std::memcpy(d.colors, dib.table, size_t(dib.colors) * 4);
  d.bits.assign(dib.rows, dib.rows + dib.stride * size_t(dib.height));
  *out = d;
  return true;
}

void SVRsetResourceFolder(const std::string& hostDir) {
  gFolder = hostDir;
  SVRresetArt();
}

void SVRresetArt() {
  for (bool& l : gLoaded) l = false;
}

const SvrDib* SVRfindArt(SvrArt which, std::string* why) {
  if (gLoaded[which]) return &gArt[which];
  if (gFolder.empty()) {
    gArt[which] = SVRplaceholder(which);
  } else {
    std::string path = gFolder + "/" + kSvrArtNames[which] + ".BMP", bytes;
    if (!plat::readHostFile(path, bytes) ||
        !SVRparseBmp(bytes, kSizes[which][0], kSizes[which][1], &gArt[which])) {
      if (why) *why = path + " is no 8-bit bitmap of " + std::to_string(kSizes[which][0]) + "x" +
                      std::to_string(kSizes[which][1]);
      return nullptr;
    }
  }
  gLoaded[which] = true;
  return &gArt[which];
}
