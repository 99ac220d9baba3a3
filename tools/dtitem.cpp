/*
 * Builds an item file from text, or prints the record that the game's own decoder makes of an item
 * code. Building stays in local memory until the file is written. Decoding goes through the game's
 * shared data slot and random generator, so the file must be in its slot, turned back if it is
 * stored inverted, and the seed set before the decoder is called.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fernel2/field/itm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "tools/disctool.h"
#include "tools/itemwriter.h"
#include "tools/sqasm.h"

int dtItem(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool item build SRC OUT [--invert]\n"
        "    an \"item.sq\" from text lines, '#' comments:\n"
        "      fixed CODE [KEY=V...]       a fixed item's record (code up to 0xFFF)\n"
        "      base CLASS TYPE [KEY=V...]  an equipment base of class 1-6, type 0-15\n"
        "      prefix N LEVEL [KEY=V...]   an affix, number 0-31, level 0-7 (suffix likewise)\n"
        "    keys: icon flags attack wait ench ench3 maxdur dur value element name\n"
        "    --invert stores the file inverted, as the disc does\n"
        "disctool item decode ITEMSQ CODE [--seed N]\n"
        "    the record the game decodes from the code (the seed drives the durability draw)\n");
    return 0;
  }
  // Extra arguments are let in here so that an unknown option is named in the error instead of
  // ending in the usage line.
  if (args.size() >= 3 && args[0] == "build") {
    std::vector<uint8_t> src;
    if (!dtReadFile(args[1], src)) return dtFail("cannot read " + args[1]);
    ItemSqSpec spec;
    std::string err;
    if (!ITMWparse(std::string(src.begin(), src.end()), spec, &err)) return dtFail(args[1] + ": " + err);
    std::vector<uint8_t> out = ITMWbuild(spec);
    // The option is checked after the build but before the write, so a wrong one leaves OUT
    // untouched.
    if (args.size() == 4 && args[3] == "--invert") out = SqAsm::invert(out);
    else if (args.size() != 3) return dtFail("unknown option " + args[3]);
    if (!dtWriteFile(args[2], out)) return dtFail("cannot write " + args[2]);
    return 0;
  }
  if ((args.size() == 3 || args.size() == 5) && args[0] == "decode") {
    std::vector<uint8_t> file;
    if (!dtReadFile(args[1], file)) return dtFail("cannot read " + args[1]);
    char* end = nullptr;
    unsigned long code = std::strtoul(args[2].c_str(), &end, 0);
    // Trailing text such as the z of 0x101z leaves end short of the terminator. The upper limit
    // matters where unsigned long has 64 bits, since the code is cut to 32 bits below.
    if (*end || code > 0xFFFFFFFFul) return dtFail("CODE is a 32-bit number");
    // A fixed default, so that runs without --seed start the draw from the same state.
    unsigned long seed = 1;
    if (args.size() == 5) {
      if (args[3] != "--seed") return dtFail("unknown option " + args[3]);
      seed = std::strtoul(args[4].c_str(), &end, 0);
      if (*end) return dtFail("--seed takes a number");
    }
    if (!GSQsetSlotData(ITM_DATA_SLOT, "item.sq", file.data(), uint32_t(file.size())))
      return dtFail(args[1] + " does not fit a data slot");
    // Both plain and inverted files are accepted: an inverted one is turned back in place, in the
    // slot, before the decoder reads it.
    if (GSQisInverted(ITM_DATA_SLOT)) GSQinvertSlot(ITM_DATA_SLOT, uint32_t(file.size()));
    UTLsrand(uint32_t(seed));
    ItemRecord r;
    ITMdecode(uint32_t(code), &r);
    std::printf(
        "code 0x%08X\nicon %u\nkind 0x%02X\nprefix 0x%02X\nsuffix 0x%02X\nflags 0x%02X\nattack %u\n"
        "durability %u/%u\nelement %u\nwait %u\nbyte19 %u\nenchantments %02X %02X %02X %02X\nelement copy %u\n"
        "value %u\ndescription %u\n",
        r.code, r.icon, r.kind, r.prefix, r.suffix, r.flags, r.attack, r.dur, r.maxDur, r.element, r.wait, r.b19,
        r.ench[0], r.ench[1], r.ench[2], r.ench[3], r.elementCopy, r.value, r.descEntry);
    // The record is a local that has already been printed, so the slots can go now.
    GSQfreeSlots();
    return 0;
  }
  return dtFail("usage: disctool item build SRC OUT [--invert] | decode ITEMSQ CODE [--seed N]");
}
