/*
 * Gives tests a clean platform, an X display and programs to run on it. Sandbox starts the
 * headless platform on a temporary folder and puts the process-wide state back to known values, so
 * that one test does not see what another left. XDisplay supplies a display name, from the
 * environment or from a server of its own, which runWithDisplay and DisplayProgram then hand to a
 * child process. The objects own the processes they fork, and their destructors end and reap them.
 */
#include "platform/testing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/backend/headless/headless_display.h"
#include "platform/backend/headless/headless_files.h"
#include "platform/backend/headless/headless_gdi.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/backend/headless/headless_movie.h"
#include "platform/backend/headless/headless_windows.h"
#include "platform/backendops.h"
#include "platform/input.h"
#include "platform/midi.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/backend/headless/headless_dxsetup.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/locale.h"
#include "platform/movie.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/window.h"

namespace plat {

// The resets come after init because they act on the state of the running platform, which is
// shared by the whole process. New process-wide state that a test can change needs its reset here
// too, or it carries over into the next test.
Sandbox::Sandbox(const std::vector<std::string>& discs) {
  prefix_ = makeHostTempFolder("gp25-test");
  if (prefix_.empty()) throw std::runtime_error("mkdtemp failed");
  mkdir(scratch().c_str(), 0755);
  // Discs come only through the argument; a value inherited from the caller's environment must not
  // reach init.
  unsetenv("GP25_DISCS");
  Options o;
  o.headless = true;
  o.prefix = prefix_;
  o.discs = discs;
  std::string err;
  if (!init(o, &err)) throw std::runtime_error("platform start-up failed: " + err);
  prefix_ = prefixDir();
  headless::resetClock();
  ddReset();
  headless::resetDisplay();
  headless::resetGdi();
  headless::resetMidi();
  headless::resetAudio();
  headless::resetMovies();
  headless::resetDirectX();
  headless::clearShownBoxes();
  headless::clearAnswers();
  headless::forgetBadFiles();
  headless::setProgramRun(false);
  headless::setInputFails(false);
  headless::clearDialogAnswers();
  headless::clearShownDialogs();
  headless::setDialogLog(false);
  headless::resetWindows();
  clearDebugLog();
  setUserDefaultLangId(0x0411);
  setFakeFonts(false);
  setThrowingExitHook();
}

// The platform is shut down before its folder is deleted. remove_all gets an error code because
// the form without one throws, and an exception leaving a destructor ends the program.
Sandbox::~Sandbox() {
  headless::resetWindows();
  shutdown();
  setExitHook(nullptr);
  setUserDefaultLangId(0);
  std::error_code ec;
  std::filesystem::remove_all(prefix_, ec);
}

// The window manager is a client of the server, so it goes first. The tests for a positive pid
// matter: a failed fork leaves -1, and kill with -1 signals every process the user may signal. A
// display taken from the environment has no pid here and is left running.
XDisplay::~XDisplay() {
  if (wmPid_ > 0) {
    kill(wmPid_, SIGTERM);
    waitpid(wmPid_, nullptr, 0);
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (readFd_ >= 0) close(readFd_);
}

// A false result with *missing set means that the build or the machine lacks what is needed;
// without it, the start itself failed. With wm_ set, a display from the environment is not used,
// since an X screen takes only one window manager and may already have one.
bool XDisplay::start(bool* missing) {
  if (missing) *missing = false;
  // A headless-only build has no real backend for such a test to drive.
  if (!sdlOps()) {
    if (missing) *missing = true;
    return false;
  }
  const char* disp = std::getenv("DISPLAY");
  if (disp && *disp && !wm_) {
    display_ = disp;
    return true;
  }
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0 ||
      (wm_ && std::system("command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)) {
    if (missing) *missing = true;
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // -noreset: a server whose last client has gone resets itself and refuses new
    // connections meanwhile, and a test's programs come and go one after another.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
           (char*)nullptr);
    _exit(127);
  }
  // The parent must drop its copy of the write end. If Xvfb cannot start, the read below then
  // meets the end of the pipe and num stays empty; with the copy open it would block for good.
  close(fds[1]);
  // The server writes the number and then a line feed; the pipe stays open while it
  // runs, since a closed one would end it.
  readFd_ = fds[0];
  std::string num;
  char c;
  while (read(readFd_, &c, 1) == 1 && c != '\n') num += c;
  if (num.empty()) return false;
  display_ = ":" + num;
  if (!wm_) return true;
  wmPid_ = fork();
  if (wmPid_ == 0) {
    setenv("DISPLAY", display_.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
    _exit(127);
  }
  // The manager is up once it has named itself on the root window.
  std::string ready = "DISPLAY='" + display_ + "' xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
  // (A bound on a hang: a loaded machine may take long.)
  for (int i = 0; i < 600; i++) {
    // The pipeline's status is grep's, so a failing xprop simply counts as not ready yet. The 600
    // tries with 50 ms between them allow at least 30 seconds.
    if (std::system(ready.c_str()) == 0) return true;
    timespec step{0, 50 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  return false;
}

// The body runs in a forked child, so the environment and whatever it starts do not touch the test
// process. Its return value travels as an exit code and keeps only the low 8 bits: 256 would come
// back as 0. A failed fork or a child ended by a signal gives -1.
int runWithDisplay(const std::string& display, int (*body)()) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Such a test reads back the frames the window shows.
    keepFrames(true);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DisplayProgram::DisplayProgram(const std::string& display, const std::string& command) : display_(display) {
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GP25_BACKEND");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // With exec the program takes over the shell's process, so pid_ is the program's own for %PID,
    // waitEnd and the kill. This holds for a single simple command, not for a list or a pipeline.
    std::string line = "exec " + command;
    execl("/bin/sh", "sh", "-c", line.c_str(), (char*)nullptr);
    _exit(127);
  }
}

// After a successful waitEnd pid_ is -1 and nothing is signalled; the system may have given the
// old number to another process.
DisplayProgram::~DisplayProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// The arguments go through the shell, so the caller does the quoting. Use %PID only before waitEnd
// has succeeded, as pid_ is -1 afterwards.
bool DisplayProgram::xdotool(const std::string& args) const {
  std::string a = args;
  for (size_t at = a.find("%PID"); at != std::string::npos; at = a.find("%PID"))
    a.replace(at, 4, std::to_string(pid_));
  std::string cmd = "DISPLAY='" + display_ + "' timeout 20 xdotool " + a + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Polls every 5 ms and checks at least once, even with a bound of 0. On a timeout the program
// keeps running, pid_ stays valid for another call, and *elapsedMs is not written.
bool DisplayProgram::waitEnd(int boundMs, int* status, int* elapsedMs) {
  timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int ms = 0;
  while (true) {
    pid_t r = waitpid(pid_, status, WNOHANG);
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still add up: from 1.9 s to 3.1 s is 2000 - 800 =
    // 1200 ms.
    ms = int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    if (r == pid_) {
      pid_ = -1;
      break;
    }
    if (ms >= boundMs) return false;
    timespec step{0, 5 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  if (elapsedMs) *elapsedMs = ms;
  return true;
}

bool writeHostFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // An error here is not looked at, because a folder that could not be made shows as a failed open
  // below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

// The count includes the descriptor the iterator itself holds on the folder, so compare two counts
// instead of reading one as exact. It is 0 when the folder cannot be opened.
int openFileCount() {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    n++;
  return n;
}

}  // namespace plat
