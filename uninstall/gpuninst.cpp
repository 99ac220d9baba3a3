// gpuninst: the uninstaller of everything the menu installed.
#include "platform/program.h"
#include "uninstall/uni.h"

int main(int argc, char** argv) {
  plat::ProgramStart start;
  int rc = plat::beginProgram(argc, argv, {"gpmenu", "gpuninst.exe", true}, start);
  if (rc >= 0) return rc;
  return plat::endProgram(UNImain(start.exePath));
}
