/*
 * Writes battle scripts as assembler text and turns them into the images of a small battle that
 * plays itself. The text is joined from fixed pieces with a battle's numbers set in, and the order
 * of the pieces matters, since some labels are reached by falling through from the piece before.
 * For a whole game folder the battle line is taken out of the source and checked, the remaining
 * lines go to the table writers, and each script image is packed beside theirs. A bad source comes
 * back as an error text, while a script that does not assemble ends the process.
 */
#include "tools/discs/btlfixture.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "engine/ovl.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "kyr4_1/tactics/btlevent.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

namespace {

// Indices into ovlBankTable, whose id goes into each image. One combatant image serves all the
// battle image banks and carries the id of the first, 29.
constexpr int kSubBank = 45, kCombatantBank = 29, kScriptBank = 1;

std::vector<uint8_t> assemble(const std::string& source, int bank) {
  GsqAsm a;
  std::string err;
  // The sources here are ours: a failure is a fault of this file.
  if (!GSQassemble(source, a, &err)) {
    std::fprintf(stderr, "btlfixture: %s\n", err.c_str());
    std::abort();
  }
  return a.image(GsqAsm::RSQ, ovlBankTable[bank].id);
}

// Applied to the files under seq; the save slot is stored as it is built.
std::vector<uint8_t> packed(const std::vector<uint8_t>& raw) { return CNXencode(raw.data(), raw.size()); }

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 17, 0x11 and 021 are the same
// number. The whole text must be used up, and a value too large for strtoll saturates and then
// fails the range test. *v is written even when the answer is false.
bool number(const std::string& s, long long lo, long long hi, long long* v) {
  char* end = nullptr;
  *v = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && !*end && *v >= lo && *v <= hi;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  // Without a '#' find gives npos, and substr then keeps the whole line.
  std::stringstream ss(line.substr(0, line.find('#')));
  for (std::string x; ss >> x;) w.push_back(x);
  return w;
}

// The damage number's digits: the task itself shows the units and makes one task
// for each higher digit, all kind-18 objects 4 pixels over the combatant's head (its
// height, in stage units of 1/48, above its feet) that hop up together and stand there
// until their 24 frames are over.
// Each combatant has four rows of numbers, 20 pixels apart, kept as bits 4 * slot to
// 4 * slot + 3 of the bit array at script variable 240 (the slot is the number task's
// slot byte, the bit's number kept in the task's motion centre x, which it does not
// move by): a number takes the lowest free row of its combatant (the fourth when all
// are taken) and frees it when it is gone, so that blows in quick succession show
// their numbers one above the other, not piled up on one another.
const char kNumberSource[] =
    "label number\n"
    "  op 4 0x80 0 0             # a kind-18 object\n"
    "  .w32 0x20\n"
    "  op 4 0x80 156 0           # tinted, sized\n"
    "  .w32 0x10008\n"
    "  op 4 0x80 180 0\n"
    "  .w32 0x10000\n"
    "  op 4 0x80 184 0\n"
    "  .w32 0x10000\n"
    "  op 4 0x80 188 0           # in front of the scene\n"
    "  .w32 0\n"
    "  op 4 0xA0 208 252         # the number's colour\n"
    "  op 4 0xA0 212 252\n"
    "  op 4 0xA0 216 252\n"
    "  op 4 0xA0 220 252\n"
    "  op 0x1F 5 0 0             # over its combatant's head\n"
    "  op 4 0x80 248 0\n"
    "  .w32 0\n"
    "  op 3 0xB0 248 150\n"
    "  op 4 0x83 248 0\n"
    "  .w32 1365\n"
    "  op 4 0xA1 172 248\n"
    "  op 3 0x80 166 0\n"
    "  .w32 -4\n"
    "  op 4 0x80 100 0           # n = 4 * slot: its combatant's first row\n"
    "  .w32 0\n"
    "  op 2 0xA0 100 62\n"
    "  op 4 0x83 100 0\n"
    "  .w32 4\n"
    "  op 4 0x80 248 0           # rows passed over\n"
    "  .w32 0\n"
    "label row\n"
    "  op 0x0E 9 100 240         # row n free?\n"
    "  op 8 0x81 32 0\n"
    "  .w32 0\n"
    "  .addr take\n"
    "  op 8 0x81 248 0           # the fourth is shared by the rest\n"
    "  .w32 3\n"
    "  .addr take\n"
    "  op 4 0x81 100 0\n"
    "  .w32 1\n"
    "  op 4 0x81 248 0\n"
    "  .w32 1\n"
    "  op 3 0x82 166 0\n"
    "  .w32 20\n"
    "  jump 0x10 17 row\n"
    "label take\n"
    "  op 0x0E 7 100 240\n"
    "  op 4 0xA0 240 232         # q: the value\n"
    "  op 4 0xA0 248 228         # x of the units: 4 * digits - 4\n"
    "  op 4 0x8C 248 0\n"
    "  .w32 24\n"
    "  op 4 0x83 248 0\n"
    "  .w32 4\n"
    "  op 4 0x82 248 0\n"
    "  .w32 4\n"
    "  op 3 0xA0 164 248\n"
    "  op 4 0xA0 160 240         # the units' cel\n"
    "  op 4 0x85 160 0\n"
    "  .w32 10\n"
    "  op 4 0x87 160 0\n"
    "  .w32 0x260000\n"
    "label higher\n"
    "  op 4 0x84 240 0           # the next digit, while there is one\n"
    "  .w32 10\n"
    "  op 8 0x81 240 0\n"
    "  .w32 0\n"
    "  .addr rise\n"
    "  op 4 0x82 248 0\n"
    "  .w32 8\n"
    "  jump 0x10 5 digit 9       # its task, set up through the extension\n"
    "  op 0x10 14 0 63\n"
    "  op 0x10 14 1 63\n"
    "  op 4 0xE0 0 0\n"
    "  op 4 0xE0 156 156\n"
    "  op 4 0xE0 168 168\n"
    "  op 4 0xE0 172 172\n"
    "  op 4 0xE0 176 176\n"
    "  op 4 0xE0 180 180\n"
    "  op 4 0xE0 184 184\n"
    "  op 4 0xE0 188 188\n"
    "  op 4 0xE0 208 208\n"
    "  op 4 0xE0 212 212\n"
    "  op 4 0xE0 216 216\n"
    "  op 4 0xE0 220 220\n"
    "  op 3 0xE0 164 248\n"
    "  op 3 0xE0 166 166\n"
    "  op 4 0xE0 160 240\n"
    "  op 4 0xC5 160 0\n"
    "  .w32 10\n"
    "  op 4 0xC7 160 0\n"
    "  .w32 0x260000\n"
    "  jump 0x10 17 higher\n"
    "label digit\n"
    "label rise\n"
    "  op 4 0x80 244 0           # 24 frames: up a 32nd of a unit in each of the first 4\n"
    "  .w32 24\n"
    "label rising\n"
    "  op 8 0x8D 244 0\n"
    "  .w32 20\n"
    "  .addr risen\n"
    "  op 4 0x81 172 0\n"
    "  .w32 0x800\n"
    "label risen\n"
    "  op 0x10 11\n"
    "  op 4 0x82 244 0\n"
    "  .w32 1\n"
    "  op 8 0x80 244 0\n"
    "  .w32 0\n"
    "  .addr rising\n"
    "  op 8 0x81 252 0           # the units (coloured) free the row\n"
    "  .w32 0\n"
    "  .addr gone\n"
    "  op 0x0E 8 100 240\n"
    "label gone\n"
    "  op 0x10 0\n"
    "label amount\n"
    "  op 0x1D 21 1 0            # the damage number of the blow's amount\n"
    "  .w32 6\n";

}  // namespace

