#pragma once
// The field's system screens: the main menu, the status screen, the load, cleared-data
// and save lists with their yes/no confirmation, and the options with their help. Each
// answers its parent through the parent's words at bytes 148 (the answer) and 528 (its
// state, raised or lowered by one when the child closes).
#include <cstddef>
#include <cstdint>

#include "fernel2/gfx/actsys.h"

ActRecord* UImainMenu();
void UImainMenuExec(ActRecord* a);
ActRecord* UIstatus();
void UIstatusExec(ActRecord* a);
ActRecord* UIloadList();
void UIloadListExec(ActRecord* a);
ActRecord* UIclearedList();
void UIclearedListExec(ActRecord* a);
ActRecord* UIsaveList();
void UIsaveListExec(ActRecord* a);
// Mode 0 load, 1 save.
ActRecord* UIconfirm(int mode);
void UIconfirmExec(ActRecord* a);
// The translucency to keep (0 or 1) when the screen is left without a change of it.
ActRecord* UIoptions(uint32_t translucency);
void UIoptionsExec(ActRecord* a);
uint32_t UIgaugeTestDraw(ActRecord* a);

// Line n (0-6) of the status screen.
void UIstatusLine(int n, char* out, size_t size);
// The options' rows as the screen shows them (for row 0-7, in code page 932).
const char* UIoptionLabel(int row);
void UIoptionValue(int row, uint32_t resetChoice, char* out, size_t size);
