/*
 * Carries out the graphics instructions of the scripts: loading and laying out surfaces, palette
 * changes and fades, motion, overlap tests, alpha tables and draw areas. The dispatcher picks a
 * handler from kGraphics; it typically fetches its bytes, does its work and then adds the
 * instruction's size to pc. When a helper such as fetch, labelOr or setLayout reports failure,
 * GSQexecFault has already moved pc and ended the turn, so the handler must return without moving
 * pc again. The fade variables and gfxLists are shared by all actors and last from one instruction
 * to the next.
 */
#include "fernel2/gfx/gsqgfx.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "services/lang.h"

// -1 means no fade is running; from 0 up it counts the steps done. There is one fade for all
// actors, not one per script.
int32_t gfxFadeStep = -1;
int32_t gfxFadeLength;
int32_t gfxFadeColor;
// The colours as they were when the fade began. Each step is worked out from these and not from
// the step before, so rounding does not build up.
plat::PaletteEntry gfxFadeSaved[GFX_FADE_ENTRIES];
plat::PaletteEntry gfxFadeWork[GFX_FADE_ENTRIES];

namespace {

constexpr int kSubOps = 52;
// Index 0 of the two fade arrays is palette entry 10; the entries below it are not touched by a
// fade.
constexpr int kFadeFirst = 10;
constexpr int kListRects = 1024;  // the most characters a built table takes

const uint8_t kFadeColors[9][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},    {255, 255, 0},
                                   {0, 0, 255},   {255, 0, 255},   {0, 255, 255}, {255, 230, 248}};

// Rectangle and cel lists copied from the scripts' files, by surface: a surface keeps
// its list (a later build reads it), and the copy stays valid whatever becomes of the
// data slot it came from.
std::vector<int32_t> gfxLists[128];

// Instruction bytes, with the sizes of the sub-ops.
struct Word {
  // The accessors check nothing, so fetch must have covered the bytes they read: at + 2 for
  // u16(at), 8 for w1(). Offsets count from the start of the instruction, whose first two bytes
  // are group and sub-op.
  const uint8_t* p;
  uint8_t b2() const { return p[2]; }
  uint8_t b3() const { return p[3]; }
  uint16_t u16(int at = 2) const { return LEget16(p + at); }
  uint32_t w1() const { return LEget32(p + 4); }
};

bool fetch(ActRecord* a, uint32_t size, Word* w) {
  w->p = GSQexecInstr(a, size);
  return w->p != nullptr;
}

// Label `n` of the actor's slot; 0 after refusing the instruction.
uint32_t labelOr(ActRecord* a, uint32_t n, uint32_t size) {
  // 0 can stand for failure because GSQgetLabel gives it only when there is no such label.
  uint32_t at = GSQlabel(a, a->slot, n);
  if (!at) GSQexecFault(a, "no label", size);
  return at;
}

// "cnx\" (and the language folder) and the name at label n; false after refusing.
bool imagePath(ActRecord* a, uint32_t n, bool language, uint32_t size, std::string* path) {
  uint32_t at = labelOr(a, n, size);
  if (!at) return false;
  char name[GSQ_NAME];
  if (!GSQslotText(a->slot, at, name, sizeof name)) {
    GSQexecFault(a, "file name runs past its file", size);
    return false;
  }
  *path = "cnx\\";
  if (language) {
    char code[3];
    SYSgetLanguageCode(code, SYSgetLanguage());
    *path += std::string(code) + "\\";
  }
  *path += name;
  // The limit holds for the whole path with folders, so that it still fits GSQ_NAME bytes with its
  // ending null.
  if (path->size() >= GSQ_NAME) {
    GSQexecFault(a, "file name too long", size);
    return false;
  }
  return true;
}

