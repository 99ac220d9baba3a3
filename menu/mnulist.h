#pragma once
// The menu's task lists as the pages use them: a page's list shown and resumed, or
// paused and hidden, as a whole; and the frame's draw list of the records that are
// visible or were visible a frame ago, in priority order (the menu frame and the
// installer's progress window both draw it).
#include <cstdint>

#include "menu/tsk.h"

// The lists of the pages.
enum : uint32_t {
  MNU_LIST_WALL = 0,  // the wall, the title timer and the palette timer
  MNU_LIST_GAMES = 1,
  MNU_LIST_SYSTEM = 2,
  MNU_LIST_DETAIL = 3,
  MNU_LIST_PLAYER = 4,  // with the music fade
  MNU_LIST_ZONES = 5,
  MNU_LIST_PICTURE = 6,
  MNU_LIST_MOVIES = 8,
};

// Show and resume (op 4, op 2), or pause and hide (op 1, op 3), a list.
void MNUshowList(uint32_t list);
void MNUhideList(uint32_t list);

void MNUbuildDrawList();
void MNUsortDrawList();
// The frame's draw list, null-terminated.
TaskRecord* const* MNUdrawList();
// Empties the draw list (a new start).
void MNUresetDrawList();
