#include "platform/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/testing.h"
#include "platform/text.h"

using namespace plat;

TEST(Drives, DefaultMapHasDriveCWithItsWindowsFolder) {
  Sandbox sb;
  const Drive* c = findDrive('c');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, DriveType::Fixed);
  struct stat st;
  EXPECT_EQ(stat((sb.driveC() + "/WINDOWS").c_str(), &st), 0);
  EXPECT_EQ(windowsDir(), "C:\\WINDOWS");
  EXPECT_EQ(findDrive('D'), nullptr);
}

TEST(Drives, FullPathsFromTheCurrentFolder) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Games/Fernel2/x.txt", "x"));
  ASSERT_TRUE(setCurrentDir("c:\\games\\FERNEL2"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"dat\\a.wlk", "C:\\games\\FERNEL2\\dat\\a.wlk"},
      {"..\\x", "C:\\games\\x"},
      {"\\WINDOWS", "C:\\WINDOWS"},
      {"C:save/a.dat", "C:\\games\\FERNEL2\\save\\a.dat"},
      {"D:\\a\\.\\b\\..\\c", "D:\\a\\c"},
      {"C:\\..", ""},
      {"\\\\server\\share", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fullWindowsPath(c.in), c.out) << c.in;
  EXPECT_FALSE(setCurrentDir("C:\\nowhere"));
  EXPECT_EQ(currentDir(), "C:\\games\\FERNEL2");
}

TEST(Drives, ResolvesWithoutCaseAndStaysInsideTheDrive) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Talvero/Save0.DAT", "x"));
  EXPECT_EQ(resolvePath("C:\\TALVERO\\save0.dat"), sb.driveC() + "/Talvero/Save0.DAT");
  // Names that do not exist yet keep the spelling given.
  EXPECT_EQ(resolvePath("c:\\talvero\\New\\File.txt"), sb.driveC() + "/Talvero/New/File.txt");
  // A link out of the drive's folder is refused.
  ASSERT_EQ(symlink(sb.scratch().c_str(), (sb.driveC() + "/out").c_str()), 0);
  EXPECT_EQ(resolvePath("C:\\out\\secret"), "");
  EXPECT_EQ(resolvePath("C:\\out"), "");
  // So is a link to something that does not exist (yet): a file created through it
  // would land outside.
  ASSERT_EQ(symlink((sb.scratch() + "/made").c_str(), (sb.driveC() + "/dangling").c_str()), 0);
  EXPECT_EQ(resolvePath("C:\\dangling"), "");
  EXPECT_EQ(resolvePath("C:\\dangling\\x"), "");
  EXPECT_EQ(resolvePath("E:\\x"), "");  // no such drive
  EXPECT_EQ(toWindowsPath(sb.driveC() + "/Talvero/Save0.DAT"), "C:\\Talvero\\Save0.DAT");
}

TEST(Drives, TwoByteNamesAreNotSplitAtTheirTrailByte) {
  Sandbox sb;
  // "ソ" is 0x83 0x5C in code page 932: its second byte is a backslash.
  std::string name = "\x83\x5C";
  EXPECT_EQ(fullWindowsPath("C:\\" + name + "\\a"), "C:\\" + name + "\\a");
  EXPECT_EQ(resolvePath("C:\\" + name), sb.driveC() + u8str(u8"/ソ"));
}

TEST(Drives, DiscsMountAsCdRomFromD) {
  Sandbox probe;
  std::string disc = probe.scratch();
  ASSERT_TRUE(writeHostFile(disc + "/GPMENU/GPmenu.wlk", "w"));
  Sandbox sb({disc});
  const Drive* d = findDrive('D');
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, DriveType::CdRom);
  EXPECT_EQ(resolvePath("d:\\gpmenu\\GPMENU.WLK"), disc + "/GPMENU/GPmenu.wlk");
  EXPECT_EQ(mountDisc(disc), 'D');  // the same folder keeps its letter
}

TEST(Drives, MapFileKindsAndDiskSpace) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.prefix() + "/drives.txt",
                            "C: fixed drive_c\nA: removable size=1440 nomedia\nN: network /tmp\n"));
  std::string err;
  ASSERT_TRUE(drivesInit(sb.prefix(), {}, &err)) << err;
  ASSERT_NE(findDrive('A'), nullptr);
  EXPECT_EQ(findDrive('A')->type, DriveType::Removable);
  EXPECT_EQ(findDrive('A')->totalKB, 1440u);
  EXPECT_FALSE(findDrive('A')->hasMedium);
  EXPECT_EQ(findDrive('N')->type, DriveType::Network);
  uint64_t freeB = 0, total = 0;
  EXPECT_TRUE(diskSpace('C', freeB, total));
  EXPECT_GT(total, 0u);
  headless::setDiskSpace('C', 1234, 5678);
  EXPECT_TRUE(diskSpace('c', freeB, total));
  EXPECT_EQ(freeB, 1234u);
  EXPECT_FALSE(diskSpace('A', freeB, total));
  ASSERT_TRUE(writeHostFile(sb.prefix() + "/drives.txt", "C: floppy x\n"));
  EXPECT_FALSE(drivesInit(sb.prefix(), {}, &err));
  // Also without a place for the message: the map stays as it was.
  EXPECT_FALSE(drivesInit(sb.prefix(), {}, nullptr));
  std::string kept;
  ASSERT_TRUE(readHostFile(sb.prefix() + "/drives.txt", kept));
  EXPECT_EQ(kept, "C: floppy x\n");
}

TEST(Drives, AStartedProgramBeginsInTheFolderItWasGiven) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Games/Fernel2/Fernel2.exe", ""));
  setenv("GP25_MODULE_PATH", "C:\\Games\\Fernel2\\Fernel2.exe", 1);
  setenv("GP25_CURRENT_DIR", "C:\\GAMES\\FERNEL2", 1);
  std::string err;
  ASSERT_TRUE(drivesInit(sb.prefix(), {}, &err)) << err;
  EXPECT_EQ(currentDir(), "C:\\GAMES\\FERNEL2");
  EXPECT_EQ(moduleFileName(), "C:\\Games\\Fernel2\\Fernel2.exe");
  // Programs this one starts are told their own.
  EXPECT_EQ(std::getenv("GP25_MODULE_PATH"), nullptr);
  EXPECT_EQ(std::getenv("GP25_CURRENT_DIR"), nullptr);
  // A folder that is gone leaves the drive's root.
  setenv("GP25_CURRENT_DIR", "C:\\Nowhere", 1);
  ASSERT_TRUE(drivesInit(sb.prefix(), {}, &err));
  EXPECT_EQ(currentDir(), "C:\\");
  EXPECT_EQ(moduleFileName(), "");
}
