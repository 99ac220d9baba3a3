/*
 * Per-frame building blocks for script-driven objects, with two drivers that fix their order.
 * GMKframe latches contacts, then runs script, behaviour and passengers unless frozen, then
 * extras. GMKphysics moves the object, measures its displacement, and settles it on solids and
 * platforms. The steps share the actor's words: the carry stored at the end of one physics step is
 * the first move of the next.
 */
#include "fernel2/field/obj.h"

#include <algorithm>

#include "engine/act.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gsqexec.h"

namespace {

constexpr Fixed16 PX = 0x10000;

// Positions and velocities come from scripts: the sums wrap as 32-bit words.
Fixed16 add(Fixed16 a, Fixed16 b) { return Fixed16(uint32_t(a) + uint32_t(b)); }
Fixed16 sub(Fixed16 a, Fixed16 b) { return Fixed16(uint32_t(a) - uint32_t(b)); }

int32_t& carry(ActRecord* a, int i) { return ACTwordRef(a, GMK_CARRY / 4 + i); }

}  // namespace

// Edge detection: with 0x100 held from last time and 0x102 now, only 0x2 is new.
void GMKcontactBits(ActRecord* a) {
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
}

// Without the on-screen option and with solidWithout false, the solid bit stays as it was.
void GMKsolidity(ActRecord* a, int32_t ymax, bool solidWithout) {
  if (uint32_t(ACTwordRef(a, GMK_OPTIONS / 4)) & GMK_OPT_ONSCREEN) {
    int64_t x = a->scrX, y = a->scrY;
    bool on = x >= -48 * int64_t(PX) && x <= 688 * int64_t(PX) && y >= -48 * int64_t(PX) && y <= ymax * int64_t(PX);
    if (on) a->kind |= GMK_SOLID;
    else a->kind &= ~GMK_SOLID;
  } else if (solidWithout) {
    a->kind |= GMK_SOLID;
  }
}

// Group 0 counts as all four groups, so any freeze bit stops it; group 2 runs on under mask 1.
bool GMKfrozen(const ActRecord* a) {
  uint32_t g = (a->flags >> 16) & 15;
  return ((g ? g : 15) & actFreezeMask) != 0;
}

// True when a group other than the actor's own is frozen: group 2 gives false for mask 2, true for
// mask 3.
bool GMKfrozenOutside(const ActRecord* a) {
  uint32_t g = (a->flags >> 16) & 15;
  return (actFreezeMask & ~g & 15) != 0;
}

// The step may delete the actor and its record may be reused, so the serial is compared too. After
// false the caller must not touch the record.
bool GMKscript(ActRecord* a) {
  if (!a->pc) return true;
  uint32_t serial = ACTserial(a);
  GSQstep(a);
  return ACTisLive(a) && ACTserial(a) == serial;
}

void GMKclearPassengers(ActRecord* a) {
  for (uint32_t& w : a->kindWords) w = 0;
}

// Riders must move before the list is emptied; GMKplatform enters them again.
void GMKpassengers(ActRecord* a) {
  MAPmovePassengers(a);
  GMKclearPassengers(a);
}

ActRecord* GMKupperSprite(const ActRecord* a, ChrNo chr, Fixed16 x, Fixed16 y, Fixed16 z) {
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->attr = 0x4030032;
  s->chr = chr;
  s->scaleX = s->scaleY = PX;
  ACTwordRef(s, EFF_TIMER) = 1;
  s->pos[0] = x, s->pos[1] = y, s->pos[2] = z;
  for (int i = 0; i < 3; i++) s->shake[i] = a->shake[i];
  return s;
}

ActRecord* GMKshadow(ActRecord* a, int sizeClass) {
  ActRecord* s = EFFshadow(sizeClass);
  if (!s) return nullptr;
  s->pos[0] = a->pos[0], s->pos[1] = sub(a->pos[1], 1), s->pos[2] = a->pos[2];
  s->parent = ACTaddr(a);
  return s;
}

void GMKextraSprites(ActRecord* a) {
  int64_t h = int64_t(ACTwordRef(a, GMK_UPPER_H / 4)) * PX;
  ChrNo up = a->chr + 1;
  switch (ACTwordRef(a, GMK_UPPER_MODE / 4)) {
    case 0: GMKupperSprite(a, up, a->pos[0], sub(a->pos[1], Fixed16(h)), a->pos[2]); break;
    // A height of 32 puts the sprite 16 px lower in y and 96 px higher in z.
    case 2: GMKupperSprite(a, up, a->pos[0], sub(a->pos[1], Fixed16(h / 2)), add(a->pos[2], Fixed16(3 * h))); break;
    default: break;
  }
  GMKoptionShadow(a);
}

void GMKoptionShadow(ActRecord* a) {
  if (!(uint32_t(ACTwordRef(a, GMK_OPTIONS / 4)) & GMK_OPT_SHADOW)) return;
  ActRecord* s = GMKshadow(a, 3);
  // Only an object well above the ground casts a shadow of its own.
  if (s && int64_t(a->pos[2]) - MAPgroundUnder(s->pos, s->size, a) < 32 * int64_t(PX)) ACTdelete(s);
}

