#pragma once
// Start-up of the platform layer: which backend runs (headless for tests and
// scripted runs, SDL2 for people), the prefix folder that holds the registry and the
// drive map, and the options every program and tool takes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

enum class Backend { Headless, Sdl };

struct Options {
  bool headless = false;            // --headless, or GP25_BACKEND=headless
  std::string prefix;               // --prefix DIR, else GP25_PREFIX, else the data folder
  std::vector<std::string> discs;   // --disc DIR (repeatable): mounted as CD-ROM letters
  std::string inputFile;            // --input FILE: the headless input track
  std::string framesOut;            // --frames-out DIR: every presented frame as a PNG
  // The programs' own options (platform/program.h); tools leave them in args.
  int64_t frames = -1;              // --frames N: the run ends after N presented frames
  std::vector<int> answers;         // --answer WORD (repeatable): the next boxes' answers
  std::vector<std::string> dialogs;  // --dialog "ID ACTION" (repeatable): the next dialogs' answers
  bool windowed = false;            // --windowed: never full screen
  std::string exe;                  // --exe WINPATH: the program's own Windows path
  bool hasCmdline = false;          // --cmdline TEXT: the argument text, else the operands
  std::string cmdline;
  bool help = false;                // --help
  bool launchesRecord = false;      // --launches record: program starts are logged, not run
  bool hasClockStart = false;       // --clock-start MS: the headless clock's first reading
  uint32_t clockStart = 0;
  std::string stateOut;             // --state-out FILE: a program's state at the end of the run
  std::vector<std::pair<char, uint64_t>> diskFree;  // --disk-free LETTER:KB: a drive's free space, headless
  bool noMovies = false;            // --no-movies: no movie player can be made
  bool dxNeeded = false;            // --dx-needed: the DirectX query reports that set-up is needed, headless
  int dxResult = 0;                 // --dx-result N: the DirectX set-up's result, headless
  std::vector<std::string> args;    // what is left of the command line, in order
};

// Takes the platform options out of argv (argv[0] excluded); the rest stays in args.
// Returns false with a message in *error on a malformed option.
bool parseOptions(int argc, char** argv, Options& out, std::string* error);

// Starts the layer: chooses the backend, creates the prefix and loads the drive map
// and registry. Returns false with a message when the prefix cannot be made.
bool init(const Options& opts, std::string* error);
void shutdown();

Backend backend();
bool isHeadless();
const Options& options();
const std::string& prefixDir();

// The real backend's event pump; returns false once the user asked to quit. It also
// runs the pump hooks: work that devices hand back to the program's thread.
bool pumpEvents();
void addPumpHook(void (*hook)());

// The host path of the running program's executable and the folder of our built
// programs (where the other programs of the disc are found).
std::string selfExecutable();
std::string programsDir();

}  // namespace plat