// The list of `words`-word records at label n, up to its end record (all four first
// words 0) or the end of the file, copied for surface s with an end record after it.
const int32_t* copyList(ActRecord* a, int s, uint32_t n, int words, uint32_t size) {
  uint32_t at = labelOr(a, n, size);
  if (!at) return nullptr;
  std::vector<int32_t> list;
  // Record i, word k lies (i * words + k) * 4 bytes after the label: for 4-word records, word 1 of
  // record 2 is at byte 36. The loop ends after kListRects records even if no end record was met.
  for (int i = 0; i < kListRects; i++) {
    int32_t r[6] = {};
    bool whole = true;
    for (int k = 0; k < words && whole; k++) {
      uint32_t v;
      whole = GSQslotRead32(a->slot, at + uint32_t((i * words + k) * 4), &v);
      r[k] = int32_t(v);
    }
    // A record cut off by the end of the file is dropped whole. In a 6-word list the last two
    // words play no part in marking the end.
    if (!whole || (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0)) break;
    list.insert(list.end(), r, r + words);
  }
  // The end record is added in every case, so a reader finds a stop even when the list is empty or
  // was cut short.
  list.insert(list.end(), size_t(words), 0);
  if (s < 0 || s >= 128) {
    // The library refuses the surface; the list is kept nowhere.
    static std::vector<int32_t> scratch;
    scratch = list;
    return scratch.data();
  }
  // The returned pointer holds only until this surface's list is replaced or cleared.
  gfxLists[s] = std::move(list);
  return gfxLists[s].data();
}

// RECTS and CELS take a label number and read a list of 4-word or 6-word records. GRID takes a
// cell width and height, and GRID_HOT adds a hotspot x and y, which makes its instructions 4 bytes
// longer.
enum Layout { RECTS, GRID, CELS, GRID_HOT };

// Gives surface s its layout; builds its table when asked. False after refusing.
bool setLayout(ActRecord* a, const Word& w, int s, Layout how, int at, bool build, uint32_t size,
               bool halfHotspot = false) {
  // info starts at zero and replaces the surface's former layout, so whatever is to survive has to
  // be copied from sf. The parameter at is the byte offset of the layout arguments: 4 in sqLayout,
  // 8 in the load and create instructions.
  DglSurfaceInfo info{};
  const DglSurface* sf = s >= 0 && s < 128 ? DGLsurface(s) : nullptr;
  switch (how) {
    case RECTS:
    case CELS: {
      const int32_t* list = copyList(a, s, w.u16(at), how == CELS ? 6 : 4, size);
      if (!list) return false;
      info.kind = how == CELS ? DGLINFO_OWNED | DGLINFO_CELS : DGLINFO_OWNED;
      info.sourceList = list;
      // Without a build the old table and count stay until the next one.
      if (!build && sf) {
        info.chrTable = sf->info.chrTable;
        info.count = sf->info.count;
        info.callerTable = sf->info.callerTable && sf->info.chrTable;
      }
      break;
    }
    case GRID:
    case GRID_HOT:
      info.kind = how == GRID ? DGLINFO_GRID : DGLINFO_GRID | DGLINFO_CELS;
      info.cellWidth = w.u16(at);
      info.cellHeight = w.u16(at + 2);
      if (how == GRID_HOT) {
        info.hotspotX = w.u16(at + 4);
        info.hotspotY = w.u16(at + 6);
      } else if (halfHotspot) {
        info.hotspotX = info.cellWidth / 2;
        info.hotspotY = info.cellHeight / 2;
      }
      // The test guards the division against cells of size 0. Partial cells are not counted: a 100
      // by 64 surface with 32 by 32 cells gives 3 * 2 = 6.
      if (sf && info.cellWidth > 0 && info.cellHeight > 0)
        info.count = (sf->width / info.cellWidth) * (sf->height / info.cellHeight);
      break;
  }
  // False is kept for the case where pc has already been moved by a fault. Here nothing has moved
  // it, so the caller must still step over the instruction.
  if (!DGLsetSurfaceInfo(s, &info)) return true;  // refused by the library: the script goes on
  if (build) {
    DGLbuildChrTable(s);
    DGLmapSurface(s);
  }
  return true;
}

