/*
 * Plays a timed picture sequence from one controlling actor, whose state and frame counter decide
 * what happens on each run. Odd states up to 11 move its screen position, which the draw callback
 * takes as the corner of the window cut from the large picture; the even states between them stand
 * still, then aim the next move. Text actors are made at fixed counts and afterwards fade and
 * delete themselves without the controller.
 */
#include "fernel2/field/gmopen.h"

#include <algorithm>
#include <cstring>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/scene.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {
constexpr Fixed16 ONE = 0x10000;
constexpr int kIntro = 16, kFirstText = 20;

// Callers return straight after this, or the increment at the end of the director would start the
// new state at count 1.
void next(ActRecord* a) {
  ACTwordRef(a, GMOP_STATE / 4)++;
  ACTwordRef(a, GMOP_COUNT / 4) = 0;
}

// The velocity that reaches (x, y) pixels in 240 frames.
void aim(ActRecord* a, int32_t x, int32_t y) {
  // Measured from where the last pan really stopped, so its shortfall is not carried into the next
  // one.
  a->vel[0] = Fixed16((int64_t(x) * ONE - a->scrX) / 240);
  a->vel[1] = Fixed16((int64_t(y) * ONE - a->scrY) / 240);
}

// The pans (states 1, 3, ..., 11): length, the text made at frame 60 (picture, x, y,
// life; none for the last, which starts the fade-out instead).
const struct {
  // The slowdown starts at count 230, so the two pans of 230 frames end at full speed, 230/240 of
  // the way to their target.
  int32_t frames, picture, x, y, life;
} kPans[6] = {
    {260, 20, 104, 112, 650}, {260, 21, 56, 112, 650}, {260, 22, 16, 112, 650},
    {230, 23, 72, 160, 590},  {230, 24, 16, 160, 590}, {260, 0, 0, 0, 0},
};
// The holds (states 2, 4, ..., 10): length and the next pan's target.
const struct {
  int32_t frames, x, y;
} kHolds[5] = {{360, 496, 256}, {360, 128, 480}, {360, 56, 704}, {300, 400, 720}, {300, 280, 0}};

// Half the blend comes off each colour byte: 128 gives 0xFF - 0x40 = 0xBF. At most 127 is taken,
// so no byte borrows from its neighbour.
void setBlend(ActRecord* a, int32_t blend) {
  a->blend = std::min(blend, 255);
  a->blendColor = 0xFFFFFFu - uint32_t(a->blend / 2) * 0x10101u;
}
}  // namespace

int GMopening(int logicOnly) {
  static const int32_t kCells[7][2] = {{432, 256}, {528, 256}, {608, 192}, {496, 160},
                                       {608, 160}, {544, 64},  {400, 64}};
  GMsceneScreen();
  UTLloadGridSys(kIntro, "intro.cnx", SCR_KEY_INDEX, 1200, 1200);
  for (int i = 0; i < 7; i++) {
    char name[16];
    // Files count from 1 and surfaces from 20: pro1.cnx goes to surface 20 and pro7.cnx to 26, the
    // numbers the director asks for.
    std::snprintf(name, sizeof name, "pro%d.cnx", i + 1);
    UTLloadGridSys(kFirstText + i, name, SCR_KEY_INDEX, kCells[i][0], kCells[i][1]);
  }
  SCRsetPaletteEntry(SCR_KEY_INDEX, 0, 0, 0);
  GMsceneStart(10);
  if (ActRecord* d = ACTcreate(GMopeningDirector, 1)) {
    d->attr = 0x4030002;
    d->chr = 0x100000;
    d->scaleX = d->scaleY = ONE;
    d->draw = SPCfuncId(GMopeningDraw);
  }
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  BGmarkDirty(nullptr);
  gmModeReady = 1;
  return logicOnly;
}

