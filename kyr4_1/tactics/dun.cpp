/*
 * Looks up cells, resolves steps and tracks room visibility over block records read in place from
 * script memory. Blocks are numbered from 1, since record 0 is the header, and lookups return 0
 * for "not found". A step asks the block's marker chain first, then the file's links, then the
 * exit bits of the cell. Markers of different blocks share one fixed table and are threaded by
 * index, with each chain's head kept in its block record. Revealing sets room states, the fade
 * turns them into levels once a call, and culling reads those levels.
 */
#include "kyr4_1/tactics/dun.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "platform/debug.h"

namespace kyr::dun {

MapLink dunMarkers[kMarkers];
int32_t dunMarkerCount;
uint8_t dunRoomState[kRooms];
int32_t dunPartyCell[3];

namespace {

// Indexed by the direction bit itself, so kDx[8] = 1 is east and kDy[1] = -1 is north: y grows
// southward.
const int kDx[9] = {0, 0, -1, 0, 0, 0, 0, 0, 1}, kDy[9] = {0, -1, 0, 0, 1, 0, 0, 0, 0};

// Rejects combined masks such as 3 (north and west), which would index the delta tables at an
// entry that moves nowhere.
bool oneDirection(int d) { return d == DIR_N || d == DIR_W || d == DIR_S || d == DIR_E; }

// Markers of a block at cell offsets (x, y) in chain order, and the same for the
// block file's links.
template <class F>
MapLink* firstAt(const MapBlock* b, int x, int y, F&& take) {
  // Markers are tried before the file's links, so a marker overrides a link on the same cell. One
  // that `take` refuses lets the search go on to the links.
  for (MapLink* m = DUNfirstMarker(b); m; m = DUNnextMarker(m))
    if (m->x == x && m->y == y && take(*m)) return m;
  int n = 0;
  MapLink* l = DUNlinks(b, &n);
  for (int i = 0; i < n; i++)
    if (l[i].x == x && l[i].y == y && take(l[i])) return &l[i];
  return nullptr;
}

int markerIndex(const MapLink* m) { return int(m - dunMarkers); }

}  // namespace

MapBlock* DUNheader() {
  uint32_t at = dunItemTable[0];
  return at ? reinterpret_cast<MapBlock*>(SPCpeek(at, sizeof(MapBlock))) : nullptr;
}

int DUNblockCount() {
  MapBlock* h = DUNheader();
  return h ? h->count : 0;
}

// Record n starts n * 28 bytes in, which puts block 1 directly behind the header.
MapBlock* DUNblock(int n) {
  if (n < 1 || n > DUNblockCount()) return nullptr;
  return reinterpret_cast<MapBlock*>(SPCpeek(dunItemTable[0] + uint32_t(n) * 28, sizeof(MapBlock)));
}

MapCell* DUNcells(const MapBlock* b) {
  if (!b || b->width < 1 || b->depth < 1) return nullptr;
  // Both sizes are positive 16-bit values, at most 32767, so the byte count stays just under 2^32
  // and cannot wrap.
  return reinterpret_cast<MapCell*>(SPCpeek(b->cells, uint32_t(b->width) * uint32_t(b->depth) * 4));
}

MapLink* DUNlinks(const MapBlock* b, int* count) {
  *count = 0;
  // Links of a block without readable cells are refused too, so a caller holding a link can rely
  // on its block having cells.
  if (!b || !b->linkCount || !DUNcells(b)) return nullptr;
  MapLink* l = reinterpret_cast<MapLink*>(SPCpeek(b->links, uint32_t(b->linkCount) * 12));
  if (l) *count = b->linkCount;
  return l;
}

MapCell* DUNcellAt(const MapBlock* b, int x, int y) {
  MapCell* c = DUNcells(b);
  if (!c) return nullptr;
  int cx = x - b->originX, cy = y - b->originY;
  if (cx < 0 || cy < 0 || cx >= b->width || cy >= b->depth) return nullptr;
  // Cells are stored row by row. With origin (10, 0) and width 2, cell (11, 0) is index 1.
  return &c[cy * b->width + cx];
}

int DUNcheckBlocks() {
  int bad = 0, n = DUNblockCount();
  for (int i = 1; i <= n; i++) {
    MapBlock* b = DUNblock(i);
    int links = 0;
    if (!b) {
      plat::debugPrintf("DUN : block %d lies outside the block file\n", i);
      bad++;
    } else if (!DUNcells(b) || (b->linkCount && !DUNlinks(b, &links))) {
      plat::debugPrintf("DUN : block %d (%d x %d, %d links) has no cells or links in memory\n", i, b->width,
                        b->depth, b->linkCount);
      bad++;
    }
  }
  return bad;
}

// Blocks may overlap in x and y, so the height picks between them: base 4 plus cell height 2
// matches only z = 6. The lowest-numbered match wins, and on failure the outputs are left
// untouched.
int DUNfindCell(MapBlock** blockOut, MapCell** cellOut, MapLink** linkOut, int x, int y, int z) {
  int n = DUNblockCount();
  for (int i = 1; i <= n; i++) {
    MapBlock* b = DUNblock(i);
    MapCell* c = DUNcellAt(b, x, y);
    if (!c || c->piece == 0 || b->base + c->height != z) continue;
    if (blockOut) *blockOut = b;
    if (cellOut) *cellOut = c;
    // Written even when nothing qualifies, in which case the caller gets null.
    if (linkOut)
      *linkOut = firstAt(b, x - b->originX, y - b->originY,
                         [](const MapLink& l) { return !(l.flags & LINK_NOT_PASSED); });
    return i & 0xFF;
  }
  return 0;
}

int DUNlinkTarget(const MapLink* link, int* x, int* y, int* z) {
  MapBlock* t = DUNblock(link->targetBlock);
  MapCell* c = t ? DUNcells(t) : nullptr;
  // Target offsets are unsigned bytes, so only the upper bound needs a test.
  if (!c || link->targetX >= t->width || link->targetY >= t->depth) return 0;
  *x = t->originX + link->targetX;
  *y = t->originY + link->targetY;
  *z = t->base + c[link->targetY * t->width + link->targetX].height;
  return 1;
}

bool DUNisMarker(const MapLink* link) { return link >= dunMarkers && link < dunMarkers + kMarkers; }

// x and y are input and output, while z is output only. All three change only on success, and
// linkOut is written only when a link was taken, so callers preset it to null.
int DUNstep(int block, int* x, int* y, int* z, int d, MapLink** linkOut) {
  MapBlock* b = DUNblock(block);
  MapCell* from = DUNcellAt(b, *x, *y);
  if (!from || !oneDirection(d)) return 0;
  // LINK_BLOCKED covers two bits, and either one alone takes the link out of use for walking.
  MapLink* l = firstAt(b, *x - b->originX, *y - b->originY,
                       [d](const MapLink& k) { return !(k.flags & LINK_BLOCKED) && (k.flags & d); });
  if (l) {
    int tx, ty, tz;
    // A link with a bad target ends the step here; it does not fall back to the cell's exits.
    if (!DUNlinkTarget(l, &tx, &ty, &tz)) return 0;
    *x = tx, *y = ty, *z = tz;
    if (linkOut) *linkOut = l;
    return 1;
  }
  // A plain step stays inside the block. Crossing into another block takes a link.
  MapCell* to = DUNcellAt(b, *x + kDx[d], *y + kDy[d]);
  if (!(from->exits & d) || !to || to->piece == 0) return 0;
  *x += kDx[d], *y += kDy[d];
  *z = b->base + to->height;
  return 1;
}

MapLink* DUNfirstMarker(const MapBlock* b) {
  if (!b || b->firstMarker < 1 || b->firstMarker >= kMarkers) return nullptr;
  MapLink* m = &dunMarkers[b->firstMarker];
  // A head that points at a free entry counts as an empty chain.
  return m->next ? m : nullptr;
}

MapLink* DUNnextMarker(const MapLink* m) {
  int i = markerIndex(m);
  // The last entry points to itself, because 0 in `next` already means free.
  if (m->next == i || m->next < 1 || m->next >= kMarkers || !dunMarkers[m->next].next) return nullptr;
  return &dunMarkers[m->next];
}

void DUNclearMarkers() {
  int n = DUNblockCount();
  for (int i = 1; i <= n; i++)
    if (MapBlock* b = DUNblock(i)) b->firstMarker = 0;
  std::memset(dunMarkers, 0, sizeof dunMarkers);
  dunMarkerCount = 0;
}

int DUNaddMarker(int x, int y, int z, int flags, int kind, int tx, int ty, int tz) {
  MapBlock* b = nullptr;
  MapBlock* t = nullptr;
  if (dunMarkerCount >= kMarkers - 1) return 0;
  int bn = DUNfindCell(&b, nullptr, nullptr, x, y, z);
  int tn = DUNfindCell(&t, nullptr, nullptr, tx, ty, tz);
  // Only a marker that is not passed may go without a valid target.
  if (!bn || (!tn && !(flags & LINK_NOT_PASSED))) return 0;
  // The record keeps cell offsets in bytes: a cell further into its block has none.
  auto fits = [](int v) { return v >= 0 && v <= 255; };
  if (!fits(x - b->originX) || !fits(y - b->originY)) return 0;
  if (tn && (!fits(tx - t->originX) || !fits(ty - t->originY))) return 0;
  int free = 1;
  while (free < kMarkers && dunMarkers[free].next) free++;
  if (free == kMarkers) return 0;
  MapLink& m = dunMarkers[free];
  m = MapLink{};
  m.use = uint8_t(MARKER_IN_USE | (tn ? 0 : MARKER_NO_TARGET));
  m.flags = uint8_t(flags), m.kind = uint16_t(kind);
  m.block = uint8_t(bn), m.x = uint8_t(x - b->originX), m.y = uint8_t(y - b->originY);
  if (tn) {
    m.targetBlock = uint8_t(tn), m.targetX = uint8_t(tx - t->originX), m.targetY = uint8_t(ty - t->originY);
  } else {
    m.targetBlock = uint8_t(tx), m.targetX = uint8_t(ty), m.targetY = uint8_t(tz);
  }
  // Pointing at itself marks the entry as used and as the chain's end. Appending it keeps older
  // markers ahead, so on a shared cell the older one is found first.
  m.next = uint16_t(free);
  MapLink* last = DUNfirstMarker(b);
  if (!last) {
    b->firstMarker = uint16_t(free);
  } else {
    while (MapLink* n = DUNnextMarker(last)) last = n;
    last->next = uint16_t(free);
  }
  dunMarkerCount++;
  return free;
}

// Takes out only the first marker on the cell; further ones there need further calls.
int DUNremoveMarker(int x, int y, int z) {
  MapBlock* b = nullptr;
  if (!dunMarkerCount || !DUNfindCell(&b, nullptr, nullptr, x, y, z)) return 0;
  MapLink* prev = nullptr;
  for (MapLink* m = DUNfirstMarker(b); m; prev = m, m = DUNnextMarker(m)) {
    if (m->x != x - b->originX || m->y != y - b->originY) continue;
    // The successor is fetched before the entry is cleared. In the chain 1, 2, 3, removing 3 makes
    // 2 point to itself, and removing 1 moves the head to 2.
    MapLink* next = DUNnextMarker(m);
    if (prev) prev->next = uint16_t(next ? markerIndex(next) : markerIndex(prev));
    else b->firstMarker = uint16_t(next ? markerIndex(next) : 0);
    *m = MapLink{};
    dunMarkerCount--;
    return 1;
  }
  return 0;
}

// The low four bits of `bits` select markers by direction and the high four are the flags to set
// (mode 0) or clear (mode 1). With 0x14, markers facing south gain or lose 0x10.
int DUNsetMarkerFlags(int x, int y, int z, int bits, int mode) {
  MapBlock* b = nullptr;
  if (!DUNfindCell(&b, nullptr, nullptr, x, y, z)) return 0;
  int changed = 0;
  for (MapLink* m = DUNfirstMarker(b); m; m = DUNnextMarker(m)) {
    if (m->x != x - b->originX || m->y != y - b->originY || !(m->flags & bits & 0x0F)) continue;
    if (mode == 0) m->flags |= uint8_t(bits & 0xF0);
    else if (mode == 1) m->flags &= uint8_t(~(bits & 0xF0));
    changed++;
  }
  return changed;
}

void DUNclearRooms() {
  std::memset(dunRoomState, 0, sizeof dunRoomState);
  std::memset(mdl::mdlRoomFade, 0, sizeof mdl::mdlRoomFade);
}

// Breadth-first walk over the file's links, giving each room reached the same state.
void DUNrevealRooms(int room, int state) {
  if (room < 0 || room >= kRooms) return;
  bool seen[kRooms] = {};
  int queue[kRooms], head = 0, tail = 0;
  seen[room] = true;
  queue[tail++] = room;
  while (head < tail) {
    int r = queue[head++];
    dunRoomState[r] = uint8_t(state);
    int n = 0;
    MapLink* l = DUNlinks(DUNblock(r), &n);
    for (int i = 0; i < n; i++) {
      int t = l[i].targetBlock;
      if ((l[i].flags & LINK_SIGHT_CLOSED) || !DUNblock(t) || t >= kRooms || seen[t]) continue;
      // Marked when queued rather than when visited, so a room enters once and the queue cannot
      // outgrow kRooms.
      seen[t] = true;
      queue[tail++] = t;
    }
  }
}

int DUNfadeRooms(ActTask*) {
  for (int r = 0; r < kRooms; r++) {
    uint8_t& s = dunRoomState[r];
    uint8_t& level = mdl::mdlRoomFade[r];
    if (s & 4) continue;
    switch (s & 3) {
      case 0:
        level = 0;
        break;
      case 1:
        // The step count sits above the state bits: 1 becomes 9, 17 and so on to 57, giving levels
        // 36, 68 up to 228. The eighth call reaches 65 and settles at shown, 255.
        s = uint8_t(s + 8);
        if (s < 64) level = uint8_t(s * 4);
        else s = 3, level = 255;
        break;
      case 2:
        s = uint8_t(s + 8);
        if (s < 64) level = uint8_t(255 - uint8_t(s * 4));
        else s = 0, level = 0;
        break;
      default:
        level = 255;
    }
  }
  return 0;
}

int DUNcullRoom(ActTask* task) {
  int room = int(rdr::RDRtaskRecord(task)->word52 & 0xFFFF);
  MapBlock* b = room < kRooms ? DUNblock(room) : nullptr;
  const int32_t* p = dunPartyCell;
  // Near means within 7 cells of the block's rectangle, so a block over x 10 to 11 passes for
  // party x 3 to 18. In height, base 4 passes for party z -36 to 68. A fully faded room is never
  // drawn.
  bool near = b && mdl::mdlRoomFade[room] && b->originX <= p[0] + 7 && b->originX + b->width - 1 >= p[0] - 7 &&
              b->originY <= p[1] + 7 && b->originY + b->depth - 1 >= p[1] - 7 && b->base >= p[2] - 64 &&
              b->base <= p[2] + 40;
  if (near) task->flags |= dgl::DGL_RENDER_RECORD;
  else task->flags &= ~dgl::DGL_RENDER_RECORD;
  // Runs after the flag is decided, so the task's script has the last word on it.
  if (task->ip) GSQrun(task);
  return 0;
}

void DUNresetGrid() {
  std::memset(dunMarkers, 0, sizeof dunMarkers);
  dunMarkerCount = 0;
  DUNclearRooms();
  std::memset(dunPartyCell, 0, sizeof dunPartyCell);
}

}  // namespace kyr::dun
