#pragma once
// The ending (mode 8; its set-up ENDinit is declared with the other scenes): a staff
// roll of seven pages between an opening and a closing card. The director waits for
// the actors it makes through its pending count, which each of them lowers when its
// phase is done; OK held on the closing card switches to gmNextMode.
#include "fernel2/gfx/actsys.h"

// The director's words (byte offsets): state, pending count, wait counter, name
// index and page.
constexpr int END_STATE = 664, END_PENDING = 528, END_WAIT = 480, END_NAME = 536, END_PAGE = 540;
// A picture's or reveal's state (0 coming, 10 in place, 100 leaving), a picture's
// speed and target y, a reveal's band offset.
constexpr int END_ACT_STATE = 664, END_SPEED = 276, END_TARGET = 288, END_BAND = 528;

extern ActRecord* endTitle;
extern ActRecord* endNames[4];

void ENDdirectorExec(ActRecord* a);
void ENDrevealExec(ActRecord* a);
void ENDpictureExec(ActRecord* a);
