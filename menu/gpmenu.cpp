// GPmenu: the disc's menu.
#include <cstdio>

#include "menu/mnu.h"
#include "platform/backend.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  plat::ProgramStart start;
  int rc = plat::beginProgram(argc, argv, {"gpmenu", "GPmenu.exe"}, start);
  if (rc >= 0) return rc;
  int code = MNUmain(nullptr, nullptr, start.cmdLine.c_str(), plat::SW_SHOWNORMAL);
  if (!plat::options().stateOut.empty()) {
    FILE* f = std::fopen(plat::options().stateOut.c_str(), "w");
    std::string text = MNUstateText();
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::perror(plat::options().stateOut.c_str());
    if (f) std::fclose(f);
  }
  return plat::endProgram(code);
}
