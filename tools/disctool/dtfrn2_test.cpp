// disctool frn2 as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/discs/frn2sample.h"
#include "tools/disctool/dttesting.h"

// frn2 disc writes the sample game: its script, a map bigger than the 20 x 15 cells of
// the screen, the villager's sprite set; without the version file when asked; a folder
// it cannot write names itself.
TEST(Disctool, Frn2DiscWritesTheSampleGame) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/disc/Fernel2";
  ToolRun r = disctool(sb, "frn2 disc '" + d + "/disc'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field1.map'").out.find("size 44 x 34\n"), std::string::npos);
  for (const char* f : {"seq/initload.sq", "seq/item.sq", "seq/enemy.sq", "dat/villager.anm", "dat/version.dat",
                        "cnx/villager.cnx", "cnx/hopper.cnx", "cnx/thumper.cnx", "cnx/wisp.cnx", "cnx/defpal00.cnx"})
    EXPECT_TRUE(std::filesystem::exists(game + "/" + f)) << f;
  EXPECT_NE(disctool(sb, "item decode '" + game + "/seq/item.sq' 0x903").out.find("icon 12\n"), std::string::npos);
  ASSERT_EQ(disctool(sb, "frn2 disc '" + d + "/plain' --no-version").code, 0);
  EXPECT_FALSE(std::filesystem::exists(d + "/plain/Fernel2/dat/version.dat"));
  EXPECT_TRUE(std::filesystem::exists(d + "/plain/Fernel2/frn2nd.fld"));
  ASSERT_TRUE(plat::writeHostFile(d + "/file", "x"));
  std::string err;
  EXPECT_EQ(FRN2writeSampleGame(d + "/file", &err), 0);
  EXPECT_EQ(err.find("cannot write " + d + "/file/Fernel2/"), 0u) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos);
}