// Entries are numbered by the order of their lines, so start and stop are 0 and 1 and the loop
// must go on from 2 without a gap. The labels number and amount are named in the shown form alone,
// which is also the one that includes their code.
std::vector<uint8_t> BTLFsubImage(bool shown) {
  std::string s;
  s += "entry start\nentry stop\n";
  for (int id = 2; id < BTL_EVENT_IDS; id++)
    s += !shown    ? "entry effect\n"
         : id == 6 ? "entry number\n"
         : id == 7 ? "entry amount\n"
                   : "entry effect\n";
  s += "label start\n";
  // Both variables are cleared because the row bits pass the first 32: enemy slot 9 owns bits 4 *
  // 9 = 36 to 39. This has to stand between the label start and its yield.
  if (shown)
    s += "  op 4 0x40 240 0           # entering the battle: every row of numbers free\n"
         "  .w32 0\n"
         "  op 4 0x40 241 0\n"
         "  .w32 0\n";
  s += "  op 0x10 11                # entering the battle: nothing else to set up\n"
       "label stop\n"
       "  op 0x10 11                # leaving it\n";
  // These lines must come directly before the label effect. They end with amount, which spawns the
  // number and has no end of its own: it falls through into effect, which clears the bits and ends
  // the task.
  if (shown) s += kNumberSource;
  // 0x180 is the move bit 0x80 and the number bit 0x100. The combatant's display task waits for
  // 0x80 to go before it strikes and, when shown, again on its way back, so an effect that ended
  // without clearing it would leave that task waiting.
  s += "label effect\n"
       "  op 0x1D 19 0 0            # shown: the move and number bits of its combatant\n"
       "  .w32 0x180\n"
       "  op 0x18 9                 # out of its caller's group\n"
       "  op 0x10 0\n";
  return assemble(s, kSubBank);
}

