/*
 * Writes the sample disc into the folder given as the one argument, leaving all the work to
 * SDwriteDisc.
 */
#include <cstdio>

#include "tools/disctool/disctool.h"
#include "tools/discs/sampledisc.h"

int dtDisc(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool disc DIR   the sample disc of the whole system: the menu (gpmenu, its pages, music,\n"
        "                    movies and HTML pages, the installer's files) and the games' folders\n"
        "                    Fernel2 and Kyr4_1; run it with GPmenu --disc DIR\n");
    return 0;
  }
  if (args.size() != 1) return dtFail("usage: disctool disc DIR");
  std::string err;
  // The writer's own message is printed on failure, and dtFail turns it into exit code 1.
  return SDwriteDisc(args[0], &err) ? 0 : dtFail(err);
}
