#include "platform/process.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/quitsignal.h"
#include "platform/text.h"

extern char** environ;

namespace plat {

namespace {

MainWindowCloser gCloser;
std::string gStartError;

// Why a start fails, in both languages of the boxes; a %s in one stands for the detail.
enum class StartFault { NotThere, NotRunHere, FolderMissing, PageMissing, NoOpener, Refused };
const struct {
  const char* english;
  const char* japanese;
} kStartFaults[] = {
    {"the file is not there", "ファイルがありません。"},
    {"this system does not run it", "このシステムでは実行できないプログラムです。"},
    {"its folder %s is not there", "フォルダ「%s」がありません。"},
    {"the page is not there", "ページがありません。"},
    {"the browser (xdg-open) cannot open it: xdg-open is not installed (Debian's xdg-utils)",
     "ブラウザ（xdg-open）で開けません。xdg-open がインストールされていません（Debian の xdg-utils）。"},
    {"%s", "%s"},
};
StartFault gFault = StartFault::NotThere;
std::string gFaultWhat, gFaultDetail;

std::string faultText(bool japanese) {
  const auto& f = kStartFaults[int(gFault)];
  std::string text = japanese ? f.japanese : f.english;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, gFaultDetail);
  return gFaultWhat + (japanese ? "：" : ": ") + text;
}

// A start that failed: the reason is kept for the caller's box, logged, and told on
// standard error, where a person who started the program from a terminal looks.
int startFailed(const std::string& what, StartFault fault, const std::string& detail = "") {
  gFault = fault;
  gFaultWhat = what;
  gFaultDetail = detail;
  gStartError = faultText(false);
  debugOut("startProgram : cannot start " + gStartError);
  std::fprintf(stderr, "cannot start %s\n", gStartError.c_str());
  return -1;
}

// A recorded start gets an id above any real process id; waiting on it ends at once
// with code 0.
constexpr int kRecordedPid = 0x40000000;

int recordStart(const std::string& winPath, const std::string& argText, const std::string& winWorkDir) {
  std::fprintf(stderr, "start\t%s\t%s\t%s\n", winPath.c_str(), argText.c_str(),
               fullWindowsPath(winWorkDir.empty() ? currentDir() : winWorkDir).c_str());
  return kRecordedPid;
}

// A file URL of a host path, bytes outside the plain set written as %XX.
std::string fileUrl(const std::string& host) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : host) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// The new registry's browser is the host's own: the page opens through xdg-open.
int openInHostBrowser(const std::string& argText) {
  std::string page = argText;
  if (page.size() >= 2 && page.front() == '"' && page.back() == '"') page = page.substr(1, page.size() - 2);
  std::string host = resolvePath(page);
  if (host.empty()) return startFailed(page, StartFault::PageMissing);
  std::string url = fileUrl(host);
  std::string opener = "xdg-open";
  std::vector<char*> argv = {opener.data(), url.data(), nullptr};
  pid_t pid = -1;
  if (int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ))
    return rc == ENOENT ? startFailed(page, StartFault::NoOpener) : startFailed(page, StartFault::Refused, opener + ": " + std::strerror(rc));
  return int(pid);
}

// The disc's programs and the executables we build for them.
const struct {
  const char* winName;
  const char* exe;
} kPrograms[] = {
    {"Fernel2.exe", "Fernel2"}, {"Kyr4_1.exe", "Kyr4_1"}, {"GPmenu.exe", "GPmenu"},
    {"gpuninst.exe", "gpuninst"}, {"Frnquo.scr", "Frnquo"},
};

std::string lastPart(const std::string& p) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < p.size(); i++) {
    if (isLeadByte((unsigned char)p[i]) && i + 1 < p.size()) {
      i++;
      continue;
    }
    if (p[i] == '\\' || p[i] == '/' || p[i] == ':') cut = i;
  }
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

