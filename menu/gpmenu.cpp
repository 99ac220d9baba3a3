// GPmenu: the disc's menu.
#include <cstdio>
#include <string>
#include <vector>

#include "menu/mnu.h"
#include "menu/mnupage.h"
#include "platform/backend.h"
#include "platform/program.h"

// Takes out --flow, lets the platform read the other arguments, runs the menu and returns its code
// through endProgram; a bad --flow ends with 2 before the platform is started.
int main(int argc, char** argv) {
  // --flow NAME[:ROW] is the menu's own; taken out first so it is no argument text.
  std::vector<char*> args{argc > 0 ? argv[0] : const_cast<char*>("GPmenu")};
  std::string flow;
  for (int i = 1; i < argc; i++) {
    if (std::string(argv[i]) != "--flow") {
      args.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "GPmenu: --flow needs a value\n");
      return 2;
    }
    // Steps past the value too, so neither word reaches args. A repeated --flow is checked and set
    // again.
    flow = argv[++i];
    if (!MNUsetFlow(flow.c_str())) {
      std::fprintf(stderr,
                   "GPmenu: --flow takes install:ROW, uninstall:ROW, savefolder:ROW, saveutil:ROW, batch, input or directx, "
                   "not '%s'\n",
                   flow.c_str());
      return 2;
    }
  }
  plat::ProgramStart start;
  int rc = plat::beginProgram(int(args.size()), args.data(), {"gpmenu", "GPmenu.exe"}, start);
  // A negative result means go on; zero or more is already the exit code, as after --help, where
  // the menu adds its own line.
  if (rc >= 0) {
    for (char* a : args)
      if (std::string(a) == "--help") std::fprintf(stderr, "  and for scripted runs: [--flow NAME[:ROW]]\n");
    return rc;
  }
  int code = MNUmain(nullptr, nullptr, start.cmdLine.c_str(), plat::SW_SHOWNORMAL);
  // Written once the menu has ended. A failure is only printed and leaves the exit code alone.
  if (!plat::options().stateOut.empty()) {
    FILE* f = std::fopen(plat::options().stateOut.c_str(), "w");
    std::string text = MNUstateText();
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::perror(plat::options().stateOut.c_str());
    if (f) std::fclose(f);
  }
  return plat::endProgram(code);
}
