#include "fernel2/field/plycam.h"

#include <algorithm>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/plyrec.h"
#include "fernel2/gfx/actdraw.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"

namespace {
constexpr int64_t PX = 0x10000;
constexpr int64_t kFraction = 0xFFFF;
constexpr ChrNo kGaugeChr = 0x320000, kSlotFrame = 0x320001, kSlotWarn = 0x320002;
constexpr ChrNo kGaugeFrame = 0x320003, kGaugeWarn = 0x320004;
constexpr ChrNo kIcons = 0x230000, kDigits = 0x230080, kDash = 0x23008A;
constexpr uint32_t kHudAttr = 0x4030002;
constexpr Fixed16 kHudDepth = 0x7FFD0000;
constexpr int kTimer = 132;
constexpr int GV_SHOWN_HP = 77, GV_SHOWN_MP = 78;

int32_t* words(ActRecord* a) { return reinterpret_cast<int32_t*>(a); }

struct Bounds {
  int64_t left, top, right, bottom;
};

// The scripts' rectangle when its right and bottom are both set, else the map.
Bounds boundsOf(const ActRecord* c) {
  if (c->drawRect[2] && c->drawRect[3]) return {c->drawRect[0], c->drawRect[1], c->drawRect[2], c->drawRect[3]};
  return {0, 0, int64_t(mapWidth) * 32 * PX, int64_t(mapHeight) * 32 * PX};
}

// Follows t: the view centre plus the camera's offset (pixels) on t's screen line.
void follow(ActRecord* c, const ActRecord* t, const Bounds& b, int64_t& sx, int64_t& sy) {
  int64_t offX = (int64_t(words(c)[CAM_OFFSET_X]) + CAM_VIEW_W / 2) * PX;
  int64_t offY = (int64_t(words(c)[CAM_OFFSET_Y]) + CAM_VIEW_H / 2) * PX;
  int64_t line = int64_t(t->pos[1]) - int64_t(t->size[1]) * PX - t->pos[2] / 2;
  sx = b.left + offX <= t->pos[0] ? (t->pos[0] - offX) & ~kFraction : b.left;
  sy = b.top + offY <= line ? (line - offY) & ~kFraction : b.top;
}

void clampLow(const Bounds& b, int64_t& sx, int64_t& sy) {
  if (sx < 0) sx = b.left;
  if (sy < 0) sy = b.top;
}

// The right and bottom clamps; they come last, so a map narrower than the view ends
// at a negative scroll.
void clampHigh(const Bounds& b, int64_t& sx, int64_t& sy) {
  sx = std::min(sx, b.right - CAM_VIEW_W * PX);
  sy = std::min(sy, b.bottom - CAM_VIEW_H * PX);
}

int64_t panStep(int64_t d) { return std::clamp<int64_t>(d / 8, -16 * PX, 16 * PX); }

int32_t& var(int n) { return gsqGame.vars[n]; }

// A one-frame sprite of the gauge at a screen point.
void hudSprite(ChrNo chr, int32_t x, int32_t y, Fixed16 depth) {
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return;
  s->flags = ACT_DRAWN;
  s->attr = kHudAttr;
  s->chr = chr;
  s->scrX = x << 16;
  s->scrY = y << 16;
  s->depth = depth;
  words(s)[kTimer] = 1;
}

// Shown value v moves one unit toward the real value r; above the maximum it takes r.
void towards(int32_t& v, int32_t r, int32_t max) {
  if (v > max) v = r;
  if (v > r) v--;
  else if (v < r) v++;
}

// A bar of the gauge sheet rising from y 251: height shown x full / max.
void bar(int32_t shown, int32_t max, int32_t full, int32_t x, int32_t width, uint32_t index) {
  if (max <= 0) return;  // no maximum, no bar
  int64_t h = int64_t(shown) * full / max;
  if (h <= 0) return;
  DglRect r{x, int32_t(251 - h), width, int32_t(h)};
  UTLfill(PLY_GAUGE_SHEET, &r, index);
}
}  // namespace

ActRecord* PLYcreateCamera() {
  ActRecord* c = ACTcreate(PLYcameraExec, 0);
  if (!c) return nullptr;
  c->flags = ACT_RUNPAUSED;
  c->kind = 0x0FFFFFFF;
  c->attr = 0;
  c->chr = 0x1234567;
  cmdCamera = c;
  return c;
}

