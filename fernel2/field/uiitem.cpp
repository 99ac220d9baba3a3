/*
 * Runs the 2D game's item screens (ring menu, item information, prices, item grid) and its choice
 * list as actors with a small state machine in their record words. Text is drawn once into the
 * text surface and stays, while frames, icons and cursors are one-frame sprites made again as long
 * as they should show. A screen keeps its helpers as actor addresses and looks them up again at
 * each use, because they may be gone. Opening a screen freezes other actors through actFreezeMask,
 * and closing it must undo that. The ring lists and the grid's working copy are file-level state,
 * so two ring menus or two grids cannot be open together.
 */
#include "fernel2/field/uiitem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/plyrec.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

// Positions, scales and speeds are 16.16 fixed point: pixels are multiplied by ONE going in and
// shifted right by 16 coming out.
constexpr int32_t ONE = 0x10000;
constexpr uint32_t kWindowAttr = 0x4010002, kIconAttr = 0x4030022;
constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x7F7F7F, kShadow = 0x080808;
// Indices into gsqGame.vars. Those variables are written to the save slots, so renumbering one
// changes what existing saves mean.
constexpr int GV_RING = 72, GV_RING_CURSOR = 73, GV_TRADE = 58, GV_COUNTERS = 128, GV_COUNTER_MASK = 158,
              GV_MAP_RECORD = 159;

int32_t& gv(int n) { return gsqGame.vars[n]; }
// The sheet number goes in the upper 16 bits and the cel in the lower: sheet 2, cel 5 gives
// 0x20005.
ChrNo sheet(int n, int cel) { return ChrNo(uint32_t(n) << 16 | uint32_t(cel)); }
void se(uint32_t id) { SFXplaySE(id); }
bool pressed(uint16_t bits) { return (padPressed & bits) != 0; }

// The old mask is stored in the actor before it changes, and thaw puts that whole mask back.
// Screens that use the pair must therefore close in the reverse order of opening. With `set` the
// bits replace the mask; otherwise they are added to it.
void freeze(ActRecord* a, uint32_t bits, bool set) {
  ACTwordRef(a, UI_FREEZE / 4) = int32_t(actFreezeMask);
  actFreezeMask = set ? bits : actFreezeMask | bits;
}
void thaw(ActRecord* a) { actFreezeMask = uint32_t(ACTwordRef(a, UI_FREEZE / 4)); }

// Counts a window's state up by one a frame until `top`.
void countUp(ActRecord* a, int top) {
  // A window so spends one frame in each state below `top` and then rests there. Writing 0 to the
  // state makes it draw itself again.
  if (ACTwordRef(a, UI_STATE / 4) < top) ACTwordRef(a, UI_STATE / 4)++;
}

// The full code of a record (generated equipment rebuilt from bytes 6-8).
uint32_t fullCode(const ItemRecord* r) {
  // A low byte of 0xFF marks generated equipment. Kind 0x12, prefix 0x19 and suffix 0x11 give
  // 0x80121911.
  if ((r->code & 0xFF) != 0xFF) return r->code;
  return 0x80000000u | uint32_t(r->kind) << 16 | uint32_t(r->prefix) << 8 | r->suffix;
}

// `n` is a word index, so callers divide their byte offset by 4. Clearing the word makes a second
// call harmless, and an actor that is already gone is skipped.
void removeActor(ActRecord* a, int n) {
  if (ActRecord* w = UIactor(uint32_t(ACTwordRef(a, n)))) UIclose(w);
  ACTwordRef(a, n) = 0;
}

}  // namespace

// ---- window conventions ------------------------------------------------------------------

ActRecord* UIactor(uint32_t addr) {
  auto* r = static_cast<ActRecord*>(ACTrecord(addr));
  return r && ACTisLive(r) ? r : nullptr;
}

// Returns null when no actor is free, and callers have to check. The window shows one cell of the
// text surface, so what UItext draws into that cell appears wherever the window stands.
ActRecord* UIwindow(ActExecFn exec, int cell, int font, int32_t x, int32_t y, Fixed16 depth) {
  ActRecord* w = ACTcreate(exec, 5);
  if (!w) return nullptr;
  w->flags |= ACT_DRAWN;
  w->attr = kWindowAttr;
  w->chr = sheet(MSQ_TEXT_SURFACE, cell);
  w->scaleX = w->scaleY = ONE;
  w->scrX = x * ONE, w->scrY = y * ONE, w->depth = depth;
  int32_t ox, oy;
  MSQcellOrigin(cell, &ox, &oy);
  // The message words in this range are x, y pairs, and they all start at the cell's origin.
  for (int k = MSQ_MARGINX; k <= MSQ_CURY; k += 2) w->msg[k] = uint32_t(ox), w->msg[k + 1] = uint32_t(oy);
  w->msg[MSQ_FONT] = uint32_t(font);
  w->msg[MSQ_COLOR] = kWhite;
  return w;
}

int32_t UIx(const ActRecord* w) { return w->scrX >> 16; }
int32_t UIy(const ActRecord* w) { return w->scrY >> 16; }

// Offsets are from the window's text origin. The shadow goes first, one pixel right and down, so
// that the text covers it. The result stays in the surface until the window is cleared.
void UItext(ActRecord* w, int32_t dx, int32_t dy, const char* text, uint32_t color) {
  int32_t x = int32_t(w->msg[MSQ_ORIGINX]) + dx, y = int32_t(w->msg[MSQ_ORIGINY]) + dy;
  int font = int(w->msg[MSQ_FONT]);
  UTLdrawText(MSQ_TEXT_SURFACE, x + 1, y + 1, font, kShadow, text);
  UTLdrawText(MSQ_TEXT_SURFACE, x, y, font, color, text);
}

