/*
 * Runs the 3D game's battle rules on a data image and prints what they yield. For calc, the image
 * is loaded, place() fills two combatant slots, and then either the automatic choice is shown or
 * one step's formulas are printed and the whole action is applied, with printResult called back
 * for the targets. The battle state lives in engine globals such as btlCombatants, btlChoice and
 * mthSeed, so slots must be cleared and filled, and the status refreshed, before a formula reads
 * them. The fixture and run words go on to dtBtlFixture and dtBtlRun.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/mth.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlai.h"
#include "tools/discs/tacdump.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

namespace {

const char kUsage[] =
    "usage: disctool btl calc IMAGE ACTOR TARGET (--skill ID | --item ID | --choose) [--step K] [--morale M] "
    "[--seed S] [--sim] | btl fixture SRC DIR | btl run DIR [--save FILE] [--seed S] [--frames N]";

// Base 0 also takes hexadecimal and octal. *v is written even when the text is refused, so callers
// must drop it on false.
bool number(const std::string& s, long* v) {
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && !*end;
}

void help() {
  std::printf(
      "disctool btl calc IMAGE ACTOR TARGET (--skill ID | --item ID) [--step K] [--morale M] [--seed S] [--sim]\n"
      "    ACTOR and TARGET: mID a member record (party slots 0, then 1), eID a monster row (enemy slots\n"
      "    4, then 5), set up as a battle does; the actor aims at the target. Prints the formulas of step K\n"
      "    (hit, critical threshold, damage before the spread, heal, state chance), then applies the whole\n"
      "    action and prints one 'result' line a target\n"
      "disctool btl calc IMAGE ACTOR TARGET --choose [--morale M] [--seed S]\n"
      "    runs the automatic choice for ACTOR: 'candidate N score S' for every score not 0, then the choice\n"
      "disctool btl fixture SRC DIR\n"
      "    a game folder from a 'tac build' source with one 'battle' line (monsters=ID,... x=,lateral=,height=\n"
      "    their offsets, booty=ITEM,COUNT,WEIGHT,... noFirstStrike=0|1): seq\\seq_dat.cfs, seq\\btl_sub.cfs,\n"
      "    seq\\btl_NNN.crs of every member and monster id named, seq\\startup.cfs (a reference script fighting\n"
      "    that battle with squad 0, then quitting) and Kyr4_1_0.dat when the source has option, corps or\n"
      "    squad lines\n"
      "disctool btl run DIR [--save FILE] [--seed S] [--frames N]\n"
      "    gsq run --game DIR --trace --corps (the save: DIR/Kyr4_1_0.dat when there is one) until the script\n"
      "    quits, at most N logic frames (20000); at tear-down 'end outcome O exp E gold G booty ITEM COUNT'\n");
}

// Puts mID or eID into the first free slot of its side; the slot, or -1.
int place(const std::string& who) {
  long id;
  if (who.size() < 2 || (who[0] != 'm' && who[0] != 'e') || !number(who.substr(1), &id)) return -1;
  bool party = who[0] == 'm';
  // The second slot is used as soon as the first is occupied. Only two places are needed a run,
  // actor and target, so a full side does not arise after BTLclearSlots.
  int slot = party ? (btlCombatants[0] ? 1 : 0) : (btlCombatants[4] ? 5 : 4);
  // Members and monsters have different record types, so both are brought to const void* here. The
  // size passed to BTLloadRecord must follow the same side.
  const void* record = party ? static_cast<const void*>(CRPmember(int(id))) : CRPmonster(int(id));
  if (!record) return -1;
  Combatant* c = CRPcombatant(slot);
  BTLloadRecord(c, record, party ? 108 : 90);
  BTLresetModifiers(c);
  BTLsetAction(c, 1);
  btlCombatants[slot] = c;
  return slot;
}

// Callback for BTLperformAction. It reads the combatant after the action has been applied, so hp
// is the new value.
void printResult(int step, int target, void*) {
  (void)step;
  const Combatant* t = btlCombatants[target];
  std::printf("result target %d amount %u flags 0x%02X states 0x%04X hp %u code %d\n", target, unsigned(t->amount),
              t->flags, unsigned(t->states), unsigned(t->hp), int(t->stateCode));
}

int calc(const DtArgs& args) {
  if (args.size() < 4) return dtFail(kUsage);
  std::string err;
  std::vector<uint8_t> image;
  if (!dtReadFile(args[1], image)) return dtFail("cannot read " + args[1]);
  if (!TACloadImage(image, &err)) return dtFail(args[1] + ": " + err);
  // -1 marks skill, item and seed as not given, because 0 can be typed as a value; step and morale
  // simply start at 0.
  long skill = -1, item = -1, step = 0, morale = 0, seed = -1;
  bool choose = false, sim = false;
  for (size_t i = 4; i < args.size(); i++) {
    const std::string& o = args[i];
    // Points at the variable an option fills; null leaves the word to the flag tests below.
    long* v = o == "--skill" ? &skill : o == "--item" ? &item : o == "--step" ? &step : o == "--morale" ? &morale
              : o == "--seed" ? &seed : nullptr;
    if (v) {
      if (++i >= args.size() || !number(args[i], v)) return dtFail(o + " needs a number");
    } else if (o == "--choose") {
      choose = true;
    } else if (o == "--sim") {
      sim = true;
    } else {
      return dtFail(kUsage);
    }
  }
  // Exactly one of --skill and --item is required: with none or both, the two comparisons agree
  // and the usage is shown. --choose needs neither.
  if (!choose && (skill < 0) == (item < 0)) return dtFail(kUsage);
  BTLclearSlots();
  // The actor is placed first, which matters when both are on one side: "m2 m2" makes slot 0 act
  // on slot 1, two combatants loaded from one record.
  int actor = place(args[2]), target = place(args[3]);
  if (actor < 0) return dtFail("no combatant " + args[2]);
  if (target < 0) return dtFail("no combatant " + args[3]);
  BTLrefreshAllStatus();
  CRPcorps()->morale = int16_t(morale);
  // A given seed makes the random draws repeatable; without one mthSeed is left as it stands.
  if (seed >= 0) mthSeed = uint32_t(seed);
  Combatant* a = btlCombatants[actor];
  Combatant* t = btlCombatants[target];
  a->target = uint8_t(target);
  if (choose) {
    int chosen = BTLautoChoose(actor);
    for (int i = 0; i < BTL_CANDIDATES; i++)
      if (btlChoice.score[i]) std::printf("candidate %d score %" PRId64 "\n", i, btlChoice.score[i]);
    std::printf("chosen %d target %d\n", chosen, int(a->target));
    return 0;
  }
  BTLresetModifiers(a);
  // An item goes in as the argument of the common item action, while a skill ID is the action
  // itself.
  if (item >= 0) BTLsetAction(a, BTL_ITEM_ACTION, uint16_t(item));
  else BTLsetAction(a, uint16_t(skill));
  a->step = uint8_t(step);
  BTLstepTargetMode(a);
  BTLstepModifiers(a);
  std::printf("hit %d\ncritical %" PRId64 "\n", BTLhitChance(a, t), BTLcriticalThreshold(a, t));
  int64_t g = BTLdamageBase(a, t);
  // A negative base means the target is healed, so -62 prints as "damage 62 heals".
  std::printf(g < 0 ? "damage %" PRId64 " heals\n" : "damage %" PRId64 "\n", g < 0 ? -g : g);
  std::printf("heal %" PRId64 "\n", BTLhealBase(a));
  int64_t chance = 0;
  if (BTLstateAlways(a, t, &chance)) std::printf("state always\n");
  else std::printf("state %" PRId64 "\n", chance);
  // Then the whole action as an execution applies it.
  btlSimulating = sim;
  // Clears what the formulas of step K set up and goes back to step 0, so the action runs from its
  // start whatever K was.
  BTLresetModifiers(a);
  BTLapplyActionModifiers(a);
  a->step = 0;
  BTLstepTargetMode(a);
  // Clears bits 0x08, 0x10 and 0x20 and keeps the others, so flags left from before do not show in
  // the result.
  a->flags &= uint8_t(~0x38);
  BTLperformAction(actor, printResult, nullptr);
  // The flag is global to the battle code, so it is put back once the action is done.
  btlSimulating = 0;
  return 0;
}

}  // namespace

int dtBtl(const DtArgs& args) {
  if (dtWantsHelp(args)) return help(), 0;
  if (!args.empty() && args[0] == "calc") return calc(args);
  if (!args.empty() && args[0] == "fixture") return dtBtlFixture(args);
  if (!args.empty() && args[0] == "run") return dtBtlRun(args);
  return dtFail(kUsage);
}
