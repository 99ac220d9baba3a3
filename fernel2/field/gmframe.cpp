/*
 * Starts the game up, runs its frames and shuts it down. GMframe handles the global buttons and
 * then hands the frame to the function of the current gmMode. In the field mode that means one or
 * more logic passes, which run the actors, followed by drawing unless the frame is logic only.
 * Leaving for the title or quitting goes through the same mode: the scene is replaced by a
 * director actor that counts passes while the picture fades, then sets the next mode or gmQuitNow.
 */
#include "fernel2/field/gmframe.h"

#include <cstring>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/mth.h"
#include "engine/snd.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/scene.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/scrtunnel.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/msgbox.h"
#include "platform/timer.h"
#include "services/sound.h"

uint32_t gmObjPassCount;
// Called at the end of every logic pass while set, after the actors have run.
void (*gmPassHook)();
// The game's starting areas: the screen, three window areas, then the screen again.
DglRect gmDrawAreas[16] = {{0, 0, 640, 480},   {0, 128, 320, 128}, {256, 96, 320, 120}, {96, 128, 480, 320},
                           {0, 0, 640, 480},   {0, 0, 640, 480},   {0, 0, 640, 480},    {0, 0, 640, 480},
                           {0, 0, 640, 480},   {0, 0, 640, 480},   {0, 0, 640, 480},    {0, 0, 640, 480},
                           {0, 0, 640, 480},   {0, 0, 640, 480},   {0, 0, 640, 480},    {0, 0, 640, 480}};

namespace {
constexpr const char* kCaption = "FernelQuorra2nd";
constexpr Fixed16 kOne = 0x10000;
constexpr int kDirectorCount = 292;  // the director's frame counter (the kind word)

bool gShutDown;  // GMshutdown already ran for this start

void failBox(const char* text) { plat::messageBox(kCaption, text, plat::MB_ICONHAND); }

using ModeFn = int (*)(int);
// Searched by GMframe from the top; a mode with no row here runs nothing and the frame gives 0.
const struct {
  uint32_t mode;
  ModeFn fn;
} kModes[] = {
    {GM_MODE_FIELD, GMfieldFrame},     {GM_MODE_OPENING, GMopening},   {GM_MODE_ENDING, ENDinit},
    {GM_MODE_BACK_TO_TITLE, GMbackToTitle}, {GM_MODE_TITLE, GMtitle}, {GM_MODE_NEW_GAME, GMnewGame},
    {GM_MODE_CONTINUE, GMcontinue},    {GM_MODE_RESTART, GMrestart},   {GM_MODE_QUIT, GMquit},
};

// Input is read before the actors run, so they act on this pass's buttons. The count starts again
// from 0 with each pass.
void logicPass() {
  gmObjPassCount = 0;
  INPscan();
  PADupdate();
  ACTexecLists(0, 8);
  bgAnimCounter++;
  if (gmPassHook) gmPassHook();
}

// The common part of the two fades to black: the scene goes, a director counts the
// fade's frames.
void startFadeOut(ActExecFn director) {
  // The lists are emptied before the director is made, or it would be freed with the scene. Both
  // new actors carry ACT_RUNPAUSED so that a paused game still fades and leaves.
  SCRstopFades();
  ACTfreeLists(0, 8);
  std::memset(actPointerTable, 0, sizeof actPointerTable);
  if (ActRecord* d = ACTcreate(director, 0)) {
    d->flags = ACT_RUNPAUSED;
    d->chr = 0;
    d->attr = 0;
    ACTwordRef(d, kDirectorCount / 4) = 0;
  }
  if (ActRecord* f = SCRfade(kOne, 0, 15, 0)) f->flags = ACT_RUNPAUSED;
  // The field mode is what runs the actor lists, and so the director's count.
  gmMode = GM_MODE_FIELD;
}

// Counts the director's logic passes; the new count.
int32_t countPass(ActRecord* a) { return ++ACTwordRef(a, kDirectorCount / 4); }
}  // namespace

void GMselectBuilds() {
  BLDselect(BLD_FERNEL2);
  GSQinstallFernelGroups();
  CMDinstall();
}

// On failure it takes down what was started before, shows a box and gives false. Clearing
// gShutDown lets GMshutdown work again after a new start.
bool GMinit() {
  gShutDown = false;
  GMselectBuilds();
  SNDinit(uintptr_t(gmWindow), SND_PART_MIDI | SND_PART_WAVE);
  DGLsetMainWindow(&gmWindow);
  // A screen mode that cannot be set is a display that cannot start.
  if (!DGLinit(0) || !DGLsetScreenMode(&gmWindow, 2)) {
    failBox("DirectDraw Init FAILED");
    DGLrelease();
    SNDterm();
    return false;
  }
  int input = INPinit(gmInstance, gmWindow, INP_DEV_MOUSE | INP_DEV_KEYBOARD | INP_DEV_JOYSTICK, 1);
  INPactiveMouse(int(gmActive));
  INPactiveKeyboard(int(gmActive));
  INPactiveJoystick(int(gmActive));
  if (!input) {
    failBox("DirectInput Init FAILED");
    INPterm();
    DGLrelease();
    SNDterm();
    return false;
  }
  MSQinitGame();
  DGLinitDrawArea(gmDrawAreas);
  gmMode = 0;
  GMsetupGlobals();
  GSQclearVars();
  DGLmapSurface(DGL_PRIMARY);
  DGLmapSurface(DGL_BACK);
  // Presses made before the game started are forgotten.
  static const int kKeys[] = {plat::VK_TAB, plat::VK_F1, plat::VK_F8, plat::VK_F9, plat::VK_F1, plat::VK_F2,
                              plat::VK_F5,  plat::VK_F6, plat::VK_F7, 'T',         'I',         'Q'};
  // Reading a key clears its pressed-since-last-call bit, the one GMframe tests for F6 and F7; an
  // old press would otherwise toggle them on the first frame.
  for (int vk : kKeys) plat::getAsyncKeyState(vk);
  return true;
}

