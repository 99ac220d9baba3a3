/*
 * Runs the drive services against simulated drives inside a sandbox. Tests that depend on drive
 * kinds register their drives first and call SYSinitDrives afterwards, since that call fills the
 * table SYSdriveKind and SYSdiskFree go by. Waiting is measured on the platform clock, and folder
 * trees are written through the host's file system, then read back through drive C paths.
 */
#include "services/drive.h"

#include <gtest/gtest.h>

#include "platform/backend/headless/headless_drives.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/testing.h"

using plat::Drive;
using plat::DriveType;

TEST(SysDrive, KindsOfEveryLetter) {
  plat::Sandbox sb;
  // A and B share type and size and differ in having a medium, which separates kind 4 from 7. E
  // holds 102400 KB, above the 10240 KB limit of a floppy, and so becomes kind 5.
  plat::setDrive({'A', DriveType::Removable, sb.scratch(), true, 1440}, false);
  plat::setDrive({'B', DriveType::Removable, "", false, 1440}, false);
  plat::setDrive({'E', DriveType::Removable, sb.scratch(), true, 102400}, false);
  plat::setDrive({'N', DriveType::Network, sb.scratch(), true, 0}, false);
  plat::setDrive({'R', DriveType::RamDisk, sb.scratch(), true, 0}, false);
  plat::mountDisc(sb.scratch());
  SYSinitDrives();
  // The paths vary in case and length because the first letter alone decides. Z is a letter
  // without a drive; "\x" and "1:" do not begin with a letter.
  struct Case {
    const char* path;
    int kind;
  } cases[] = {{"A:\\", 4}, {"b:", 7}, {"c:\\x", 1}, {"D:\\", 2}, {"e", 5},
               {"N:\\", 3}, {"r:\\", 6}, {"Z:\\", 0}, {"\\x", 0}, {"1:", 0}};
  for (const auto& c : cases) EXPECT_EQ(SYSdriveKind(c.path), c.kind) << c.path;
}

TEST(SysDrive, FreeSpaceTriesTenTimesOnlyForKnownDrives) {
  plat::Sandbox sb;
  plat::headless::setDiskSpace('C', 40960ull * 1024, 1ull << 30);
  plat::setDrive({'B', DriveType::Removable, "", false, 1440}, false);
  SYSinitDrives();
  // Nonzero start values, so that zeros found after a failure must have been written by the call.
  uint32_t spc = 9, bps = 9, fc = 9;
  uint32_t t0 = plat::clockMs();
  ASSERT_EQ(SYSdiskFree("C:\\GAMES", &spc, &bps, &fc), 1);
  // The product is formed in 64 bits, then shifted by 10 to give KB.
  EXPECT_EQ(uint64_t(fc) * spc * bps >> 10, 40960u);
  // A success at the first attempt still takes one 100 ms wait, which is why ten failures take
  // 1000 ms and not 900.
  EXPECT_EQ(plat::clockMs() - t0, 100u);
  // Without a medium: ten attempts, 100 ms apart, then zeros.
  t0 = plat::clockMs();
  EXPECT_EQ(SYSdiskFree("B:\\", &spc, &bps, &fc), 0);
  EXPECT_EQ(plat::clockMs() - t0, 1000u);
  EXPECT_EQ(spc + bps + fc, 0u);
  // A letter of kind 0 is not tried at all.
  t0 = plat::clockMs();
  spc = bps = fc = 9;
  EXPECT_EQ(SYSdiskFree("Q:\\", &spc, &bps, &fc), 0);
  EXPECT_EQ(plat::clockMs(), t0);
  EXPECT_EQ(spc + bps + fc, 0u);
}

TEST(SysDrive, FolderSizeInWholeUnits) {
  plat::Sandbox sb;
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/one", "1"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/sub/big", std::string(4097, 'x')));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/.dotfile", "12"));
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/T/.skipped/x", std::string(9000, 'y')));
  // "one" (1 byte) takes one unit, "big" (4097) takes two and ".dotfile" (2) takes one: the
  // leading dot excludes folders, not files.
  EXPECT_EQ(SYSfolderSize("C:\\T", 4096), 4096u + 8192u + 4096u);
  // Unit 0 counts as 1, so the plain byte sizes add up: 4100.
  EXPECT_EQ(SYSfolderSize("C:\\T", 0), 1u + 4097u + 2u);
  EXPECT_EQ(SYSfolderSize("C:\\none", 512), 0u);
  // Sums pass 4 GB without wrapping (a unit that large makes every file one unit).
  EXPECT_EQ(SYSfolderSize("C:\\T", 0x80000000u), 3ull * 0x80000000u);
}

TEST(SysDrive, FolderTestsAndPaths) {
  plat::Sandbox sb;
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Games/file.txt", "x"));
  EXPECT_EQ(SYSisFolder("C:\\games"), 1);
  EXPECT_EQ(SYSisFolder("C:\\games\\file.txt"), 0);
  EXPECT_EQ(SYSfileExists("C:\\games\\FILE.TXT"), 1);
  EXPECT_EQ(SYSfileExists("C:\\games"), 1);
  EXPECT_EQ(SYSfileExists("C:\\games\\none"), 0);
  // Two levels below the root, the second missing: the first stays current.
  EXPECT_EQ(SYSenterPath("C:\\Games\\Missing"), 0);
  EXPECT_EQ(plat::currentDir(), "C:\\Games");
  EXPECT_EQ(SYSenterPath("C:\\"), 1);
  EXPECT_EQ(plat::currentDir(), "C:\\");
  // The trailing backslash adds no further level.
  EXPECT_EQ(SYSmakePath("C:\\Games\\New\\Deeper\\"), 1);
  EXPECT_EQ(plat::currentDir(), "C:\\Games\\New\\Deeper");
  EXPECT_EQ(SYSisFolder("C:\\Games\\New\\Deeper"), 1);
  // The second level exists as a file, so it can be neither entered nor created, and the first
  // level stays current.
  EXPECT_EQ(SYSmakePath("C:\\Games\\file.txt\\x"), 0);
  EXPECT_EQ(plat::currentDir(), "C:\\Games");
  EXPECT_EQ(SYSmakePath("Q:\\x"), 0);
  // In turn: a relative path, a network path, a drive letter without its backslash, and 3 + 257 =
  // 260 bytes, the shortest length refused.
  for (const std::string& bad : std::vector<std::string>{"games", "\\\\server\\share", "C:games", "C:\\" + std::string(257, 'x')})
    EXPECT_EQ(SYSmakePath(bad.c_str()), 0) << bad;
  EXPECT_EQ(SYSmakePath(("C:\\" + std::string(120, 'x') + "\\" + std::string(135, 'y')).c_str()), 1);  // 259 bytes
}