// Sub-ops 2-5, 31-34, 46-49.
void load(ActRecord* a, uint32_t size, bool system, bool language, Layout how) {
  Word w;
  if (!fetch(a, size, &w)) return;
  int s = w.u16(4);
  std::string path;
  if (!imagePath(a, w.u16(6), language, size, &path)) return;
  uint32_t flags = (system ? DGL_SYSTEM : DGL_EITHER) | DGL_PALETTE;
  // If the load fails, the layout is skipped but pc still moves on, so the script continues with
  // its next instruction.
  if (DGLloadSurface(s, path.c_str(), flags, w.b2(), w.b2(), s)) {
    // The load's grid has its hotspot at the middle of a cell.
    if (!setLayout(a, w, s, how, 8, true, size, true)) return;
  }
  a->pc += size;
}

// The arguments start at byte 8, so a width and height end at byte 12 and a hotspot takes the
// instruction to 16.
template <bool System, bool Language, Layout How, uint32_t Size = (How == GRID_HOT ? 16 : 12)>
void sqLoad(ActRecord* a) {
  load(a, Size, System, Language, How);
}

// Unlike a load, a created grid keeps its hotspot at 0, 0, because halfHotspot is not passed.
template <bool System, Layout How>
void sqCreate(ActRecord* a) {
  Word w;
  if (!fetch(a, 12, &w)) return;
  int s = w.u16();
  if (DGLcreateSurface(s, w.u16(4), w.u16(6), (System ? DGL_SYSTEM : DGL_EITHER) | DGL_8BIT, 0) &&
      !setLayout(a, w, s, How, 8, true, 12))
    return;
  a->pc += 12;
}

// Only the layout is stored here; no table is built, so a surface that already has one keeps using
// it after a RECTS change.
template <Layout How>
void sqLayout(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  if (!setLayout(a, w, w.u16(), How, 4, false, 8)) return;
  a->pc += 8;
}

void sqSubThread(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  uint32_t at = labelOr(a, w.u16(), 4);
  // Leaving here on a missing label keeps the present subPc, so a sub-thread that was already set
  // is not lost.
  if (!at) return;
  a->subPc = at;
  a->flags |= ACT_SUBTHREAD;
  a->w60 = 0;
  a->pc += 4;
}

void sqSetChr(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  a->chr = w.w1();
  a->w60 = 1;
  a->pc += 8;
  // pc has already moved, so the yield shows this chr until the next turn, which starts at the
  // following instruction.
  gsq2dYield = 1;
}

void sqRelease(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  int s = w.u16();
  // The surface goes before its list, since its sourceList may point into gfxLists. s comes from
  // 16 unsigned bits, so only the upper bound needs a test.
  DGLreleaseSurface(s);
  if (s < 128) gfxLists[s].clear();
  a->pc += 4;
}

void sqFill(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  DGLfill(w.u16(), nullptr, w.p[4]);
  a->pc += 8;
}

void sqDuplicate(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  DGLduplicateSurface(w.u16(), w.u16(4));
  a->pc += 8;
}

void sqColorKey(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  DGLsetColorKey(w.u16(4), w.b2());
  a->pc += 8;
}

void sqAttr(ActRecord* a) {
  // The second bit is added only when the first is already set, and neither is ever cleared here.
  if (a->attr & 0x80000) a->attr |= 0x100000;
  a->pc += 4;
}

void startFade(const Word& w) {
  DGLgetPalette(kFadeFirst, GFX_FADE_ENTRIES, gfxFadeSaved);
  gfxFadeStep = 0;
  gfxFadeLength = w.b3();
  gfxFadeColor = w.b2();
}

