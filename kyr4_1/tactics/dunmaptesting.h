#pragma once
// What the map and exploration command tests share: the corps data of our writer, the
// map and exploration groups installed, a block file of the block writer placed as
// the file group places it, and the current walker put on a cell by hand.
#include <string>

#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunexp.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunmap.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "tools/writers/kmapwriter.h"

namespace kyr::dun {

inline const char kMapData[] =
    "member 1 id=1 level=10 maxHp=50 learned=60,61 learnedUses=1,2 equip=0,40\n"
    "member 2 id=2 level=20 maxHp=200 stats=10,20,30,40,0,0,0,50 fieldFlags=0x10\n"
    "member 3 id=3 level=30 maxHp=80 flags2=0x05 typeA=0x03\n"
    "member 4 id=4 level=40 maxHp=999 abilityBits=0x88 typeA=0x02\n"
    "member 9 id=9 level=1 maxHp=10\n"
    "member 15 id=15 level=1 maxHp=10\n"
    "skill 1 60 uses=4\n"
    "skill 1 61 uses=9\n"
    "item 1 price=10\n"
    "item 2 price=0\n"
    "item 3 price=5\n"
    "item 40 slot=1 mask=0xFFFF price=100\n"
    "mission 7 level=45\n";

// Two rooms: block 1 (4 x 3 at 0,0) and block 2 (3 x 1 at 10,0, base 2) joined by a
// link east from (3,1) to (10,0) and back west.
inline const char kMapBlocks[] =
    "start 1 1 0\n"
    "block 0 0 0 4 3\n"
    "1/SE/0 1/WSE/0 1/WSE/0 1/WS/0\n"
    "1/NSE/0 1/NWSE/0 1/NWSE/0 1/NWE/0\n"
    "1/NE/0 1/NWE/0 1/NWE/0 1/NW/0\n"
    "link 3 1 E 00 2 0 0\n"
    "block 10 0 2 3 1\n"
    "1/WE/0 1/WE/0 1/W/0\n"
    "link 0 0 W 00 1 3 1\n";

struct MapScriptTest : CorpsScriptTest {
  MapScriptTest() {
    load(kMapData);
    DUNinstallMapGroup();
    DUNinstallExploreGroup();
    DUNresetGrid();
    DUNresetRoutes();
    DUNresetWalkers();
    DUNresetMapCommands();
    DUNresetAutoWalk();
  }
  ~MapScriptTest() override {
    DUNresetWalkers();
    DUNresetMapCommands();
    DUNresetAutoWalk();
    DUNresetRoutes();
    DUNresetGrid();
    dunItemTable[0] = dunItemTable[1] = 0;
  }
  uint32_t placeMap(const char* text = kMapBlocks) {
    KMapWFile file;
    std::string err;
    EXPECT_TRUE(KMAPWparse(text, file, &err)) << err;
    return KMAPWplace(KMAPWbuild(file));
  }
  // Walker 0, current, standing on the cell with the next cell given (the same when
  // it stands).
  Walker* walker(int x, int y, int z) { return walkerStep(x, y, z, x, y, z); }
  Walker* walkerStep(int x, int y, int z, int nx, int ny, int nz) {
    Walker& w = dunWalkers[0];
    if (!w.task) {
      w.task = ACTcreate(nullptr, kWalkerList);
      w.serial = ACTserial(w.task);
      w.task->msgSlot = WALK_STAND;
    }
    w.cell[0] = x, w.cell[1] = y, w.cell[2] = z;
    w.next[0] = nx, w.next[1] = ny, w.next[2] = nz;
    dunCurrentWalkerNo = 0;
    return &w;
  }
  // Squad 0 (the current squad) with these members at positions 0-3, leader 0.
  tac::Squad* squad(int a, int b = 0, int c = 0, int d = 0) {
    tac::Squad* q = tac::CRPsquad(0);
    int ids[4] = {a, b, c, d};
    q->count = 0;
    for (int p = 0; p < 4; p++) {
      q->members[p] = uint8_t(ids[p]);
      if (ids[p]) q->count++;
      if (ids[p]) tac::CRPcorps()->status[ids[p] - 1] = 1;
    }
    q->leader = 0;
    return q;
  }
  void explore(int room) {
    uint8_t* bits = SPCpeek(tacSaveBlocks.automap, 16);
    bits[room >> 3] |= uint8_t(1 << (room & 7));
  }
};

}  // namespace kyr::dun
