/*
 * Loads a map's cell layers, answers how high the ground is under a point or a box, and moves
 * boxes against that ground. MAPload fills mapLayers, mapWidth and mapHeight, which the height
 * look-ups read; until then they find only MAP_OUTSIDE. Ground is the higher of layer 1's cell and
 * the top of a solid actor in list 3, and the moves and push-outs compare it with a box's z.
 * Riders are kept as addresses in a platform's kindWords and must be added there before they are
 * carried. Positions are 16.16 fixed point, while sizes are whole pixels.
 */
#include "fernel2/field/map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/act.h"
#include "engine/fld.h"
#include "fernel2/field/plyrec.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/lebytes.h"

char mapTileset[MAP_NAME];
SpawnSlotTable mapSpawnSlots = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
uint8_t* mapLayers[4];
uint8_t* mapShadow;
int32_t mapWidth, mapHeight;
CelRecord mapTileCels[MAP_GRID_CELS + MAP_FILE_CELS + 1];
uint32_t mapGroundMode;

namespace {

constexpr uint32_t SOLID = 0x30000000;
// An object with only the extra bit 0x40000000 counts in MAPobjectTopUnder and the strict point
// query, but MAPobjectTopAt and MAPstandOnObjects pass over it.
constexpr uint32_t SOLID_ANY = 0x70000000;
constexpr int64_t PX = 0x10000;

size_t layerBytes[4];
size_t shadowBytes;

void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// The layer-1 cell of a point; false outside the map (or before a map is loaded).
bool heightCell(int64_t x, int64_t y, uint16_t* cell) {
  // The shift drops 16 bits of fraction and 5 more for the 32-pixel cell, so x = 100 pixels falls
  // in column 3. A negative position gives a negative column and is refused.
  int64_t cx = x >> 21, cy = y >> 21;
  if (!mapLayers[1] || cx < 0 || cy < 0 || cx >= mapWidth || cy >= mapHeight) return false;
  const uint8_t* p = mapLayers[1] + MAP_HEADER + 2 * (cy * mapWidth + cx);
  *cell = LEget16(p);
  return true;
}

// Level 16 is height 0 and a level is 64 pixels: 18 gives 128, 15 gives -64.
Fixed16 levelHeight(uint32_t value) { return Fixed16(uint32_t(int32_t(value) - 16) << 22); }

Fixed16 heightAt(int64_t x, int64_t y) {
  uint16_t c;
  return heightCell(x, y, &c) ? levelHeight(c & 0x3FF) : MAP_OUTSIDE;
}

Fixed16 wallHeightAt(int64_t x, int64_t y) {
  uint16_t c;
  if (!heightCell(x, y, &c) || (c & 0x8000)) return MAP_OUTSIDE;
  return levelHeight(c & 0x3FF);
}

int64_t px(Fixed16 v) { return v >> 16; }

// Each live actor of list n in order.
template <class F>
void eachOf(int list, F fn) {
  // fn returns false to stop early; the loop is left by break, so the walk is ended either way.
  int w = ACTwalkBegin(list);
  while (void* r = ACTwalkNext(w))
    if (!fn(static_cast<ActRecord*>(r))) break;
  ACTwalkEnd(w);
}

// Finds the top of the object under a point. An object counts when its base is at or below z, or
// less than reach above it; among these the highest top wins, and on a tie the later one. A top
// exactly at z ends the walk at once, even if a higher one was found before, so whoever stands on
// an object keeps that one. The strict form leaves out the footprint's edges.
Fixed16 objectTopAt(Fixed16 x, Fixed16 y, Fixed16 z, int32_t reach, const ActRecord* exclude, ActRecord** out,
                    bool strict) {
  int64_t X = px(x), Y = px(y), Z = px(z);
  bool found = false;
  int64_t best = 0;
  ActRecord* bestObj = nullptr;
  eachOf(3, [&](ActRecord* o) {
    if (o == exclude || !(o->kind & (strict ? SOLID_ANY : SOLID))) return true;
    int64_t ox = px(o->pos[0]), oy = px(o->pos[1]), oz = px(o->pos[2]);
    int64_t hw = o->size[0], hd = o->size[1], h = o->size[2];
    bool inside = strict ? (ox - hw < X && X < ox + hw && oy - 2 * hd < Y && Y < oy)
                         : (ox - hw <= X && X <= ox + hw && oy - 2 * hd <= Y && Y <= oy);
    if (!inside) return true;
    int64_t top = oz + h;
    if (oz <= Z) {
      if (top == Z) {
        found = true, best = top, bestObj = o;
        return false;
      }
      if (!found || top >= best) found = true, best = top, bestObj = o;
    } else if (oz < Z + reach) {
      if (!found || top >= best) found = true, best = top, bestObj = o;
    }
    return true;
  });
  if (out) *out = bestObj;
  return found ? Fixed16(uint32_t(best) << 16) : MAP_NONE;
}

// The five ground points of a box: its corners and its centre.
template <class F>
Fixed16 underBox(const Fixed16* pos, const int32_t* size, const ActRecord* exclude, F cellHeight) {
  // pos is the middle of the box's front edge, so the box covers x - hw to x + hw and y - 2 x hd
  // to y. One high cell under any of the five points raises the result for the whole box.
  int64_t x = pos[0], y = pos[1], hw = size[0] * PX, hd = size[1] * PX;
  Fixed16 g = std::max({cellHeight(x - hw, y - 2 * hd), cellHeight(x + hw, y - 2 * hd), cellHeight(x - hw, y),
                        cellHeight(x + hw, y), cellHeight(x, y - hd)});
  return std::max(g, MAPobjectTopUnder(pos, size, exclude, nullptr));
}

using GroundFn = Fixed16 (*)(const Fixed16*, const int32_t*, const ActRecord*);

Fixed16 groundAtXYZ(GroundFn ground, int64_t x, int64_t y, int64_t z, const int32_t* size, const ActRecord* ex) {
  Fixed16 p[3] = {Fixed16(x), Fixed16(y), Fixed16(z)};
  return ground(p, size, ex);
}

int64_t largestPixels(const Fixed16* vel) {
  int64_t n = 0;
  for (int i = 0; i < 3; i++) n = std::max<int64_t>(n, std::llabs(int64_t(vel[i])) >> 16);
  return n;
}

bool passengerOf(const ActRecord* platform, uint32_t addr) {
  for (int i = 0; i < MAP_PASSENGERS; i++)
    if (platform->kindWords[i] == addr) return true;
  return false;
}

// Size refusal: every layer and shadow block holds layer 0's cells.
[[noreturn]] void refuseLayer(const char* name, const char* why) {
  plat::debugPrintf("MAPload : %s %s\n", name, why);
  FLDreportBad(name, plat::FileFault::NotItsKind);
  FLDfatalExit(1);
}

// Returns a block that the caller owns, or ends the program. With first set, the block's header
// gives the map its size, so layer 0 must be loaded before the others, which are only checked to
// hold that many cells.
uint8_t* loadLayer(const char* name, size_t* bytes, bool first) {
  uint32_t size = 0;
  uint8_t* block = FLDloadFile(name, &size);
  if (!block) FLDfatalExit(1);
  if (first) {
    if (size < MAP_HEADER) {
      std::free(block);
      refuseLayer(name, "has no layer header");
    }
    int32_t w = int32_t(LEget32(block + 12)), h = int32_t(LEget32(block + 16));
    if (w < 1 || h < 1 || w > MAP_MAX_CELLS || h > MAP_MAX_CELLS) {
      std::free(block);
      refuseLayer(name, "has a size outside 1-4096 cells");
    }
    mapWidth = w, mapHeight = h;
  }
  if (size < MAP_HEADER + 2 * size_t(mapWidth) * size_t(mapHeight)) {
    std::free(block);
    refuseLayer(name, "is smaller than the map");
  }
  *bytes = size;
  return block;
}

void freeLayers() {
  // Layers 2 and 3 may share the block of the layer two below. They are compared and freed while
  // those pointers still stand; clearing or freeing layers 0 and 1 first would lead to a double
  // free.
  for (int l = 2; l < 4; l++)
    if (mapLayers[l] != mapLayers[l - 2]) std::free(mapLayers[l]);
  for (int l = 0; l < 4; l++) {
    if (l < 2) std::free(mapLayers[l]);
    mapLayers[l] = nullptr;
    layerBytes[l] = 0;
  }
}

void debugListing(int layer) {
  const uint8_t* b = mapLayers[layer];
  size_t from = size_t(LEget32(b + 8) / 4) * 2;
  for (int32_t r = 0; r < mapHeight; r++) {
    for (int32_t c = 0; c < mapWidth; c++) {
      size_t at = from + 2 * (size_t(r) * mapWidth + c);
      if (at + 2 > layerBytes[layer] || at < from) return plat::debugOut("\n");
      uint16_t cell = LEget16(b + at);
      if (cell & 0x7E00) plat::debugPrintf("x:%3d,y:%3d,%04x  :: ", c, r, cell & 0x7FFF);
    }
  }
  plat::debugOut("\n");
}

void loadTileCels(const char* tileset) {
  std::string cel = std::string("dat\\") + tileset + ".cel";
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(cel.c_str(), &size);
  if (!file) FLDfatalExit(1);
  CelRecord* dst = mapTileCels + MAP_GRID_CELS;
  size_t n = std::min<size_t>(size / sizeof(CelRecord), MAP_FILE_CELS);
  std::memcpy(dst, file, n * sizeof(CelRecord));
  // At least one record is cleared, as the count includes the extra one at the table's end. Cels
  // left over from a larger tileset go too.
  std::memset(dst + n, 0, (MAP_FILE_CELS + 1 - n) * sizeof(CelRecord));
  std::free(file);
}

}  // namespace

