#include "tools/kyrsample.h"

#include <cstdint>
#include <vector>

#include "engine/ovl.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "tools/cnxwriter.h"
#include "tools/cxfwriter.h"
#include "tools/gsqasm.h"
#include "tools/imgwriter.h"
#include "tools/kmapwriter.h"
#include "tools/tacwriter.h"

namespace {

constexpr int kTableCell[2] = {0, 1}, kPillarCell[2] = {4, 0};

// A picture of RGB triples, top row first, painted with plain shapes.
struct Canvas {
  int width, height;
  std::vector<uint8_t> rgb;
  Canvas(int w, int h) : width(w), height(h), rgb(size_t(3 * w * h), 0) {}
  void put(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[size_t(3 * (y * width + x))];
    p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
  }
  void rect(int x, int y, int w, int h, uint32_t c) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++) put(i, j, c);
  }
  void ellipse(int cx, int cy, int rx, int ry, uint32_t c) {
    for (int j = -ry; j <= ry; j++)
      for (int i = -rx; i <= rx; i++)
        if (i * i * ry * ry + j * j * rx * rx <= rx * rx * ry * ry) put(cx + i, cy + j, c);
  }
  std::vector<uint8_t> bmp() const { return BMPwrite24(width, height, rgb); }
};

// The walker's sprites: three cels of 48 x 72 (standing, left foot, right foot) of a
// figure in a blue coat with a red scarf, on black (the textures' colour key).
constexpr int kWalkerCelW = 48, kWalkerCelH = 72;
std::vector<uint8_t> walkerTexture() {
  Canvas c(256, 128);
  for (int k = 0; k < 3; k++) {
    int x = k * 64 + 8;
    int lean = k == 1 ? -4 : k == 2 ? 4 : 0;
    c.rect(x + 14 + lean, 50, 8, 22, 0x4A3020);   // legs
    c.rect(x + 26 - lean, 50, 8, 22, 0x4A3020);
    c.rect(x + 10, 26, 28, 28, 0x2850C8);          // coat
    c.rect(x + 12, 22, 24, 6, 0xD02020);           // scarf
    c.rect(x + 4, 28, 6, 20, 0x2850C8);            // arms
    c.rect(x + 38, 28, 6, 20, 0x2850C8);
    c.ellipse(x + 24, 12, 10, 11, 0xF0C8A0);       // face
    c.rect(x + 14, 0, 20, 6, 0x603010);            // hair
    c.rect(x + 19, 11, 3, 3, 0x202020);            // eyes
    c.rect(x + 27, 11, 3, 3, 0x202020);
  }
  return c.bmp();
}

// The system texture that untextured faces are drawn with: plain white, so that their
// own colours show.
std::vector<uint8_t> systemTexture() {
  Canvas c(16, 16);
  c.rect(0, 0, 16, 16, 0xFFFFFF);
  std::vector<uint8_t> raw = c.bmp();
  return CNXencode(raw.data(), raw.size());
}

// A box as a model node: CXFWcube's sides stretched over [lo, hi] on each axis.
CxfWNode box(float x0, float x1, float y0, float y1, float z0, float z1, CxfWMaterial m) {
  CxfWNode n = CXFWcube(1, {m}, -1);
  const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
  for (size_t i = 0; i < n.vertices.size(); i++) {
    int axis = int(i % 3);
    n.vertices[i] = n.vertices[i] < 0 ? lo[axis] : hi[axis];
  }
  return n;
}

