// disctool sav as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

TEST(Disctool, SavWriteDumpAndImport) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // Written in the form dump prints, so the dump of the slot save must give these four lines back.
  ASSERT_TRUE(plat::writeHostFile(d + "/vars.txt", "var[27] = 35\nvar[88] = 12\nvar[100] = -5\nflag[33]\n"));
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt", "fixed 0x901 icon=7 value=30 name=Potion desc=\x96\xF2.\n"));
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/s.sav' --slot --key 0x1234 --date 1999,4,1,9,5 --vars '" + d +
                             "/vars.txt'").code,
            0);
  // The whole output is compared, which also shows that zero variables are left out and that -5
  // keeps its sign.
  EXPECT_EQ(disctool(sb, "sav dump '" + d + "/s.sav'").out,
            "kind slot\ntag ZUVARU2\nsum ok\nkey 0x00001234\ndate 1999-04-01 09:05\nvar[27] = 35\nvar[88] = 12\n"
            "var[100] = -5\nflag[33]\n");
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/sys.sav' --system 100,90").code, 0);
  EXPECT_NE(disctool(sb, "sav dump '" + d + "/sys.sav'").out.find("kind system\nword[0] = 100\nword[1] = 90\n"),
            std::string::npos);
  // Uses the same variables as the slot save, so whatever differs in the import output below comes
  // from the import.
  EXPECT_EQ(disctool(sb, "sav write '" + d + "/c.sav' --cleared --key 77 --vars '" + d + "/vars.txt'").code, 0);
  EXPECT_EQ(disctool(sb, "item build '" + d + "/items.txt' '" + d + "/item.sq' --invert").code, 0);
  // The item file was built with --invert, so this run also covers turning it back. The fixed seed
  // keeps the result repeatable.
  ToolRun imp = disctool(sb, "sav import '" + d + "/c.sav' --items '" + d + "/item.sq' --seed 3");
  EXPECT_EQ(imp.code, 0) << imp.err;
  // The import turns variable 27 from 35 into 3, keeps variable 88, and drops variable 100 and
  // flag 33.
  EXPECT_NE(imp.out.find("var[27] = 3\n"), std::string::npos) << imp.out;
  EXPECT_NE(imp.out.find("var[88] = 12\n"), std::string::npos);
  EXPECT_EQ(imp.out.find("var[100]"), std::string::npos);
  EXPECT_EQ(imp.out.find("flag["), std::string::npos);
  ToolRun dec = disctool(sb, "item decode '" + d + "/item.sq' 0x901");
  EXPECT_NE(dec.out.find("code 0x00000901\nicon 7\n"), std::string::npos) << dec.out << dec.err;
  EXPECT_NE(dec.out.find("value 30\n"), std::string::npos);
  // The description went in as code page 932 bytes and must come out as UTF-8; the cast is needed
  // where u8 literals are not plain char.
  EXPECT_NE(dec.out.find(reinterpret_cast<const char*>(u8"sell 7\nbuy 30\nrepair 0\ntext 薬.\n")), std::string::npos)
      << dec.out;
}