// The display task is a loop from the label displayed through settle and back, one frame a turn.
// In the shown form the billboard is set up before that label, so it is done once; in the other
// form display and displayed are the same place. A started motion branches off to moving and joins
// the loop again at settle.
std::vector<uint8_t> BTLFcombatantImage(bool shown) {
  std::string s = "entry ready\nentry ready\nentry display\nentry ready\nentry ready\n"
                  "label ready\n"
                  "  op 0x10 11                # creation, removal, turn start, hit: nothing to do\n";
  // Seen: a billboard of cel 1 of the texture its battle set-up gave it, sized,
  // white; cel 0 is the combatant's picture on the battle display's plates. Its
  // combatant's height (stage units, the pixels of the picture) is a member's or a
  // slime's, which puts its damage numbers over its head.
  if (shown)
    s += "label display\n"
         "  op 3 0x80 160 0\n"
         "  .w32 1\n"
         "  op 0x1F 5 0 0\n"
         "  op 3 0xC0 150 0\n"
         "  .w32 23\n"
         "  op 6 0x8B 62 4\n"
         "  .addr member\n"
         "  jump 0x10 17 billboard\n"
         "label member\n"
         "  op 3 0xC0 150 0\n"
         "  .w32 72\n"
         "label billboard\n"
         "  op 4 0x80 0 0\n"
         "  .w32 0x20000000\n"
         "  op 4 0x80 156 0\n"
         "  .w32 0x10008\n"
         "  op 4 0x80 180 0\n"
         "  .w32 0x10000\n"
         "  op 4 0x80 184 0\n"
         "  .w32 0x10000\n"
         "  op 4 0x80 208 0\n"
         "  .w32 0xFFFFFF\n"
         "  op 4 0x80 212 0\n"
         "  .w32 0xFFFFFF\n"
         "  op 4 0x80 216 0\n"
         "  .w32 0xFFFFFF\n"
         "  op 4 0x80 220 0\n"
         "  .w32 0xFFFFFF\n"
         "label displayed\n";
  else
    s += "label display\nlabel displayed\n";
  // The mask 0x1109 is 0x1000 + 0x100 + 0x08 + 0x01: flight, number, hit and start. While a motion
  // runs the task is away from settle, so these bits wait until the combatant is back on its
  // place.
  s += "  op 0x18 9                 # out of the group an event made it lead\n"
       "  op 0x1D 22 2 0            # a motion started?\n"
       "  .w32 0x02\n"
       "  .addr moving\n"
       "label settle\n"
       "  op 0x1D 19 0 0            # start, hit, number and flight shown\n"
       "  .w32 0x1109\n";
  // Seen, it is drawn where it stands, and no more once it has fallen (flags 0x40, 0x80).
  if (shown)
    s += "  op 0x1F 9 0\n"
         "  op 0x1F 5 0 0\n"
         "  op 6 0xC6 140 0xC0\n"
         "  .addr fallen\n"
         "  jump 0x10 17 standing\n"
         "label fallen\n"
         "  op 4 0x80 0 0\n"
         "  .w32 0x20000004\n"
         "label standing\n";
  // The yield comes before the jump back, so the busy bit is tested once a frame. The code at
  // moving is reached by the branch above and not by falling into it.
  s += "  op 0x10 11\n"
       "  jump 0x10 17 displayed\n"
       "label moving\n"
       "  op 0x1D 49 1 8            # beside the first target, in 8 frames\n";
  // Seen, it is drawn along the way there and back.
  if (shown)
    s += "label going\n"
         "  op 0x1F 9 0\n"
         "  op 0x10 11\n"
         "  op 0x1D 22 2 0\n"
         "  .w32 0x80\n"
         "  .addr going\n"
         "  op 0x1D 21 0 0            # the blow: the step's event\n"
         "  op 0x1D 49 16 8           # back to its own place\n"
         "label returning\n"
         "  op 0x1F 9 0\n"
         "  op 0x10 11\n"
         "  op 0x1D 22 2 0\n"
         "  .w32 0x80\n"
         "  .addr returning\n";
  else
    s += "  op 0x1D 22 0 0            # until the move task is done\n"
         "  .w32 0x80\n"
         "  op 0x1D 21 0 0            # the blow: the step's event\n"
         "  op 0x1D 48 16 0           # back on its own place\n";
  // The busy bit must be cleared before the jump to settle: the next turn of the loop tests it
  // again, and if it were still set the combatant would walk out and strike a second time for the
  // same step.
  s += "  op 0x1D 19 0 0            # the motion is over\n"
       "  .w32 0x02\n"
       "  jump 0x10 17 settle\n";
  return assemble(s, kCombatantBank);
}

