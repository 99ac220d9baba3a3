/*
 * Turns effect commands of a field script into effect actors. CMDeffectKind checks the kind, then
 * has once() make and place one action per repeat from the operands in w, with random speeds,
 * places and ages where the kind wants them. The latest actor's address goes into the script
 * actor's linked word for the kinds that links() names. The two functions that are handed w leave
 * pc to their caller, while the two handlers fetch their own instruction and step over it even
 * when no actor was made.
 */
#include "fernel2/field/cmdeff.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 ONE = 0x10000;

// Adds in unsigned arithmetic, so a sum past the 32-bit range wraps instead of being signed
// overflow.
Fixed16 add(Fixed16 a, int64_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }
// An operand as signed 16-bit pixels, in Fixed16.
Fixed16 px(const uint8_t* w, int at) { return Fixed16(uint32_t(LEget16(w + at)) << 16); }

// At the running actor: its position plus the operands (h4, h6, h8) in pixels.
void atActor(const ActRecord* a, const uint8_t* w, ActRecord* e) {
  for (int k = 0; k < 3; k++) e->pos[k] = add(a->pos[k], px(w, 4 + 2 * k));
}

// Signed, so that subtracting half the range below can give negative values.
int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }

void chipVelocity(ActRecord* e) {
  e->vel[0] = (rnd(256) - 128) * 1024;
  e->vel[1] = (rnd(256) - 128) * 1024;
}

// Sideways speed stays within an eighth of a pixel a frame; the rise is 1024 * 64 = 1 pixel up to
// just under 1.25, and blend is 192 to 223.
void smokeMotion(ActRecord* e) {
  e->vel[0] = ((rnd(256) - 128) * 256) / 4;
  e->vel[1] = ((rnd(256) - 128) * 256) / 4;
  e->vel[2] = (rnd(256) + 1024) * 64;
  e->blend = rnd(32) + 192;
}

// Places the actor at a random pixel of the whole map. Kind 8 moves at one fixed velocity;
// otherwise a single draw r feeds both axes, so the direction is constant and just the speed
// varies.
ActRecord* drift(int kind) {
  ActRecord* e = EFFwrapDrift();
  if (!e) return nullptr;
  e->chr = 0x100240 + UTLrand(2);
  e->draw = SPCfuncId(EFFscrollDraw);
  e->pos[0] = Fixed16(UTLrand(uint32_t(mapWidth) * 32) << 16);
  e->pos[1] = Fixed16(UTLrand(uint32_t(mapHeight) * 32) << 16);
  e->pos[2] = 0x40000000;
  if (kind == 8) {
    e->vel[0] = -ONE / 4, e->vel[1] = -ONE / 2;
  } else {
    int32_t r = rnd(64);
    e->vel[0] = (r + 128) * 512, e->vel[1] = (r + 128) * 1024;
  }
  e->blend = 0;
  ACTwordRef(e, 296 / 4) = 0;
  // Tiles to Fixed16 pixels: 32 pixels a tile is 5 bits and the fraction 16, hence the shift by
  // 21.
  ACTwordRef(e, 432 / 4) = Fixed16(uint32_t(mapWidth) << 21);
  ACTwordRef(e, 436 / 4) = Fixed16(uint32_t(mapHeight) << 21);
  return e;
}

