#pragma once
// For the field commands' tests: a 2D runtime with the field commands installed and a
// headless screen; scripts assembled from text and run by an actor of list 0.
#include <gtest/gtest.h>

#include <string>

#include "fernel2/field/cmd.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"

namespace cmdtest {

struct Field : sqtest::Scripts {
  Field() {
    CMDinstall();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  }
  ~Field() override {
    cmdCamera = nullptr;
    MAPfree();
    BGinitView();
    UTLfreeCels();
    DGLrelease();
  }
  // The text assembled into seq\t.sq, then `turns` frames of every list.
  ActRecord* run(const std::string& src, int turns = 1) {
    SqAsm a;
    std::string err;
    EXPECT_TRUE(SQassemble(src, a, &err)) << err;
    ActRecord* r = start(a);
    frames(turns);
    return r;
  }
};

inline uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

}  // namespace cmdtest
