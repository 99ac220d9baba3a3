/*
 * Runs actors' callbacks list by list, deletes ranges of lists, and turns world positions into
 * screen positions and a sort depth, with helpers for frame tables, overlap tests and screen
 * rectangles. Walks that may delete actors go through eachActor, while ACTcalcScreenPos follows
 * the raw links. ACTexecLists applies the pause flag itself, but the freeze mask takes effect only
 * where a callback asks ACTisFrozen. Screen positions must be computed before ACTgetScreenRect
 * reads them.
 */
#include "fernel2/gfx/actsys.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/bg.h"
#include "platform/debug.h"

int32_t actPaused;
uint32_t actFreezeMask;
uint32_t actFrameCount;

bool ACTisFrozen(const ActRecord* a, int shift) {
  uint32_t g = (a->flags >> shift) & 15;
  // An actor without a group is frozen as soon as any mask bit is set, while one with groups needs
  // a bit in common: group 1 against mask 2 keeps running.
  if (g == 0) g = 0xFFFFFFFF;
  return (g & actFreezeMask) != 0;
}

uint32_t* ACTword(ActRecord* a, int n) {
  if (!a || n < 0 || n >= int(sizeof(ActRecord) / 4)) return nullptr;
  return reinterpret_cast<uint32_t*>(a) + n;
}

namespace {
// Every actor of lists first .. last-1 in order; the walk survives what fn deletes.
template <class F>
void eachActor(int first, int last, F fn) {
  if (first < 0) first = 0;
  if (last > ACT_LISTS) last = ACT_LISTS;
  for (int l = first; l < last; l++) {
    int w = ACTwalkBegin(l);
    if (w < 0) continue;
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w))) fn(a);
    ACTwalkEnd(w);
  }
}
}  // namespace

void ACTexecLists(int first, int last) {
  // Counts calls, not lists or actors, and goes on counting while the game is paused.
  actFrameCount++;
  eachActor(first, last, [](ActRecord* a) {
    if (!a->exec || (actPaused && !(a->flags & ACT_RUNPAUSED))) return;
    if (ActExecFn fn = SPCfunc<ActExecFn>(a->exec)) fn(a);
  });
}

void ACTfreeLists(int first, int last) {
  eachActor(first, last, [](ActRecord* a) {
    a->flags = 0;
    a->chr = 0;
    ACTdelete(a);
  });
}

void ACTcalcScreenPos() {
  const uint32_t poolSize = ACTbuild().poolSize;
  for (int l = 0; l < ACT_LISTS; l++) {
    uint32_t tail = ACTtailAddr(l);
    uint32_t at = SPCread32(ACTheadAddr(l) + offsetof(ActRecord, next));
    // Nothing is called here, so the links are followed as they stand; a link that
    // leads nowhere ends the list.
    for (uint32_t steps = 0; at != tail; steps++) {
      auto* a = static_cast<ActRecord*>(ACTrecord(at));
      // The step bound also ends a walk whose links form a loop.
      if (!a || !ACTisLive(a) || steps > poolSize) {
        plat::debugOut("ACTsystem exec Error.\n");
        break;
      }
      // Positions come from scripts: the sums wrap as 32-bit words.
      if (a->attr & ATTR_WORLD) {
        // Height counts half on screen: y 50 less scroll 20 with height 3 gives scrY 28.5 and
        // depth 31.5. The signed division rounds toward zero, so a height of -3 raw units gives
        // -1.
        uint32_t h = uint32_t(a->pos[2] / 2);
        uint32_t y = uint32_t(a->pos[1]) - uint32_t(bgMapScrollY);
        a->scrX = int32_t(uint32_t(a->pos[0]) - uint32_t(bgMapScrollX));
        a->scrY = int32_t(y - h);
        a->depth = int32_t(y + h);
      }
      if (a->attr & ATTR_CHECKER) {
        int32_t p = ((a->scrX / 65536) + (a->scrY / 65536)) & 1;
        // The x step makes the sum of the whole parts even, then an even draw counter moves y to
        // make it odd. From (4, 7) with counter 0 the result is (5, 8).
        if (p) a->scrX = int32_t(uint32_t(a->scrX) + 0x10000);
        if (!(bgDrawCounter & 1)) a->scrY = int32_t(uint32_t(a->scrY) + 0x10000);
      }
      at = a->next;
    }
  }
}

