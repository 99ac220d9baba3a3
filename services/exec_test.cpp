/*
 * Launches a probe program through SYSexecWait and compares the report it leaves: working folder,
 * prefix, arguments, module path and current folder. The fixture redirects the programs folder and
 * the probe's output into the sandbox by environment variables, and makes C:\Menu the folder each
 * launch must return to. An empty report means that no probe ran.
 */
#include "services/exec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/drives.h"
#include "platform/testing.h"

namespace {

// The disc's programs run our stand-in from a folder of its own.
class Exec : public ::testing::Test {
 protected:
  void SetUp() override {
    progs = sb.scratch() + "/bin";
    mkdir(progs.c_str(), 0755);
    probe = plat::programsDir() + "/gp25_probe";
    // The link gives the probe the name of a disc program; the tests start it as "fernel2" and
    // "Fernel2.exe".
    ASSERT_EQ(symlink(probe.c_str(), (progs + "/Fernel2").c_str()), 0);
    setenv("GP25_PROGRAMS_DIR", progs.c_str(), 1);
    setenv("GP25_PROBE_OUT", (sb.scratch() + "/probe.txt").c_str(), 1);
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Menu/menu.dat", ""));
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/Games/Fernel2/x", ""));
    ASSERT_TRUE(plat::setCurrentDir("C:\\Menu"));
    SYSsetMenuFolder("C:\\Menu");
  }
  // Environment variables and the stored menu folder outlive the fixture, so they are reset here
  // to keep later tests unaffected.
  void TearDown() override {
    unsetenv("GP25_PROGRAMS_DIR");
    unsetenv("GP25_PROBE_OUT");
    unsetenv("GP25_PROBE_EXIT");
    SYSsetMenuFolder(nullptr);
  }
  // A missing file leaves the text empty.
  std::string report() {
    std::string s;
    plat::readHostFile(sb.scratch() + "/probe.txt", s);
    return s;
  }
  plat::Sandbox sb;
  std::string progs, probe;
};

TEST_F(Exec, RunsTheProgramInItsFolderAndWaits) {
  char path[260] = "C:\\Games\\FERNEL2\\fernel2";
  // The probe ends with code 3, yet 1 is expected: the result tells that the program ran, not how
  // it ended.
  setenv("GP25_PROBE_EXIT", "3", 1);
  EXPECT_EQ(SYSexecWait(path, sizeof path, "C:\\Old Saves\\ep1"), 1);
  EXPECT_STREQ(path, "C:\\Games\\FERNEL2\\fernel2.exe");
  EXPECT_EQ(report(), "cwd=" + sb.driveC() + "/Games/Fernel2\nprefix=" + sb.prefix() +
                          "\narg=C:\\Old Saves\\ep1\nmodule=C:\\Games\\FERNEL2\\fernel2.exe\ncurrent=C:\\Games\\FERNEL2\n");
  EXPECT_EQ(plat::currentDir(), "C:\\Menu");
  // Empty arguments give no argument.
  char again[260] = "Fernel2.exe";
  // A bare name has no backslash, so no folder change takes place and the program runs in C:\Menu.
  EXPECT_EQ(SYSexecWait(again, sizeof again, ""), 1);
  EXPECT_EQ(report(), "cwd=" + sb.driveC() + "/Menu\nprefix=" + sb.prefix() +
                          "\nmodule=C:\\Menu\\Fernel2.exe\ncurrent=C:\\Menu\n");
}

TEST_F(Exec, AHostExecutableInsideTheDriveRuns) {
  std::string copy = sb.driveC() + "/Tools/probe.bin";
  std::string data;
  ASSERT_TRUE(plat::readHostFile(probe, data));
  ASSERT_TRUE(plat::writeHostFile(copy, data));
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  char path[260] = "C:\\TOOLS\\PROBE.BIN";
  EXPECT_EQ(SYSexecWait(path, sizeof path, "/s"), 1);
  EXPECT_EQ(report(), "cwd=" + sb.driveC() + "/Tools\nprefix=" + sb.prefix() +
                          "\narg=/s\nmodule=C:\\TOOLS\\PROBE.BIN\ncurrent=C:\\TOOLS\n");
}

// Covers a missing program, a file that is no program, a missing folder, an unknown bare name and
// a path climbing above the drive's root. The menu folder must be current again after each failure
// too.
TEST_F(Exec, AProgramThatCannotStartReturnsAtOnce) {
  struct Case {
    const char* path;
  } cases[] = {{"C:\\Games\\none.exe"}, {"C:\\Games\\Fernel2\\x"}, {"C:\\Nowhere\\Fernel2.exe"}, {"Kyr4_1.exe"},
               {"C:\\..\\..\\bin\\sh"}};
  for (const auto& c : cases) {
    char path[260];
    // SYSexecWait may append to its path, so it gets a writable copy; "C:\Games\Fernel2\x" has no
    // dot and grows by ".exe".
    std::strcpy(path, c.path);
    EXPECT_EQ(SYSexecWait(path, sizeof path, "x"), 0) << c.path;
    EXPECT_EQ(plat::currentDir(), "C:\\Menu") << c.path;
  }
  EXPECT_EQ(report(), "");
}

}  // namespace
