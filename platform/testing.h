#pragma once
// A fresh headless platform for one test: its own prefix folder (removed at the end),
// the virtual clock at its start, empty logs and box queues, and fatal exits that
// throw plat::ExitCalled instead of ending the test binary.
#include <string>
#include <vector>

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

// Writes a whole file on the host (creating its folders); false on failure.
bool writeHostFile(const std::string& path, const std::string& bytes);
// Reads a whole host file; false when it cannot be read.
bool readHostFile(const std::string& path, std::string& bytes);

// A virtual X server of the test's own on a free display number, stopped when it goes.
struct Xvfb {
  int pid = -1;
  int readFd = -1;
  std::string display;
  bool start();
  // The DISPLAY a window test uses: the session's own, else this server started;
  // false when there is neither.
  bool displayForTest(std::string& out);
  // Forks a child that draws on that display (0 in the child, its pid in the parent):
  // the window system's libraries keep memory to the end, so the window lives in a
  // child that leaves with _exit, without the exit-time checks.
  static int forkOnDisplay(const std::string& display);
  ~Xvfb();
};

}  // namespace plat
