/*
 * Runs script commands on an actor: they move it, test contacts, flags and passengers, spawn and
 * steer other actors, and change map cells, counters and items. A command fetches its instruction
 * through GSQexecInstr, giving the size in bytes, and returns at once on null. Otherwise it works
 * on the record, may leave an answer in result or a new actor's address in linked, and moves pc
 * past the instruction. Commands that wait leave pc where it is and set gsq2dYield, so the same
 * instruction runs again next frame.
 */
#include "fernel2/field/cmdobj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmdevt.h"
#include "fernel2/field/cmdeff.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/gmkhaz.h"
#include "fernel2/field/gmkspr.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/itmflag.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"

namespace {

// One in 16.16 fixed point: a single pixel when used as a position or a speed.
constexpr Fixed16 ONE = 0x10000;
// Indexes into the record seen as 32-bit words, so word 100 is byte 400. The PLY_ constants are
// byte offsets and need the division by 4. Word 131 is also the player's state word, so its
// meaning depends on the actor.
constexpr int W_PARAM = 100, W_ANIM = 131, W_TIMER = 132;
constexpr int GV_TIMER = 160, GV_TIMER_MODE = 161;
// Ten records of three counters fill variables 128 to 157, right below the mask at 158 and the
// record number at 159.
constexpr int GV_MAP_COUNTERS = 128, GV_COUNTER_MASK = 158, GV_MAP_RECORD = 159;
constexpr uint32_t FLAG_ITEMS = 256, FLAG_MAP = 352, FLAGS = 2048;
constexpr int MAP_COUNTER_RECORDS = 10;

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }
uint8_t* bytes(ActRecord* a) { return reinterpret_cast<uint8_t*>(a); }
int32_t s32(const uint8_t* p) { return int32_t(LEget32(p)); }

// The live actor a record word names (a word a script set, or one whose actor is gone).
ActRecord* live(uint32_t addr) { return CMDactor(addr); }
ActRecord* linkedOf(ActRecord* a) { return live(a->linked); }

// Label n of the actor's slot, 0 when it has none.
uint32_t label(ActRecord* a, uint16_t n) { return GSQlabel(a, a->slot, n); }

// A number past the flag block reads as clear, and setFlag drops it, so a script's word can be
// passed in unchecked.
bool flag(uint32_t n) { return n < FLAGS && GSQtestFlag(n); }
void setFlag(uint32_t n, int v) {
  if (n < FLAGS) GSQsetFlag(n, v);
}

// Steps past the instruction; the shared end of the commands that only advance.
void advance(ActRecord* a, uint32_t size) { a->pc += size; }

// The code of a dropped item's record (rebuilt from bytes 634-636 when its low byte is
// 0xFF, as generated equipment keeps it).
uint32_t heldCode(ActRecord* p) {
  const uint8_t* b = bytes(p);
  uint32_t code = LEget32(b + 628);
  return (code & 0xFF) == 0xFF ? uint32_t(b[634]) << 16 | uint32_t(b[635]) << 8 | b[636] : code;
}

// Match 0 compares the kind without its top four bits and low byte, so 0x50123 matches 0x50100;
// match 1 drops the low 16 bits, so it also matches 0x50999. Matches 2 and 3 look at item records:
// 2 takes the rebuilt code, 3 the raw word at byte 628.
bool passengerMatches(ActRecord* p, int match, uint32_t value) {
  uint32_t k = p->kind;
  switch (match) {
    case 0: return (k & 0x0FFFFF00) == (value & 0x0FFFFF00);
    case 1: return (k & 0x0FFF0000) == (value & 0x0FFF0000);
    case 2: return k == 0x60000 && heldCode(p) == (value & 0xFFFFFF);
    case 3: return (k & 0x0FFF0000) == 0x60000 && (LEget32(bytes(p) + 628) & 0xFF00) == (value & 0xFF00);
    default: return false;
  }
}

