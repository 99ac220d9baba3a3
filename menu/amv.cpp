/*
 * Plays one movie at a time through a platform movie object kept in globals that the playback
 * calls share. AMVinit makes the object, AMVrenderFile loads a file into it, and only then do
 * play, pause, stop and seek act; before that they return a failure value. gRendered is 1 only
 * while gGraph is set, so most calls test just that flag before they use the pointer. AMVprobe and
 * AMVofferInstall stand apart and leave this state alone.
 */
#include "menu/amv.h"

#include <cstdio>
#include <string>

#include "menu/mnulaunch.h"
#include "menu/mnustate.h"
#include "platform/debug.h"
#include "platform/movie.h"
#include "platform/msgbox.h"
#include "services/exec.h"
#include "services/lang.h"
#include "services/reg.h"

namespace {

plat::Movie* gGraph = nullptr;
int gRendered = 0;
int gState = AMV_NONE;
plat::Hwnd gOwner = plat::Hwnd::None;
int gX = 0, gY = 0, gWidth = 0, gHeight = 0;

// A player stuck in its pause is stopped anyway after this long.
constexpr uint32_t kPauseWaitMs = 5000;

void say(const char* line) { plat::debugOut(line); }

}  // namespace

int AMVprobe() {
  // A trial player of its own, made and released at once, so a player already in gGraph is not
  // disturbed.
  plat::Movie* m = plat::movieCreate();
  if (!m) return 0;
  plat::movieRelease(m);
  return 1;
}

int AMVofferInstall(plat::Hwnd) {
  uint32_t language = SYSgetLanguage();
  uint8_t byte;
  // The stored byte, when there is one, wins over the system's language: a stored 17 gives the
  // Japanese text on an English system.
  if (REGgetSysByte("Language", &byte)) language = byte;
  std::string text = language == 17
                         ? "Active Movieを初期化できません。\n"
                           "ムービーを再生するには、Active Movieをインストールする必要があります。\n"
                           "今すぐActive Movieをインストールしますか？\n"
                         : "Cannot initializing Active Movie.\n"
                           "If you want to play movie. You must be install Active Movie.\n"
                           "Do you install Active Movie now ?\n";
  int a = plat::messageBox("Active Movie Initialize error", text, plat::MB_OKCANCEL | plat::MB_SYSTEMMODAL);
  if (a != plat::IDOK) return 0;
  // Other languages have no installer: OK then starts nothing and still returns 1, as it also does
  // when the start fails.
  const char* installer = language == 9 ? "amovie.exe" : language == 17 ? "Jaamovie.exe" : language == 18 ? "Koamovie.exe" : nullptr;
  if (installer) {
    // Room for the longest menu folder and the installer's name after it.
    char path[sizeof MNUstate().menuFolder + 24];
    std::snprintf(path, sizeof path, "%s\\amovie\\%s", MNUstate().menuFolder, installer);
    if (!SYSexecWait(path, sizeof path, "")) MNUtellStartFailure();
  }
  return 1;
}

int AMVinit() {
  // Releasing first keeps it to one graph, and a failed create leaves the state at AMV_NONE.
  AMVrelease();
  gGraph = plat::movieCreate();
  if (!gGraph) {
    say("AMVinit : CoCreateInstance failed\n");
    return 0;
  }
  return 1;
}

void AMVrelease() {
  // The stop comes while gGraph and gRendered still stand, since AMVstop refuses without them.
  if (gState == AMV_PLAYING || gState == AMV_PAUSED) AMVstop();
  if (gGraph) {
    plat::movieSetOwner(gGraph, plat::Hwnd::None);
    plat::movieRelease(gGraph);
  }
  gGraph = nullptr;
  gRendered = 0;
  gState = AMV_NONE;
  gOwner = plat::Hwnd::None;
}

