#pragma once
// The movie player of the movie page: a movie file rendered into a child rectangle of
// the menu window, run, paused, stopped and sought, its position and duration in
// seconds; one player at a time (none, playing, paused, stopped). Failures return 0
// and tell the debug log why. And the start-up probe for the player with the offer
// to install it when it cannot be made.
#include "platform/window.h"

enum { AMV_NONE = 0, AMV_PLAYING = 1, AMV_PAUSED = 2, AMV_STOPPED = 3 };

int AMVprobe();
int AMVofferInstall(plat::Hwnd window);
int AMVinit();
void AMVrelease();
int AMVrenderFile(plat::Hwnd window, const char* path, int x, int y, int width, int height);
int AMVplay();
int AMVpause();
int AMVabortStop();
int AMVstop();
double AMVgetPosition();
int AMVsetPosition(double seconds);
double AMVgetDuration();
int AMVshowVideo();
int AMVhideVideo();
int AMVstate();
// Forgets the player without asking anything of it (a new run of the menu's start).
void AMVreset();
