#pragma once
// The movie player of the movie page: a movie file rendered into a child rectangle of
// the menu window, run, paused, stopped and sought, its position and duration in
// seconds. Until the player exists every operation fails: nothing renders, the
// duration is 0 and the position -1.
#include "platform/window.h"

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