// Projects each cell up the map: level k is written 16 - k rows below the cell's own row. A cell
// of height 18 in row 10 writes 0 in row 26, 16 in row 10 and 18 in row 8. Rows run from top to
// bottom, so a later row overwrites what an earlier one wrote at the same place. The row falls as
// k grows, so the first one above the map ends the column, while rows below the map are merely
// skipped.
void MAPmakeShadow(const uint16_t* cells, int32_t w, int32_t h, uint16_t* out) {
  std::memset(out, 0, size_t(w) * size_t(h) * 2);
  for (int64_t r = 0; r < h; r++)
    for (int64_t c = 0; c < w; c++) {
      int64_t H = cells[r * w + c] & 0x7FFF;
      for (int64_t k = 0; k <= H; k++) {
        int64_t R = r + 16 - k;
        if (R < 0) break;
        if (R < h) out[R * w + c] = uint16_t(k);
      }
    }
}

void MAPfree() {
  freeLayers();
  std::free(mapShadow);
  mapShadow = nullptr;
  shadowBytes = 0;
  mapWidth = mapHeight = 0;
}

void MAPload(const MapRecord* rec, int keepPalette) {
  freeLayers();
  mapLayers[0] = loadLayer(rec->layer0, &layerBytes[0], true);
  mapLayers[1] = loadLayer(rec->layer1, &layerBytes[1], false);
  for (int l = 2; l < 4; l++) {
    const char* name = l == 2 ? rec->layer2 : rec->layer3;
    if (name) {
      mapLayers[l] = loadLayer(name, &layerBytes[l], false);
    } else {
      mapLayers[l] = mapLayers[l - 2];
      layerBytes[l] = layerBytes[l - 2];
    }
  }
  plat::debugPrintf("Map Load: %s  : x:%03d,%03d \n", rec->layer0, mapWidth, mapHeight);
  debugListing(0);
  debugListing(2);

  std::free(mapShadow);
  mapShadow = nullptr;
  if (!rec->shadow) {
    // A whole layer block, header included, so every reader finds its cells.
    shadowBytes = MAP_HEADER + 2 * size_t(mapWidth) * size_t(mapHeight);
    mapShadow = static_cast<uint8_t*>(std::calloc(shadowBytes, 1));
    wr32(mapShadow + 12, uint32_t(mapWidth));
    wr32(mapShadow + 16, uint32_t(mapHeight));
    MAPmakeShadow(reinterpret_cast<const uint16_t*>(mapLayers[1] + MAP_HEADER), mapWidth, mapHeight,
                  reinterpret_cast<uint16_t*>(mapShadow + MAP_HEADER));
  } else {
    mapShadow = loadLayer(rec->shadow, &shadowBytes, false);
  }

  for (int i = 0; i < MAP_GRID_CELS; i++) mapTileCels[i] = {(i % 16) * 32, (i / 16) * 32, 32, 32, 0, 0};
  UTLloadGrid(19, "high.cnx", 10, 32, 16);
  // The sheet and its cels are loaded only when the tileset's name changes. MAPfree leaves the
  // name as it is, so loading a map with the same tileset afterwards still skips this.
  if (std::strncmp(rec->tileset, mapTileset, MAP_NAME) != 0) {
    static const int32_t kOneRect[8] = {0, 0, 1, 1, 0, 0, 0, 0};
    std::string sheet = std::string(rec->tileset) + ".cnx";
    UTLloadSprites(BG_TILESET, sheet.c_str(), 10, kOneRect);
    loadTileCels(rec->tileset);
    UTLsetCelTable(BG_TILESET, mapTileCels, MAP_GRID_CELS + MAP_FILE_CELS + 1);
    std::snprintf(mapTileset, MAP_NAME, "%s", rec->tileset);
  }
  if (!keepPalette) SCRresetFade();

  mapGroundMode = 0;
  BGinitView();
  bgViewHeight = 15;
  bgRingHeight = BGviewRows() * 32;
  bgMapWidth = mapWidth;
  bgMapHeight = mapHeight;
  for (int l = 0; l < 4; l++) {
    // The background only borrows these blocks; they are freed through mapLayers and mapShadow.
    bgLayers[l] = mapLayers[l];
    bgLayerBytes[l] = layerBytes[l];
  }
  bgLayers[4] = mapShadow;
  bgLayerBytes[4] = shadowBytes;
}

