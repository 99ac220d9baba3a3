// Fernel2: episode 2 of the 2D action role-playing game.
#include <cstdio>
#include <string>
#include <vector>

#include "fernel2/app/app.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  // The program's own options go first, so that they are not taken for its argument text.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  if (!GMtakeRunOptions(args, &error)) {
    std::fprintf(stderr, "Fernel2: %s\n", error.c_str());
    return 2;
  }
  std::vector<char*> rest{argc > 0 ? argv[0] : const_cast<char*>("Fernel2")};
  for (std::string& a : args) rest.push_back(a.data());
  plat::ProgramStart start;
  int rc = plat::beginProgram(int(rest.size()), rest.data(), {"Fernel2", "Fernel2.exe"}, start);
  if (rc >= 0) {
    for (const std::string& a : args)
      if (a == "--help")
        std::fprintf(stderr, "  and for scripted runs: [--start-mode N] [--load-slot N] [--trace FILE]\n");
    return rc;
  }
  static int instance;
  return plat::endProgram(GMwinMain(&instance, nullptr, start.cmdLine.c_str(), plat::SW_SHOWNORMAL));
}
