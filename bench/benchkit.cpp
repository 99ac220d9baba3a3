#include "bench/benchkit.h"

#include "platform/d3draster.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace benchkit {

namespace {
// Keeps each benchmark's time per iteration while the console shows the runs.
class Recorder : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // The fastest repetition in processor time: the machine is shared, and others
    // only ever slow a run.
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      // Those timed by the clock on the wall, or by their own (manual) count of it.
      auto endsWith = [&](const char* tail) {
        const std::string& s = r.benchmark_name();
        const size_t k = std::strlen(tail);
        return s.size() > k && s.compare(s.size() - k, k, tail) == 0;
      };
      const bool wall = endsWith("/real_time") || endsWith("/manual_time");
      double t = (wall ? r.real_accumulated_time : r.cpu_accumulated_time) / double(r.iterations);
      auto it = seconds.find(r.benchmark_name());
      if (it == seconds.end() || t < it->second) seconds[r.benchmark_name()] = t;
      // Beside it the least processor time of a repetition (of the whole process for
      // those that measure it), for ratios of the work the threads did: a machine
      // busy with others only ever adds to it, as to the time.
      auto own = r.counters.find("#cpu");
      const double cpu = own != r.counters.end() ? double(own->second) : r.cpu_accumulated_time / double(r.iterations);
      auto c = seconds.find(r.benchmark_name() + "#cpu");
      if (c == seconds.end() || cpu < c->second) seconds[r.benchmark_name() + "#cpu"] = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

uint32_t next(uint32_t& x) {
  x = x * 1103515245 + 12345;
  return x >> 8;
}
}  // namespace

// Marks a child run's output: its fastest times, one a line.
constexpr const char* kChildEnv = "GP25_BENCH_CHILD";

// Runs one benchmark in a child process with the parent's other arguments; its time
// and its processor time (0 where it gave none).
std::pair<double, double> childTimes(const ChildRun& c, int argc, char** argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {0, 0};
  self[n] = 0;
  std::string cmd = std::string("env ") + kChildEnv + "=1 " + c.env + " '" + self + "'";
  for (int i = 1; i < argc; i++)
    if (std::strncmp(argv[i], "--benchmark_filter", 18) != 0) cmd += std::string(" '") + argv[i] + "'";
  cmd += std::string(" '--benchmark_filter=^") + c.benchmark + "$' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {0, 0};
  char line[512];
  const std::string cpuName = std::string(c.benchmark) + "#cpu";
  double t = 0, cpu = 0;
  while (std::fgets(line, sizeof line, p)) {
    char name[256];
    double s;
    if (std::sscanf(line, "seconds %255s %lf", name, &s) == 2) {
      if (name == std::string(c.benchmark)) t = s;
      else if (name == cpuName) cpu = s;
    } else {
      std::fputs(line, stdout);
    }
  }
  pclose(p);
  return {t, cpu};
}

int runWithRatios(int argc, char** argv, const Ratio* ratios, size_t count, const ChildRun* children,
                  size_t childCount) {
  std::vector<char*> args(argv, argv + argc);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  benchmark::Shutdown();
  if (std::getenv(kChildEnv)) {
    for (const auto& [name, t] : rec.seconds)
      std::printf("seconds %s %.9g\n", name.c_str(), t);
    return 0;
  }
  for (size_t i = 0; i < childCount; i++) {
    std::fflush(stdout);
    auto [t, cpu] = childTimes(children[i], int(args.size()), args.data());
    if (t > 0) rec.seconds[children[i].as] = t;
    if (cpu > 0) rec.seconds[std::string(children[i].as) + "#cpu"] = cpu;
  }
  for (size_t i = 0; i < count; i++) {
    const Ratio& r = ratios[i];
    auto m = rec.seconds.find(r.measured), a = rec.seconds.find(r.anchor);
    if (m == rec.seconds.end() || a == rec.seconds.end() || m->second <= 0) continue;
    bool speed = r.want == Want::AtLeastSpeed;
    double value = speed ? a->second / m->second : m->second / a->second;
    bool ok = r.limit == 0 || (speed ? value >= r.limit : value <= r.limit);
    std::printf("ratio %s %s %.2f %s %.2f %s\n", r.measured, r.anchor, value, speed ? "speed>=" : "time<=", r.limit,
                r.limit == 0 ? "-" : ok ? "ok" : "MISSED");
  }
  return 0;
}

namespace {
int64_t processCpuNs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
// What the crowd's processes have drawn, in memory they share with the benchmark's.
struct Tally {
  std::atomic<int64_t> frames{0}, cpuNs{0};
  std::atomic<bool> stop{false};
};
}  // namespace