// The field part around the battle. It names the labels battle and battles, which BTLFbattleSource
// defines, so it assembles only with that text after it. The battle entry is set before command 4
// starts the fight, and the script goes on behind that command when the battle returns.
// noFirstStrike is used here as the command's operand; a script that takes the battle text alone
// has to pass the flag itself.
std::string BTLFreferenceSource(const BtlFixtureBattle& b) {
  std::string s =
      "# The reference battle: squad 0 against the fixture's enemies.\n"
      "entry main\n"
      "label main\n"
      "  op 0x1F 2                 # the corps block: squad 0 at the selection position\n"
      "  op 0x02 0xC0 44 0\n"
      "  op 0x02 0xC0 16 0\n"
      "  op 0x1F 14 1              # into the battle mode: the common sub-image\n"
      "  op 0x1D 0                 # the battle entry\n"
      "  .addr battle\n"
      "  op 0x1D 4 0 " + std::to_string(b.noFirstStrike) + "            # fixed battle 0, back here after it\n"
      "  .addr battles\n"
      "  op 0x1F 14 0              # back in the field\n"
      "label quit\n"
      "  op 0x10 1\n"
      "  jump 0x10 17 quit\n"
      ;
  return s + BTLFbattleSource(b);
}

// The table at battles has a single address, so 0 is the one fixed battle number there is. The
// enemy set-up names the booty table first, and the six enemy rows follow it as data in the same
// stream.
std::string BTLFbattleSource(const BtlFixtureBattle& b) {
  std::string s =
      "label battles\n"
      "  .addr enemies\n"
      "label enemies\n"
      "  op 0x1D 8                 # the enemies and the booty drawn\n"
      "  .addr booty\n";
  // All six rows are written, also for empty slots, because a row's position picks its slot:
  // monsters=17,0,18 puts 18 in slot 6, not 5. Each row is the id, a zero byte and the three
  // offsets.
  for (int n = 0; n < 6; n++)
    s += "  .b8 " + std::to_string(b.monsters[n]) + " 0\n  .w16 " + std::to_string(b.offsets[n][0]) + " " +
         std::to_string(b.offsets[n][1]) + " " + std::to_string(b.offsets[n][2]) + "\n";
  // Ends the enemy set-up, so that it returns and does not run on into the booty rows as code.
  s += "  op 0x10 21\n"
       "label booty\n";
  // A row is an item word, then a count and a weight byte: 5,1,10 becomes ".w16 5" and ".b8 1 10".
  for (const auto& r : b.booty)
    s += "  .w16 " + std::to_string(r[0]) + "\n  .b8 " + std::to_string(r[1]) + " " + std::to_string(r[2]) + "\n";
  // The zero word ends the booty table, and stands alone when there is no booty. The battle begins
  // after it: both sides are set up before the start command.
  s += "  .w32 0\n"
       "label battle\n"
       "  op 0x1D 7                 # the party\n"
       "  op 0x1D 3                 # the pending set-up: the enemies\n"
       "  op 0x1E 48                # no battle events\n"
       "  op 0x1E 0                 # start\n";
  // The display's bars follow the hit points every pass.
  const std::string update = b.statusDisplay ? "  op 0x1F 27 1              # the bars follow\n" : "";
  // The display comes after the set-up, when there are combatants for its bars to follow, and
  // before the first pass.
  if (b.statusDisplay)
    s += "  op 0x1F 34 0 56           # the battle display\n"
         "  .w32 2\n"
         "  op 0x1F 27 0\n";
  // Each pass ticks the gauge for one frame. If nobody is ready and nothing is being shown it
  // starts over; otherwise the script stays in wait until the displays are done, and the gauge
  // stands still meanwhile. At idle one held-back action may be committed, which leads to wait
  // again, so settled is reached when none is left. There the fallen are marked dead before the
  // tests for flight and outcome. Branches whose target is the very next label, such as show,
  // marked and spoils, go on the same way whatever the command finds. The update line follows both
  // yields, so the bars also move during displays.
  s += "label pass\n"
       "  op 0x10 11                # a frame a pass\n" + update +
       "  op 0x1D 29                # the morale meter\n"
       "  op 0x1E 2                 # the gauge: someone ready?\n"
       "  .addr turn\n"
       "  op 0x1E 16                # status effects to show?\n"
       "  .addr show\n"
       "  op 0x1E 31                # those committed at once\n"
       "  op 0x1E 36\n"
       "  .addr pass\n"
       "  jump 0x10 17 wait\n"
       "label turn\n"
       "  op 0x1D 23                # the automatic choice, for either side\n"
       "  op 0x1D 29                # the morale that flight reads\n"
       "  op 0x1E 17                # execute; held back: shown after the others\n"
       "  .addr show\n"
       "label show\n"
       "  op 0x1E 31                # displays of the committed actions\n"
       "label wait\n"
       "  op 0x1E 36\n"
       "  .addr idle\n"
       "  op 0x10 11\n" + update +
       "  jump 0x10 17 wait\n"
       "label idle\n"
       "  op 0x1E 39                # drop the shown ones, commit one held back\n"
       "  op 0x1E 31\n"
       "  op 0x1E 36\n"
       "  .addr settled\n"
       "  jump 0x10 17 wait\n"
       "label settled\n"
       "  op 0x1E 68                # a running battle event\n"
       "  op 0x1E 52                # battle events\n"
       "  op 0x1D 11 3              # the fallen become dead\n"
       "  .addr marked\n"
       "label marked\n"
       "  op 0x1D 13                # the party fled?\n"
       "  .addr over\n"
       "  op 0x1D 14                # won or lost?\n"
       "  .addr over\n"
       "  jump 0x10 17 pass\n"
       "label over\n"
       "  op 0x1D 22 0 2            # the closing poses\n"
       "  .w32 0x01\n"
       "  op16 0x10 12 32           # the last display's effects (30 frames at most)\n"
       "  op 0x1D 17                # experience by the survivors\n"
       "  op 0x1D 9                 # the members' records from the battle\n"
       "  op 0x1D 18                # experience to the members\n"
       "  op 0x1D 25                # booty and gold\n"
       "  .addr spoils\n"
       "label spoils\n"
       "  op 0x1D 26                # the squad's recovery planned\n"
       "  .addr healed\n"
       "  op 0x1D 27                # and made\n"
       "label healed\n"
       "  op 0x1E 49\n";
  // One last update gives the bars the final hit points, then the script waits for them, removes
  // the display and sets mode 0. This stands before the tear-down because the bars follow the
  // combatants.
  if (b.statusDisplay)
    s += "  op 0x1F 27 1              # the bars settle, then the display goes\n"
         "  op 0x1F 27 3\n"
         "  op 0x1F 27 2\n"
         "  op 0x1F 34 0 56\n"
         "  .w32 0\n";
  // The return goes back to whoever started the battle; in the reference script that is the line
  // after command 4.
  s += "  op 0x1D 5                 # tear-down\n"
       "  op 0x10 21\n";
  return s;
}

