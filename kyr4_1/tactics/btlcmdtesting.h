#pragma once
// The battle script commands run one instruction at a time from assembled scripts.
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/actgroup.h"
#include "engine/gsqsys.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/btltesting.h"
#include "kyr4_1/tactics/tacstandin.h"

namespace kyr::tac {

struct Commands : BattleTest {
  explicit Commands(const char* data = "") : BattleTest(data) {
    ACTinit();
    GSQinstallEngineGroups();
    BTLinstallCommands();
    BTLclearCommands();
    appOptions = CRP_OPTIONS;
    btlEncounterCount = 0;
    btlNoFirstStrike = 0;
  }
  ~Commands() override {
    btlSubImage = 0;
    ACTclearGroups();
    GSQclearGroup(GSQ_BATTLE_GROUP);
    BTLclearCommands();
    appOptions = 0;
  }
  GsqAsm a;
  uint32_t base = 0;
  ActTask* t = nullptr;
  // The instruction at label s, its operand words, then a jump target j, an entry e and
  // a table of two addresses (e, j). Its entries 2-4 (fx, mv, fu) serve as the common
  // sub-image's effect, move and follow-up tasks when a test names it the sub-image.
  void load(const std::string& instr) {
    base = assemble(a, "entry s\nentry s\nentry fx\nentry mv\nentry fu\nlabel s\n" + instr +
                           "\nlabel j\nop 0x10 0\nlabel e\nop 0x10 0\nlabel tb\n.addr e\n.addr j\n"
                           "label fx\nop 0x10 0\nlabel mv\nop 0x10 0\nlabel fu\nop 0x10 0\n");
    t = ACTcreate(&GSQrun, 0);
    t->ip = at("s");
    gsqYield = 0;
  }
  uint32_t at(const char* l) { return base + a.offsetOf(l); }
  // Squad 0 as the current squad.
  static Squad* squad() {
    CorpsBlock* corps = CRPcorps();
    corps->squadAt[0] = 0;
    corps->position = 0;
    return CRPsquad(0);
  }
  void run() { GSQ_BATTLE(t); }
  void useSubImage() { btlSubImage = base + 16; }
  // The live tasks of the effect list starting at label l, in list order.
  std::vector<ActTask*> tasksAt(const char* l) {
    std::vector<ActTask*> out;
    int w = ACTwalkBegin(9);
    while (void* r = ACTwalkNext(w))
      if (static_cast<ActTask*>(r)->ip == at(l)) out.push_back(static_cast<ActTask*>(r));
    ACTwalkEnd(w);
    return out;
  }
};

}  // namespace kyr::tac
