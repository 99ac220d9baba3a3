/*
 * Checks shell links against a real folder tree made by Sandbox. The first test saves a link,
 * looks for the expected lines in the raw entry and then loads it back, so both the file format
 * and the round trip are covered. The second checks that a link on a drive outside the prefix is
 * refused and that a missing link does not load.
 */
#include "platform/shlink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/text.h"

using namespace plat;

TEST(ShellLink, ADesktopEntryThatStartsOurProgram) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2/Fernel2.exe", "x"));
  // Writing .keep makes the menu folder, which saveShellLink must be able to resolve before it
  // writes the link.
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/WINDOWS/Start Menu/Programs/G/.keep", ""));
  ShellLink l{"C:\\Talvero\\Gramport Vol.25\\Fernel2\\Fernel2.exe", "連載RPG Fernel Quorra",
              "C:\\Talvero\\Gramport Vol.25\\Fernel2"};
  const std::string lnk = "C:\\WINDOWS\\Start Menu\\Programs\\G\\連載RPG Fernel Quorra.lnk";
  ASSERT_TRUE(saveShellLink(lnk, l));
  std::string text;
  ASSERT_TRUE(readHostFile(sb.driveC() + u8str(u8"/WINDOWS/Start Menu/Programs/G/連載RPG Fernel Quorra.lnk"), text));
  std::string pdir = sb.driveC() + "/Talvero/Gramport Vol.25/Fernel2";
  EXPECT_NE(text.find(u8str(u8"Name=連載RPG Fernel Quorra\n")), std::string::npos) << text;
  EXPECT_NE(text.find(u8str(u8"Comment=連載RPG Fernel Quorra\n")), std::string::npos) << text;
  // Eight backslashes in this literal are four in the file, from the two escaping passes over
  // Exec. The X-Gramport-Target line below has one pass, so its four are two in the file.
  EXPECT_NE(text.find("Exec=\"" + programsDir() + "/Fernel2\" --prefix \"" + prefixDir() +
                      "\" --exe \"C:\\\\\\\\Talvero\\\\\\\\Gramport Vol.25\\\\\\\\Fernel2\\\\\\\\Fernel2.exe\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=" + pdir + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Gramport-Target=C:\\\\Talvero\\\\Gramport Vol.25\\\\Fernel2\\\\Fernel2.exe\n"),
            std::string::npos)
      << text;
  ShellLink back;
  ASSERT_TRUE(loadShellLink(lnk, back));
  EXPECT_EQ(back.target, l.target);
  EXPECT_EQ(back.description, l.description);
  EXPECT_EQ(back.workDir, l.workDir);
}

TEST(ShellLink, NothingOutsideThePrefix) {
  Sandbox sb;
  std::string outside = makeHostTempFolder("gp25-outside");
  ASSERT_FALSE(outside.empty());
  // E: resolves to a host folder that exists, so the refusal comes from its place outside the
  // prefix and not from a bad path.
  setDrive(Drive{'E', DriveType::Fixed, outside}, false);
  EXPECT_FALSE(saveShellLink("E:\\x.lnk", ShellLink{"C:\\a.exe", "a", "C:\\"}));
  EXPECT_EQ(fileAttributes("E:\\x.lnk"), INVALID_FILE_ATTRIBUTES);
  rmdir(outside.c_str());
  ShellLink back;
  EXPECT_FALSE(loadShellLink("C:\\none.lnk", back));
}