// Stays on its own word for the whole fade by yielding without moving pc. With length 4 the first
// turn only saves the palette, the next three show steps 1 to 3, and the fifth shows step 4 and
// runs on to the next instruction.
void sqFade(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  // After sqFadeStart this is skipped: the first step is taken at once, with the colour and length
  // given there and not the ones in this word.
  if (gfxFadeStep == -1) {
    startFade(w);
    gsq2dYield = 1;
    return;
  }
  // A fade of no frames is one of one frame: its division needs a length.
  int64_t len = gfxFadeLength > 0 ? gfxFadeLength : 1;
  int64_t k = ++gfxFadeStep;
  if (k > len) k = len;  // a length made shorter while the fade ran
  const uint8_t* c = kFadeColors[0];
  // An unknown colour number falls back to entry 0, black, and the fade still runs to its end.
  if (gfxFadeColor >= 0 && gfxFadeColor < 9) c = kFadeColors[gfxFadeColor];
  else plat::debugPrintf("GSQexec : no fade colour %d\n", gfxFadeColor);
  for (int i = 0; i < GFX_FADE_ENTRIES; i++) {
    const plat::PaletteEntry& s = gfxFadeSaved[i];
    const uint8_t sv[3] = {s.red, s.green, s.blue};
    uint8_t out[3];
    // Byte 4 picks the direction: 0 goes from the saved colours to the fade colour, anything else
    // comes back from it. For a saved 200, black, length 4 and step 1 the results are 150 and 50.
    // At k == len the target is met exactly, and the limit on k keeps len - k from going negative.
    for (int ch = 0; ch < 3; ch++)
      out[ch] = uint8_t(w.p[4] == 0 ? (sv[ch] * (len - k) + c[ch] * k) / len : (sv[ch] * k + c[ch] * (len - k)) / len);
    gfxFadeWork[i] = {out[0], out[1], out[2], s.flags};
  }
  DGLsetPalette(kFadeFirst, GFX_FADE_ENTRIES, gfxFadeWork);
  DGLattachedPalette(DGL_PRIMARY);
  if (k >= len) {
    gfxFadeStep = -1;
    a->pc += 8;
  } else {
    gsq2dYield = 1;
  }
}

// Does not yield, so other instructions can run in the same turn before sqFade takes its first
// step. Starting during a fade saves the palette as it stands then.
void sqFadeStart(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  startFade(w);
  a->pc += 4;
}

// Ends the fade at any step and puts back the colours from gfxFadeSaved, so startFade must have
// filled them before.
void sqFadeEnd(ActRecord* a) {
  gfxFadeStep = -1;
  DGLsetPalette(kFadeFirst, GFX_FADE_ENTRIES, gfxFadeSaved);
  a->pc += 4;
}

void sqPaletteEntry(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  // The colour is in bytes 5 to 7; byte 4 is not used.
  plat::PaletteEntry e{w.p[5], w.p[6], w.p[7], 0};
  DGLsetPalette(w.b2(), 1, &e);
  a->pc += 8;
}

// count 4-byte entries at label n, read inside the slot's file; false after refusing.
bool readEntries(ActRecord* a, uint32_t n, int count, uint8_t (*out)[4], uint32_t size) {
  uint32_t at = labelOr(a, n, size);
  if (!at) return false;
  for (int i = 0; i < count; i++) {
    uint32_t v;
    // Callers use the entries only after a full read, so a table that runs out leaves the palette
    // or draw areas as they were.
    if (!GSQslotRead32(a->slot, at + uint32_t(i) * 4, &v)) {
      GSQexecFault(a, "table runs past its file", size);
      return false;
    }
    // The low byte comes first: 0x04030201 becomes 1, 2, 3, 4.
    for (int k = 0; k < 4; k++) out[i][k] = uint8_t(v >> (8 * k));
  }
  return true;
}

void sqPaletteTable(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  int first = w.b2(), count = w.b3();
  // Keeps the range inside the 256 palette entries: first 250 with count 20 sets only 6. The count
  // is one byte, so raw and e are always large enough.
  if (first + count > 256) count = 256 - first;
  uint8_t raw[256][4];
  if (!readEntries(a, w.u16(4), count, raw, 8)) return;
  plat::PaletteEntry e[256];
  for (int i = 0; i < count; i++) e[i] = {raw[i][0], raw[i][1], raw[i][2], raw[i][3]};
  if (count > 0) DGLsetPalette(first, count, e);
  a->pc += 8;
}

// The palette entry and table instructions only call DGLsetPalette and leave this call to the
// script, while sqFade makes both calls at each step.
void sqPaletteApply(ActRecord* a) {
  DGLattachedPalette(DGL_PRIMARY);
  a->pc += 4;
}