Fixed16 MAPheightAt(Fixed16 x, Fixed16 y) { return heightAt(x, y); }
Fixed16 MAPwallHeightAt(Fixed16 x, Fixed16 y) { return wallHeightAt(x, y); }
int32_t MAPattrAt(Fixed16 x, Fixed16 y) {
  uint16_t c;
  // The attribute is bits 10-14, above the ten height bits: a cell of 0x1405 has attribute 5 and
  // height level 5.
  return heightCell(x, y, &c) ? (c >> 10) & 31 : MAP_OUTSIDE;
}

void MAPdebugPos(const ActRecord* a) {
  int32_t sx = a->scrX >> 16, sy = a->scrY >> 16;
  UTLprintHex4(sx, sy - 30, uint32_t(a->pos[0] >> 16));
  UTLprintHex4(sx, sy - 20, uint32_t(a->pos[1] >> 16));
  UTLprintHex4(sx, sy - 10, uint32_t(a->pos[2] >> 16));
}

Fixed16 MAPobjectTopAt(Fixed16 x, Fixed16 y, Fixed16 z, int32_t reach, const ActRecord* exclude, ActRecord** out) {
  return objectTopAt(x, y, z, reach, exclude, out, false);
}
Fixed16 MAPobjectTopAtStrict(Fixed16 x, Fixed16 y, Fixed16 z, int32_t reach, const ActRecord* exclude,
                             ActRecord** out) {
  return objectTopAt(x, y, z, reach, exclude, out, true);
}

