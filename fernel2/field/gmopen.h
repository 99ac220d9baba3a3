#pragma once
// The opening (mode 7; its set-up GMopening is declared with the other scenes): a
// director pans a 640 x 480 window over the 1200 x 1200 intro picture in six moves,
// with the prologue texts fading in and out over it, then two closing texts, and
// switches to gmNextMode.
#include "fernel2/gfx/actsys.h"

// The director's state and its frame counter, which restarts with each state.
constexpr int GMOP_STATE = 668, GMOP_COUNT = 528;
// A text's frame counter and life.
constexpr int GMOP_TEXT_COUNT = 528, GMOP_TEXT_LIFE = 532;

void GMopeningDirector(ActRecord* a);
uint32_t GMopeningDraw(ActRecord* a);
void GMopeningTextExec(ActRecord* a);
uint32_t GMopeningTextDraw(ActRecord* a);
// A text of picture surface n at screen (x, y) pixels living `life` frames.
ActRecord* GMopeningText(ActRecord* director, int n, int32_t x, int32_t y, int32_t life);
