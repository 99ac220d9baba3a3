/*
 * Writes the sample game into a folder through FRN2writeSampleGame, with the option of leaving it
 * without its version file. The arguments are checked in full before anything is written, so a
 * mistyped option leaves the disk alone.
 */
#include <cstdio>
#include <filesystem>

#include "tools/disctool/disctool.h"
#include "tools/discs/frn2sample.h"

int dtFrn2(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool frn2 disc DIR [--no-version]\n"
        "  writes the sample game of Fernel2 below DIR (its folder Fernel2: the archive, wave\n"
        "  bank, music, title, a village map bigger than the screen with a villager who talks,\n"
        "  a merchant who trades, a chest, pumpkins to pick up and three kinds of enemy);\n"
        "  --no-version leaves out dat\\version.dat, without which the game stops at its start.\n");
    return 0;
  }
  if (args.size() < 2 || args[0] != "disc") return dtFail("usage: disctool frn2 disc DIR [--no-version]");
  bool version = true;
  for (size_t i = 2; i < args.size(); i++) {
    if (args[i] == "--no-version") version = false;
    else return dtFail("unknown argument " + args[i]);
  }
  std::string err;
  if (!FRN2writeSampleGame(args[1], &err)) return dtFail(err);
  std::error_code ec;
  // The game is written whole and the version file taken away afterwards, so the writer needs no
  // switch for it. The error_code overload keeps remove from throwing.
  if (!version) std::filesystem::remove(args[1] + "/Fernel2/dat/version.dat", ec);
  return 0;
}