std::string programExecutable(const std::string& winPath) {
  std::string name = lastPart(winPath);
  for (const auto& p : kPrograms)
    if (equalNoCase(name, p.winName)) return programsDir() + "/" + p.exe;
  std::string host = resolvePath(winPath);
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0)
    return {};
  return host;
}

int startProgram(const std::string& winPath, const std::string& argText, const std::string& winWorkDir) {
  gStartError.clear();
  if (options().launchesRecord) return recordStart(winPath, argText, winWorkDir);
  if (equalNoCase(fullWindowsPath(winPath), kStandInBrowser))
    return backendOps().scripted ? recordStart(winPath, argText, winWorkDir) : openInHostBrowser(argText);
  // A batch file runs in our batch runner, detached, as the command interpreter would
  // run it; it takes no arguments of its own.
  std::string full = fullWindowsPath(winPath);
  bool batch = full.size() > 4 && equalNoCase(full.substr(full.size() - 4), ".bat");
  std::string exe = batch ? programsDir() + "/gpbat" : programExecutable(winPath);
  if (exe.empty()) {
    std::string host = resolvePath(winPath);
    struct stat st;
    // A file that is there but neither one of the programs we build nor one of the
    // host's: a Windows program of the disc's own (its checker, an installer).
    return startFailed(winPath, host.empty() || stat(host.c_str(), &st) != 0 ? StartFault::NotThere
                                                                              : StartFault::NotRunHere);
  }
  std::string work = resolvePath(winWorkDir.empty() ? currentDir() : winWorkDir);
  if (work.empty()) return startFailed(winPath, StartFault::FolderMissing, winWorkDir);
  std::vector<std::string> args = {exe};
  if (batch) args.push_back(full);
  else if (!argText.empty()) args.push_back(argText);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child learns its own Windows path and working folder, as a Windows program
  // finds them from the system; our programs read them back at start.
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (std::strncmp(*e, "GP25_MODULE_PATH=", 17) != 0 && std::strncmp(*e, "GP25_CURRENT_DIR=", 17) != 0)
      env.push_back(*e);
  env.push_back("GP25_MODULE_PATH=" + fullWindowsPath(winPath));
  env.push_back("GP25_CURRENT_DIR=" + fullWindowsPath(winWorkDir.empty() ? currentDir() : winWorkDir));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Where this program passes its quit signals on (waitProgram), the program gets a
  // process group of its own: the terminal's Ctrl+C then reaches it once, from us,
  // not twice (a second one ends a program at once).
  if (batch) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  else if (quitSignalsCaught()) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return startFailed(winPath, StartFault::Refused, exe + ": " + std::strerror(rc));
  return int(pid);
}

const std::string& lastStartError() { return gStartError; }

std::string lastStartError(bool japanese) { return gStartError.empty() ? gStartError : faultText(japanese); }

namespace {

void sleep20ms() {
  timespec ts{0, 20 * 1000000L};
  nanosleep(&ts, nullptr);
}

// The program this one waits for is asked to end by the signal that ends this one,
// and given what is left of this one's own time to end (our programs end within half
// a second); one that is still there then is killed. It is gone when this returns.
void endWithUs(pid_t pid, int sig) {
  kill(pid, sig);
  int status = 0;
  for (int waited = 0; waited < 500; waited += 20) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    sleep20ms();
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int waitProgram(int pid) {
  if (pid <= 0) return -1;
  if (pid == kRecordedPid) return 0;
  int status = 0;
  // Looked at every 20 ms rather than blocked on, so that a signal asking this
  // program to end is not held up by the one it waits for, which ends with it.
  while (true) {
    pid_t r = waitpid(pid_t(pid), &status, WNOHANG);
    if (r == pid_t(pid)) break;
    if (r < 0 && errno != EINTR) return -1;
    if (int sig = quitSignal()) {
      endWithUs(pid_t(pid), sig);
      return -1;
    }
    sleep20ms();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setMainWindowCloser(MainWindowCloser closer) { gCloser = std::move(closer); }

void closeMainWindow(int code) {
  if (gCloser) gCloser(code);
}

}  // namespace plat
