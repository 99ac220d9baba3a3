#pragma once
// Shell links (the Start menu's ".lnk" files) as XDG desktop entries in UTF-8: the
// name and description, the host command that starts the program as startProgram
// would, the host working folder, and the Windows target and working folder, which
// are read back from them.
#include <string>

namespace plat {

struct ShellLink {
  std::string target;       // Windows path of the program, code page 932
  std::string description;
  std::string workDir;      // Windows path
};

// Writes the link file (a Windows path, replacing an old one); false when it cannot
// be written or would lie outside the prefix folder.
bool saveShellLink(const std::string& linkPath, const ShellLink& link);
// Reads the three fields back; false when the file is missing or no link of ours.
bool loadShellLink(const std::string& linkPath, ShellLink& out);

}  // namespace plat
