// Kyr4_1: the first part of the 3D tactical role-playing game.
#include "kyr4_1/tactics/app.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  plat::ProgramStart start;
  int rc = plat::beginProgram(argc, argv, plat::ProgramName{"Kyr4_1", "Kyr4_1.exe"}, start);
  if (rc >= 0) return rc;
  if (!kyr::tac::APPsetUp()) return plat::endProgram(0);
  return plat::endProgram(kyr::tac::APPmain(start.cmdLine.c_str()));
}
