/*
 * Runs traps and fixtures that a command places and a script steers. In a turn the contact bits
 * are handled first, the script runs unless the object is frozen, and the picture follows from the
 * words the script left; contact is cleared last, ready for the next turn. Pictures are kept up
 * during a freeze, so some switch words are read outside the freeze check too. A command moves the
 * script's pc past its 12 bytes even when the pool is full, but not when GSQexecInstr returns
 * null.
 */
#include "fernel2/field/gmktrap.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/gmkset.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = GMK_PX;
constexpr uint32_t SOLID = 0x30000000;

int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }
// Unsigned arithmetic makes an overflow wrap instead of being undefined; only the low 32 bits of b
// count.
Fixed16 add(Fixed16 a, int64_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

// The trap's blow: always 3.
constexpr GmkPower TRAP_BLOW{4, 20, 448, 1};

// Animation tables (cel, frames; 0xFFFF loops), on the gimmick sheet but the flame's.
const uint32_t kTrapFire[] = {0x1C, 6, 0x1E, 6, 0x20, 6, 0x22, 6, 0xFFFF, 0};
const uint32_t kTrapStill[] = {0x1A, 6, 0xFFFF, 0};
const uint32_t kGateLowered[] = {0x33, 6, 0x35, 6, 0x37, 6, 0xFFFF, 0};
const uint32_t kGateRaised[] = {0x38, 6, 0x38, 6, 0x38, 6, 0xFFFF, 0};
const uint32_t kFlame[] = {0x30, 6, 0x31, 6, 0x32, 6, 0x33, 6, 0x32, 6, 0x31, 6, 0xFFFF, 0};
const uint32_t kVent[] = {0x42, 1, 0x43, 1, 0x42, 1, 0x43, 1, 0x44, 1, 0x45, 1, 0x44, 1, 0x45, 1,
                          0x46, 1, 0x47, 1, 0x46, 1, 0x47, 1, 0x44, 1, 0x45, 1, 0x44, 1, 0x45, 1, 0xFFFF, 0};

// The attack bit of a trap's element; elements past the four have none.
uint32_t elementBit(uint32_t e) {
  // Element 3 shares element 0's bit. A trap with an element past the table still strikes, with no
  // element bit in its blow.
  static const uint32_t kBits[4] = {0x1000, 0x2000, 0x4000, 0x1000};
  return e < 4 ? kBits[e] : 0;
}

void onSheet(ActRecord* a, uint32_t surface) { a->chr = surface << 16 | (a->chr & 0xFFFF); }

// The object's upper part (its next cel) for this frame, at an offset in pixels.
void upper(ActRecord* a, int32_t dy, int32_t dz) {
  // Reads chr, so it must follow GMKanimate, or the upper part could belong to the previous cel.
  GMKupperSprite(a, a->chr + 1, a->pos[0], add(a->pos[1], int64_t(dy) * PX), add(a->pos[2], int64_t(dz) * PX));
}

// A puff of steam rising from the vent at `rise` a frame.
void puff(ActRecord* a, Fixed16 rise) {
  ActRecord* p = EFFpuff(0);
  if (!p) return;
  // The puff starts -24 to 23 pixels from the vent in x, -55 to -8 in y and 0 to 15 in z.
  p->pos[0] = add(a->pos[0], int64_t(rnd(48) - 24) * PX);
  p->pos[1] = add(a->pos[1], -int64_t(rnd(48) + 8) * PX);
  p->pos[2] = add(a->pos[2], int64_t(rnd(16)) * PX);
  p->vel[0] = (rnd(256) - 128) * 512;
  p->vel[1] = (rnd(256) - 128) * 512;
  p->vel[2] = rise;
  ACTwordRef(p, EFFB_AGE / 4) = rnd(25) + 30;
  // 257 to 512 times 64 is 0x4040 to 0x8000, about a quarter to half size.
  p->scaleX = p->scaleY = ((512 - rnd(256)) * 128) / 2;
  p->blend = rnd(80) + 128;
}

bool playerNear(ActRecord* a) {
  ActRecord* p = PLYfind();
  if (!p) return false;
  // The centre moves 32 pixels toward +y and the half depth grows by 32, so the zone reaches 64
  // pixels further in front and no further behind. A vent at y 127 with half depth 23 covers 104
  // to 214.
  Fixed16 at[3] = {a->pos[0], add(a->pos[1], 32 * PX), a->pos[2]};
  const int32_t box[3] = {a->size[0] + 32, a->size[1] + 32, a->size[2]};
  return MAPboxOverlap(at, box, p->pos, p->size);
}

// The placing operands (tile x h2, tile y h4, height level h6), y in front of the tile line.
void place(ActRecord* o, const uint8_t* w, bool front) {
  o->pos[0] = GMKtile(LEget16(w + 2));
  o->pos[1] = front ? GMKfrontY(LEget16(w + 4)) : GMKtile(LEget16(w + 4));
  o->pos[2] = GMKlevel(LEget16(w + 6));
}
void box(ActRecord* o, int32_t hw, int32_t hd, int32_t h) { o->size[0] = hw, o->size[1] = hd, o->size[2] = h; }

}  // namespace

