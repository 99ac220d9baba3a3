/*
 * Gives the game's shared frame and option globals their storage and start values: music and sound
 * on at volume 127, effects level 2, all others zero or empty.
 */
#include "fernel2/gfx/gm.h"

uint32_t gmGaugeType;
uint32_t gmDebugDisplay;
uint32_t gmQuitNow;
uint32_t gmSkipLimit;
uint32_t gmLogicOnly;
uint32_t gmBgmOn = 1;
uint32_t gmSeOn = 1;
int32_t gmBgmVolume = 127;
int32_t gmSeVolume = 127;
uint32_t gmMode;
uint32_t gmModeReady;
uint32_t gmQuitLatch;
uint32_t gmFastForward;
uint32_t gmEffectsLevel = 2;
char gmVersion[64];
uint32_t gmSpeedOption;
uint32_t gmTwoInt;
void* gmInstance;
plat::Hwnd gmWindow;
uint32_t gmActive;
char gmSaveFolder[GM_PATH];
char gmPrevSaveFolder[GM_PATH];
uint32_t gmLoadChoice;
uint32_t gmNextMode;
uint32_t gmHasSave;
uint32_t gmSavedBlend;
