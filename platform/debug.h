#pragma once
// The debugger output of the programs and their fatal exits.
#include <functional>
#include <string>
#include <vector>

namespace plat {

// One diagnostic line (the programs end their lines with '\n'; it is dropped here).
// Kept in a log a test can read; also written to standard error when GP25_DEBUG=1.
void debugOut(const std::string& line);
// printf-style form of debugOut.
void debugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a diagnostic that may come again and again (a script faulting every
// frame): a line the same as the one just logged is not logged again; the logged line
// counts it instead ("... (5 times)").
void debugOutCounted(const std::string& line);
void debugPrintfCounted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& debugLog();
void clearDebugLog();
// True when some logged line contains the text.
bool debugLogHas(const std::string& text);

// Ends the program with a code. Goes through one hook so that a test can catch it;
// the default hook exits the process. The hook must not return.
using ExitHook = std::function<void(int code)>;
void setExitHook(ExitHook hook);
[[noreturn]] void exitProcess(int code);

// The exception the test hook throws, so a test sees the code the program ended with.
struct ExitCalled {
  int code;
};
// Installs a hook that throws ExitCalled.
void setThrowingExitHook();

}  // namespace plat