ActRecord* GMopeningText(ActRecord* director, int n, int32_t x, int32_t y, int32_t life) {
  ActRecord* t = ACTcreate(GMopeningTextExec, 5);
  if (!t) return nullptr;
  t->chr = uint32_t(n) << 16;
  t->attr = director->attr;
  t->depth = Fixed16(uint32_t(director->depth) + uint32_t(ONE));
  t->scaleX = t->scaleY = ONE;
  t->scrX = x * ONE, t->scrY = y * ONE;
  t->draw = SPCfuncId(GMopeningTextDraw);
  ACTwordRef(t, GMOP_TEXT_COUNT / 4) = 0;
  ACTwordRef(t, GMOP_TEXT_LIFE / 4) = life;
  return t;
}

void GMopeningDirector(ActRecord* a) {
  int32_t state = ACTwordRef(a, GMOP_STATE / 4);
  int32_t c = ACTwordRef(a, GMOP_COUNT / 4);
  if (state == 0) {
    if (c == 6) {
      SFXplayBgm(12, 0);
      aim(a, 96, 64);
      a->flags |= ACT_DRAWN;
      SCRfade(0, ONE, 30, 0);
      next(a);
      return;
    }
  } else if (state <= 11 && (state & 1)) {
    const auto& pan = kPans[state / 2];
    if (c >= 230) a->vel[0] = a->vel[0] * 90 / 100, a->vel[1] = a->vel[1] * 90 / 100;
    a->scrX += a->vel[0];
    a->scrY += a->vel[1];
    if (c == 60) {
      if (pan.picture) GMopeningText(a, pan.picture, pan.x, pan.y, pan.life);
      else SCRfade(ONE, 0, 45, 0);
    }
    if (c + 1 >= pan.frames) {
      if (state == 11) {
        DGLfill(DGL_BACK, nullptr, SCR_KEY_INDEX);
        UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
        BGmarkDirty(nullptr);
        a->flags &= ~ACT_DRAWN;
      }
      next(a);
      return;
    }
  } else if (state <= 10) {
    const auto& hold = kHolds[state / 2 - 1];
    if (c + 1 >= hold.frames) {
      aim(a, hold.x, hold.y);
      next(a);
      return;
    }
  } else if (state == 12) {
    if (c == 6) {
      // The last pan faded the screen out, so the full level is set at once for the closing texts.
      SCRfade(ONE, ONE, 0, 0);
      GMopeningText(a, 25, 43, 208, 420);
      next(a);
      return;
    }
  } else if (state == 13) {
    // The first closing text lives 420 frames and is still fading out when the second is made.
    if (c == 400) {
      GMopeningText(a, 26, 120, 208, 420);
      next(a);
      return;
    }
  } else if (state == 14) {
    // 428 frames outlast the 420 of the last text. The count stays here, so any further run writes
    // the mode again.
    if (c == 428) {
      gmMode = gmNextMode;
      return;
    }
  }
  ACTwordRef(a, GMOP_COUNT / 4)++;
}

uint32_t GMopeningDraw(ActRecord* a) {
  // The lowest target, y 720, puts the bottom of the window at 720 + 480 = 1200, the edge of the
  // picture.
  DglRect window{a->scrX >> 16, a->scrY >> 16, 640, 480};
  DGLbltFast(kIntro, &window, DGL_BACK, 0, 0, 0);
  return 1;
}

void GMopeningTextExec(ActRecord* a) {
  a->flags |= ACT_DRAWN;
  int32_t c = ++ACTwordRef(a, GMOP_TEXT_COUNT / 4);
  int32_t& life = ACTwordRef(a, GMOP_TEXT_LIFE / 4);
  if (life > 0) life--;
  // The fade-in stops at 8 * 31 = 248 and holds until life drops below 33. The fade-out is set
  // second, so it wins when a short life makes them overlap.
  if (c < 32) setBlend(a, 8 * c);
  if (life < 33) setBlend(a, 8 * life);
  if (life == 0) ACTdelete(a);
}

uint32_t GMopeningTextDraw(ActRecord* a) {
  uint32_t size = UTLgetChrSize(a->chr);
  a->drawRect[0] = a->drawRect[1] = 0;
  a->drawRect[2] = int32_t(size & 0xFFFF);
  a->drawRect[3] = int32_t(size >> 16);
  uint32_t kept = bltEnabled;
  uint32_t r = ACTdrawHalf(a);
  bltEnabled = kept;
  return r;
}
