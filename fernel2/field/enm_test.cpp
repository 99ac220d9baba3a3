// The block wheel's stand-in: its hub runs its script.
#include "fernel2/field/enm.h"

#include <gtest/gtest.h>

#include "fernel2/gfx/gsqtesting.h"

namespace {

using Enm = sqtest::Scripts;

TEST_F(Enm, TheWheelHubRunsItsScript) {
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nop 0x40 3\nlabel 1\nop 0x40 0 1\nop 0x40 1\n", a, &err)) << err;
  start(a);
  ActRecord* hub = ENMblockWheel();
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->list, 3u);
  EXPECT_EQ(hub->flags & ACT_DRAWN, 0u);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(hub)[76], 2u);
  frames(1);
  EXPECT_EQ(var(1), 0);  // no pc yet
  hub->slot = 0;
  hub->pc = GSQlabel(hub, 0, 1);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

}  // namespace