// The room: a floor of 5 x 5 tiles under the map's cells (1.6 units a cell, row y at
// depth -1.6 y), walls on the north, west and east sides, a table and a pillar. One
// root node with the pieces as its children.
std::vector<uint8_t> roomModel() {
  const float cell = 1.6f, half = cell / 2;
  CxfWSpec spec;
  CxfWNode root = box(-half, 4 * cell + half, -0.3f, -0.1f, -4 * cell - half, half, {90, 70, 50, 255, 0});
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) {
      CxfWMaterial m = (x + y) % 2 ? CxfWMaterial{200, 180, 140, 255, 0} : CxfWMaterial{150, 110, 80, 255, 0};
      if (x == kKyrSampleBattleCell[0] && y == kKyrSampleBattleCell[1]) m = {160, 40, 160, 255, 0};  // the rune
      float cx = x * cell, cz = -y * cell;
      root.children.push_back(box(cx - half + 0.04f, cx + half - 0.04f, -0.1f, 0, cz - half + 0.04f, cz + half - 0.04f, m));
    }
  CxfWMaterial wall{120, 140, 170, 255, 0};
  root.children.push_back(box(-half, 4 * cell + half, 0, 2.4f, half, half + 0.2f, wall));              // north
  root.children.push_back(box(-half - 0.2f, -half, 0, 2.4f, -4 * cell - half, half + 0.2f, wall));      // west
  root.children.push_back(box(4 * cell + half, 4 * cell + half + 0.2f, 0, 2.4f, -4 * cell - half, half + 0.2f, wall));
  // The table with its four legs, and the pillar, on the cells the map closes.
  CxfWMaterial wood{170, 90, 30, 255, 0};
  float tx = kTableCell[0] * cell, tz = -kTableCell[1] * cell;
  root.children.push_back(box(tx - 0.6f, tx + 0.6f, 0.6f, 0.7f, tz - 0.5f, tz + 0.5f, wood));
  for (float lx : {-0.5f, 0.4f})
    for (float lz : {-0.4f, 0.3f})
      root.children.push_back(box(tx + lx, tx + lx + 0.1f, 0, 0.6f, tz + lz, tz + lz + 0.1f, wood));
  float px = kPillarCell[0] * cell, pz = -kPillarCell[1] * cell;
  root.children.push_back(box(px - 0.3f, px + 0.3f, 0, 2.4f, pz - 0.3f, pz + 0.3f, {230, 230, 210, 255, 0}));
  spec.roots.push_back(root);
  return CXFWbuild(spec);
}

// The launcher's picture (240 x 180, 8 bits): a dusk sky over hills and a castle.
std::vector<uint8_t> launcherPicture() {
  IndexedImage img;
  img.width = 240, img.height = 180;
  // Colours 0-99 the sky's gradient, then the scene's own.
  for (int i = 0; i < 100; i++) {
    img.paletteRgb.push_back(uint8_t(30 + i * 2));
    img.paletteRgb.push_back(uint8_t(20 + i));
    img.paletteRgb.push_back(uint8_t(90 - i / 3));
  }
  const uint8_t own[][3] = {{40, 70, 40}, {25, 45, 30}, {60, 60, 70}, {30, 30, 40}, {250, 230, 150}, {200, 40, 40}};
  for (const auto& c : own) img.paletteRgb.insert(img.paletteRgb.end(), c, c + 3);
  img.paletteRgb.resize(256 * 3, 0);
  img.pixels.assign(size_t(img.width * img.height), 0);
  auto put = [&](int x, int y, int c) {
    if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.pixels[size_t(y * img.width + x)] = uint8_t(c);
  };
  for (int y = 0; y < 180; y++)
    for (int x = 0; x < 240; x++) put(x, y, y * 99 / 179);
  for (int x = 0; x < 240; x++) {
    int far = 120 + (x * 7 % 40 < 20 ? x * 7 % 40 : 40 - x * 7 % 40) / 2, nearY = 140 + (x - 120) * (x - 120) / 400;
    for (int y = far; y < 180; y++) put(x, y, 101);
    for (int y = nearY; y < 180; y++) put(x, y, 100);
  }
  for (int y = 70; y < 130; y++)  // the castle: keep, two towers, a lit window and a flag
    for (int x = 100; x < 140; x++) put(x, y, 102);
  for (int y = 50; y < 130; y++)
    for (int x = 88; x < 100; x++) put(x, y, 103), put(x + 52, y, 103);
  for (int k = 0; k < 5; k++)
    for (int y = 64; y < 70; y++)
      for (int x = 100 + 8 * k; x < 104 + 8 * k; x++) put(x, y, 102);
  for (int y = 90; y < 100; y++)
    for (int x = 116; x < 124; x++) put(x, y, 104);
  for (int y = 30; y < 50; y++) put(94, y, 103);
  for (int y = 30; y < 38; y++)
    for (int x = 95; x < 95 + (38 - y); x++) put(x, y, 105);
  for (int y = 12; y < 30; y++)  // the moon
    for (int x = 190; x < 208; x++)
      if ((x - 199) * (x - 199) + (y - 21) * (y - 21) < 81) put(x, y, 104);
  return BMPwrite(img, 8);
}