// The state code of the player's state word and airborne frames (op 20).
int32_t playerStateCode(ActRecord* p) {
  uint32_t s = words(p)[PLY_STATE / 4];
  uint32_t c = s;
  // Later tests overwrite earlier ones, so the order is a priority: dying wins over bit 0x20, then
  // the other bits of 0xF0, then the second byte, then the plain word.
  if (s & 0xFF00) c = s & 0xFF00;
  if (s & 0xF0) c = s & 0xF0;
  if (s & 0x20) c = 32;
  if (s & PLY_DYING) c = PLY_DYING;
  // The switch runs once, so 256 becomes 16 and stays 16, while a 16 that came from the state word
  // becomes 8.
  switch (c) {
    case 256: case 512: case 768: case 1024: case 2048: c = 16; break;
    case 32: case 16: c = 8; break;
    case 4: c = 2; break;
    case 5: case 9: case 13: c = 3; break;
    case 8: case 12: c = 4; break;
    default: break;
  }
  if (int32_t(words(p)[PLY_AIR / 4]) > 4) c += 32;
  return int32_t(c);
}

// One digit sprite of the digit display, there until its list is cleared.
void digitSprite(ChrNo chr, int32_t x) {
  ActRecord* d = ACTcreate(EFFexpire, 5);
  if (!d) return;
  d->flags = ACT_DRAWN;
  d->attr = 0x4030002;
  d->scaleX = d->scaleY = ONE;
  d->scrX = x << 16, d->scrY = 416 << 16;
  d->depth = 0x3FFF0000;
  // The largest positive count keeps EFFexpire from ending the sprite in practice. EFF_TIMER is
  // used as a word index, without the division by 4.
  words(d)[EFF_TIMER] = 0x7FFFFFFF;
  d->chr = chr;
}

// Each place also tests v itself, so zeros inside a number are drawn and leading ones are not:
// 1005 leaves rest at 5 after the thousands, yet v >= 100 still draws the 0. Above 9999 the higher
// places are lost, 12345 showing 2345; a negative value shows the closing sprite alone.
void showDigits(int32_t v) {
  int32_t rest = v;
  if (v >= 1000) digitSprite(0x330026 + uint32_t((v / 1000) % 10), 512), rest = v % 1000;
  if (rest >= 100 || v >= 100) digitSprite(0x330026 + uint32_t((rest / 100) % 10), 528), rest %= 100;
  if (rest >= 10 || v >= 10) digitSprite(0x330026 + uint32_t((rest / 10) % 10), 544), rest %= 10;
  if (v >= 0) digitSprite(0x330026 + uint32_t(rest % 10), 560);
  digitSprite(0x330030, 576);
}

// Sub-ops 32-37: one statistic of an enemy's record read into result or set from it.
void statWord(ActRecord* a, int at, int width, int set) {
  uint8_t* p = bytes(a) + at;
  // Setting stores the low bytes of result, low byte first, and leaves result as it was: 0x12345
  // stores 0x2345. Reading widens without a sign.
  if (set) {
    if (width == 2) p[0] = uint8_t(a->result), p[1] = uint8_t(a->result >> 8);
    else p[0] = uint8_t(a->result);
  } else {
    a->result = width == 2 ? LEget16(p) : p[0];
  }
}

// The bound protects the neighbours: record 10 would start at 128 + 30 = 158, the counter mask.
bool counterRecord(int32_t m) { return m >= 0 && m < MAP_COUNTER_RECORDS; }

}  // namespace

// Counts 60 frames to the second and turns the rest into hundredths: 3723 frames are 1 minute, 2
// seconds and 3 frames, 3 * 100 / 60 = 5, so "01:02:05". The whole text needs 9 bytes with its
// terminator.
void CMDplayTimeText(int32_t t, char* out, size_t size) {
  if (t > 359999) t = 359999;
  std::snprintf(out, size, "%02d:%02d:%02d", int(t / 3600), int((t / 60) % 60), int((t % 60) * 100 / 60));
}

// The count belongs to the move started before: while word 132 is not 0, the instruction takes one
// off and runs again next frame. At 0 it starts its own move, stores the new count and steps on.
// The velocity is not cleared when a count runs out.
void CMDmoveFrames(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  uint32_t& left = words(a)[W_TIMER];
  // Set before the branch because waiting and starting both end the turn.
  gsq2dYield = 1;
  if (left != 0) {
    left--;  // the move before still has its frames
    return;
  }
  for (int i = 0; i < 3; i++) a->vel[i] = s32(w + 2 + 4 * i);
  left = LEget16(w + 14);
  a->pc += 16;
}