// ---- motion: screen position 7-9, acceleration 65-67, velocity 68-70, centre 71-73,
// angle 74-76, radius 77-79, all in wrap-around 32-bit arithmetic ------------------------
enum Motion { SIN_ABS, SIN_REL, COS_ABS, COS_REL };

// The ABS forms place the actor from its centre, so running them twice with the same angle changes
// nothing. The REL forms ignore the centre and add to the position at each run.
void move(ActRecord* a, int axis, Motion how) {
  uint32_t& pos = *ACTword(a, 7 + axis);
  uint32_t centre = *ACTword(a, 71 + axis);
  // Only the low 16 bits of the angle count, so a script can keep adding to it and the angle
  // simply wraps round.
  uint32_t angle = *ACTword(a, 74 + axis) & 0xFFFF;
  uint32_t radius = *ACTword(a, 77 + axis);
  bool sine = how == SIN_ABS || how == SIN_REL;
  // The product is unsigned so that overflow wraps in a defined way; a negative sine or radius
  // still gives the right low 32 bits.
  uint32_t d = uint32_t(sine ? MTHsin(angle) : MTHcos(angle)) * radius;
  switch (how) {
    case SIN_ABS: pos = d + centre; break;
    case SIN_REL: pos += d; break;
    case COS_ABS: pos = centre - d; break;
    case COS_REL: pos -= d; break;
  }
}

// X serves axis 0 and YZ serves axes 1 and 2. Bits 0 to 2 of b2 choose the axes: 5 moves axes 0
// and 2 and leaves 1 alone. Sine on one and cosine on the other, as in sub-ops 28 and 29, gives
// the circle.
template <Motion X, Motion YZ>
void sqCircle(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  for (int axis = 0; axis < 3; axis++)
    if (w.b2() & (1 << axis)) move(a, axis, axis == 0 ? X : YZ);
  a->pc += 4;
}

void sqPursuit(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  for (int axis = 0; axis < 3; axis++) {
    if (!(w.b2() & (1 << axis))) continue;
    uint32_t& pos = *ACTword(a, 7 + axis);
    uint32_t& vel = *ACTword(a, 68 + axis);
    uint32_t acc = *ACTword(a, 65 + axis);
    // Acceleration always pulls towards the centre and nothing slows the speed, so the actor
    // swings past it. From 0 with centre 100 and acceleration 10 it goes to 10, 30, 60, 100 and
    // then 130, since at the centre itself the speed is only reduced. The comparison is signed
    // though the sums are unsigned.
    if (int32_t(pos) < int32_t(*ACTword(a, 71 + axis))) vel += acc;
    else vel -= acc;
    pos += vel;
  }
  a->pc += 4;
}

void sqSkipLimit(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  gmSkipLimit = w.u16();
  a->pc += 4;
}

void sqBounds(ActRecord* a) {
  Word w;
  if (!fetch(a, 12, &w)) return;
  for (int i = 0; i < 4; i++) a->drawRect[i] = w.u16(4 + 2 * i);
  a->pc += 12;
}

void sqBoundsOfChr(ActRecord* a) {
  DglRect r;
  // When the chr has no rectangle, the bounds set earlier stay in force.
  if (DGLgetChrRect(a->chr, nullptr, &r, nullptr)) {
    a->drawRect[0] = r.x;
    a->drawRect[1] = r.y;
    a->drawRect[2] = r.width;
    a->drawRect[3] = r.height;
  }
  a->pc += 4;
}

void sqPointIn(ActRecord* a) {
  // Takes the packing that GSQgetInput gives for kind 26: 13107500 is x 300, y 200. The answer
  // overwrites the point, so a script must load it again before another test.
  uint32_t p = uint32_t(a->result);
  a->result = UTLpointInActor(a, int32_t(p & 0xFFFF), int32_t(p >> 16)) ? 1 : 0;
  a->pc += 4;
}