// A battle filled in by hand has not been through the checks of BTLFparseBattle, and text that the
// assembler refuses ends the process in assemble.
std::vector<uint8_t> BTLFreferenceImage(const BtlFixtureBattle& b) {
  return assemble(BTLFreferenceSource(b), kScriptBank);
}

// Starts from a default battle, so fields left out are zero or empty, and statusDisplay stays
// false because no field sets it. On failure the battle may be partly filled. A second booty field
// adds its rows to the first.
bool BTLFparseBattle(const std::string& line, BtlFixtureBattle* b, std::string* why) {
  *b = BtlFixtureBattle{};
  std::vector<std::string> w = words(line);
  bool monsters = false;
  // Lists may not contain blanks: "x=0, 16" splits into "x=0," and "16", and the second is refused
  // for lack of an '='.
  for (const std::string& word : w) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) return *why = "'" + word + "' is not field=value", false;
    std::string name = word.substr(0, eq);
    std::vector<long long> v;
    std::stringstream ss(word.substr(eq + 1));
    // A comma at the end adds no item, but an empty item inside a list, as in "17,,18", reaches
    // number as empty text and is refused.
    for (std::string item; std::getline(ss, item, ',');) {
      long long x;
      // Wide enough for both signed offsets and 16-bit item numbers; each field narrows it below.
      if (!number(item, -32768, 65535, &x)) return *why = "bad number '" + item + "' in " + name, false;
      v.push_back(x);
    }
    if (v.empty()) return *why = "no value for " + name, false;
    // The axis is the second index into offsets, and -1 means that the field is not an offset.
    int axis = name == "x" ? 0 : name == "lateral" ? 1 : name == "height" ? 2 : -1;
    if (name == "monsters") {
      if (v.size() > 6) return *why = "more than six monsters", false;
      for (size_t n = 0; n < v.size(); n++) {
        // 0 passes as an empty slot. The upper bound also makes the cast to a byte below lossless.
        if (v[n] && (v[n] < 17 || v[n] >= BTL_IMAGES))
          return *why = "monster " + std::to_string(v[n]) + " has no battle image (ids 17-136)", false;
        b->monsters[n] = uint8_t(v[n]);
        monsters |= v[n] != 0;
      }
    } else if (axis >= 0) {
      if (v.size() > 6) return *why = "more than six " + name + " offsets", false;
      for (size_t n = 0; n < v.size(); n++) {
        // The lower limit needs no test here, since number has already refused anything under
        // -32768.
        if (v[n] > 32767) return *why = "offset " + std::to_string(v[n]) + " does not fit " + name, false;
        b->offsets[n][axis] = int16_t(v[n]);
      }
    } else if (name == "booty") {
      if (v.size() % 3) return *why = "booty takes item,count,weight triples", false;
      for (size_t i = 0; i < v.size(); i += 3) {
        // A weight of at least 1 also keeps a row from reading as the zero word that ends the
        // table.
        if (v[i] < 0 || v[i] > 65535 || v[i + 1] < 0 || v[i + 1] > 255 || v[i + 2] < 1 || v[i + 2] > 255)
          return *why = "booty row " + std::to_string(i / 3) + " out of range (item 0-65535, count 0-255, weight 1-255)",
                 false;
        b->booty.push_back({int(v[i]), int(v[i + 1]), int(v[i + 2])});
      }
    } else if (name == "noFirstStrike") {
      if (v.size() != 1 || (v[0] != 0 && v[0] != 1)) return *why = "noFirstStrike is 0 or 1", false;
      b->noFirstStrike = uint8_t(v[0]);
    } else {
      return *why = "unknown field '" + name + "' of battle", false;
    }
  }
  // A list such as monsters=0,0 passes the tests above and is refused here.
  if (!monsters) return *why = "a battle needs a monster", false;
  return true;
}

