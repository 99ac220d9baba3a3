// disctool mlk as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"

// Puts the same song in twice, the second time after --loop, so the two list rows may differ only
// in index and loop flag.
TEST(Disctool, MlkBuildListAndPlay) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // The explicit lengths keep the zero bytes. 14 + 8 + 12 make the 34 bytes listed, and the
  // division 0x60 is the 96.
  std::string smf = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + std::string("MTrk\0\0\0\x0C", 8) +
                    std::string("\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0", 12);
  ASSERT_TRUE(plat::writeHostFile(d + "/a.mid", smf));
  ToolRun b = disctool(sb, "mlk build '" + d + "/m.mlk' '" + d + "/a.mid' --loop '" + d + "/a.mid'");
  ASSERT_EQ(b.code, 0) << b.err;
  ToolRun l = disctool(sb, "mlk list '" + d + "/m.mlk'");
  EXPECT_EQ(l.code, 0);
  EXPECT_NE(l.out.find("    0   no       34      1       96\n"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("    1  yes       34      1       96\n"), std::string::npos) << l.out;
  // Headless, the song plays by the virtual clock to its end.
  ToolRun p = disctool(sb, "--headless mlk play '" + d + "/m.mlk' 0 </dev/null");
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("playing song 0"), std::string::npos);
  // 2 is a valid song number, but the library holds only songs 0 and 1, so the load has to fail.
  EXPECT_EQ(disctool(sb, "--headless mlk play '" + d + "/m.mlk' 2 </dev/null").code, 1);
  // A library is no MIDI file and must be refused as a song.
  EXPECT_EQ(disctool(sb, "mlk build '" + d + "/n.mlk' '" + d + "/m.mlk'").code, 1);
}