namespace {
uint32_t at(const uint32_t* t, uint32_t words, int64_t i) {
  return (i >= 0 && uint32_t(i) < words) ? t[i] : 0;
}

// Advances the actor by one call through pairs of pattern and count. A count of 2 shows the
// pattern for two calls, and counts 0 and 1 both show it for one. Returns the word index of the
// pair on show, or the code with its target on a call that takes a jump. animCtl 1 restarts the
// table and is cleared here; -1 stays set and reloads the pattern at animNext on every call.
uint32_t step(ActRecord* a, const uint32_t* t, uint32_t words, bool whole) {
  auto setChr = [&](uint32_t pattern) {
    a->chr = whole ? pattern : ((a->chr & 0xFFFF0000) | (pattern & 0xFFFF));
  };
  uint32_t kept = a->chr;
  if (a->animCtl == 1) {
    a->animLeft = 0;
    a->animNext = 0;
    a->animCtl = 0;
  }
  if (a->animCtl == -1) setChr(at(t, words, a->animNext));
  bool coded = false;
  uint32_t code = 0;
  if (a->animLeft == 0) {
    uint32_t pattern = at(t, words, a->animNext);
    uint32_t count = at(t, words, int64_t(a->animNext) + 1);
    if (pattern == 0xFFFF) {
      a->animNext = 0;
      coded = true;
      code = 0xFFFF0000;
    } else if (pattern == 0xFFFE) {
      uint32_t j = count & 0xFF;
      a->animNext = int32_t(j);
      coded = true;
      code = 0xFFFE0000 | j;
    }
    // A jump costs no call, since its target is shown at once. One code is followed per step, so a
    // target must be an ordinary pair.
    if (coded) {
      pattern = at(t, words, a->animNext);
      count = at(t, words, int64_t(a->animNext) + 1);
    }
    a->animCur = a->animNext;
    a->animNext = int32_t(uint32_t(a->animNext) + 2);  // the index may come from a script
    setChr(pattern);
    a->animLeft = int32_t(count & 0xFFFF);
  }
  uint32_t result = coded ? code : uint32_t(a->animCur);
  if (a->animLeft > 0) a->animLeft--;
  // animLeft does not reach -1 by counting down here; a -1 stored from outside keeps the old
  // character for this call and lets the next one read a new pair.
  if (a->chr < 256 || a->animLeft == -1) {
    a->chr = kept;
    a->animLeft = 0;
  }
  return result;
}
}  // namespace

uint32_t ACTanimateChr(ActRecord* a, const uint32_t* table, uint32_t words) { return step(a, table, words, true); }
uint32_t ACTanimate(ActRecord* a, const uint32_t* table, uint32_t words) { return step(a, table, words, false); }

bool ACTrectOverlap(const int32_t* a, const int32_t* b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

bool ACTrectOverlapWH(const int32_t* a, const int32_t* b) {
  // The sums are 64-bit because a position plus a width may not fit in 32. The far edge is x +
  // width and counts as touching.
  int64_t ax2 = int64_t(a[0]) + a[2], ay2 = int64_t(a[1]) + a[3];
  int64_t bx2 = int64_t(b[0]) + b[2], by2 = int64_t(b[1]) + b[3];
  return a[0] <= bx2 && b[0] <= ax2 && a[1] <= by2 && b[1] <= ay2;
}

namespace {
int64_t fx(int32_t pixels) { return int64_t(pixels) * 65536; }
int64_t absl(int64_t v) { return v < 0 ? -v : v; }
}  // namespace

// A position is the middle of the box in x, its largest y and its lowest z, so the y centre lies
// half a depth before it. Touching counts in x and y but not in z, and two boxes at the same z
// overlap if either has a height.
bool ACTboxOverlap(const Fixed16* pa, const int32_t* sa, const Fixed16* pb, const int32_t* sb) {
  if (absl(int64_t(pa[0]) - pb[0]) > absl(fx(sa[0]) + fx(sb[0]))) return false;
  int64_t ca = pa[1] - fx(sa[1]), cb = pb[1] - fx(sb[1]);
  if (absl(ca - cb) > absl(fx(sa[1]) + fx(sb[1]))) return false;
  int64_t za = pa[2], zb = pb[2];
  if (zb > za) return zb < za + fx(sa[2]);
  if (zb < za) return za < zb + fx(sb[2]);
  return sa[2] > 0 || sb[2] > 0;
}

// Takes the larger of the near edges and the smaller of the far edges per axis and halves their
// sum, which is the middle of the shared part. For boxes that are apart it gives the middle of the
// gap.
void ACTboxCentre(const Fixed16* pa, const int32_t* sa, const Fixed16* pb, const int32_t* sb, Fixed16* out) {
  auto mx = [](int64_t x, int64_t y) { return x > y ? x : y; };
  auto mn = [](int64_t x, int64_t y) { return x < y ? x : y; };
  out[0] = Fixed16((mx(pa[0] - fx(sa[0]), pb[0] - fx(sb[0])) + mn(pa[0] + fx(sa[0]), pb[0] + fx(sb[0]))) / 2);
  out[1] = Fixed16((mx(pa[1] - 2 * fx(sa[1]), pb[1] - 2 * fx(sb[1])) + mn(int64_t(pa[1]), int64_t(pb[1]))) / 2);
  out[2] = Fixed16((mx(int64_t(pa[2]), int64_t(pb[2])) + mn(pa[2] + fx(sa[2]), pb[2] + fx(sb[2]))) / 2);
}

bool GPgetChrRect(ChrNo chr, const DglRect* override, DglRect* outRect, int32_t* outHotspot) {
  return DGLlookupChr(chr, override, outRect, outHotspot, "GPgetChrRect") == 1;
}

int ACTgetScreenRect(const ActRecord* a, DglRect* out) {
  DglRect r;
  int32_t hot[2];
  // Without a character rectangle the caller still gets the actor's position, with zero size, so
  // out is filled on both returns.
  if (!DGLgetChrRect(a->chr, nullptr, &r, hot)) {
    *out = {a->scrX / 65536, a->scrY / 65536, 0, 0};
    return 0;
  }
  int32_t x = a->scrX / 65536, y = a->scrY / 65536;
  const DglSurface* s = DGLsurface(int(a->chr >> 16));
  if ((s && (s->info.kind & DGLINFO_CELS)) || (a->attr & ATTR_HOTSPOT)) {
    // Hotspots come from the cel files: the differences wrap as 32-bit words.
    x = int32_t(uint32_t(x) - uint32_t(hot[0]));
    y = int32_t(uint32_t(y) - uint32_t(hot[1]));
  }
  *out = {x, y, r.width, r.height};
  return 1;
}