void CMDtestContact(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint32_t mask = LEget32(w + 4);
  // A second byte other than 0 or 1 leaves result as the script had it.
  if (w[2] == 0) a->result = (a->contactNew & mask) != 0;
  if (w[2] == 1) a->result = (a->contact & mask) != 0;
  advance(a, 8);
}

// Op 0 reports the first match, op 1 also deletes it, and op 2 prints the kinds it passes and
// compares 28 bits of kind, ignoring the match mode. The search stops at the first match, so one
// instruction deletes at most one passenger.
void CMDtestPassenger(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  int match = w[2], op = w[3];
  uint32_t value = LEget32(w + 4);
  a->result = 0;
  int32_t y = a->scrY >> 16;
  for (int i = 0; i < MAP_PASSENGERS; i++) {
    ActRecord* p = live(a->kindWords[i]);
    if (!p) continue;
    if (op == 2) {
      UTLprintHex8(a->scrX >> 16, y, p->kind & 0x0FFFFFFF);
      // The next kind is printed ten pixels lower, so the numbers form a column.
      y += 10;
      if ((p->kind & 0x0FFFFFFF) == (value & 0x0FFFFFFF)) {
        a->result = 1;
        break;
      }
      continue;
    }
    if (op > 1 || !passengerMatches(p, match, value)) continue;
    a->result = 1;
    if (op == 1) {
      a->kindWords[i] = 0;  // the slot would name a freed record
      ACTdelete(p);
    }
    break;
  }
  advance(a, 8);
}

void CMDflagOps(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  uint32_t f = words(a)[W_PARAM];
  // The flag's bit as it stands in its word of the flag block.
  auto bit = [](uint32_t n) { return flag(n) ? int32_t(1u << (n & 31)) : 0; };
  // Op 255 takes its flag number from the instruction and so reaches 0 to 255; ops 0 to 3 use word
  // 100. Reads through bit give the bit in place, so flag 5 gives 0x20 and flag 31 a negative
  // number: test for not 0, not for 1.
  switch (w[2]) {
    case 255: a->result = bit(w[3]); break;
    case 0: a->result = bit(f); break;
    case 1: a->result = !flag(f); break;
    case 2: setFlag(f, 1); break;
    case 3: setFlag(f, 0); break;
    case 4: a->result = ITMcollect(a); break;
    default: break;
  }
  advance(a, 4);
}

void CMDspawnHeroFigure(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  ActRecord* f = ACTcreate(PLYscriptExec, 3);
  if (f) {
    // Bits 16-19 hold the freeze group, here 3, which CMDsetFreezeGroup can replace.
    f->flags = ACT_DRAWN | 3u << 16;
    f->attr = 0x4030032;
    f->chr = 0;
    f->kind = 0x200;
    f->vulnMask = 1;
    f->size[0] = f->size[1] = 16, f->size[2] = 64;
    // Shifting by 21 multiplies by 32 pixels in 16.16, so operand 3 becomes 96 pixels. The y below
    // ends one pixel short of its multiple.
    f->pos[0] = Fixed16(uint32_t(LEget16(w + 2)) << 21);
    f->pos[1] = Fixed16((uint32_t(LEget16(w + 4)) << 21) - 0x10000);
    f->pos[2] = Fixed16(uint32_t(LEget16(w + 6)) << 21);
    words(f)[W_ANIM] = LEget16(w + 10);
    words(f)[PLY_FACING / 4] = 0;
    words(f)[W_PARAM] = 0;
    f->scaleX = f->scaleY = ONE;
    // The label is looked up in the running actor's slot, so the figure must take the same slot
    // for its pc to fit.
    f->pc = label(a, LEget16(w + 12));
    f->slot = a->slot;
    a->linked = ACTaddr(f);
  }
  advance(a, 16);
}

