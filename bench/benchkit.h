#pragma once
// What the benchmark programs share: each measures against an anchor of its own in
// the same run (a memcpy of the same bytes, zlib's inflate of the same data) and
// ends with the ratios and whether they meet their targets (each from its fastest
// repetition); the test data they use.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace benchmark {
class State;
}

namespace benchkit {

enum class Want {
  AtMostTimes,   // time at most limit times the anchor's (0: no target)
  AtLeastSpeed,  // throughput at least limit times the anchor's
};
struct Ratio {
  const char* measured;
  const char* anchor;
  Want want;
  double limit;
};

// A benchmark measured again in a child process of the same program with one more
// environment variable (for a library that reads it once a process), its time taken
// under another name.
struct ChildRun {
  const char* benchmark;  // its full name
  const char* env;        // NAME=value
  const char* as;
};

// Runs the benchmarks of the command line (then the child runs), then prints one line
// per ratio:
//   ratio <measured> <anchor> <value> <want> <limit> ok|MISSED
// Each time is processor time, or wall-clock time for benchmarks measured in real
// time (their names end in /real_time: they use more than one thread); a name with
// "#cpu" after it stands for the least processor time of its repetitions (of the whole
// process where the benchmark measures that; a benchmark may report its own in a
// counter of that name).
int runWithRatios(int argc, char** argv, const Ratio* ratios, size_t count, const ChildRun* children = nullptr,
                  size_t childCount = 0);

// Runs frame() for the benchmark's iterations on this thread while every other
// processor runs it too, over and over, each in a process of its own forked from this
// one: nothing is shared between them but the machine. The run's "#cpu" is the
// processor time per frame over all of them: what a one-thread frame costs on a
// machine with every processor busy, as a frame shared by all of them finds it (a
// shared machine may run one busy processor much faster than many). The 3D device draws on
// one thread meanwhile (in the copies no other thread lives), and as it chooses after.
void runCrowded(benchmark::State& state, const std::function<void()>& frame);

// A 640x480 picture of 8-bit pixels: gradient rows on the left half, noise on the right.
std::vector<uint8_t> picture();
// About a megabyte shaped like a script image: instruction words with operands,
// addresses and Shift-JIS texts, idioms repeated with small changes.
std::vector<uint8_t> scriptImage();

// zlib at level 6, and an inflate of the result into out (the anchor of the decoders).
std::vector<uint8_t> deflate6(const std::vector<uint8_t>& data);
bool inflateInto(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed);

}  // namespace benchkit
