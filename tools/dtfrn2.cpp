/*
 * Turns the arguments of disctool frn2 into options for FRN2writeDisc and its result into an exit
 * status, with an unknown argument refused before anything is written.
 */
#include <cstdio>

#include "tools/disctool.h"
#include "tools/frn2disc.h"

int dtFrn2(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf("disctool frn2 disc DIR [--no-version]   (a small disc for Fernel2: Fernel2\\frn2nd.fld, dat\\...)\n");
    return 0;
  }
  if (args.size() < 2 || args[0] != "disc") return dtFail("usage: disctool frn2 disc DIR [--no-version]");
  Frn2DiscOptions o;
  for (size_t i = 2; i < args.size(); i++) {
    if (args[i] == "--no-version") o.version = false;
    else return dtFail("unknown argument " + args[i]);
  }
  std::string err;
  if (!FRN2writeDisc(args[1], o, &err)) return dtFail(err);
  return 0;
}