void CMDplayerControl(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  ActRecord* p = PLYfind();
  int op = w[2], b3 = w[3];
  // Without a player the whole switch is skipped, ops 16 and 17 included, though they touch just
  // the running actor.
  if (p) {
    uint32_t& state = words(p)[PLY_STATE / 4];
    ActRecord* l = linkedOf(a);
    switch (op) {
      case 0: p->flags &= ~ACT_DRAWN, state |= PLY_DISABLED; break;
      case 1: p->flags |= ACT_DRAWN, state &= ~PLY_DISABLED; break;
      case 2:
        if (l) l->linked = ACTaddr(p);
        break;
      case 3:
        if (l) {
          for (int i = 0; i < 3; i++) l->pos[i] = p->pos[i];
          words(l)[PLY_FACING / 4] = words(p)[PLY_FACING / 4];
        }
        break;
      case 4:
        // The player takes over the actor's place and facing; speed and push are cleared so that
        // no earlier motion carries on from there.
        for (int i = 0; i < 3; i++) p->pos[i] = a->pos[i], p->vel[i] = 0;
        words(p)[PLY_FACING / 4] = words(a)[PLY_FACING / 4];
        p->pushX = p->pushY = 0, p->w67 = 0;  // the carry vector
        break;
      case 5:
        if (b3 == 0) state &= ~PLY_NO_GAUGE;
        if (b3 == 1) state |= PLY_NO_GAUGE;
        break;
      case 8: case 9: case 10:
        // The byte is a signed pixel count and op - 8 picks the axis. Adding as unsigned avoids
        // signed overflow.
        p->pos[op - 8] = Fixed16(uint32_t(p->pos[op - 8]) + (uint32_t(int32_t(int8_t(b3))) << 16));
        break;
      case 16: words(a)[W_PARAM] = (words(a)[W_PARAM] & ~0xFFu) | uint32_t(b3); break;
      case 17:
        if (b3 == 0) words(a)[W_PARAM] &= ~0x100u;
        if (b3 == 1) words(a)[W_PARAM] |= 0x100u;
        break;
      case 20:
        // The state code is compared with the operation number, as the game does.
        if (playerStateCode(p) == 20) a->result = 1;
        break;
      case 21:
        // The 120 is refused when HP is 0, unless bit 0 of GV_SPECIAL is set.
        if (GSQgetVar(GV_HP) != 0 || (GSQgetVar(GV_SPECIAL) & 1)) words(p)[PLY_INVULN / 4] = 120;
        break;
      default: break;
    }
  }
  advance(a, 4);
}

void CMDnudgeLinked(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (ActRecord* l = linkedOf(a))
    for (int i = 0; i < 2; i++)
      l->pos[i] = Fixed16(uint32_t(l->pos[i]) + (uint32_t(int32_t(int8_t(w[2 + i]))) << 16));
  advance(a, 4);
}

void CMDsetAnimation(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  words(a)[W_ANIM] = LEget16(w + 2);
  a->animCtl = 1;
  advance(a, 4);
}

void CMDwalkTo(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  // The target can reach 65535 pixels, which does not fit a signed 16.16 value, so the distances
  // are taken in 64 bits.
  int64_t target[2] = {int64_t(LEget16(w + 4)) << 16, int64_t(LEget16(w + 6)) << 16};
  int64_t d[2] = {target[0] - a->pos[0], target[1] - a->pos[1]};
  // Arrival means under one pixel on both axes. The position is not snapped to the target, and
  // without a yield the next instruction runs in this frame.
  if (std::llabs(d[0]) < ONE && std::llabs(d[1]) < ONE) {
    a->vel[0] = a->vel[1] = 0;
    a->pc += 8;
    return;
  }
  for (int i = 0; i < 2; i++) {
    int64_t dist = std::llabs(d[i]);
    // Each axis picks its own speed: 2.5 pixels from 2.5 pixels away, 1 pixel from 1 away, else
    // exactly the rest, so no step overshoots. Three pixels away gives 2.5, then the last half
    // counts as arrived.
    int64_t speed = dist >= 0x28000 ? 0x28000 : dist >= ONE ? ONE : dist;
    a->vel[i] = Fixed16(d[i] < 0 ? -speed : speed);
  }
  gsq2dYield = 1;  // again next frame, until it arrives
}

void CMDprobeGround(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  // Directions 0 to 3 look 32 pixels towards -y, +x, +y and -x; higher numbers wrap, so 6 acts as
  // 2.
  static const int dx[4] = {0, 32, 0, -32}, dy[4] = {-32, 0, 32, 0};
  int dir = w[2] & 3;
  Fixed16 probe[3] = {Fixed16(uint32_t(a->pos[0]) + (uint32_t(dx[dir]) << 16)),
                      Fixed16(uint32_t(a->pos[1]) + (uint32_t(dy[dir]) << 16)), a->pos[2]};
  Fixed16 g = MAPgroundUnder(probe, a->size, a);
  // Compared with the actor's own height: -1 for lower ground, 0 for level, 1 for higher.
  a->result = g < a->pos[2] ? -1 : g == a->pos[2] ? 0 : 1;
  advance(a, 4);
}

