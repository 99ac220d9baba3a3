#pragma once
// The fixture of the 2D script tests: a fresh 2D runtime (actors, data slots, the
// installed groups and group 0x40 of the tests' own) on a headless sandbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/sqasm.h"

namespace sqtest {

using Bytes = std::vector<uint8_t>;

// Group 0x40, the test's own: 0 counts var[b2] up, 1 yields, 2 jumps to label u16,
// 3 ends the actor.
inline void tCount(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  GSQsetVar(w[2], GSQgetVar(w[2]) + 1);
  a->pc += 4;
}
inline void tYield(ActRecord* a) {
  a->pc += 4;
  gsq2dYield = 1;
}
inline void tGoto(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  a->pc = GSQlabel(a, a->slot, LEget16(w + 2));
}
inline void tEnd(ActRecord* a) {
  ACTdelete(a);
  gsq2dYield = 1;
}
inline const GsqExecHandler kTest[] = {tCount, tYield, tGoto, tEnd};

struct Scripts : ::testing::Test {
  plat::Sandbox sb;
  Scripts() {
    SPCreset();
    FLDsetBuild(FLD_BUILD_2D);
    MTHsetBuild(MTH_BUILD_FERNEL);
    ACTsetBuild(ACT_BUILD_FERNEL);
    ACTinit();
    GSQinstallFernelGroups();
    GSQexecSetGroup(0x40, kTest, 4);
    GSQexecReset();
    GSQclearVars();
    plat::clearDebugLog();
  }
  ~Scripts() override {
    GSQfreeSlots();
    GSQexecClearGroups();
    GSQsetBuild(GSQ_BUILD_KYR);
    ACTsetBuild(ACT_BUILD_KYR);
    FLDsetBuild(FLD_BUILD_3D);
    MTHsetBuild(MTH_BUILD_KYR);
    SPCreset();
  }
  void put(const std::string& name, const Bytes& b) {
    plat::writeHostFile(sb.driveC() + "/" + name, std::string(b.begin(), b.end()));
  }
  int32_t var(int n) { return GSQgetVar(uint32_t(n)); }
  // The file into seq\NAME and data slot `slot`, and a script actor at its label 0.
  ActRecord* start(const SqAsm& a, const std::string& name = "t.sq", int slot = 0) {
    put("seq/" + name, a.bytes());
    EXPECT_EQ(GSQloadScript(name.c_str(), slot), 1);
    return GSQcreateTask(slot, 0, 0);
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) ACTexecLists(0, 8);
  }
};

}  // namespace sqtest