// Finds the highest top that matters to a box; touching sides count as overlap, and on equal tops
// the first object stays. An object reaching above the box's feet counts only if its base is level
// with them or below the box's head. For a box at z 0 with height 24, an object based at 23 counts
// and so blocks, while one based at 24 hangs clear and is ignored.
Fixed16 MAPobjectTopUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude, ActRecord** out) {
  int64_t X = px(pos[0]), Y = px(pos[1]), Z = px(pos[2]);
  int64_t hw = size[0], hd = size[1], h = size[2], Yc = Y - hd;
  bool found = false;
  int64_t best = 0;
  ActRecord* bestObj = nullptr;
  eachOf(3, [&](ActRecord* o) {
    if (o == exclude || !(o->kind & SOLID_ANY)) return true;
    int64_t ox = px(o->pos[0]), oy = px(o->pos[1]), oz = px(o->pos[2]);
    if (std::llabs(X - ox) > int64_t(o->size[0]) + hw) return true;
    if (std::llabs(Yc - (oy - o->size[1])) > int64_t(o->size[1]) + hd) return true;
    int64_t top = oz + o->size[2];
    bool higher = !found || top > best;
    bool take = Z < top ? (Z == oz || Z + h > oz) && higher : higher;
    if (take) found = true, best = top, bestObj = o;
    return true;
  });
  if (out) *out = bestObj;
  return found ? Fixed16(uint32_t(best) << 16) : MAP_NONE;
}