namespace {
ActRecord* sprite(ActExecFn exec, ChrNo chr, uint32_t attr, int32_t x, int32_t y, Fixed16 depth) {
  ActRecord* s = ACTcreate(exec, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->attr = attr;
  s->chr = chr;
  s->scaleX = s->scaleY = ONE;
  s->scrX = x * ONE, s->scrY = y * ONE, s->depth = depth;
  return s;
}
}  // namespace

// With a timer of 1 the sprite lasts a single frame. EFF_TIMER is already a word index, unlike the
// UI_ offsets, which are bytes and need the division by 4.
ActRecord* UIsprite(ChrNo chr, uint32_t attr, int32_t x, int32_t y, Fixed16 depth) {
  ActRecord* s = sprite(EFFexpire, chr, attr, x, y, depth);
  if (s) ACTwordRef(s, EFF_TIMER) = 1;
  return s;
}

void UIframeAt(ActRecord* w, int cel, int32_t dx, int32_t dy) {
  // One depth step behind the window, so the frame does not cover its text.
  UIsprite(sheet(UI_SHEET, cel), kWindowAttr, UIx(w) + dx, UIy(w) + dy, w->depth - 1);
}

void UIcursor(ActRecord* w, int32_t x, int32_t y) {
  // Cels 22 to 35 show for two frames each: frame 27 gives cel 35 and frame 28 starts again at 22.
  // The owner has to count its UI_FRAME up, or the cursor stands still.
  UIsprite(sheet(UI_SHEET, 22 + (ACTwordRef(w, UI_FRAME / 4) / 2) % 14), kWindowAttr, x, y, w->depth + 1);
}

// Accepts null and actors already deleted. The text is cleared first because the surface keeps it
// after the actor is gone.
void UIclose(ActRecord* w) {
  if (!w || !ACTisLive(w)) return;
  MSQclearWindow(w);
  ACTdelete(w);
}

ActRecord* UIframePiece() { return UIsprite(sheet(UI_SHEET, 0), kWindowAttr, 0, 0, 0); }

void UIwindowFrame(int32_t x, int32_t y, Fixed16 depth, int layout) {
  struct Piece {
    int cel, dx, dy;
  };
  static const Piece k0[] = {{5, 0, 0}, {7, 128, 0}, {7, 288, 0}, {6, 448, 0}, {-1, 0, 0},
                             {46, 264, 16}, {44, 16, 104}, {45, 288, 104}, {47, 272, 184}, {0, 0, 0}};
  static const Piece k1[] = {{48, 0, 0}, {50, 128, 0}, {50, 288, 0}, {49, 448, 0}, {54, 0, 64}, {56, 128, 64},
                             {56, 288, 64}, {55, 448, 64}, {-1, 0, 0}, {57, 260, 16}, {44, 16, 64}, {45, 288, 64},
                             {58, 256, 104}, {0, 0, 0}};
  static const Piece k2[] = {{48, 0, 0}, {50, 128, 0}, {50, 288, 0}, {49, 448, 0}, {51, 0, 64}, {53, 128, 64},
                             {53, 288, 64}, {52, 448, 64}, {51, 0, 128}, {53, 128, 128}, {53, 288, 128},
                             {52, 448, 128}, {54, 0, 192}, {56, 128, 192}, {56, 288, 192}, {55, 448, 192},
                             {-1, 0, 0}, {46, 264, 16}, {44, 16, 104}, {45, 288, 104}, {47, 272, 224}, {0, 0, 0}};
  static const Piece* const kLayouts[3] = {k0, k1, k2};
  if (layout < 0 || layout > 2) return;
  Fixed16 d = depth;  // pieces, then the labels one in front
  // In these tables cel -1 switches to the front depth and cel 0 ends the list, so cel 0 cannot be
  // used as a piece. When no actor is free a piece is left out and the rest go on.
  for (const Piece* p = kLayouts[layout]; p->cel; p++) {
    if (p->cel < 0) {
      d = depth + 1;
      continue;
    }
    if (ActRecord* s = UIframePiece()) {
      s->chr = sheet(UI_SHEET, p->cel);
      s->scrX = (x + p->dx) * ONE, s->scrY = (y + p->dy) * ONE, s->depth = d;
    }
  }
}

// Breaks Shift-JIS text into lines of at most UI_LINE bytes, without cutting a two-byte character,
// and returns the number of lines. Empty text gives one empty line; text beyond `most` lines is
// dropped.
int UIsplitLines(const char* text, char (*lines)[UI_LINE + 1], int most) {
  int n = 0;
  size_t len = 0;
  auto lead = [](uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
  if (most <= 0) return 0;
  lines[0][0] = 0;
  for (const char* p = text; *p;) {
    // A lead byte directly before the closing zero counts as one byte, so the loop does not step
    // over the end of the text.
    size_t w = lead(uint8_t(*p)) && p[1] ? 2 : 1;
    if (len + w > UI_LINE) {
      if (n + 1 >= most) break;
      lines[n][len] = 0;
      n++, len = 0;
    }
    std::memcpy(lines[n] + len, p, w);
    len += w, p += w;
  }
  lines[n][len] = 0;
  return n + 1;
}

// ---- ring menu ---------------------------------------------------------------------------

namespace {

constexpr int RM_RING = 664, RM_CURSOR = 668, RM_DIR = 672, RM_OPEN = 676, RM_STEP = 680, RM_INFO = 688;
int32_t rmRings[4][16];
int rmCounts[4];

// The low byte is masked off, so 0x1FF tests as 0x100. The missing categories 0x500 and 0x600 have
// rings of their own.
bool handItem(uint32_t code) {
  uint32_t c = code & ~0xFFu;
  return c == 0x100 || c == 0x200 || c == 0x300 || c == 0x400 || c == 0x700 || c == 0x800 || c == 0x900;
}

void buildRings() {
  for (int r = 0; r < 4; r++) {
    int n = 0;
    for (int i = 0; i < 16; i++) rmRings[r][i] = -1;
    for (int i = 0; i < 16; i++) {
      // Rings 0 and 1 serve the two hands from the same records, and each leaves out the item in
      // the other hand's slot: ring 0 looks at slot 1 and ring 1 at slot 0. One item can so not be
      // offered to both hands.
      uint32_t code = ITMrecord(i)->code;
      bool take = r < 2 ? handItem(code) && i != gv(GV_EQUIP_SLOTS + 1 - r)
                        : (code & ~0xFFu) == uint32_t(r == 2 ? 0x500 : 0x600);
      if (take) rmRings[r][n++] = i;
    }
    // A ring keeps at least one entry, since drawing and turning divide by the count.
    if (n == 0) {
      n = 1;
      if (r == 1) rmRings[r][0] = 0;
    }
    rmCounts[r] = n;
    gv(GV_RING_CURSOR + r) = ITMfirstEquipped(rmRings[r]);
  }
}

// Entries outside the records, such as the -1 of an empty place, give a blank record, so callers
// can read icon, flags and value without a test of their own.
const ItemRecord* ringRecord(int32_t entry) {
  static const ItemRecord kEmpty{};
  return entry >= 0 && entry < ITM_RECORDS ? ITMrecord(entry) : &kEmpty;
}

void throwAway(ActRecord* menu, int32_t index) {
  // The dropped actor is made first, with a code that the copy below overwrites. When that fails
  // nothing has been touched and the item stays in the inventory.
  ActRecord* d = ITMdrop(0x100);
  if (!d) return;  // the record stays while the pool is full
  std::memcpy(d->stats, ITMrecord(index), sizeof(ItemRecord));
  ActRecord* p = UIactor(menu->parent);
  if (!p) p = PLYfind();
  // The item starts 48 pixels above the thrower and flies 2 pixels a frame in the facing
  // direction: facing 1 gives (2, 0). Without a parent the player is the thrower.
  if (p) {
    std::memcpy(d->pos, p->pos, sizeof d->pos);
    d->pos[2] += 48 * ONE;
    static const int32_t kDx[4] = {0, 2, 0, -2}, kDy[4] = {-2, 0, 2, 0};
    int f = ACTwordRef(p, PLY_FACING / 4) & 3;
    d->vel[0] = kDx[f] * ONE, d->vel[1] = kDy[f] * ONE;
  }
  d->vel[2] = 4 * ONE;
  *ACTword(d, ITM_DELAY) = 0;
  for (int s = 0; s < 4; s++)
    if (gv(GV_EQUIP_SLOTS + s) == index) gv(GV_EQUIP_SLOTS + s) = -1;
  // Slots that point at this record were emptied just above. Otherwise they would name an empty
  // record once it is cleared.
  ITMclear(index);
}

void ringDraw(ActRecord* a, int state) {
  int ring = ACTwordRef(a, RM_RING / 4), n = rmCounts[ring], cursor = ACTwordRef(a, RM_CURSOR / 4);
  int32_t c = ACTwordRef(a, RM_OPEN / 4), k = ACTwordRef(a, RM_STEP / 4), dir = ACTwordRef(a, RM_DIR / 4);
  int32_t x0 = a->scrX, y0 = a->scrY;
  for (int i = 0; i < n; i++) {
    int32_t entry = rmRings[ring][(cursor + i) % n];
    // A full turn is 65536. The 0x4000 puts entry 0 at the front, and the last term spins the ring
    // as it opens, from three quarters of a turn at c = 0 to none at c = 12. With four entries and
    // c = 12, entry 1 sits at 0x8000, the left side.
    uint32_t angle = uint32_t(i * 65536 / n + 0x4000 + (12 - c) * 0x1000);
    // During a turn k runs down from 7, so the ring slides towards one entry's distance. When the
    // cursor then moves by `dir`, the pictures are already in place and nothing jumps.
    if (state == 3) angle += uint32_t((-65536 / n) * (7 - k) / 7 * dir);
    angle &= 0xFFFF;
    int32_t cs = MTHcos(angle), sn = MTHsin(angle);
    ActRecord* s = ACTcreate(EFFexpire, 5);
    if (!s) break;
    s->flags = ACT_DRAWN;
    s->attr = 0x4070002;
    s->chr = sheet(UI_ICONS, entry < 0 ? 0 : ringRecord(entry)->icon);
    // At c = 12 the ring is an ellipse of 60 by 36 pixels. The sine also sets depth and blend: the
    // front entry is nearest with blend 256, the rear one farthest with 128.
    s->scrX = int32_t(x0 + cs * 5 * c), s->scrY = int32_t(y0 + sn * 3 * c);
    s->depth = sn / 256 * 5 * c + 0x7FFE0000;
    s->blend = ((sn + 65536) / 256) / 4 + 128;
    s->blendColor = 0x4000;
    s->draw = SPCfuncId(ACTdrawAlpha);
    // The front entry is one and a half times its size when the ring is open. In a turn the
    // leaving entry shrinks from 1.5 to 1 while the arriving one grows by the same steps.
    Fixed16 scale = ONE;
    if (i == 0) scale = state == 3 ? ONE + k * ONE / 14 : ONE + c * ONE / 24;
    else if (state == 3 && i == (dir < 0 ? n - 1 : 1)) scale = ONE + (7 - k) * ONE / 14;
    s->scaleX = s->scaleY = scale;
    ACTwordRef(s, EFF_TIMER) = 1;
    if (i == 0 && state == 2 && gmDebugDisplay)
      UTLprintHex8((s->scrX >> 16) - 32, (s->scrY >> 16) - 48, ringRecord(entry)->value);
  }
  if (state == 2 && (ACTwordRef(a, UI_FRAME / 4) & 15) < 8)
    UIsprite(sheet(UI_ICONS, 160), kWindowAttr, 80 + 48 * ring, 16, 0x7FFCFFFE);
  if (state != 4) {
    const ActRecord* p = UIactor(a->parent);
    int32_t px = p ? p->scrX >> 16 : 0, py = p ? p->scrY >> 16 : 0;
    static const int32_t kAround[4][3] = {{161, 0, -120}, {162, 0, 0}, {163, -72, -32}, {164, 72, -32}};
    for (const auto& q : kAround) UIsprite(sheet(UI_ICONS, q[0]), kWindowAttr, px + q[1], py + q[2], 0x7FFEFFFF);
  }
  int m = gv(GV_MAP_RECORD);
  if (m == 255) return;
  // Rows are counted separately from j, so that a hidden counter leaves no gap: mask 5 draws
  // counters 0 and 2 at y 16 and 40.
  int rows = 0;
  for (int j = 0; j < 3; j++) {
    if (!(gv(GV_COUNTER_MASK) & (1 << j))) continue;
    int32_t y = 16 + 24 * rows++;
    int32_t v = gv(GV_COUNTERS + 3 * m + j);
    UIsprite(sheet(UI_ICONS, 58 + j), kWindowAttr, 544, y, 0x7FFEFFFF);
    if (v > 9) UIsprite(sheet(UI_ICONS, 128 + v / 10), kWindowAttr, 568, y, 0x7FFEFFFF);
    UIsprite(sheet(UI_ICONS, 128 + v % 10), kWindowAttr, 576, y, 0x7FFEFFFF);
  }
}

void ringInput(ActRecord* a) {
  int ring = ACTwordRef(a, RM_RING / 4), n = rmCounts[ring];
  int32_t& cursor = ACTwordRef(a, RM_CURSOR / 4);
  // Starts a turn (state 3) or a change of ring (state 5). The information window goes at once,
  // since it describes the entry being left.
  auto act = [&](int dir, int state, uint32_t sound) {
    removeActor(a, RM_INFO / 4);
    ACTwordRef(a, RM_DIR / 4) = dir;
    ACTwordRef(a, UI_STATE / 4) = state;
    ACTwordRef(a, RM_STEP / 4) = 7;
    se(sound);
  };
  // Left and right test the held keys, so the ring keeps turning from entry to entry; up and down
  // need a new press for each change of ring. The first match wins.
  if (padHeld & UI_LEFT) return act(-1, 3, UI_SE_MOVE);
  if (padHeld & UI_RIGHT) return act(1, 3, UI_SE_MOVE);
  if (pressed(UI_UP)) return act(-1, 5, UI_SE_RING);
  if (pressed(UI_DOWN)) return act(1, 5, UI_SE_RING);
  int32_t entry = rmRings[ring][cursor % n];
  if (pressed(UI_C)) {
    removeActor(a, RM_INFO / 4);
    ACTwordRef(a, UI_STATE / 4) = 4;
    se(UI_SE_RING);
  } else if (pressed(UI_Z)) {
    removeActor(a, RM_INFO / 4);
    gv(GV_RING_CURSOR + ring) = cursor;
    gv(GV_EQUIP_SLOTS + ring) = entry;
    ACTwordRef(a, UI_STATE / 4) = 4;
    se(UI_SE_OK);
  } else if (pressed(UI_X)) {
    removeActor(a, RM_INFO / 4);
    se(UI_SE_CANCEL);
    // On the item this ring has equipped, the key takes it off and the menu stays open. Another
    // item is thrown away and the menu closes, unless flag 2 protects it. An empty entry just
    // closes the menu.
    if (entry == gv(GV_EQUIP_SLOTS + ring)) {
      gv(GV_EQUIP_SLOTS + ring) = -1;
    } else if (!(ringRecord(entry)->flags & 2)) {
      if (entry >= 0 && ringRecord(entry)->code != 0) throwAway(a, entry);
      ACTwordRef(a, UI_STATE / 4) = 4;
    }
  }
}

}  // namespace

ActRecord* UIringMenu() {
  ActRecord* a = ACTcreate(UIringMenuExec, 2);
  if (!a) return nullptr;
  a->scaleX = a->scaleY = ONE;
  return a;
}

// States: 0 freezes the field, 1 builds the rings, 2 takes input, 3 turns, 4 closes, 5 closes to
// change the ring and 9 ends the menu. c is how far the ring is open (0 to 12) and k counts the
// steps of a turn or the wait before the information opens.
void UIringMenuExec(ActRecord* a) {
  ACTwordRef(a, UI_FRAME / 4)++;
  int32_t& state = ACTwordRef(a, UI_STATE / 4);
  int32_t& c = ACTwordRef(a, RM_OPEN / 4);
  int32_t& k = ACTwordRef(a, RM_STEP / 4);
  switch (state) {
    case 0:
      freeze(a, 15, true);
      state = 1;
      return;
    case 1:
      buildRings();
      ACTwordRef(a, RM_RING / 4) = gv(GV_RING) & 3;
      ACTwordRef(a, RM_CURSOR / 4) = gv(GV_RING_CURSOR + ACTwordRef(a, RM_RING / 4));
      c = 0, k = 0;
      state = 2;
      return;
    case 2: {
      if (c == 0) se(UI_SE_RING_OPEN);
      if (c < 12) c++;
      if (k < 8) k++;
      int ring = ACTwordRef(a, RM_RING / 4);
      int32_t& cursor = ACTwordRef(a, RM_CURSOR / 4);
      // The stored cursor may not fit the rebuilt ring, so it falls back to the first entry before
      // it is used as an index.
      if (cursor < 0 || cursor >= rmCounts[ring]) cursor = 0, gv(GV_RING_CURSOR + ring) = 0;
      // k passes 7 once and stops at 8, so the window is made a single time, after seven quiet
      // frames. Turning quickly through the ring does not build one for each entry.
      if (k == 7) {
        removeActor(a, RM_INFO / 4);
        int32_t entry = rmRings[ring][cursor];
        if (ActRecord* w = UIitemInfo(ringRecord(entry), 0)) ACTwordRef(a, RM_INFO / 4) = int32_t(ACTaddr(w));
      }
      ringInput(a);
      break;
    }
    case 3:
      if (c < 12) c++;
      if (--k <= 0) {
        k = 0;
        int n = rmCounts[ACTwordRef(a, RM_RING / 4)];
        // The second + n keeps the remainder positive: from entry 0 with direction -1 and five
        // entries the result is 4.
        ACTwordRef(a, RM_CURSOR / 4) = ((ACTwordRef(a, RM_CURSOR / 4) + ACTwordRef(a, RM_DIR / 4)) % n + n) % n;
        state = 2;
      }
      break;
    case 4:
      if (--c <= 0) c = 0, state = 9;
      break;
    case 5:
      if (--c <= 0) {
        c = 0;
        // The mask wraps both ways, so ring 0 with direction -1 becomes 3. State 1 then builds the
        // lists again and the new ring opens from c = 0.
        ACTwordRef(a, RM_RING / 4) = (ACTwordRef(a, RM_RING / 4) + ACTwordRef(a, RM_DIR / 4)) & 3;
        gv(GV_RING) = ACTwordRef(a, RM_RING / 4);
        state = 1;
      }
      break;
    case 9:
      // Equipment takes effect here, once, however often the slots changed while the menu was
      // open. The actor is deleted last because thaw reads the old mask from its record.
      removeActor(a, RM_INFO / 4);
      ITMapplyEquipment();
      thaw(a);
      ACTdelete(a);
      return;
    default: return;
  }
  // The state this frame acted in draws (a closing ring shrinks to its last step).
  int drawn = state == 9 ? 4 : state == 1 ? 5 : state;
  if (drawn >= 2 && drawn <= 5) ringDraw(a, drawn);
}

// ---- item information and price windows --------------------------------------------------

namespace {
constexpr int IW_MODE = 664;
// The actor's stats area holds a whole ItemRecord, copied in when the window is made.
const ItemRecord* heldRecord(const ActRecord* w) { return reinterpret_cast<const ItemRecord*>(w->stats); }
}  // namespace

// Returns false for items without such a line and leaves `line` untouched. Durability is shown in
// tenths, so attack 20 with 500 of 500 reads AT 20 and DUR 50/50; 0xFFFF means unbreakable and
// shows dashes. Code 0x802 shows its count undivided.
bool UIitemStatLine(const ItemRecord* r, char* line, size_t size) {
  uint32_t cat = r->code & 0xFF00;
  bool unbroken = r->maxDur == 0xFFFF;
  if (cat >= 0x100 && cat <= 0x300) {
    if (unbroken || r->dur == 0xFFFF) std::snprintf(line, size, " AT %2d       DUR --/--", r->attack);
    else std::snprintf(line, size, " AT %2d       DUR %2d/%2d", r->attack, r->dur / 10, r->maxDur / 10);
  } else if (cat == 0x400) {
    if (unbroken) std::snprintf(line, size, "             DUR --/--");
    else std::snprintf(line, size, "             DUR %2d/%2d", r->dur / 10, r->maxDur / 10);
  } else if (cat == 0x500) {
    if (unbroken) std::snprintf(line, size, " AC %2d       DUR --/--", r->attack);
    else std::snprintf(line, size, " AC %2d       DUR %2d/%2d", r->attack, r->dur / 10, r->maxDur / 10);
  } else if (cat == 0x700) {
    std::snprintf(line, size, "%22s", "");
  } else if (r->code == 0x802) {
    std::snprintf(line, size, "            LEFT %2d/%2d", r->dur, r->maxDur);
  } else if (cat == 0x900) {
    std::snprintf(line, size, "            %5d GOLD", r->value);
  } else {
    return false;
  }
  return true;
}

// Mode 0 has no price, 1 is what the shop pays, 2 what it asks and 3 the repair. Flag 1 marks an
// item the shop will not buy. The price field must be filled beforehand, as gridCreate does for
// its copies.
void UIitemPriceLine(const ItemRecord* r, int mode, char* line, size_t size) {
  if (mode == 0) std::snprintf(line, size, " ");
  else if (mode == 1 && (r->flags & 1)) std::snprintf(line, size, "買い取り不可");
  else
    std::snprintf(line, size, "%s%6d GOLD", mode == 1 ? "買取り価格  " : mode == 2 ? "販売価格    " : "修理価格    ",
                  r->price);
}

ActRecord* UIitemInfo(const void* record, int mode) {
  ActRecord* w = UIwindow(UIitemInfoExec, 1, 1, 432, 320, 0x7FFF0001);
  if (!w) return nullptr;
  // A copy, so the window goes on showing the item when its record is moved or cleared.
  std::memcpy(w->stats, record, sizeof(ItemRecord));
  ACTwordRef(w, IW_MODE / 4) = mode;
  return w;
}

void UIitemInfoExec(ActRecord* w) {
  // The window jumps to the left side while the player stands in the lower right part of the
  // screen, which it would cover.
  if (const ActRecord* p = PLYfind())
    w->scrX = ((p->scrX >> 16) >= 352 && (p->scrY >> 16) >= 320 ? 32 : 432) * ONE;
  const ItemRecord* r = heldRecord(w);
  int mode = ACTwordRef(w, IW_MODE / 4);
  int32_t& state = ACTwordRef(w, UI_STATE / 4);
  char line[128];
  bool empty = r->code == 0 || r->code == 0xFFFFFFFF;
  // The drawing is spread over several frames: name, statistics, description, then the price in
  // state 4. After that only the frame is renewed.
  switch (state) {
    case 0:
      MSQclearWindow(w);
      if (empty) {
        UItext(w, 0, 0, mode == 1 || mode == 2 ? "空欄" : "アイテムを置けます", w->msg[MSQ_COLOR]);
        // Skips the remaining steps, which would read an empty record; countUp then takes the
        // state to its end, 16.
        state = 15;
        break;
      }
      line[0] = 0;
      ITMgeneratedName(fullCode(r), line, sizeof line);
      UItext(w, 0, 0, line, w->msg[MSQ_COLOR]);
      break;
    case 1:
      if (UIitemStatLine(r, line, sizeof line)) UItext(w, 0, 20, line, w->msg[MSQ_COLOR]);
      break;
    case 2: {
      // ITMdescription gets a copy, because the held record is read-only here.
      ItemRecord copy = *r;
      char text[512] = {};
      ITMdescription(&copy, text, sizeof text);
      char lines[32][UI_LINE + 1];
      int n = UIsplitLines(text, lines, 32);
      for (int i = 0; i < n; i++) UItext(w, 0, 40 + 20 * i, lines[i], w->msg[MSQ_COLOR]);
      break;
    }
    case 4:
      UIitemPriceLine(r, mode, line, sizeof line);
      UItext(w, 0, 80, line, w->msg[MSQ_COLOR]);
      break;
    default: break;
  }
  countUp(w, 16);
  UIframeAt(w, 1, -16, -16);
  if (gmDebugDisplay) UTLprintHex8(UIx(w), UIy(w) - 10, r->code);
}

namespace {
constexpr int PW_MONEY = 272, PW_DIFF = 276;
}

ActRecord* UIpriceWindow() { return UIwindow(UIpriceWindowExec, 5, 1, 432, 240, 0x7FFF0001); }

void UIpriceWindowExec(ActRecord* w) {
  char line[64];
  int32_t& state = ACTwordRef(w, UI_STATE / 4);
  // The owner writes the two amounts and sets the state to 0. The next frames then clear the
  // window, draw the money and draw the difference.
  if (state == 1) {
    MSQclearWindow(w);
    std::snprintf(line, sizeof line, "所持金        %6d ", ACTwordRef(w, PW_MONEY / 4));
    UItext(w, 0, 0, line, w->msg[MSQ_COLOR]);
  } else if (state == 2) {
    std::snprintf(line, sizeof line, "差額          %6d ", ACTwordRef(w, PW_DIFF / 4));
    UItext(w, 0, 20, line, w->msg[MSQ_COLOR]);
  }
  countUp(w, 16);
  UIframeAt(w, 8, -16, -16);
}

// ---- item grid -----------------------------------------------------------------------------

namespace {

constexpr int G_CURSOR = 668, G_PICKED = 672, G_PICK_CELL = 676, G_CURSOR_SPR = 680, G_MARKER = 684, G_INFO = 688,
              G_PRICE = 692, G_REPEAT = 696, G_MOVED = 700, G_MONEY = 704, G_DIFF = 708, G_SLOTS_CLEARED = 712,
              G_SHOWN = 716;
// `split` is the first cell beyond the player's side. With 16 cells to a row, storage has five
// rows and splits after the second. `price` marks the modes that add up a difference.
struct GridMode {
  int cells, split, layout;
  bool price;
};
const GridMode kModes[4] = {{80, 32, 2, false}, {64, 32, 0, true}, {64, 32, 0, true}, {32, 16, 1, false}};

// Only one grid is open at a time (it freezes the field): its working copy, the
// origins of its cells and the equipment slots as they were when it opened.
ItemRecord gridCopy[64];
uint8_t gridOrigin[80];
int32_t gridSlots[4];

int mode(ActRecord* g) { return ACTwordRef(g, UIG_MODE / 4) & 3; }
// Trade and repair work on copies until they are settled, so they can be abandoned. Storage and
// arranging change the real records at every swap.
ItemRecord* cellRecord(ActRecord* g, int i) { return mode(g) == 1 || mode(g) == 2 ? &gridCopy[i] : ITMrecord(i); }
int32_t cellX(ActRecord* g, int i) { return UIx(g) + 48 + 32 * (i % 16); }
// Columns are 32 pixels apart and rows 40: cell 17 lies at (80, 88) from the grid's corner.
int32_t cellY(ActRecord* g, int i) { return UIy(g) + 48 + 40 * (i / 16); }

void place(ActRecord* s, ActRecord* g, int i) {
  s->scrX = cellX(g, i) * ONE, s->scrY = cellY(g, i) * ONE;
}

ActRecord* gridSprite(ActExecFn exec, ActRecord* g, int i, Fixed16 depth, ChrNo chr) {
  ActRecord* s = sprite(exec, chr, kIconAttr, cellX(g, i), cellY(g, i), depth);
  if (s) s->parent = ACTaddr(g);
  return s;
}

ActRecord* gridCreate(int m) {
  ActRecord* g = ACTcreate(UIitemGridExec, 5);
  if (!g) return nullptr;
  g->scrX = 16 * ONE, g->scrY = 16 * ONE;
  g->depth = m == 3 ? 0x7FFF0003 : 0x7FFF0000;
  ACTwordRef(g, UIG_MODE / 4) = m;
  for (int s = 0; s < 4; s++) gridSlots[s] = gv(GV_EQUIP_SLOTS + s);
  // Prices are worked out once, on opening, and travel with the copies when they are swapped. In
  // repair, cells 32 to 63 start empty and take the items to be repaired.
  if (m == 1 || m == 2) {
    std::memset(gridCopy, 0, sizeof gridCopy);
    for (int i = 0; i < 32; i++) {
      gridCopy[i] = *ITMrecord(i);
      gridCopy[i].price = uint16_t(m == 1 ? ITMsellPrice(&gridCopy[i]) : ITMrepairPrice(&gridCopy[i]));
    }
    for (int i = 0; m == 1 && i < 32; i++) {
      const ItemRecord* s = reinterpret_cast<const ItemRecord*>(&gsqGame.vars[ITM_SHOP + 8 * i]);
      // Stock without a code or a price leaves its cell empty, but the following items keep their
      // places.
      if (s->code == 0 || s->value == 0) continue;
      gridCopy[32 + i] = *s;
      gridCopy[32 + i].price = s->value;
    }
  }
  return g;
}

void openInfo(ActRecord* g) {
  removeActor(g, G_INFO / 4);
  int i = ACTwordRef(g, G_CURSOR / 4), m = mode(g);
  // The price shown depends on where the item started, not on where it lies: the player's own item
  // still shows its selling price after it is moved to the shop's side.
  int im = m == 1 ? (gridOrigin[i] < 32 ? 1 : 2) : m == 2 ? 3 : 0;
  if (ActRecord* w = UIitemInfo(cellRecord(g, i), im)) ACTwordRef(g, G_INFO / 4) = int32_t(ACTaddr(w));
  if (ActRecord* p = UIactor(uint32_t(ACTwordRef(g, G_PRICE / 4)))) ACTwordRef(p, UI_STATE / 4) = 0;
}

void cancelPick(ActRecord* g) {
  if (ActRecord* m = UIactor(uint32_t(ACTwordRef(g, G_MARKER / 4)))) ACTdelete(m);
  ACTwordRef(g, G_MARKER / 4) = 0;
  ACTwordRef(g, G_PICKED / 4) = 0;
}

// Icons, moved markers and the difference of the frame.
void drawCells(ActRecord* g, int split, int priceSplit, int sign) {
  const GridMode& gm = kModes[mode(g)];
  // The counts are made afresh from the cells each time, so moving an item back takes it out of
  // the sum without further bookkeeping.
  ACTwordRef(g, G_MOVED / 4) = 0;
  if (gm.price) ACTwordRef(g, G_MONEY / 4) = int32_t(ITMgoldTotal()), ACTwordRef(g, G_DIFF / 4) = 0;
  for (int i = 0; i < gm.cells; i++) {
    const ItemRecord* r = cellRecord(g, i);
    bool visible = r->icon != 0 || r->code == 0xFFFFFFFF;
    if (visible) {
      ChrNo chr = sheet(UI_ICONS, r->code == 0xFFFFFFFF ? 0 : r->icon);
      UIsprite(chr, kIconAttr, cellX(g, i), cellY(g, i), g->depth + 2);
      bool mine = i < split, started = gridOrigin[i] < split;
      // The item has crossed the split since the grid opened, so it gets a blinking marker and
      // counts as moved.
      if (mine != started) {
        static const int kMine[4] = {9, 10, 11, 10}, kOther[4] = {12, 13, 14, 13};
        int f = (ACTwordRef(g, UI_FRAME / 4) & 31) / 8;
        ActRecord* m = gridSprite(UIgridMovedExec, g, i, g->depth + 1, sheet(UI_SHEET, mine ? kMine[f] : kOther[f]));
        if (m) ACTwordRef(m, EFF_TIMER) = 1;
        ACTwordRef(g, G_MOVED / 4)++;
      }
    }
    if (!gm.price) continue;
    // With sign 1 a bought item lowers the difference and a sold one raises it: selling at 50 and
    // buying at 120 gives -70. Repair passes -1 while choosing, so that its cost is negative too
    // and the check against the money works alike.
    bool mine = i < priceSplit, started = gridOrigin[i] < priceSplit;
    if (mine && !started) ACTwordRef(g, G_DIFF / 4) -= sign * r->price;
    if (!mine && started) ACTwordRef(g, G_DIFF / 4) += sign * r->price;
  }
  if (ActRecord* p = UIactor(uint32_t(ACTwordRef(g, G_PRICE / 4)))) {
    bool changed = ACTwordRef(p, PW_MONEY / 4) != ACTwordRef(g, G_MONEY / 4) ||
                   ACTwordRef(p, PW_DIFF / 4) != ACTwordRef(g, G_DIFF / 4);
    ACTwordRef(p, PW_MONEY / 4) = ACTwordRef(g, G_MONEY / 4), ACTwordRef(p, PW_DIFF / 4) = ACTwordRef(g, G_DIFF / 4);
    // Redrawn when an amount changed, rather than in every frame.
    if (changed) ACTwordRef(p, UI_STATE / 4) = 0;
  }
}

// Up and down wrap through the rows in the same column, left and right within the row: with 64
// cells, up from 5 gives 53 and right from 15 gives 0.
bool moveCursor(ActRecord* g, uint16_t bits) {
  int cells = kModes[mode(g)].cells;
  int32_t& c = ACTwordRef(g, G_CURSOR / 4);
  int was = c;
  if (bits & UI_UP) c = (c - 16 + cells) % cells;
  if (bits & UI_DOWN) c = (c + 16) % cells;
  if (bits & UI_RIGHT) c = c / 16 * 16 + (c % 16 + 1) % 16;
  if (bits & UI_LEFT) c = c / 16 * 16 + (c % 16 + 15) % 16;
  return c != was || bits;
}

void gridInput(ActRecord* g) {
  const GridMode& gm = kModes[mode(g)];
  bool moved = false;
  int32_t& repeat = ACTwordRef(g, G_REPEAT / 4);
  if (uint16_t p = padPressed & 15) {
    moved = moveCursor(g, p);
    se(UI_SE_MOVE);
    if (ActRecord* s = UIactor(uint32_t(ACTwordRef(g, G_CURSOR_SPR / 4)))) ACTwordRef(s, UI_FRAME / 4) = 0;
    repeat = 15;
  }
  // Holding a direction moves again about 14 frames after the press and then every third frame.
  // Letting go sets the count to 0.
  if (!(padHeld & 15)) {
    repeat = 0;
  } else if (--repeat <= 0) {
    moved = moveCursor(g, padHeld & 15) || moved;
    repeat = 3;
  }
  if (moved) openInfo(g);
  int cur = ACTwordRef(g, G_CURSOR / 4);
  if (ActRecord* s = UIactor(uint32_t(ACTwordRef(g, G_CURSOR_SPR / 4)))) place(s, g, cur);
  if (pressed(UI_Z) && !(padHeld & UI_X)) {
    se(UI_SE_OK);
    // The first press marks a cell and the second swaps it with the cell under the cursor. Nothing
    // moves in between, so cancelling needs to remove just the marker.
    if (!ACTwordRef(g, G_PICKED / 4)) {
      ActRecord* m = gridSprite(UIgridPickExec, g, cur, g->depth + 3, sheet(UI_SHEET, 19));
      ACTwordRef(g, G_MARKER / 4) = int32_t(ACTaddr(m));
      ACTwordRef(g, G_PICKED / 4) = 1;
      ACTwordRef(g, G_PICK_CELL / 4) = cur;
      return;
    }
    int pick = ACTwordRef(g, G_PICK_CELL / 4), md = mode(g);
    uint8_t bit = md == 1 || md == 2 ? 1 : md == 0 ? 16 : 0;
    // The player's own item with the mode's flag may not cross the split, whichever of the two
    // cells was picked first. A flagged item from cell 5 can go to 10 but not to 40. Arranging has
    // no such flag.
    bool refuse = bit && ((gridOrigin[pick] < 32 && cur >= gm.split && (cellRecord(g, pick)->flags & bit)) ||
                          (gridOrigin[cur] < 32 && pick >= gm.split && (cellRecord(g, cur)->flags & bit)));
    cancelPick(g);
    if (!refuse) {
      // Equipment slots hold record indices, so after a swap they would name the wrong item. They
      // are emptied, and the bits note which ones, because gridClose may have to restore them.
      for (int s = 0; s < 4; s++)
        if (gv(GV_EQUIP_SLOTS + s) == cur || gv(GV_EQUIP_SLOTS + s) == pick) {
          gv(GV_EQUIP_SLOTS + s) = -1;
          ACTwordRef(g, G_SLOTS_CLEARED / 4) |= 1 << s;
        }
      std::swap(*cellRecord(g, cur), *cellRecord(g, pick));
      // The origin travels with the item; drawCells and openInfo depend on it.
      std::swap(gridOrigin[cur], gridOrigin[pick]);
    }
    removeActor(g, G_INFO / 4);
    if (md != 3) openInfo(g);
    return;
  }
  if (pressed(UI_X) && !(padHeld & UI_Z)) {
    se(UI_SE_CANCEL);
    if (ACTwordRef(g, G_PICKED / 4)) return cancelPick(g);
    ACTwordRef(g, UIG_STATE / 4) = 99;
    int md = mode(g);
    int32_t& result = ACTwordRef(g, UIG_RESULT / 4);
    // The difference is negative when the player has to pay, so the sum is what would be left: 100
    // with -120 gives -20 and result 2, not enough money. Result 1 asks for settlement and 0 means
    // there is nothing to settle.
    bool covered = ACTwordRef(g, G_MONEY / 4) + ACTwordRef(g, G_DIFF / 4) >= 0;
    if (md == 1 || (md == 2 && ACTwordRef(g, G_DIFF / 4) != 0)) result = covered ? 1 : 2;
    if (md == 0 || md == 3) ACTwordRef(g, G_MOVED / 4) = 0;
    if (ACTwordRef(g, G_MOVED / 4) == 0) result = 0;
    removeActor(g, G_INFO / 4);
  }
}

void addVolume(int32_t d) {
  // Counts money moved in either direction. The sum is made in 64 bits and held at the largest
  // 32-bit value, so it cannot wrap to a negative one.
  int64_t v = int64_t(gv(GV_TRADE)) + std::llabs(int64_t(d));
  gv(GV_TRADE) = int32_t(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
}

// The slots have to be back in place before ITMapplyEquipment reads them, and the actor goes last,
// since its words are needed up to thaw.
void gridClose(ActRecord* g, bool settledTrade) {
  for (int n : {G_CURSOR_SPR / 4, G_MARKER / 4})
    if (ActRecord* s = UIactor(uint32_t(ACTwordRef(g, n)))) ACTdelete(s);
  removeActor(g, G_INFO / 4);
  removeActor(g, G_PRICE / 4);
  int md = mode(g);
  if (md == 1 || md == 2) {
    // The swaps cleared slots of copies: the inventory's own slots come back, except
    // for the records a settled trade really moved.
    for (int s = 0; s < 4; s++)
      gv(GV_EQUIP_SLOTS + s) = settledTrade && (ACTwordRef(g, G_SLOTS_CLEARED / 4) & (1 << s)) ? -1 : gridSlots[s];
    std::memset(gridCopy, 0, sizeof gridCopy);
  }
  thaw(g);
  ITMapplyEquipment();
  ACTdelete(g);
}

}  // namespace

ActRecord* UIstorage() { return gridCreate(0); }
ActRecord* UItrade() { return gridCreate(1); }
ActRecord* UIrepair() { return gridCreate(2); }
ActRecord* UIarrange() { return gridCreate(3); }

// State 0 sets up, 1 takes input and 99 waits with the answer in UIG_RESULT until another actor or
// script writes 100 (pay the repair), 101 (settle the trade) or 102 (close without either).
void UIitemGridExec(ActRecord* g) {
  const GridMode& gm = kModes[mode(g)];
  UIwindowFrame(UIx(g), UIy(g), g->depth, gm.layout);
  ACTwordRef(g, UI_FRAME / 4)++;
  int sign = mode(g) == 2 ? -1 : 1;
  switch (ACTwordRef(g, UIG_STATE / 4)) {
    case 0: {
      freeze(g, 15, true);
      ActRecord* c = gridSprite(UIgridCursorExec, g, ACTwordRef(g, G_CURSOR / 4), g->depth + 3, sheet(UI_SHEET, 16));
      ACTwordRef(g, G_CURSOR_SPR / 4) = int32_t(ACTaddr(c));
      // Every cell starts as its own origin, so nothing counts as moved yet.
      for (int i = 0; i < 80; i++) gridOrigin[i] = uint8_t(i);
      if (gm.price)
        if (ActRecord* p = UIpriceWindow()) ACTwordRef(g, G_PRICE / 4) = int32_t(ACTaddr(p));
      ACTwordRef(g, UIG_STATE / 4) = 1;
      break;
    }
    case 1:
      // Drawing comes first because gridInput judges the closing key by the money, difference and
      // move count that drawCells has just stored.
      drawCells(g, gm.split, gm.split, sign);
      gridInput(g);
      break;
    case 99:
      // The sign is now 1 in repair as well, so its cost turns positive. State 100 relies on this
      // when it hands the difference to ITMpay.
      drawCells(g, gm.split, 32, 1);
      break;
    case 100: {
      int32_t d = ACTwordRef(g, G_DIFF / 4);
      ITMpay(d);
      // The copies were just a way to choose: the real record at the item's origin is repaired,
      // and the inventory keeps its order.
      for (int i = 32; i < 64; i++)
        if (gridOrigin[i] < 32) ITMrecord(gridOrigin[i])->dur = ITMrecord(gridOrigin[i])->maxDur;
      addVolume(d);
      gridClose(g, false);
      break;
    }
    case 101: {
      int32_t d = ACTwordRef(g, G_DIFF / 4);
      // Now the player's side of the copies becomes the inventory. A difference of -70 is paid as
      // 70, a positive one is added as gold.
      std::memcpy(ITMrecord(0), gridCopy, 32 * sizeof(ItemRecord));
      if (d < 1) ITMpay(-d);
      else ITMaddGold(d);
      addVolume(d);
      gridClose(g, true);
      break;
    }
    case 102: gridClose(g, false); break;
    default: break;
  }
}

void UIgridCursorExec(ActRecord* s) {
  int32_t t = ACTwordRef(s, UI_FRAME / 4)++;
  // Cels 16 to 18 play once and then 15 stays. gridInput sets the counter to 0 on a key press,
  // which plays them again.
  s->chr = sheet(UI_SHEET, t < 3 ? 16 + t : 15);
}

void UIgridPickExec(ActRecord* s) {
  int32_t t = ACTwordRef(s, UI_FRAME / 4)++;
  s->chr = sheet(UI_SHEET, 19 + (t / 8) % 3);
}

void UIgridMovedExec(ActRecord* s) { EFFexpire(s); }

// ---- choice list -----------------------------------------------------------------------------

namespace {

constexpr int CL_COUNT = 664, CL_SEL = 668, CL_TEXT = 672;
constexpr int kChoiceLists = 4;
constexpr size_t kChoiceBytes = 64;
// The texts of the open lists (a list keeps its entry's number). An entry is free once
// its list is gone, also when something else deleted it.
struct ChoiceTexts {
  uint32_t owner, serial;
  char text[UI_CHOICES][kChoiceBytes];
};
ChoiceTexts choiceTexts[kChoiceLists];

// The serial is compared because the record may be live again as a different actor. Owner 0 means
// that the entry is free.
bool inUse(const ChoiceTexts& t) {
  const void* r = ACTrecord(t.owner);
  return t.owner && r && ACTisLive(r) && ACTserial(r) == t.serial;
}

void closeChoice(ActRecord* w) {
  uint32_t bits = uint32_t(ACTwordRef(w, UI_BITS / 4));
  // Clears just the list's own bits and leaves those set by others since it opened: mask 0x15 with
  // bits 0x05 becomes 0x10.
  actFreezeMask = (actFreezeMask | bits) ^ bits;
  int t = ACTwordRef(w, CL_TEXT / 4);
  if (t >= 0 && t < kChoiceLists) choiceTexts[t].owner = 0;
  UIclose(w);
}

}  // namespace

ActRecord* UIchoiceList(const uint8_t* text, size_t size) {
  if (!text || size < 1) return nullptr;
  // The data is a count byte followed by zero-terminated texts: 2, Y, 0, N, 0 gives two choices.
  // The count is held to UI_CHOICES and a text to 63 bytes.
  int n = text[0];
  if (n > UI_CHOICES) n = UI_CHOICES;
  int t = 0;
  while (t < kChoiceLists && inUse(choiceTexts[t])) t++;
  if (t == kChoiceLists) return nullptr;
  ChoiceTexts& ct = choiceTexts[t];
  size_t at = 1;
  for (int i = 0; i < n; i++) {
    size_t len = 0;
    while (at + len < size && text[at + len]) len++;
    if (at + len >= size) return nullptr;  // a text running out of its file
    size_t keep = len < kChoiceBytes - 1 ? len : kChoiceBytes - 1;
    std::memcpy(ct.text[i], text + at, keep);
    ct.text[i][keep] = 0;
    at += len + 1;
  }
  ActRecord* w = UIwindow(UIchoiceListExec, 4, 2, 416, 144, 0x7FFF0001);
  if (!w) return nullptr;
  // The entry is claimed last, so the earlier returns leave it free. The address and serial free
  // it again when the window disappears.
  ct.owner = ACTaddr(w), ct.serial = ACTserial(w);
  ACTwordRef(w, CL_COUNT / 4) = n;
  ACTwordRef(w, CL_TEXT / 4) = t;
  return w;
}

// State 0 clears and freezes, 2 draws the texts and 4 takes input. The caller has to set the
// parent and UI_BITS before the first frame, since they are read from then on.
void UIchoiceListExec(ActRecord* w) {
  ACTwordRef(w, UI_FRAME / 4)++;
  int n = ACTwordRef(w, CL_COUNT / 4);
  int32_t& sel = ACTwordRef(w, CL_SEL / 4);
  int32_t& state = ACTwordRef(w, UI_STATE / 4);
  const ChoiceTexts& ct = choiceTexts[ACTwordRef(w, CL_TEXT / 4) % kChoiceLists];
  ActRecord* parent = UIactor(w->parent);
  auto answer = [&](int32_t v) {
    if (parent) ACTwordRef(parent, UI_ANSWER / 4) = v;
    // This deletes the window, so the key branches return at once instead of going on to countUp
    // and the frame.
    closeChoice(w);
  };
  switch (state) {
    case 0:
      MSQclearWindow(w);
      freeze(w, uint32_t(ACTwordRef(w, UI_BITS / 4)), false);
      sel = 0;
      break;
    case 2:
      for (int i = 0; i < n; i++) UItext(w, 16, 20 * i, ct.text[i], i == sel ? kWhite : kGrey);
      break;
    case 4:
      if (n > 0 && pressed(UI_UP)) {
        se(UI_SE_MOVE);
        sel = (sel + n - 1) % n;
        // countUp makes this 2 in the same frame, so the next one draws the texts again in their
        // new colours, over the old ones at the same places.
        state = 1;
      } else if (n > 0 && pressed(UI_DOWN)) {
        se(UI_SE_MOVE);
        sel = (sel + 1) % n;
        state = 1;
      } else if (pressed(UI_Z | UI_ENTER)) {
        se(UI_SE_OK);
        return answer(sel);
      } else if (pressed(UI_X)) {
        sel = 0;
        // Cancelling answers 0, the same as taking the first choice.
        return answer(0);
      } else {
        UIcursor(w, UIx(w), UIy(w) + 20 * sel + 2);
      }
      break;
    default: break;
  }
  countUp(w, 4);
  UIframeAt(w, n < 3 ? 3 : 2, -16, -16);
}