// One action of kind k; the actor made last (null when none; for the ring, its last).
ActRecord* once(ActRecord* a, const uint8_t* w, int k) {
  ActRecord* e = nullptr;
  switch (k) {
    case 0:
    case 3:
      if (!(e = k == 0 ? EFFfragment() : EFFbounceChip())) return nullptr;
      atActor(a, w, e);
      chipVelocity(e);
      // Kind 0 gets -1 to just under 3 pixels a frame, kind 3 gets 2 to just under 6.
      e->vel[2] = k == 0 ? rnd(65536) * 4 - 0x10000 : rnd(65536) * 4 + 0x20000;
      ACTwordRef(e, EFFB_SET / 4) = LEget16(w + 10);
      ACTwordRef(e, EFFB_AGE / 4) = rnd(8);
      return e;
    case 1:
      if (!(e = EFFpuffRise())) return nullptr;
      atActor(a, w, e);
      e->vel[0] = rnd(65536) * 2 - 65536;
      e->vel[1] = rnd(65536) * 2 - 65536;
      e->vel[2] = (rnd(65536) * 2 - 65536) / 2;
      return e;
    case 4:
    case 7:
      if (!(e = EFFsmoke())) return nullptr;
      e->chr = 0x250060;
      if (k == 4) {
        atActor(a, w, e);
      } else {
        int32_t h4 = LEget16(w + 4), h6 = LEget16(w + 6), h8 = LEget16(w + 8);
        // Operands are half-widths here: h4 = 8 gives rnd(16) - 8, so -8 to 7 pixels. Height is
        // drawn from 0 to h8 - 1, upwards only.
        e->pos[0] = add(a->pos[0], int64_t(rnd(uint32_t(2 * h4)) - h4) * ONE);
        e->pos[1] = add(a->pos[1], int64_t(rnd(uint32_t(2 * h6)) - h6) * ONE);
        e->pos[2] = add(a->pos[2], int64_t(rnd(uint32_t(h8))) * ONE);
      }
      smokeMotion(e);
      if (k == 7) ACTwordRef(e, EFFB_TIMER / 4) = rnd(8);
      ACTwordRef(e, 296 / 4) = 9;
      return e;
    case 5:
      if (!(e = EFFdriftGlow())) return nullptr;
      e->chr = 0x270050;
      e->pos[0] = Fixed16(uint32_t(rnd(uint32_t(mapWidth))) << 21);
      e->pos[1] = Fixed16(uint32_t(rnd(uint32_t(mapHeight)) + 256) << 21);
      e->pos[2] = 0x40000000;
      ACTwordRef(e, 296 / 4) = rnd(65536);
      ACTwordRef(e, 300 / 4) = rnd(65536);
      return e;
    case 8:
    case 12:
      return drift(k);
    case 9:
      if (!(e = EFFfallingLeaf())) return nullptr;
      e->chr = 0x25009C;
      e->pos[0] = Fixed16(uint32_t(rnd(uint32_t(mapWidth))) << 21);
      e->pos[1] = Fixed16(uint32_t(rnd(uint32_t(mapHeight))) << 21);
      e->pos[2] = Fixed16(uint32_t(rnd(8) + 16) << 22);
      ACTwordRef(e, 296 / 4) = rnd(65536);
      ACTwordRef(e, 300 / 4) = rnd(65536);
      return e;
    case 13:
      // A ring of 29 columns, stopping at the first that cannot be made.
      for (int i = 0; i < 29; i++) {
        ActRecord* s = EFFswirl();
        if (!s) break;
        // A full turn is 65536, cut to whole units: column 1 stands at 2259, column 28 at 63276.
        uint32_t angle = uint32_t(i * 65536 / 29);
        s->pos[0] = add(px(w, 4), int64_t(MTHcos(angle)) * 56);
        s->pos[1] = add(px(w, 6), int64_t(MTHsin(angle)) * 56);
        s->pos[2] = px(w, 8);
        ACTwordRef(s, 300 / 4) = i * 4096;
        ACTwordRef(s, EFFB_TIMER / 4) = 180;
        ACTwordRef(s, 304 / 4) = int32_t(angle);
        e = s;
      }
      return e;
    case 14:
      if (!(e = EFFdebris())) return nullptr;
      // The operands are the position itself; the running actor's place is not added.
      for (int k2 = 0; k2 < 3; k2++) e->pos[k2] = px(w, 4 + 2 * k2);
      return e;
    case 99:
      return EFFwind();
  }
  return nullptr;
}

// Kinds 5, 9, 13 and 99 are left out, so they keep whatever the linked word held before.
bool links(int k) { return k == 0 || k == 1 || k == 3 || k == 4 || k == 7 || k == 8 || k == 12 || k == 14; }

}  // namespace

// The kind is checked before the loop, so a known kind with a count of 0 still returns true. A
// repeat that makes no actor leaves the link from an earlier one.
bool CMDeffectKind(ActRecord* a, const uint8_t* w) {
  int k = w[2];
  switch (k) {
    case 0: case 1: case 3: case 4: case 5: case 7: case 8: case 9: case 12: case 13: case 14: case 99: break;
    default: return false;
  }
  for (int i = 0; i < w[3]; i++) {
    ActRecord* e = once(a, w, k);
    if (e && links(k)) a->linked = ACTaddr(e);
  }
  return true;
}

// True means the sub-operation was recognised, even if no display could be made; linked is then
// unchanged.
bool CMDtimerDisplayOp(ActRecord* a, const uint8_t* w) {
  if (w[2] != 17) return false;
  if (ActRecord* t = EFFtimerDisplay()) a->linked = ACTaddr(t);
  return true;
}

void CMDbanner(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  if (ActRecord* b = EFFbannerPicture(w[2])) a->linked = ACTaddr(b);
  a->pc += 4;
}

void CMDemote(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  EFFemote(LEget16(w + 2), LEget16(w + 4), LEget16(w + 6), a);
  a->pc += 8;
}
