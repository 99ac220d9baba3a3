#pragma once
// What `disctool gsq run` adds around its run of the 3D game's scripts: the game's own
// display code started headless, pokes into the tactical records before the run, and
// after it dumps of a block, the tasks of run lists and the gauge records.
#include <string>
#include <vector>

#include "tools/disctool/disctool.h"

struct GsqRunExtras {
  struct Poke {
    std::string block;
    uint32_t offset, width, value;
  };
  std::vector<Poke> pokes;
  std::vector<std::string> dumps;
  std::vector<int> taskLists;
  bool gauges = false;
  bool windows = false;
};

// Takes the option at args[*i] (moving *i past its value) when it is one of --poke,
// --dump, --tasks, --gauges, --windows; false with *err set for a bad value, false with *err
// empty for an option that is not one of these.
bool dtGsqRunOption(const DtArgs& args, size_t* i, GsqRunExtras* x, std::string* err);
// The display, renderer and text layer as the start-up makes them (headless), the
// game's own display functions registered for the instructions; false when the
// display does not start.
bool dtGsqStartDisplay();
// The pokes, in order; false with the reason for a block that is not mapped or a place
// outside it.
bool dtGsqPoke(const GsqRunExtras& x, std::string* err);
// The input started as the game's start-up starts it (its build, every device and each
// acquired); false when there is no input.
bool dtGsqStartInput();
// Runs logic frames as the game does (with scanPads the pad records first, then every
// task, the event scripts, the tick sign turned, a period of clock); with untilQuit they
// end once a script asks to quit.
void dtGsqRunFrames(long frames, bool untilQuit = false, bool scanPads = false);
// The dumps, task lines, gauge lines and window lines.
void dtGsqReport(const GsqRunExtras& x);
