/*
 * Runs the script commands that put props on the field. Each command reads its instruction at the
 * running actor's pc, builds an object through place, adds the words or offsets that sort of prop
 * needs, and moves pc past the instruction. A null read returns at once with pc untouched, whereas
 * a full pool skips the set-up but still advances pc, so the script goes on. The four block
 * commands leave reading, placing and advancing to block.
 */
#include "fernel2/field/cmdprop.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/obj.h"
#include "fernel2/field/objblk.h"
#include "fernel2/field/objprop.h"
#include "fernel2/gfx/gsqexec.h"

namespace {

constexpr Fixed16 PX = 0x10000;

uint32_t h(const uint8_t* w, int at) { return LEget16(w + at); }
// A tile is 32 pixels in 16.16 fixed point, so tile 2 gives 0x400000, or 64 pixels. The shift is
// done unsigned, so a large operand wraps instead of overflowing.
Fixed16 tile(uint32_t t) { return Fixed16(t << 21); }
// One pixel in front of the tile line, so that it sorts before the row it stands on.
Fixed16 tileFront(uint32_t t) { return Fixed16((t << 21) - 0x10000); }
// A full level is 64 pixels and a half level 32, so the same height operand means half as much to
// the commands that use halfLevel.
Fixed16 level(uint32_t z) { return Fixed16(z << 22); }
Fixed16 halfLevel(uint32_t z) { return Fixed16(z << 21); }

struct Look {
  uint32_t flags, attr;
  ChrNo chr;
  uint32_t kind;
  int32_t hw, hd, h;
  uint32_t vulnMask;
};

// An object of list 3 at pos with its look, at label n of the creator's slot, linked
// to the creator; null on a full pool.
ActRecord* place(ActRecord* a, ActExecFn exec, const Look& l, Fixed16 x, Fixed16 y, Fixed16 z, uint32_t label) {
  ActRecord* o = ACTcreate(exec, 3);
  if (!o) return nullptr;
  o->flags = l.flags, o->attr = l.attr, o->chr = l.chr;
  o->kind = l.kind, o->vulnMask = l.vulnMask;
  o->size[0] = l.hw, o->size[1] = l.hd, o->size[2] = l.h;
  o->pos[0] = x, o->pos[1] = y, o->pos[2] = z;
  o->scaleX = o->scaleY = PX;
  o->vel[0] = o->vel[1] = o->vel[2] = 0;
  o->scrX = o->scrY = o->depth = 0;
  o->pc = GSQlabel(a, a->slot, label);
  o->slot = a->slot;
  // Set only once the object exists; the early return above is what keeps the old link on a full
  // pool.
  a->linked = ACTaddr(o);
  return o;
}

// The four block commands: x h2, y h4, height level h6, block kind h8, label h10.
ActRecord* block(ActRecord* a, ActExecFn exec, uint32_t vulnMask, ChrNo chr) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return nullptr;
  uint32_t kind = h(w, 8);
  // The three zeros are the sizes, which depend on the kind and are filled in by GMKsetBlockClass
  // below.
  ActRecord* o = place(a, exec, {ACT_DRAWN, 0x4030032, chr, 0x30030000, 0, 0, 0, vulnMask}, tile(h(w, 2)),
                       tileFront(h(w, 4)), level(h(w, 6)), h(w, 10));
  if (o) {
    GMKsetBlockClass(o, kind);
    ACTwordRef(o, GMK_BLOCK_KIND / 4) = int32_t(kind);
    ACTwordRef(o, GMK_GRAVITY / 4) = GMK_FALL_STEP;
  }
  a->pc += 12;
  return o;
}

ChrNo tileChr(const uint8_t* w) { return GMK_TILE_CHR + GMKtileCel(LEget16(w + 8)); }
const uint8_t* peek(ActRecord* a) { return GSQexecInstr(a, 12); }

}  // namespace

// Reads the instruction once to choose the picture, and block reads it again, which works because
// pc has not moved yet. Only the cel is limited: kind 31 or 0xFFFF shows cel 0 but is still stored
// and classed as given.
void CMDspawnBlock(ActRecord* a) {
  const uint8_t* w = peek(a);
  if (!w) return;
  // This command's own table stops at kind 31, which it shows as cel 0.
  uint32_t kind = h(w, 8);
  block(a, GMKblock, 0x0F0FF740, GMK_TILE_CHR + (kind < 31 ? GMKtileCel(kind) : 0));
}

