#pragma once
// The title (mode 10; its set-up GMtitle is declared with the other scenes): a
// director runs the maker logo, the prologue lines over wipe strips, the title's
// build-up with its logo and shines, the press-start blink and the menu (new game,
// load, options, the previous episode's cleared saves, quit). OK skips the logo, the
// prologue and the build-up. While it runs the blend effects are forced on; the
// player's switch waits in gmSavedBlend and comes back on every way out.
#include "fernel2/gfx/actsys.h"

// The director's words (byte offsets): state, frame counter (restarts at each state
// change unless the change sets it), lines / items / sub-steps, the idle count and
// the menu cursor; a child screen answers through GMT_ANSWER.
constexpr int GMT_STATE = 664, GMT_COUNT = 536, GMT_STEP = 528, GMT_IDLE = 532, GMT_CURSOR = 276,
              GMT_ANSWER = 148;
// The logo's growth speed and state (100 at full size); a shine's band offset and
// state (0 the first, 100 the second); a menu item's number and state (1 in place).
constexpr int GMT_SPEED = 272, GMT_ACT_STATE = 664, GMT_BAND = 528, GMT_ITEM = 528;
// The idle count at which the title starts again with the music off.
constexpr int32_t GMT_IDLE_RESTART = 3601;

void GMtitleDirector(ActRecord* a);
void GMtitleLogoExec(ActRecord* a);
void GMtitleShineExec(ActRecord* a);
void GMtitleItemExec(ActRecord* a);
void GMtitleLineExec(ActRecord* a);
void GMtitleStripExec(ActRecord* a);
// The plain picture under the shines: it only stands.
void GMtitleStillExec(ActRecord* a);
