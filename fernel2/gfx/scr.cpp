/*
 * Brings a finished frame to the screen: it draws the background through a mode table, copies the
 * back buffer to the primary surface displaced by the shake offsets, and scales palette entries
 * 10-255 by 16.16 factors. Actors drive the effects over time: a fade writes scrBright, a shake
 * writes scrShakeX and scrShakeY, and SCRpresent picks both up. The wipe instead paints its bars
 * into the back buffer from its own draw function. SCRinit reads the screen size, so the screen
 * mode must be set before it.
 */
#include "fernel2/gfx/scr.h"

#include <algorithm>

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

uint32_t scrFlags;
uint32_t scrBackMode = 7;
uint32_t scrPresentMode = 1;
Fixed16 scrShakeX, scrShakeY;
// The factors wanted, 0x10000 leaving a colour as it is. Writing here has no visible effect until
// SCRapplyFade runs.
Fixed16 scrBright[256];
// The factors scrCurPal was last computed with; a difference from scrBright means the palette is
// out of date.
Fixed16 scrApplied[256];
// The colours before fading. The shown ones are computed from these each time, so rounding does
// not add up over a fade.
plat::PaletteEntry scrBasePal[256];
plat::PaletteEntry scrCurPal[256];

namespace {
constexpr Fixed16 kOne = 0x10000;
constexpr int kFadeCount = 246;  // entries 10-255

using ModeFn = void (*)();
// Modes 5 and 6 have no function.
const ModeFn kBackModes[8] = {BGdrawMode0, BGdrawMode1, BGdrawMode2, BGdrawMode3, BGdrawMode3,
                              nullptr,     nullptr,     BGdrawMode7};
const ModeFn kPresentModes[2] = {SCRpresentMap, SCRpresentScreen};

// The one character of the composite: the whole surface.
int32_t gCompositeRects[8];

// The shown picture of w x h at (ox, oy) of the screen, the back buffer displaced by
// the shake offsets: one of four pieces is copied, the others are border colour.
void presentPieces(int32_t w, int32_t h, int32_t ox, int32_t oy) {
  // Also keeps the remainders below from dividing by zero.
  if (w < 1 || h < 1) return;
  int32_t dx = scrShakeX / 65536, dy = scrShakeY / 65536;
  // Brings the offset into 0 to w - 1: with w 640, an offset of -10 becomes 630.
  int32_t px = dx % w, py = dy % h;
  if (px < 0) px += w;
  if (py < 0) py += h;
  struct Piece {
    int32_t sx, sy, dx, dy, w, h;
  } pieces[4] = {{px, py, 0, 0, w - px, h - py},
                 {0, py, w - px, 0, px, h - py},
                 {px, 0, 0, h - py, w - px, py},
                 {0, 0, w - px, h - py, px, py}};
  // Picks the piece that has not wrapped round. With w 640 and dx -10 that is piece 1: source
  // column 0 goes to column 10, 630 wide, and piece 0 fills the 10 columns at the left with border
  // colour.
  int copied = (dx < 0 ? 1 : 0) + (dy < 0 ? 2 : 0);
  for (int i = 0; i < 4; i++) {
    const Piece& p = pieces[i];
    // Without a shake px and py are 0 and three of the pieces are empty.
    if (p.w < 1 || p.h < 1) continue;
    DglRect d{p.dx + ox, p.dy + oy, p.w, p.h};
    if (i == copied) {
      // The source takes no ox or oy: a centred picture is still read from the top left of the
      // back buffer.
      int32_t src[2] = {p.sx, p.sy};
      DGLbltPrimaryEx(src, &d);
    } else {
      SCRfillClipped(DGL_PRIMARY, d, SCR_KEY_INDEX);
    }
  }
}

// With commit the faded colours become the new base and the factors return to one, so the picture
// looks the same but later fades start from it.
void applyEntries(bool commit) {
  for (int i = SCR_FADE_FIRST; i < 256; i++) {
    Fixed16 b = scrBright[i];
    const plat::PaletteEntry& c = scrBasePal[i];
    scrCurPal[i] = {SCRbrighten(c.red, b), SCRbrighten(c.green, b), SCRbrighten(c.blue, b), c.flags};
    scrApplied[i] = b;
    if (commit) {
      scrBasePal[i] = scrCurPal[i];
      scrBright[i] = scrApplied[i] = kOne;
    }
  }
  DGLsetPalette(SCR_FADE_FIRST, kFadeCount, scrCurPal + SCR_FADE_FIRST);
  DGLattachedPalette(DGL_PRIMARY);
}

void setFactors(ActRecord* a, Fixed16 f) {
  int32_t first = ACTwordRef(a, SCRF_FIRST / 4), count = ACTwordRef(a, SCRF_COUNT / 4);
  // The words are script-visible: only entries of the table are touched.
  for (int64_t i = first; i < int64_t(first) + count && i < 256; i++)
    if (i >= 0) scrBright[i] = f;
}
}  // namespace

