#include "tools/discs/kyrsample.h"

#include <cstdint>
#include <vector>

#include "engine/ovl.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "tools/discs/btlfixture.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/kmapwriter.h"
#include "tools/discs/kyrdisc.h"
#include "tools/writers/tacwriter.h"

namespace {

// Cells (x, y) of the map's only block: where the party starts, the rune whose standing
// starts the battle, and the two that the table and the pillar close.
constexpr int kStartCell[2] = {2, 4}, kRuneCell[2] = {2, 1};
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

// A small font of 3 x 5 cells (a row of three bits per line, top line first) for the
// digits and the few letters the battle display writes.
const struct {
  char c;
  uint16_t rows[5];
} kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'E', {7, 4, 6, 4, 7}},
    {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}},
    {'N', {6, 5, 5, 5, 5}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}},
    {'V', {5, 5, 5, 5, 2}}, {'!', {2, 2, 2, 0, 2}},
};
// Writes text from (x, y), each cell scale x scale pixels, a glyph 4 cells apart.
void write(Canvas& c, int x, int y, const std::string& text, int scale, uint32_t colour) {
  for (char ch : text) {
    for (const auto& g : kGlyphs)
      if (g.c == ch)
        for (int row = 0; row < 5; row++)
          for (int col = 0; col < 3; col++)
            if (g.rows[row] >> (2 - col) & 1) c.rect(x + col * scale, y + row * scale, scale, scale, colour);
    x += 4 * scale;
  }
}

// The battle's backdrop (640 x 480, 8 bits): a sky over far hills and a meadow.
std::vector<uint8_t> meadowPicture() {
  IndexedImage img;
  img.width = 640, img.height = 480;
  for (int i = 0; i < 128; i++) {  // 0-127 the sky, 128-255 the meadow, dark to light
    img.paletteRgb.push_back(uint8_t(60 + i));
    img.paletteRgb.push_back(uint8_t(110 + i));
    img.paletteRgb.push_back(uint8_t(200 + i / 3));
  }
  for (int i = 0; i < 128; i++) {
    img.paletteRgb.push_back(uint8_t(30 + i / 3));
    img.paletteRgb.push_back(uint8_t(80 + i / 2));
    img.paletteRgb.push_back(uint8_t(30 + i / 4));
  }
  img.pixels.resize(size_t(640 * 480));
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      int hill = 170 + (x % 160 < 80 ? x % 160 : 160 - x % 160) / 4;
      uint8_t c = y < hill ? uint8_t(y * 127 / 200 > 127 ? 127 : y * 127 / 200)
                           : uint8_t(128 + ((y - hill) * 100 / (480 - hill)) + ((x * 7 + y * 3) % 13 == 0 ? 20 : 0));
      img.pixels[size_t(y * 640 + x)] = c;
    }
  return BMPwrite(img, 8);
}

// The damage numbers' digits (texture slot 38): cels 0-9 of 8 x 12 in a row, white
// (the numbers tint them), with a dark edge.
constexpr int kDigitW = 8, kDigitH = 12;
std::vector<uint8_t> digitsTexture() {
  Canvas c(128, 16);
  for (int d = 0; d < 10; d++) {
    std::string t(1, char('0' + d));
    write(c, d * kDigitW + 2, 2, t, 2, 0x202020);
    write(c, d * kDigitW + 1, 1, t, 2, 0xFFFFFF);
  }
  return c.bmp();
}

// The slime of the battles (texture slot 67), cut by slimeCels: cel 1 the slime on the
// stage (32 x 32 at 0, 0), cel 0 its picture on the battle display's plate (64 x 14 at
// 0, 40): a small slime and its name on a plate of the members' plates' size.
constexpr uint32_t kSlimeGreen = 0x30A040;
std::vector<uint8_t> monsterTexture() {
  Canvas c(128, 64);
  c.ellipse(16, 20, 15, 11, kSlimeGreen);
  c.rect(1, 20, 31, 11, kSlimeGreen);
  c.ellipse(10, 16, 4, 3, 0x90E090);  // shine
  c.rect(9, 20, 4, 5, 0x101010);      // eyes
  c.rect(19, 20, 4, 5, 0x101010);
  c.rect(12, 27, 8, 2, 0x701010);     // mouth
  c.rect(0, 40, 62, 14, 0x1C4020);    // the plate
  c.rect(1, 41, 60, 12, 0x2C6030);
  c.ellipse(7, 47, 4, 3, kSlimeGreen);
  c.rect(3, 47, 9, 4, kSlimeGreen);
  c.rect(5, 47, 1, 2, 0x101010), c.rect(9, 47, 1, 2, 0x101010);
  write(c, 16, 42, "SLIME", 2, 0xFFFFFF);
  return c.bmp();
}

