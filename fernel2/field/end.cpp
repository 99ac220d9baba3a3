/*
 * Plays the staff roll as a state machine: ENDinit loads the sheets and makes the director, which
 * then takes at most one state a frame. A step that makes or sends away a picture or text sets the
 * director's pending count to 1, and the director stands still until that actor calls done, so
 * timed waits start only after the movement before them ends. Texts are revealed and wiped by
 * repainting their cels in the loaded sheet, with a second, untouched copy to work from.
 */
#include "fernel2/field/end.h"

#include <algorithm>
#include <cstring>

#include "engine/act.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/scene.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/blt.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

ActRecord* endTitle;
ActRecord* endNames[4];

namespace {
constexpr Fixed16 ONE = 0x10000;
constexpr uint32_t OK = 0x140;
// A sheet's slot is the upper half of its chr numbers: slot 17 gives 0x110000, slot 19 gives
// 0x130000.
constexpr int kPictures = 16, kTexts = 17, kClean = 18, kMasks = 19;
constexpr uint32_t kBand = 245;
constexpr int kPages = 7;

ActRecord* director(ActRecord* a) { return static_cast<ActRecord*>(ACTrecord(a->parent)); }
// The count is not taken below zero, and a director that is gone is left alone. Call it before
// ACTdelete, since it reads the actor's parent.
void done(ActRecord* a) {
  if (ActRecord* d = director(a); d && ACTisLive(d) && ACTwordRef(d, END_PENDING / 4) > 0) ACTwordRef(d, END_PENDING / 4)--;
}

// Each page's title and first names text (page 5 has four names).
const uint32_t kTitles[kPages] = {1, 3, 5, 7, 9, 14, 16};

// The size packs width low and height high: a 256 x 32 text centred on 320, 240 goes to 192, 224.
// When no record can be made the pending count stays as it was, so the director goes on with its
// waits.
ActRecord* reveal(ActRecord* d, uint32_t n, int32_t x, int32_t y, bool centred) {
  ActRecord* r = ACTcreate(ENDrevealExec, 5);
  if (!r) return nullptr;
  r->flags = ACT_DRAWN;
  r->chr = 0x110000 + n;
  r->attr = 0x4010002;
  r->scaleX = r->scaleY = ONE;
  uint32_t size = UTLgetChrSize(r->chr);
  if (centred) x -= int32_t(size & 0xFFFF) / 2, y -= int32_t(size >> 16) / 2;
  r->scrX = x * ONE, r->scrY = y * ONE;
  r->parent = ACTaddr(d);
  ACTwordRef(r, END_BAND / 4) = -64;
  ACTwordRef(d, END_PENDING / 4) = 1;
  return r;
}

// A record that is null or no longer live is skipped without setting the count, or the director
// would wait for ever.
void leave(ActRecord* d, ActRecord* r) {
  if (r && ACTisLive(r)) {
    ACTwordRef(r, END_ACT_STATE / 4) = 100;
    ACTwordRef(r, END_BAND / 4) = -64;
    ACTwordRef(d, END_PENDING / 4) = 1;
  }
}

// A wait of n frames: the counter counts from 0 to above n.
bool waited(ActRecord* d, int32_t n) {
  // True on call n + 1: with n = 32 the 33rd call lifts the counter above 32, and clears it for
  // the next wait.
  if (++ACTwordRef(d, END_WAIT / 4) <= n) return false;
  ACTwordRef(d, END_WAIT / 4) = 0;
  return true;
}

void go(ActRecord* d, int32_t state) { ACTwordRef(d, END_STATE / 4) = state; }

void at(Fixed16 b) { SCRfade(b, b, 0, 0); }
}  // namespace

int ENDinit(int logicOnly) {
  GMsceneScreen();
  gmFastForward = 0;
  UTLloadGrid(15, "sysfont.cnx", SCR_KEY_INDEX, 8, 8);
  UTLloadCel(kPictures, "endall.cnx", SCR_KEY_INDEX, "endall.cel");
  UTLloadCelSys(kTexts, "staff.cnx", SCR_KEY_INDEX, "staff.cel");
  UTLloadCelSys(kClean, "staff.cnx", SCR_KEY_INDEX, "staff.cel");
  UTLloadGridSys(kMasks, "staff2.cnx", SCR_KEY_INDEX, 64, 32);
  GMsceneStart(7);
  endTitle = nullptr;
  std::memset(endNames, 0, sizeof endNames);
  if (ActRecord* d = ACTcreate(ENDdirectorExec, 5)) d->attr = 0;
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  BGmarkDirty(nullptr);
  gmModeReady = 1;
  return logicOnly;
}

