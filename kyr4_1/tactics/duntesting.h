#pragma once
// A small block file for the map tests, built by the block writer and placed as the
// file group places it.
#include <gtest/gtest.h>

#include <string>

#include "engine/act.h"
#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/dun.h"
#include "platform/testing.h"
#include "tools/writers/kmapwriter.h"

namespace kyr::dun {

// Block 1 (3 x 2 at 0,0): a south link from its last column to block 2, a cell without
// floor and a walkable cell without a model. Block 2 (2 x 1 at 10,0, base 4): a
// sight-closed link east to block 3. Block 3 (1 x 1 at 20,0): a west link that is
// ignored.
inline const char kGridText[] =
    "start 0 0 0\n"
    "block 0 0 0 3 2 5\n"
    "1/ES/0 2/WE/0 3/WE/0\n"
    "1/N/1 0/-/0 -1/-/0\n"
    "link 2 0 S 00 2 0 0\n"
    "block 10 0 4 2 1\n"
    "1/E/0 1/W/2\n"
    "link 1 0 E 80 3 0 0\n"
    "block 20 0 0 1 1\n"
    "1/-/0\n"
    "link 0 0 W 10 1 0 0\n";

struct GridTest : ::testing::Test {
  plat::Sandbox sb;
  KMapWFile file;
  GridTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    DUNresetGrid();
    std::string err;
    EXPECT_TRUE(KMAPWparse(kGridText, file, &err)) << err;
  }
  ~GridTest() override {
    DUNresetGrid();
    dunItemTable[0] = dunItemTable[1] = 0;
    SPCreset();
  }
  uint32_t place() { return KMAPWplace(KMAPWbuild(file)); }
};

}  // namespace kyr::dun