Fixed16 MAPgroundUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude) {
  return underBox(pos, size, exclude, heightAt);
}
Fixed16 MAPwallUnder(const Fixed16* pos, const int32_t* size, const ActRecord* exclude) {
  return underBox(pos, size, exclude, wallHeightAt);
}
Fixed16 MAPgroundAt(const Fixed16* pos) {
  return std::max(heightAt(pos[0], pos[1]), MAPobjectTopAt(pos[0], pos[1], pos[2], 0, nullptr, nullptr));
}

// Probes eight points, keeps the objects that share the highest top, and picks one by score. Each
// probe adds its number from 1 to 8, so an object under probe 5 beats one under probes 1 and 2,
// which scores 3; on a tie the first listed wins. The top must lie within 3 pixels of the feet. A
// link to an object not among the candidates is cleared, but the new platform is only returned,
// not stored.
ActRecord* MAPfindPlatform(const Fixed16* pos, const int32_t* size, const ActRecord* actor, uint32_t* platformLink) {
  int64_t x = pos[0], y = pos[1], hw = size[0] * PX, hd = size[1] * PX;
  const int64_t probes[8][2] = {{x - PX, y - (hd + PX)}, {x + PX, y - hd + PX}, {x + PX, y - (hd + PX)},
                                {x - PX, y - hd + PX},   {x - hw, y},         {x + hw, y - 2 * hd},
                                {x + hw, y},             {x - hw, y - 2 * hd}};
  Fixed16 tops[8];
  ActRecord* objs[8];
  // This and the maximum below rely on MAP_NONE lying under every real height.
  Fixed16 best = MAP_NONE;
  for (int i = 0; i < 8; i++) {
    tops[i] = MAPobjectTopAt(Fixed16(probes[i][0]), Fixed16(probes[i][1]), pos[2], size[2], actor, &objs[i]);
    best = std::max(best, tops[i]);
  }
  if (best == MAP_NONE) return nullptr;
  ActRecord* listed[8];
  int scores[8], count = 0;
  for (int i = 0; i < 8; i++) {
    if (tops[i] != best) continue;
    int k = 0;
    while (k < count && listed[k] != objs[i]) k++;
    if (k == count) listed[count] = objs[i], scores[count++] = 0;
    scores[k] += i + 1;
  }
  int win = 0;
  for (int k = 1; k < count; k++)
    if (scores[k] > scores[win]) win = k;
  if (std::llabs(int64_t(best) - pos[2]) > 0x30000) return nullptr;
  if (platformLink && *platformLink) {
    bool among = false;
    for (int k = 0; k < count; k++) among |= ACTaddr(listed[k]) == *platformLink;
    if (!among) *platformLink = 0;
  }
  return listed[win];
}

