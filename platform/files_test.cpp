/*
 * Exercises the file layer through Windows paths while preparing and checking the results directly
 * on the host. Each test builds a Sandbox first, since the drive letters it uses resolve into that
 * sandbox's folders, then writes host files, calls the function under test and reads the host side
 * back. Most tests use the C: drive; others map a disc folder as D: or define removable drives
 * with setDrive. One test covers how a program's path is turned into the executable to start.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/backend/headless/headless_drives.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/testing.h"

using namespace plat;

TEST(Files, OpenReadSeekWrite) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/Data/File.BIN", "0123456789"));
  // The host names are in mixed case and this path is in lower case, so the open succeeds only if
  // names are matched without case.
  File* f = fileOpen("c:\\data\\file.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fileSize(f), 10u);
  ASSERT_TRUE(fileSeek(f, 7));
  char buf[8];
  size_t got = 0;
  // Three bytes remain after position 7 of 10, so a read of 8 returns 3 and still counts as a
  // success.
  EXPECT_TRUE(fileRead(f, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "789");
  fileClose(f);
  EXPECT_EQ(fileOpen("C:\\Data"), nullptr);  // a folder
  EXPECT_EQ(fileOpen("C:\\Data\\none"), nullptr);
  File* w = fileCreate("C:\\Data\\new.txt");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(fileWrite(w, "abc", 3));
  fileClose(w);
  std::string s;
  ASSERT_TRUE(readHostFile(sb.driveC() + "/Data/new.txt", s));
  EXPECT_EQ(s, "abc");
  // A path that climbs above the drive's root is refused, so nothing is created outside the
  // drive's folder.
  EXPECT_EQ(fileCreate("C:\\..\\outside"), nullptr);
}

// A shared handle reads at a place of its own, and the file stays open until the
// last handle on it goes, whichever goes first.
TEST(Files, SharedHandlesReadAtTheirOwnPlaces) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/pack.bin", "0123456789"));
  // Later counts are compared with this one, so files already open elsewhere in the process do not
  // matter.
  const int before = openFileCount();
  File* f = fileOpen("C:\\PACK.BIN");
  ASSERT_NE(f, nullptr);
  File* a = fileShare(f, 6);
  File* b = fileShare(f, 2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(fileShare(nullptr, 0), nullptr);
  char buf[4];
  size_t got = 0;
  // Three places are now in use: a starts at 6, b at 2 and f at 0. This read moves a to 8, and the
  // next one must still find f at 0.
  ASSERT_TRUE(fileRead(a, buf, 2, &got));
  EXPECT_EQ(std::string(buf, got), "67");
  ASSERT_TRUE(fileRead(f, buf, 3, &got));
  EXPECT_EQ(std::string(buf, got), "012");
  // The handle that opened the file goes first. b must still read 2 to 4, and a, standing at 8,
  // gets only the two bytes left of the four it asks for.
  fileClose(f);
  ASSERT_TRUE(fileRead(b, buf, 3, &got));
  EXPECT_EQ(std::string(buf, got), "234");
  ASSERT_TRUE(fileRead(a, buf, 4, &got));
  EXPECT_EQ(std::string(buf, got), "89");
  // Moving a back to 1 must leave b at 5, which the read of "5" after a is closed confirms.
  ASSERT_TRUE(fileSeek(a, 1));
  ASSERT_TRUE(fileRead(a, buf, 1, &got));
  EXPECT_EQ(std::string(buf, got), "1");
  EXPECT_EQ(fileSize(a), 10u);
  fileClose(a);
  ASSERT_TRUE(fileRead(b, buf, 1, &got));
  EXPECT_EQ(std::string(buf, got), "5");
  EXPECT_EQ(openFileCount(), before + 1);
  fileClose(b);
  EXPECT_EQ(openFileCount(), before);
}

TEST(Files, ReadsWholeHostFiles) {
  Sandbox sb;
  std::string big(200000, 0);
  // The term i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern as it goes, so a
  // block read twice or put 256 bytes off would not compare equal.
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7 + i / 251);
  // A pipe has no size: read on to its end (its writer closed).
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string piped(5000, 'p');
  // Nobody reads yet, so the data has to fit the pipe's own buffer or this write would block for
  // good. The write end is closed next, because a reader sees the end of a pipe only once no
  // writer is left.
  ASSERT_EQ(write(p[1], piped.data(), piped.size()), ssize_t(piped.size()));
  close(p[1]);
  struct Case {
    std::string path, bytes;
  } cases[] = {
      {sb.scratch() + "/empty", ""},
      {sb.scratch() + "/big", big},
      {"/dev/fd/" + std::to_string(p[0]), piped},
  };
  // Only the first two cases are files to create; the third is the pipe filled above, so it must
  // stay last.
  for (int i = 0; i < 2; i++) ASSERT_TRUE(writeHostFile(cases[i].path, cases[i].bytes));
  for (const Case& c : cases) {
    std::vector<uint8_t> v;
    ASSERT_TRUE(readHostFile(c.path, v)) << c.path;
    // The contents are compared inside EXPECT_TRUE so that a failure prints the path and the size
    // instead of 200000 bytes.
    EXPECT_TRUE(std::string(v.begin(), v.end()) == c.bytes) << c.path << " " << v.size();
  }
  // The read end stays open until the loop is over, since the /dev/fd path refers to this very
  // descriptor.
  close(p[0]);
  std::string s;
  ASSERT_TRUE(readHostFile(cases[1].path, s));
  EXPECT_TRUE(s == big);
  EXPECT_FALSE(readHostFile(sb.scratch() + "/none", s));
  EXPECT_FALSE(readHostFile(sb.scratch(), s));  // a folder
}

TEST(Files, ReplacingKeepsTheOldFileWhenTheWriteFails) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/s.dat", "old"));
  EXPECT_TRUE(writeFileReplacing("C:\\S.DAT", "newer", 5));
  std::string s;
  ASSERT_TRUE(readHostFile(sb.driveC() + "/s.dat", s));
  EXPECT_EQ(s, "newer");
  ASSERT_EQ(mkdir((sb.driveC() + "/d").c_str(), 0755), 0);
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/d/x", "kept"));
  // The target is a folder with a file in it, which a rename cannot replace. The next call fails
  // earlier, having no folder to put its temporary file in.
  EXPECT_FALSE(writeFileReplacing("C:\\d", "x", 1));
  EXPECT_FALSE(writeFileReplacing("C:\\no\\such\\folder.dat", "x", 1));
  std::vector<FindData> left;
  ASSERT_TRUE(findFiles("C:\\*", left));
  for (const auto& e : left) EXPECT_EQ(e.name.find(".gp25tmp"), std::string::npos) << e.name;  // no temporary left behind
}

// A file a program gives up on is named with what the person will find there: what
// the host shows (missing, a folder, empty) over what the reader saw.
TEST(Files, ABadFileIsNamedWithItsFault) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/empty.dat", ""));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/cut.dat", "abc"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/odd.dat", "abc"));
  ASSERT_EQ(mkdir((sb.driveC() + "/folder.dat").c_str(), 0755), 0);
  // Here seen is what the reader claims and said is what the report must state. For none.dat the
  // claim NotItsKind gives way to "missing", while cut.dat exists and has bytes in it, so CutShort
  // stands.
  const struct {
    const char* path;
    FileFault seen;
    const char* said;
  } cases[] = {
      {"C:\\none.dat", FileFault::NotItsKind, "missing"},
      {"C:\\folder.dat", FileFault::Missing, "a folder, not a file"},
      {"C:\\empty.dat", FileFault::CutShort, "empty"},
      {"C:\\cut.dat", FileFault::CutShort, "cut short"},
      {"C:\\odd.dat", FileFault::NotItsKind, "damaged (not of its kind)"},
  };
  for (const auto& c : cases) {
    // Starting each case with an empty log makes the size of 1 count this file's line alone,
    // before and after the repeated report.
    clearDebugLog();
    reportBadFile(c.path, c.seen);
    std::string host = resolvePath(c.path);
    ASSERT_EQ(debugLog().size(), 1u) << c.path;
    EXPECT_NE(debugLog()[0].find(std::string(": cannot use ") + c.path + " (" + host + "): " + c.said), std::string::npos)
        << debugLog()[0];
    reportBadFile(c.path, c.seen);  // once a run
    EXPECT_EQ(debugLog().size(), 1u);
  }
}

// A replacement killed between its temporary file and the rename leaves that file; the
// next replacement in the folder takes it away. Only our own names older than this
// process go, and never one that a writer still holds.
TEST(Files, ReplacingRemovesTemporariesAKilledWriteLeft) {
  Sandbox sb;
  std::string d = sb.driveC() + "/saves";
  // The flags give a file an old time, an exclusive lock, and the expected outcome. A name
  // qualifies when six letters or digits follow the ".gp25tmp." part: "short" has five characters,
  // "abc-de" contains a hyphen and "txt" has three, so those files stay although they are old.
  struct Case {
    const char* name;
    bool old, held, removed;
  } cases[] = {
      {"slot1.sav.gp25tmp.a1B2c3", true, false, true},    // left by a kill
      {"registry.txt.gp25tmp.ZZZZZZ", true, false, true},  // of another file in the folder
      {"slot2.sav.gp25tmp.q9w8e7", false, false, false},   // written since this process began
      {"slot3.sav.gp25tmp.x1x2x3", true, true, false},     // a writer at work
      {"slot4.sav.gp25tmp.short", true, false, false},     // not of our naming
      {"slot5.sav.gp25tmp.abc-de", true, false, false},
      {"notes.gp25tmp.txt", true, false, false},
  };
  std::vector<int> held;
  for (const Case& c : cases) {
    std::string p = d + "/" + c.name;
    ASSERT_TRUE(writeHostFile(p, "partial"));
    if (c.old) {
      // Access and modification times are both set far before this process began, which is what
      // marks a file as a leftover.
      struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    } else {
      struct timespec t[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    }
    if (c.held) {
      // An flock lock belongs to the open descriptor, so it conflicts even with another open of
      // the file in the same process. The descriptors are kept in held so that the locks last
      // through the replacement.
      int fd = open(p.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
  }
  // Replacing slot1.sav sweeps the whole folder, so the leftover of registry.txt goes too, not
  // just the one named after the target.
  ASSERT_TRUE(writeFileReplacing("C:\\saves\\slot1.sav", "whole", 5));
  for (const Case& c : cases) {
    struct stat st;
    EXPECT_EQ(stat((d + "/" + c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
  std::string s;
  ASSERT_TRUE(readHostFile(d + "/slot1.sav", s));
  EXPECT_EQ(s, "whole");
  for (int fd : held) close(fd);
}

// A file the player made read-only is not replaced (by a write or a copy) and is
// left as it was; a file that may be written keeps its mode when replaced.
TEST(Files, ReplacingRefusesReadOnlyFilesAndKeepsTheMode) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/ro.dat", "old"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/src.dat", "copied"));
  ASSERT_EQ(chmod((sb.driveC() + "/ro.dat").c_str(), 0444), 0);
  EXPECT_TRUE(fileAttributes("C:\\RO.DAT") & FILE_ATTRIBUTE_READONLY);
  // A privileged user could write a 0444 file on the host, so the refusal has to come from
  // checking the write bit, not from a failing open.
  EXPECT_FALSE(writeFileReplacing("C:\\RO.DAT", "new", 3));
  EXPECT_FALSE(copyFile("C:\\SRC.DAT", "C:\\RO.DAT", false));
  EXPECT_EQ(fileCreate("C:\\RO.DAT"), nullptr);
  std::string s;
  ASSERT_TRUE(readHostFile(sb.driveC() + "/ro.dat", s));
  EXPECT_EQ(s, "old");
  struct stat st;
  ASSERT_EQ(stat((sb.driveC() + "/ro.dat").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  ASSERT_TRUE(writeHostFile(sb.driveC() + "/rw.dat", "old"));
  // 0604 is neither the 0600 of a typical temporary file nor the usual 0644 of a new one, so
  // finding it afterwards shows that the mode was carried over from the old file.
  ASSERT_EQ(chmod((sb.driveC() + "/rw.dat").c_str(), 0604), 0);
  EXPECT_TRUE(writeFileReplacing("C:\\RW.DAT", "new", 3));
  ASSERT_EQ(stat((sb.driveC() + "/rw.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_TRUE(copyFile("C:\\SRC.DAT", "C:\\RW.DAT", false));
  ASSERT_EQ(stat((sb.driveC() + "/rw.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_TRUE(readHostFile(sb.driveC() + "/rw.dat", s));
  EXPECT_EQ(s, "copied");
}

TEST(Files, ListsFoldersWithAttributesAndPatterns) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/T/b.TXT", "12345"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/T/a.dat", ""));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/T/.hidden", "h"));
  ASSERT_TRUE(createFolder("C:\\T\\Sub"));
  EXPECT_FALSE(createFolder("C:\\T\\Sub"));
  std::vector<FindData> all;
  ASSERT_TRUE(findFiles("C:\\t\\*.*", all));
  // The order without case is .hidden, a.dat, b.TXT, Sub. A plain byte order would put Sub before
  // a.dat and shift the indexes used below.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, ".hidden");
  EXPECT_EQ(all[2].name, "b.TXT");
  EXPECT_EQ(all[2].size, 5u);
  EXPECT_EQ(all[3].attributes & FILE_ATTRIBUTE_DIRECTORY, uint32_t(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(all[2].attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  std::vector<FindData> txt;
  ASSERT_TRUE(findFiles("C:\\T\\*.txt", txt));
  ASSERT_EQ(txt.size(), 1u);
  ASSERT_TRUE(findFiles("C:\\T\\?.DAT", txt));
  // The vector still held b.TXT from the previous call, so a size of 1 also shows that a listing
  // replaces the old contents instead of adding to them.
  ASSERT_EQ(txt.size(), 1u);
  EXPECT_FALSE(findFiles("C:\\none\\*.*", txt));
  EXPECT_EQ(fileAttributes("C:\\T\\SUB"), uint32_t(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(fileAttributes("C:\\T\\zz"), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, CopiesAndDeletes) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/src.bin", "payload"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/dst.bin", "other"));
  // The target exists and failIfExists is set, so the copy fails; the same copy without the flag
  // then overwrites it.
  EXPECT_FALSE(copyFile("C:\\src.bin", "C:\\dst.bin", true));
  EXPECT_TRUE(copyFile("C:\\src.bin", "C:\\dst.bin", false));
  EXPECT_FALSE(copyFile("C:\\none.bin", "C:\\x.bin", false));
  std::string s;
  ASSERT_TRUE(readHostFile(sb.driveC() + "/dst.bin", s));
  EXPECT_EQ(s, "payload");
  EXPECT_TRUE(deleteFile("C:\\DST.BIN"));
  EXPECT_FALSE(deleteFile("C:\\DST.BIN"));
}

TEST(Files, DiskGeometryFollowsTheMedium) {
  Sandbox sb;
  setDrive({'A', DriveType::Removable, sb.scratch(), true, 1440}, false);
  // This drive has no folder and no medium, which makes the query on B: fail below.
  setDrive({'B', DriveType::Removable, "", false, 1440}, false);
  uint32_t spc, bps, fc, tc;
  ASSERT_TRUE(diskFreeSpace("A:\\", &spc, &bps, &fc, &tc));
  // 1440 KB is 1474560 bytes, or 2880 clusters of one 512-byte sector. The cast keeps the product
  // in 64 bits.
  EXPECT_EQ(uint64_t(spc) * bps * tc, 1440u * 1024);
  EXPECT_LE(fc, tc);
  EXPECT_FALSE(diskFreeSpace("B:\\", &spc, &bps, &fc, &tc));
  // At 512 bytes a cluster, 4 TB would need 2^33 clusters, too many for 32 bits; at 4 KB it needs
  // 2^30. The free bytes must therefore come back exactly, not capped.
  headless::setDiskSpace('C', 3ull << 40, 4ull << 40);  // 3 TB free: clusters still fit 32 bits
  ASSERT_TRUE(diskFreeSpace("C:\\", &spc, &bps, &fc, &tc));
  EXPECT_EQ(uint64_t(spc) * bps * fc, 3ull << 40);
}

TEST(Process, DiscProgramsMapToOurBuiltExecutables) {
  Sandbox sb;
  setenv("GP25_PROGRAMS_DIR", "/opt/gp25/bin", 1);
  // The folder and the extension asked for are dropped, and the result has the built program's own
  // spelling, whatever the case of the request.
  EXPECT_EQ(programExecutable("D:\\FERNEL2\\fernel2.EXE"), "/opt/gp25/bin/Fernel2");
  EXPECT_EQ(programExecutable("Kyr4_1.exe"), "/opt/gp25/bin/Kyr4_1");
  EXPECT_EQ(programExecutable("C:\\WINDOWS\\frnquo.scr"), "/opt/gp25/bin/Frnquo");
  EXPECT_EQ(programExecutable("C:\\x\\GPMENU.exe"), "/opt/gp25/bin/GPmenu");
  EXPECT_EQ(programExecutable("C:\\gpuninst.exe"), "/opt/gp25/bin/gpuninst");
  // The variable belongs to the whole process, so it is removed before the remaining checks and
  // later tests can see it.
  unsetenv("GP25_PROGRAMS_DIR");
  // Anything else must be an executable file inside its drive.
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/data.exe", "MZ"));
  // The file exists and has a program's name and first bytes, yet that is not enough to make it
  // executable.
  EXPECT_EQ(programExecutable("C:\\data.exe"), "");
  EXPECT_EQ(programExecutable("C:\\none.exe"), "");
  EXPECT_EQ(startProgram("C:\\none.exe", "", ""), -1);
  EXPECT_EQ(waitProgram(-1), -1);
}

TEST(Files, TheDiscIsReadOnly) {
  // This sandbox only lends a scratch folder for the disc. It is declared before sb, so it is
  // destroyed after it and the disc folder exists for as long as D: is mapped.
  Sandbox probe;
  std::string disc = probe.scratch() + "/cd";
  ASSERT_TRUE(writeHostFile(disc + "/gpmenu/a.gcs", "data"));
  Sandbox sb({disc});
  File* f = fileOpen("D:\\GPMENU\\A.GCS");
  ASSERT_NE(f, nullptr);
  fileClose(f);
  EXPECT_EQ(fileCreate("D:\\gpmenu\\Capture.bmp"), nullptr);
  EXPECT_FALSE(writeFileReplacing("D:\\gpmenu\\a.gcs", "x", 1));
  EXPECT_FALSE(createFolder("D:\\Capture"));
  EXPECT_FALSE(copyFile("D:\\gpmenu\\a.gcs", "D:\\b.gcs", false));
  EXPECT_FALSE(deleteFile("D:\\gpmenu\\a.gcs"));
  // Reading from the disc still works, so a copy with the disc as its source succeeds.
  EXPECT_TRUE(copyFile("D:\\gpmenu\\a.gcs", "C:\\a.gcs", false));
  std::string kept;
  ASSERT_TRUE(readHostFile(disc + "/gpmenu/a.gcs", kept));
  EXPECT_EQ(kept, "data");
}

// What the installer's tree walks rely on: empty folders removed, read-only as an
// attribute of files and folders, a copy that cannot work refused, and links kept
// as entries of their own.
TEST(Files, FolderRemovalAttributesAndRefusedCopies) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/A/f.txt", "data"));
  EXPECT_FALSE(removeFolder("C:\\A"));  // not empty
  EXPECT_TRUE(setFileAttributes("C:\\A", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(fileAttributes("C:\\A"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // A folder without its write bit takes no new entries, so both creating a subfolder and copying
  // a file into it fail until the attribute is cleared.
  EXPECT_FALSE(createFolder("C:\\A\\sub"));
  EXPECT_FALSE(copyFile("C:\\A\\f.txt", "C:\\A\\g.txt", false));
  EXPECT_TRUE(setFileAttributes("C:\\A", 0));
  EXPECT_EQ(fileAttributes("C:\\A"), FILE_ATTRIBUTE_DIRECTORY);
  // The two paths differ only in case and name one file. The copy must notice this and leave the
  // data intact, as the read below checks.
  EXPECT_FALSE(copyFile("C:\\A\\f.txt", "c:\\a\\F.TXT", false));  // onto itself
  std::string s;
  ASSERT_TRUE(readHostFile(sb.driveC() + "/A/f.txt", s));
  EXPECT_EQ(s, "data");
  // Three bytes are free and the source has four, so the copy is refused for want of space. The
  // limit is lifted before the same copy is tried again.
  headless::setDiskSpace('C', 3, 1000);
  EXPECT_FALSE(copyFile("C:\\A\\f.txt", "C:\\A\\g.txt", false));  // the drive is full
  headless::clearDiskSpace();
  EXPECT_TRUE(copyFile("C:\\A\\f.txt", "C:\\A\\g.txt", false));
  EXPECT_TRUE(deleteFile("C:\\A\\f.txt"));
  EXPECT_TRUE(deleteFile("C:\\A\\g.txt"));
  // The folder can go now because both of its files were deleted just before.
  EXPECT_TRUE(removeFolder("c:\\a"));
  EXPECT_EQ(fileAttributes("C:\\A"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(removeFolder("C:\\A"));
}

TEST(Files, LinksAreListedAndDeletedAsFiles) {
  Sandbox sb;
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/keep/precious.txt", "x"));
  ASSERT_TRUE(writeHostFile(sb.scratch() + "/outside.txt", "y"));
  ASSERT_TRUE(writeHostFile(sb.driveC() + "/T/plain.txt", "z"));
  // One link leads to a folder on the same drive and the other to a file outside it, so following
  // either would reach data that the listed folder does not hold.
  ASSERT_EQ(symlink((sb.driveC() + "/keep").c_str(), (sb.driveC() + "/T/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((sb.scratch() + "/outside.txt").c_str(), (sb.driveC() + "/T/out").c_str()), 0);
  std::vector<FindData> found;
  ASSERT_TRUE(findFiles("C:\\T\\*.*", found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "dirlink");
  // Masking with both flags and expecting only the link flag proves that the folder flag is clear,
  // although the target is a folder. A tree walk therefore does not descend into it.
  EXPECT_EQ(found[0].attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(found[1].attributes & FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(found[2].attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  // On the host, chmod follows links, so setting the attribute through one would change the target
  // folder instead.
  EXPECT_FALSE(setFileAttributes("C:\\T\\dirlink", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(removeFolder("C:\\T\\dirlink"));
  EXPECT_TRUE(deleteFile("C:\\T\\dirlink"));
  EXPECT_TRUE(deleteFile("C:\\T\\out"));
  std::string s;
  // Both targets must outlive the deletion of the links that pointed to them.
  EXPECT_TRUE(readHostFile(sb.driveC() + "/keep/precious.txt", s));
  EXPECT_TRUE(readHostFile(sb.scratch() + "/outside.txt", s));
}
