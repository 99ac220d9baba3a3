#include "fernel2/field/gmkwind.h"

#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/gmkset.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = GMK_PX;
constexpr int MAX_BLOCKERS = 64;

int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }
// Sums and products of script-set words go through 64 bits and wrap as words.
Fixed16 wrap(int64_t v) { return Fixed16(uint32_t(uint64_t(v))); }
int64_t at(ActRecord* a, int byteOffset) { return ACTwordRef(a, byteOffset / 4); }
void addTo(ActRecord* a, int byteOffset, int64_t v) { ACTwordRef(a, byteOffset / 4) = wrap(at(a, byteOffset) + v); }

// Every actor of lists 2-5 but `self`, in list order.
template <class F>
void eachActor(const ActRecord* self, F fn) {
  for (int list = 2; list <= 5; list++) {
    int w = ACTwalkBegin(list);
    while (auto* t = static_cast<ActRecord*>(ACTwalkNext(w)))
      if (t != self) fn(t);
    ACTwalkEnd(w);
  }
}

// The gusts: 896 a frame on the phase, up to 4 pixels more of push or lift.
int64_t gust(ActRecord* a) { return std::llabs(int64_t(MTHcos(uint32_t(ACTwordRef(a, GMK_PHASE / 4)) & 0x7FFF)) * 4); }
void turnPhase(ActRecord* a) { ACTwordRef(a, GMK_PHASE / 4) = (ACTwordRef(a, GMK_PHASE / 4) + 896) & 0xFFFF; }

// Stacked blocks weigh a stack base down against the wind.
int64_t lessStack(int64_t v, ActRecord* t) {
  if ((t->kind & 0x0FFFFF00) != 0x30200) return v;
  v -= at(t, GMK_STACK_COUNT) * (int64_t(1) << 22);
  return v < 0 ? 0 : v;
}

// The countdown to the next particle: true (restarted at 12-23 frames) when it ran out.
bool particleDue(ActRecord* a) {
  int32_t was = ACTwordRef(a, GMK_PARTICLES / 4);
  if (was > 0) ACTwordRef(a, GMK_PARTICLES / 4) = was - 1;
  if (was != 0 && was != 1) return false;
  ACTwordRef(a, GMK_PARTICLES / 4) = rnd(12) + 12;
  return true;
}

// The screen-position mark of a wind object in the debug display.
void mark(const ActRecord* a) { UTLprint(a->scrX >> 16, (a->scrY >> 16) - a->size[1], "+"); }

int64_t pixels(int64_t v) { return v * PX; }

struct Box {
  Fixed16 pos[3];
  int32_t size[3];
  bool meets(const ActRecord* t) const { return ACTboxOverlap(t->pos, t->size, pos, size); }
  bool meets(const Box& b) const { return ACTboxOverlap(b.pos, b.size, pos, size); }
};

// The fan's wind box: 2R long from the fan along its direction.
Box windBox(const ActRecord* a, uint32_t d, int32_t r) {
  Fixed16 x = a->pos[0], y = a->pos[1], z = a->pos[2];
  int32_t hw = a->size[0], hd = a->size[1], h = a->size[2];
  switch (d) {
    case 0: return {{x, y, z}, {hw, r, h}};
    case 1: return {{wrap(int64_t(x) + pixels(r)), y, z}, {r, hd, h}};
    case 2: return {{x, wrap(int64_t(y) + pixels(2 * int64_t(r))), z}, {hw, r, h}};
    default: return {{wrap(int64_t(x) - pixels(r)), y, z}, {r, hd, h}};
  }
}

}  // namespace

