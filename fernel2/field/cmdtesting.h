#pragma once
// For the field commands' tests: a 2D runtime with the field commands installed and a
// headless screen; scripts assembled from text and run by an actor, a player, the item
// file in data slot 3.
#include <gtest/gtest.h>

#include <string>

#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"
#include "tools/writers/itemwriter.h"

namespace cmdtest {

inline void idle(ActRecord*) {}
inline uint32_t& word(ActRecord* a, int n) { return *ACTword(a, n); }
inline uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

struct Field : sqtest::Scripts {
  Field() {
    CMDinstall();
    // The commands that spawn, explode and make wheels reach the real enemies.
    ENMinstall();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
    UTLsrand(1);
  }
  ~Field() override {
    cmdCamera = nullptr;
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  // The text assembled into seq\NAME and run for `turns` frames by an actor of `list`.
  ActRecord* run(const std::string& src, int turns = 1, int list = 0, const std::string& name = "t.sq") {
    SqAsm a;
    std::string err;
    EXPECT_TRUE(SQassemble(src, a, &err)) << err;
    ActRecord* r = startIn(a, list, name);
    frames(turns);
    return r;
  }
  // The script in seq\NAME and slot 0, and an actor of `list` at its label 0.
  ActRecord* startIn(const SqAsm& a, int list, const std::string& name = "t.sq") {
    put("seq/" + name, a.bytes());
    EXPECT_EQ(GSQloadScript(name.c_str(), 0), 1);
    return GSQcreateTask(0, 0, list);
  }
  ActRecord* player() {
    ActRecord* p = ACTcreate(idle, 2);
    p->kind = 0x10100;
    p->size[0] = p->size[1] = 8, p->size[2] = 32;
    return p;
  }
  void items(const std::string& text) {
    ItemSqSpec spec;
    std::string err;
    ASSERT_TRUE(ITMWparse(text, spec, &err)) << err;
    sqtest::Bytes sq = ITMWbuild(spec);
    ASSERT_EQ(GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())), 1);
  }
};

}  // namespace cmdtest
