/*
 * Prints the menu's title table with the install state from the registry, or writes the menu disc
 * into a folder. The table is set up first, then the install state is read, and only then are the
 * rows and the two counts printed.
 */
#include <cstdio>

#include "menu/ttl.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"
#include "tools/discs/menudisc.h"

int dtMenu(const DtArgs& args) {
  if (dtWantsHelp(args) || args.empty()) {
    std::printf(
        "disctool menu titles   the menu's title table with its install state from the prefix's\n"
        "                       registry: row, title id, flags (hex), InstPath, SavePath (- for\n"
        "                       none), tab-separated; then installed=I saves=S\n");
    return args.empty() ? 1 : 0;
  }
  if (args[0] == "disc" && args.size() == 2) {
    std::string error;
    return MENUwriteDisc(args[1], &error) ? 0 : dtFail(error);
  }
  if (args[0] != "titles" || args.size() != 1)
    return dtFail("menu: unknown command '" + args[0] + "' (try titles or disc DIR)");
  TTLinitTables();
  TTLreadInstallState();
  // Null and empty both become -, so a row keeps its five columns.
  auto field = [](const char* s) { return s && *s ? plat::cp932ToUtf8(s) : std::string("-"); };
  const TitleRecord* t = TTLtitles();
  // A row without a title ends the table before its full length.
  for (int i = 0; i < kTtlTitles && t[i].title; i++)
    std::printf("%d\t%s\t%x\t%s\t%s\n", i, field(t[i].titleId).c_str(), t[i].titleFlags, field(t[i].instPath).c_str(),
                field(t[i].savePath).c_str());
  std::printf("installed=%d saves=%d\n", TTLinstalledCount(), TTLsaveCount());
  return 0;
}
