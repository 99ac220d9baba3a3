#include "platform/quitsignal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace plat {

namespace {
// Time the program has to end by itself after the signal: it closes its window and
// stops its sound on its own thread, which takes a few frames.
constexpr int kGraceMs = 700;

volatile sig_atomic_t gSignal = 0;
int gPipe[2] = {-1, -1};
void (*gAsk)() = nullptr;

void onSignal(int sig) {
  int saved = errno;
  if (!gSignal) gSignal = sig;
  char c = char(sig);
  ssize_t n = write(gPipe[1], &c, 1);
  (void)n;
  errno = saved;
}

bool readByte() {
  char c;
  while (true) {
    ssize_t n = read(gPipe[0], &c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// A fork of the program (the window system's message box runs in one) takes the
// signals' default action, and ends when the program does: a program ended by the
// signal leaves no box behind.
pid_t gForker = 0;
void beforeFork() { gForker = getpid(); }
void inFork() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gForker) _exit(1);  // the program ended before the line above
}

void watch() {
  if (!readByte()) return;
  int sig = gSignal;
  if (gAsk) gAsk();
  pollfd p{gPipe[0], POLLIN, 0};
  while (poll(&p, 1, kGraceMs) < 0 && errno == EINTR) {
  }
  // Still here: the signal's own action ends the program, with its exit status.
  signal(sig, SIG_DFL);
  kill(getpid(), sig);
}
}  // namespace

void catchQuitSignals(void (*askToQuit)()) {
  if (gPipe[0] >= 0) return;
  if (pipe2(gPipe, O_CLOEXEC) != 0) return;
  gAsk = askToQuit;
  pthread_atfork(beforeFork, nullptr, inFork);
  std::thread(watch).detach();
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the program's own reads and writes go on undisturbed
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int quitSignal() { return gSignal; }

bool quitSignalsCaught() { return gPipe[0] >= 0; }

}  // namespace plat
