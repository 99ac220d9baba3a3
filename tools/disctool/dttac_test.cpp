// disctool tac as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

TEST(Disctool, TacBuildsDumpsAndEquips) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/corps.txt";
  // One source feeds both outputs: the image takes the item and member lines, the slot file the
  // option, corps, squad and member lines. The two dumps below show each leaving out the other's
  // records.
  plat::writeHostFile(src,
                      "member 1 level=20 baseStats=10,10,10 baseElements=30\n"
                      "item 40 slot=1 mask=0x1 power=5 elements=10 attackBits=0x3 skills=60 gains=4\n"
                      "item 41 slot=2 mask=0x2\n"
                      "corps funds=500\nsquad 2 members=1 mission=7\noption 61 0x11\n");
  const std::string img = sb.scratch() + "/seq_dat.cfs", slot = sb.scratch() + "/Kyr4_1_1.dat";
  ASSERT_EQ(disctool(sb, "tac build '" + src + "' '" + img + "'").code, 0);
  ToolRun dump = disctool(sb, "tac dump '" + img + "'");
  EXPECT_EQ(dump.code, 0) << dump.err;
  // Fields come back in the dump's own order, so mask, given second in the source, is printed
  // last. The member's kind and id were not in the source.
  EXPECT_EQ(dump.out,
            "item 40 slot=1 power=5 elements=10 attackBits=0x3 skills=60 gains=4 mask=0x1\n"
            "item 41 slot=2 mask=0x2\n"
            "member 1 kind=1 id=1 level=20 baseStats=10,10,10 baseElements=30\n");
  // Item 40 goes into its own slot 1 and is accepted. Item 41 differs in having mask 0x2, and the
  // last pair tries item 40 in slot 0.
  ToolRun m = disctool(sb, "tac member '" + img + "' 1 --equip 1=40 --equip 2=41 --equip 0=40");
  EXPECT_EQ(m.code, 0) << m.err;
  // The stats fit a shared 78, plus 10 on the first three from baseStats and 5 more on the first
  // from the item's power: 93, 88, 88. Elements 30 and 10 give 38, so they are not simply added.
  EXPECT_EQ(m.out,
            "refused 2 41\nrefused 0 40\nstats 93 88 88 78 78 78 78 78 78\nelements 38 0 0 0 0 0 0 0 0 0\n"
            "flags attack 0x3 slayer 0x0 pinch 0x0 ability 0x0 field 0x0 flags2 0x0\n"
            "skills 60 0 0 0 uses 4 0 0 0\nwage 900\n");
  ASSERT_EQ(disctool(sb, "tac save '" + src + "' '" + slot + "'").code, 0);
  ToolRun saved = disctool(sb, "tac dump '" + slot + "'");
  // The option was written as 0x11 and is printed in decimal as 17. Squads the source never
  // mentions are still listed, with no fields.
  EXPECT_EQ(saved.out,
            "option 61 17\ncorps funds=500\nsquad 0\nsquad 1\nsquad 2 members=1 mission=7\nsquad 3\n"
            "member 1 kind=1 id=1 level=20 baseStats=10,10,10 baseElements=30\n");
  EXPECT_EQ(disctool(sb, "tac fn wage 5").out, "wage 220\n");
  EXPECT_EQ(disctool(sb, "tac fn grade 30").out, "grade 1 f 100 g 5400\n");
  EXPECT_EQ(disctool(sb, "tac fn grade 10 20 30").out, "grade 0 f 65 g 1800\n");
  EXPECT_EQ(disctool(sb, "tac fn combine 100 100 -128").out, "combine -5\n");
  EXPECT_EQ(disctool(sb, "tac fn gaugestep 2 3 255 1000").out, "step 114\n");
  EXPECT_EQ(disctool(sb, "tac fn gaugestep 1 2 255 -4").out, "step -4\n");
  // Alpha is 128 * 1.25 + 255 * 0.5 = 287.5 and red is higher still, so both stop at 0xFF. Green
  // and blue get 127.5 from the second colour alone, cut to 0x7F.
  EXPECT_EQ(disctool(sb, "tac fn blend 0x80FF0000 1.25 0xFFFFFFFF 0.5").out, "0xFFFF7F7F\n");
  EXPECT_EQ(disctool(sb, "tac fn blend 0x80FF0000 x 0xFFFFFFFF 0.5").code, 1);
  EXPECT_EQ(disctool(sb, "tac fn ratio 500 1000").out, "ratio 124\n");
  EXPECT_EQ(disctool(sb, "tac fn regen 10 -100 1000").out, "amount 0\n");
  EXPECT_EQ(disctool(sb, "tac fn regen 5 50 999").out, "amount 8\n");
  EXPECT_EQ(disctool(sb, "tac fn poison 1000").out, "amount 50\n");
  EXPECT_EQ(disctool(sb, "tac fn encounter 1000 8 0").out, "threshold 0\n");
  EXPECT_EQ(disctool(sb, "tac fn number 1000").out, "digits 4 width 30\n");
  EXPECT_EQ(disctool(sb, "tac fn event 15").out, "banner\n");
  EXPECT_EQ(disctool(sb, "tac fn event 544").out, "none\n");
  // Overwrites the earlier source with a field name that items do not have; the message has to
  // give the line and the record kind.
  plat::writeHostFile(src, "item 40 colour=2\n");
  ToolRun bad = disctool(sb, "tac build '" + src + "' '" + img + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("line 1: unknown field 'colour' of item"), std::string::npos) << bad.err;
}
