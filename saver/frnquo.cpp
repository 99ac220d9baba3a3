// Frnquo: the screen saver with the 2D game's hero.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/program.h"
#include "platform/window.h"
#include "saver/svrart.h"
#include "saver/svrhost.h"

int main(int argc, char** argv) {
  // The saver's own options come out before the platform reads the rest.
  SvrHostRun run;
  std::string screen, resources;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool takes = a == "--screen" || a == "--trace" || a == "--resources" || a == "--frames";
    if (!takes) {
      rest.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "Frnquo: %s needs a value\n", a.c_str());
      return 2;
    }
    std::string v = argv[++i];
    if (a == "--screen") screen = v;
    if (a == "--trace") run.traceFile = v;
    if (a == "--resources") resources = v;
    if (a == "--frames") {
      char* end = nullptr;
      long long n = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 0) {
        std::fprintf(stderr, "Frnquo: --frames needs a count of timer ticks, not '%s'\n", v.c_str());
        return 2;
      }
      run.ticks = n;
    }
  }
  rest.push_back(nullptr);
  plat::ProgramStart start;
  int rc = plat::beginProgram(int(rest.size()) - 1, rest.data(), {"frnquo", "Frnquo.scr", true}, start);
  if (rc >= 0) return rc;
  if (!screen.empty()) {
    int w = 0, h = 0;
    if (std::sscanf(screen.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) {
      std::fprintf(stderr, "Frnquo: --screen needs WxH, not '%s'\n", screen.c_str());
      return plat::endProgram(2);
    }
    // The size of the screen a headless run pretends; a real one keeps its own.
    if (plat::isHeadless()) plat::setDesktopSize(w, h);
  }
  SVRsetResourceFolder(resources);
  return plat::endProgram(SVRhostMain(start.cmdLine, run));
}
