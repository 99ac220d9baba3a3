#pragma once
// Script group 0x1F of the tactical game: the table of its 37 sub-ops and the small
// system commands among them (current objects, the frame period, placing a task on
// the screen, the switch between field and battle, posing, arithmetic on the options
// block). Sub-ops 19-21 are the corps management commands (crpmgmt.h), 22-26 the
// map and glow commands (crpdisp.h), 27 the status display (crpstat.h), 28-33, 35 and
// 36 the scripts' tools (crptool.h), 17 and 18 the panel and window commands (wndcmd.h).
//
// The current object is a script address in the task's extension word (+56), the
// base of the calculation instructions' current-object operands.
#include <cstdint>

#include "engine/act.h"
#include "engine/gsq.h"
#include "kyr4_1/tactics/crpins.h"

namespace kyr::tac {

constexpr int CRP_GROUP = 0x1F, CRP_SUBOPS = 37;
// The game's modes for sub-op 14.
enum : int { CRP_MODE_FIELD = 0, CRP_MODE_BATTLE = 1, CRP_MODE_NEITHER = 2 };

extern const GsqHandler GSQ_CORPS[CRP_SUBOPS];
// The mode sub-op 14 switches (neither at the start).
extern int crpMode;

// Registers the group with the interpreter.
void CRPinstallGroup();
// The mode back to neither (a fresh run).
void CRPresetCommands();

// The options arithmetic of sub-op 34 on the 80-byte block: 0 when the mode or the
// place does nothing.
int CRPoptionsOp(uint8_t* options, int mode, int offset, uint32_t value);

}  // namespace kyr::tac
