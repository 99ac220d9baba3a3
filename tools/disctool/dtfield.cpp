/*
 * Runs the field subcommands of disctool. Help is answered first, then the first argument picks
 * the work: effect, hit and reward go with the whole argument list to functions of their own,
 * while disc is handled here. For disc, the options fill a FieldDiscOptions, with source files
 * read in as text, and FIELDwriteDisc gets it together with the target directory once every option
 * has parsed. A bad argument or an unreadable file therefore ends the command through dtFail
 * before anything is written.
 */
#include <cstdio>
#include <cstdlib>

#include "tools/disctool/disctool.h"
#include "tools/discs/fielddisc.h"

// disctool field disc: a small disc on which Fernel2 reaches the field.
int dtField(const DtArgs& args) {
  static const char* kUsage =
      "usage: disctool field disc DIR [--script SRC] [--map SRC] [--items SRC] [--enemy CODE [--enemy-at X,Y[,ARG]]]";
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool field disc DIR [--script SRC] [--map SRC] [--items SRC] [--enemy CODE [--enemy-at X,Y[,ARG]]]\n"
        "  writes a small disc for Fernel2 that reaches the field: the start-up files of\n"
        "  'disctool frn2 disc' and stand-in sheets for every sheet the field set-ups load\n"
        "  (the player's with 124 cels), seq\\item.sq, seq\\enemy.sq, a tileset, a 40 x 30 map\n"
        "  and seq\\initload.sq, which loads the map, places the player and makes the camera\n"
        "  follow it. --script takes initload.sq's source ('disctool sq asm' form; its label 1\n"
        "  starts), --map the map's height layer ('disctool map build' form; the tiles follow\n"
        "  its heights), --items the item list ('disctool item build' form). --enemy puts an\n"
        "  enemy on the field: the built-in script fills spawn slot 0 with CODE (0x0000 a Hopper,\n"
        "  0x0200 a Thumper) and the sheet 'enemy' and spawns it at tile X,Y (default 8,15, three\n"
        "  tiles right of the player) with the argument ARG (default 0); seq\\enemy.sq gives\n"
        "  every code 10 HP, attack 8, defence 4, 5 gold and 3 experience.\n"
        "disctool field effect NAME [--arg V]... [--pos X,Y,Z] [--vel X,Y,Z] [--frames N] [--level L] [--seed S]\n"
        "  on a flat map of that disc with a player, makes the effect NAME (its create\n"
        "  function, e.g. EFFdebris) with the arguments in order, places it (pixels; default the\n"
        "  player's place) and runs N logic frames (default 60) at effects level L (default 2)\n"
        "  with random seed S; after each frame one line per actor of list 5: frame, record,\n"
        "  chr, pos, vel, scale, blend, blend colour, flags and the sound ids of the frame.\n"
        "disctool field hit --power P --bits B [--extra E] [--facing F] [--guard] [--var N=V]...\n"
        "    [--record J=CODE]... [--items ITEMSQ] [--seed S]\n"
        "  decodes the codes into item records, sets the variables, lets the player guard when\n"
        "  asked and delivers one blow to it; prints HP and the equipment slots, their records'\n"
        "  durabilities, the extra word, stun, invulnerability, knock-back and vz.\n"
        "disctool field reward --exp E --gold G --rate R [--var N=V]... [--seed S]\n"
        "  rewards the kill of an enemy with those statistics; prints the variables that\n"
        "  changed and each drop (code, amount, position).\n");
    return 0;
  }
  if (!args.empty() && args[0] == "effect") return dtFieldEffect(args);
  if (!args.empty() && args[0] == "hit") return dtFieldHit(args);
  if (!args.empty() && args[0] == "reward") return dtFieldReward(args);
  if (args.size() < 2 || args[0] != "disc") return dtFail(kUsage);
  FieldDiscOptions o;
  // Options come in pairs from index 2, a name and its value, so each pass steps over both. Every
  // branch checks that i + 1 exists before it reads the value.
  for (size_t i = 2; i < args.size(); i += 2) {
    if (args[i] == "--enemy" || args[i] == "--enemy-at") {
      if (i + 1 >= args.size()) return dtFail(args[i] + " needs a value");
      const char* v = args[i + 1].c_str();
      char* end = nullptr;
      if (args[i] == "--enemy") {
        long code = std::strtol(v, &end, 0);
        // Base 0 accepts 0x0200 as well as 512; text left after the number or a value that does
        // not fit 16 bits is refused.
        if (*end || code < 0 || code > 0xFFFF) return dtFail("bad enemy code " + args[i + 1]);
        o.enemy = int32_t(code);
        continue;
      }
      // Starting from the present values means that "10,14" leaves the argument as it was.
      int n = 0, got[3] = {o.enemyX, o.enemyY, o.enemyArg};
      bool more = true, empty = false;
      // Reads up to three numbers, and n ends as the count read. "10,14,2" gives n = 3 with end on
      // the terminator; "8" stops with n = 1; "8," finds no digits for the second number and sets
      // empty; "1,2,3,4" stops at the third comma, so *end is not zero. The last three are all
      // refused below.
      for (const char* at = v; more; n++, at = end + 1) {
        got[n] = int(std::strtol(at, &end, 0));
        empty |= end == at;
        more = n < 2 && *end == ',';
      }
      if (empty || *end || n < 2) return dtFail("--enemy-at takes X,Y[,ARG]: " + args[i + 1]);
      o.enemyX = got[0], o.enemyY = got[1], o.enemyArg = got[2];
      continue;
    }
    // Picks the text that the file will fill; a null pointer marks an unknown name, reported
    // before its value is looked at.
    std::string* dst = args[i] == "--script" ? &o.script : args[i] == "--map" ? &o.map : args[i] == "--items" ? &o.items : nullptr;
    if (!dst) return dtFail("unknown argument " + args[i]);
    std::vector<uint8_t> src;
    if (i + 1 >= args.size()) return dtFail(args[i] + " needs a file");
    if (!dtReadFile(args[i + 1], src)) return dtFail("cannot read " + args[i + 1]);
    dst->assign(src.begin(), src.end());
  }
  std::string err;
  if (!FIELDwriteDisc(args[1], o, &err)) return dtFail(err);
  return 0;
}
