#pragma once
// The settings, save-slot and corps panels of the corps management: rows of five-dot
// meters for the game settings and the squad and corps tactics, the eight save slots
// with their time stamps (read from the slot files at every draw), the corps' standing
// and the monthly finance report, which leaves its figures in script variables 60, 53
// and 51 for the scripts that follow.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/pnlframe.h"

namespace kyr::tac {

constexpr int PNL_SAVE_SLOTS = 8;
// Script variables of the finance report.
constexpr int PNL_VAR_BALANCE = 60, PNL_VAR_CORPS_FUNDS = 53, PNL_VAR_WORTH = 51;
extern const char PNL_CORPS_TITLE[];

// The five dots of a meter at the row's meter line: value c fills the first c + 1 (all
// five above 4), a negative value none.
void PNLmeter(PnlFrame& f, int y, int value);

void PNLdrawGameSettings(ActTask* task, const int16_t* v);
void PNLdrawTactics1(ActTask* task, const int16_t* v);
void PNLdrawTactics2(ActTask* task, const int16_t* v);
void PNLdrawCorpsTactics(ActTask* task, const int16_t* v);
void PNLdrawLoadSlots(ActTask* task, const int16_t* v);
void PNLdrawSaveSlots(ActTask* task, const int16_t* v);
int32_t PNLquerySaveSlots(ActTask* task, const int16_t* v);
void PNLdrawCorpsStatus(ActTask* task, const int16_t* v);
void PNLdrawFinance(ActTask* task, const int16_t* v);

}  // namespace kyr::tac
