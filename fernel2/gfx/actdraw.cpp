/*
 * Gathers the actors to draw, sorts them by depth key and draws them into the back buffer. The
 * calls must run in that order: the build fills the list, keys and count, the sort moves list and
 * keys in step, and ACTdrawList walks to the null entry. Keys are taken at the build, so a depth
 * changed later does not move an actor until the next one.
 */
#include "fernel2/gfx/actdraw.h"

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/scr.h"

ActRecord* actDrawList[ACT_DRAW_MAX + 1];
int32_t actDrawKeys[ACT_DRAW_MAX + 1];
int actDrawCount;

int32_t ACTdrawKey(const ActRecord* a) {
  // The negation comes first, so y and shake keep their signs: depth 9.0, y 4.0 and shake 3.0 with
  // both flags give -10.0. Unsigned words let overflow wrap.
  uint32_t k = uint32_t(a->depth);
  if (a->flags & ACT_DEPTHNEG) k = 0u - k;
  if (a->flags & ACT_DEPTHSCR) k -= uint32_t(a->scrY);
  if (a->attr & ATTR_SHAKE) k += uint32_t(a->shake[2]);
  return int32_t(k);
}

void ACTbuildDrawList() {
  int n = 0;
  for (int l = 0; l < ACT_LISTS; l++) {
    if (!(ACTlistFlags(l) & ACT_VISIBLE)) continue;
    int w = ACTwalkBegin(l);
    if (w < 0) continue;
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) {
      // Actors beyond ACT_DRAW_MAX are dropped, which keeps the last slot free for the null.
      if (!(a->flags & ACT_DRAWN) || n >= ACT_DRAW_MAX) continue;
      actDrawKeys[n] = ACTdrawKey(a);
      actDrawList[n++] = a;
    }
    ACTwalkEnd(w);
  }
  actDrawList[n] = nullptr;
  actDrawCount = n;
}

int ACTfirstGap(int n) {
  int m = n / 3;
  if (m <= 1) return 1;
  // For 41 entries m is 13 and the gap 13; for 42 m is 14, so it grows to 40.
  int h = 4;
  while (h < m) h = 3 * h + 1;
  return h;
}

void ACTsortDrawList() {
  int n = actDrawCount;
  for (int h = ACTfirstGap(n); h > 0; h /= 3) {
    for (int i = h; i < n; i++) {
      ActRecord* a = actDrawList[i];
      int32_t k = actDrawKeys[i];
      int j = i - h;
      // Equal keys do not pass each other at gap 1, so up to 5 entries keep their gathering order;
      // from 6 on, wider gaps can carry one over its equals.
      while (j >= 0 && actDrawKeys[j] > k) {
        actDrawList[j + h] = actDrawList[j];
        actDrawKeys[j + h] = actDrawKeys[j];
        j -= h;
      }
      actDrawList[j + h] = a;
      actDrawKeys[j + h] = k;
    }
  }
}

int ACTdrawList(ActRecord* const* list) {
  int count = 0;
  for (; *list; list++, count++) {
    ActRecord* a = *list;
    bool shake = a->attr & ATTR_SHAKE;
    // Copied first, so the same amounts come off again even if the draw function changes the
    // shake.
    int32_t sx = a->shake[0], sy = a->shake[1], sz = a->shake[2];
    if (shake) {
      a->scrX = int32_t(uint32_t(a->scrX) + uint32_t(sx));
      a->scrY = int32_t(uint32_t(a->scrY) + uint32_t(sy));
      a->depth = int32_t(uint32_t(a->depth) + uint32_t(sz));
    }
    if (!a->draw) {
      ACTdraw(a);
    } else if (ActDrawFn fn = SPCfunc<ActDrawFn>(a->draw)) {
      fn(a);
    }
    if (shake) {
      a->scrX = int32_t(uint32_t(a->scrX) - uint32_t(sx));
      a->scrY = int32_t(uint32_t(a->scrY) - uint32_t(sy));
      a->depth = int32_t(uint32_t(a->depth) - uint32_t(sz));
    }
  }
  return count;
}

namespace {
bool marksCells(const ActRecord* a) { return !(scrFlags & SCR_NODIRTY) && !(a->attr & ATTR_NODIRTY); }
}  // namespace

uint32_t ACTdraw(ActRecord* a) {
  DglRect src, dst;
  if (!ACTgetBlendRects(a, &src, &dst)) return 0;
  const DglSurface* back = DGLsurface(DGL_BACK);
  int32_t bw = back ? back->width : 0, bh = back ? back->height : 0;
  if ((a->attr & ATTR_SCALED) && (a->scaleX != 0x10000 || a->scaleY != 0x10000)) {
    DglRect whole{0, 0, bw, bh};
    DGLclipRectScaled(&src, &dst, &whole);
  }
  DglRect area;
  DGLgetDrawArea(&area, int((a->attr >> 12) & 15));
  if (area.x < 0) area.x = 0;
  if (area.y < 0) area.y = 0;
  if (area.width > bw) area.width = bw;
  if (area.height > bh) area.height = bh;
  // The area only decides whether to draw; dst is not cut to it.
  if (!ACTrectOverlapWH(&dst.x, &area.x)) return 0;
  if (marksCells(a)) BGmarkRect(&dst, a->depth);
  return uint32_t(DGLblt(int(a->chr >> 16), &src, DGL_BACK, &dst, a->attr & 0x4000302));
}

uint32_t ACTdrawFast(ActRecord* a) {
  DglRect scr, src;
  // A character the lookup refuses draws nothing.
  if (!ACTgetScreenRect(a, &scr) || !GPgetChrRect(a->chr, nullptr, &src, nullptr)) return 0;
  if (marksCells(a)) BGmarkRect(&scr, a->depth);
  return uint32_t(DGLbltFast(int(a->chr >> 16), &src, DGL_BACK, scr.x, scr.y, a->attr & 0x4000002));
}