void CMDwalkerAnimation(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  switch (LEget16(w + 2)) {
    case 0:
      a->animCtl = 1;
      words(a)[W_PARAM] = 0;
      break;
    case 1:
      words(a)[W_PARAM] = 0xFFFFFFFF;
      a->hitInfo = label(a, LEget16(w + 4));
      break;
    default:
      // The fault call gets the instruction's size and handles the step itself, so this path must
      // not reach advance.
      GSQexecFault(a, "no such walker animation op", 8);
      return;
  }
  advance(a, 8);
}

void CMDsetCell(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  uint32_t layer = LEget16(w + 2), col = LEget16(w + 6), row = LEget16(w + 8);
  uint16_t value = LEget16(w + 4);
  // Operands are unsigned, so one upper bound per axis is enough. A cell outside the map or a
  // layer that is not loaded is skipped and the script goes on.
  if (layer < 4 && mapLayers[layer] && col < uint32_t(mapWidth) && row < uint32_t(mapHeight)) {
    uint8_t* cell = mapLayers[layer] + MAP_HEADER + 2 * (size_t(row) * uint32_t(mapWidth) + col);
    cell[0] = uint8_t(value), cell[1] = uint8_t(value >> 8);
    // Column 2, row 1 marks from pixel (64, 32). Writing layer 1 or 3 asks for no redraw.
    if (layer == 0 || layer == 2) CMDredrawCells(int32_t(col * 32), int32_t(row * 32), 48, 48);
  }
  advance(a, 12);
}

void CMDflagItem(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  int op = w[2];
  if (op > 5) {
    GSQexecFault(a, "no such flag item op", 4);
    return;
  }
  // Op 1 carries a position and is 12 bytes long, so it is fetched again at full size before its
  // operands are read.
  if (op == 1 && !(w = GSQexecInstr(a, 12))) return;
  uint32_t n = op == 0 || op == 1 ? w[3] : words(a)[W_PARAM];
  a->result = 0;
  switch (op) {
    case 0:
    case 3: a->result = flag(FLAG_ITEMS + n); break;
    case 1:
      if (flag(FLAG_ITEMS + n)) {
        a->result = 1;
      } else if (ActRecord* f = ITMflagItem(n)) {
        // Column 2 gives 2 * 32 + 16 = 80 pixels, the middle of the cell; y has no half cell
        // added, and z counts in steps of 64 pixels.
        f->pos[0] = Fixed16((uint32_t(LEget16(w + 4)) * 32 + 16) << 16);
        f->pos[1] = Fixed16(uint32_t(LEget16(w + 6)) << 21);
        f->pos[2] = Fixed16(uint32_t(LEget16(w + 8)) << 22);
        f->vel[2] = 8 * ONE;
        a->linked = ACTaddr(f);
      }
      break;
    case 2:
      if (flag(FLAG_ITEMS + n)) {
        a->result = 1;
        // The message says that pumpkin number n has already appeared.
        plat::debugPrintf("かぼちゃ(%d)は出現済み。\n", int(n));
      } else if (ActRecord* f = ITMflagItem(n)) {
        for (int i = 0; i < 3; i++) f->pos[i] = a->pos[i];
        f->vel[2] = 8 * ONE;
        a->linked = ACTaddr(f);
      }
      break;
    case 4:
      for (uint32_t i = 0; i < 128; i++) a->result += flag(FLAG_ITEMS + i);
      break;
    case 5: setFlag(FLAG_ITEMS + n, 1); break;
  }
  advance(a, op == 1 ? 12 : 4);
}