void CMDspawnStackBlock(ActRecord* a) {
  const uint8_t* w = peek(a);
  if (!w) return;
  if (ActRecord* o = block(a, GMKstackBlock, 0x0F000800, tileChr(w))) {
    // Both words are written after block returns, because block has already put GMK_FALL_STEP into
    // the gravity word.
    ACTwordRef(o, GMK_BASE / 4) = 0;
    ACTwordRef(o, GMK_GRAVITY / 4) = 0;  // the stacking block's word 668 keeps a push going
  }
}

void CMDspawnSlideBlock(ActRecord* a) {
  const uint8_t* w = peek(a);
  if (w) block(a, GMKslideBlock, 0x0F0FF760, tileChr(w));
}

void CMDspawnSpringBlock(ActRecord* a) {
  const uint8_t* w = peek(a);
  if (w) block(a, GMKspringBlock, 0x0F000400, tileChr(w));
}

void CMDspawnChest(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  ActRecord* o = place(a, GMKchest, {ACT_DRAWN, 0x4030012, GMK_CHEST_CHR, 0x30030000, 15, 15, 32, 0x0F000804},
                       tile(h(w, 2)), tileFront(h(w, 4)), halfLevel(h(w, 6)), h(w, 8));
  if (o) {
    ACTwordRef(o, GMK_PARAM / 4) = 1;
    // The item is a 32-bit value at byte 10, decoded straight into the object's stats.
    ITMdecode(LEget32(w + 10), reinterpret_cast<ItemRecord*>(o->stats));
    ACTwordRef(o, GMK_UPPER_H / 4) = 16;
  }
  a->pc += 16;
}

void CMDspawnFloorSwitch(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  ActRecord* o = place(a, GMKfloorSwitch, {ACT_DRAWN, 0x4030032, 0x380000, 0x30030000, 24, 24, 0, 2},
                       tile(h(w, 2)), tileFront(h(w, 4)), halfLevel(h(w, 6)), h(w, 10));
  // Sorted under what stands on it.
  if (o) o->shake[0] = o->shake[1] = 0, o->shake[2] = -48 * PX;
  a->pc += 12;
}

void CMDspawnCellSwitch(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  uint32_t x = h(w, 2), y = h(w, 4), z = h(w, 6);
  // Stands at the middle of the cell's width and on its far y edge: x 2 gives 64 + 16 = 80 pixels,
  // y 3 gives 4 * 32 = 128.
  ActRecord* o = place(a, GMKcellSwitch, {0, 0x4030012, 0, 0x30000, 16, 16, 32, 0x0F000343},
                       Fixed16(uint32_t(tile(x)) + 16 * PX), tile(y + 1), level(z), h(w, 8));
  if (o) {
    ACTwordRef(o, GMK_CELL_COL / 4) = int32_t(x);
    // The row has the height taken off, so y 3 at level 1 is row 2; a level above y gives a
    // negative row.
    ACTwordRef(o, GMK_CELL_ROW / 4) = int32_t(y - z);
    ACTwordRef(o, GMK_CELL_LEVEL / 4) = int32_t(z);
    ACTwordRef(o, GMK_CELL_VALUES / 4) = int32_t(h(w, 10));
    ACTwordRef(o, GMK_CELL_VALUES / 4 + 1) = int32_t(h(w, 12));
  }
  a->pc += 16;
}

void CMDspawnSolidArea(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  // The extents are single bytes: width and depth in tiles, halved to 16 pixels each, and height
  // in levels. Depth 3 gives 47, and depth 0 gives -1.
  int32_t hw = 16 * w[8], hd = 16 * w[9] - 1, ht = 64 * w[10];
  // The x operand names the left edge, while pos is the middle, so half the width is added: x 2
  // with width 2 gives 64 + 32 = 96 pixels.
  place(a, GMKsolidArea, {0, 0x4030032, 0, 0x30000000, hw, hd, ht, 0x0F0FF740},
        Fixed16(uint32_t(tile(h(w, 2))) + uint32_t(hw) * uint32_t(PX)), tileFront(h(w, 4)), level(h(w, 6)), h(w, 12));
  a->pc += 16;
}

void CMDspawnNpc(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  uint32_t set = h(w, 8);
  ActRecord* o = place(a, GMKnpc,
                       {ACT_DRAWN | 3u << 16, 0x4030032, (26 + set) << 16, 0x30000200, 16, 16, 80, 0x000F0004},
                       tile(h(w, 2)), tileFront(h(w, 4)), halfLevel(h(w, 6)), h(w, 12));
  if (o) {
    ACTwordRef(o, GMK_SPRITE_SET / 4) = int32_t(set);
    ACTwordRef(o, GMK_ANIM / 4) = int32_t(h(w, 10));
    ACTwordRef(o, GMK_DIR / 4) = 0;
    // Called last, when the sprite set, animation and direction are already in their words.
    GMKnpcAnimate(o);
  }
  a->pc += 16;
}
