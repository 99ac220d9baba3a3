#pragma once
// A fresh headless platform for one test: its own prefix folder (removed at the end),
// the virtual clock at its start, empty logs and box queues, and fatal exits that
// throw plat::ExitCalled instead of ending the test binary.
#include <string>
#include <vector>

#include "platform/files.h"  // readHostFile, beside writeHostFile

namespace plat {

class Sandbox {
 public:
  explicit Sandbox(const std::vector<std::string>& discs = {});
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& prefix() const { return prefix_; }
  // The host folder of drive C:.
  std::string driveC() const { return prefix_ + "/drive_c"; }
  // A scratch folder of the test's own, outside every drive.
  std::string scratch() const { return prefix_ + "/scratch"; }

 private:
  std::string prefix_;
};

// A display for tests of the real backend: the one in DISPLAY, else a virtual X
// server of the test's own on a free display number, ended with the object. With a
// window manager it is always a server of the test's own, managed by openbox.
class XDisplay {
 public:
  explicit XDisplay(bool windowManager = false) : wm_(windowManager) {}
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  // False when there is no display and Xvfb (or openbox) is not installed, or the build
  // has no real backend (*missing set), or Xvfb or openbox did not start.
  bool start(bool* missing);
  const std::string& name() const { return display_; }

 private:
  bool wm_;
  int pid_ = -1;
  int wmPid_ = -1;
  int readFd_ = -1;
  std::string display_;
};

// Starts the test's own X server, or skips the test where there is none to start
// (no Xvfb, a headless-only build) and fails it where Xvfb would not start.
#define GP25_START_XVFB(x)                                     \
  do {                                                         \
    bool gp25Missing = false;                                  \
    if (!(x).start(&gp25Missing)) {                            \
      if (gp25Missing) GTEST_SKIP() << "no DISPLAY and no Xvfb, or no openbox"; \
      FAIL() << "Xvfb or openbox did not start";               \
    }                                                          \
  } while (0)

// A program started in the background on a display, for a test that sends it X
// input or a signal. The command is a shell command line whose last program is
// exec'd, so that the process is the program's.
class DisplayProgram {
 public:
  DisplayProgram(const std::string& display, const std::string& command);
  ~DisplayProgram();  // a program still running is killed
  DisplayProgram(const DisplayProgram&) = delete;
  DisplayProgram& operator=(const DisplayProgram&) = delete;
  int pid() const { return pid_; }
  // xdotool on the display with the arguments ("%PID" stands for the process id),
  // ended after 20 s; false when it failed (or is not installed: scripts/deps.sh).
  bool xdotool(const std::string& args) const;
  // Waits for the end up to boundMs (a bound on a hang, not a measure): false when
  // the program still runs then (it is killed). The wait status and the time taken.
  bool waitEnd(int boundMs, int* status, int* elapsedMs = nullptr);

 private:
  std::string display_;
  int pid_ = -1;
};

// Runs body in a child process pointed at the display (SDL on X11), since the window
// system's libraries keep memory to the end and the child leaves without the
// exit-time checks; returns the child's exit code (-1 when it did not end normally).
// The frames the window shows are kept there for lastFrame (keepFrames).
int runWithDisplay(const std::string& display, int (*body)());

// Writes a whole file on the host (creating its folders); false on failure.
bool writeHostFile(const std::string& path, const std::string& bytes);

// How many files the process holds open (a test that handles are closed).
int openFileCount();

}  // namespace plat
