// Fernel2: episode 2 of the 2D action role-playing game.
#include "fernel2/app/app.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  plat::ProgramStart start;
  int rc = plat::beginProgram(argc, argv, {"Fernel2", "Fernel2.exe"}, start);
  if (rc >= 0) return rc;
  static int instance;
  return plat::endProgram(GMwinMain(&instance, nullptr, start.cmdLine.c_str(), plat::SW_SHOWNORMAL));
}
