/*
 * Checks the mapping between 32-bit addresses and host memory: regions are mapped or allocated,
 * then reached through pointers, word access, text copies and function ids. The fixture resets the
 * shared map before and after each test, so tests can map 0x40000000 again without clashing.
 * Refusals show as null, zero or false, and for range lookups also in the debug log.
 */
#include "engine/spc.h"

#include <gtest/gtest.h>

#include "platform/debug.h"
#include "platform/testing.h"

namespace {

struct SpcTest : ::testing::Test {
  plat::Sandbox sb;
  SpcTest() { SPCreset(); }
  ~SpcTest() override { SPCreset(); }
};

TEST_F(SpcTest, RangesMustLieWhollyInsideOneRegion) {
  uint8_t* a = SPCmap(0x41000000, 0x100, "a");
  uint8_t* b = SPCmap(0x41000100, 0x100, "b");  // directly after a
  ASSERT_TRUE(a && b);
  EXPECT_EQ(SPCptr(0x41000000, 0x100), a);
  EXPECT_EQ(SPCptr(0x410001FC, 4), b + 0xFC);
  struct Case { uint32_t addr, len; };
  // Region a ends at 0x41000100, so 4 bytes from 0x410000FE cross into b and are refused although
  // both regions are mapped. From 0xFFFFFFFF, 4 bytes wrap past 32 bits to a small end address.
  for (Case c : {Case{0x410000FE, 4}, Case{0x40FFFFFF, 2}, Case{0x41000200, 1}, Case{0xFFFFFFFF, 4},
                 Case{0, 4}}) {
    // Cleared per case so that an earlier case's message cannot satisfy the check.
    plat::clearDebugLog();
    EXPECT_EQ(SPCptr(c.addr, c.len), nullptr) << std::hex << c.addr;
    EXPECT_TRUE(plat::debugLogHas("SPCptr : ")) << std::hex << c.addr;
  }
  EXPECT_EQ(SPCread32(0x41000300), 0u);
  SPCwrite32(0x410000FE, 0x12345678);  // dropped: straddles a and b
  EXPECT_EQ(a[0xFE], 0);
  EXPECT_EQ(b[0], 0);
}

TEST_F(SpcTest, OverlapsAreRefusedAndAddressesTranslateBack) {
  uint8_t* a = SPCmap(0x40000000, 0x1000, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(SPCmap(0x40000800, 0x1000, "x"), nullptr);
  EXPECT_EQ(SPCmap(0x3FFFF800, 0x1000, "x"), nullptr);
  EXPECT_EQ(SPCaddr(a + 0x10), 0x40000010u);
  int local;
  EXPECT_EQ(SPCaddr(&local), 0u);
  uint32_t d1 = SPCalloc(100, "d1"), d2 = SPCalloc(0x20000, "d2"), d3 = SPCalloc(1, "d3");
  // Each allocation here starts on a 0x10000 step: d1's 100 bytes use one step, d2's 0x20000 bytes
  // use two, so d3 lands at 0x30000.
  EXPECT_EQ(d1, SPC_DYNAMIC_BASE);
  EXPECT_EQ(d2, SPC_DYNAMIC_BASE + 0x10000);
  EXPECT_EQ(d3, SPC_DYNAMIC_BASE + 0x30000);
  EXPECT_EQ(SPCunmap(d1), 1);
  EXPECT_EQ(SPCptr(d1, 1), nullptr);
  EXPECT_EQ(SPCalloc(8, "again"), d1);  // the freed gap is reused
}

TEST_F(SpcTest, TextsStopAtTheirRegion) {
  uint8_t* a = SPCmap(0x40000000, 8, "a");
  memcpy(a, "abc\0wxyz", 8);
  char buf[16];
  EXPECT_TRUE(SPCtext(0x40000000, buf, sizeof buf));
  EXPECT_STREQ(buf, "abc");
  memset(buf, '#', sizeof buf);
  EXPECT_FALSE(SPCtext(0x40000004, buf, sizeof buf));  // runs off the region
  EXPECT_STREQ(buf, "wxyz");                           // what was read, terminated
  EXPECT_FALSE(SPCtext(0x40000000, buf, 2));           // longer than allowed
}

int twice(int* p) { return *p * 2; }
int thrice(int* p) { return *p * 3; }
void other(int*) {}

TEST_F(SpcTest, CallbackIdsAreCheckedWithTheirType) {
  uint32_t a = SPCfuncId(&twice), b = SPCfuncId(&thrice);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(SPCfuncId(&twice), a);
  int v = 5;
  EXPECT_EQ(SPCfunc<int (*)(int*)>(b)(&v), 15);
  EXPECT_EQ(SPCfunc<void (*)(int*)>(a), nullptr);  // wrong type
  EXPECT_EQ(SPCfunc<int (*)(int*)>(0xDEADBEEF), nullptr);
  EXPECT_EQ(SPCfunc<int (*)(int*)>(0), nullptr);
  EXPECT_NE(SPCfuncId(&other), 0u);
}

}  // namespace