void sqOverlap(ActRecord* a) {
  // result holds an actor address on entry and 0 or 1 afterwards. A deleted actor counts as no
  // overlap.
  auto* other = static_cast<ActRecord*>(ACTrecord(uint32_t(a->result)));
  if (!other || !ACTisLive(other)) {
    plat::debugPrintf("GSQexec : no actor %08X to test at %08X\n", uint32_t(a->result), a->pc);
    a->result = 0;
  } else {
    a->result = UTLactorsOverlap(a, other) ? 1 : 0;
  }
  a->pc += 4;
}

void sqOverlapList(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  a->result = 0;
  int walk = w.u16() < ACT_LISTS ? ACTwalkBegin(w.u16()) : -1;
  if (walk < 0) {
    plat::debugPrintf("GSQexec : no run list %u at %08X\n", w.u16(), a->pc);
  } else {
    while (auto* r = static_cast<ActRecord*>(ACTwalkNext(walk)))
      if (UTLactorsOverlap(a, r)) {
        // The first overlapping actor's address is the answer, and 0 means none. The loop is left
        // with break and not return because ACTwalkEnd has to close the walk.
        a->result = int32_t(ACTaddr(r));
        break;
      }
    ACTwalkEnd(walk);
  }
  a->pc += 4;
}

void sqAlphaCreate(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  DGLcreateAlpha(w.u16(), w.p[4]);
  a->pc += 8;
}

void sqAlphaFree(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  DGLfreeAlpha(w.u16());
  a->pc += 4;
}

void sqAlphaPalette(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  uint8_t marks[256][4];
  // 64 entries of 4 bytes give one mark for each of the 256 colours: colour 5 takes marks[1][1].
  if (!readEntries(a, w.u16(), 64, marks, 4)) return;
  const plat::PaletteEntry* pal = DGLlibraryPalette();
  DglAlphaEntry e[256];
  for (int i = 0; i < 256; i++) e[i] = {pal[i].red, pal[i].green, pal[i].blue, marks[i / 4][i % 4]};
  DGLsetAlphaPalette(e);
  a->pc += 4;
}

void sqAlphaSet(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  DGLsetAlpha(w.u16(), w.p[4]);
  a->pc += 8;
}

template <bool Save>
void sqAlphaFile(ActRecord* a) {
  Word w;
  if (!fetch(a, 8, &w)) return;
  std::string path;
  if (!imagePath(a, w.u16(4), false, 8, &path)) return;
  if (Save) DGLsaveAlpha(w.u16(), path.c_str());
  else DGLloadAlpha(w.u16(), path.c_str());
  a->pc += 8;
}

void sqDrawArea(ActRecord* a) {
  Word w;
  if (!fetch(a, 4, &w)) return;
  // The operation decides the instruction's size, so 4 bytes are fetched first and the longer
  // forms fetch again before they read further.
  switch (w.b2()) {
    case 0:
      // The area number sits in bits 12 to 15: 3 becomes 0x3000. Only the low four bits of b3 are
      // used.
      a->attr = (a->attr & ~ATTR_AREAMASK) | (uint32_t(w.b3() & 15) << 12);
      a->pc += 4;
      return;
    case 16: {
      uint8_t raw[4][4];
      if (!fetch(a, 8, &w) || !readEntries(a, w.u16(4), 4, raw, 8)) return;
      DglRect r;
      // raw is 16 bytes, so DglRect must not grow beyond that or the copy would read past it. Case
      // 32 relies on the same size for its 16 rectangles in 256 bytes.
      std::memcpy(&r, raw, sizeof r);
      DGLsetDrawArea(w.b3(), &r);
      a->pc += 8;
      return;
    }
    case 17: {
      if (!fetch(a, 12, &w)) return;
      // The casts make the values signed, so 0xFFFF is -1 and an area can start left of or above
      // 0.
      DglRect r{int16_t(w.u16(4)), int16_t(w.u16(6)), int16_t(w.u16(8)), int16_t(w.u16(10))};
      DGLsetDrawArea(w.b3(), &r);
      a->pc += 12;
      return;
    }
    case 32: {
      uint8_t raw[64][4];
      if (!fetch(a, 8, &w) || !readEntries(a, w.u16(4), 64, raw, 8)) return;
      DglRect r[16];
      std::memcpy(r, raw, sizeof r);
      DGLsetAllDrawArea(r);
      a->pc += 8;
      return;
    }
    default:
      GSQexecFault(a, "no such draw-area operation");
  }
}