namespace {

// The moves: the target when it is free, else N = whole pixels + 1 small steps.
int moveBox(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude, bool loose) {
  GroundFn ground = loose ? MAPgroundUnder : MAPwallUnder;
  if (vel[0] == 0 && vel[1] == 0 && vel[2] == 0) return ground(pos, size, exclude) < pos[2];
  int64_t N = largestPixels(vel) + 1;
  int64_t x0 = pos[0], y0 = pos[1], z0 = pos[2];
  Fixed16 T[3] = {Fixed16(x0 + vel[0]), Fixed16(y0 + vel[1]), Fixed16(z0 + vel[2])};
  Fixed16 gT = ground(T, size, exclude);
  if (gT <= T[2]) {
    std::memcpy(pos, T, sizeof T);
    return gT < T[2];
  }
  Fixed16 cur[3] = {pos[0], pos[1], pos[2]};
  int64_t bx = x0, by = y0;  // the loose move's base, stepped back on a refusal
  int64_t ix = 0, iy = 0, iz = 0;
  for (int64_t s = 0; s < N; s++) {
    int64_t baseX = loose ? bx : x0, baseY = loose ? by : y0;
    int64_t Pz = z0 + int64_t(vel[2]) * iz / N;
    if (Pz != z0 && groundAtXYZ(ground, baseX, baseY, Pz, size, exclude) < Pz) cur[2] = Fixed16(Pz);
    int64_t Px = baseX + int64_t(vel[0]) * ix / N, Py = baseY + int64_t(vel[1]) * iy / N;
    if (!loose) Px &= ~int64_t(0xFFFF), Py &= ~int64_t(0xFFFF);
    int64_t testZ = loose ? z0 : cur[2];
    // One horizontal axis: taken when it stays or lands free; a refusal repeats the
    // step (or, loosely, steps the base back a pixel).
    auto axis = [&](int k, int64_t P, int64_t base, int64_t tx, int64_t ty, int64_t& i, int64_t& looseBase) {
      // Each axis is tested with the other at its base, so a wall in one direction does not stop
      // the other and the box slides along it. The i-- undoes the ix++ or iy++ below.
      if (P == base || groundAtXYZ(ground, tx, ty, testZ, size, exclude) <= testZ) {
        cur[k] = Fixed16(P);
      } else if (loose) {
        looseBase -= vel[k] > 0 ? PX : -PX;
      } else if (i > 0) {
        i--;
      }
    };
    axis(0, Px, baseX, Px, baseY, ix, bx);
    axis(1, Py, baseY, baseX, Py, iy, by);
    ix++, iy++, iz++;
  }
  Fixed16 g = ground(cur, size, exclude);
  // A gap of less than a pixel either way is closed, so that the box rests exactly on the ground.
  if (std::llabs(int64_t(g) - cur[2]) < PX) cur[2] = g;
  std::memcpy(pos, cur, sizeof cur);
  return (loose ? z0 : int64_t(cur[2])) > g;
}

}  // namespace

int MAPmove(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude) {
  return moveBox(pos, vel, size, exclude, false);
}
int MAPmoveLoose(Fixed16* pos, const Fixed16* vel, const int32_t* size, const ActRecord* exclude) {
  return moveBox(pos, vel, size, exclude, true);
}

// Helps a box round a corner by adding one pixel to adjust; pos stays unchanged. The corners run
// back left, back right, front right, front left, and only one that is blocked while both
// neighbours are free counts, so a flat wall gives nothing. That corner is then tried at the old
// y: if it is free there, the y movement caused the block and x gives way, otherwise y does.
void MAPslideCorner(const Fixed16* pos, const Fixed16* vel, const int32_t* size, Fixed16* adjust,
                    const ActRecord* /*actor*/) {
  if (vel[0] == 0 && vel[1] == 0) return;
  Fixed16 g = MAPwallUnder(pos, size, nullptr);
  int64_t hw = size[0] * PX, hd = size[1] * PX;
  int64_t mx = int64_t(pos[0]) + vel[0], my = int64_t(pos[1]) + vel[1], oy = pos[1];
  auto blocked = [&](int64_t x, int64_t y) {
    Fixed16 p[3] = {Fixed16(x), Fixed16(y), pos[2]};
    return MAPgroundAt(p) > g;
  };
  bool c[4] = {blocked(mx - hw, my - 2 * hd), blocked(mx + hw, my - 2 * hd), blocked(mx + hw, my),
               blocked(mx - hw, my)};
  int k = 0;
  while (k < 4 && !(c[k] && !c[(k + 1) % 4] && !c[(k + 3) % 4])) k++;
  switch (k) {
    case 0:
      if (!blocked(mx - hw, oy - 2 * hd)) adjust[0] += Fixed16(PX);
      else adjust[1] += Fixed16(PX);
      break;
    case 1:
      if (blocked(mx + hw, oy - 2 * hd)) adjust[1] += Fixed16(PX);
      else adjust[0] -= Fixed16(PX);
      break;
    case 2:
      if (blocked(mx + hw, oy)) adjust[1] -= Fixed16(PX);
      else adjust[0] -= Fixed16(PX);
      break;
    case 3:
      if (blocked(mx - hw, oy)) adjust[1] -= Fixed16(PX);
      else adjust[0] += Fixed16(PX);
      break;
    default:
      break;
  }
}