void SCRfillClipped(int n, DglRect r, uint32_t index) {
  const DglSurface* s = DGLsurface(n);
  if (!s) return;
  // The sums are taken in 64 bits so that a large position plus width cannot overflow before the
  // cut. A rectangle at x -16 with width 32 keeps columns 0 to 15.
  int64_t l = std::max<int64_t>(r.x, 0), t = std::max<int64_t>(r.y, 0);
  int64_t rr = std::min<int64_t>(int64_t(r.x) + r.width, s->width);
  int64_t b = std::min<int64_t>(int64_t(r.y) + r.height, s->height);
  if (l >= rr || t >= b) return;
  DglRect c{int32_t(l), int32_t(t), int32_t(rr - l), int32_t(b - t)};
  UTLfill(n, &c, index);
}

int SCRinit(uint32_t flags) {
  scrFlags = flags;
  scrShakeX = scrShakeY = 0;
  bgGridPage = 0;
  scrBackMode = 7;
  scrPresentMode = 1;
  int w = DGLscreenWidth(), h = DGLscreenHeight();
  if (!DGLcreateSurface(SCR_COMPOSITE, w, h, DGL_EITHER | DGL_8BIT, SCR_KEY_INDEX)) return 0;
  int32_t rects[8] = {0, 0, w, h, 0, 0, 0, 0};
  std::copy(rects, rects + 8, gCompositeRects);
  DglSurfaceInfo info{};
  info.kind = DGLINFO_OWNED;
  // The list is at file level, so the pointer stays valid after this function returns.
  info.sourceList = gCompositeRects;
  if (!DGLsetSurfaceInfo(SCR_COMPOSITE, &info)) return 0;
  return DGLbuildChrTable(SCR_COMPOSITE);
}

void SCRdrawBack() {
  DGLmapSurface(DGL_BACK);
  // A mode without a function, or one above 7, draws nothing.
  if (scrBackMode < 8 && kBackModes[scrBackMode]) kBackModes[scrBackMode]();
}

void SCRpresent() {
  // Done before the copy, in either branch, so the factors written in this frame reach the palette
  // with its picture.
  SCRapplyFade();
  if (scrFlags & SCR_BLTPRIMARY) {
    // This path copies without the shake offsets and the borders.
    DGLbltPrimary();
    return;
  }
  // Any present mode but the field's shows the screen copy.
  kPresentModes[scrPresentMode == 0 ? 0 : 1]();
}

void SCRpresentScreen() { presentPieces(DGLscreenWidth(), DGLscreenHeight(), 0, 0); }

void SCRpresentMap() {
  int32_t sw = DGLscreenWidth(), sh = DGLscreenHeight();
  // The shown picture is one 32-pixel cell smaller each way than the view. With 17 columns it is
  // 512 wide, and a 640 screen gets borders of 64 on both sides.
  int32_t w = BGviewColumns() * 32 - 32, h = BGviewRows() * 32 - 32;
  int32_t bx = 0, by = 0;
  if (w < sw) {
    bx = (sw - w) / 2;
    SCRfillClipped(DGL_PRIMARY, {0, 0, bx, sh}, SCR_KEY_INDEX);
    SCRfillClipped(DGL_PRIMARY, {sw - bx, 0, bx, sh}, SCR_KEY_INDEX);
  }
  if (h < sh) {
    by = (sh - h) / 2;
    SCRfillClipped(DGL_PRIMARY, {0, 0, sw, by}, SCR_KEY_INDEX);
    SCRfillClipped(DGL_PRIMARY, {0, sh - by, sw, by}, SCR_KEY_INDEX);
  }
  presentPieces(w, h, bx, by);
}

// The high 16 bits of chr are the number of the source surface. The character is copied at its own
// size, and a nonzero keyed leaves out pixels of the source's colour key.
int SCRputChr(ChrNo chr, int surface, int32_t x, int32_t y, int keyed) {
  DglRect src;
  UTLgetChrRect(&src, chr);
  DglRect dst{x, y, src.width, src.height};
  return DGLblt(int(chr >> 16), &src, surface, &dst, keyed ? DGLBLT_KEYSRC : 0);
}

