#pragma once
// What the walking and automap tests share: the corps tests' run with an empty data
// image and their test group 0x11 (sub-op 0 notes byte 2 in crpMarks, sub-op 1
// yields), a block file of the block writer, a walker image on drive C: whose entries
// mark their number, the walker image table, and map instructions 10 and 11 in group
// 0x1B.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/tactics/dun.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/kmapwriter.h"
#include "tools/discs/kyrfake.h"
#include "tools/writers/tacwriter.h"

namespace kyr::dun {

inline const GsqHandler kWalkMapGroup[12] = {nullptr, nullptr, nullptr, nullptr, nullptr,     nullptr,
                                             nullptr, nullptr, nullptr, nullptr, DUNcmdWalk, DUNcmdAutomap};

// Block 1 (3 x 2 at 0,0, byte 11 = 5): a sight-closed door east from (2,0) into block
// 2, a cell without floor at (1,1). Block 2 (2 x 1 at 3,0, base 2): the door back, a
// step up to (4,0) and an instant link east from there into block 3. Block 3 (1 x 1
// at 10,0). Block 4 (1 x 1 at 0,3) joins block 1 below (0,1) through a plain link.
inline const char kWalkGrid[] =
    "start 0 0 0\n"
    "block 0 0 0 3 2 5\n"
    "1/ES/0 1/WES/0 1/W/0\n"
    "1/NS/0 0/-/0 -1/-/0\n"
    "link 2 0 E 80 2 0 0\n"
    "link 0 1 S 00 4 0 0\n"
    "block 3 0 2 2 1 7\n"
    "1/WE/0 1/W/1\n"
    "link 0 0 W 80 1 2 0\n"
    "link 1 0 E 40 3 0 0\n"
    "block 10 0 0 1 1\n"
    "2/-/0\n"
    "block 0 3 0 1 1\n"
    "3/N/0\n"
    "link 0 0 N 00 1 0 1\n";

inline std::vector<int>& walkMarks = crpMarks;

struct WalkTest : CorpsScriptTest {
  std::string walkerPath;

  WalkTest() {
    load("");
    std::string err;
    DUNresetGrid();
    DUNresetRoutes();
    DUNresetWalkers();
    DUNresetAutomap();
    cam::CAMreset();
    lgt::LGTreset();
    tac::appPads[0] = tac::PadState{};
    GSQsetGroup(0x1B, kWalkMapGroup, 12);
    KMapWFile file;
    EXPECT_TRUE(KMAPWparse(kWalkGrid, file, &err)) << err;
    EXPECT_TRUE(KMAPWplace(KMAPWbuild(file)));
    walkerPath = writeWalkerImage("walk.cfs");
    setWalkerTable({walkerPath, walkerPath, "C:\\seq\\missing.cfs"});
  }
  ~WalkTest() override {
    GSQclearGroup(0x11);
    GSQclearGroup(0x1B);
    DUNresetWalkers();
    DUNresetAutomap();
    DUNresetGrid();
    DUNresetRoutes();
    dunCurrentTrigger = nullptr;
    dunStepHook = nullptr;
    dunItemTable[0] = dunItemTable[1] = 0;
  }

  // Entry 0 marks 100, entry 1 marks 101, entries 2-15 mark their number once and
  // then wait.
  std::string writeWalkerImage(const std::string& name) {
    std::string src;
    for (int e = 0; e < 16; e++) src += "entry e" + std::to_string(e) + "\n";
    src += "label e0\nop 0x11 0 100\nop 0x11 1\nlabel e1\nop 0x11 0 101\nop 0x11 1\n";
    for (int e = 2; e < 16; e++) {
      std::string n = std::to_string(e);
      src += "label e" + n + "\nop 0x11 0 " + n + "\nlabel w" + n + "\nop 0x11 1\njump 0x10 17 w" + n + "\n";
    }
    GsqAsm w;
    std::string err;
    EXPECT_TRUE(GSQassemble(src, w, &err)) << err;
    std::vector<uint8_t> img = w.image(GsqAsm::RSQ, 0x43);  // the walker banks' id
    std::vector<uint8_t> packed = CNXencode(img.data(), img.size());
    plat::writeHostFile(sb.driveC() + "/seq/" + name, std::string(packed.begin(), packed.end()));
    return "C:\\seq\\" + name;
  }
  // The walker image table: path texts, ended by a 0 word.
  void setWalkerTable(const std::vector<std::string>& paths) {
    uint32_t table = SPCalloc(uint32_t(4 * paths.size() + 4), "walker table");
    for (size_t i = 0; i < paths.size(); i++) {
      uint32_t text = SPCalloc(uint32_t(paths[i].size() + 1), "walker path");
      std::memcpy(SPCptr(text, uint32_t(paths[i].size() + 1)), paths[i].c_str(), paths[i].size() + 1);
      SPCwrite32(table + 4 * uint32_t(i), text);
    }
    SPCwrite32(table + 4 * uint32_t(paths.size()), 0);
    tac::appTables[8] = table;
  }
  // A script task at entry 0 that only the test runs.
  ActTask* task(const std::string& src) {
    ActTask* t = script(src);
    t->exec = SPCfuncId(&ACTnop);
    return t;
  }
  // Runs one instruction-sequence script to its first yield.
  ActTask* run(const std::string& body) {
    ActTask* t = task("entry main\nlabel main\n" + body + "op 0x11 1\n");
    GSQrun(t);
    return t;
  }
  // A current walker standing at x, y, z (set up by one frame).
  Walker* party(int x, int y, int z, int facing = DIR_S) {
    int n = DUNcreateWalker(1);
    EXPECT_GE(n, 0);
    Walker* w = DUNwalker(n);
    if (!w) return nullptr;
    w->cell[0] = x, w->cell[1] = y, w->cell[2] = z, w->facing = facing;
    dunCurrentWalkerNo = n;
    frame();
    return w;
  }
  static void frame() {
    ACTexecAll();
    GSQrunEvents();
  }
};

}  // namespace kyr::dun