// Looks for the nearest free place in four directions, up to 31 pixels away; a later direction
// must be strictly nearer to win. The actor moves one pixel further than found, so d = 5 moves it
// 6. If nothing is free, it stays.
void MAPpushOut(const Fixed16* pos, const int32_t* size, ActRecord* actor) {
  Fixed16 z = pos[2];
  if (z >= MAPwallUnder(pos, size, actor)) return;
  const int dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  int bestDir = -1, bestD = 0;
  for (int d4 = 0; d4 < 4; d4++)
    for (int d = 1; d < 32; d++) {
      if (bestDir >= 0 && d >= bestD) break;
      Fixed16 p[3] = {Fixed16(pos[0] + int64_t(dirs[d4][0]) * d * PX), Fixed16(pos[1] + int64_t(dirs[d4][1]) * d * PX),
                      z};
      if (MAPwallUnder(p, size, actor) <= z) {
        bestDir = d4, bestD = d;
        break;
      }
    }
  if (bestDir < 0 || !actor) return;
  actor->pos[0] += Fixed16(dirs[bestDir][0] * (bestD + 1) * PX);
  actor->pos[1] += Fixed16(dirs[bestDir][1] * (bestD + 1) * PX);
}

// Returns 0 when a was set on top of o, a positive distance when its head is in o's underside, and
// -1 otherwise, perhaps with a push stored. Landing needs an overlap at least 6 pixels inside a's
// edges and feet no more than 16 below the top: on an object 32 high, feet at 20 are lifted to 32,
// while feet at 10 are pushed aside.
int32_t MAPresolveObject(ActRecord* a, const ActRecord* o) {
  int64_t ax = px(a->pos[0]), ay = px(a->pos[1]), az = px(a->pos[2]);
  int64_t ox = px(o->pos[0]), oy = px(o->pos[1]), oz = px(o->pos[2]);
  int64_t ahw = a->size[0], ahd = a->size[1], ah = a->size[2];
  int64_t ohw = o->size[0], ohd = o->size[1], oh = o->size[2];
  if (!(az + ah > oz && az < oz + oh)) return -1;
  auto overlap = [](int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t u1, int64_t v1, int64_t u2, int64_t v2) {
    return x1 <= u2 && u1 <= x2 && y1 <= v2 && v1 <= y2;
  };
  int64_t ox1 = ox - ohw, oy1 = oy - 2 * ohd, ox2 = ox + ohw, oy2 = oy;
  if (!overlap(ax - ahw, ay - 2 * ahd, ax + ahw, ay, ox1, oy1, ox2, oy2)) return -1;
  if (overlap(ax - ahw + 6, ay - 2 * ahd + 6, ax + ahw - 6, ay - 6, ox1, oy1, ox2, oy2) && az >= oz) {
    int64_t d = az - oz - oh;
    if (d >= -16 && d < 9) {
      a->pos[2] = Fixed16(int64_t(o->pos[2]) + oh * PX);
      return 0;
    }
  }
  // The distance puts the head one pixel below the object: with height 24, feet at 0 and the
  // object at 20, it is 25 - 20 = 5 pixels.
  if (az < oz && oz - az - ah >= -16) return int32_t((ah + 1) * PX + a->pos[2] - o->pos[2]);
  int64_t dx = ax - ox, dyc = (ay - ahd) - (oy - ohd);
  if (std::llabs(dx) > std::llabs(dyc)) {
    int64_t beside = (ohw + ahw) * PX;
    a->pushX = Fixed16(ax <= ox ? o->pos[0] - beside - a->pos[0] : o->pos[0] + beside - a->pos[0]);
  } else {
    a->pushY = Fixed16(ay > oy ? o->pos[1] + 2 * ahd * PX - a->pos[1] : o->pos[1] - 2 * ohd * PX - a->pos[1]);
  }
  return -1;
}

int32_t MAPstandOnObjects(ActRecord* a) {
  int32_t result = MAP_NONE;
  eachOf(3, [&](ActRecord* o) {
    if (o == a || !(o->kind & SOLID)) return true;
    int32_t r = MAPresolveObject(a, o);
    // A head hit outranks a landing in whatever order the objects come; of several hits the last
    // one's distance is returned.
    if (r > 0) result = r;
    else if (r == 0 && result < 1) result = 0;
    return true;
  });
  return result;
}

