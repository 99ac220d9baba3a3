// disctool btl fixture, btl run, and tac fn scale and exp: whole battles headless.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/gsq.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "tools/discs/btlfixture.h"
#include "tools/disctool/disctool.h"

using namespace kyr::tac;

namespace {

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "0x10" gives 16. A leading minus
// is refused first because strtoull would wrap the value round instead of failing. Text left after
// the number or a value above limit also gives false, and by then v has already been written.
bool unsignedNumber(const std::string& s, uint64_t limit, uint64_t* v) {
  char* end = nullptr;
  if (s.empty() || s[0] == '-') return false;
  *v = std::strtoull(s.c_str(), &end, 0);
  return !*end && *v <= limit;
}

// At tear-down: how the battle ended and what it gave.
void endLine(ActTask* t) {
  const uint8_t* w = SPCpeek(t->ip, 4);
  // Only the low six bits of the second byte are compared, so 0x45 passes just as 0x05 does. At
  // other tasks nothing is printed.
  if (!w || (w[1] & 63) != 5) return;
  std::printf("end outcome %d exp %u gold %u booty %u %d\n", BTLoutcome(), unsigned(btlRewards.exp),
              unsigned(btlRewards.gold), unsigned(btlBootyItem), btlBootyCount);
}

}  // namespace

int dtBtlFixture(const DtArgs& args) {
  if (args.size() != 3) return dtFail("usage: disctool btl fixture SRC DIR");
  std::vector<uint8_t> src;
  if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
  std::map<std::string, std::vector<uint8_t>> files;
  std::string err;
  // The whole source is turned into files in memory first, so a bad source makes no folder.
  if (!BTLFgameFiles(std::string(src.begin(), src.end()), files, &err)) return dtFail(args[1] + ": " + err);
  const std::string& dir = args[2];
  // The results are not looked at: a folder that already exists is fine, and one that cannot be
  // made shows up when the first file in it is written.
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/seq").c_str(), 0755);
  for (const auto& [name, bytes] : files)
    if (!dtWriteFile(dir + "/" + name, bytes)) return dtFail("cannot write " + dir + "/" + name);
  return 0;
}

int dtBtlRun(const DtArgs& args) {
  const char* usage = "usage: disctool btl run DIR [--save FILE] [--seed S] [--frames N]";
  if (args.size() < 2 || args[1].rfind("--", 0) == 0) return dtFail(usage);
  const std::string& dir = args[1];
  // The command is rewritten as arguments for dtGsqRun, with endLine passed along as the tear-down
  // hook.
  DtArgs run = {"run", "--game", dir, "--trace", "--corps"};
  std::string save, frames = "20000";
  // Each option takes the next argument as its value. A repeated --save or --frames keeps the last
  // one.
  for (size_t i = 2; i < args.size(); i++) {
    if (i + 1 >= args.size()) return dtFail(usage);
    const std::string& o = args[i];
    if (o == "--save") save = args[++i];
    else if (o == "--frames") frames = args[++i];
    else if (o == "--seed") run.insert(run.end(), {"--seed", args[++i]});
    else return dtFail(usage);
  }
  struct stat st;
  // Without --save, the save file in the game folder is used if there is one.
  if (save.empty() && stat((dir + "/Kyr4_1_0.dat").c_str(), &st) == 0) save = dir + "/Kyr4_1_0.dat";
  if (!save.empty()) run.insert(run.end(), {"--save", save});
  run.insert(run.end(), {"--frames", frames});
  return dtGsqRun(run, true, endLine);
}

int dtTacBattleFn(const DtArgs& args) {
  std::vector<uint64_t> v;
  for (size_t i = 2; i < args.size(); i++) {
    uint64_t x;
    if (!unsignedNumber(args[i], UINT32_MAX, &x)) return dtFail("not a number: " + args[i]);
    v.push_back(x);
  }
  if (args[1] == "scale" && v.size() == 2) {
    // Values above 4 are folded to 5 before the cast, so 4294967295 arrives as 5 and not as a
    // negative int.
    std::printf("exp %u\n", unsigned(BTLscaleExp(int(v[0] > 4 ? 5 : v[0]), uint32_t(v[1]))));
    return 0;
  }
  if (args[1] == "exp" && v.size() == 3 && v[0] <= 0xFFFF && v[1] <= 0xFFFF) {
    std::printf("gain %u\n", unsigned(BTLexpGain(int(v[0]), int(v[1]), uint32_t(v[2]))));
    return 0;
  }
  return dtFail("usage: disctool tac fn scale S E | exp H L E");
}