void GMKwindFan(ActRecord* a) {
  // The fan keeps no contact bits of its own.
  if (GMKfrozen(a) || !GMKscript(a)) return;
  turnPhase(a);
  mark(a);
  uint32_t d = uint32_t(ACTwordRef(a, GMK_WIND_DIR / 4)) & 3;
  int32_t strength = ACTwordRef(a, GMK_STRENGTH / 4);
  int32_t r = wrap(int64_t(strength) * 32);
  bool alongY = (d & 1) == 0;
  Box wind = windBox(a, d, r);

  ActRecord* blockers[MAX_BLOCKERS];
  int nb = 0;
  eachActor(a, [&](ActRecord* t) {
    if (nb < MAX_BLOCKERS && (t->kind & 0x30000000) && wind.meets(t)) blockers[nb++] = t;
  });

  int64_t x = a->pos[0], yc = int64_t(a->pos[1]) - pixels(a->size[1]);
  eachActor(a, [&](ActRecord* t) {
    if (!GMKwindBlown(t, false)) return;
    int64_t ax = t->pos[0], ay = int64_t(t->pos[1]) - pixels(t->size[1]), az = t->pos[2];
    Box column{{wrap(ax), wrap(ay), wrap(az)}, {1, 1, t->size[2]}};
    if (!wind.meets(column)) return;
    // The stretch between the fan and the actor: a solid actor in it shields it.
    int64_t dist = alongY ? std::llabs(yc - ay) : std::llabs(x - ax);
    int32_t half = int32_t((dist / 2) >> 16);
    Box stretch = alongY ? Box{{wrap(ax), wrap(yc > ay ? yc : ay), wrap(az)}, {1, half, t->size[2]}}
                         : Box{{wrap((x + ax) / 2), wrap(ay), wrap(az)}, {half, 1, t->size[2]}};
    for (int i = 0; i < nb; i++)
      if (blockers[i] != t && stretch.meets(blockers[i])) return;
    int64_t p = int64_t(strength) << 21;
    if (p) p += gust(a);
    p = lessStack(p, t);
    int axis = alongY ? GMK_WIND + 4 : GMK_WIND;
    if (p < dist) {
      ACTwordRef(t, axis / 4) = 0;
      return;
    }
    int64_t s = p - dist;
    if (ACTwordRef(t, GMK_AIR / 4) > 2) s = s * 3 / 2;
    addTo(t, axis, d == 0 || d == 3 ? -(s / 64) : s / 64);
  });

  if (strength && particleDue(a))
    if (ActRecord* s = EFFsmoke()) {
      int32_t hw = a->size[0], hd = a->size[1], h = a->size[2];
      s->chr = 0x250060;
      s->pos[0] = wrap(x + pixels(int64_t(UTLrand(uint32_t(2 * hw))) - hw));
      s->pos[1] = wrap(int64_t(a->pos[1]) + pixels(int64_t(UTLrand(uint32_t(2 * hd))) - hd));
      s->pos[2] = wrap(int64_t(a->pos[2]) + UTLrand(uint32_t(2 * h)));
      uint32_t angle = (d << 14) - 16384;
      s->vel[0] = wrap(int64_t(MTHcos(angle)) * strength / 2);
      s->vel[1] = wrap(int64_t(MTHsin(angle)) * strength / 2);
      s->vel[2] = rnd(65536) / 2 - 16384;
      ACTwordRef(s, 296 / 4) = 9;
      ACTwordRef(s, EFFB_TIMER / 4) = rnd(8);
    }
  a->contact = 0;
}

// The updraft and the suction keep their contact bits as every object does; only the
// fan goes without.
static bool windFrame(ActRecord* a) {
  GMKcontactBits(a);
  if (GMKfrozen(a)) {
    a->contact = 0;
    return false;
  }
  return GMKscript(a);
}

