// The start of a program: its own path, its argument text, and headless runs that
// answer their boxes and end by themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/testing.h"
#include "platform/window.h"

using namespace plat;

namespace {
// pathOptional stays false, so a start without any path must end with the message and exit code 0.
const ProgramName kFernel{"Fernel2", "Fernel2.exe"};

// The argv pointers refer to the strings of args, which is taken by value and lives until
// beginProgram() returns. The closing null is left out of the count, as in a real main().
int begin(Sandbox& sb, std::vector<std::string> args, ProgramStart& out) {
  args.insert(args.begin(), {"Fernel2", "--headless", "--prefix", sb.prefix()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return beginProgram(int(argv.size() - 1), argv.data(), kFernel, out);
}
}  // namespace

// Runs through the sources of the path and the argument text, then the early ends: code 0 for help
// or an unusable path, 2 for a bad option.
TEST(Program, OwnPathAndArgumentText) {
  struct Case {
    std::vector<std::string> args;  // "DISC" stands for the test's disc folder
    int code;
    const char* exe;
    const char* cmdLine;
  } cases[] = {
      {{"--disc", "DISC"}, -1, "D:\\Fernel2\\Fernel2.exe", ""},
      {{"--exe", "c:/games/f2/Fernel2.exe", "C:\\Save Data", "x"}, -1, "C:\\games\\f2\\Fernel2.exe", "C:\\Save Data x"},
      {{"--disc", "DISC", "--cmdline", "  C:\\A B  ", "ignored"}, -1, "D:\\Fernel2\\Fernel2.exe", "  C:\\A B  "},
      {{"--cmdline", ""}, 0, "", ""},  // no path: a message and exit 0
      {{"--exe", "relative\\Fernel2.exe"}, 0, "", ""},
      {{"--help"}, 0, "", ""},
      {{"--disc", "DISC", "--answer", "maybe"}, 2, "", ""},
      {{"--disc", "DISC", "--frames", "-1"}, 2, "", ""},
      {{"--disc", "DISC", "--frames"}, 2, "", ""},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start: a module path left by the one before would make
    // beginProgram() take the program for one started by another, and ignore --exe and --disc.
    Sandbox sb;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "DISC") a = sb.scratch();
    ProgramStart out;
    testing::internal::CaptureStderr();
    int code = begin(sb, args, out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << args[0] << " " << err;
    if (code != -1) {
      // An early end must tell the user something, whichever code it returns.
      EXPECT_FALSE(err.empty());
      continue;
    }
    EXPECT_EQ(out.exePath, c.exe);
    // The path is both returned and registered with the platform, and the two must agree.
    EXPECT_EQ(moduleFileName(), c.exe);
    EXPECT_EQ(out.cmdLine, c.cmdLine);
  }
}

// With a path from the environment beginProgram() ignores --exe and leaves the text unconverted.
TEST(Program, StartedByAnotherOfOursKeepsItsPathAndText) {
  Sandbox sb;
  // The variable startProgram() hands to a child; it has to be there before begin() starts the
  // platform.
  setenv("GP25_MODULE_PATH", "C:\\GAMES\\FERNEL2\\FERNEL2.EXE", 1);
  ProgramStart out;
  // The text another program gives is code page 932 already and stays as it is.
  EXPECT_EQ(begin(sb, {"--exe", "C:\\Other.exe", "C:\\\x83\x5A\x81\x5B\x83\x75"}, out), -1);
  EXPECT_EQ(out.exePath, "C:\\GAMES\\FERNEL2\\FERNEL2.EXE");
  EXPECT_EQ(out.cmdLine, "C:\\\x83\x5A\x81\x5B\x83\x75");
}

TEST(Program, HeadlessBoxesTakeTheAnswersThenTheirCancellingButtons) {
  Sandbox sb;
  ProgramStart out;
  // "YES" in capitals checks that the answer words are matched without regard to case.
  ASSERT_EQ(begin(sb, {"--disc", sb.scratch(), "--answer", "retry", "--answer", "YES"}, out), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(messageBox("C", "one", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(messageBox("C", "two", MB_YESNO), IDYES);
  // Both answers are used up by now. The cancelling button is No for a yes/no box, Cancel where
  // there is one, and OK where it is the only button.
  EXPECT_EQ(messageBox("C", "three", MB_YESNO), IDNO);
  EXPECT_EQ(messageBox("C", "four", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(messageBox("C", "five", MB_OK), IDOK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("box [C] one -> retry\n"), std::string::npos) << err;
  EXPECT_NE(err.find("box [C] four -> cancel\n"), std::string::npos) << err;
}

TEST(Program, FramesEndTheRunThroughTheMainWindow) {
  Sandbox sb;
  ProgramStart out;
  // A limit of 0 is reached without presenting a frame, so the close message must be waiting as
  // soon as the window exists.
  ASSERT_EQ(begin(sb, {"--disc", sb.scratch(), "--frames", "0"}, out), -1);
  WindowClass c;
  c.name = "RUN";
  c.proc = defWindowProc;
  ASSERT_TRUE(registerClass(c));
  Hwnd w = createWindow(0, "RUN", "", WS_POPUP, 0, 0, 640, 480, Hwnd::None);
  Msg m;
  ASSERT_TRUE(peekMessage(m, Hwnd::None, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.window, w);
}

// startProgram() returns its made-up id before it looks at the path, and waitProgram() knows that
// id and gives 0 without asking the system.
TEST(Program, RecordedLaunchesAreLoggedAndEndAtOnce) {
  Sandbox sb;
  ProgramStart out;
  ASSERT_EQ(begin(sb, {"--disc", sb.scratch(), "--launches", "record"}, out), -1);
  testing::internal::CaptureStderr();
  // Nothing runs, not even a path that names no program.
  int pid = startProgram("C:\\none.exe", "\"D:\\A B\\x.htm\"", "D:\\");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(waitProgram(pid), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "start\tC:\\none.exe\t\"D:\\A B\\x.htm\"\tD:\\\n");
}

// Here --launches is not given: the scripted backend alone turns the start into a log line. The
// path matches in lower case and is logged as it was passed.
TEST(Program, TheStandInBrowserIsOnlyLoggedHeadless) {
  Sandbox sb;
  // The start below gives no working folder, so this one must show up as the last field of the
  // line.
  setCurrentDir("C:\\WINDOWS");
  testing::internal::CaptureStderr();
  int pid = startProgram("c:\\windows\\browser.exe", "C:\\page.htm", "");
  EXPECT_EQ(waitProgram(pid), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "start\tc:\\windows\\browser.exe\tC:\\page.htm\tC:\\WINDOWS\n");
}

TEST(Program, ClockStartSetsTheHeadlessClock) {
  // 4294967295 is the largest count the option takes, and one more is refused with code 2. The
  // last row checks the word after --launches in the same way.
  const struct {
    std::vector<std::string> args;
    int code;
    uint32_t clock;
  } cases[] = {
      {{"--clock-start", "2147483000"}, -1, 2147483000u},
      {{"--clock-start", "4294967295"}, -1, 4294967295u},
      {{"--clock-start", "4294967296"}, 2, 0},
      {{"--clock-start", "x"}, 2, 0},
      {{"--launches", "run"}, 2, 0},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    std::vector<std::string> args = {"--disc", sb.scratch()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramStart out;
    testing::internal::CaptureStderr();
    int code = begin(sb, args, out);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.args[1];
    if (code != -1) continue;
    // Taken before the clock moves on, so that the year can be compared again after the count has
    // wrapped.
    SystemTime before = localTime();
    EXPECT_EQ(clockMs(), c.clock);
    sleepMs(2);
    // From 4294967295 two more milliseconds give 1, in the expected value too, as it is computed
    // in 32 unsigned bits.
    EXPECT_EQ(clockMs(), c.clock + 2);  // wraps past 2^32 as the system's does
    EXPECT_EQ(before.year, localTime().year);
  }
}

TEST(Program, DiskFreeSetsADrivesFreeSpaceIn64Bits) {
  // 6442450944 KB is 6597069766656 bytes, far past 32 bits. "c:0" must reach drive C although its
  // letter is small. 18014398509481984 is 2^54, whose bytes would be 2^64, one more than fits.
  const struct {
    const char* arg;
    int code;
    uint64_t freeBytes;
  } cases[] = {
      {"C:6442450944", -1, 6442450944ull << 10},  // 6 TB
      {"c:0", -1, 0},
      {"C:", 2, 0},
      {"C:x", 2, 0},
      {"7:10", 2, 0},
      {"C:18014398509481984", 2, 0},  // past 64 bits in bytes
  };
  for (const auto& c : cases) {
    Sandbox sb;
    ProgramStart out;
    testing::internal::CaptureStderr();
    int code = begin(sb, {"--disc", sb.scratch(), "--disk-free", c.arg}, out);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.arg;
    if (code != -1) continue;
    // Starts at 1 so that the "c:0" case cannot pass on a value that was left untouched.
    uint64_t freeBytes = 1, totalBytes = 0;
    ASSERT_TRUE(diskSpace('C', freeBytes, totalBytes));
    EXPECT_EQ(freeBytes, c.freeBytes) << c.arg;
    // The total must keep up with a free space set larger than the real disk.
    EXPECT_GE(totalBytes, freeBytes);
    endProgram(0);
  }
}
