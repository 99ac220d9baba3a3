/*
 * Builds an item data file from text and queries one with the game's own item code: decoding a
 * code, naming it and rolling equipment. The queries share a path: loadItems puts the file into
 * the item data slot, the item functions read it from there, and GSQfreeSlots releases the slots
 * after the output. The random generator is seeded before a decode or a run of rolls, so equal
 * arguments give equal output. Text from the game is converted from code page 932 to UTF-8 before
 * printing.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/gsq.h"
#include "engine/bld.h"
#include "engine/mth.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/itemwriter.h"
#include "tools/writers/sqasm.h"
#include "platform/text.h"

namespace {

// Base 0 lets strtoll take decimal, 0x hexadecimal and leading-zero octal, so 010 is 8. Negative
// values down to -0x80000000 wrap to 32 bits: -1 becomes 0xFFFFFFFF. Empty text, trailing
// characters as in 12x, and values outside the range return false and leave *out alone.
bool number(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end || v < -0x80000000ll || v > 0xFFFFFFFFll) return false;
  *out = uint32_t(v);
  return true;
}

// The file into data slot 3, turned back when stored inverted; 0 or the failure's code.
int loadItems(const std::string& path) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) return dtFail("cannot read " + path);
  if (!GSQsetSlotData(ITM_DATA_SLOT, "item.sq", file.data(), uint32_t(file.size())))
    return dtFail(path + " does not fit a data slot");
  // The test looks at the data in the slot, so it has to follow the copy into it. Plain and
  // inverted files thus both work, and the functions called later see the plain form.
  if (GSQisInverted(ITM_DATA_SLOT)) GSQinvertSlot(ITM_DATA_SLOT, uint32_t(file.size()));
  return 0;
}

}  // namespace

int dtItem(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool item build SRC OUT [--invert]\n"
        "    an \"item.sq\" from text lines, '#' comments:\n"
        "      fixed CODE [KEY=V...]       a fixed item's record (code up to 0xFFF)\n"
        "      base CLASS TYPE [KEY=V...]  an equipment base of class 1-6, type 0-15\n"
        "      prefix N LEVEL [KEY=V...]   an affix, number 0-31, level 0-7 (suffix likewise)\n"
        "    keys: icon flags attack wait ench ench3 maxdur dur value element name desc\n"
        "    --invert stores the file inverted, as the disc does\n"
        "disctool item decode ITEMSQ CODE [--seed N]\n"
        "    the record the game decodes from the code (the seed drives the durability draw), its\n"
        "    sell, buy and repair prices and its description (UTF-8)\n"
        "disctool item name ITEMSQ CODE\n"
        "    the item's name as the game builds it (UTF-8)\n"
        "disctool item roll ITEMSQ stock|drop --kills K --level L [--bonus B] [--count N] [--seed S]\n"
        "    N rolls (default 1) of shop or drop equipment, one code a line, 0 for a failed roll\n");
    return 0;
  }
  if (args.size() >= 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    ItemSqSpec spec;
    std::string err;
    if (!ITMWparse(std::string(src.begin(), src.end()), spec, &err)) return dtFail(args[1] + ": " + err);
    std::vector<uint8_t> out = ITMWbuild(spec);
    // The options are checked before the write, so an unknown one leaves OUT untouched.
    if (args.size() == 4 && args[3] == "--invert") out = SqAsm::invert(out);
    else if (args.size() != 3) return dtFail("unknown option " + args[3]);
    if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if ((args.size() == 3 || args.size() == 5) && args[0] == "decode") {
    // The seed stays 1 when no --seed is given, which makes the default output repeatable.
    uint32_t code, seed = 1;
    if (!number(args[2], &code)) return dtFail("CODE is a 32-bit number");
    if (args.size() == 5) {
      if (args[3] != "--seed") return dtFail("unknown option " + args[3]);
      if (!number(args[4], &seed)) return dtFail("--seed takes a number");
    }
    if (int r = loadItems(args[1])) return r;
    // Has to come before ITMdecode, which draws the durability from this generator.
    UTLsrand(seed);
    ItemRecord r;
    ITMdecode(uint32_t(code), &r);
    std::printf(
        "code 0x%08X\nicon %u\nkind 0x%02X\nprefix 0x%02X\nsuffix 0x%02X\nflags 0x%02X\nattack %u\n"
        "durability %u/%u\nelement %u\nwait %u\nbyte19 %u\nenchantments %02X %02X %02X %02X\nelement copy %u\n"
        "value %u\ndescription %u\n",
        r.code, r.icon, r.kind, r.prefix, r.suffix, r.flags, r.attack, r.dur, r.maxDur, r.element, r.wait, r.b19,
        r.ench[0], r.ench[1], r.ench[2], r.ench[3], r.elementCopy, r.value, r.descEntry);
    // ITMdescription takes a pointer it could write through, so it gets a copy and the prices
    // below are worked out from the record as decoded.
    ItemRecord copy = r;
    char text[512] = {};
    ITMdescription(&copy, text, sizeof text);
    // The buying price is the record's value itself; selling and repair prices are calculated from
    // the record.
    std::printf("sell %u\nbuy %u\nrepair %u\ntext %s\n", ITMsellPrice(&r), unsigned(r.value), ITMrepairPrice(&r),
                plat::cp932ToUtf8(text).c_str());
    GSQfreeSlots();
    return 0;
  }
  if (args.size() == 3 && args[0] == "name") {
    uint32_t code;
    if (!number(args[2], &code)) return dtFail("CODE is a 32-bit number");
    if (int r = loadItems(args[1])) return r;
    char name[256] = {};
    // The name is built from the code alone, with no decoded record and no seed.
    ITMgeneratedName(code, name, sizeof name);
    std::printf("%s\n", plat::cp932ToUtf8(name).c_str());
    GSQfreeSlots();
    return 0;
  }
  // Another word than stock or drop falls through to the usage message.
  if (args.size() >= 3 && args[0] == "roll" && (args[2] == "stock" || args[2] == "drop")) {
    uint32_t kills = 0, level = 0, bonus = 0, count = 1, seed = 1;
    bool haveKills = false, haveLevel = false;
    // Options come in pairs of name and value. to points at the variable to fill, null for an
    // unknown name, and a repeated option overwrites the earlier value.
    for (size_t i = 3; i < args.size(); i += 2) {
      uint32_t* to = args[i] == "--kills" ? &kills : args[i] == "--level" ? &level : args[i] == "--bonus" ? &bonus
                   : args[i] == "--count" ? &count : args[i] == "--seed" ? &seed : nullptr;
      if (!to) return dtFail("unknown option " + args[i]);
      if (i + 1 >= args.size() || !number(args[i + 1], to)) return dtFail(args[i] + " takes a number");
      // Which option it was is told by comparing addresses. The flags are needed because 0 is a
      // valid number of kills or level and cannot stand for a missing one.
      haveKills |= to == &kills, haveLevel |= to == &level;
    }
    if (!haveKills || !haveLevel) return dtFail("roll needs --kills and --level");
    if (int r = loadItems(args[1])) return r;
    BLDselect(BLD_FERNEL2, BLD_MATHS);
    // The roll functions are not given kills or level as arguments, so both are put into the
    // game's variables before the first roll.
    gsqGame.vars[GV_KILLS] = int32_t(kills);
    gsqGame.vars[GV_LEVEL] = int32_t(level);
    // Seeded once before the loop and not for each roll, so the rolls continue one random sequence
    // instead of repeating the same result. --bonus is accepted with stock too, but just drop
    // rolls use it.
    UTLsrand(seed);
    for (uint32_t i = 0; i < count; i++)
      std::printf("0x%08X\n", args[2] == "stock" ? ITMrollStock() : ITMrollDrop(int32_t(bonus)));
    GSQfreeSlots();
    return 0;
  }
  return dtFail(
      "usage: disctool item build SRC OUT [--invert] | decode ITEMSQ CODE [--seed N] | name ITEMSQ CODE | "
      "roll ITEMSQ stock|drop --kills K --level L [--bonus B] [--count N] [--seed S]");
}
