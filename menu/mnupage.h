#pragma once
// The menu's pages: the title screen, the top page with the game and system buttons,
// a title's detail page with its buttons and information zones, and the movie page
// with its movie buttons, player buttons and the music fade. Every page is a set of
// task lists shown, hidden, paused and resumed as a whole; every button does its own
// hit test, pressed picture, hover outline and hint once a tick.
#include <cstdint>

#include "menu/mnulist.h"
#include "menu/tsk.h"

// buttonFlags.
enum : uint32_t {
  MNU_BTN_OUTLINE = 0x10000,
  MNU_BTN_ARMED = 0x20000,
  MNU_BTN_DISABLED = 0x40000,
  MNU_BTN_HINT = 0x80000,
};

// The movie player's states.
enum : int { MNU_PLAYER_PLAYING = 1, MNU_PLAYER_PAUSED = 2, MNU_PLAYER_READY = 4, MNU_PLAYER_NONE = 16 };

// The title timer's phases.
enum : int {
  MNU_TITLE_WAIT = 0,         // the title screen: 4 s or a click
  MNU_TITLE_SHOWN = 1,        // the top page shown, its buttons still for 400 ms
  MNU_TITLE_DONE = 2,
  MNU_TITLE_UNTIL_CLICK = 3,  // back on the title screen until a click
};

// The button kinds, each with its own outline colour counter.
enum : int { MNU_KIND_GAME, MNU_KIND_MOVIE, MNU_KIND_SYSTEM, MNU_KIND_DETAIL, MNU_KIND_PLAYER, MNU_KINDS };

void MNUcreatePages();
void MNUloadTopBanks();
void MNUloadMovieBanks();
void MNUfreePageBanks();
void MNUpaletteTop();
void MNUpaletteDetail();
void MNUpaletteStill();
void MNUpaletteMovie();  // the movie page without a still
void MNUopenDetail(int row);
void MNUsetDetailButtons(int row);
void MNUbackToTitle();
void MNUopenMoviePage();
int MNUselectMovie(int movie);
void MNUsetPlayerButtons();
void MNUstartFade();
void MNUcancelFade();
// The synthetic left-up and right-up after a dialog or a launch: only the menu's own
// button state is cleared (the hook's bits, the mouse keys, the edges).
void MNUreleaseButtons();

// The pages' state, for the frame's --state-out and for tests.
struct MnuPages {
  TaskRecord* wall;
  TaskRecord* picture;
  TaskRecord* paletteTimer;
  TaskRecord* fade;
  TaskRecord* games[16];
  TaskRecord* movies[16];
  TaskRecord* system[8];
  TaskRecord* detail[6];
  TaskRecord* zones[7];
  TaskRecord* player[6];
  int titlePhase;
  int colorCounter[MNU_KINDS];
  int playerState;
  char moviePath[260];
  double movieDuration;
};
MnuPages& MNUpages();
void MNUresetPages();
// A scripted run's flow ("install:ROW", "uninstall:ROW", "savefolder:ROW",
// "saveutil:ROW", "batch", "input"): once the top page's buttons run, the menu does
// what a click on that button does (with a row, first the game button's click that
// opens its detail page). 0 when the text names no flow; null forgets the flow.
int MNUsetFlow(const char* spec);
// The outline colours, red, green, blue.
extern const uint8_t kMnuOutlineColors[12][3];
