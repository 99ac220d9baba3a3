#pragma once
// Other programs: start one with a working folder and an argument text and wait for
// it to end; and the close message a fatal exit sends to the program's main window.
#include <functional>
#include <string>

namespace plat {

// Starts the program of a Windows path in a Windows working folder (empty: the
// current one) and returns its process id, or -1 when it cannot be started. The
// program gets the argument text as its one argument (none when it is empty), as a
// Windows program finds it after its own name on the command line; it is started
// from an argument vector, never through a shell, and inherits the prefix and discs.
// The disc's own programs (Fernel2.exe, Kyr4_1.exe, GPmenu.exe, gpuninst.exe,
// Frnquo.scr, in any case and from any folder) run our built program of that name
// from programsDir(); any other path must be a host executable inside its drive.
// A path ending in ".bat" runs in our batch runner gpbat (platform/batch.h), detached,
// given the batch file's full path.
// The stand-in browser a new registry names opens the page of its argument (a
// Windows path, quotes allowed) with the host's xdg-open; headless, its start is only
// logged. With --launches record every start is one line on standard error ("start",
// the path, the argument text, the working folder, tab-separated) and nothing runs;
// waiting on such a start gives 0 at once.
constexpr const char* kStandInBrowser = "C:\\WINDOWS\\BROWSER.EXE";
// A start that fails is told on standard error and kept for lastStartError().
int startProgram(const std::string& winPath, const std::string& argText, const std::string& winWorkDir);
// What the last failed start could not start and why ("C:\\X.exe: the file is not
// there"); empty after a start that worked.
const std::string& lastStartError();
// The same told in Japanese or in English, for a box in the user's language.
std::string lastStartError(bool japanese);
// The host executable a Windows program path runs ("" when none).
std::string programExecutable(const std::string& winPath);
// Waits without a time limit for a started program; its exit code, -1 when it did
// not end normally or was not ours. When SIGINT or SIGTERM asks this program to end
// meanwhile (platform/quitsignal.h), the started program gets the same signal and
// ends with it: killed when it is still there half a second later.
int waitProgram(int pid);

// The program's main window receives WM_CLOSE with this code as its first parameter
// (the window module installs the hook; without one nothing is sent).
using MainWindowCloser = std::function<void(int code)>;
void setMainWindowCloser(MainWindowCloser closer);
void closeMainWindow(int code);

}  // namespace plat