void GMsetupGlobals() {
  scrBackMode = 7;
  scrPresentMode = 1;
  scrShakeX = scrShakeY = 0;
  gmModeReady = 0;
  gmMode = GM_MODE_TITLE;
  gmSkipLimit = 5;
  bltEnabled = 1;
  gmEffectsLevel = 2;
  gmSeVolume = 127;
  gmBgmVolume = 127;
  gmSeOn = 1;
  gmBgmOn = 1;
  gmSpeedOption = 0;
  actFreezeMask = 0;
  gmDebugDisplay = 0;
  bltMapped = 1;
  UTLsrand(plat::timeGetTime());
  ACTinit();
  SCRinit(4);
  FLDopenArchive("frn2nd.fld", 0);
  SNDloadBank(0, "dat\\frn2nd.wlk");
  for (uint32_t n = 0; n < 18; n++) MIDload(n, "dat\\frn2nd.mlk", n);
  SCRtunnelInitLarge();
  SCRtunnelInitSmall();
  // Its contents matter to nothing, but the game does not run without it; a longer
  // file is read only as far as the buffer goes.
  std::memset(gmVersion, 0, sizeof gmVersion);
  uint32_t size = 0;
  plat::File* f = FLDopen("dat\\version.dat", &size);
  if (!f) FLDfatalExit(1);
  size_t got = 0;
  plat::fileRead(f, gmVersion, size < sizeof gmVersion ? size : sizeof gmVersion, &got);
  plat::fileClose(f);
  // Comes after the defaults above, so that they cannot overwrite what it loads.
  SAVloadSystem();
}

// Later calls do nothing until GMinit runs again.
void GMshutdown() {
  if (gShutDown) return;
  gShutDown = true;
  SNDstopAll();
  MIDstop();
  GSQfreeSlots();
  INPterm();
  SNDterm();
  DGLrelease();
  // A cube still being built is waited for and its cache file written.
  bltPollCube(1);
}

int GMframe(int logicOnly) {
  if (gmModeReady == 1 && (padPressed & 0x4000) && gmMode == GM_MODE_FIELD) {
    actPaused = 0;
    gmMode = GM_MODE_BACK_TO_TITLE;
    // Keeps the button from acting again until a scene sets the flag to 1. The mode set above is
    // already run in this frame.
    gmModeReady = 0;
  }
  // The latch makes a button that stays held start the quit once; GMquit itself runs from the next
  // frame.
  if ((padHeld & 0x8000) && gmQuitLatch == 0) {
    gmQuitLatch = 1;
    gmMode = GM_MODE_QUIT;
    return 1;
  }
  if (plat::getAsyncKeyState(plat::VK_F7) & 1) gmTwoInt ^= 1;
  if (plat::getAsyncKeyState(plat::VK_F6) & 1) gmGaugeType ^= 1;
  gmLogicOnly = uint32_t(logicOnly);
  SFXtickSE();
  for (const auto& m : kModes)
    if (m.mode == gmMode) return m.fn(logicOnly);
  return 0;
}

// One pass normally, two with gmTwoInt and up to three more with gmFastForward, five in all. The
// flag is tested before each extra pass, so a pass that clears it ends them. A logic-only frame
// returns before the quit test, which then waits for the next full frame.
int GMfieldFrame(int logicOnly) {
  logicPass();
  if (gmTwoInt) logicPass();
  for (int extra = 0; extra < 3 && gmFastForward; extra++) logicPass();
  if (logicOnly) return 0;
  if (gmQuitNow) {
    plat::destroyWindow(gmWindow);
    return 1;
  }
  if (gmMode == GM_MODE_FROZEN) return 1;
  GMdrawFrame();
  return 0;
}

// Positions come before the list that is built from the actors, and sorting before drawing, since
// the list's order is the drawing order.
void GMdrawFrame() {
  SCRdrawBack();
  ACTcalcScreenPos();
  ACTbuildDrawList();
  ACTsortDrawList();
  ACTdrawList(actDrawList);
  SCRpresent();
}

int GMbackToTitle(int logicOnly) {
  startFadeOut(GMbackToTitleDirector);
  return logicOnly;
}

int GMquit(int logicOnly) {
  SCRcommitFade();
  startFadeOut(GMquitDirector);
  // Also set here for a quit that did not come from the held button, which could otherwise start
  // the fade over.
  gmQuitLatch = 1;
  return logicOnly;
}

// Pass 20 comes after the 15 step fade, so the composite is cleared unseen; the title follows on
// pass 26. These are logic passes, so with gmTwoInt they go by in half the frames.
void GMbackToTitleDirector(ActRecord* a) {
  int32_t n = countPass(a);
  if (n == 20) {
    UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
    BGmarkRect(nullptr, 0x7FFFFFFF);
  } else if (n == 26) {
    ACTdelete(a);
    gmMode = GM_MODE_TITLE;
  }
}

void GMquitDirector(ActRecord* a) {
  int32_t n = countPass(a);
  if (n == 20) {
    DglRect all{0, 0, 640, 480};
    UTLfill(SCR_COMPOSITE, &all, SCR_KEY_INDEX);
  } else if (n == 25) {
    ACTdelete(a);
    // GMfieldFrame sees this after its passes and destroys the window.
    gmQuitNow = 1;
  }
}
