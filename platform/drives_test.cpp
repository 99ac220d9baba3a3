#include "platform/drives.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/backend/headless/headless_drives.h"
#include "platform/files.h"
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
  // The system folder is there, without the system's libraries.
  EXPECT_EQ(systemDir(), "C:\\WINDOWS\\SYSTEM");
  EXPECT_FALSE(resolvePath("C:\\WINDOWS\\SYSTEM").empty());
  EXPECT_NE(stat((sb.driveC() + "/WINDOWS/SYSTEM").c_str(), &st), -1);
  EXPECT_NE(stat((sb.driveC() + "/WINDOWS/SYSTEM/Wininet.dll").c_str(), &st), 0);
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

// A name found once is not looked for again, yet what changes on the host meanwhile
// (another of our programs in the same prefix, or the person) is what the next look
// finds: a name removed, made again in another case, made where there was none, a
// folder turned into a link out of the drive, the drive's folder moved.
TEST(Drives, NamesFoundOnceFollowTheHost) {
  Sandbox sb;
  const std::string c = sb.driveC();
  ASSERT_TRUE(writeHostFile(c + "/Save/Slot1.DAT", "x"));
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), c + "/Save/Slot1.DAT");
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), c + "/Save/Slot1.DAT");
  ASSERT_EQ(rename((c + "/Save/Slot1.DAT").c_str(), (c + "/Save/SLOT1.dat").c_str()), 0);
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), c + "/Save/SLOT1.dat");
  ASSERT_EQ(unlink((c + "/Save/SLOT1.dat").c_str()), 0);
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), c + "/Save/slot1.dat");
  EXPECT_EQ(fileOpen("C:\\SAVE\\slot1.dat"), nullptr);
  ASSERT_TRUE(writeHostFile(c + "/Save/SLOT1.DAT", "y"));
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), c + "/Save/SLOT1.DAT");
  // Through the platform's own writes.
  ASSERT_TRUE(deleteFile("C:\\SAVE\\slot1.dat"));
  ASSERT_TRUE(createFolder("C:\\SAVE\\Sub"));
  ASSERT_TRUE(writeFileReplacing("C:\\save\\sub\\Slot1.dat", "z", 1));
  EXPECT_EQ(resolvePath("C:\\SAVE\\SUB\\SLOT1.DAT"), c + "/Save/Sub/Slot1.dat");
  ASSERT_TRUE(deleteFile("C:\\SAVE\\SUB\\SLOT1.DAT"));
  ASSERT_TRUE(removeFolder("C:\\SAVE\\SUB"));
  EXPECT_EQ(fileAttributes("C:\\SAVE\\SUB"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(resolvePath("C:\\SAVE\\SUB\\SLOT1.DAT"), c + "/Save/SUB/SLOT1.DAT");
  // A folder found once, then a link leading out in its place.
  ASSERT_TRUE(writeHostFile(c + "/Game/x.dat", "x"));
  EXPECT_EQ(resolvePath("C:\\game\\x.dat"), c + "/Game/x.dat");
  ASSERT_EQ(std::system(("rm -rf '" + c + "/Game'").c_str()), 0);
  ASSERT_TRUE(writeHostFile(sb.scratch() + "/x.dat", "x"));
  ASSERT_EQ(symlink(sb.scratch().c_str(), (c + "/Game").c_str()), 0);
  EXPECT_EQ(resolvePath("C:\\game\\x.dat"), "");
  EXPECT_EQ(resolvePath("C:\\game"), "");
  // The drive's folder elsewhere: names are found there.
  ASSERT_TRUE(writeHostFile(sb.scratch() + "/other/Save/Slot1.DAT", "o"));
  Drive d = *findDrive('C');
  d.hostDir = sb.scratch() + "/other";
  setDrive(d, false);
  EXPECT_EQ(resolvePath("C:\\SAVE\\slot1.dat"), sb.scratch() + "/other/Save/Slot1.DAT");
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

TEST(Drives, TheDefaultMapNamesThePrefixsFoldersRelatively) {
  Sandbox sb;
  std::string map;
  ASSERT_TRUE(readHostFile(sb.prefix() + "/drives.txt", map));
  EXPECT_NE(map.find("\nC: fixed drive_c\n"), std::string::npos) << map;
  // A prefix moved elsewhere keeps its drive.
  std::string moved = sb.prefix() + "-moved";
  ASSERT_EQ(rename(sb.prefix().c_str(), moved.c_str()), 0);
  std::string err;
  EXPECT_TRUE(drivesInit(moved, {}, &err)) << err;
  const Drive* c = findDrive('C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->hostDir, moved + "/drive_c");
  ASSERT_EQ(rename(moved.c_str(), sb.prefix().c_str()), 0);
  EXPECT_TRUE(drivesInit(sb.prefix(), {}, &err)) << err;
}

TEST(Drives, AMapWithoutDriveCIsMalformedAndKept) {
  Sandbox sb;
  const char* const maps[] = {"", "# nothing but comments\n", "D: cdrom /media/cdrom\n"};
  for (const char* m : maps) {
    ASSERT_TRUE(writeHostFile(sb.prefix() + "/drives.txt", m));
    std::string err;
    EXPECT_FALSE(drivesInit(sb.prefix(), {}, &err)) << m;
    EXPECT_NE(err.find("drives.txt"), std::string::npos) << err;
    std::string kept;
    ASSERT_TRUE(readHostFile(sb.prefix() + "/drives.txt", kept));
    EXPECT_EQ(kept, m);
  }
}

namespace {

// The disk of the child process running the steps: a small tmpfs of its own where the
// machine allows the mount (in a mount namespace of the child's, so nothing is left
// mounted), else the file-size limit, under which every write fails as on a full disk.
bool gMounted = false;

bool mountSmallDisk(const std::string& dir) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER) != 0) return false;
  if (uid != 0) {
    // Stay who we are inside the new user namespace.
    std::string um = "0 " + std::to_string(uid) + " 1", gm = "0 " + std::to_string(gid) + " 1";
    if (!writeHostFile("/proc/self/setgroups", "deny") || !writeHostFile("/proc/self/uid_map", um) ||
        !writeHostFile("/proc/self/gid_map", gm))
      return false;
  }
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// Leaves no room on the disk of dir (the filler is dir/fill).
bool fillDisk(const std::string& dir) {
  if (!gMounted) {
    rlimit none{0, RLIM_INFINITY};
    return setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  int fd = open((dir + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  static char block[4096];
  while (write(fd, block, sizeof block) > 0) {
  }
  bool full = errno == ENOSPC;
  while (write(fd, block, 1) > 0) {
  }
  close(fd);
  return full;
}

void freeDisk(const std::string& dir) {
  rlimit all{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &all);
  unlink((dir + "/fill").c_str());
}

// Runs body in a child process on that disk at dir; the child's exit code is body's.
int withSmallDisk(const std::string& dir, int (*body)(const std::string& dir)) {
  if (mkdir(dir.c_str(), 0755) != 0) return 98;
  pid_t pid = fork();
  if (pid < 0) return 98;
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    gMounted = mountSmallDisk(dir);
    _exit(body(dir));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 99;
  return WEXITSTATUS(status);
}

// The steps checked on the full disk; the exit code names the first that failed.
int fullDiskSteps(const std::string& prefix) {
  std::string err;
  // A save made while there was room.
  if (!drivesInit(prefix, {}, &err)) return 1;
  if (!writeFileReplacing("C:\\SAVE.DAT", "first save", 10)) return 2;
  if (unlink((prefix + "/drives.txt").c_str()) != 0) return 3;
  if (!fillDisk(prefix)) return 4;
  // The first start on the full disk runs with its default map and leaves no empty one.
  if (!drivesInit(prefix, {}, &err) || !findDrive('C')) return 5;
  struct stat st;
  if (stat((prefix + "/drives.txt").c_str(), &st) == 0) return 6;
  // A save that does not fit keeps the one before.
  std::string big(64 * 1024, 'x');
  if (writeFileReplacing("C:\\SAVE.DAT", big.data(), big.size())) return 7;
  std::string kept;
  if (!readHostFile(prefix + "/drive_c/SAVE.DAT", kept) || kept != "first save") return 8;
  // With room again the next start has its drive C: and writes its map.
  freeDisk(prefix);
  if (!drivesInit(prefix, {}, &err) || !findDrive('C')) return 9;
  if (!readHostFile(prefix + "/drives.txt", kept) || kept.find("C: fixed drive_c") == std::string::npos) return 10;
  return 0;
}

}  // namespace

TEST(Drives, AFullDiskLosesNeitherTheMapNorASave) {
  Sandbox sb;
  EXPECT_EQ(withSmallDisk(sb.prefix() + "/small", fullDiskSteps), 0) << "the step that failed";
}
