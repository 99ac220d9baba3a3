// Kyr4_1: the first part of the 3D tactical role-playing game.
#include <cstdio>
#include <string>
#include <vector>

#include "kyr4_1/tactics/app.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  // The program's own options go first, so that they are not taken for its argument text.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  if (!kyr::tac::APPtakeRunOptions(args, &error)) {
    std::fprintf(stderr, "Kyr4_1: %s\n", error.c_str());
    return 2;
  }
  std::vector<char*> rest{argc > 0 ? argv[0] : const_cast<char*>("Kyr4_1")};
  for (std::string& a : args) rest.push_back(a.data());
  plat::ProgramStart start;
  int rc = plat::beginProgram(int(rest.size()), rest.data(), plat::ProgramName{"Kyr4_1", "Kyr4_1.exe"}, start);
  if (rc >= 0) {
    for (const std::string& a : args)
      if (a == "--help") std::fprintf(stderr, "  and for scripted runs: [--trace FILE]\n");
    return rc;
  }
  if (!kyr::tac::APPsetUp()) return plat::endProgram(0);
  return plat::endProgram(kyr::tac::APPmain(start.cmdLine.c_str()));
}
