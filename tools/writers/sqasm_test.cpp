// The 2D script assembler's text form against the builder it drives.
#include "tools/writers/sqasm.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/text.h"

namespace {

// Assembles src into a new builder and returns the finished file. A refused source is only
// recorded as a test failure, so bytes() still runs on whatever was built before the error.
std::vector<uint8_t> text(const std::string& src) {
  SqAsm a;
  std::string err;
  EXPECT_TRUE(SQassemble(src, a, &err)) << src << ": " << err;
  return a.bytes();
}

// Pairs a line of the text form with the builder calls that must give the same file, so a wrong
// group, operand width or padding shows up as differing bytes.
TEST(SqText, ItemsOfEveryGroup) {
  struct Case {
    const char* line;
    std::function<void(SqAsm&)> build;
  };
  // The wanted side writes the label "here" as 0, its number in the table. The calc and store rows
  // show the operand kinds choosing the group: calc with register and number is 3, two numbers 4,
  // number and register 5, two registers 6. In spawnChest the 32-bit value starts at byte 10, so
  // 0x80001234 is written as the halves 0x1234 and 0x8000.
  const Case cases[] = {
      {"input r3 held", [](SqAsm& a) { a.op16(0, 28, 3); }},
      {"get r1 imm -5", [](SqAsm& a) { a.op16(1, 32, 1).w32(uint32_t(-5)); }},
      {"getr r1 var r2", [](SqAsm& a) { a.op16(2, 24, 1).w16(2).w16(0); }},
      {"calc r1 r2 add 7", [](SqAsm& a) { a.op16(3, 4, 1).w16(2).w16(0).w32(7); }},
      {"calc r1 7 div 0x10", [](SqAsm& a) { a.op16(4, 3, 1).w32(7).w32(16); }},
      {"calc r1 7 shl r9", [](SqAsm& a) { a.op16(5, 6, 1).w32(7).w16(9).w16(0); }},
      {"calc r200 r2 ne r3", [](SqAsm& a) { a.op16(6, 13, 200).w16(2).w16(3); }},
      {"put r1 flag 30", [](SqAsm& a) { a.op16(7, 25, 1).w32(30); }},
      {"putr r1 own r4", [](SqAsm& a) { a.op16(8, 18, 1).w16(4).w16(0); }},
      {"store r1 r2 tab 3", [](SqAsm& a) { a.op16(9, 30, 1).w16(2).w16(0).w32(3); }},
      {"store r1 8 tab 3", [](SqAsm& a) { a.op16(10, 30, 1).w32(8).w32(3); }},
      {"store r1 8 tab r3", [](SqAsm& a) { a.op16(11, 30, 1).w32(8).w16(3).w16(0); }},
      {"store r1 r2 tab r3", [](SqAsm& a) { a.op16(12, 30, 1).w16(2).w16(3); }},
      {"spawn 2 here 5", [](SqAsm& a) { a.op16(0x10, 5, 2).w16(0).b8(5).b8(0); }},
      {"message 128 3 4 here", [](SqAsm& a) { a.op(0x10, 6, 128, 3).w16(4).w16(0); }},
      {"padjump 1 here 0x30", [](SqAsm& a) { a.op(0x10, 10, 1).w16(0).w16(0).w32(0x30); }},
      {"setword 100 4 -1", [](SqAsm& a) { a.op(0x10, 13, 100, 4).w32(0xFFFFFFFF); }},
      {"loop here 3", [](SqAsm& a) { a.op16(0x10, 22, 0).w32(3); }},
      {"saveflags 10 20", [](SqAsm& a) { a.op(0x10, 34).w16(10).w16(20); }},
      {"ifflag 300 here", [](SqAsm& a) { a.op16(0x10, 42, 300).w16(0).w16(0); }},
      {"getslot 5", [](SqAsm& a) { a.op16(0x10, 63, 5); }},
      {"end", [](SqAsm& a) { a.op(0x10, 0); }},
      {"gfx 3 0x1234", [](SqAsm& a) { a.op16(0x11, 3, 0x1234); }},
      {"sound 20", [](SqAsm& a) { a.op(0x12, 20); }},
      {"field 127 1", [](SqAsm& a) { a.op16(0x20, 127, 1); }},
      {"loadMap here here here here here here",
       [](SqAsm& a) { a.op(0x20, 0).w16(0).w16(0).w16(0).w16(0).w16(0).w16(0); }},
      {"placePlayer 3 4 1 2", [](SqAsm& a) { a.op16(0x20, 8, 3).w16(4).w16(1).w16(2).w16(0); }},
      {"spawnChest 1 2 3 here 0x80001234",
       [](SqAsm& a) { a.op16(0x20, 34, 1).w16(2).w16(3).w16(0).w16(0x1234).w16(0x8000).w16(0); }},
      {"camera 3", [](SqAsm& a) { a.op(0x20, 12, 3).w32(0); }},
      {"camera 0 0 -2 1", [](SqAsm& a) { a.op(0x20, 12, 0).w16(0xFFFE).w16(1); }},
      {"camera 5 0 1 2 3 4", [](SqAsm& a) { a.op(0x20, 12, 5).w16(1).w16(2).w16(3).w16(4); }},
      {"flagItem 1 7 2 3 4", [](SqAsm& a) { a.op(0x20, 61, 1, 7).w16(2).w16(3).w16(4).w16(0); }},
      {"flagItem 0 7", [](SqAsm& a) { a.op(0x20, 61, 0, 7); }},
      {"customSprite 1 here here", [](SqAsm& a) { a.op(0x20, 75, 1).w16(0).w16(0); }},
      {"tileAnimation 40", [](SqAsm& a) { a.op16(0x20, 101, 40); }},
      {"tileAnimation 3 9", [](SqAsm& a) { a.op16(0x20, 101, 3).w16(9).w16(0); }},
      {"tileAnimation 3 9 2 4 here", [](SqAsm& a) { a.op16(0x20, 101, 3).w16(9).w16(2).w16(4).w16(0); }},
      {"setMode 11 2", [](SqAsm& a) { a.op(0x20, 111, 11, 2); }},
      {"op 0x40 1 2 3", [](SqAsm& a) { a.op(0x40, 1, 2, 3); }},
      {"op16 0x40 1 0x302", [](SqAsm& a) { a.op16(0x40, 1, 0x302); }},
      {".w32 1 here", [](SqAsm& a) { a.w32(1).w16(0).w16(0); }},
      {".w16 here 9", [](SqAsm& a) { a.w16(0).w16(9); }},
      {".b8 1 2 255 0", [](SqAsm& a) { a.b8(1).b8(2).b8(255).b8(0); }},
  };
  for (const Case& c : cases) {
    // The label has to come before the case's words, as in the text below, because the offset
    // table is part of the compared bytes.
    SqAsm want;
    want.label("here");
    c.build(want);
    // The indent and the trailing comment are added to every case, so skipping both is tested
    // along with each item.
    EXPECT_EQ(text(std::string("label here\n  ") + c.line + "  ; a comment\n"), want.bytes()) << c.line;
  }
}

TEST(SqText, LabelsTextsAndErrors) {
  SqAsm want;
  // The numeric label "0" is accepted because it is the first one defined. "next" is therefore
  // number 1, which goto needs before the label itself has been reached.
  want.label("0").op16(0x10, 17, 1).label("next").text(plat::utf8ToCp932(plat::u8str(u8"あ\"b\n")));
  EXPECT_EQ(text("label 0\ngoto next\nlabel next\n.text \"" + plat::u8str(u8"あ") + "\\\"b\\n\"\n"), want.bytes());
  // Each source breaks one rule: label 3 comes first and so would be number 0, calc lacks its
  // operator, get lacks the r of its register, and flagItem has an operand too many for operation
  // 0.
  const char* bad[] = {"label 3\n",      "frob\n",           "goto\n",           "calc r1 2 3\n",
                       "get 1 imm 2\n",  ".text \"open\n",   "goto nowhere\n",   "label a\nlabel a\n",
                       ".w32 zz\"q\"\n", "input r1 nothing\n", "placePlayer 1 2 3\n",
                       "flagItem 0 7 1\n"};
  for (const char* b : bad) {
    // A new builder for each source keeps labels of an earlier one from causing, or hiding, the
    // error under test.
    SqAsm a;
    std::string err;
    EXPECT_FALSE(SQassemble(b, a, &err)) << b;
    EXPECT_FALSE(err.empty()) << b;
  }
  EXPECT_NE(SQmnemonicHelp().find("extcall H2 L4"), std::string::npos);
  EXPECT_NE(SQmnemonicHelp().find("spawnWind H2 H4 H6 B8 B9 B10 B11 B12 L14"), std::string::npos);
}

// The field commands' sizes: their table's, or what the operation picks.
TEST(SqAsm, FieldCommandSizes) {
  struct Size {
    std::vector<uint8_t> w;
    uint32_t size;
  };
  // Operation 101 shows why eight bytes are passed in: with 1 in byte 2 the size is 8 while byte 6
  // is zero, and 12 once byte 6 is set.
  const Size sizes[] = {{{0x20, 0, 0, 0, 0, 0, 0, 0}, 16},  {{0x20, 12, 3, 0, 0, 0, 0, 0}, 8},
                        {{0x20, 12, 5, 0, 0, 0, 0, 0}, 12}, {{0x20, 61, 1, 0, 0, 0, 0, 0}, 12},
                        {{0x20, 61, 2, 0, 0, 0, 0, 0}, 4},  {{0x20, 75, 0, 0, 0, 0, 0, 0}, 4},
                        {{0x20, 75, 3, 0, 0, 0, 0, 0}, 8},  {{0x20, 75, 2, 0, 0, 0, 0, 0}, 12},
                        {{0x20, 101, 32, 0, 0, 0, 0, 0}, 4}, {{0x20, 101, 1, 0, 0, 0, 0, 0}, 8},
                        {{0x20, 101, 1, 0, 0, 0, 1, 0}, 12}, {{0x20, 90, 0, 0, 0, 0, 0, 0}, 4},
                        {{0x20, 74, 0, 0, 0, 0, 0, 0}, 16},  {{0x20, 111, 0, 0, 0, 0, 0, 0}, 4}};
  // The message names the operation and byte 2 only, so the two rows {101, 1} can be told apart
  // only by their expected sizes.
  for (const Size& s : sizes) EXPECT_EQ(SQfieldCommandSize(s.w.data()), s.size) << int(s.w[1]) << " " << int(s.w[2]);
}

}  // namespace