// Adding an actor twice changes nothing. When the platform's slots are full, the actor gets no
// link either, so both sides stay in step.
void MAPaddPassenger(ActRecord* actor, ActRecord* platform) {
  uint32_t addr = ACTaddr(actor);
  if (!addr || !platform || passengerOf(platform, addr)) return;
  for (int i = 0; i < MAP_PASSENGERS; i++)
    if (platform->kindWords[i] == 0) {
      platform->kindWords[i] = addr;
      actor->platform = ACTaddr(platform);
      return;
    }
}

void MAPremovePassenger(ActRecord* actor, ActRecord* platform) {
  uint32_t addr = ACTaddr(actor);
  if (platform && addr)
    for (int i = 0; i < MAP_PASSENGERS; i++)
      if (platform->kindWords[i] == addr) platform->kindWords[i] = 0;
  actor->platform = 0;
}

void MAPmovePassengers(ActRecord* platform) {
  for (int i = 0; i < MAP_PASSENGERS; i++) {
    uint32_t& slot = platform->kindWords[i];
    if (!slot) continue;
    auto* p = static_cast<ActRecord*>(ACTrecord(slot));
    if (!p || !ACTisLive(p)) {
      slot = 0;
      continue;
    }
    // Only the height changes: the feet go to the platform's top, so a rider at 50 on a platform
    // at 40 with height 16 moves up 6. The platform is excluded from the move, or it would block
    // its own rider.
    Fixed16 vel[3] = {0, 0, Fixed16(int64_t(platform->pos[2]) + int64_t(platform->size[2]) * PX - p->pos[2])};
    MAPmove(p->pos, vel, p->size, platform);
  }
}

void MAPcarryPlayer(ActRecord* object) {
  ActRecord* ply = PLYfind();
  if (!ply || !passengerOf(object, ACTaddr(ply))) return;
  if (!MAPboxOverlap(object->pos, object->size, ply->pos, ply->size)) return;
  // The object's displacement of this frame: its words 111-113.
  Fixed16 vel[3] = {Fixed16(object->w108[3]), Fixed16(object->w108[4]), Fixed16(object->w108[5])};
  MAPmove(ply->pos, vel, ply->size, object);
}

ActRecord* MAPplatformOf(ActRecord* actor) {
  if (!actor->platform) return nullptr;
  auto* p = static_cast<ActRecord*>(ACTrecord(actor->platform));
  if (p && ACTisLive(p)) return p;
  actor->platform = 0;
  return nullptr;
}

// Compares centre distances with half the summed sizes, so boxes that merely touch do not overlap.
// With heights 24 and 16, the middles must be less than 20 pixels apart.
bool MAPboxOverlap(const Fixed16* a, const int32_t* sa, const Fixed16* b, const int32_t* sb) {
  return std::llabs(int64_t(b[0]) - a[0]) < (int64_t(sa[0]) + sb[0]) * PX &&
         std::llabs((int64_t(b[1]) - sb[1] * PX) - (int64_t(a[1]) - sa[1] * PX)) < (int64_t(sa[1]) + sb[1]) * PX &&
         std::llabs((int64_t(b[2]) + sb[2] * PX / 2) - (int64_t(a[2]) + sa[2] * PX / 2)) <
             (int64_t(sa[2]) + sb[2]) * PX / 2;
}

// Marks what a box hits in lists 2 to 4. With bits of -1 every overlapping actor is noted for the
// attacker, whatever its vulnMask, but its contact is left alone. A hitBits entry of 0 is a free
// slot; once the attacker's eight are used, further targets still get their contact bits but are
// not noted.
void MAPhitScan(const Fixed16* pos, const int32_t* size, ActRecord* attacker, int32_t bits) {
  uint32_t mask = uint32_t(bits) & 0x0FFFFFFF;
  for (int list = 2; list <= 4; list++)
    eachOf(list, [&](ActRecord* t) {
      if (t == attacker) return true;
      if (bits != -1 && !(t->vulnMask & mask)) return true;
      if (!MAPboxOverlap(pos, size, t->pos, t->size)) return true;
      if (bits != -1) t->contact |= mask;
      if (attacker)
        for (int i = 0; i < 8; i++)
          if (attacker->hitBits[i] == 0) {
            attacker->hitTargets[i] = ACTaddr(t);
            attacker->hitBits[i] = mask;
            break;
          }
      return true;
    });
}
