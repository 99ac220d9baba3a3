#include "menu/amv.h"

int AMVinit() { return 0; }
void AMVrelease() {}
int AMVrenderFile(plat::Hwnd, const char*, int, int, int, int) { return 0; }
int AMVplay() { return 0; }
int AMVpause() { return 0; }
int AMVabortStop() { return 0; }
int AMVstop() { return 0; }
double AMVgetPosition() { return -1; }
int AMVsetPosition(double) { return 0; }
double AMVgetDuration() { return 0; }
int AMVshowVideo() { return 0; }
int AMVhideVideo() { return 0; }
