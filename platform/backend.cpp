/*
 * Turns the command line into Options, settles the prefix folder and the backend, and starts and
 * stops the layer through the backend's table of operations. init installs that table; pumpEvents
 * and shutdown then work through it. The options, the chosen backend and the pump hooks stay in
 * variables of this file. init also puts the prefix, and a scripted backend's name, into the
 * environment, where a started program's defaultPrefix and parseOptions read them.
 */
#include "platform/backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/backendops.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/input.h"
#include "platform/registry.h"

namespace plat {

namespace {
Options gOpts;
Backend gBackend = Backend::Headless;
bool gInited = false;
std::vector<void (*)()> gPumpHooks;

// Builds the path one component at a time: "/a/b" makes "/a", then "/a/b". A folder already there
// is fine, and on failure errno is left for init's message.
bool makeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty() && cur != "/") {
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
      }
    }
    if (i < path.size()) cur += path[i];
  }
  return true;
}

// A variable that is set but empty counts as unset; without HOME the folder lies under the current
// one.
std::string defaultPrefix() {
  const char* env = std::getenv("GP25_PREFIX");
  if (env && *env) return env;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/gramport25";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/gramport25";
}
}  // namespace

bool parseOptions(int argc, char** argv, Options& out, std::string* error) {
  out = Options{};
  const char* be = std::getenv("GP25_BACKEND");
  if (be && std::strcmp(be, "headless") == 0) out.headless = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](std::string& dst) {
      if (i + 1 >= argc) {
        if (error) *error = a + " needs a value";
        return false;
      }
      // Takes the next word whatever it looks like; moving i on keeps it from being read again as
      // an option.
      dst = argv[++i];
      return true;
    };
    if (a == "--headless") {
      out.headless = true;
    } else if (a == "--prefix") {
      if (!value(out.prefix)) return false;
    } else if (a == "--disc") {
      std::string d;
      if (!value(d)) return false;
      out.discs.push_back(d);
    } else if (a == "--input") {
      if (!value(out.inputFile)) return false;
    } else if (a == "--frames-out") {
      if (!value(out.framesOut)) return false;
    } else {
      // Unknown options are no error here: they are kept in order for the program's own parsing.
      out.args.push_back(a);
    }
  }
  return true;
}

bool init(const Options& opts, std::string* error) {
  gOpts = opts;
  setFramesFolder(gOpts.framesOut);
  if (gOpts.prefix.empty()) gOpts.prefix = defaultPrefix();
  gBackend = gOpts.headless ? Backend::Headless : Backend::Sdl;
  if (gBackend == Backend::Sdl && !sdlOps()) {
    // A headless-only build has no window to open: saying so beats a program that
    // fails later at its graphics start-up or runs unseen on the virtual clock.
    if (error)
      *error = "this build runs only headless (GP25_HEADLESS_ONLY=ON): add --headless, or install "
               "the window, sound and movie libraries (./scripts/deps.sh) and configure without "
               "GP25_HEADLESS_ONLY";
    return false;
  }
  if (!makeDirs(gOpts.prefix)) {
    if (error) *error = "cannot create the prefix folder " + gOpts.prefix + ": " + std::strerror(errno);
    return false;
  }
  // realpath needs an existing folder, so it comes after makeDirs. If it fails, the path stays as
  // it was given.
  char* real = realpath(gOpts.prefix.c_str(), nullptr);
  if (real) {
    gOpts.prefix = real;
    std::free(real);
  }
  // Programs started from this one find the same prefix and discs.
  setenv("GP25_PREFIX", gOpts.prefix.c_str(), 1);
  const BackendOps& ops = gBackend == Backend::Sdl ? *sdlOps() : headlessOps();
  // A scripted run's programs start scripted too.
  if (ops.scripted) setenv("GP25_BACKEND", ops.name, 1);
  if (!drivesInit(gOpts.prefix, gOpts.discs, error)) return false;
  regInit(gOpts.prefix);
  inputReset();
  if (!ops.startOptions(gOpts, error)) return false;
  // Installed before start(), which is reached through backendOps().
  setBackendOps(ops);
  // Without a display or audio the real backend still runs; its pieces report their
  // own failures as the programs expect.
  backendOps().start();
  gInited = true;
  return true;
}

// Input and the display close first, while the backend is still up; its own stop comes last.
void shutdown() {
  inputStop();
  displayClose();
  backendOps().soundEnd();
  backendOps().stop();
  gInited = false;
}

Backend backend() { return gBackend; }
bool isHeadless() { return gBackend == Backend::Headless; }
const Options& options() { return gOpts; }
const std::string& prefixDir() { return gOpts.prefix; }

bool pumpEvents() {
  bool go = backendOps().pump();
  // The hooks run even when the pump reports a quit, so work waiting for this thread is still
  // done.
  for (auto hook : gPumpHooks) hook();
  return go;
}

// A hook added twice still runs once per pump.
void addPumpHook(void (*hook)()) {
  for (auto h : gPumpHooks)
    if (h == hook) return;
  gPumpHooks.push_back(hook);
}

std::string selfExecutable() {
  char buf[4096];
  // readlink writes no terminating zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string programsDir() {
  const char* env = std::getenv("GP25_PROGRAMS_DIR");
  if (env && *env) return env;
  std::string self = selfExecutable();
  size_t slash = self.rfind('/');
  // "/opt/x/prog" gives "/opt/x"; an empty path, when the link could not be read, gives ".".
  return slash == std::string::npos ? "." : self.substr(0, slash);
}

}  // namespace plat