// Up to one the factor scales towards black, above it towards white, reached at two. For c 100,
// 0x8000 gives 50, 0x18000 gives 177 and 0x20000 gives 255.
uint8_t SCRbrighten(uint8_t c, Fixed16 b) {
  int64_t v = b > kOne ? c + ((int64_t(255 - c) * (int64_t(b) - kOne)) >> 16) : (int64_t(c) * b) >> 16;
  // A factor below 0 (it passes the cap) gives black rather than a wrapped colour.
  return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

void SCRapplyFade() {
  bool changed = false;
  for (int i = SCR_FADE_FIRST; i < 256 && !changed; i++) changed = scrBright[i] != scrApplied[i];
  if (changed) applyEntries(false);
}

// Takes the palette as it now stands as the unfaded base. Both factor tables end up equal, so the
// next SCRapplyFade does nothing unless a factor is written first.
void SCRresetFade() {
  DGLattachedPalette(DGL_PRIMARY);
  DGLgetPalette(0, 256, scrCurPal);
  DGLgetPalette(0, 256, scrBasePal);
  std::fill(scrBright, scrBright + 256, kOne);
  std::fill(scrApplied, scrApplied + 256, kOne);
}

// The arguments come in the order red, blue, green, while the entry is built as red, green, blue.
void SCRsetPaletteEntry(int index, uint8_t red, uint8_t blue, uint8_t green) {
  // The index comes from scripts; none outside the palette is written.
  if (index < 0 || index > 255) return;
  plat::PaletteEntry e{red, green, blue, 0};
  DGLsetPalette(index, 1, &e);
  // The base changes too; otherwise the next fade step would bring the old colour back.
  scrBasePal[index] = scrCurPal[index] = e;
}

void SCRcommitFade() {
  applyEntries(true);
  SCRresetFade();
}

ActRecord* SCRfade(Fixed16 from, Fixed16 to, int32_t frames, int32_t returnFrames) {
  ActRecord* a = UTLtrace("SCRfade", ACTcreate(SCRfadeExec, 5), {from, to, frames, returnFrames});
  if (!a) return nullptr;
  a->flags = 0;
  a->chr = 0;
  a->attr = 0;
  a->kind = SCR_FADE_KIND;
  ACTwordRef(a, SCRF_FIRST / 4) = SCR_FADE_FIRST;
  // Covers entries 10 to 245; the last ten keep their factors unless the actor's words are
  // changed.
  ACTwordRef(a, SCRF_COUNT / 4) = 236;
  ACTwordRef(a, SCRF_FROM / 4) = std::min(from, 2 * kOne);
  ACTwordRef(a, SCRF_TO / 4) = std::min(to, 2 * kOne);
  ACTwordRef(a, SCRF_COUNTER / 4) = 0;
  ACTwordRef(a, SCRF_FRAMES / 4) = frames;
  ACTwordRef(a, SCRF_RETURN / 4) = returnFrames;
  return a;
}

// Moves the factor in equal steps. From 0 to 0x10000 in 4 frames it writes 0, 0x4000, 0x8000 and
// 0xC000, and a fifth step writes the exact end value.
void SCRfadeExec(ActRecord* a) {
  int32_t& counter = ACTwordRef(a, SCRF_COUNTER / 4);
  int32_t& frames = ACTwordRef(a, SCRF_FRAMES / 4);
  int32_t& from = ACTwordRef(a, SCRF_FROM / 4);
  int32_t& to = ACTwordRef(a, SCRF_TO / 4);
  // A count of 0 or less ends at once (a negative one would never be met).
  if (counter < frames) {
    setFactors(a, Fixed16(from + (int64_t(to) - from) * counter / frames));
    counter++;
    return;
  }
  setFactors(a, to);
  int32_t& back = ACTwordRef(a, SCRF_RETURN / 4);
  // Starts the way back by swapping the ends. Clearing the word first makes this happen once,
  // after which the actor is deleted.
  if (back != 0) {
    frames = back;
    back = 0;
    std::swap(from, to);
    counter = 0;
    return;
  }
  // No present follows a logic-only frame: the palette takes the end now.
  if (gmLogicOnly) SCRapplyFade();
  ACTdelete(a);
}

// The factors stay where the deleted fades left them, so a half-dark picture remains half dark.
void SCRstopFades() {
  int w = ACTwalkBegin(5);
  if (w < 0) return;
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(w)))
    if (a->kind == SCR_FADE_KIND) ACTdelete(a);
  ACTwalkEnd(w);
}

