/*
 * Helpers shared by the disctool commands: error reporting, whole-file reading and writing, option
 * parsing, and starting the game's screen without a real window. Commands work with host paths,
 * while the game's loaders take drive paths, and dtMountHostFile bridges the two.
 */
#include <cstdio>
#include <cstdlib>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/gmstate.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqgroups.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"

// The result is 1 on each call, so a command can return it directly as its exit code.
int dtFail(const std::string& message) {
  std::fprintf(stderr, "disctool: %s\n", message.c_str());
  return 1;
}

bool dtReadFile(const std::string& path, std::vector<uint8_t>& out) { return plat::readHostFile(path, out); }

bool dtWriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  // As the programs replace their files: whole or not at all, and kept through a power loss.
  return plat::replaceHostFile(path, data.data(), data.size());
}

bool dtWantsHelp(const DtArgs& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

// Gives the folder of a host file the first free letter from Z down to D and returns the file's
// path on that drive. With Z free, /tmp/a/m.cxf becomes Z:\m.cxf with Z standing for /tmp/a. The
// result is empty if the file does not exist or no letter is free. The drive stays mounted for the
// caller.
std::string dtMountHostFile(const std::string& hostPath) {
  char* real = realpath(hostPath.c_str(), nullptr);
  if (!real) return {};
  std::string full = real;
  std::free(real);
  char letter = 0;
  for (char l = 'Z'; l >= 'D' && !letter; l--)
    if (!plat::findDrive(l)) letter = l;
  if (!letter) return {};
  size_t slash = full.rfind('/');
  std::string dir = full.substr(0, slash);
  plat::setDrive({letter, plat::DriveType::Fixed, dir.empty() ? "/" : dir, true, 0}, false);
  return std::string(1, letter) + ":\\" + plat::utf8ToCp932(full.substr(slash + 1));
}

// Without --frames the caller's value in frames stays, so it must be set to the default
// beforehand.
bool dtFramesOption(const DtArgs& args, size_t from, long* frames, std::string* error) {
  for (size_t i = from; i < args.size(); i++) {
    if (args[i] == "--frames" && i + 1 < args.size()) {
      char* end = nullptr;
      *frames = std::strtol(args[++i].c_str(), &end, 10);
      if (!*args[i].c_str() || *end || *frames < 0) {
        *error = "--frames takes a count";
        return false;
      }
    } else {
      *error = "unknown argument " + args[i];
      return false;
    }
  }
  return true;
}

void dtPrintScriptState(const int32_t* vars, int varCount, int flagCount) {
  std::fputs(GMvarLines(vars, varCount, flagCount).c_str(), stdout);
}

bool dtStartFieldScreen() {
  BLDselect(BLD_FERNEL2);
  ACTinit();
  GSQinstallFernelGroups();
  CMDinstall();
  ENMinstall();
  GSQclearVars();
  // The address of this byte serves as the window handle; being static, it stays valid after the
  // return.
  static const char kWindow = 0;
  DGLsetMainWindow(&kWindow);
  if (!DGLinit(0) || !DGLsetScreenMode(&kWindow, 2)) return dtFail("the screen cannot be started"), false;
  BGinitView();
  return true;
}
