#include "engine/gsqexpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "tools/writers/gsqasm.h"

namespace {

void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kTest[] = {tYield};

uint32_t bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float flt(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Modes of groups 2-13: destination space, source space, operator.
constexpr uint8_t mode(int dest, int src, int op) { return uint8_t(dest << 6 | src << 4 | op); }
enum { IMM, VARS, TASK, EXT };

struct ExprTest : ::testing::Test {
  plat::Sandbox sb;
  ActTask* t = nullptr;
  uint32_t extAddr = 0;
  ExprTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQsetGroup(0x11, kTest, 1);
    GSQclearVars();
    gsqPadPressed = gsqPadHeld = gsqPadRepeat = 0;
    t = ACTcreate(&GSQrun, 0);
    extAddr = SPCalloc(256, "ext");
    t->ext = extAddr;
  }
  ~ExprTest() override {
    GSQfreeBanks();
    GSQclearGroup(0x11);
    SPCreset();
  }
  uint8_t* ext() { return SPCptr(extAddr, 256); }
  // Runs code (which falls through to "no" or jumps to "yes") for one turn; the result
  // tells which way it went: 1 jumped, 0 fell through.
  // A code that ends the turn itself (a fault) ends at the start of "no": -1.
  int run(const std::function<void(GsqAsm&)>& code) {
    GsqAsm a;
    a.label("s");
    code(a);
    a.label("no").op(0x11, 0).op(0x11, 0);
    a.label("yes").op(0x11, 0);
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
    std::memcpy(SPCptr(ovlBankTable[1].committed, uint32_t(img.size())), img.data(), img.size());
    t->ip = ovlBankTable[1].committed + a.offsetOf("s");
    GSQrun(t);
    uint32_t base = ovlBankTable[1].committed;
    if (t->ip == base + a.offsetOf("yes") + 4) return 1;
    if (t->ip == base + a.offsetOf("no")) return -1;
    EXPECT_EQ(t->ip, base + a.offsetOf("no") + 4) << "the code did not end where expected";
    return 0;
  }
  uint8_t* rec() { return reinterpret_cast<uint8_t*>(t); }
  uint32_t rec32(int off) {
    uint32_t v;
    std::memcpy(&v, rec() + off, 4);
    return v;
  }
  void setRec32(int off, uint32_t v) { std::memcpy(rec() + off, &v, 4); }
};

TEST_F(ExprTest, OneOperatorPerWidth) {
  struct Case {
    const char* name;
    int32_t var3;
    std::vector<uint32_t> words;  // the instruction and its immediate
    int32_t expected;
  };
  auto w = [](int g, int m, int b2, int b3) { return uint32_t(g | m << 8 | b2 << 16 | b3 << 24); };
  const Case cases[] = {
      {"8-bit add -1 keeps the low byte", 0, {w(2, mode(VARS, IMM, 1), 3, 0xFF)}, 0xFF},
      {"8-bit add -1 to 5", 5, {w(2, mode(VARS, IMM, 1), 3, 0xFF)}, 4},
      {"16-bit immediate is signed", 1, {w(3, mode(VARS, IMM, 1), 3, 0), 0x0001FFFF}, 0},
      {"unsigned divide", -2, {w(4, mode(VARS, IMM, 4), 3, 0), 2}, 0x7FFFFFFF},
      {"signed divide", -2, {w(4, mode(VARS, IMM, 14), 3, 0), 2}, -1},
      {"unsigned modulo", -1, {w(4, mode(VARS, IMM, 5), 3, 0), 10}, 5},
      {"divide by zero leaves it", 77, {w(4, mode(VARS, IMM, 4), 3, 0), 0}, 77},
      {"modulo by zero leaves it", 77, {w(4, mode(VARS, IMM, 5), 3, 0), 0}, 77},
      {"INT_MIN / -1 leaves it", INT32_MIN, {w(4, mode(VARS, IMM, 14), 3, 0), 0xFFFFFFFF}, INT32_MIN},
      {"shift left mod 32", 1, {w(4, mode(VARS, IMM, 11), 3, 0), 33}, 2},
      {"shift right unsigned", -8, {w(4, mode(VARS, IMM, 12), 3, 0), 1}, 0x7FFFFFFC},
      {"not", 0, {w(4, mode(VARS, IMM, 9), 3, 0), 5}, ~5},
      {"negate", 0, {w(4, mode(VARS, IMM, 10), 3, 0), 5}, -5},
      {"xor", 6, {w(4, mode(VARS, IMM, 8), 3, 0), 3}, 5},
      {"unchanged (op 15) stored back", 0x1234, {w(2, mode(VARS, IMM, 15), 3, 1)}, 0x34},
      {"source variable", 2, {w(4, mode(VARS, VARS, 3), 3, 3)}, 4},
      {"no destination stores nothing", 9, {w(4, mode(0, IMM, 0), 3, 0), 1}, 9},
      {"float add", int32_t(bits(1.5f)), {w(5, mode(VARS, IMM, 1), 3, 0), bits(2.25f)}, int32_t(bits(3.75f))},
      {"float divide", int32_t(bits(3.0f)), {w(5, mode(VARS, IMM, 14), 3, 0), bits(2.0f)}, int32_t(bits(1.5f))},
      {"float op 5 keeps a", int32_t(bits(3.0f)), {w(5, mode(VARS, IMM, 5), 3, 0), bits(2.0f)}, int32_t(bits(3.0f))},
  };
  for (const Case& c : cases) {
    gsqVars[3] = c.var3;
    plat::clearDebugLog();
    int way = run([&](GsqAsm& a) {
      for (uint32_t x : c.words) a.word(x);
    });
    EXPECT_EQ(gsqVars[3], c.expected) << c.name;
    bool fault = c.expected == 77 || c.expected == INT32_MIN;
    EXPECT_EQ(way, fault ? -1 : 0) << c.name;  // a fault ends the turn after the instruction
    EXPECT_EQ(plat::debugLogHas("division fault"), fault) << c.name;
  }
}

// A loop that divides by zero costs one instruction a turn, and its diagnostic is
// one line that counts the turns.
TEST_F(ExprTest, AFaultingLoopEndsEachTurnAtTheFaultAndLogsOneCountedLine) {
  GsqAsm a;
  a.label("loop").op(4, mode(VARS, IMM, 4), 3, 0).word(0).jump(0x10, 17, "loop");
  std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
  uint32_t base = ovlBankTable[1].committed;
  std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
  t->ip = base + a.offsetOf("loop");
  gsqVars[3] = 5;
  plat::clearDebugLog();
  for (int turn = 0; turn < 3; turn++) {
    GSQrun(t);
    EXPECT_EQ(t->ip, base + a.offsetOf("loop") + 8) << turn;  // stopped after the division
    t->ip = base + a.offsetOf("loop");
  }
  EXPECT_EQ(gsqVars[3], 5);
  ASSERT_EQ(plat::debugLog().size(), 1u);
  char want[64];
  std::snprintf(want, sizeof want, "GSQrun : division fault at %08X (3 times)", base + a.offsetOf("loop"));
  EXPECT_EQ(plat::debugLog()[0], want);
}

TEST_F(ExprTest, RecordOperandsAreSignExtendedAndStoredByWidth) {
  rec()[70] = 0xFE;  // -2 as a byte
  gsqVars[1] = 0;
  run([](GsqAsm& a) { a.op(4, mode(VARS, TASK, 0), 1, 70); });  // 32-bit read: bytes 70-73
  EXPECT_EQ(gsqVars[1], 0xFE);
  run([](GsqAsm& a) { a.op(2, mode(VARS, TASK, 0), 1, 70).op(3, mode(VARS, TASK, 0), 2, 70); });
  EXPECT_EQ(gsqVars[1], 0xFE);  // the variable keeps the low byte
  EXPECT_EQ(gsqVars[2], 0xFE);  // 0x00FE as 16 bits
  // 16-bit store into the record writes two bytes.
  setRec32(72, 0xAAAAAAAA);
  run([](GsqAsm& a) { a.op(3, mode(TASK, IMM, 0), 72, 0).word(0x1234); });
  EXPECT_EQ(rec32(72), 0xAAAA1234u);
  // Extension memory.
  ext()[10] = 0x80;
  run([](GsqAsm& a) { a.op(2, mode(EXT, IMM, 1), 10, 1); });
  EXPECT_EQ(ext()[10], 0x81);
  // Extension memory that is not there reads 0 and is not written.
  t->ext = 0;
  gsqVars[4] = 9;
  run([](GsqAsm& a) { a.op(4, mode(VARS, EXT, 0), 4, 0).op(4, mode(EXT, IMM, 0), 0, 0).word(5); });
  EXPECT_EQ(gsqVars[4], 0);
}

TEST_F(ExprTest, AnImmediateCutOffByTheEndOfMemoryIsNotAnOperand) {
  // The instruction word is the last word of its block; its immediate would lie past it.
  uint32_t block = SPCalloc(256, "code");
  struct Case {
    const char* name;
    uint8_t group, mode;
  };
  const Case cases[] = {
      {"16-bit assignment", 3, mode(VARS, IMM, 0)},
      {"32-bit assignment", 4, mode(VARS, IMM, 0)},
      {"float assignment", 5, mode(VARS, IMM, 0)},
      {"32-bit and", 4, mode(VARS, IMM, 6)},
  };
  for (const Case& c : cases) {
    gsqVars[3] = 77;
    uint8_t* code = SPCptr(block + 252, 4);
    code[0] = c.group, code[1] = c.mode, code[2] = 3, code[3] = 0;
    t->ip = block + 252;
    plat::clearDebugLog();
    GSQrun(t);
    EXPECT_EQ(gsqVars[3], 77) << c.name;
    EXPECT_TRUE(plat::debugLogHas("outside the script space")) << c.name;
  }
}

TEST_F(ExprTest, CompareAndBranch) {
  struct Case {
    const char* name;
    int group, cmp;
    uint32_t a, b;  // a in variable 1; b an immediate (word) or b3
    int jumped;
  };
  const Case cases[] = {
      {"unsigned less of -1 and 1", 8, 3, 0xFFFFFFFF, 1, 0}, {"signed less of -1 and 1", 8, 11, 0xFFFFFFFF, 1, 1},
      {"equal", 8, 1, 5, 5, 1},                              {"not equal", 8, 0, 5, 5, 0},
      {"common bits", 8, 6, 6, 3, 1},                        {"either non-zero", 8, 7, 0, 0, 0},
      {"a non-zero", 8, 9, 1, 0, 1},                         {"never (14)", 8, 14, 1, 1, 0},
      {"signed >=", 8, 12, 0xFFFFFFFE, 0xFFFFFFFE, 1},       {"unsigned >", 8, 2, 0x80000000, 1, 1},
      {"8-bit immediate is signed", 6, 1, 0xFFFFFFFF, 0xFF, 1},
      {"16-bit immediate is signed", 7, 1, 0xFFFFFFFF, 0xFFFF, 1},
      {"float less", 9, 3, bits(1.0f), bits(2.0f), 1},       {"float >= (12)", 9, 12, bits(1.0f), bits(2.0f), 0},
      {"float a != 0", 9, 9, bits(-0.0f), 0, 0},             {"float 6 never", 9, 6, bits(1.0f), bits(1.0f), 0},
      {"NaN equal", 9, 1, 0x7FC00000, bits(1.0f), 1},        {"NaN not equal", 9, 0, 0x7FC00000, bits(1.0f), 0},
      {"NaN less", 9, 3, 0x7FC00000, bits(1.0f), 1},         {"NaN greater", 9, 2, 0x7FC00000, bits(1.0f), 0},
      {"NaN <= signed form", 9, 13, bits(1.0f), 0x7FC00000, 1},
      {"NaN a != 0", 9, 9, 0x7FC00000, 0, 0},
  };
  for (const Case& c : cases) {
    gsqVars[1] = int32_t(c.a);
    int jumped = run([&](GsqAsm& a) {
      if (c.group == 6) {
        a.op(6, mode(VARS, IMM, c.cmp), 1, uint8_t(c.b)).addr("yes");
      } else {
        a.op(uint8_t(c.group), mode(VARS, IMM, c.cmp), 1, 0).word(c.b).addr("yes");
      }
    });
    EXPECT_EQ(jumped, c.jumped) << c.name;
  }
  // A source from the variables: no immediate word.
  gsqVars[1] = 3, gsqVars[2] = 3;
  EXPECT_EQ(run([](GsqAsm& a) { a.op(8, mode(VARS, VARS, 1), 1, 2).addr("yes"); }), 1);
}

TEST_F(ExprTest, AssignmentAndConditionLists) {
  auto item = [](int width, int op, int dest, uint32_t b23) {
    return uint32_t((width << 6 | op) | dest << 8) | b23 << 16;
  };
  gsqVars[1] = 10, gsqVars[2] = 0, gsqVars[3] = 0, gsqVars[8] = 0x1FF;
  gsqPadPressed = 0x40;
  run([&](GsqAsm& a) {
    a.op(0, VARS, IMM)
        .word(item(0, 1, 1, 0xFF))       // var1 += -1: 9
        .word(item(1, 0, 2, 0x8000))     // var2 = -32768: a variable takes the whole result
        .word(item(2, 0, 3, 0)).word(0x12345678)  // 32-bit immediate: an 8-byte item
        .word(item(0, 53, 4, 0))         // pressed pad, whatever the operator
        .word(item(0, 1, 8, 0xFF))       // 8-bit item, but the variable is not cut to 8 bits
        .word(0xFF);
  });
  EXPECT_EQ(gsqVars[1], 9);
  EXPECT_EQ(gsqVars[2], -32768);
  EXPECT_EQ(gsqVars[3], 0x12345678);
  EXPECT_EQ(gsqVars[4], 0x40);
  EXPECT_EQ(gsqVars[8], 0x1FE);
  // Float arithmetic items.
  gsqVars[5] = int32_t(bits(2.0f));
  run([&](GsqAsm& a) { a.op(0, VARS, IMM).word(item(3, 3, 5, 0)).word(bits(1.5f)).word(0xFF); });
  EXPECT_FLOAT_EQ(flt(uint32_t(gsqVars[5])), 3.0f);
  // Destination space 0 stores nothing, but the list is still consumed.
  run([&](GsqAsm& a) { a.op(0, 0, IMM).word(item(0, 0, 1, 7)).word(0xFF); });
  EXPECT_EQ(gsqVars[1], 9);

  // Conditions: all must hold; no items always jumps.
  EXPECT_EQ(run([](GsqAsm& a) { a.op(1, VARS, IMM).addr("yes").word(0xFF); }), 1);
  gsqPadHeld = 0x10;
  EXPECT_EQ(run([&](GsqAsm& a) {
              a.op(1, VARS, IMM).addr("yes").word(item(0, 1, 1, 9)).word(item(0, 54, 6, 0)).word(0xFF);
            }), 0);  // var6 & held is 0
  gsqVars[6] = 0x30;
  EXPECT_EQ(run([&](GsqAsm& a) {
              a.op(1, VARS, IMM).addr("yes").word(item(0, 1, 1, 9)).word(item(0, 54, 6, 0)).word(0xFF);
            }), 1);
  EXPECT_EQ(run([&](GsqAsm& a) { a.op(1, VARS, IMM).addr("yes").word(item(0, 1, 1, 8)).word(0xFF); }), 0);
}

TEST_F(ExprTest, TableLookups) {
  uint32_t table = SPCalloc(64, "table");
  uint16_t entries[3] = {10, 0xFFFF, 30};
  std::memcpy(SPCptr(table, 6), entries, 6);
  gsqVars[1] = 0x101;  // index: the low byte, 1
  gsqVars[2] = 5;
  run([&](GsqAsm& a) { a.op(11, mode(VARS, VARS, 1), 2, 1).word(table); });
  EXPECT_EQ(gsqVars[2], 4);  // 5 + 0xFFFF, kept to 16 bits
  run([&](GsqAsm& a) { a.op(11, mode(VARS, VARS, 0), 2, 1).word(table); });
  EXPECT_EQ(gsqVars[2], 0xFFFF);  // entries are zero-extended
  rec()[80] = 2;
  run([&](GsqAsm& a) { a.op(11, mode(VARS, TASK, 0), 2, 80).word(table); });
  EXPECT_EQ(gsqVars[2], 30);
}

TEST_F(ExprTest, Functions) {
  // Quarter turn in radians.
  std::memcpy(rec() + 70, "\x00\x40", 2);
  run([](GsqAsm& a) { a.op(14, 14, 72, 70); });
  EXPECT_EQ(flt(rec32(72)), 1.5707964f);
  // Back again, and out-of-range float conversions.
  run([](GsqAsm& a) { a.op(14, 15, 76, 72); });
  EXPECT_EQ(int16_t(rec32(76)), 0x4000);
  setRec32(72, bits(1e12f));
  run([](GsqAsm& a) { a.op(14, 11, 72, 0); });
  EXPECT_EQ(rec32(72), 0x80000000u);
  setRec32(72, 0x30000);
  run([](GsqAsm& a) { a.op(14, 10, 72, 0); });
  EXPECT_EQ(flt(rec32(72)), 3.0f);
  // Random numbers.
  mthSeed = 1;
  run([](GsqAsm& a) { a.op16(14, 1, 100); });
  EXPECT_EQ(t->result, 38);
  // Bit arrays from variable 10: bit 33 is bit 1 of variable 11.
  setRec32(72, 33);
  run([](GsqAsm& a) { a.op(14, 7, 72, 10).op(14, 9, 72, 10); });
  EXPECT_EQ(gsqVars[11], 2);
  EXPECT_EQ(t->result, 2);
  run([](GsqAsm& a) { a.op(14, 8, 72, 10); });
  EXPECT_EQ(gsqVars[11], 0);
  setRec32(72, 9000);  // word 291: outside the variables
  run([](GsqAsm& a) { a.op(14, 7, 72, 10); });
  EXPECT_TRUE(plat::debugLogHas("outside the variables"));
  // Bearing into angles 0 and 2.
  run([](GsqAsm& a) { a.op(14, 6, 5, 0).word(5000).word(0); });
  EXPECT_EQ(t->angle[0], 0x4000);
  EXPECT_EQ(t->angle[1], 0);
  EXPECT_EQ(t->angle[2], 0x4000);
  // atan2 of two record vectors: (x, y) = v(4)-v(6), v(5)-v(7).
  setRec32(100, 7000), setRec32(104, 0), setRec32(108, 0), setRec32(112, 0);
  run([](GsqAsm& a) { a.op(14, 16, 120, 100).word(uint32_t(104 | 100 << 8 | 108 << 16 | 112 << 24)); });
  EXPECT_EQ(uint16_t(rec32(120)), 0x4000);  // x = 0 - 0, y = 7000 - 0
  // cos(angle) x radius + base, as a float over 65536.
  std::memcpy(rec() + 130, "\x00\x00", 2);  // angle 0
  std::memcpy(rec() + 132, "\x02\x00", 2);  // radius 2
  setRec32(136, 0x10000);
  run([](GsqAsm& a) { a.op(14, 12, 140, 136).word(uint32_t(132 | 130 << 8)); });
  EXPECT_EQ(flt(rec32(140)), 3.0f);
  // Sub-ops past 16 and group 15 only step on.
  run([](GsqAsm& a) { a.op(14, 40).op(15, 0); });
}

TEST_F(ExprTest, MotionFunctions) {
  // Pursuit on x and y towards the centre.
  t->pos[0] = 0, t->pos[1] = 100;
  t->centre[0] = 50, t->centre[1] = 50;
  t->acc[0] = 2, t->acc[1] = 3;
  run([](GsqAsm& a) { a.op(14, 5, 0, 3); });
  EXPECT_EQ(t->vel[0], 2);
  EXPECT_EQ(t->pos[0], 2);
  EXPECT_EQ(t->vel[1], -3);
  EXPECT_EQ(t->pos[1], 97);
  // Circle around the centre (absolute) on vector A: x = c + sin(a0) r0, y = c - cos(a1) r1.
  t->centre[0] = 0x100000, t->centre[1] = 0x200000;
  t->radius[0] = 10, t->radius[1] = 4;
  t->angle[0] = 0x4000, t->angle[1] = 0;
  run([](GsqAsm& a) { a.op(14, 5, 0x13, 8 | 3); });
  EXPECT_EQ(t->vecA[0], 0x100000 + 10 * 65536);
  EXPECT_EQ(t->vecA[1], 0x200000 - 4 * 65536);
  // Sphere with all angles 0: x = r, y = 0, z = 0 around the centre.
  t->radius[2] = 3;
  t->angle[0] = t->angle[1] = t->angle[2] = 0;
  t->centre[2] = 0;
  run([](GsqAsm& a) { a.op(14, 5, 5, 8); });
  EXPECT_EQ(t->pos[0], 0x100000 + 3 * 65536);
  EXPECT_EQ(t->pos[1], 0x200000);
  EXPECT_EQ(t->pos[2], 0);
  // Ellipse with flag 4 and angle 2 = 0: x = r0 x 65536 from the current value.
  t->pos[0] = 1;
  t->radius[0] = 2;
  run([](GsqAsm& a) { a.op(14, 5, 4, 4); });
  EXPECT_EQ(t->pos[0], 1 + 2 * 65536);
}

// Ellipse and sphere at angles where sine and cosine differ and the products' low
// halves reach 0x8000, so the signed low half of the fixed-point product shows.
TEST_F(ExprTest, EllipseAndSphereAtGeneralAngles) {
  struct Case {
    const char* name;
    int fn, axes;
    uint16_t radius[3], angle[3];
    int32_t expected[3];
  };
  const Case cases[] = {
      {"ellipse, all axes", 4, 7, {3, 0xFFFE, 5}, {0x1000, 0x2000, 0x3000}, {-53195, -111870, 63593}},
      {"ellipse, all axes, absolute", 4, 15, {3, 0xFFFE, 5}, {0x1000, 0xB000, 0x3000}, {70509, -109876, -44986}},
      {"sphere", 5, 0, {0, 0, 7}, {0x1000, 0x2000, 0x3000}, {77797, 421339, 90326}},
      {"sphere, negative radius, absolute", 5, 8, {0, 0, 0xFFF9}, {0x1000, 0xB000, 0x3000},
       {68179, -388047, -334109}},
  };
  for (const Case& c : cases) {
    t->pos[0] = 5, t->pos[1] = 6, t->pos[2] = 7;
    t->centre[0] = 1000, t->centre[1] = 2000, t->centre[2] = 3000;
    for (int i = 0; i < 3; i++) t->radius[i] = c.radius[i], t->angle[i] = c.angle[i];
    run([&](GsqAsm& a) { a.op(14, 5, uint8_t(c.fn), uint8_t(c.axes)); });
    for (int i = 0; i < 3; i++) EXPECT_EQ(t->pos[i], c.expected[i]) << c.name << " axis " << i;
  }
}

}  // namespace
