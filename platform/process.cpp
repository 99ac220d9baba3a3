#include "platform/process.h"

#include <cstring>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/backend.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/text.h"

extern char** environ;

namespace plat {

namespace {

MainWindowCloser gCloser;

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
  std::string exe = programExecutable(winPath);
  if (exe.empty()) {
    debugOut("startProgram : " + winPath + " is not a program");
    return -1;
  }
  std::string work = resolvePath(winWorkDir.empty() ? currentDir() : winWorkDir);
  if (work.empty()) {
    debugOut("startProgram : no folder " + winWorkDir);
    return -1;
  }
  std::vector<std::string> args = {exe};
  if (!argText.empty()) args.push_back(argText);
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
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    debugOut("startProgram : cannot start " + exe);
    return -1;
  }
  return int(pid);
}

int waitProgram(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid_t(pid), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setMainWindowCloser(MainWindowCloser closer) { gCloser = std::move(closer); }

void closeMainWindow(int code) {
  if (gCloser) gCloser(code);
}

}  // namespace plat
