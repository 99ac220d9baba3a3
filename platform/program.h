#pragma once
// The start of a program's main(): the options every program takes (see
// platform/backend.h), the platform started, the program's own Windows path and its
// argument text, and a headless run that ends by itself: --frames N closes the main
// window after N presented frames, boxes take the --answer words in order and then
// their cancelling buttons, each logged on standard error.
#include <string>

namespace plat {

// Where a program lies on the disc: "Fernel2" and "Fernel2.exe".
struct ProgramName {
  const char* discFolder;
  const char* exeName;
  bool pathOptional = false;  // the program finds its path elsewhere when none is given
};

// "<CD letter>:\<folder>\<name>" on the first mounted disc (the first CD-ROM drive
// when none was given on the command line); empty without one.
std::string discProgramPath(const std::string& folder, const std::string& name);

struct ProgramStart {
  std::string exePath;  // the program's Windows path (also moduleFileName())
  std::string cmdLine;  // the argument text, code page 932
};

// Parses argv and starts the platform. The program's path: the one it was started
// with by another of our programs, else --exe WINPATH, else the disc's path of the
// name. The argument text: --cmdline TEXT, else the remaining operands joined by
// blanks. Returns -1 when the program goes on; otherwise the exit code for main()
// after a one-line message (--help or no path: 0; a bad option or a platform that
// cannot start: 2).
int beginProgram(int argc, char** argv, const ProgramName& name, ProgramStart& out);
// Ends the platform and returns the code, for main()'s return.
int endProgram(int code);

}  // namespace plat