int AMVrenderFile(plat::Hwnd window, const char* path, int x, int y, int width, int height) {
  // A graph that already holds a file is replaced by a new one; if that cannot be made, gGraph is
  // null and the next check returns 0.
  if (gGraph && gRendered) AMVinit();
  if (!gGraph) {
    say("AMVrenderFile : AMV not initialized\n");
    return 0;
  }
  // The file name as the player takes it: at most 260 characters.
  std::string name(path ? path : "");
  if (name.size() > 260) name.resize(260);
  if (!plat::movieRender(gGraph, name)) {
    say("AMVrenderFile : Cannot render file\n");
    return 0;
  }
  gRendered = 1;
  gState = AMV_STOPPED;
  gOwner = window;
  gX = x, gY = y, gWidth = width, gHeight = height;
  // The video window covers one pixel more than the rectangle each way.
  if (plat::movieHasVideo(gGraph)) {
    plat::movieSetOwner(gGraph, window);
    plat::movieSetRect(gGraph, x, y, width + 1, height + 1);
  }
  return 1;
}

int AMVplay() {
  if (!gRendered) {
    say("AMVplay : Cannot playing\n");
    return 0;
  }
  if (gState == AMV_PLAYING) {
    say("AMVplay : Already playing\n");
    return 1;
  }
  plat::movieRun(gGraph);
  if (!plat::movieHasVideo(gGraph)) {
    say("AMVplay : Cannot playing\n");
    return 0;
  }
  gState = AMV_PLAYING;
  return 1;
}

int AMVpause() {
  if (!gRendered) {
    say("AMVpause : Cannot paused\n");
    return 0;
  }
  if (gState != AMV_PLAYING) {
    say("AMVpause : Not playing\n");
    return 1;
  }
  if (!plat::moviePause(gGraph)) {
    say("AMVpause : Cannot paused\n");
    return 0;
  }
  gState = AMV_PAUSED;
  return 1;
}

int AMVabortStop() {
  if (!gRendered) {
    say("AMVabortStop : Cannot stoped\n");
    return 0;
  }
  if (gState == AMV_STOPPED) {
    say("AMVabortStop : Not playing\n");
    return 1;
  }
  if (!plat::movieStop(gGraph)) {
    say("AMVabortStop : Cannot stoped\n");
    return 0;
  }
  plat::movieSeek(gGraph, 0);
  gState = AMV_STOPPED;
  return 1;
}

int AMVstop() {
  if (!gRendered || !gGraph) {
    say("AMVstop : Cannot stoped\n");
    return 0;
  }
  // Unlike AMVabortStop, this pauses and rewinds first, then gives the pause time to settle before
  // the stop. No result is looked at, so a stuck pause only costs the wait and the state still
  // becomes AMV_STOPPED.
  plat::moviePause(gGraph);
  plat::movieSeek(gGraph, 0);
  plat::movieWaitState(gGraph, kPauseWaitMs, nullptr);
  plat::movieStop(gGraph);
  gState = AMV_STOPPED;
  return 1;
}

// -1 tells "nothing rendered" from a movie standing at 0.
double AMVgetPosition() { return gRendered ? plat::moviePosition(gGraph) : -1; }

int AMVsetPosition(double seconds) {
  if (!gRendered) return 0;
  double d = plat::movieDuration(gGraph);
  // A time outside the movie, before its start too, goes to the end: with a duration of 2, both -1
  // and 99 seek to 2.
  plat::movieSeek(gGraph, seconds < 0 || seconds >= d ? d : seconds);
  return 1;
}

double AMVgetDuration() { return gRendered ? plat::movieDuration(gGraph) : 0; }

int AMVshowVideo() {
  if (!gRendered) return 0;
  plat::movieSetVisible(gGraph, true);
  return 1;
}

int AMVhideVideo() {
  if (!gRendered) return 0;
  plat::movieSetVisible(gGraph, false);
  return 1;
}

int AMVstate() { return gState; }

void AMVreset() {
  gGraph = nullptr;
  gRendered = 0;
  gState = AMV_NONE;
  gOwner = plat::Hwnd::None;
}