void sqNothing(ActRecord* a) { a->pc += 4; }

// 46-49 choose the language folder by b3.
template <bool System, Layout How, uint32_t Size>
void sqLoadMaybeLanguage(ActRecord* a) {
  Word w;
  // This fetch is only for b3, where exactly 1 asks for the language folder; load fetches the
  // instruction again and moves pc.
  if (!fetch(a, Size, &w)) return;
  load(a, Size, System, w.b3() == 1, How);
}

// The position in the table is the sub-op number in the scripts, so an entry may be replaced but
// not inserted or removed in the middle. kSubOps must match the list: a missing entry would be
// null and count as unknown.
const GsqExecHandler kGraphics[kSubOps] = {
    sqSubThread,                        // 0
    sqSetChr,                           // 1
    sqLoad<false, false, RECTS>,        // 2
    sqLoad<false, false, GRID>,         // 3
    sqLoad<true, false, RECTS>,         // 4
    sqLoad<true, false, GRID>,          // 5
    sqCreate<false, RECTS>,             // 6
    sqCreate<false, GRID>,              // 7
    sqCreate<true, RECTS>,              // 8
    sqCreate<true, GRID>,               // 9
    sqRelease,                          // 10
    sqFill,                             // 11
    sqLayout<RECTS>,                    // 12
    sqLayout<GRID>,                     // 13
    sqDuplicate,                        // 14
    sqColorKey,                         // 15
    sqAttr,                             // 16
    sqFade,                             // 17
    sqFadeStart,                        // 18
    sqFadeEnd,                          // 19
    sqPaletteEntry,                     // 20
    sqPaletteTable,                     // 21
    sqPaletteApply,                     // 22
    sqPursuit,                          // 23
    sqCircle<SIN_ABS, SIN_ABS>,         // 24
    sqCircle<SIN_REL, SIN_REL>,         // 25
    sqCircle<COS_ABS, COS_ABS>,         // 26
    sqCircle<COS_REL, COS_REL>,         // 27
    sqCircle<SIN_ABS, COS_ABS>,         // 28
    sqCircle<SIN_REL, COS_REL>,         // 29
    sqSkipLimit,                        // 30
    sqLoad<false, true, RECTS>,         // 31
    sqLoad<false, true, GRID>,          // 32
    sqLoad<true, true, RECTS>,          // 33
    sqLoad<true, true, GRID>,           // 34
    sqBounds,                           // 35
    sqBoundsOfChr,                      // 36
    sqPointIn,                          // 37
    sqOverlap,                          // 38
    sqOverlapList,                      // 39
    sqAlphaCreate,                      // 40
    sqAlphaFree,                        // 41
    sqAlphaPalette,                     // 42
    sqAlphaSet,                         // 43
    sqAlphaFile<false>,                 // 44
    sqAlphaFile<true>,                  // 45
    sqLoadMaybeLanguage<false, CELS, 12>,     // 46
    sqLoadMaybeLanguage<false, GRID_HOT, 16>, // 47
    sqLoadMaybeLanguage<true, CELS, 12>,      // 48
    sqLoadMaybeLanguage<true, GRID_HOT, 16>,  // 49
    sqDrawArea,                         // 50
    sqNothing,                          // 51
};

}  // namespace

// The dispatcher keeps a pointer to kGraphics and no copy. GSQexecClearGroups removes it, and this
// has to be called again before scripts use the group.
void GSQinstallGraphics() { GSQexecSetGroup(GSQ_GFX, kGraphics, kSubOps); }

// Forgets a running fade without putting its palette back. Clearing the lists also ends the
// sourceList of surfaces laid out by RECTS or CELS, which need a new layout before another build.
void GSQgfxReset() {
  gfxFadeStep = -1;
  gfxFadeLength = gfxFadeColor = 0;
  for (auto& l : gfxLists) l.clear();
}