void GMKelementTrap(ActRecord* a) {
  GMKcontactBits(a);
  uint32_t e = uint32_t(ACTwordRef(a, GMK_ELEMENT / 4));
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    MAPcarryPlayer(a);
    // Read again because the script may just have changed it; the first read serves a frozen trap.
    e = uint32_t(ACTwordRef(a, GMK_ELEMENT / 4));
    // The trap's box grown by a pixel all round.
    Fixed16 at[3] = {a->pos[0], add(a->pos[1], PX), a->pos[2]};
    const int32_t grown[3] = {a->size[0] + 1, a->size[1] + 1, a->size[2] + 2};
    // rand(4) gives 0 to 3, so the power is 448 to 508 divided by 128, which integer division
    // makes 3.
    GMKhurtPlayer(at, grown, 0x000FF000, TRAP_BLOW, elementBit(e));
  }
  onSheet(a, 0x38);
  if (e == 0)
    GMKanimate(a, kTrapFire);
  else
    GMKanimate(a, kTrapStill);
  upper(a, -16, 96);
  a->contact = 0;
}

void GMKgate(ActRecord* a) {
  GMKcontactBits(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (ACTwordRef(a, GMK_RAISED / 4)) {
      a->kind |= SOLID;
      // The gate is solid from its first raised turn, while the height grows by up to 4 a turn:
      // 50, 54, 58, 62, 63.
      for (int i = 0; i < 4 && a->size[2] < 63; i++) a->size[2]++;
    } else {
      a->size[2] = 63;
      a->kind &= ~SOLID;
    }
    GMKleavePlatform(a);
    GMKpassengers(a);
  }
  // A switch thrown during a freeze shows in the picture at once, while height and solid bits wait
  // for the freeze to end.
  bool raised = ACTwordRef(a, GMK_RAISED / 4) != 0;
  onSheet(a, 0x38);
  if (raised) {
    GMKanimate(a, kGateRaised);
    upper(a, -32, 0);
  } else {
    GMKanimate(a, kGateLowered);
  }
  a->contact = 0;
}

void GMKflame(ActRecord* a) {
  // Counts before the freeze check, so the smoke keeps its pace of one in 12 frames through a
  // freeze.
  int32_t c = ACTwordRef(a, GMK_FRAMES / 4) = add(ACTwordRef(a, GMK_FRAMES / 4), 1);
  GMKcontactBits(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (ACTwordRef(a, GMK_VISIBLE / 4))
      a->flags |= ACT_DRAWN;
    else
      a->flags &= ~ACT_DRAWN;
  }
  onSheet(a, 0x25);
  // Only animation kind 0 has a table; the other kinds show it too.
  GMKanimate(a, kFlame);
  // r runs from -0x2000 to 0x1FC0 and goes into both scales, so the width stays between 0.875 and
  // 1.125 and the height is 0x6000 more.
  int32_t r = (rnd(256) - 128) * 64;
  a->scaleY = 0x16000 + r;
  a->scaleX = 0x10000 + r;
  if (ACTwordRef(a, GMK_VISIBLE / 4) && c % 12 == 0)
    if (ActRecord* s = EFFsmoke()) {
      s->chr = 0x25002A;
      // The command set shake[1] to -4 pixels, which takes the smoke back to the tile line.
      s->pos[0] = a->pos[0], s->pos[1] = add(a->pos[1], a->shake[1]), s->pos[2] = a->pos[2];
      s->vel[0] = ((rnd(256) - 128) * 256) / 4;
      s->vel[1] = ((rnd(256) - 128) * 256) / 4;
      s->vel[2] = (rnd(256) + 1024) * 64;
      s->blend = 0;
      ACTwordRef(s, 296 / 4) = 8;
    }
  a->contact = 0;
}

