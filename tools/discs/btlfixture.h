#pragma once
// Battle fixtures for tests and people, made with the script assembler: the common
// battle sub-image "seq\btl_sub.cfs", the image every single battle's combatant
// loads ("seq\btl_NNN.crs"), and a reference battle script that fights one fixed
// battle by the usual loop and quits; and a whole game folder written from a corps
// data source (the form of `disctool tac build`) with one line more:
//
//   battle monsters=17,18 x=0,16 lateral=0,0 height=0,0 booty=5,1,10,6,2,30 noFirstStrike=1
//
// monsters: up to six monster ids for enemy slots 4-9 in order (0 leaves a slot
// empty; ids 17-136, the ones with battle images, each with its monster line); x,
// lateral, height: their offsets from the slots' stage positions; booty: the pick
// table of the enemy set-up as item,count,weight triples (weights 1-255);
// noFirstStrike: the fixed battle's flag (0 or 1, default 0).
//
// What the scripts do (so that a battle runs to its end headless):
// - the sub-image's entries 0 and 1 (entering and leaving the battle) yield at once;
//   every other entry, the effect script of events 2-544 and the effect, move and
//   follow-up tasks of entries 2-4, clears the move (0x80) and number (0x100) bits of
//   its slot's combatant, leaves its task group and ends.
// - a combatant's image: creation, removal, turn-start and hit scripts (entries 0, 1,
//   3, 4) yield at once; the display task (entry 2) leaves the task group an event
//   made it lead, plays a started motion by spawning the current step's event and
//   clearing the busy bit 0x02 (it moves beside the first target, strikes and is put
//   back on its own place), and clears the start (0x01), hit (0x08), number (0x100)
//   and flight (0x1000) bits every frame.
// - the reference script puts squad 0 at the corps' selection position, enters the
//   battle mode, and fights fixed battle 0: party and enemies set up, the gauge ticked
//   with the morale meter each pass, the automatic choice for every actor, the morale
//   tick again before each execution, the displays waited for, fallen combatants
//   marked dead, flight and the outcome tested, the status effects ticked; then the
//   closing poses waited for, the experience scaled, the party written back (hit points
//   and experience come from the combatants, so the gains and heals follow), the
//   experience given, the booty taken, the squad's recovery planned and made, the
//   combatants torn down; back in the field mode it quits.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BtlFixtureBattle {
  uint8_t monsters[6] = {};
  int16_t offsets[6][3] = {};  // x, lateral, height
  std::vector<std::array<int, 3>> booty;  // item, count, weight
  uint8_t noFirstStrike = 0;
  // The battle display (corps command 27, display mode 2) over the fight: built after
  // the set-up, brought up to date every pass, waited for and removed at the end.
  bool statusDisplay = false;
};

// The images, unpacked "RSQ": the sub-image for bank 45, a combatant's for the
// battle images' banks 29-44. With shown set they are seen as well: the amount of a
// blow (event 7) spawns the damage number (event 6), which shows its digits (cels 0-9
// of texture slot 38, eight pixels apart) above the combatant, rising for 24 frames;
// a combatant's display is a billboard of its texture (cel 0) at its stage place.
std::vector<uint8_t> BTLFsubImage(bool shown = false);
std::vector<uint8_t> BTLFcombatantImage(bool shown = false);
// The reference battle script in the assembler's text form, and assembled for bank 1.
std::string BTLFreferenceSource(const BtlFixtureBattle& battle);
// Its battle alone, for a script of its own to fight: the fixed battle table at
// "battles" for battle command 4, the battle entry at "battle" (it returns at the end).
std::string BTLFbattleSource(const BtlFixtureBattle& battle);
std::vector<uint8_t> BTLFreferenceImage(const BtlFixtureBattle& battle);

// The words after "battle" of a battle line; false with the reason.
bool BTLFparseBattle(const std::string& line, BtlFixtureBattle* battle, std::string* why);

// The files of a game folder from a source: relative path (with '/') -> contents.
// "seq/seq_dat.cfs", "seq/btl_sub.cfs", "seq/btl_NNN.crs" for every member (1-16) and
// monster (17-136) the source names, "seq/startup.cfs" (all CNX-packed), and
// "Kyr4_1_0.dat" when the source has option, corps or squad lines. False with
// "line N: why" when the source has no battle line, two of them, or a bad one.
bool BTLFgameFiles(const std::string& source, std::map<std::string, std::vector<uint8_t>>& files,
                   std::string* error);