// The battle display's sheet (surface 42), cut by the rectangles of statusCels: the
// digits 0-9 (cels 116-125), the blank digit (126), the mark of a level of 100 or more
// (130), the members' name plates (99 + member id), "HP" (96), "LV" (98), the morale
// meter's heart (91) and the morale mode's two marks (131, 132). The level's digits
// stand on the right of "LV" (x - 16 and x - 8 of a plate's block, the label at
// x - 32) and "HP" begins at x: so "LV" is the left end of a box 32 wide that the
// digits are drawn over, and "HP" stands 2 pixels into its own cel, the labels on the
// digits' baseline, so that a level reads with its label and apart from "HP".
struct SheetCel {
  int cel, x, y, w, h;
};
const SheetCel kSheetCels[] = {
    {116, 0, 0, 8, 12},    {117, 8, 0, 8, 12},   {118, 16, 0, 8, 12},  {119, 24, 0, 8, 12},  {120, 32, 0, 8, 12},
    {121, 40, 0, 8, 12},   {122, 48, 0, 8, 12},  {123, 56, 0, 8, 12},  {124, 64, 0, 8, 12},  {125, 72, 0, 8, 12},
    {126, 80, 0, 8, 12},   {130, 88, 0, 8, 12},  {100, 0, 16, 48, 14}, {101, 48, 16, 48, 14}, {96, 0, 32, 12, 12},
    {98, 80, 32, 32, 12},   {91, 32, 32, 10, 10}, {131, 48, 32, 12, 12}, {132, 64, 32, 12, 12},
};
const char* const kMemberNames[2] = {"REN", "MIA"};
std::vector<uint8_t> statusSheet() {
  Canvas c(128, 48);
  for (int d = 0; d < 10; d++) write(c, d * 8 + 1, 1, std::string(1, char('0' + d)), 2, 0xFFFFFF);
  write(c, 88 + 1, 1, "!", 2, 0xFFE040);
  for (int m = 0; m < 2; m++) {
    c.rect(48 * m, 16, 46, 14, 0x203060);
    c.rect(48 * m + 1, 17, 44, 12, 0x304890);
    write(c, 48 * m + 4, 18, kMemberNames[m], 2, 0xFFFFFF);
  }
  write(c, 2, 38, "HP", 1, 0xFFC040);
  c.rect(80, 32, 32, 12, 0x304870);
  c.rect(81, 33, 30, 10, 0x182838);
  write(c, 83, 38, "LV", 1, 0x80E0FF);
  c.ellipse(35, 35, 2, 2, 0xE03040), c.ellipse(39, 35, 2, 2, 0xE03040);
  for (int j = 0; j < 5; j++) c.rect(33 + j, 36 + j, 8 - 2 * j, 1, 0xE03040);
  c.ellipse(54, 38, 5, 5, 0x4080FF);
  c.ellipse(70, 38, 5, 5, 0xFF6020);
  return c.bmp();
}
// The sheet's rectangle table for a rectangle cut: eight bytes a cel, cels 0-132.
std::string statusCels() {
  std::string s;
  for (int k = 0; k <= 132; k++) {
    int x = 0, y = 0, w = 0, h = 0;
    for (const SheetCel& c : kSheetCels)
      if (c.cel == k) x = c.x, y = c.y, w = c.w, h = c.h;
    s += "  .w16 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + "\n";
  }
  return s;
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

// One side of a box alone (CXFWcube's order: -z, +z, -x, +x, +y, -y).
CxfWNode inner(CxfWNode n, int side) {
  CxfWFace f = n.faces[size_t(side)];
  n.faces = {f};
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
      if (x == kRuneCell[0] && y == kRuneCell[1]) m = {160, 40, 160, 255, 0};  // the rune
      float cx = x * cell, cz = -y * cell;
      root.children.push_back(box(cx - half + 0.04f, cx + half - 0.04f, -0.1f, 0, cz - half + 0.04f, cz + half - 0.04f, m));
    }
  // The walls show only their inner sides (the device culls the backs), so that the
  // camera, outside the room behind the party, sees through the one before it.
  CxfWMaterial wall{120, 140, 170, 255, 0};
  const float edge = 4 * cell + half, h = 2.4f;
  root.children.push_back(inner(box(-half, edge, 0, h, half, half, wall), 0));            // north, facing south
  root.children.push_back(inner(box(-half, edge, 0, h, -edge, -edge, wall), 1));          // south, facing north
  root.children.push_back(inner(box(-half, -half, 0, h, -edge, half, wall), 3));          // west, facing east
  root.children.push_back(inner(box(edge, edge, 0, h, -edge, half, wall), 2));            // east, facing west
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
// standing) stand, states 12-15 (stepping) swap the feet every four frames, states
// 16-19 hide it while the party is away at a battle.
std::string walkerSource() {
  std::string s;
  const char* entries[20] = {"start", "leave", "stand", "stand", "stand", "stand", "stand", "stand", "stand", "stand",
                             "stand", "stand", "step",  "step",  "step",  "step",  "away",  "away",  "away",  "away"};
  for (const char* e : entries) s += std::string("entry ") + e + "\n";
  s += "label start\n" + cel(0) + "  op 0x10 11\nlabel leave\n  op 0x10 11\n";
  // States 16-19: away at a battle, hidden (task flag 4) until it stands again.
  s += "label away\n  op 4 0x87 0 0\n  .w32 4\n  jump 0x10 17 still\n";
  s += "label stand\n  op 4 0x86 0 0\n  .w32 0xFFFFFFFB\n" + cel(0) + "label still\n  op 0x10 11\n  jump 0x10 17 still\n";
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

// Loads a texture into a slot with its cel table: "op 0x17 16" with its name as given.
std::string texture(int slot, const char* name, const char* cels) {
  return "  op 0x17 16 0x10 0\n  .w16 " + std::to_string(slot) + " 0\n  .addr " + name + "\n  .addr " + cels + "\n";
}
std::string floats(std::initializer_list<float> v) {
  std::string s;
  for (float f : v) s += "  .f32 " + std::to_string(f) + "\n";
  return s;
}

// The battle: two slimes against the party, fought by the battle fixture's loop with
// the battle display.
BtlFixtureBattle sampleBattle() {
  BtlFixtureBattle b;
  b.monsters[0] = b.monsters[1] = 17;
  b.noFirstStrike = 1;
  b.statusDisplay = true;
  return b;
}

// The start-up script: the party (squad 0 of members 1 and 2), the cameras behind and
// above it, the room's model, the pictures, the map with the party on its start cell,
// then the walk led by the pad; standing on the rune starts the battle, after which
// the party, healed, is back on the map.
std::string startupSource() {
  std::string room = field(0, ".w32 1") + field(156, ".w32 10") + field(160, ".w32 1") + field(168, ".f32 0") +
                     field(172, ".f32 0") + field(176, ".f32 0");
  for (int i = 0; i < 3; i++) room += field(180 + 4 * i, ".f32 1");
  std::string bx = std::to_string(kRuneCell[0]), by = std::to_string(kRuneCell[1]);
  // The whole stage from its side, as the battle camera's far view of it.
  std::string stage = floats({0, 0, 0, 0.5236f, 0.7854f, 0, 20});
  return "entry main\n"
         "label main\n"
         "  op 0x1F 3 1 0           # squad 0: members 1 and 2, 1 leading\n"
         "  op 2 0xC0 0 0\n"
         "  op 2 0xC0 1 2\n"
         "  op 2 0xC0 2 1\n"
         "  op 2 0xC0 3 2\n"
         "  op 2 0xC0 36 100\n"
         "  op 2 0xC0 37 100\n"
         "  op 0x1F 2               # the corps: squad 0 at the selection position\n"
         "  op 2 0xC0 44 0\n"
         "  op 2 0xC0 16 0\n"
         "  op 0x16 0               # cameras and light\n"
         "  op 0x16 3 0 0x14        # camera 0's base pose: looking down on the party from behind\n" +
         floats({0.6f, 0, 0, 24}) +
         "  op 0x17 8 0x11 0        # the room in model slot 1\n"
         "  .w32 1\n"
         "  .addr roomName\n" +
         texture(kWalkerTexture, "walkerName", "walkerCels") + texture(38, "digitsName", "digitCels") +
         "  op 0x17 16 0x10 16      # the battle display's sheet in surface 42\n"
         "  .w16 42 0\n"
         "  .addr sheetName\n"
         "  .addr sheetCels\n"
         "  op 0x17 16 0x10 16      # the battle's backdrop in surface 43, one cel\n"
         "  .w16 43 2\n"
         "  .addr meadowName\n"
         "  .w16 640 480\n"
         "  op 0x17 3               # the block file\n"
         "  .addr mapName\n"
         "  op 0x1B 2 0             # the map set up\n"
         "  op 0x1B 10 0            # the turn task and the follow camera\n"
         "  op 0x1B 10 16 1         # walker image 1 of the table...\n"
         "  op 0x1B 10 18           # ...is the party\n" +
         field(224, ".w16 " + std::to_string(kStartCell[0]) + " " + std::to_string(kStartCell[1])) +
         field(228, ".w16 0 1") +
         "  op 0x1B 10 51 0         # on the start cell, facing north\n"
         "  .b8 224 226 228 230\n"
         "  jump 0x10 5 room 0\n"
         "  op 0x10 14 0 21         # the room's task kept in slot 21\n"
         "  jump 0x10 5 meadow 0\n"
         "  op 0x10 14 0 22         # the battle's backdrop in slot 22\n"
         "  op 0x1F 34 0 62         # the pad leads the automatic walk\n"
         "  .w32 1\n"
         "  op 0x1C 34\n"
         "label walk\n"
         "  op 0x10 11\n"
         "  op 0x1B 3 1             # the rune\n"
         "  .addr triggers\n"
         "  op 0x10 9               # the pads\n"
         "  op 0x1C 2               # a step where the pad points\n"
         "  .addr walk\n"
         "  .addr walk\n"
         "  jump 0x10 17 walk\n"
         "label fight\n"
         "  op 0x1B 10 19           # the party's walker away, the room hidden\n"
         "  op 0x1B 10 32\n"
         "  .w32 16\n"
         "  op 0x10 14 1 21\n"
         "  op 4 0xC7 0 0\n"
         "  .w32 4\n"
         "  op 0x1F 34 0 66         # the follow camera holds while camera 1 shows the stage\n"
         "  .w32 1\n"
         "  op 0x10 14 1 22         # the meadow behind the battle\n"
         "  op 4 0xC6 0 0\n"
         "  .w32 0xFFFFFFFB\n"
         "  op 0x17 32 0 1\n"
         "  op 0x16 3 1 0x15\n" + stage +
         "  op 0x16 5 1 0x95\n" + stage + texture(61, "walkerName", "partyCels") +
         texture(62, "walkerName", "partyCels") + texture(67, "slimeName", "slimeCels") +
         "  op 0x1F 14 1            # into the battle mode\n"
         "  op 0x1D 0               # the battle entry\n"
         "  .addr battle\n"
         "  op 0x1D 4 0 1           # fixed battle 0, back here after it\n"
         "  .addr battles\n"
         "  op 0x1F 14 0            # back on the map\n"
         "  op 0x1F 19 4 0          # everyone up and healed\n"
         "  .w32 0xE000\n"
         "  op 0x1F 34 0 66\n"
         "  .w32 0\n"
         "  op 0x17 32 0 0\n"
         "  op 0x10 14 1 22\n"
         "  op 4 0xC7 0 0\n"
         "  .w32 4\n"
         "  op 0x10 14 1 21\n"
         "  op 4 0xC6 0 0\n"
         "  .w32 0xFFFFFFFB\n"
         "  op 0x1B 10 19           # the party stands on the rune again\n"
         "  op 0x1B 10 32\n"
         "  .w32 8\n"
         "  jump 0x10 17 walk\n"
         "label room\n" +
         room +
         "label roomStill\n"
         "  op 0x10 11\n"
         "  jump 0x10 17 roomStill\n"
         "label meadow             # hidden, in the back display list: surface 43's picture\n" +
         field(0, ".w32 0x14") + field(160, ".w32 0x2B0000") + field(168, ".w32 0") + field(172, ".w32 0") +
         "  jump 0x10 17 roomStill\n"
         "label triggers           # standing on the rune\n"
         "  .w16 " + bx + " " + by + " 0 " + bx + " " + by + " 0\n"
         "  .w32 0 0\n"
         "  .addr fight\n"
         "  .w32 0\n"
         "  .w16 0 0\n"
         "  .w32 0 0 0 0 0 0 0 0\n" +
         BTLFbattleSource(sampleBattle()) +
         "label walkerCels         # x, y, w, h, hotspot x, y\n"
         "  .w16 8 0 48 72 24 72\n"
         "  .w16 72 0 48 72 24 72\n"
         "  .w16 136 0 48 72 24 72\n"
         "label partyCels          # cel 1 stands on the stage (cel 0: no plate picture)\n"
         "  .w16 8 0 48 72 24 72\n"
         "  .w16 8 0 48 72 24 72\n"
         "label slimeCels          # the plate's picture, then the slime on the stage\n"
         "  .w16 0 40 62 14 0 0\n"
         "  .w16 0 0 32 32 16 32\n"
         "label digitCels\n"
         "  .w16 0 0 8 12 4 6\n  .w16 8 0 8 12 4 6\n  .w16 16 0 8 12 4 6\n  .w16 24 0 8 12 4 6\n"
         "  .w16 32 0 8 12 4 6\n  .w16 40 0 8 12 4 6\n  .w16 48 0 8 12 4 6\n  .w16 56 0 8 12 4 6\n"
         "  .w16 64 0 8 12 4 6\n  .w16 72 0 8 12 4 6\n"
         "label sheetCels\n" +
         statusCels() +
         "label roomName\n"
         "  .text \"grp\\\\room.cxf\"\n"
         "label walkerName\n"
         "  .text \"grp\\\\walker.bmp\"\n"
         "label slimeName\n"
         "  .text \"grp\\\\slime.bmp\"\n"
         "label digitsName\n"
         "  .text \"grp\\\\digits.bmp\"\n"
         "label meadowName\n"
         "  .text \"grp\\\\meadow.bmp\"\n"
         "label sheetName\n"
         "  .text \"grp\\\\status.bmp\"\n"
         "label mapName\n"
         "  .text \"map\\\\room.map\"\n";
}

// The corps data: the attacks of both sides, members 1 and 2, the slime (monster 17)
// and the walker image table.
const char kCorpsData[] =
    "skill 1 1 steps=1\n"
    "step 1 1 0 mode=14 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "skill 2 1 steps=1\n"
    "step 2 1 0 mode=50 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "member 1 kind=1 id=1 level=10 hp=800 maxHp=800 stats=150,50,80,80,150,110,60,40 spirit=100 command=100 "
    "weights=100,100,100,100,100 exp=1000\n"
    "member 2 kind=1 id=2 level=10 hp=800 maxHp=800 stats=150,50,80,80,150,110,60,40 spirit=100 command=100 "
    "weights=100,100,100,100,100 exp=1000\n"
    "monster 17 kind=2 id=17 level=5 hp=1800 maxHp=1800 stats=100,0,40,40,250,100,20,20 expReward=40 "
    "goldReward=25 spirit=100\n"
    "walker 1 \"seq\\walk.cfs\"\n";

// Every file of the folder, as KYRwriteDisc takes them; false with a one-line reason.
bool sampleDisc(KyrDisc* d, std::string* err) {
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
  if (!TACbuildImage(kCorpsData, d->tables, &why)) return fail("corps data");
  d->scripts.push_back({"btl_sub.cfs", BTLFsubImage(true)});
  for (int id : {1, 2, 17}) {
    std::string name = kyr::tac::BTLimageName(id);
    d->scripts.push_back({name.substr(name.rfind('\\') + 1), BTLFcombatantImage(true)});
  }
  KMapWFile map;
  if (!KMAPWparse(mapSource(), map, &why)) return fail("map");
  d->maps.push_back({"room.map", KMAPWbuild(map)});
  d->graphics.push_back({"room.cxf", roomModel()});
  d->graphics.push_back({"walker.bmp", walkerTexture()});
  d->graphics.push_back({"system.cnx", systemTexture()});
  d->graphics.push_back({"slime.bmp", monsterTexture()});
  d->graphics.push_back({"digits.bmp", digitsTexture()});
  d->graphics.push_back({"status.bmp", statusSheet()});
  d->graphics.push_back({"meadow.bmp", meadowPicture()});
  return true;
}

}  // namespace

int KYRwriteSampleGame(const std::string& root, std::string* err) {
  KyrDisc d;
  if (!sampleDisc(&d, err)) return 0;
  return KYRwriteDisc(root, d, err) ? 1 : 0;
}