std::vector<uint8_t> assemble(const std::string& src, int bank, std::string* err) {
  GsqAsm a;
  if (!GSQassemble(src, a, err)) return {};
  return a.image(GsqAsm::RSQ, ovlBankTable[bank].id);
}

// Sets a 32-bit field of the running task's record.
std::string field(int offset, const std::string& value) {
  return "  op 4 0x80 " + std::to_string(offset) + " 0\n  " + value + "\n";
}

constexpr int kWalkerTexture = 20;  // a script slot that the return from a battle keeps
std::string cel(int n) { return field(160, ".w32 " + std::to_string(kWalkerTexture << 16 | n)); }

// The walker's script image: the start shows the standing cel; states 4-11 (arrived,
// standing) stand, states 12-15 (stepping) swap the feet every four frames.
std::string walkerSource() {
  std::string s;
  const char* entries[16] = {"start", "leave", "stand", "stand", "stand", "stand", "stand", "stand",
                             "stand", "stand", "stand", "stand", "step",  "step",  "step",  "step"};
  for (const char* e : entries) s += std::string("entry ") + e + "\n";
  s += "label start\n" + cel(0) + "  op 0x10 11\nlabel leave\n  op 0x10 11\n";
  s += "label stand\n" + cel(0) + "label still\n  op 0x10 11\n  jump 0x10 17 still\n";
  std::string wait4 = "  op 0x10 11\n  op 0x10 11\n  op 0x10 11\n  op 0x10 11\n";
  s += "label step\n" + cel(1) + wait4 + cel(2) + wait4 + "  jump 0x10 17 step\n";
  return s;
}

// The map: one block of 5 x 5 cells open to their neighbours, except the cells of the
// table and the pillar, which nobody enters; the party starts on the south row.
bool blocked(int x, int y) {
  return (x == kTableCell[0] && y == kTableCell[1]) || (x == kPillarCell[0] && y == kPillarCell[1]);
}
std::string mapSource() {
  std::string s = "start 0 0 0\nblock 0 0 0 5 5 0\n";
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 5; x++) {
      std::string exits;
      if (!blocked(x, y)) {
        if (y > 0 && !blocked(x, y - 1)) exits += "N";
        if (x > 0 && !blocked(x - 1, y)) exits += "W";
        if (y < 4 && !blocked(x, y + 1)) exits += "S";
        if (x < 4 && !blocked(x + 1, y)) exits += "E";
      }
      s += (x ? " 1/" : "1/") + (exits.empty() ? std::string("-") : exits) + "/0";
    }
    s += "\n";
  }
  return s;
}