void GMKupdraft(ActRecord* a) {
  if (!windFrame(a)) return;
  turnPhase(a);
  int64_t x = a->pos[0], y = a->pos[1], z = a->pos[2];
  int64_t hw = pixels(a->size[0]), hd = pixels(a->size[1]);
  int32_t strength = ACTwordRef(a, GMK_STRENGTH / 4);
  eachActor(a, [&](ActRecord* t) {
    if (!GMKwindBlown(t, false)) return;
    int64_t ay = int64_t(t->pos[1]) - pixels(t->size[1]);
    if (t->pos[0] < x - hw || t->pos[0] > x + hw || ay < y - 2 * hd || ay > y || t->pos[2] < z) return;
    // Standing on a solid object shelters from the updraft, unless it is a wind-proof base.
    ActRecord* on = nullptr;
    MAPobjectTopAtStrict(t->pos[0], wrap(ay), t->pos[2], 1, t, &on);
    if (on && (on->kind & 0x0FFFFF00) != 0x30100) return;
    int64_t lift = int64_t(strength) * (int64_t(1) << 22);
    if (on) {
      lift -= at(on, GMK_STACK_COUNT) * (int64_t(1) << 22);
      if (lift < 0) lift = 0;
    }
    if (lift) lift += gust(a) + 4 * PX;
    lift = lessStack(lift, t);
    int64_t h = int64_t(t->pos[2]) - z;
    if (lift < h) {
      ACTwordRef(t, GMK_WIND / 4 + 2) = 0;
      return;
    }
    ACTwordRef(t, GMK_WIND / 4 + 2) = wrap((lift - h) / 24);
    if (t->vel[2] < 0) {
      int32_t half = t->vel[2] / 2;
      t->vel[2] = half >= -PX ? 0 : half;
    }
  });
  if (particleDue(a))
    if (ActRecord* leaf = EFFfloatLeaf()) {
      int32_t w = a->size[0], d = a->size[1];
      leaf->pos[0] = wrap(x + pixels(int64_t(UTLrand(uint32_t(2 * w - 1))) + 1 - w));
      leaf->pos[1] = wrap(y - pixels(UTLrand(uint32_t(2 * d - 1))));
      leaf->pos[2] = wrap(z + PX);
      ACTwordRef(leaf, EFFB_TIMER / 4) = wrap(int64_t(rnd(20)) + 8 * int64_t(strength));
    }
  a->contact = 0;
}

void GMKsuction(ActRecord* a) {
  if (!windFrame(a)) return;
  int32_t strength = ACTwordRef(a, GMK_STRENGTH / 4);
  if (strength) {
    mark(a);
    Fixed16 c[3] = {a->pos[0], wrap(int64_t(a->pos[1]) - pixels(a->size[1])), a->pos[2]};
    int64_t r = int64_t(strength) * 32;
    eachActor(a, [&](ActRecord* t) {
      if (!GMKwindBlown(t, true)) return;
      Fixed16 tc[3] = {t->pos[0], wrap(int64_t(t->pos[1]) - pixels(t->size[1])), t->pos[2]};
      int64_t d = PLYdistance3D(c, tc);
      UTLprintHex8(a->scrX >> 16, (a->scrY >> 16) + 10, uint32_t(d));
      if (d >= r) return;
      uint32_t angle = uint32_t(MTHatan2(wrap(int64_t(tc[0]) - c[0]), wrap(int64_t(tc[1]) - c[1])));
      if (ACTwordRef(t, GMK_AIR / 4) > 2) d = d * 3 / 2;
      // Toward the centre: 2.0 a frame there, nothing at the radius (outward beyond 2/3 of
      // it for an actor long in the air).
      addTo(t, GMK_WIND, int64_t(MTHcos(angle)) * (r - d) / -(r / 2));
      addTo(t, GMK_WIND + 4, int64_t(MTHsin(angle)) * (r - d) / -(r / 2));
    });
  }
  a->contact = 0;
}

void CMDspawnWind(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  uint8_t kind = w[8];
  // Kinds past the suction make nothing.
  ActExecFn exec = kind <= 3 ? GMKwindFan : kind == 4 ? GMKupdraft : kind == 5 ? GMKsuction : nullptr;
  if (ActRecord* o = exec ? GMKspawn(a, exec, 3, 0, 0x4030032, 0) : nullptr) {
    // Sizes as given: 0 tiles give a half size of -1, an empty box.
    o->size[0] = 16 * w[9] - 1, o->size[1] = 16 * w[10] - 1, o->size[2] = 32 * w[11];
    o->vulnMask = 1;
    o->pos[0] = GMKtile(LEget16(w + 2)), o->pos[1] = GMKfrontY(LEget16(w + 4)), o->pos[2] = GMKlevel(LEget16(w + 6));
    ACTwordRef(o, GMK_WIND_DIR / 4) = kind;
    ACTwordRef(o, GMK_STRENGTH / 4) = w[12];
    GMKsetScript(o, a, LEget16(w + 14));
    o->linked = ACTaddr(a);
  }
  a->pc += 16;
}
