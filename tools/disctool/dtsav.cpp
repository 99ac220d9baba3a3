/*
 * Dumps, writes and imports save files of the 2D game. In slot and cleared saves the words of a
 * SavFile are 4096 variables followed by flag bits, 32 to a word; dump prints them as text lines
 * and readState takes the same variable and flag lines back. Writing collects the options first
 * and fills a fresh SavFile afterwards. Importing instead goes through the global gsqGame: the
 * item data is put in its slot, the variables are copied in, the random generator is seeded, and
 * then SAVimportCleared changes that state in place for printing.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/gsq.h"
#include "engine/bld.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/sav.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/savwriter.h"

namespace {

// Accepts the signed and the unsigned 32-bit range in decimal, hex or octal, so -5 becomes
// 0xFFFFFFFB. On failure *out keeps its old value.
bool number(const std::string& s, uint32_t* out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise look like a new one.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || *end || errno || v < -0x80000000LL || v > 0xFFFFFFFFLL) return false;
  *out = uint32_t(v);
  return true;
}

// An empty item, as in "1,,2", fails in number, and an empty list is refused at the end. A closing
// comma passes, since getline gives no item after it.
bool numberList(const std::string& s, std::vector<uint32_t>& out) {
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    uint32_t v;
    if (!number(item, &v)) return false;
    out.push_back(v);
  }
  return !out.empty();
}

// Lines "var[N] = V" and "flag[N]", as dump prints them.
bool readState(const std::string& path, SavFile& f, std::string* err) {
  std::vector<uint8_t> bytes;
  if (!dtReadFile(path, bytes)) return *err = "cannot read " + path, false;
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // Needs a SavFile with at least 4096 words, as the subtraction is unsigned; dtSav does not call
  // this for system saves.
  size_t vars = 4096, flags = f.words.size() - vars;
  while (std::getline(lines, line)) {
    unsigned n = 0;
    int v = 0;
    char tail = 0;
    // The last %c catches leftovers: "var[3] = 7 x" fills three fields instead of two and is
    // refused, while trailing blanks and a carriage return are skipped.
    if (std::sscanf(line.c_str(), "var[%u] = %i %c", &n, &v, &tail) == 2 && n < vars) {
      f.words[n] = uint32_t(v);
    } else if (std::sscanf(line.c_str(), "flag[%u] %c", &n, &tail) == 1 && n < flags * 32) {
      // Flag 33 lands in word 4097 as bit 1. The bit is ORed in, so a repeated flag line changes
      // nothing, whereas for a repeated variable the last line wins.
      f.words[vars + n / 32] |= 1u << (n % 32);
    } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
      return *err = path + ": '" + line + "' is neither var[N] = V nor flag[N]", false;
    }
  }
  return true;
}

// A system save is printed as plain words, zeros included; the other kinds get a header and then
// just their non-zero variables and set flags.
void dump(const SavFile& f) {
  if (f.kind == SavKind::System) {
    std::printf("kind system\n");
    for (size_t i = 0; i < f.words.size(); i++) std::printf("word[%zu] = %d\n", i, int32_t(f.words[i]));
    return;
  }
  std::printf("kind %s\ntag %s\n%s\nkey 0x%08X\ndate %u-%02u-%02u %02u:%02u\n",
              f.kind == SavKind::Slot ? "slot" : "cleared", f.tag.c_str(), f.sumOk ? "sum ok" : "sum bad", f.key,
              f.date[0], f.date[1], f.date[2], f.date[3], f.date[4]);
  for (size_t i = 0; i < 4096; i++)
    if (f.words[i]) std::printf("var[%zu] = %d\n", i, int32_t(f.words[i]));
  // Undoes the split in readState: bit 1 of word 4097 is (4097 - 4096) * 32 + 1, flag 33.
  for (size_t i = 4096; i < f.words.size(); i++)
    for (int b = 0; b < 32; b++)
      if (f.words[i] >> b & 1) std::printf("flag[%zu]\n", (i - 4096) * 32 + b);
}

}  // namespace

int dtSav(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool sav dump FILE\n"
        "    a 2D save (system.sav, a slot, a cleared save of episode 1): kind, tag, sum ok|bad,\n"
        "    key, date, then var[N] = V for every non-zero variable and flag[N] for every flag set\n"
        "disctool sav write OUT --system W0,W1,..|--slot|--cleared [--key K] [--date Y,M,D,h,m] [--vars FILE]\n"
        "    a save of the kind; --vars reads lines as dump prints them\n"
        "disctool sav import FILE --items ITEMSQ [--seed N]\n"
        "    the new start the game builds from a cleared save, printed as dump prints variables\n");
    return 0;
  }
  std::string err;
  if (args.size() == 2 && args[0] == "dump") {
    std::vector<uint8_t> file;
    SavFile f;
    if (!dtReadFile(args[1], file)) return dtFail("cannot read " + args[1]);
    if (!SAVWread(file, f, &err)) return dtFail(args[1] + ": " + err);
    dump(f);
    return 0;
  }
  if (args.size() >= 3 && args[0] == "write") {
    SavFile f;
    bool kind = false;
    std::string varsFile;
    std::vector<uint32_t> date, system;
    uint32_t key = 0;
    for (size_t i = 2; i < args.size(); i++) {
      const std::string& a = args[i];
      bool more = i + 1 < args.size();
      if (a == "--slot" || a == "--cleared") {
        // SAVWnew replaces the whole of f, so the key, date and numbers wait in locals until the
        // loop is over; that way --key may come before --slot.
        f = SAVWnew(a == "--slot" ? SavKind::Slot : SavKind::Cleared), kind = true;
      } else if (a == "--system" && more) {
        f = SAVWnew(SavKind::System), kind = true;
        // The limit matters because the copy into f.words further down does no bounds check.
        if (!numberList(args[++i], system) || system.size() > 17) return dtFail("--system takes 1 to 17 numbers");
      } else if (a == "--key" && more) {
        if (!number(args[++i], &key)) return dtFail("--key takes a number");
      } else if (a == "--date" && more) {
        if (!numberList(args[++i], date) || date.size() != 5) return dtFail("--date takes Y,M,D,h,m");
      } else if (a == "--vars" && more) {
        varsFile = args[++i];
      } else {
        return dtFail("unknown option " + a);
      }
    }
    if (!kind) return dtFail("sav write needs --system, --slot or --cleared");
    for (size_t i = 0; i < system.size(); i++) f.words[i] = system[i];
    f.key = key;
    // Without --date the list is empty and f keeps the date SAVWnew gave it; a missing --key is
    // written as 0.
    for (size_t i = 0; i < date.size(); i++) f.date[i] = date[i];
    // A system save lacks the variable and flag layout readState expects, so --vars has no effect
    // on it.
    if (!varsFile.empty() && f.kind != SavKind::System && !readState(varsFile, f, &err)) return dtFail(err);
    if (!dtWriteFile(args[1], SAVWbuild(f))) return dtFail("cannot write " + args[1]);
    return 0;
  }
  if (args.size() >= 4 && args[0] == "import") {
    std::vector<uint8_t> file, items;
    SavFile f;
    uint32_t seed = 1;
    std::string itemsPath;
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
      if (args[i] == "--items") itemsPath = args[i + 1];
      else if (args[i] == "--seed" && number(args[i + 1], &seed)) continue;
      else return dtFail("unknown option " + args[i]);
    }
    if (!dtReadFile(args[1], file)) return dtFail("cannot read " + args[1]);
    if (!SAVWread(file, f, &err)) return dtFail(args[1] + ": " + err);
    if (f.kind != SavKind::Cleared) return dtFail(args[1] + " is not a cleared save of episode 1");
    if (itemsPath.empty() || !dtReadFile(itemsPath, items)) return dtFail("import needs --items ITEMSQ, readable");
    if (!GSQsetSlotData(ITM_DATA_SLOT, "item.sq", items.data(), uint32_t(items.size())))
      return dtFail(itemsPath + " does not fit a data slot");
    // Item data may be stored inverted; it is turned back in place before the import runs.
    if (GSQisInverted(ITM_DATA_SLOT)) GSQinvertSlot(ITM_DATA_SLOT, uint32_t(items.size()));
    // A bad sum is reported but does not stop the command, so the result can still be looked at.
    if (!f.sumOk) std::printf("(the sum is bad: the game would not import it)\n");
    BLDselect(BLD_FERNEL2, BLD_SCRIPTS);
    // Clears everything first, since just the 4096 variables are copied from the save; its flag
    // words are not carried over.
    std::memset(&gsqGame, 0, sizeof gsqGame);
    for (int i = 0; i < 4096; i++) gsqGame.vars[i] = int32_t(f.words[i]);
    // Has to come before the import, so that the same --seed gives the same random numbers.
    UTLsrand(seed);
    SAVimportCleared();
    dtPrintScriptState(gsqGame.vars, 4096, 2048);
    GSQfreeSlots();
    return 0;
  }
  return dtFail("usage: disctool sav dump FILE | write OUT --system ..|--slot|--cleared | import FILE --items ITEMSQ");
}
