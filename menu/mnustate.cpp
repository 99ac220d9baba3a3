/*
 * Defines the menu's single zero-initialised state, which MNUstate() returns by reference.
 */
#include "menu/mnustate.h"

const char* const kMnuClass = "TALVERO_MENU";
const char* const kMnuTitle = "Gramport menu version 2.00";

MnuState mnuState;

MnuState& MNUstate() { return mnuState; }
