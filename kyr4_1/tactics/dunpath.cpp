/*
 * Plans a way through linked map blocks and then hands it out one step at a time. DUNsearchRoute
 * puts node 0 on the start cell and expands nodes in the order found: DUNflowBlock sweeps the
 * block behind a node's link and returns its exits with distances, which become new nodes or
 * cheaper ways to known ones. Nodes that meet the goal land in dunResults. DUNstartRoute threads
 * the chain to one of them, and DUNcellPath turns each of its blocks into directions for
 * DUNnextStep. Routes are indexes into dunNodes, so the next search overwrites what a started
 * route refers to.
 */
#include "kyr4_1/tactics/dunpath.h"

#include <cstring>
#include <vector>

#include "engine/kyrtactics.h"
#include "engine/spc.h"

namespace kyr::dun {

RouteNode dunNodes[kRouteNodes];
int32_t dunNodeCount;
int32_t dunResults[kRouteNodes];
int32_t dunResultCount;
int32_t dunWalkLastBlock;
MapLink* dunWalkLastLink;
int32_t dunWalkPrevCell[2] = {-1, -1};  // as DUNresetRoutes leaves it
MapLink* dunAvoidLink;
int32_t dunCurrentMap;

namespace {

// A cell's word keeps its state in the top two bits and its distance in the lower thirty; zero
// means not reached.
constexpr uint32_t kFrontier = 0x80000000u, kDone = 0x40000000u, kDistance = 0x3FFFFFFFu;
// The offset tables are indexed by the direction bit itself, so a lookup needs exactly one
// direction: kDx[8] is 1, a cell east, and kDy[1] is -1, a row north.
const int kDirs[4] = {DIR_N, DIR_W, DIR_S, DIR_E};
const int kDx[9] = {0, 0, -1, 0, 0, 0, 0, 0, 1}, kDy[9] = {0, -1, 0, 0, 1, 0, 0, 0, 0};

MapLink gStartLink;  // node 0's pseudo link
// The chosen route: the node whose link ends the block being walked, its cell path
// and the cursor (a cell of that block).
int32_t gWalk = -1, gGoal = -1, gPathBlock;
std::vector<uint8_t> gPath;
int32_t gCursor;

bool blocked(const MapLink& l) { return (l.flags & LINK_BLOCKED) != 0; }

// Directions in which a cell is left through an unblocked marker or link on it.
int leaving(const MapBlock* b, int cx, int cy, const MapLink* entry, bool skipMarked) {
  int dirs = 0;
  auto take = [&](const MapLink& l) {
    if (l.x != cx || l.y != cy || blocked(l)) return;
    // On the entry cell a link whose kind has bit 0x8000 does not count, so the sweep can go on
    // across that side.
    if (skipMarked && entry && entry->targetX == cx && entry->targetY == cy && (l.kind >> 8 & 0x80)) return;
    dirs |= l.flags & LINK_DIRS;
  };
  for (MapLink* m = DUNfirstMarker(b); m; m = DUNnextMarker(m)) take(*m);
  int n = 0;
  MapLink* l = DUNlinks(b, &n);
  for (int i = 0; i < n; i++) take(l[i]);
  return dirs;
}

// The sweep from cell (sx, sy) (offsets in the block); parents, when given, get the
// side each reached cell was reached from.
bool flow(const MapBlock* b, int sx, int sy, std::vector<uint32_t>& field, std::vector<uint8_t>* parents,
          const MapLink* entry, bool flowBlock) {
  const MapCell* cells = DUNcells(b);
  if (!cells || sx < 0 || sy < 0 || sx >= b->width || sy >= b->depth) return false;
  int w = b->width, d = b->depth;
  field.assign(size_t(w) * size_t(d), 0);
  if (parents) parents->assign(field.size(), 0);
  field[size_t(sy * w + sx)] = kFrontier;
  // The loop ends after a pass that meets no frontier cell. A cell keeps the distance of its first
  // arrival and is not entered again, so loops in the map cannot keep the sweep running.
  for (bool any = true; any;) {
    any = false;
    for (int y = 0; y < d; y++)
      for (int x = 0; x < w; x++) {
        uint32_t& f = field[size_t(y * w + x)];
        if (!(f & kFrontier)) continue;
        any = true;
        int out = leaving(b, x, y, entry, flowBlock);
        for (int dir : kDirs) {
          // A side used by an open link leads out of the block, so the sweep stops there even if a
          // neighbouring cell lies behind it.
          if (!(cells[y * w + x].exits & dir) || (out & dir)) continue;
          int nx = x + kDx[dir], ny = y + kDy[dir];
          if (nx < 0 || ny < 0 || nx >= w || ny >= d) continue;
          uint32_t& g = field[size_t(ny * w + nx)];
          if (g & (kFrontier | kDone)) continue;
          g = kFrontier | ((f & kDistance) + 1);
          // This is the direction of the move into the cell; subtracting its offset gives the cell
          // before, which is how DUNcellPath walks back.
          if (parents) (*parents)[size_t(ny * w + nx)] = uint8_t(dir);
        }
        f = (f & kDistance) | kDone;
      }
  }
  return true;
}

// Where a link leads as (block, x, y); false when it leads nowhere.
bool targetCell(const MapLink* l, int* block, int* x, int* y) {
  int z;
  if (!DUNlinkTarget(l, x, y, &z)) return false;
  *block = l->targetBlock;
  return true;
}

// Takes a node out of its parent's child list. Its own children stay attached, so moving a node
// moves its whole subtree.
void unlinkChild(int n) {
  RouteNode& c = dunNodes[n];
  if (c.parent < 0) return;
  RouteNode& p = dunNodes[c.parent];
  if (c.prev >= 0) dunNodes[c.prev].next = c.next;
  else p.firstChild = c.next;
  if (c.next >= 0) dunNodes[c.next].prev = c.prev;
  else p.lastChild = c.prev;
  c.parent = c.prev = c.next = -1;
}

void appendChild(int parent, int n) {
  RouteNode& p = dunNodes[parent];
  RouteNode& c = dunNodes[n];
  c.parent = parent, c.prev = p.lastChild, c.next = -1;
  if (p.lastChild >= 0) dunNodes[p.lastChild].next = n;
  else p.firstChild = n;
  p.lastChild = n;
}

// Node n itself is left alone, since the caller has set its cost. Each node hangs under one parent
// and is pushed at most once, so kRouteNodes entries are enough.
void lowerSubtree(int n, uint32_t by) {
  int stack[kRouteNodes], top = 0;
  for (int c = dunNodes[n].firstChild; c >= 0; c = dunNodes[c].next) stack[top++] = c;
  while (top) {
    int k = stack[--top];
    dunNodes[k].cost -= by;
    for (int c = dunNodes[k].firstChild; c >= 0 && top < kRouteNodes; c = dunNodes[c].next) stack[top++] = c;
  }
}

int newNode(MapLink* link, int block) {
  if (dunNodeCount >= kRouteNodes) return -1;
  RouteNode& n = dunNodes[dunNodeCount];
  n = RouteNode{link, block, -1, -1, -1, -1, -1, -1, kNoCost};
  return dunNodeCount++;
}

bool noTargetMarker(const MapLink* l) { return DUNisMarker(l) && (l->use & MARKER_NO_TARGET); }

}  // namespace

// Each map has 16 bytes, one bit per room: room 11 of map 3 is bit 3 of byte 48 + 1. Indexes out
// of range and an absent automap block count as unexplored.
bool DUNroomExplored(int room) {
  if (room < 0 || room >= kRooms || dunCurrentMap < 0 || dunCurrentMap >= 64) return false;
  uint32_t at = tacSaveBlocks.automap;
  const uint8_t* bits = at ? SPCpeek(at + uint32_t(dunCurrentMap) * 16, 16) : nullptr;
  return bits && (bits[room >> 3] >> (room & 7) & 1);
}

// Sweeps from the entry link's target cell and writes the reachable markers first, then the file
// links. Exits beyond maxExits are dropped; a missing block or an entry cell outside it gives 0.
int DUNflowBlock(int block, const MapLink* entry, FlowExit* exits, int maxExits, bool exclude) {
  const MapBlock* b = DUNblock(block);
  std::vector<uint32_t> field;
  if (!b || !entry || !flow(b, entry->targetX, entry->targetY, field, nullptr, entry, true)) return 0;
  const MapCell* cells = DUNcells(b);
  int count = 0;
  auto consider = [&](MapLink* l, bool fileLink) {
    if (l == entry || count >= maxExits || l->x >= b->width || l->y >= b->depth) return;
    // A blocked file link is no way out; a marker kept from being passed (0x20) still
    // is one, as the goal of a marker search.
    if (fileLink ? blocked(*l) : (l->flags & LINK_BLOCKED) == LINK_IGNORED) return;
    size_t at = size_t(l->y * b->width + l->x);
    if (!(field[at] & kDone)) return;
    // The cell must itself be open towards the link's side, or the link cannot be walked through.
    if (fileLink && !(cells[at].exits & l->flags & LINK_DIRS)) return;
    if (exclude) {
      int tb, tx, ty;
      if (targetCell(l, &tb, &tx, &ty) && tb == dunWalkLastBlock && tx == dunWalkPrevCell[0] &&
          ty == dunWalkPrevCell[1])
        return;
      if (fileLink && dunAvoidLink && DUNblock(dunAvoidLink->targetBlock) == b && l->x == dunAvoidLink->targetX &&
          l->y == dunAvoidLink->targetY)
        return;
    }
    exits[count++] = {l, field[at] & kDistance};
  };
  for (MapLink* m = DUNfirstMarker(b); m; m = DUNnextMarker(m)) consider(m, false);
  int n = 0;
  MapLink* l = DUNlinks(b, &n);
  for (int i = 0; i < n; i++) consider(&l[i], true);
  return count;
}

// The low four bits of mode choose the goal: 0 the link on cell (gx, gy, gz), 1 a marker whose
// targetX lies in gx to gy, 2 a link to an unexplored room. Bit 0x80 expands explored blocks only,
// the start block included; bit 0x40 applies the exclusions of DUNflowBlock to the start block.
// Returns the number of entries in dunResults.
int DUNsearchRoute(int mode, int gx, int gy, int gz, int sx, int sy, int sz, uint32_t limit, uint32_t slack) {
  dunNodeCount = dunResultCount = 0;
  int kind = mode & 0x0F;
  MapBlock* sb = nullptr;
  int start = DUNfindCell(&sb, nullptr, nullptr, sx, sy, sz);
  if (!start) return 0;
  gStartLink = MapLink{};
  gStartLink.block = gStartLink.targetBlock = uint8_t(start);
  gStartLink.x = gStartLink.targetX = uint8_t(sx - sb->originX);
  gStartLink.y = gStartLink.targetY = uint8_t(sy - sb->originY);
  int first = newNode(&gStartLink, start);
  dunNodes[first].cost = 0;
  int goalBlock = 0;
  MapLink* goalLink = nullptr;
  // A goal cell without a link leaves goalLink null, which no exit equals, so the search finds
  // nothing.
  if (kind == 0) goalBlock = DUNfindCell(nullptr, nullptr, &goalLink, gx, gy, gz);
  uint32_t best = kNoCost;
  // Every marker and file link of a block at most.
  static FlowExit exits[kMarkers + 65536];
  // The table doubles as the queue: dunNodeCount grows while the loop runs, and each node is
  // expanded once.
  for (int i = 0; i < dunNodeCount; i++) {
    RouteNode& x = dunNodes[i];
    MapLink* l = x.link;
    // A blocked marker can be a node, and so a goal, but nothing is searched beyond it.
    if (blocked(*l)) continue;
    if (i > 0) {
      const MapBlock* at = DUNblock(x.block);
      const MapCell* c = at ? DUNcellAt(at, at->originX + l->x, at->originY + l->y) : nullptr;
      if (!c || !(c->exits & l->flags & LINK_DIRS)) continue;
    }
    int block = i == 0 ? start : l->targetBlock;
    if ((mode & 0x80) && !DUNroomExplored(block)) continue;
    int n = DUNflowBlock(block, l, exits, int(sizeof exits / sizeof exits[0]), (mode & 0x40) && i == 0);
    for (int e = 0; e < n; e++) {
      MapLink* link = exits[e].link;
      // Crossing a link costs 1 on top of the cells walked: from a node of cost 2, an exit 3 cells
      // in costs 2 + 1 + 3 = 6.
      uint64_t d64 = uint64_t(dunNodes[i].cost) + 1 + exits[e].distance;
      if (d64 > limit) continue;
      uint32_t D = uint32_t(d64);
      int k = 1;
      while (k < dunNodeCount && dunNodes[k].link != link) k++;
      bool fresh = k == dunNodeCount;
      // A full table fails the whole search, including results already found.
      if (fresh && (k = newNode(link, block)) < 0) return dunResultCount = 0;
      bool reaches = false;
      if (kind == 0) reaches = block == goalBlock && link == goalLink;
      else if (kind == 1)
        reaches = DUNisMarker(link) && (link->flags & LINK_NOT_PASSED) && link->targetX >= gx && link->targetX <= gy;
      else if (kind == 2) reaches = !noTargetMarker(link) && !DUNroomExplored(link->targetBlock);
      RouteNode& y = dunNodes[k];
      // Costs grow along every parent chain, so an ancestor of node i cannot pass the cost test
      // and the tree stays free of loops.
      if ((fresh || !noTargetMarker(link)) && (link->flags & LINK_BLOCKED) != LINK_IGNORED && y.cost > D) {
        uint32_t by = y.cost == kNoCost ? 0 : y.cost - D;
        unlinkChild(k);
        appendChild(i, k);
        y.link = link, y.block = block, y.cost = D;
        // The node is not expanded again, so its descendants take over the saving here.
        if (by) lowerSubtree(k, by);
      }
      if (fresh && reaches) {
        dunResults[dunResultCount++] = k;
        if (D < best) {
          best = D;
          // Slack 1 keeps only routes as cheap as the best; with best 4 and slack 2 the limit
          // becomes 5. The limit only shrinks.
          uint64_t l2 = uint64_t(D) + slack - 1;
          if (l2 < limit) limit = uint32_t(l2);
        }
      }
    }
  }
  // Results found before the limit shrank may now exceed it, while others may have become cheaper,
  // so the current costs decide.
  int kept = 0;
  for (int r = 0; r < dunResultCount; r++)
    if (dunNodes[dunResults[r]].cost <= limit) dunResults[kept++] = dunResults[r];
  return dunResultCount = kept;
}

// Searches from cell (x, y, z) to the cell of a link in the node's block, first without the way
// back, then with it. The node is read up front because DUNsearchRoute refills the table.
int DUNsearchFrom(int node, const MapLink* link, int x, int y, int z) {
  const MapBlock* b = node >= 0 && node < dunNodeCount ? DUNblock(dunNodes[node].block) : nullptr;
  if (!b || !link) return 0;
  int gx = b->originX + link->x, gy = b->originY + link->y;
  const MapCell* c = DUNcellAt(b, gx, gy);
  if (!c) return 0;
  int gz = b->base + c->height;
  int n = DUNsearchRoute(0xC0, gx, gy, gz, x, y, z, 0xFFFF, 1);
  return n ? n : DUNsearchRoute(0x80, gx, gy, gz, x, y, z, 0xFFFF, 1);
}

int DUNcellPath(int x, int y, int node) {
  gPath.clear();
  if (node < 0 || node >= dunNodeCount) return 0;
  const RouteNode& n = dunNodes[node];
  const MapBlock* b = DUNblock(n.block);
  std::vector<uint32_t> field;
  std::vector<uint8_t> parents;
  if (!b || !flow(b, x - b->originX, y - b->originY, field, &parents, nullptr, false)) return 0;
  int w = b->width, sx = x - b->originX, sy = y - b->originY;
  int cx = n.link->x, cy = n.link->y;
  if (cx >= w || cy >= b->depth || !(field[size_t(cy * w + cx)] & kDone)) return 0;
  // Each cell gets the direction in which to leave it, and the link's own cell keeps 0 as the end
  // mark. With the start at x 0 and the link at x 2, cells 0 and 1 hold east.
  gPath.assign(field.size(), 0);
  for (int guard = 0; (cx != sx || cy != sy) && guard < int(field.size()); guard++) {
    int dir = parents[size_t(cy * w + cx)];
    cx -= kDx[dir], cy -= kDy[dir];
    gPath[size_t(cy * w + cx)] = uint8_t(dir);
  }
  gPathBlock = n.block;
  gCursor = sy * w + sx;
  return 1;
}

// Climbs from the goal to the child of node 0 and notes each step in forward: for the chain 0, 2,
// 5, node 0 gets 2 and node 2 gets 5.
void DUNstartRoute(int node) {
  gWalk = gGoal = -1;
  if (node <= 0 || node >= dunNodeCount) return;
  for (int k = 0; k < dunNodeCount; k++) dunNodes[k].forward = -1;
  int c = node;
  while (dunNodes[c].parent >= 0 && dunNodes[c].parent != 0) {
    dunNodes[dunNodes[c].parent].forward = c;
    c = dunNodes[c].parent;
  }
  dunNodes[0].forward = c;
  gWalk = c, gGoal = node;
  const MapLink& s = gStartLink;
  const MapBlock* b = DUNblock(s.block);
  if (!b || !DUNcellPath(b->originX + s.x, b->originY + s.y, c)) gWalk = -1;
}

// Returns one direction per call. On the link's cell it gives the link's direction, with 0x80
// added at the goal; 0 means there is no route or it has ended.
int DUNnextStep() {
  if (gWalk < 0 || gPath.empty()) return 0;
  const MapBlock* b = DUNblock(gPathBlock);
  int dir = gPath[size_t(gCursor)] & 0x0F;
  if (dir == DIR_N || dir == DIR_W || dir == DIR_S || dir == DIR_E) {
    gCursor += kDy[dir] * b->width + kDx[dir];
    return dir;
  }
  const MapLink* l = dunNodes[gWalk].link;
  int d = l->flags & LINK_DIRS;
  if (gWalk == gGoal) {
    gWalk = -1;
    return d | 0x80;
  }
  // The path through the next block starts at the cell this link leads to, so it is built while
  // gWalk still names the link being crossed.
  int next = dunNodes[gWalk].forward, tx, ty, tz;
  if (next < 0 || !DUNlinkTarget(l, &tx, &ty, &tz) || !DUNcellPath(tx, ty, next)) {
    gWalk = -1;
    return 0;
  }
  gWalk = next;
  return d;
}

void DUNresetRoutes() {
  dunNodeCount = dunResultCount = 0;
  gWalk = gGoal = -1;
  gPath.clear();
  dunWalkLastBlock = 0;
  dunWalkLastLink = dunAvoidLink = nullptr;
  dunWalkPrevCell[0] = dunWalkPrevCell[1] = -1;
  dunCurrentMap = 0;
}

}  // namespace kyr::dun
