#include "engine/bld.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/snd.h"

namespace {

struct Bld : ::testing::Test {
  ~Bld() override { BLDselect(BLD_KYR4_1); }
};

TEST_F(Bld, OneCallChoosesEveryModulesBuild) {
  struct Case {
    BldProgram program, other;
    FldBuild fld;
    MthBuild mth;
    const char* act;
    SndProgram snd;
    bool gameStores;  // the script variables are the 2D game's, in the saved game block
  } const cases[] = {
      {BLD_FERNEL2, BLD_KYR4_1, FLD_BUILD_2D, MTH_BUILD_FERNEL, ACT_BUILD_FERNEL.name, SND_FERNEL2, true},
      {BLD_KYR4_1, BLD_FERNEL2, FLD_BUILD_3D, MTH_BUILD_KYR, ACT_BUILD_KYR.name, SND_KYR4_1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.act);
    // From the other game's build, so that every module has to change.
    BLDselect(c.other);
    BLDselect(c.program);
    ACTinit();  // the task pool takes its build when it is made
    EXPECT_EQ(FLDgetBuild(), c.fld);
    EXPECT_EQ(MTHbuild(), c.mth);
    EXPECT_EQ(std::string(ACTbuild().name), c.act);
    EXPECT_EQ(SNDgetProgram(), c.snd);
    gsqGame.vars[5] = gsqVars[5] = 0;
    GSQsetVar(5, 9);
    EXPECT_EQ(gsqGame.vars[5], c.gameStores ? 9 : 0);
    EXPECT_EQ(gsqVars[5], c.gameStores ? 0 : 9);
  }
}

// The menu and the saver carry only some of the modules: their call leaves the
// others as they were, and a tool's call changes only the parts it names.
TEST_F(Bld, ProgramsAndToolsChooseOnlyTheirParts) {
  struct Case {
    BldProgram program;
    unsigned parts;
    MthBuild mth;
  } const cases[] = {
      {BLD_MENU, BLD_ALL, MTH_BUILD_MENU},
      {BLD_SAVER, BLD_ALL, MTH_BUILD_SAVER},
      {BLD_FERNEL2, BLD_MATHS, MTH_BUILD_FERNEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.program));
    BLDselect(BLD_KYR4_1);
    BLDselect(c.program, c.parts);
    EXPECT_EQ(MTHbuild(), c.mth);
    EXPECT_EQ(FLDgetBuild(), FLD_BUILD_3D);
    EXPECT_EQ(SNDgetProgram(), SND_KYR4_1);
    ACTinit();
    EXPECT_EQ(std::string(ACTbuild().name), ACT_BUILD_KYR.name);
  }
}

}  // namespace