// Packs live targets to the front of out, which needs room for six; dead ones are dropped, yet
// their slots are cleared too.
int GMKtakeHits6(ActRecord* a, ActRecord** out) {
  int n = 0;
  for (int i = 0; i < 6; i++) {
    if (a->hitBits[i]) {
      auto* t = static_cast<ActRecord*>(ACTrecord(a->hitTargets[i]));
      if (t && ACTisLive(t)) out[n++] = t;
    }
    a->hitTargets[i] = a->hitBits[i] = 0;
  }
  return n;
}

bool GMKframe(ActRecord* a, const GmkFrame& f) {
  GMKcontactBits(a);
  if (f.solidYmax) GMKsolidity(a, f.solidYmax);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return false;
    if (f.behaviour) f.behaviour(a);
    if (f.passengers) GMKpassengers(a);
  }
  if (f.extras) GMKextraSprites(a);
  // Cleared even while frozen, so the next frame sees only contacts made since.
  a->contact = 0;
  return true;
}

// ---- the physics step -------------------------------------------------------------

void GMKkeep(const ActRecord* a, GmkKept* k) {
  for (int i = 0; i < 3; i++) k->pos[i] = a->pos[i], k->vel[i] = a->vel[i];
}

// GMKphysics comes here twice, so the air count can rise by two a frame.
void GMKmoveCounted(ActRecord* a, const Fixed16* v, GmkMover mover) {
  if (mover(a->pos, v, a->size, a)) ACTwordRef(a, GMK_AIR / 4)++;
  else ACTwordRef(a, GMK_AIR / 4) = 0;
}

void GMKmoveCarry(ActRecord* a, GmkMover mover, bool xyOnly, const Fixed16* extra) {
  Fixed16 v[3] = {carry(a, 0), carry(a, 1), xyOnly ? 0 : carry(a, 2)};
  if (extra)
    for (int i = 0; i < 3; i++) v[i] = add(v[i], extra[i]);
  GMKmoveCounted(a, v, mover);
}

void GMKmoveVel(ActRecord* a, GmkMover mover) {
  Fixed16 v[3];
  for (int i = 0; i < 3; i++) v[i] = add(a->vel[i], ACTwordRef(a, GMK_KNOCK / 4 + i));
  GMKmoveCounted(a, v, mover);
}

// Position change plus velocity change: moving 3 px while velocity falls from 2 to 0 gives 1 px.
// Riders take this as their carry.
void GMKdisplacement(ActRecord* a, const GmkKept& k) {
  for (int i = 0; i < 3; i++) ACTwordRef(a, GMK_DISP / 4 + i) = add(sub(a->pos[i], k.pos[i]), sub(a->vel[i], k.vel[i]));
}

void GMKstandOn(ActRecord* a, Fixed16* keptCarry) {
  carry(a, 0) = carry(a, 1) = carry(a, 2) = 0;
  int32_t r = MAPstandOnObjects(a);
  if (r == 0) {
    ACTwordRef(a, GMK_AIR / 4) = 0;
  } else if (r > 0) {
    // A positive result is the overlap from below plus a pixel: a 16 px tall box at -10 under a
    // base at 0 drops 7, then the ground limits the fall.
    a->pos[2] = sub(a->pos[2], r);
    a->pos[2] = std::max(a->pos[2], MAPgroundUnder(a->pos, a->size, a));
  }
  for (int i = 0; i < 3; i++) keptCarry[i] = carry(a, i);
}

void GMKleavePlatform(ActRecord* a) {
  if (ActRecord* old = MAPplatformOf(a)) MAPremovePassenger(a, old);
  a->platform = 0;
}

ActRecord* GMKplatform(ActRecord* a, const Fixed16* keptCarry) {
  ActRecord* p = MAPfindPlatform(a->pos, a->size, a, &a->platform);
  if (p) {
    MAPaddPassenger(a, p);
    p->contact |= 2;
    for (int i = 0; i < 3; i++) carry(a, i) = add(ACTwordRef(p, GMK_DISP / 4 + i), keptCarry[i]);
  } else {
    for (int i = 0; i < 3; i++) carry(a, i) = keptCarry[i];
    GMKleavePlatform(a);
  }
  return p;
}

// On the ground even upward velocity is zeroed, so a jump must be moved before this runs.
void GMKgravity(ActRecord* a, Fixed16 perFrame) {
  if (a->pos[2] > MAPgroundUnder(a->pos, a->size, a))
    a->vel[2] = Fixed16(std::max<int64_t>(int64_t(a->vel[2]) - perFrame, GMK_FALL_LIMIT));
  else
    a->vel[2] = 0;
}

// Displacement is taken before GMKstandOn, so its height corrections are not passed to riders.
void GMKphysics(ActRecord* a, GmkMover mover, Fixed16 gravity) {
  GmkKept k;
  GMKkeep(a, &k);
  GMKmoveCarry(a, mover);
  GMKmoveVel(a, mover);
  GMKdisplacement(a, k);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  GMKplatform(a, kept);
  GMKgravity(a, gravity);
}