// Reads the whole source before it builds anything, because a monster's line may come after the
// battle line that names it. The map is filled as the images are made, so after a failure it can
// hold some files and should be used only when the result is true.
bool BTLFgameFiles(const std::string& source, std::map<std::string, std::vector<uint8_t>>& files,
                   std::string* error) {
  files.clear();
  // The battle line is ours; the rest is the data source, its line numbers kept.
  std::string data;
  BtlFixtureBattle battle;
  int battleLine = 0, n = 0;
  bool state = false;
  std::set<int> members, monsters;
  std::stringstream in(source);
  for (std::string line; std::getline(in, line);) {
    n++;
    std::vector<std::string> w = words(line);
    long long id;
    if (!w.empty() && w[0] == "battle") {
      std::string why;
      if (battleLine) return *error = "line " + std::to_string(n) + ": a second battle line", false;
      // The first word is "battle", so the first match is that word and the fields start six
      // characters on. A comment at the end is cut off again by the parser.
      if (!BTLFparseBattle(line.substr(line.find("battle") + 6), &battle, &why))
        return *error = "line " + std::to_string(n) + ": " + why, false;
      // Lines count from 1, so a nonzero number also means that a battle line has been seen.
      battleLine = n;
      // An empty line takes its place, which keeps the line numbers in the table writers' errors
      // those of the source.
      data += "\n";
      continue;
    }
    if (!w.empty() && (w[0] == "option" || w[0] == "corps" || w[0] == "squad")) state = true;
    // An id that is no number or out of range is passed over here; the line still goes to the
    // table writer unchanged.
    if (w.size() > 1 && w[0] == "member" && number(w[1], 1, 16, &id)) members.insert(int(id));
    if (w.size() > 1 && w[0] == "monster" && number(w[1], 17, BTL_IMAGES - 1, &id)) monsters.insert(int(id));
    data += line + "\n";
  }
  if (!battleLine) return *error = "no battle line", false;
  // Empty slots are skipped. The battle line's number is given, since that is where the id was
  // asked for.
  for (uint8_t m : battle.monsters)
    if (m && !monsters.count(m))
      return *error = "line " + std::to_string(battleLine) + ": monster " + std::to_string(m) + " has no monster line",
             false;
  std::vector<uint8_t> image;
  if (!TACbuildImage(data, image, error)) return false;
  files["seq/seq_dat.cfs"] = packed(image);
  // The slot is built from the same text as the tables, and left out when no line describes a
  // saved state.
  if (state) {
    std::vector<uint8_t> slot;
    if (!TACbuildSlot(data, slot, error)) return false;
    files["Kyr4_1_0.dat"] = slot;
  }
  files["seq/btl_sub.cfs"] = packed(BTLFsubImage());
  std::vector<uint8_t> combatant = packed(BTLFcombatantImage());
  // Members are 1 to 16 and monsters start at 17, so the ids cannot collide. Every monster with a
  // line gets an image, whether or not it is in the battle.
  members.insert(monsters.begin(), monsters.end());
  for (int id : members) {
    std::string name = BTLimageName(id);
    // The keys of the map use '/', so any backslash in the image's name is replaced.
    for (char& c : name)
      if (c == '\\') c = '/';
    files[name] = combatant;
  }
  files["seq/startup.cfs"] = packed(BTLFreferenceImage(battle));
  return true;
}