// The start-up script: the cameras behind and above the party, the room's model, the
// walker's texture, the map with the party on it, and the walk led by the pad.
std::string startupSource() {
  std::string room = field(0, ".w32 1") + field(156, ".w32 10") + field(160, ".w32 1") + field(168, ".f32 0") +
                     field(172, ".f32 0") + field(176, ".f32 0");
  for (int i = 0; i < 3; i++) room += field(180 + 4 * i, ".f32 1");
  return "entry main\n"
         "label main\n"
         "  op 0x16 0              # cameras and light\n"
         "  op 0x16 2              # a dark blue behind the room\n"
         "  .b8 16 20 48 0\n"
         "  op 0x16 3 0 0x14       # camera 0's base pose: looking down on the party from behind\n"
         "  .f32 0.6\n  .f32 0\n  .f32 0\n"
         "  .f32 24\n"
         "  op 0x17 8 0x11 0       # the room in model slot 1\n"
         "  .w32 1\n"
         "  .addr roomName\n"
         "  op 0x17 16 0x10 0      # the walker's sprites\n"
         "  .w16 " + std::to_string(kWalkerTexture) + " 0\n"
         "  .addr walkerName\n"
         "  .addr walkerCels\n"
         "  op 0x17 3              # the block file\n"
         "  .addr mapName\n"
         "  op 0x1B 2 0            # the map set up on its start cell\n"
         "  op 0x1B 10 0           # the turn task and the follow camera\n"
         "  op 0x1B 10 16 1        # walker image 1 of the table...\n"
         "  op 0x1B 10 18          # ...is the party\n" +
         field(224, ".w16 " + std::to_string(kKyrSampleStart[0]) + " " + std::to_string(kKyrSampleStart[1])) +
         field(228, ".w16 0 1") +
         "  op 0x1B 10 51 0        # on the start cell, facing north\n"
         "  .b8 224 226 228 230\n"
         "  op 0x10 11\n"
         "  op 0x1F 34 0 62        # the pad leads the automatic walk\n"
         "  .w32 1\n"
         "  op 0x1C 34\n"
         "label walk\n"
         "  op 0x10 11\n"
         "  op 0x10 9              # the pads\n"
         "  op 0x1C 2              # a step where the pad points\n"
         "  .addr walk\n"
         "  .addr walk\n"
         "  jump 0x10 17 walk\n"
         "label room\n" +
         room +
         "label roomStill\n"
         "  op 0x10 11\n"
         "  jump 0x10 17 roomStill\n"
         "label walkerCels         # x, y, w, h, hotspot x, y\n"
         "  .w16 8 0 48 72 24 72\n"
         "  .w16 72 0 48 72 24 72\n"
         "  .w16 136 0 48 72 24 72\n"
         "label roomName\n"
         "  .text \"grp\\\\room.cxf\"\n"
         "label walkerName\n"
         "  .text \"grp\\\\walker.bmp\"\n"
         "label mapName\n"
         "  .text \"map\\\\room.map\"\n";
}

}  // namespace

bool KYRsampleDisc(KyrDisc* d, std::string* err) {
  std::string why;
  auto fail = [&](const std::string& what) {
    if (err) *err = what + ": " + why;
    return false;
  };
  *d = KyrDisc{};
  d->picture = launcherPicture();
  if (!KYRaddFonts(*d)) {
    why = "the platform's text service has no font";
    return fail("fonts");
  }
  d->startup = assemble(startupSource(), 1, &why);
  if (d->startup.empty()) return fail("start-up script");
  std::vector<uint8_t> walker = assemble(walkerSource(), kyr::dun::kWalkerBank, &why);
  if (walker.empty()) return fail("walker script");
  d->scripts.push_back({"walk.cfs", walker});
  if (!TACbuildImage("walker 1 \"seq\\walk.cfs\"\n", d->tables, &why)) return fail("corps data");
  KMapWFile map;
  if (!KMAPWparse(mapSource(), map, &why)) return fail("map");
  d->maps.push_back({"room.map", KMAPWbuild(map)});
  d->graphics.push_back({"room.cxf", roomModel()});
  d->graphics.push_back({"walker.bmp", walkerTexture()});
  d->graphics.push_back({"system.cnx", systemTexture()});
  return true;
}

int KYRwriteSampleGame(const std::string& root, std::string* err) {
  KyrDisc d;
  if (!KYRsampleDisc(&d, err)) return 0;
  return KYRwriteDisc(root, d, err) ? 1 : 0;
}
