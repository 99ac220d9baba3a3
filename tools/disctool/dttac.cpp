/*
 * Builds, dumps and probes the tactics data of the game from the command line, calling the game's
 * own CRP, BTL and WND functions so that the printed numbers are theirs. dtTac takes the first
 * argument as the operation and handles build, save and dump itself, while member and fn have
 * functions of their own. An image passes through process-wide state: loadImage fills it, and
 * CRPmember and TACdumpImage then read it without being handed the image, so the load has to come
 * first. A failure is reported through dtFail, whose result becomes the exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cnx.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlevent.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/wndgauge.h"
#include "tools/discs/tacdump.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

namespace {

// Base 0 lets the prefix choose the radix: "40" and "0x28" both give 40, and "010" gives 8. The
// whole string has to be used up, so "12x" and an empty string are refused. *v is written even
// then, so callers look at it only after a true result.
bool number(const std::string& s, long* v) {
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && !*end;
}

// A file as stored, unpacked when it is CNX-packed.
bool readUnpacked(const std::string& path, std::vector<uint8_t>& out) {
  if (!dtReadFile(path, out)) return false;
  if (out.size() < 3 || std::memcmp(out.data(), "CNX", 3) != 0) return true;
  // The unpacked size comes from the packed data itself; a size of zero counts as failure. The
  // swap happens only after a full decode, so the caller never gets half-unpacked bytes as a
  // success.
  std::vector<uint8_t> raw(CNXgetSize(out.data(), out.size()));
  if (raw.empty() || !CNXdecode(raw.data(), raw.size(), out.data(), out.size())) return false;
  out.swap(raw);
  return true;
}

// Hands the bytes to TACloadImage as stored, without unpacking them here. On failure the message
// has already been printed, so callers just return 1.
bool loadImage(const std::string& path) {
  std::vector<uint8_t> image;
  if (!dtReadFile(path, image)) return dtFail("cannot read " + path), false;
  std::string err;
  if (!TACloadImage(image, &err)) return dtFail(path + ": " + err), false;
  return true;
}

void help() {
  std::printf(
      "disctool tac build SRC OUT.cfs   the data image \"seq_dat.cfs\" (CNX-packed) from a text source\n"
      "disctool tac save SRC OUT.dat    a slot file of the source's option, corps, squad and member lines\n"
      "disctool tac dump FILE           every record of a data image or slot file, one a line\n"
      "disctool tac member IMAGE ID [--equip SLOT=ITEM]...\n"
      "    equips in order (refusals as 'refused SLOT ITEM'), then prints the member's stats,\n"
      "    elements, flag words, granted skills and uses, and wage\n"
      "disctool tac fn wage L | grade MISSIONLEVEL [L1 L2 ...] | combine V1 V2 ...\n"
      "    | gaugestep TYPE COUNT MAX DISTANCE | blend 0xAARRGGBB WA 0xAARRGGBB WB   (the gauge bars')\n"
      "    | ratio H M | regen R MOD MAXHP | poison MAXHP | encounter BASE FIELDFLAGS ALERTNESS | number V\n"
      "    | event ID   (the battle's: speed ratio, amounts, encounter threshold, damage digits, spawn mode)\n"
      "    | scale S E | exp H L E   (the experience for S survivors; a member of level L's gain when the\n"
      "      highest defeated enemy's level is H)\n"
      "\n"
      "Source lines (one record a line, '#' comments):\n"
      "  item ID | skill KIND ID | step KIND ID K | member ID | monster ID | mission ID\n"
      "  option N V | corps | squad N      followed by field=V (comma lists for arrays,\n"
      "  field.K=V from element K, \"text\" for text fields)\n"
      "  walker N \"path\"   walker image N (0-255) of the walker image table (entry 16)\n"
      "Fields:\n");
  // Indexed by TacKind, so the order has to follow that enum, in which items take two kinds. A
  // kind added without a label would leave a null pointer here for the string concatenation below
  // to read.
  const char* labels[TAC_KINDS] = {"item 1-32", "item 0, 33-543", "skill", "step", "member", "monster", "mission",
                                   "corps", "squad"};
  for (int k = 0; k < TAC_KINDS; k++) {
    std::string line = std::string("  ") + labels[k] + ":";
    // The field list is taken from the TACfields tables rather than written out, so the help
    // follows any change to them. Arrays show their length, as in name[3].
    for (const TacField& f : TACfields(TacKind(k))) {
      line += std::string(" ") + f.name;
      if (f.count > 1) line += "[" + std::to_string(f.count) + "]";
    }
    std::printf("%s\n", line.c_str());
  }
}

int member(const DtArgs& args) {
  long id;
  if (args.size() < 3 || !number(args[2], &id)) return dtFail("usage: disctool tac member IMAGE ID [--equip SLOT=ITEM]...");
  if (!loadImage(args[1])) return 1;
  Member* m = CRPmember(int(id));
  if (!m) return dtFail("no member " + args[2] + " in " + args[1]);
  // Options come in pairs, hence the step of two. A missing value leaves eq at npos, which ends
  // the condition below before args[i + 1] is touched again. Pairs are applied as they are read,
  // so a malformed later pair stops the command after earlier ones have taken effect.
  for (size_t i = 3; i < args.size(); i += 2) {
    long slot, item;
    size_t eq = i + 1 < args.size() ? args[i + 1].find('=') : std::string::npos;
    if (args[i] != "--equip" || eq == std::string::npos || !number(args[i + 1].substr(0, eq), &slot) ||
        !number(args[i + 1].substr(eq + 1), &item))
      return dtFail("usage: --equip SLOT=ITEM");
    // CRPequip answers with the slot on success; any other result is printed as a refusal. The
    // loop goes on and the exit code stays 0, because a refusal is a result to show and not an
    // error of the tool.
    if (CRPequip(m, int(item), int(slot)) != slot) std::printf("refused %ld %ld\n", slot, item);
  }
  std::printf("stats");
  // Stat 8 is the one shown as signed 16-bit: a stored 0xFFF6 prints as -10, while the other stats
  // print as they are stored.
  for (int i = 0; i < CRP_STATS; i++) std::printf(" %d", i == 8 ? int(int16_t(m->stats[i])) : int(m->stats[i]));
  std::printf("\nelements");
  for (int e = 0; e < CRP_ELEMENTS; e++) std::printf(" %d", m->elements[e]);
  std::printf("\nflags attack 0x%X slayer 0x%X pinch 0x%X ability 0x%X field 0x%X flags2 0x%X\n",
              unsigned(m->attackBits), unsigned(m->slayerBits), unsigned(m->pinchBits), unsigned(m->abilityBits),
              unsigned(m->fieldFlags), unsigned(m->flags2));
  // The granted skills are read from entries 6 to 9, and uses has the matching count at the same
  // index.
  std::printf("skills %u %u %u %u uses %u %u %u %u\n", unsigned(m->skills[6]), unsigned(m->skills[7]),
              unsigned(m->skills[8]), unsigned(m->skills[9]), m->uses[6], m->uses[7], m->uses[8], m->uses[9]);
  std::printf("wage %d\n", CRPwage(m->level));
  return 0;
}

// The gauge bars' functions: floats for the blend weights, numbers for the rest.
int gaugeFn(const DtArgs& args) {
  const std::string& f = args[1];
  // The size of 6 counts "fn" and the function name as well as the four operands, which therefore
  // start at args[2].
  if (f == "gaugestep" && args.size() == 6) {
    long v[4];
    for (int i = 0; i < 4; i++)
      if (!number(args[2 + size_t(i)], &v[i])) return dtFail("not a number: " + args[2 + size_t(i)]);
    std::printf("step %d\n", int(WNDgaugeStep(int(v[0]), int(v[1]), int32_t(v[2]), int32_t(v[3]))));
    return 0;
  }
  if (f == "blend" && args.size() == 6) {
    long a, b;
    char* end = nullptr;
    float wa = std::strtof(args[3].c_str(), &end);
    // The first weight's end pointer has to be tested here, since the next strtof overwrites it.
    // The second weight is tested on its own afterwards.
    bool ok = number(args[2], &a) && number(args[4], &b) && !*end;
    float wb = std::strtof(args[5].c_str(), &end);
    if (!ok || *end) return dtFail("usage: disctool tac fn blend 0xAARRGGBB WA 0xAARRGGBB WB");
    std::printf("0x%08X\n", unsigned(WNDblendColor(uint32_t(a), wa, uint32_t(b), wb)));
    return 0;
  }
  return dtFail("usage: disctool tac fn gaugestep TYPE COUNT MAX DISTANCE | blend 0xAARRGGBB WA 0xAARRGGBB WB");
}

int fn(const DtArgs& args) {
  // These names leave before the integer parsing below, which would turn down a fractional weight
  // such as 1.25.
  if (args.size() > 1 && (args[1] == "gaugestep" || args[1] == "blend")) return gaugeFn(args);
  if (args.size() > 1 && (args[1] == "scale" || args[1] == "exp")) return dtTacBattleFn(args);
  std::vector<int> v;
  // Operands are converted before the function name is looked at, so a bad operand is reported as
  // "not a number" even when the name is unknown too.
  for (size_t i = 2; i < args.size(); i++) {
    long x;
    if (!number(args[i], &x)) return dtFail("not a number: " + args[i]);
    v.push_back(int(x));
  }
  const std::string& f = args.size() > 1 ? args[1] : "";
  if (f == "wage" && v.size() == 1) {
    std::printf("wage %d\n", CRPwage(v[0]));
  } else if (f == "grade" && !v.empty() && v.size() <= 5) {
    int fs, gs;
    // v[0] is the mission level and the rest are the members' levels, at most four. With the
    // mission level alone the count passed is 0, so the pointer just past v[0] stands for an empty
    // list.
    int grade = CRPgrade(v[0], v.data() + 1, int(v.size()) - 1, &fs, &gs);
    std::printf("grade %d f %d g %d\n", grade, fs, gs);
  } else if (f == "combine") {
    std::printf("combine %d\n", CRPcombine(v.data(), int(v.size())));
  } else if (f == "ratio" && v.size() == 2) {
    std::printf("ratio %d\n", BTLratio(uint32_t(v[0]), uint32_t(v[1])));
  } else if (f == "regen" && v.size() == 3) {
    std::printf("amount %u\n", unsigned(BTLregenAmount(v[0], v[1], uint32_t(v[2]))));
  } else if (f == "poison" && v.size() == 1) {
    std::printf("amount %u\n", unsigned(BTLpoisonAmount(uint32_t(v[0]))));
  } else if (f == "encounter" && v.size() == 3) {
    std::printf("threshold %u\n", unsigned(BTLencounterThreshold(v[0], v[1], v[2])));
  } else if (f == "number" && v.size() == 1) {
    int d = BTLnumberDigits(v[0]);
    // Each digit is 7.5 wide, kept in integers by multiplying first: 4 digits give 60 / 2 = 30,
    // and 3 give 45 / 2 = 22, rounded down.
    std::printf("digits %d width %d\n", d, d * 15 / 2);
  } else if (f == "event" && v.size() == 1) {
    std::printf("%s\n", BTLspawnModeName(BTLspawnMode(v[0])));
  } else {
    return dtFail(
        "usage: disctool tac fn wage L | grade MISSIONLEVEL [L1 L2 ...] | combine V1 V2 ... | ratio H M | regen R "
        "MOD MAXHP | poison MAXHP | encounter BASE FIELDFLAGS ALERTNESS | number V | event ID | scale S E "
        "| exp H L E");
  }
  return 0;
}

}  // namespace

int dtTac(const DtArgs& args) {
  if (dtWantsHelp(args)) return help(), 0;
  const std::string& op = args.empty() ? "" : args[0];
  if ((op == "build" || op == "save") && args.size() == 3) {
    std::vector<uint8_t> src, out;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    std::string err;
    bool ok = op == "build" ? TACbuildImage(std::string(src.begin(), src.end()), out, &err)
                            : TACbuildSlot(std::string(src.begin(), src.end()), out, &err);
    if (!ok) return dtFail(args[1] + ": " + err);
    // Only the data image is packed; a slot file is written exactly as TACbuildSlot made it.
    // Packing comes after the error check, so a failed build never reaches the writer.
    if (op == "build") out = CNXencode(out.data(), out.size());
    if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if (op == "dump" && args.size() == 2) {
    std::vector<uint8_t> file;
    if (!readUnpacked(args[1], file)) return dtFail("cannot read " + args[1]);
    std::vector<std::string> lines;
    // The unpacked bytes tell an image from a slot file by their first three characters. For an
    // image they serve only this test: loadImage reads the path again and TACdumpImage prints the
    // loaded state. A slot file is dumped straight from these bytes.
    if (file.size() >= 3 && (!std::memcmp(file.data(), "RSQ", 3) || !std::memcmp(file.data(), "FSQ", 3))) {
      if (!loadImage(args[1])) return 1;
      lines = TACdumpImage();
    } else {
      std::string err;
      if (!TACdumpSlot(file, lines, &err)) return dtFail(args[1] + ": " + err);
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    return 0;
  }
  if (op == "member") return member(args);
  if (op == "fn") return fn(args);
  return dtFail("usage: disctool tac build|save|dump|member|fn ... (disctool tac --help)");
}