void CMDmoveSteps(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  if (w[2] != 0) {
    GSQexecFault(a, "moveSteps needs 0 in its second byte", 16);
    return;
  }
  uint32_t& left = words(a)[W_TIMER];
  // The operands are loaded just when word 132 is 0. CMDmoveFrames uses the same word, and a count
  // it left there is run down with the velocity already set.
  if (left == 0) {
    for (int i = 0; i < 3; i++) a->vel[i] = s32(w + 4 + 4 * i);
    left = uint32_t(w[3]) + 1;
  }
  // The old count decides the end. Operand 3 stores 4: the runs seeing 4, 3 and 2 yield, and the
  // one seeing 1 stops the actor. Operand 0 stores 1 and ends at once.
  uint32_t before = left;
  if (int32_t(left) > 0) left--;
  if (int32_t(before) <= 1) {
    a->vel[0] = a->vel[1] = a->vel[2] = 0;
    a->pc += 16;
    return;
  }
  gsq2dYield = 1;
}

void CMDobjectControl(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  int op = w[2], b3 = w[3];
  switch (op) {
    case 0:
      if (ActRecord* l = linkedOf(a))
        for (int i = 0; i < 3; i++) l->pos[i] = a->pos[i];
      break;
    case 1: CMDplayTimeText(a->result, cmdText, sizeof cmdText); break;
    case 2:
      // Frees the holder's side alone; this actor's own holder word keeps its value.
      if (ActRecord* h = live(words(a)[PLY_HOLDER / 4])) {
        words(h)[PLY_STATE / 4] &= ~PLY_LIFTING;
        words(h)[PLY_LIFTED / 4] = 0;
      }
      break;
    case 3: a->result = LEget16(bytes(a) + 638); break;
    case 4: a->result = int32_t(actFreezeMask); break;
    case 5: {
      int32_t s = GSQgetVar(GV_SPECIAL);
      GSQsetVar(GV_SPECIAL, b3 ? s | 0x1000000 : s & ~0x1000000);
      break;
    }
    case 6: CMDglitterOp(); break;
    case 16:
      GSQsetVar(GV_TIMER, 0);
      GSQsetVar(GV_TIMER_MODE, 0);
      break;
    case 17: CMDtimerDisplayOp(a, w); break;
    // Sub-ops 18, 19 and 20 store modes 2, 3 and 4.
    case 18: case 19: case 20: GSQsetVar(GV_TIMER_MODE, op - 16); break;
    case 24: showDigits(a->result); break;
    case 32: statWord(a, 638, 2, b3); break;
    case 33: statWord(a, 640, 1, b3); break;
    case 34: statWord(a, 641, 1, b3); break;
    case 35: statWord(a, 646, 2, b3); break;
    case 36: statWord(a, 644, 2, b3); break;
    case 37: statWord(a, 636, 1, b3); break;
    case 48: {
      int i = ITMfind32(b3 == 0 ? 0x802 : b3 == 1 ? 0x804 : 0);
      if (b3 <= 1 && i >= 0) {
        ItemRecord* r = ITMrecord(i);
        // The answer, whether anything was worn, must be taken before the next line fills the
        // durability. When the item is not held, result stays as it was.
        a->result = r->dur != r->maxDur;
        r->dur = r->maxDur;
      }
      break;
    }
    // Result goes in as the amount to pay and comes back as 1 when ITMpay returns a negative
    // number.
    case 49: a->result = ITMpay(a->result) < 0 ? 1 : 0; break;
    case 52: {
      // Ten kills at level 2 give 10 + 128 = 138. The sum is made in 64 bits so the cap sees the
      // true value.
      int64_t l = int64_t(uint32_t(GSQgetVar(GV_KILLS))) + 64 * int64_t(GSQgetVar(GV_LEVEL));
      a->result = int32_t(l > 65535 ? 65535 : l);
      break;
    }
    case 53: {
      // Only generated equipment drops (bit 31 set).
      uint32_t code = ITMrollDrop(0);
      if (code & 0x80000000) CMDdropAt(a, code);
      break;
    }
    default: break;
  }
  advance(a, 8);
}

void CMDspawnBlockWheel(ActRecord* a) {
  if (!GSQexecInstr(a, 4)) return;
  if (ActRecord* hub = ENMcallBlockWheel()) {
    hub->linked = ACTaddr(a);
    a->linked = ACTaddr(hub);
  }
  advance(a, 4);
}