ActRecord* SCRshake(int32_t x, int32_t y) {
  ActRecord* a = UTLtrace("SCRshake", ACTcreate(SCRshakeExec, 5), {x, y});
  if (!a) return nullptr;
  a->flags = 0;
  a->attr = 0;
  ACTwordRef(a, SCRS_X / 4) = int32_t(uint32_t(x) << 16);
  ACTwordRef(a, SCRS_Y / 4) = int32_t(uint32_t(y) << 16);
  ACTwordRef(a, SCRS_COUNTER / 4) = 0;
  return a;
}

// The axes take turns: y swings on even counts and x on odd ones, each time to the opposite side
// at 90 percent. An x of 10 pixels is shown as 10, -9, -9, then about 8.1.
void SCRshakeExec(ActRecord* a) {
  int32_t& x = ACTwordRef(a, SCRS_X / 4);
  int32_t& y = ACTwordRef(a, SCRS_Y / 4);
  int32_t& counter = ACTwordRef(a, SCRS_COUNTER / 4);
  // The product in 64 bits: no overflow for any amplitude.
  auto swing = [](int32_t v) { return int32_t(-(int64_t(v) * 90) / 100); };
  if (x == 0 || (counter & 1)) x = swing(x);
  if (y == 0 || !(counter & 1)) y = swing(y);
  counter = int32_t(uint32_t(counter) + 1);
  // Less than half a pixel counts as still, which lets the shrinking swing come to an end.
  if (x > -32768 && x < 32768) x = 0;
  if (y > -32768 && y < 32768) y = 0;
  // Written before the deletion, so the last step leaves both offsets at 0.
  scrShakeX = x;
  scrShakeY = y;
  if (x == 0 && y == 0) ACTdelete(a);
}

ActRecord* SCRcreateWipe() {
  ActRecord* a = ACTcreate(SCRwipeExec, 2);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN | ACT_RUNPAUSED;
  a->attr = 0x4010002;
  a->draw = SPCfuncId(&SCRwipeDraw);
  a->chr = 0;
  a->kind = 0;
  a->scaleX = a->scaleY = kOne;
  a->scrX = a->scrY = 0;
  a->depth = 0x7FFE0000;
  a->pos[0] = a->pos[1] = a->pos[2] = 0;
  return a;
}

// Phase 0 opens and passes to 2 (nothing drawn), phase 1 closes and passes to 3 (screen covered),
// in the step that brings the counter to 0. A counter of 20 therefore lasts 20 steps.
void SCRwipeExec(ActRecord* a) {
  int32_t& phase = ACTwordRef(a, SCRW_PHASE / 4);
  int32_t& counter = ACTwordRef(a, SCRW_COUNTER / 4);
  int32_t before = counter;
  if (counter > 0) counter--;
  if (phase == 0 && (before == 0 || before == 1)) phase = 2;
  else if (phase == 1 && (before == 0 || before == 1)) phase = 3;
  else if (phase == 2 || phase == 3) counter = 0;
}

uint32_t SCRwipeDraw(ActRecord* a) {
  int32_t phase = ACTwordRef(a, SCRW_PHASE / 4), counter = ACTwordRef(a, SCRW_COUNTER / 4);
  if (phase == 3) {
    SCRfillClipped(DGL_BACK, {0, 0, 640, 480}, SCR_WIPE_INDEX);
    return 1;
  }
  if (phase != 0 && phase != 1) return 0;
  // The counter is script-visible: the bars are cut at the screen.
  int64_t t = phase == 0 ? std::min<int64_t>(counter, 20) : std::min<int64_t>(25 - int64_t(counter), 20);
  // The lower bound keeps the products below small; a negative t gives bars of no width, which
  // SCRfillClipped drops.
  t = std::max<int64_t>(t, -40);
  int32_t ti = int32_t(t);
  // Steps of 16 by 12 pixels, 40 to a side of the 640 x 480 screen. At t 0 the side bars are 16
  // wide; at 19 they are 320 each and meet in the middle.
  int32_t across = (ti + 1) * 16, down = (ti + 1) * 12;
  // The opening's top bar is one step shorter than the others.
  int32_t top = phase == 0 ? ti * 12 : down;
  SCRfillClipped(DGL_BACK, {0, 0, across, 480}, SCR_WIPE_INDEX);
  SCRfillClipped(DGL_BACK, {(39 - ti) * 16, 0, across, 480}, SCR_WIPE_INDEX);
  SCRfillClipped(DGL_BACK, {0, 0, 640, top}, SCR_WIPE_INDEX);
  SCRfillClipped(DGL_BACK, {0, (39 - ti) * 12, 640, down}, SCR_WIPE_INDEX);
  BGmarkDirty(nullptr);
  return 1;
}
