#pragma once
// Routes over the block grid: a flow field inside a block gives the distance from the
// cell where the party enters to every cell it reaches; a search over the links and
// markers between blocks finds the cheapest chain of blocks to a goal (a cell, a
// marker of a kind, or the nearest room not yet explored); the chosen route becomes,
// block by block, a grid of directions that the walking code follows a cell at a time.
#include <cstdint>

#include "kyr4_1/tactics/dun.h"

namespace kyr::dun {

constexpr int kRouteNodes = 4096;
constexpr uint32_t kNoCost = 0xFFFFFFFF;

struct RouteNode {
  MapLink* link;  // node 0: the pseudo link on the start cell
  int32_t block;  // where the link stands
  int32_t parent, firstChild, lastChild, prev, next;  // -1 none
  int32_t forward;  // along the chosen route
  uint32_t cost;
};
extern RouteNode dunNodes[kRouteNodes];
extern int32_t dunNodeCount;
extern int32_t dunResults[kRouteNodes];
extern int32_t dunResultCount;

// State of the walking and exploration code that the search reads: the block and link
// the party last passed and the cell it stood on before, and the link a replanning
// avoids (null: none).
extern int32_t dunWalkLastBlock;
extern MapLink* dunWalkLastLink;
extern int32_t dunWalkPrevCell[2];
extern MapLink* dunAvoidLink;
// The map whose explored-room bits the search reads (0-63, a record of the automap
// block of the saved blocks).
extern int32_t dunCurrentMap;
bool DUNroomExplored(int room);

struct FlowExit {
  MapLink* link;
  uint32_t distance;
};
int DUNflowBlock(int block, const MapLink* entry, FlowExit* exits, int maxExits, bool exclude);
int DUNsearchRoute(int mode, int gx, int gy, int gz, int sx, int sy, int sz, uint32_t limit, uint32_t slack);
int DUNsearchFrom(int node, const MapLink* link, int x, int y, int z);
void DUNstartRoute(int node);
int DUNcellPath(int x, int y, int node);
int DUNnextStep();

// No route, no walking state (tests).
void DUNresetRoutes();

}  // namespace kyr::dun