void CMDmapRecord(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  int op = w[2];
  int32_t m = GSQgetVar(GV_MAP_RECORD);
  uint32_t b = words(a)[W_PARAM] & 0xFF;
  // The record number comes from a script variable, so the product is made in 64 bits before the
  // range check. Record 17 starts at 1984, and its flag 95 would be 2079, past the block.
  int64_t at = FLAG_MAP + 96 * int64_t(m) + b;
  bool flagOk = m >= 0 && m != 255 && at < FLAGS;
  uint32_t f = flagOk ? uint32_t(at) : 0;
  auto counter = [&](int c) { return GV_MAP_COUNTERS + 3 * m + c; };
  switch (op) {
    case 0: GSQsetVar(GV_MAP_RECORD, w[3]); break;
    case 1: case 3: case 5:
      // Op / 2 turns ops 1, 3 and 5 into counters 0, 1 and 2; the lowering ops below need one
      // less. Raising stops at 255, lowering at 0 with result 0.
      if (counterRecord(m)) {
        int32_t v = GSQgetVar(uint32_t(counter(op / 2)));
        if (v != 255) GSQsetVar(uint32_t(counter(op / 2)), v + 1);
      }
      break;
    case 2: case 4: case 6:
      // Record 255 leaves result alone, while another number without counters sets it to 0.
      if (m == 255) break;
      a->result = 0;
      if (counterRecord(m)) {
        int32_t v = GSQgetVar(uint32_t(counter(op / 2 - 1)));
        if (v > 0) GSQsetVar(uint32_t(counter(op / 2 - 1)), v - 1), a->result = 1;
      }
      break;
    case 7: a->result = flagOk && GSQtestFlag(f); break;
    case 8:
      if (flagOk && GSQtestFlag(f)) {
        a->result = 1;
        break;
      }
      a->result = 0;
      if (!flagOk) break;
      if (ActRecord* c = ITMcollectible(b)) {
        for (int i = 0; i < 3; i++) c->pos[i] = a->pos[i];
        a->linked = ACTaddr(c);
      }
      break;
    case 9:
      if (flagOk) GSQsetFlag(f, 1);
      break;
    case 10: GSQsetVar(GV_COUNTER_MASK, w[3]); break;
    default: break;
  }
  advance(a, 4);
}

void CMDcustomSprite(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  int op = w[2];
  if (op > 4) {
    GSQexecFault(a, "no such custom sprite op", 4);
    return;
  }
  // The length depends on the op, so four bytes are fetched to read it and then the whole
  // instruction.
  uint32_t size = op == 2 ? 12 : op == 0 ? 4 : 8;
  if (!(w = GSQexecInstr(a, size))) return;
  switch (op) {
    case 0: DGLreleaseSurface(41); break;
    case 1: {
      char image[MAP_NAME], cel[MAP_NAME];
      if (!CMDlabelText(a, LEget16(w + 4), image, MAP_NAME - 1) || !CMDlabelText(a, LEget16(w + 6), cel, MAP_NAME - 1)) {
        GSQexecFault(a, "sprite sheet label not found", 8);
        return;
      }
      UTLloadCelSys(41, image, 10, cel);
      break;
    }
    case 2: CMDsheetSpriteOp(a, w); break;
    case 3:
    case 4: {
      ActRecord* t = op == 3 ? a : linkedOf(a);
      if (t) {
        // The label comes from the running actor's slot even when the linked actor receives it.
        t->w92 = label(a, LEget16(w + 4));
        t->animCtl = 1;
      }
      break;
    }
  }
  advance(a, size);
}

namespace {
// The linked actor's main or sub thread at label h2 of the running actor's slot.
void setLinkedThread(ActRecord* a, bool sub) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (ActRecord* l = linkedOf(a)) {
    (sub ? l->subPc : l->pc) = label(a, LEget16(w + 2));
    // The address was looked up in the running actor's slot, so the linked actor must change to
    // that slot as well.
    l->slot = a->slot;
  }
  advance(a, 4);
}
}  // namespace

void CMDsetLinkedPc(ActRecord* a) { setLinkedThread(a, false); }
void CMDsetLinkedSubPc(ActRecord* a) { setLinkedThread(a, true); }

void CMDsetFreezeGroup(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (ActRecord* t = w[2] == 0 ? a : linkedOf(a)) t->flags = (t->flags & ~0xF0000u) | uint32_t(w[3] & 15) << 16;
  advance(a, 4);
}
