/*
 * Runs the title as one state machine, the director, which GMtitle creates in list 2 and which
 * makes its sprites in list 5. The sprites move themselves; the shines and the menu items reach
 * the director through their parent address, and the shines' end is what starts the press-start
 * state. States run 0-3, 1000-1080, 4-120, 200, then 300-330 for the menu, with 210 leading back
 * to 0. Each state reads the frame counter, and every change goes through go. The title ends when
 * a choice sets the next mode, or a child list takes over, and the director deletes itself.
 */
#include "fernel2/field/gmtitle.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/field/cmdscr.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/gmover.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/scene.h"
#include "fernel2/field/uisys.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/blt.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "services/sound.h"

namespace {
constexpr Fixed16 ONE = 0x10000;
// Either of two pad bits counts as OK.
constexpr uint32_t OK = 0x140, MAPPED_KEY = 0x400, UP = 4, DOWN = 8;
// A picture number holds its sheet in the upper half: 0x12 is 18 and 0x13 is 19, so 0x120018 is
// cel 0x18 of kSheet. What a number shows therefore depends on which file the sheet holds in the
// current state.
constexpr int kLogoSheet = 19, kSheet = 18;
constexpr uint32_t kAttr = 0x4030002;
constexpr Fixed16 kDepth = 100 * ONE;
constexpr uint32_t kBand = 245;
constexpr int kItems = 5;

// A state change: the counter restarts (or takes the row's value) and this call does
// not count.
void go(ActRecord* d, int32_t state, int32_t counter = 0) {
  ACTwordRef(d, GMT_STATE / 4) = state;
  ACTwordRef(d, GMT_COUNT / 4) = counter;
}

void markAll() { BGmarkDirty(nullptr); }
void clear127(uint32_t index) {
  UTLfill(SCR_COMPOSITE, nullptr, index);
  markAll();
}
void brightnessAt(Fixed16 b) { SCRfade(b, b, 0, 0); }
// The director lives in list 2 and so survives this.
void deleteSprites() { ACTfreeLists(5, 6); }

// The maker logo: cels 0-6 for 3 frames each, 7 for 150, 6-0 again, then the loop.
const uint32_t kLogoTable[] = {0, 3, 1, 3, 2, 3, 3, 3, 4, 3, 5, 3, 6, 3, 7, 150,
                               6, 3, 5, 3, 4, 3, 3, 3, 2, 3, 1, 3, 0, 3, 0xFFFF, 0};
// The items' cels: new game, load, options, cleared saves, quit.
const uint32_t kItemCels[kItems] = {2, 3, 4, 31, 5};

ActRecord* sprite(ActExecFn exec, ChrNo chr, int32_t x, int32_t y) {
  // x and y are whole pixels here and become 16.16 below. The result is null when no actor could
  // be made, and callers must check it before setting more.
  ActRecord* s = ACTcreate(exec, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->chr = chr;
  s->attr = kAttr;
  s->scaleX = s->scaleY = ONE;
  s->scrX = x * ONE, s->scrY = y * ONE;
  s->depth = kDepth;
  return s;
}

void line(int32_t n) {
  if (ActRecord* s = sprite(GMtitleLineExec, 0x120000 + uint32_t(n), 320, 48 * (n + 1))) {
    s->draw = SPCfuncId(ACTdrawHalf);
    s->blend = 0;
  }
}

// Every 128 frames a line until `last`; true once it was made.
bool lineEvery128(ActRecord* d, int32_t last) {
  if (ACTwordRef(d, GMT_COUNT / 4) < 128) return false;
  int32_t n = ACTwordRef(d, GMT_STEP / 4)++;
  line(n);
  ACTwordRef(d, GMT_COUNT / 4) = 0;
  return n >= last;
}

void strips() {
  // 120 strips from each side, two rows high and interleaved: y = 0 gives rows 0-1 from the left
  // and rows 2-3 from the right. At 8 pixels a frame the 640 pixels take 80 frames.
  for (int32_t y = 0; y < 480; y += 4) {
    if (ActRecord* s = ACTcreate(GMtitleStripExec, 5)) s->scrX = -640 * ONE, s->scrY = y * ONE, ACTwordRef(s, GMT_SPEED / 4) = 8;
    if (ActRecord* s = ACTcreate(GMtitleStripExec, 5))
      s->scrX = 640 * ONE, s->scrY = (y + 2) * ONE, ACTwordRef(s, GMT_SPEED / 4) = -8;
  }
}

void titlePieces() {
  SCRputChr(0x120000, SCR_COMPOSITE, 0, 0, 0);
  SCRputChr(0x120001, SCR_COMPOSITE, 64, 64, 1);
  SCRputChr(0x120017, SCR_COMPOSITE, 192, 448, 1);
  markAll();
}

ActRecord* logo(Fixed16 scale) {
  ActRecord* s = sprite(GMtitleLogoExec, 0x120018, 316, 132);
  if (!s) return nullptr;
  s->draw = SPCfuncId(ACTdrawAdd);
  s->blend = 255;
  s->scaleX = s->scaleY = scale;
  // A logo made at full size gets state 100 at once, so its exec leaves it alone; a smaller one
  // needs the scaled attribute to grow.
  if (scale < ONE) s->attr |= ATTR_SCALED;
  else ACTwordRef(s, GMT_ACT_STATE / 4) = 100;
  return s;
}

// The band [from, from + 64) of the shine's picture lit: filled and the logo taken off.
void shineBand(int32_t from, int32_t width) {
  DglRect dst, src;
  UTLgetChrRect(&dst, 0x12001A);
  UTLgetChrRect(&src, 0x120019);
  // Clips the band to both pictures. A band from -62 with width 64 lights only columns 0 and 1,
  // and one wholly outside returns below without drawing.
  int32_t x0 = std::max(from, 0), x1 = std::min({from + width, dst.width, src.width});
  if (x1 <= x0) return;
  DglRect d{dst.x + x0, dst.y, x1 - x0, std::min(dst.height, src.height)};
  DglRect s{src.x + x0, src.y, x1 - x0, d.height};
  // The fill must come before the subtraction, which works on what is already there. Refilling
  // also lets overlapping bands be redrawn every frame without darkening further. Both write into
  // the sheet itself, so columns stay lit after the band has passed and the still sprite shows
  // them.
  UTLfill(kSheet, &d, kBand);
  bltSub(kSheet, &s, kSheet, &d, 255);
}

void still() { sprite(GMtitleStillExec, 0x12001A, 320, 192); }

void shine(ActRecord* d, int32_t from, int32_t state) {
  ActRecord* s = ACTcreate(GMtitleShineExec, 5);
  if (!s) return;
  s->parent = ACTaddr(d);
  ACTwordRef(s, GMT_BAND / 4) = from;
  ACTwordRef(s, GMT_ACT_STATE / 4) = state;
}

void toMenu(ActRecord* d) {
  // State 300 acts once its counter is above 64, so a start at 64 gives one idle frame and then
  // one item per frame.
  ACTwordRef(d, GMT_STEP / 4) = 0;
  go(d, 300, 64);
}

// The build-up skipped: the finished title at once.
void skipToMenu(ActRecord* d) {
  // The shines must go first: a surviving one would later send the director from the menu back to
  // state 200.
  deleteSprites();
  titlePieces();
  brightnessAt(ONE);
  logo(ONE);
  still();
  shineBand(0, 0x7FFF);
  toMenu(d);
}

ActRecord* director(ActRecord* a) {
  auto* d = static_cast<ActRecord*>(ACTrecord(a->parent));
  // The parent's record may have ended or been reused for another actor, so both its life and its
  // exec are checked.
  return d && ACTisLive(d) && d->exec == SPCfuncId(GMtitleDirector) ? d : nullptr;
}

// A save was chosen: the list stays to switch to the continue, the title's own
// pictures go with the director so that none is left over the field.
void leaveForSave() {
  const uint32_t own[] = {SPCfuncId(GMtitleLogoExec), SPCfuncId(GMtitleShineExec), SPCfuncId(GMtitleItemExec),
                          SPCfuncId(GMtitleLineExec), SPCfuncId(GMtitleStripExec), SPCfuncId(GMtitleStillExec)};
  int w = ACTwalkBegin(5);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
    if (std::find(std::begin(own), std::end(own), a->exec) != std::end(own)) ACTdelete(a);
  ACTwalkEnd(w);
}

// State 320: the chosen item; `left` is the blend switch as the frame found it (as
// the options left it, before the title forced it on again).
void choose(ActRecord* d, int32_t c, uint32_t left) {
  int32_t& step = ACTwordRef(d, GMT_STEP / 4);
  switch (ACTwordRef(d, GMT_CURSOR / 4)) {
    case 0:
      SFXfadeBgm(0, 30);
      // The 25-frame fade is over before the sprites and the picture are cleared at 30, so their
      // removal is not seen.
      if (c == 1) SCRfade(ONE, 0, 25, 0);
      if (c == 30) deleteSprites(), clear127(0);
      if (c == 35) {
        SFXstopBgm();
        gmMode = GM_MODE_NEW_GAME;
        bltEnabled = gmSavedBlend;
        ACTdelete(d);
      }
      return;
    case 4:
      SCRfade(ONE, 0, 30, 0);
      go(d, 330);
      return;
    default: break;
  }
  // The child screens: opened at step 0, then waited for at 2; the options close
  // by lowering the step to 1, the lists by raising it to 3.
  bool options = ACTwordRef(d, GMT_CURSOR / 4) == 2;
  if (step == 0) {
    ActRecord* child = options ? UIoptions(gmSavedBlend) : ACTwordRef(d, GMT_CURSOR / 4) == 1 ? UIloadList() : UIclearedList();
    // Without a child nobody would ever raise or lower the step, so the menu simply resumes.
    if (!child) return go(d, 310);
    child->parent = ACTaddr(d);
    if (!options) {
      ACTwordRef(d, GMT_ANSWER / 4) = -1;
      ACTwordRef(child, GMT_ANSWER / 4) = -1;
      ACTwordRef(child, 540 / 4) = 1;  // the list's mark that the title opened it
    }
    step = 2;
  } else if (step == 1) {
    if (options) {
      // `left` is needed because the director has already forced bltEnabled to 1 in this frame,
      // and its own check carries over only a switch turned off. A switch turned on again is
      // picked up here.
      gmSavedBlend = left;
      bltEnabled = 1;
    }
    go(d, 310);
  } else if (step == 3) {
    // Restored even when the answer 0 leads back to the menu; the director's next call then saves
    // an off switch and forces it on again.
    bltEnabled = gmSavedBlend;
    if (ACTwordRef(d, GMT_ANSWER / 4) == 0) return go(d, 310);
    leaveForSave();
    ACTdelete(d);
  }
}
}  // namespace

int GMtitle(int logicOnly) {
  GMsceneScreen();
  gmFastForward = 0;
  // Taken before the director's first run, which may force the switch on.
  gmSavedBlend = bltEnabled;
  UTLloadGrid(15, "sysfont.cnx", SCR_KEY_INDEX, 8, 8);
  UTLloadCelSys(49, "messwin2.cnx", SCR_KEY_INDEX, "messwin.cel");
  SCRresetFade();
  GMsceneClear();
  gmHasSave = 0;
  // Stops at the first slot whose header can be read; one is enough to start the menu's cursor on
  // load.
  for (int n = 0; n < 3 && !gmHasSave; n++) {
    SavHeader h{};
    gmHasSave = SAVslotHeader(n, &h) ? 1 : 0;
  }
  if (ActRecord* d = ACTcreate(GMtitleDirector, 2)) d->flags = 0, d->attr = 0;
  clear127(SCR_KEY_INDEX);
  gmModeReady = 1;
  return logicOnly;
}

void GMtitleDirector(ActRecord* d) {
  uint32_t left = bltEnabled;
  if (!bltEnabled) gmSavedBlend = 0, bltEnabled = 1;
  int32_t state = ACTwordRef(d, GMT_STATE / 4), c = ACTwordRef(d, GMT_COUNT / 4);
  bool ok = (padPressed & OK) != 0;
  // Covers 1030 to 1060. Starting state 1070 at 160 meets its exact test on the next frame, so the
  // fade-out begins without the usual wait.
  if (ok && state >= 1030 && state < 1070) {
    SFXplayBgm(17, 0);
    return go(d, 1070, 160);
  }
  // Not before 6, because the finished title needs the sheet that state 4 loads.
  if (ok && state >= 6 && state < 200) return skipToMenu(d);
  switch (state) {
    case 0:
      UTLloadGrid(kLogoSheet, "tlvrlog.cnx", SCR_KEY_INDEX, 320, 64);
      UTLsetHotspot(kLogoSheet, 160, 32);
      SCRresetFade();
      UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
      // A restart begins its count afresh, or it would end the next press-start at once.
      ACTwordRef(d, GMT_IDLE / 4) = 0;
      ACTwordRef(d, GMT_STEP / 4) = 0;
      return go(d, 1);
    case 1:
      if (c == 30) return go(d, 2);
      break;
    case 2:
      d->chr = 0x130000;
      d->attr = kAttr;
      d->scrX = 320 * ONE, d->scrY = 240 * ONE;
      d->depth = 0;
      d->scaleX = d->scaleY = ONE;
      d->animCtl = 1;
      return go(d, 3);
    case 3:
      d->flags |= ACT_DRAWN;
      if (c == 30) SFXplaySE(0);
      // Cels 0-6 take 21 frames, cel 7 150 and the way back 21, 192 in all; the call after that
      // reaches the loop mark and ends the logo.
      if (ACTanimate(d, kLogoTable, sizeof kLogoTable / 4) == 0xFFFF0000u || ok) {
        d->flags &= ~ACT_DRAWN;
        return go(d, 1000);
      }
      break;
    case 1000:
      SNDstopAll();
      UTLloadGrid(kLogoSheet, "op_bg.cnx", SCR_KEY_INDEX, 640, 480);
      UTLloadCelSys(kSheet, "op_font.cnx", SCR_KEY_INDEX, "op_font.cel");
      SCRresetFade();
      bltSetup();
      bltLoadCube(9);
      CMDreplaceWipe();
      SFXplayBgm(0, 0);
      // The song is started first and then silenced, so that the fade to 127 rises from nothing.
      bgmFadeLevel = 0;
      MIDsetVolume(0);
      SFXfadeBgm(127, 60);
      return go(d, 1010);
    case 1010:
      if (c == 10) {
        UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
        SCRputChr(0x130000, SCR_COMPOSITE, 0, 0, 0);
        markAll();
        brightnessAt(0);
        return go(d, 1020);
      }
      break;
    case 1020:
      SCRfade(0, ONE, 32, 0);
      // From 96 the first line is due after 32 frames, just as the fade-in ends.
      return go(d, 1030, 96);
    case 1030:
      if (lineEvery128(d, 2)) return go(d, 1040);
      break;
    case 1040:
      if (c == 96) return go(d, 1050);
      break;
    case 1050:
      strips();
      return go(d, 1060);
    case 1060:
      if (lineEvery128(d, 7)) return go(d, 1070);
      break;
    case 1070:
      if (c == 160) {
        SCRfade(ONE, 0, 32, 0);
        return go(d, 1080);
      }
      break;
    case 1080:
    case 210:
      // The fade of 32 frames is done by now. The strips must also be gone before state 4 releases
      // the logo sheet, since each copies from it every frame.
      if (c == 39) deleteSprites();
      if (c == 40) {
        clear127(SCR_KEY_INDEX);
        return go(d, state == 1080 ? 4 : 0);
      }
      break;
    case 4:
      DGLreleaseSurface(kLogoSheet);
      UTLloadCelSys(kSheet, "titleall.cnx", SCR_KEY_INDEX, "titleall.cel");
      SCRresetFade();
      UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
      bltSetup();
      bltLoadCube(8);
      CMDreplaceWipe();
      return go(d, 5);
    case 5:
      if (c == 10) {
        SCRputChr(0x120001, SCR_COMPOSITE, 64, 64, 1);
        markAll();
        brightnessAt(0);
        return go(d, 6);
      }
      break;
    case 6:
      SCRfade(0, ONE / 2, 32, 0);
      ACTwordRef(d, GMT_CURSOR / 4) = 0;
      return go(d, 7);
    case 7:
      if (c >= 24) return go(d, 10);
      break;
    case 10:
      logo(ONE / 16);
      return go(d, 20);
    case 20:
      if (c >= 8) {
        SCRfade(ONE / 2, 2 * ONE, 24, 0);
        return go(d, 30);
      }
      break;
    case 30:
      if (c == 49) {
        SCRfade(2 * ONE, ONE, 32, 0);
        return go(d, 100);
      }
      break;
    case 100:
      titlePieces();
      return go(d, 110);
    case 110:
      if (c == 49) {
        still();
        // Two adjacent bands of 64 that move together as one of 128: the second leads from 0, the
        // first follows from -64. State 120 has no case of its own; it lasts until they finish.
        shine(d, -64, 0);
        shine(d, 0, 100);
        return go(d, 120);
      }
      break;
    case 200: {
      if (c > 32) GMoneFrame(0x12001D, 320 * ONE, 352 * ONE, kDepth, 0, 0);
      if (ok) return toMenu(d);
      // Two per frame: after 1800 frames the count is 3600, and the 1801st makes it 3602 and
      // passes the limit of 3601.
      int32_t idle = ACTwordRef(d, GMT_IDLE / 4) += 2;
      if ((gmBgmOn && MIDqueryState()) || (!gmBgmOn && idle >= GMT_IDLE_RESTART)) {
        SFXfadeBgm(0, 32);
        SCRfade(ONE, 0, 32, 0);
        return go(d, 210);
      }
      // The blink counts for itself and returns, as the common count at the end would advance it
      // twice.
      if (++ACTwordRef(d, GMT_COUNT / 4) > 64) ACTwordRef(d, GMT_COUNT / 4) = 0;
      return;
    }
    case 300:
      if (c > 64) {
        int32_t n = ACTwordRef(d, GMT_STEP / 4)++;
        if (ActRecord* s = sprite(GMtitleItemExec, 0x120002 + uint32_t(n), -128, 256 + 36 * n)) {
          s->parent = ACTaddr(d);
          ACTwordRef(s, GMT_ITEM / 4) = n;
        }
        if (n + 1 >= kItems) {
          ACTwordRef(d, GMT_CURSOR / 4) = gmHasSave ? 1 : 0;
          bgmSong = 17;
          return go(d, 310);
        }
      }
      break;
    case 310: {
      int32_t& cursor = ACTwordRef(d, GMT_CURSOR / 4);
      if (padPressed & MAPPED_KEY) bltMapped ^= 1;
      // One action per frame, in this order: a direction pressed together with OK moves the cursor
      // and the OK is dropped.
      if (padPressed & UP) {
        SFXplaySE(59);
        cursor = cursor == 0 ? kItems - 1 : cursor - 1;
      } else if (padPressed & DOWN) {
        SFXplaySE(59);
        cursor = cursor == kItems - 1 ? 0 : cursor + 1;
      } else if (ok) {
        SFXplaySE(53);
        // choose opens its child screen only at step 0, and the step still holds the number of
        // items made.
        ACTwordRef(d, GMT_STEP / 4) = 0;
        return go(d, 320);
      }
      break;
    }
    case 320:
      choose(d, c, left);
      // The choice may have deleted the director or changed its state; counting on would touch an
      // ended actor or start the new state at 1.
      if (!ACTisLive(d) || ACTwordRef(d, GMT_STATE / 4) != 320) return;
      break;
    case 330:
      if (c == 31) deleteSprites(), clear127(0);
      if (c == 40) {
        gmMode = GM_MODE_QUIT;
        bltEnabled = gmSavedBlend;
        ACTdelete(d);
        return;
      }
      break;
    default: break;
  }
  ACTwordRef(d, GMT_COUNT / 4)++;
}

void GMtitleLogoExec(ActRecord* a) {
  if (ACTwordRef(a, GMT_ACT_STATE / 4) == 100) return;
  int32_t& speed = ACTwordRef(a, GMT_SPEED / 4);
  // The speed itself grows, so the logo accelerates. From 4096, the sum after 18 frames is 60013
  // and after 19 it is 66226, which passes 65536 and is set back to exactly 1.0.
  speed = std::min(speed + 327, 13107);
  a->scaleX += speed, a->scaleY += speed;
  if (a->scaleX >= ONE) {
    a->scaleX = a->scaleY = ONE;
    a->attr &= ~ATTR_SCALED;
    ACTwordRef(a, GMT_ACT_STATE / 4) = 100;
  }
}

void GMtitleShineExec(ActRecord* a) {
  int32_t& band = ACTwordRef(a, GMT_BAND / 4);
  band += 2;
  shineBand(band, 64);
  // Both shines take 121 steps (-64 to 178 and 0 to 242), so they end in the same frame and set
  // the same state twice. If their lengths differed, the later one could pull the director out of
  // the menu.
  if (band > (ACTwordRef(a, GMT_ACT_STATE / 4) == 100 ? 240 : 176)) {
    if (ActRecord* d = director(a)) go(d, 200, 32);
    ACTdelete(a);
  }
}

void GMtitleItemExec(ActRecord* a) {
  int32_t n = ACTwordRef(a, GMT_ITEM / 4);
  a->chr = 0x120000 + kItemCels[n < 0 || n >= kItems ? 0 : n];
  if (ACTwordRef(a, GMT_ACT_STATE / 4) == 0) {
    // A tenth of the remaining way each frame: 44.8 pixels at first, then ever less. Such steps
    // would hardly close the last gap, so from 318 it snaps to 320 and the blending starts.
    a->scrX += (320 * ONE - a->scrX) / 10;
    if (a->scrX >= 318 * ONE) {
      a->scrX = 320 * ONE;
      a->draw = SPCfuncId(ACTdrawHalf);
      a->blend = 128;
      ACTwordRef(a, GMT_ACT_STATE / 4) = 1;
    }
    return;
  }
  ActRecord* d = director(a);
  // The chosen item goes from 128 to 255 in 16 frames and the others sink back at the same rate.
  // Without a director every item dims.
  if (d && ACTwordRef(d, GMT_CURSOR / 4) == n) a->blend = std::min(a->blend + 8, 255);
  else a->blend = std::max(a->blend - 8, 128);
}

void GMtitleLineExec(ActRecord* a) {
  if (a->draw == 0) return;
  // 63 frames bring the blend to 252; the 64th passes 255 and switches to the plain draw, which
  // also stops this exec.
  a->blend += 4;
  if (a->blend >= 255) a->draw = 0;
}

void GMtitleStripExec(ActRecord* a) {
  int32_t speed = ACTwordRef(a, GMT_SPEED / 4);
  a->scrX += speed * ONE;
  // The speed is never cleared, so a strip at rest steps past 0 every frame and is put back here.
  if ((speed > 0 && a->scrX > 0) || (speed < 0 && a->scrX < 0)) a->scrX = 0;
  int32_t x = a->scrX >> 16, y = a->scrY >> 16;
  DglRect pic;
  UTLgetChrRect(&pic, 0x130001);
  // Each strip copies the rows of its own height, so the strips together make up the whole second
  // picture once they have arrived.
  DglRect src{pic.x, pic.y + y, 640, 2};
  DGLbltFast(kLogoSheet, &src, SCR_COMPOSITE, x, y, 0);
  DglRect dirty{x, y, 640, 2};
  BGmarkDirty(&dirty);
}

void GMtitleStillExec(ActRecord*) {}
