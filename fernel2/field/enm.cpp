#include "fernel2/field/enm.h"

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

namespace {

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

constexpr int AGE = 132;  // frames run

void explosionExec(ActRecord* e) {
  uint32_t* w = words(e);
  if (++w[AGE] < 2) return;
  if (w[ENM_EXPLOSION_QUIET] == 0) {
    for (int list = 2; list <= 4; list++) {
      int walk = ACTwalkBegin(list);
      while (void* r = ACTwalkNext(walk)) {
        ActRecord* t = static_cast<ActRecord*>(r);
        if (t == e || (t->kind & 0xFFF0000) == 0 || !t->onDamage) continue;
        if (!MAPboxOverlap(e->pos, e->size, t->pos, t->size)) continue;
        t->contact |= 0x40;
        t->result = 0x40;
        t->power = int32_t((UTLrand(32) + 112) * 16 / 128);
        if (ActDamageFn f = SPCfunc<ActDamageFn>(t->onDamage)) f(t);
      }
      ACTwalkEnd(walk);
    }
  }
  ACTdelete(e);
}

void wheelExec(ActRecord* hub) {
  if (hub->pc) GSQstep(hub);
}

}  // namespace

ActRecord* ENMspawn(int, const Fixed16*, int) { return nullptr; }

ActRecord* ENMexplosion(const Fixed16* pos) {
  ActRecord* e = ACTcreate(explosionExec, 4);
  if (!e) return nullptr;
  e->flags = ACT_DRAWN;
  for (int i = 0; i < 3; i++) e->pos[i] = pos[i];
  e->size[0] = e->size[1] = 31, e->size[2] = 64;
  e->vulnMask = 0xFFFD0;
  words(e)[ENM_EXPLOSION_QUIET] = 0;
  return e;
}

ActRecord* ENMblockWheel() {
  ActRecord* hub = ACTcreate(wheelExec, 3);
  if (!hub) return nullptr;
  uint32_t* w = words(hub);
  hub->flags = 0, hub->chr = 0, hub->kind = 0;
  w[100] = 0, w[74] = 0, w[75] = 0;  // angle, speed, direction bit
  w[76] = 2;                          // speed mode
  w[131] = 0;                         // removal switch
  return hub;
}