void runCrowded(benchmark::State& state, const std::function<void()>& frame) {
  const int others = int(std::max(1u, std::thread::hardware_concurrency())) - 1;
  void* shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    state.SkipWithError("no memory to share with the crowd");
    return;
  }
  Tally* tally = new (shared) Tally;
  // One raster thread: in the copies no worker thread lives. A frame before the copies
  // are made, so that they and this one start warm.
  plat::d3dSetRasterThreads(1);
  frame();
  const pid_t parent = getpid();
  std::fflush(nullptr);  // nothing buffered is written twice
  std::vector<pid_t> crowd;
  for (int k = 0; k < others; k++) {
    pid_t p = fork();
    if (p == 0) {
      // Only this thread lives on in the copy: it draws, counts, and leaves without
      // running anything of the benchmark's at exit (nor outlives it).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      while (!tally->stop.load()) {
        const int64_t began = processCpuNs();
        frame();
        tally->cpuNs.fetch_add(processCpuNs() - began);
        tally->frames.fetch_add(1);
      }
      _exit(0);
    }
    if (p > 0) crowd.push_back(p);
  }
  // Until each has drawn a frame or two (or a second has passed).
  for (int waited = 0; tally->frames.load() < 2 * int64_t(crowd.size()) && waited < 1000; waited++) usleep(1000);
  const int64_t frames0 = tally->frames.load(), cpu0 = tally->cpuNs.load(), own0 = processCpuNs();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    frames++;
  }
  const int64_t own = processCpuNs() - own0;
  const int64_t theirFrames = tally->frames.load() - frames0, theirCpu = tally->cpuNs.load() - cpu0;
  tally->stop.store(true);
  for (pid_t p : crowd) waitpid(p, nullptr, 0);
  tally->~Tally();
  munmap(shared, sizeof(Tally));
  plat::d3dSetRasterThreads(0);
  if (frames + theirFrames > 0) state.counters["#cpu"] = double(own + theirCpu) * 1e-9 / double(frames + theirFrames);
}

std::vector<uint8_t> picture() {
  std::vector<uint8_t> image(640 * 480);
  uint32_t x = 1;
  for (size_t i = 0; i < image.size(); i++) {
    uint32_t r = next(x);
    image[i] = (i % 640 < 320) ? uint8_t(i / 640) : uint8_t(r >> 20);
  }
  return image;
}

std::vector<uint8_t> scriptImage() {
  std::vector<uint8_t> out;
  uint32_t x = 5;
  auto word = [&](uint32_t v) {
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(v >> (8 * k)));
  };
  // A few dozen texts of the kind the scripts show, in Shift-JIS.
  static const char* const texts[] = {"\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4", "\x8f\x8a\x8e\x9d\x8b\xe0",
                                      "\x83\x51\x81\x5b\x83\x80\x83\x49\x81\x5b\x83\x6f\x81\x5b",
                                      "\x95\x90\x8a\xed\x82\xf0\x91\x95\x94\xf5\x82\xb5\x82\xbd",
                                      "\x82\xe6\x82\xa4\x82\xb1\x82\xbb\x81\x49"};
  // A routine works on a handful of variables and nearby addresses, and calls a few
  // others; the next routine has its own.
  uint32_t address = 0x10000;
  uint32_t vars[8], targets[4];
  int left = 0;
  while (out.size() < (1u << 20)) {
    if (left-- <= 0) {
      left = 20 + int(next(x) % 60);
      for (auto& v : vars) v = 0x80000000u | next(x) % 2048;
      for (auto& t : targets) t = 0x10000 + (next(x) % 65536) * 4;
    }
    uint32_t pick = next(x) % 100;
    if (pick < 8 && out.size() > 256) {
      // An idiom seen before, its operands a little changed.
      size_t len = 16 + next(x) % 96, from = out.size() - 64 - next(x) % std::min<size_t>(out.size() - 64, 60000);
      from &= ~size_t(3);
      len = std::min(len, out.size() - from);
      for (size_t k = 0; k < len; k++) out.push_back(out[from + k]);
      if (next(x) % 2) out[out.size() - 4] = uint8_t(next(x));
    } else if (pick < 12) {
      const char* t = texts[next(x) % 5];
      word(0x0030 | (uint32_t(std::strlen(t)) << 16));
      out.insert(out.end(), t, t + std::strlen(t));
      while (out.size() % 4) out.push_back(0);
    } else {
      uint32_t op = next(x) % 40;
      word(op | (next(x) % 4) << 8);
      int operands = int(op % 4);
      for (int k = 0; k < operands; k++) {
        uint32_t kind = next(x) % 3;
        if (kind == 0) word(next(x) % 16);
        else if (kind == 1) word(targets[next(x) % 4]);
        else word(vars[next(x) % 8]);
      }
      address += 4 * (1 + operands);
    }
  }
  out.resize(1u << 20);
  return out;
}

std::vector<uint8_t> deflate6(const std::vector<uint8_t>& data) {
  uLongf n = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, data.data(), uLong(data.size()), 6);
  out.resize(n);
  return out;
}

bool inflateInto(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed) {
  uLongf n = uLongf(out.size());
  return uncompress(out.data(), &n, packed.data(), uLong(packed.size())) == Z_OK && n == out.size();
}

}  // namespace benchkit
