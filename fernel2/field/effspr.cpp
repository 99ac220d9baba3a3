/*
 * Runs the field's small screen and map sprites as pool actors: a maker function fills a new
 * record and its exec function then advances it once per run until it deletes itself. Between the
 * two the caller sets what the maker leaves out, such as position, parent or map size, so work
 * that needs those values waits for the first exec. State lives in numbered words of the record,
 * mostly the timer and age words, which count from zero unless set. Pictures rebuilt on each run,
 * such as the timer cels and the dark band, are separate sprites that live for one frame.
 */
#include "fernel2/field/effspr.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utltrace.h"

namespace {

// Positions, speeds and scales are 16.16 fixed point, so ONE is one pixel or a scale of 1.
constexpr Fixed16 ONE = 0x10000;
// A picture number holds its bank in the high 16 bits and the cel in the low 16, so a cel can be
// joined with | as long as it stays below 65536.
constexpr ChrNo EFFECT = 36 << 16, RING = 35 << 16, TELOP = 38 << 16, INFO = 51 << 16;

// Adds in unsigned arithmetic, so a sum past the 32-bit range wraps instead of being undefined
// signed overflow. Only the low 32 bits of b count.
Fixed16 add(Fixed16 a, int64_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

// The owner a balloon or aura was made for is still that actor.
bool ownerLive(ActRecord* a, ActRecord** out) {
  // The address alone proves nothing, as a freed record can be taken by a new actor. The serial
  // stored at creation must match too. The out pointer is written only on success.
  auto* o = static_cast<ActRecord*>(ACTrecord(a->parent));
  if (!o || !ACTisLive(o) || ACTserial(o) != uint32_t(ACTwordRef(a, EFFB_REST / 4))) return false;
  *out = o;
  return true;
}

// A screen sprite of one frame (it goes at its next exec).
ActRecord* oneFrame(ChrNo chr, uint32_t attr, int32_t x, int32_t y, Fixed16 depth) {
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->attr = attr;
  s->chr = chr;
  s->scaleX = s->scaleY = ONE;
  s->scrX = x, s->scrY = y, s->depth = depth;
  ACTwordRef(s, EFFB_TIMER / 4) = 1;
  return s;
}

}  // namespace

// ---- drop shadows -----------------------------------------------------------------------

ActRecord* EFFshadow(int n) {
  // Box sizes by shadow class, handed to the ground search as the actor's size.
  static const int32_t kBox[4][3] = {{2, 8, 8}, {2, 4, 8}, {2, 4, 6}, {2, 12, 6}};
  // Wraps any n into 0-3, so the table index below stays in range; 5 becomes class 1.
  n &= 3;
  ActRecord* a = UTLtrace("EFFshadow", ACTcreate(EFFshadowExec, 5), {n});
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->chr = EFFECT | uint32_t(n);
  a->attr = 0x40300B2;
  a->blend = 192;
  a->scaleX = a->scaleY = ONE;
  ACTwordRef(a, EFFB_ARG / 4) = n;
  // One run places the shadow and takes this to 0, and the next run deletes it.
  ACTwordRef(a, EFFB_TIMER / 4) = 1;
  for (int i = 0; i < 3; i++) a->size[i] = kBox[n][i];
  return a;
}

void EFFshadowExec(ActRecord* a) {
  static const int32_t kAhead[4] = {4, 3, 2, 8};
  // The search starts a few pixels toward smaller y than the shadow, by class: 4 pixels for class
  // 0 and 8 for class 3. The shadow's own x and y stay as they were.
  Fixed16 probe[3] = {a->pos[0], add(a->pos[1], -int64_t(kAhead[ACTwordRef(a, EFFB_ARG / 4) & 3]) * ONE), a->pos[2]};
  auto* owner = static_cast<const ActRecord*>(ACTrecord(a->parent));
  // The old z is still the owner's height and must be read before the ground height replaces it.
  // In 64 bits the difference below cannot overflow.
  int64_t was = a->pos[2];
  // The shadow lies one pixel below the ground found. With ground at 0 and an owner at 511, the
  // drop is exactly 512 and the shadow stays; a nonzero EFFB_SET word lifts the limit.
  a->pos[2] = add(MAPgroundUnder(probe, a->size, owner), -ONE);
  // An owner high above the ground casts no shadow.
  if (was - a->pos[2] > 512 * int64_t(ONE) && ACTwordRef(a, EFFB_SET / 4) == 0) {
    ACTdelete(a);
    return;
  }
  if (ACTwordRef(a, EFFB_TIMER / 4) == 0) {
    ACTdelete(a);
    return;
  }
  MAPdebugPos(a);
  ACTwordRef(a, EFFB_TIMER / 4)--;
}

// ---- damage digits ----------------------------------------------------------------------

ActRecord* EFFdamageDigits(int32_t value) {
  ActRecord* a = UTLtrace("EFFdamageDigits", ACTcreate(EFFdigitsExec, 5), {value});
  if (!a) return nullptr;
  a->attr = 0x4010032;
  // Only the value is kept here. The digits are made on the first exec, after the caller has set
  // the position they copy.
  ACTwordRef(a, 260 / 4) = value;
  return a;
}

namespace {
// Makes one digit sprite beside controller c, 8 pixels toward smaller y and dx pixels along x. It
// stays undrawn until its exec has counted the delay down. On a full pool that digit is left out.
void digit(const ActRecord* c, int d, int32_t dx, int32_t delay) {
  ActRecord* s = ACTcreate(EFFdigitExec, 5);
  if (!s) return;
  s->attr = 0x4010032;
  s->scaleX = s->scaleY = ONE;
  s->chr = RING | uint32_t(128 + d);
  s->pos[0] = add(c->pos[0], int64_t(dx) * ONE);
  s->pos[1] = add(c->pos[1], -8 * int64_t(ONE));
  s->pos[2] = c->pos[2];
  s->shake[2] = c->shake[2];
  s->vel[1] = -4 * ONE;
  s->shake[1] = 0;
  // Life runs during the delay as well, so digits made together also end together, whatever their
  // delays.
  ACTwordRef(s, EFFB_AGE / 4) = 65;
  ACTwordRef(s, EFFB_TIMER / 4) = delay;
}
}  // namespace

void EFFdigitsExec(ActRecord* a) {
  // While frozen the count stands still, so the digits are neither skipped nor made twice.
  if (actFreezeMask) return;
  int32_t c = ++ACTwordRef(a, EFFB_TIMER / 4);
  if (c == 1) {
    // A negative value shows as 0; from 1000 on every digit shows 9.
    int32_t v = ACTwordRef(a, 260 / 4) < 0 ? 0 : ACTwordRef(a, 260 / 4);
    bool big = v >= 1000;
    // Leading zeros are left out: 45 makes a 4 at offset 0 with delay 4 and a 5 at offset 8 with
    // delay 0. The ones digit is always made, so 0 still shows.
    if (v >= 100) digit(a, big ? 9 : v / 100, -8, 8);
    if (v >= 10) digit(a, big ? 9 : (v % 100) / 10, 0, 4);
    digit(a, big ? 9 : v % 10, 8, 0);
  }
  if (c >= 5) ACTdelete(a);
}

void EFFdigitExec(ActRecord* a) {
  int32_t& life = ACTwordRef(a, EFFB_AGE / 4);
  int32_t& delay = ACTwordRef(a, EFFB_TIMER / 4);
  if (life > 0) life--;
  if (delay > 0) delay--;
  // A delay of 4 hides the digit for three runs and shows it on the fourth.
  if (delay > 0) {
    a->flags &= ~ACT_DRAWN;
    return;
  }
  if (life == 0) {
    ACTdelete(a);
    return;
  }
  // Negative is upward. The first visible run moves to -4 and leaves the speed at -3.5, since
  // gravity of half a pixel is added after the move.
  a->shake[1] = add(a->shake[1], a->vel[1]);
  a->flags |= ACT_DRAWN;
  if (a->shake[1] > 0) {
    a->shake[1] = 0;
    a->vel[1] = -(a->vel[1] / 2);  // a bounce at half speed
  }
  a->vel[1] = add(a->vel[1], ONE / 2);
  // The last frames slide it along x with growing speed: 1, 3, 6 pixels from its place and so on.
  if (life <= 20) {
    a->vel[0] = add(a->vel[0], ONE);
    a->pos[0] = add(a->pos[0], a->vel[0]);
  }
}

// ---- the banner picture -----------------------------------------------------------------

ActRecord* EFFbannerPicture(int n) {
  ActRecord* a = ACTcreate(EFFbannerPictureExec, 5);
  if (!a) return nullptr;
  a->chr = TELOP + uint32_t(n);
  a->attr = 0x4030002;
  a->scrX = 288 * ONE, a->scrY = 88 * ONE;
  a->depth = 0x7FFD0000;
  a->scaleX = a->scaleY = ONE;
  return a;
}

void EFFbannerPictureExec(ActRecord* a) {
  a->flags |= ACT_DRAWN;
  a->draw = SPCfuncId(ACTdrawAdd);
  int32_t c = ++ACTwordRef(a, EFFB_TIMER / 4);
  if (c >= 135) {
    ACTdelete(a);
    return;
  }
  // Fades in over 30 frames, so frame 30 gives 15 * 255 / 30 = 127, then holds and fades out. Both
  // ramps meet 0 and 255 exactly at their ends.
  if (c >= 15 && c <= 45) a->blend = (c - 15) * 255 / 30;
  else if (c >= 46 && c <= 90) a->blend = 255;
  else if (c >= 91 && c <= 120) a->blend = (120 - c) * 255 / 30;
  else a->blend = 0;
  // The band opens from the centre, stays, and closes again.
  int32_t level = 255, x = -160, width = 320;
  // At frame 8 the level is 136, x is -85 and the width 170, so the band grows evenly to both
  // sides.
  if (c < 16) level = c * 255 / 15, x = -c * 160 / 15, width = c * 320 / 15;
  else if (c > 120) level = (135 - c) * 255 / 15, x = (c - 135) * 160 / 15, width = (135 - c) * 320 / 15;
  ActRecord* b = oneFrame(0, 0x4010002, 304 * ONE, 64 * ONE, 0x7FFCFFFF);
  if (!b) return;
  b->draw = SPCfuncId(ACTdrawDown);
  b->drawRect[0] = x, b->drawRect[1] = 0, b->drawRect[2] = width, b->drawRect[3] = 64;
  b->blend = level;
  // A stronger level gives a darker grey: level 0 gives 255 and full level 128, put in all three
  // colour bytes.
  uint32_t g = uint32_t(255 - level / 2);
  b->blendColor = g | g << 8 | g << 16;
}

// ---- balloons ---------------------------------------------------------------------------

ActRecord* EFFemote(int n, int style, int32_t frames, ActRecord* owner) {
  ActRecord* a = ACTcreate(EFFemoteExec, 5);
  if (!a) return nullptr;
  a->chr = RING | uint32_t(144 + n);
  a->attr = 0x4070032;
  a->scaleX = a->scaleY = ONE;
  if (owner) {
    a->pos[0] = owner->pos[0], a->pos[1] = owner->pos[1];
    a->pos[2] = add(owner->pos[2], 112 * int64_t(ONE));
  }
  a->shake[2] = 0x40000000;
  ACTwordRef(a, EFFB_TIMER / 4) = frames;
  ACTwordRef(a, 664 / 4) = style;
  a->parent = ACTaddr(owner);
  // Compared by ownerLive on each run, so the balloon ends with this owner even if the record is
  // reused.
  ACTwordRef(a, EFFB_REST / 4) = int32_t(ACTserial(owner));  // the owner's life it belongs to
  return a;
}

void EFFemoteExec(ActRecord* a) {
  ActRecord* o = nullptr;
  // The count falls before the test, so a balloon made for 60 frames is deleted on its 60th run.
  // Past this test o is set.
  if (--ACTwordRef(a, EFFB_TIMER / 4) <= 0 || !ownerLive(a, &o)) {
    ACTdelete(a);
    return;
  }
  int32_t n = ++ACTwordRef(a, EFFB_AGE / 4);
  a->pos[0] = o->pos[0], a->pos[1] = o->pos[1];
  a->pos[2] = add(o->pos[2], 112 * int64_t(ONE));
  a->flags |= ACT_DRAWN;
  // Shrinks the swing of styles 1 and 3 to nothing at frame 45, where the scale becomes exactly
  // ONE without a jump.
  int64_t fade = 45 - n;
  switch (ACTwordRef(a, 664 / 4)) {
    case 1:
    case 3:
      if (n >= 45) {
        a->scaleX = a->scaleY = ONE;
      } else if (ACTwordRef(a, 664 / 4) == 1) {
        a->scaleX = Fixed16(ONE + int64_t(MTHcos(uint32_t(n * 4000 + 6144) & 0xFFFF)) / 2 * fade / 45);
        a->scaleY = Fixed16(ONE + int64_t(MTHsin(uint32_t(n * 4000))) / 2 * fade / 45);
      } else {
        a->scaleX = a->scaleY = Fixed16(ONE + int64_t(MTHcos(uint32_t(n * 4000 + 6144) & 0xFFFF)) / 4 * fade / 45);
      }
      break;
    case 2:
      if (n == 1) {
        a->shake[0] = 4 * ONE;
      } else {
        // Flips side and loses a tenth each run: 4, -3.6, 3.24 pixels. Below half a pixel it stops
        // for good.
        a->shake[0] = Fixed16(-int64_t(a->shake[0]) * 90 / 100);
        if (std::abs(int64_t(a->shake[0])) < ONE / 2) a->shake[0] = 0;
      }
      break;
    case 4:
      if (n == 1) {
        a->scaleX = a->scaleY = 0;
      } else {
        // Closes a quarter of the gap each run: 0, 0.25, 0.4375. Integer division ends the
        // approach 3/65536 short of ONE.
        a->scaleX = add(a->scaleX, (int64_t(ONE) - a->scaleX) / 4);
        a->scaleY = add(a->scaleY, (int64_t(ONE) - a->scaleY) / 4);
      }
      break;
  }
}

// ---- the caption banner -----------------------------------------------------------------

ActRecord* EFFbanner(int n) {
  ActRecord* a = ACTcreate(EFFbannerExec, 5);
  if (!a) return nullptr;
  a->chr = INFO | uint32_t(n & 0xFFFF);
  a->attr = 0x4030022;
  a->scaleX = a->scaleY = ONE;
  a->scrX = 160 * ONE, a->scrY = 112 * ONE;
  a->depth = 0x7FFE0000;
  a->shake[1] = 8 * ONE;
  return a;
}

void EFFbannerExec(ActRecord* a) {
  // A caller may put a delay in the age word; the banner stays hidden and its states wait until it
  // runs out.
  if (ACTwordRef(a, EFFB_AGE / 4) > 0) {
    ACTwordRef(a, EFFB_AGE / 4)--;
    a->flags &= ~ACT_DRAWN;
    return;
  }
  a->flags |= ACT_DRAWN;
  int32_t& state = ACTwordRef(a, 664 / 4);
  int32_t& count = ACTwordRef(a, EFFB_TIMER / 4);
  if (state == 0) {
    a->shake[1] = Fixed16(-int64_t(a->shake[1]) * 90 / 100);
    if (std::abs(int64_t(a->shake[1])) < ONE / 2) a->shake[1] = 0, state = 1;
  } else if (state == 1) {
    // The count must restart here, as the slide uses the same word and would otherwise end on its
    // first run.
    if (++count >= 240) state = 2, count = 0;
  } else {
    a->vel[0] = add(a->vel[0], ONE);
    a->scrX = add(a->scrX, a->vel[0]);
    if (++count >= 60) ACTdelete(a);
  }
}

// ---- the timer display ------------------------------------------------------------------

ActRecord* EFFtimerDisplay() {
  ActRecord* a = ACTcreate(EFFtimerDisplayExec, 5);
  if (!a) return nullptr;
  a->attr = 0x4030022;
  a->scrX = 288 * ONE, a->scrY = 16 * ONE;
  a->depth = 0x40000000;
  return a;
}

// Takes 60 frames to the second. For 3661 that gives 1 minute, 1 second and 1 hundredth; the last
// frame of a second gives 59 * 100 / 60 = 98. The cap is 99:59:98, which keeps the minutes to two
// digits.
void EFFtimerCels(int32_t v, ChrNo* out) {
  if (v < 0) v = 0;  // a negative count shows as 0
  if (v > 359999) v = 359999;
  int32_t m = v / 3600, s = (v / 60) % 60, h = (v % 60) * 100 / 60;
  // -1 marks a separator, which becomes cel 26; digits are cels 16 to 25.
  int32_t d[8] = {m / 10, m % 10, -1, s / 10, s % 10, -1, h / 10, h % 10};
  for (int i = 0; i < 8; i++) out[i] = INFO | uint32_t(d[i] < 0 ? 26 : 16 + d[i]);
}

void EFFtimerDisplayExec(ActRecord* a) {
  static const int32_t kX[8] = {0, 24, 42, 60, 84, 102, 120, 144};
  if (a->pc) {
    // The script may delete this actor, so the serial is taken first and compared before the
    // record is used again. Position and depth are read after the step, so its changes show at
    // once.
    uint32_t serial = ACTserial(a);
    GSQstep(a);
    if (ACTserial(a) != serial) return;  // its script deleted it
  }
  ChrNo c[8];
  EFFtimerCels(gsqGame.vars[160], c);
  for (int i = 0; i < 8; i++) {
    ActRecord* s = oneFrame(c[i], 0x4030022, add(a->scrX, int64_t(kX[i]) * ONE), a->scrY, a->depth);
    if (!s) return;
  }
}

// ---- wrapping drift ---------------------------------------------------------------------

ActRecord* EFFwrapDrift() {
  ActRecord* a = ACTcreate(EFFwrapDriftExec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4010082;
  a->scaleX = a->scaleY = ONE;
  return a;
}

void EFFwrapDriftExec(ActRecord* a) {
  int64_t w = ACTwordRef(a, 432 / 4), h = ACTwordRef(a, 436 / 4);
  // Summed in 64 bits so that the edge tests see the true value before it is cut to 32.
  int64_t x = int64_t(a->pos[0]) + a->vel[0], y = int64_t(a->pos[1]) + a->vel[1];
  // The wrap span is the map width plus 160 pixels. On a 640 map, -161 becomes 639 and 641 becomes
  // -159, while exactly -160 or 640 stays.
  if (x < -160 * int64_t(ONE)) x += w + 160 * int64_t(ONE);
  else if (x > w) x -= w + 160 * int64_t(ONE);
  if (y < -128 * int64_t(ONE)) y += h + 128 * int64_t(ONE);
  else if (y > h) y -= h + 128 * int64_t(ONE);
  a->pos[0] = Fixed16(uint32_t(x)), a->pos[1] = Fixed16(uint32_t(y));
}

uint32_t EFFscrollDraw(ActRecord* a) {
  a->scrX = Fixed16(uint32_t(a->pos[0]) - uint32_t(bgMapScrollX));
  a->scrY = Fixed16(uint32_t(a->pos[1]) - uint32_t(bgMapScrollY));
  a->depth = a->pos[2];
  // The checker snap against the background's drawn-frame parity.
  if (((a->scrX / 65536) + (a->scrY / 65536)) & 1) a->scrX = add(a->scrX, ONE);
  // This must follow the parity test. Done earlier, the extra pixel in y would change the parity
  // and x would shift to cancel it.
  if (!(bgDrawCounter & 1)) a->scrY = add(a->scrY, ONE);
  return ACTdrawFast(a);
}