void PLYcameraExec(ActRecord* c) {
  ActRecord* p = PLYfind();
  if (!p) return;
  Bounds b = boundsOf(c);
  int32_t* w = words(c);
  int64_t sx = bgMapScrollX, sy = bgMapScrollY;
  switch (uint32_t(w[CAM_MODE])) {
    case CAM_FOLLOW:
      follow(c, p, b, sx, sy);
      clampHigh(b, sx, sy);
      break;
    case CAM_PAN: {
      int64_t dx = int64_t(w[CAM_OFFSET_X]) - sx, dy = int64_t(w[CAM_OFFSET_Y]) - sy;
      if (std::llabs(dx) <= PX && std::llabs(dy) <= PX) {
        sx = w[CAM_OFFSET_X], sy = w[CAM_OFFSET_Y];
        w[CAM_ARRIVED] = 1;
      } else {
        sx += panStep(dx), sy += panStep(dy);
      }
      clampHigh(b, sx, sy);
      break;
    }
    case CAM_FOLLOW_ACTOR: {
      // An actor that is gone, hidden or without a picture leaves the view where it is.
      auto* t = static_cast<ActRecord*>(ACTrecord(c->child));
      if (!t || !ACTisLive(t) || !(t->flags & ACT_DRAWN) || t->chr == 0) return;
      follow(c, t, b, sx, sy);
      clampLow(b, sx, sy);
      clampHigh(b, sx, sy);
      break;
    }
    case CAM_SCROLL:
      w[CAM_OFFSET_X] = int32_t(uint32_t(w[CAM_OFFSET_X]) + uint32_t(c->vel[0]));
      w[CAM_OFFSET_Y] = int32_t(uint32_t(w[CAM_OFFSET_Y]) + uint32_t(c->vel[1]));
      sx = w[CAM_OFFSET_X] & ~kFraction, sy = w[CAM_OFFSET_Y] & ~kFraction;
      if (w[CAM_FRAMES] > 0) w[CAM_FRAMES]--;
      clampLow(b, sx, sy);
      clampHigh(b, sx, sy);
      if (w[CAM_FRAMES] == 0) {
        w[CAM_ARRIVED] = 1;
        c->vel[0] = c->vel[1] = 0;
      }
      break;
    case CAM_HOLD:
      clampLow(b, sx, sy);
      clampHigh(b, sx, sy);
      break;
    default:
      return;
  }
  // Bounds far outside the 16.16 range end at its edge rather than wrapping.
  bgMapScrollX = int32_t(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
  bgMapScrollY = int32_t(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
}

void PLYcreateHud() {
  if (ActRecord* g = ACTcreate(PLYgaugeExec, 5)) {
    g->flags = ACT_DRAWN;
    g->attr = kHudAttr;
    g->draw = SPCfuncId(PLYgaugeDraw);
    g->chr = kGaugeChr;
    g->scrX = 8 << 16;
    g->scrY = 8 << 16;
    g->depth = kHudDepth;
    words(g)[kTimer] = 1;
  }
  bool blink = (bgDrawCounter & 8) == 0;
  for (int i = 0; i < 4; i++) {
    int32_t x = 96 + 48 * i;
    int32_t slot = var(GV_EQUIP_SLOTS + i);
    // Only indexes of the item area name a record; anything else is an empty slot.
    const ItemRecord* r = slot >= 0 && slot < ITM_RECORDS ? ITMrecord(slot) : nullptr;
    bool worn = r && r->dur < r->maxDur / 4 && blink;
    hudSprite(worn ? kSlotWarn : kSlotFrame, x - 24, 8, kHudDepth);
    if (r) hudSprite(kIcons + r->icon, x, 36, kHudDepth + 1);
    if (!r || r->dur == 0xFFFF) {
      hudSprite(kDash, x, 60, kHudDepth + 1);
      hudSprite(kDash, x + 8, 60, kHudDepth + 1);
      continue;
    }
    // Two digits: counts above 99 show 99.
    int32_t n = std::min((r->flags & 8) ? r->dur : r->dur / 10, 99);
    if (n > 9) hudSprite(kDigits + n / 10, x, 60, kHudDepth + 1);
    hudSprite(kDigits + n % 10, x + 8, 60, kHudDepth + 1);
  }
}

void PLYgaugeExec(ActRecord* g) {
  int32_t& timer = words(g)[kTimer];
  if (timer == 0) {
    ACTdelete(g);
    return;
  }
  if (var(GV_HP) > var(GV_MAX_HP)) var(GV_HP) = var(GV_MAX_HP);
  if (var(GV_MP) > var(GV_MAX_MP)) var(GV_MP) = var(GV_MAX_MP);
  towards(var(GV_SHOWN_HP), var(GV_HP), var(GV_MAX_HP));
  towards(var(GV_SHOWN_MP), var(GV_MP), var(GV_MAX_MP));
  if (timer > 0) timer--;
}

uint32_t PLYgaugeDraw(ActRecord* g) {
  bool warn = var(GV_HP) < var(GV_MAX_HP) / 4 && (bgDrawCounter & 8) == 0;
  SCRputChr(warn ? kGaugeWarn : kGaugeFrame, PLY_GAUGE_SHEET, 0, 64, 0);
  bar(var(GV_SHOWN_HP), var(GV_MAX_HP), 148, 19, 12, 211);
  bar(var(GV_SHOWN_MP), var(GV_MAX_MP), 123, 40, 8, 141);
  g->blend = 128;
  return ACTdraw(g);
}