void GMKvent(ActRecord* a) {
  int32_t c = ACTwordRef(a, GMK_FRAMES / 4) = add(ACTwordRef(a, GMK_FRAMES / 4), 1);
  GMKcontactBits(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (ACTwordRef(a, GMK_VENT_ON / 4))
      a->flags |= ACT_DRAWN;
    else
      a->flags &= ~ACT_DRAWN;
    // A stronger puff while the player stands near.
    if (ACTwordRef(a, GMK_VENT_ON / 4) == 1 && (c & 3) == 1 && playerNear(a)) puff(a, (rnd(256) + 256) * 512);
  }
  // These puffs come at counts 3, 11, 19 and go on while frozen. The extra ones above come at 1,
  // 5, 9, so the two never share a frame. A switch of 2 shows the vent without puffs.
  if (ACTwordRef(a, GMK_VENT_ON / 4) == 1 && (c & 7) == 3) puff(a, (rnd(256) + 128) * 512);
  GMKanimate(a, kVent);
  a->contact = 0;
}

void GMKpillar(ActRecord* a) {
  GMKcontactBits(a);
  if (!GMKfrozen(a) && !GMKscript(a)) return;
  onSheet(a, 0x38);
  upper(a, -16, 96);
  a->contact = 0;
}

// ---- the field commands -------------------------------------------------------------

void CMDspawnFlame(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKflame, 3, ACT_DRAWN | 0x40000, 0x4070032, 0x25001A)) {
    o->draw = SPCfuncId(ACTdrawAdd);
    o->blend = 192;
    o->kind = 0x30000;
    box(o, 19, 19, 63);
    o->vulnMask = 0x0F00F000;
    place(o, w, false);
    o->pos[1] = add(o->pos[1], 4 * PX);
    o->pos[2] = add(o->pos[2], -8 * PX);
    o->shake[1] = -4 * PX, o->shake[2] = -8 * PX;
    GMKsetScript(o, a, LEget16(w + 8));
  }
  a->pc += 12;
}

void CMDspawnGate(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKgate, 3, ACT_DRAWN | 0x40000, 0x4070032, 0x380032)) {
    // Starts solid at full height whatever the switch says; the first unfrozen turn brings the
    // solid bits into line.
    o->kind = 0x30030000;
    box(o, 31, 31, 63);
    o->vulnMask = 0x0F00F000;
    place(o, w, false);
    ACTwordRef(o, GMK_RAISED / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 10));
  }
  a->pc += 12;
}

void CMDspawnPillar(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKpillar, 3, ACT_DRAWN, 0x4030032, 0x380024)) {
    o->kind = 0x30030000;
    box(o, 15, 15, 128);
    o->vulnMask = 0x0F000004;
    place(o, w, true);
    // One operand is both the pillar's kind word and its script label.
    ACTwordRef(o, GMK_ELEMENT / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 8));
  }
  a->pc += 12;
}

void CMDspawnElementTrap(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKelementTrap, 3, ACT_DRAWN, 0x4030032, 0x38001A)) {
    o->kind = 0x30030000;
    box(o, 15, 31, 128);
    o->vulnMask = 0x0F00F000;
    place(o, w, true);
    ACTwordRef(o, GMK_ELEMENT / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 10));
  }
  a->pc += 12;
}

void CMDspawnVent(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKvent, 3, ACT_DRAWN, 0x4030032, 0x380042)) {
    box(o, 23, 23, 31);
    o->vulnMask = 1;
    place(o, w, true);
    ACTwordRef(o, GMK_VENT_ON / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 10));
    o->linked = ACTaddr(a);
  }
  a->pc += 12;
}
