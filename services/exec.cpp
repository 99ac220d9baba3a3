/*
 * Launches a program and blocks until it ends. SYSexecWait moves into the program's folder, hands
 * path, arguments and folder to the platform, and goes back home whether or not the launch worked.
 * Home is read before the first change of folder, because without a stored menu folder it is the
 * folder current at that moment.
 */
#include "services/exec.h"

#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {
std::string sysMenuFolder;

// The position of the last backslash that is not a two-byte character's trail byte.
long lastBackslash(const char* p) {
  long cut = -1;
  for (long i = 0; p[i]; i++) {
    // In double-byte code pages a trail byte can have the value of a backslash.
    if (plat::isLeadByte((unsigned char)p[i]) && p[i + 1]) {
      i++;
      continue;
    }
    if (p[i] == '\\') cut = i;
  }
  return cut;
}
}  // namespace

void SYSsetMenuFolder(const char* folder) { sysMenuFolder = folder ? folder : ""; }

int SYSexecWait(char* path, size_t pathSize, const char* args) {
  std::string home = sysMenuFolder.empty() ? plat::currentDir() : sysMenuFolder;
  std::string work;
  long cut = lastBackslash(path);
  if (cut >= 0) {
    work = std::string(path, size_t(cut));
    // "C:" alone means the drive's current folder, not its root.
    if (work.size() == 2 && work[1] == ':') work += "\\";
    plat::setCurrentDir(work);
  }
  // 5 is ".exe" with its NUL.
  if (!std::strchr(path, '.') && std::strlen(path) + 5 <= pathSize) std::strcat(path, ".exe");
  std::string commandLine = std::string(path) + " " + (args ? args : "");
  plat::debugOut("SYSexecWait : " + commandLine);
  int pid = plat::startProgram(path, args ? args : "", work);
  if (pid > 0) plat::waitProgram(pid);
  plat::setCurrentDir(home);
  return pid > 0 ? 1 : 0;
}
