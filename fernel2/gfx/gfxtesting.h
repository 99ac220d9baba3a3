#pragma once
// For the folder's tests: the 2D game's actor pool and a started DGL on the 640x480
// 8-bit screen, released again at the end.
#include <gtest/gtest.h>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/dgl.h"

struct GfxScreen {
  GfxScreen() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_FERNEL);
    ACTinit();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  }
  ~GfxScreen() {
    DGLrelease();
    ACTsetBuild(ACT_BUILD_KYR);
    SPCreset();
  }
  GfxScreen(const GfxScreen&) = delete;
  GfxScreen& operator=(const GfxScreen&) = delete;
};
