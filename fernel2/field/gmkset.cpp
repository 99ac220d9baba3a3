/*
 * Gives field objects a common start and holds the shared rules for hurting the player and for the
 * wind. A spawn command calls GMKspawn, fills in the place and box, then calls GMKsetScript, so
 * that the object runs a label from its creator's data slot. In its turns an object can pass a box
 * to GMKhurtPlayer, which stores bits and power before it runs the player's damage handler.
 */
#include "fernel2/field/gmkset.h"

#include "engine/act.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

ActRecord* GMKspawn(ActRecord* creator, ActExecFn exec, int list, uint32_t flags, uint32_t attr, ChrNo chr) {
  ActRecord* o = ACTcreate(exec, list);
  if (!o) return nullptr;
  o->flags = flags;
  o->attr = attr;
  o->chr = chr;
  o->scaleX = o->scaleY = GMK_PX;
  creator->linked = ACTaddr(o);
  return o;
}

void GMKsetScript(ActRecord* o, const ActRecord* creator, uint16_t n) {
  o->pc = GSQlabel(creator, creator->slot, n);
  o->slot = creator->slot;
}

uint32_t GMKdirBit(uint32_t d, uint32_t count) {
  if (d >= count) return 0;
  return d == 4 ? 0x0F000000u : 0x1000000u << d;
}

bool GMKdirStep(uint32_t d, int32_t* dx, int32_t* dy) {
  static const int32_t kStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  *dx = *dy = 0;
  if (d > 3) return false;
  *dx = kStep[d][0], *dy = kStep[d][1];
  return true;
}

ActRecord* GMKhurtPlayer(const Fixed16* pos, const int32_t* size, uint32_t vuln, const GmkPower& power,
                         uint32_t bits) {
  ActRecord* p = PLYfind();
  if (!p || !(p->vulnMask & vuln) || !MAPboxOverlap(pos, size, p->pos, p->size)) return nullptr;
  p->contact |= 0x300;
  if (p->onDamage) {
    p->result = int32_t(bits);
    p->power = int32_t((int64_t(UTLrand(power.n)) * power.mul + power.add) * power.times / 128);
    ATKcall(p);
  }
  return p;
}

bool GMKwindBlown(const ActRecord* a, bool objects) {
  // The top four bits are dropped first, so a kind of 0x30030000 compares as 0x30000. Family
  // 0x30100 must be refused before the group test, which would accept it with `objects` set.
  uint32_t k = a->kind & 0x0FFFFFFF, group = k & 0x0FFF0000, family = k & 0x0FFFFF00;
  if (family == 0x30100) return false;
  return k == 0x70002 || group == 0x60000 || group == 0x20000 || family == 0x30200 || k == 0x10100 ||
         (objects && group == 0x30000);
}