void ENDdirectorExec(ActRecord* d) {
  if (ACTwordRef(d, END_PENDING / 4) != 0) return;
  int32_t page = ACTwordRef(d, END_PAGE / 4);
  int32_t& name = ACTwordRef(d, END_NAME / 4);
  auto* picture = static_cast<ActRecord*>(ACTrecord(d->child));
  switch (ACTwordRef(d, END_STATE / 4)) {
    case 0: at(0), go(d, 1); break;
    case 1: SFXplayBgm(6, 0), at(ONE), go(d, 5); break;
    case 5: if (waited(d, 128)) go(d, 10); break;
    case 10: endTitle = reveal(d, 0, 320, 240, true), go(d, 11); break;
    case 11: if (waited(d, 32)) go(d, 12); break;
    case 12: leave(d, endTitle), go(d, 13); break;
    case 13: at(0), go(d, 14); break;
    case 14: if (waited(d, 32)) go(d, 20); break;
    case 20:
      SCRfade(0, ONE, 160, 0);
      if (ActRecord* p = ACTcreate(ENDpictureExec, 5)) {
        p->flags = ACT_DRAWN;
        p->chr = 0x100000 + uint32_t(page);
        p->attr = 0x10000;
        p->scaleX = p->scaleY = ONE;
        p->scrX = 80 * ONE, p->scrY = 480 * ONE;
        ACTwordRef(p, END_SPEED / 4) = -4;
        ACTwordRef(p, END_TARGET / 4) = 32;
        p->parent = ACTaddr(d);
        d->child = ACTaddr(p);
        ACTwordRef(d, END_PENDING / 4) = 1;
      }
      name = 0;
      go(d, 21);
      break;
    case 21: endTitle = reveal(d, kTitles[page], 64, 400, false), go(d, 22); break;
    case 22: if (waited(d, 32)) go(d, 23); break;
    // The names follow their title in the sheet: page index 4 has title 9, so its names are texts
    // 10 to 13.
    case 23: endNames[name] = reveal(d, kTitles[page] + 1 + uint32_t(name), 256, 432, false), go(d, 24); break;
    case 24: if (waited(d, page == 0 ? 96 : 64)) go(d, 25); break;
    case 25:
      leave(d, endNames[name]);
      if (page == 4 && name < 3) name++, go(d, 23);
      else go(d, 26);
      break;
    case 26: leave(d, endTitle), go(d, 27); break;
    case 27:
      SCRfade(ONE, 0, 64, 0);
      leave(d, picture);
      go(d, 28);
      break;
    case 28:
      if (!waited(d, 32)) break;
      if (++ACTwordRef(d, END_PAGE / 4) < kPages) go(d, 20);
      else go(d, 40);
      break;
    case 40: if (waited(d, 128)) go(d, 41); break;
    // State 27 faded the screen to 0, so the card needs the full level again.
    case 41: at(ONE), endTitle = reveal(d, 0x12, 320, 240, true), go(d, 42); break;
    // The only buttons of the roll: OK held on the closing card.
    case 42:
      // Reached only once the card's reveal is done; either bit of OK is enough, and a button
      // already down counts.
      if (padHeld & OK) SFXfadeBgm(0, 64), SCRfade(ONE, 0, 64, 0), go(d, 43);
      break;
    case 43:
      if (waited(d, 64)) UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX), BGmarkDirty(nullptr), go(d, 44);
      break;
    case 44:
      if (waited(d, 5)) {
        gmMode = gmNextMode;
        // The director is in list 5 itself, so d must not be used after this.
        ACTfreeLists(5, 6);
      }
      break;
  }
}

// State 10 does nothing. Leaving from y 32 takes 69 frames: 68 moves bring it to -240, and only
// the next is below.
void ENDpictureExec(ActRecord* a) {
  int32_t& state = ACTwordRef(a, END_ACT_STATE / 4);
  if (state == 0) {
    a->scrY += ACTwordRef(a, END_SPEED / 4) * ONE;
    if (a->scrY <= ACTwordRef(a, END_TARGET / 4) * ONE) {
      a->scrY = ACTwordRef(a, END_TARGET / 4) * ONE;
      state = 10;
      done(a);
    }
  } else if (state == 100) {
    a->scrY += ACTwordRef(a, END_SPEED / 4) * ONE;
    if (a->scrY < -240 * ONE) {
      done(a);
      ACTdelete(a);
    }
  }
}

void ENDrevealExec(ActRecord* a) {
  int32_t& state = ACTwordRef(a, END_ACT_STATE / 4);
  if (state != 0 && state != 100) return;
  bool clearing = state == 100;
  DglRect chr;
  UTLgetChrRect(&chr, a->chr);
  int32_t& band = ACTwordRef(a, END_BAND / 4);
  band += clearing ? 4 : 2;
  // The strip under the band: lit, masked by the band's shape, the clean text taken off.
  DglRect strip{chr.x + band, chr.y, 64, chr.height};
  DglRect mask;
  UTLgetChrRect(&mask, clearing ? 0x130000 : 0x130001);
  DglRect src = mask;
  DglRect dst = strip;
  // Clipping to this text's own cel keeps the 64 wide strip off its neighbours in the sheet; at
  // band -62 just two columns are painted.
  if (UTLclipRect(&src, &dst, &chr)) {
    UTLfill(kTexts, &dst, kBand);
    DGLbltFast(kMasks, &src, kTexts, dst.x, dst.y, DGLBLT_KEYSRC);
    DglRect clean = dst;
    bltSub(kClean, &clean, kTexts, &dst, 255);
  }
  // What lies left of the band becomes the key colour; std::min keeps the fill inside the cel once
  // the band has passed its right edge.
  if (clearing && band > 0) {
    DglRect behind{chr.x, chr.y, std::min(band, chr.width), chr.height};
    UTLfill(kTexts, &behind, SCR_KEY_INDEX);
  }
  // For a width of 256 a reveal ends on frame 161 (-64 + 2 x 161 = 258) and a wipe on frame 81
  // (260).
  if (band > chr.width) {
    done(a);
    if (clearing) ACTdelete(a);
    else state = 10;
  }
}
