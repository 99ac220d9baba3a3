/*
 * Prints a folder tree or the contents of a shortcut as plain text, addressed by Windows paths on
 * the platform layer's drives. Arguments are turned from UTF-8 into code page 932 for the file
 * calls, and names are turned back for printing.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/shlink.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"

namespace {

// Every entry under a folder, depth first in listing order; links are not followed.
bool walk(const std::string& folder, const std::string& rel) {
  std::vector<plat::FindData> found;
  // Only the caller for the top folder looks at this result; a subfolder that cannot be listed
  // just adds no lines.
  if (!plat::findFiles(folder + "\\*.*", found)) return false;
  for (const plat::FindData& f : found) {
    std::string path = rel.empty() ? f.name : rel + "\\" + f.name;
    bool dir = (f.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::printf("%s\t%s%s\n", plat::cp932ToUtf8(path).c_str(), dir ? "dir" : std::to_string(f.size).c_str(),
                (f.attributes & plat::FILE_ATTRIBUTE_READONLY) ? "\tro" : "");
    // Each folder entry is entered, so the walk relies on findFiles leaving out "." and "..".
    if (dir) walk(folder + "\\" + f.name, path);
  }
  return true;
}

}  // namespace

int dtFs(const DtArgs& args) {
  if (dtWantsHelp(args) || args.empty()) {
    std::printf(
        "disctool fs tree WINPATH   every file and folder under the folder, sorted, one a line:\n"
        "                           relative path, dir or the size, ro when read-only (tab-separated)\n");
    // Without arguments the same text is printed, but the exit code is 1, as for wrong usage.
    return args.empty() ? 1 : 0;
  }
  if (args[0] != "tree" || args.size() != 2) return dtFail("fs: unknown command '" + args[0] + "' (try tree WINPATH)");
  // Trailing backslashes go, as walk adds its own: "C:\T\" becomes "C:\T". Stopping at three
  // characters keeps a drive root such as "C:\" whole.
  std::string folder = plat::utf8ToCp932(args[1]);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  if (!walk(folder, "")) return dtFail("fs tree: cannot list " + args[1]);
  return 0;
}

int dtLnk(const DtArgs& args) {
  if (dtWantsHelp(args) || args.empty()) {
    std::printf("disctool lnk show WINPATH   a shortcut's target, description and working folder, one a line\n");
    return args.empty() ? 1 : 0;
  }
  if (args[0] != "show" || args.size() != 2) return dtFail("lnk: unknown command '" + args[0] + "' (try show WINPATH)");
  plat::ShellLink l;
  if (!plat::loadShellLink(plat::utf8ToCp932(args[1]), l)) return dtFail("lnk show: " + args[1] + " is no shortcut");
  std::printf("%s\n%s\n%s\n", plat::cp932ToUtf8(l.target).c_str(), plat::cp932ToUtf8(l.description).c_str(),
              plat::cp932ToUtf8(l.workDir).c_str());
  return 0;
}
