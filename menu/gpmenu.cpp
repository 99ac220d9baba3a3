// GPmenu: the disc's menu.
#include "menu/mnu.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  plat::ProgramStart start;
  int rc = plat::beginProgram(argc, argv, {"gpmenu", "GPmenu.exe"}, start);
  if (rc >= 0) return rc;
  return plat::endProgram(MNUmain(nullptr, nullptr, start.cmdLine.c_str(), plat::SW_SHOWNORMAL));
}
