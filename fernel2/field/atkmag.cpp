/*
 * Runs the shots of three attack spells as actors whose exec functions are called once a frame.
 * Each creator gets its actor from shot() and fills in size and speed; the owner and the spell
 * record have to be attached before the first exec, because the blow's power comes from that
 * record. The bolt, the ice particles and the beam pass their box to blast(), which scans for
 * actors, marks them and calls their damage handlers. Progress is kept in the actor's own words
 * for kind, age, timer, delay and facing. Trail pieces and beam segments are for show only and
 * free themselves when their animation table ends.
 */
#include "fernel2/field/atkmag.h"

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t MAGIC = 37u << 16;
// Indexed by facing: 0 is -y, 1 is +x, 2 is +y and 3 is -x.
constexpr int kUnit[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// One bit per facing, from 0x1000000 for 0 to 0x8000000 for 3. The mask keeps the shift in range
// for other values.
uint32_t dirBit(int facing) { return 0x1000000u << (facing & 3); }

// Animation tables are pairs of a cel and its duration, closed by 0xFFFF, 0. The bolt ignores the
// end of its table, whereas the trail and the segments are deleted there.
constexpr uint32_t kBolt[] = {MAGIC | 24, 2, MAGIC | 25, 2, MAGIC | 26, 2, MAGIC | 25, 2, 0xFFFF, 0};
constexpr uint32_t kTrail[] = {MAGIC | 25, 1, MAGIC | 26, 1, MAGIC | 27, 1, MAGIC | 28, 1,
                               MAGIC | 29, 2, MAGIC | 30, 2, MAGIC | 31, 2, 0xFFFF, 0};
// Rows 0 and 1 serve facings 0 and 2, rows 2 and 3 serve facings 1 and 3. Neighbouring segments of
// a beam alternate between the two rows of their pair.
constexpr uint32_t kSegment[4][12] = {
    {MAGIC | 10, 1, MAGIC | 12, 1, MAGIC | 14, 1, MAGIC | 16, 1, MAGIC | 18, 1, 0xFFFF, 0},
    {MAGIC | 11, 1, MAGIC | 13, 1, MAGIC | 15, 1, MAGIC | 17, 1, MAGIC | 19, 1, 0xFFFF, 0},
    {MAGIC | 0, 1, MAGIC | 2, 1, MAGIC | 4, 1, MAGIC | 6, 1, MAGIC | 8, 1, 0xFFFF, 0},
    {MAGIC | 1, 1, MAGIC | 3, 1, MAGIC | 5, 1, MAGIC | 7, 1, MAGIC | 9, 1, 0xFFFF, 0},
};
// Five pairs and the closing pair. It must match the row width of kSegment.
constexpr uint32_t kSegmentWords = 12;

// Steps a table that ends; true when it has run out.
bool ends(ActRecord* a, const uint32_t* t, uint32_t words) { return ACTanimateChr(a, t, words) == 0xFFFF0000u; }

// Leaves in contactNew only the bits that were not set at the last call: 0x1000 before and 0x1040
// now gives 0x40. The old value has to be read before it is replaced.
void stepContacts(ActRecord* a) {
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
}

// Returns null when no actor can be made, so each caller has to test the result. Size, speed and
// draw function are left to the caller.
ActRecord* shot(void (*exec)(ActRecord*), int list, int facing, bool drawn) {
  ActRecord* a = ACTcreate(exec, list);
  if (!a) return nullptr;
  a->flags = drawn ? ACT_DRAWN : 0;
  a->attr = 0x4030012;
  a->scaleX = a->scaleY = PX;
  a->blend = 255;
  ACTwordRef(a, ATK_FACING / 4) = facing & 3;
  return a;
}

// The shot's scan over its box: every counted target gets the contact bits and the
// sparks, those with a callback the blow. Whether anything was found; only counted
// targets when `counted`.
bool blast(ActRecord* a, const Fixed16* pos, const int32_t* size, uint32_t element, uint32_t contact, uint32_t bits,
           bool burst, int sparkKind, bool counted) {
  MAPhitScan(pos, size, a, int32_t(element));
  ActRecord* hits[8];
  int n = ATKtakeHits(a, hits);
  ItemRecord* r = ATKrecord(a);
  bool any = false;
  for (int i = 0; i < n; i++) {
    ActRecord* t = hits[i];
    // The handler of an earlier target may have deleted this one, so each is checked again just
    // before use.
    if (!ACTisLive(t)) continue;
    bool target = counted ? (t->kind & 0xFFFF0000u) != 0 : ATKcounts(t);
    // For the bolt and the ice any live actor found stops the shot, even one that does not count
    // as a target and gets no mark.
    if (!counted) any = true;
    if (!target) continue;
    any = true;
    t->contact |= contact;
    Fixed16 c[3];
    // The spark position is worked out before the handler runs, since the handler may delete the
    // target. Nothing reads t after ATKcall.
    ACTboxCentre(pos, size, t->pos, t->size, c);
    if (burst) EFFsparkBurst(c, sparkKind, 0);
    else EFFhitSparks(c, sparkKind, 0);
    // A target without a handler still keeps its contact bits and sparks and still counts as
    // found.
    if (!t->onDamage) continue;
    t->power = ATKpower(r);
    t->result = int32_t(bits);
    if (bits == 0x4000) t->hitInfo = 0;
    ATKcall(t);
  }
  return any;
}

}  // namespace

// ---- the flame bolt -------------------------------------------------------------------------

ActRecord* ATKflameBolt(int facing) {
  ActRecord* a = shot(ATKflameBoltExec, 4, facing, false);
  if (!a) return nullptr;
  a->size[0] = a->size[1] = 14, a->size[2] = 28;
  // Eight pixels a frame along the facing; facing 1 gives (8, 0).
  a->vel[0] = kUnit[facing & 3][0] * 8 * PX, a->vel[1] = kUnit[facing & 3][1] * 8 * PX, a->vel[2] = 0;
  a->draw = SPCfuncId(ACTdrawAdd);
  ACTwordRef(a, ATK_TIMER / 4) = 10;
  return a;
}

void ATKflameBoltExec(ActRecord* a) {
  if (ACTisFrozen(a)) {
    a->contact = 0;
    return;
  }
  // With a delay of 3 the first two calls keep the bolt at its owner, 32 px up, and return. The
  // third reaches zero and flies from the last copied place.
  if (ACTwordRef(a, ATK_DELAY / 4) > 0) {
    a->flags &= ~ACT_DRAWN;
    if (--ACTwordRef(a, ATK_DELAY / 4) > 0) {
      if (ActRecord* o = ATKowner(a)) a->pos[0] = o->pos[0], a->pos[1] = o->pos[1], a->pos[2] = o->pos[2] + 32 * PX;
      return;
    }
  }
  a->flags |= ACT_DRAWN;
  ACTanimateChr(a, kBolt, sizeof kBolt / 4);
  // Tested before the age is raised below, so the sound plays once, on the first active frame.
  if (ACTwordRef(a, ATK_AGE / 4) == 0) SFXplaySE(8);
  ACTwordRef(a, ATK_TIMER / 4)++;
  stepContacts(a);
  int32_t age = ++ACTwordRef(a, ATK_AGE / 4);
  // Kind 3 marks a bolt that has already hit. It is freed a frame later, before it can move or
  // scan again.
  if (ACTwordRef(a, ATK_KIND / 4) == 3) {
    ACTdelete(a);
    return;
  }
  if (ACTwordRef(a, ATK_KIND / 4) == 2) {
    Fixed16 next[3] = {a->pos[0] + a->vel[0], a->pos[1] + a->vel[1], a->pos[2]};
    // Looks one step ahead: ground as high as the bolt counts as a wall. The rest of this frame
    // still runs, so an actor standing at the wall can be hit.
    if (MAPgroundUnder(next, a->size, a) >= a->pos[2]) ACTwordRef(a, ATK_KIND / 4) = 3, ACTwordRef(a, ATK_TIMER / 4) = 30;
    if (age & 1) {
      if (ActRecord* t = shot(ATKboltTrailExec, 5, 0, true)) {
        t->attr = 0x4070012;
        t->draw = SPCfuncId(ACTdrawAdd);
        for (int k = 0; k < 3; k++) t->pos[k] = a->pos[k];
        // About one pixel a frame of scatter, less an eighth of the bolt's speed: a bolt at 8 px
        // leaves its trail drifting back at 1 px.
        t->vel[0] = Fixed16((int32_t(UTLrand(255)) - 128) * (PX / 128)) - a->vel[0] / 8;
        t->vel[1] = Fixed16((int32_t(UTLrand(255)) - 128) * (PX / 128)) - a->vel[1] / 8;
      }
      if (ActRecord* p = EFFparticle(1)) {
        p->pos[0] = a->pos[0] + (int32_t(UTLrand(256)) - 128) * (PX / 16);
        p->pos[1] = a->pos[1] + (int32_t(UTLrand(256)) - 128) * (PX / 16);
        p->pos[2] = a->pos[2] + 8 * PX + int32_t(UTLrand(256)) * (PX / 16);
        for (int k = 0; k < 3; k++) p->vel[k] = (int32_t(UTLrand(256)) - 128) * (PX / 64);
      }
    }
  }
  for (int k = 0; k < 3; k++) a->pos[k] += a->vel[k];
  uint32_t dir = dirBit(ACTwordRef(a, ATK_FACING / 4));
  if (blast(a, a->pos, a->size, 0x1000, dir | 0x1000, dir | 0x1000, false, 1, false)) ACTwordRef(a, ATK_KIND / 4) = 3;
}

void ATKboltTrailExec(ActRecord* a) {
  for (int k = 0; k < 3; k++) a->pos[k] += a->vel[k];
  // The product is taken in 64 bits because a fast 16.16 speed times 95 could overflow 32. The
  // speed falls by 5 % a frame.
  for (int k = 0; k < 3; k++) a->vel[k] = Fixed16(int64_t(a->vel[k]) * 95 / 100);
  if (ends(a, kTrail, sizeof kTrail / 4)) ACTdelete(a);
}

// ---- the ice spray --------------------------------------------------------------------------

ActRecord* ATKiceSpray(int facing) {
  ActRecord* a = shot(ATKiceSprayExec, 4, facing, true);
  if (!a) return nullptr;
  a->size[0] = a->size[1] = 14, a->size[2] = 28;
  a->vel[0] = kUnit[facing & 3][0] * 8 * PX, a->vel[1] = kUnit[facing & 3][1] * 8 * PX;
  a->draw = SPCfuncId(ACTdrawAdd);
  a->chr = 0;
  return a;
}

void ATKiceSprayExec(ActRecord* a) {
  if (ACTisFrozen(a)) {
    a->contact = 0;
    return;
  }
  // The emitter itself is never shown: its cel would be the text surface's.
  a->flags &= ~ACT_DRAWN;
  if (ACTwordRef(a, ATK_DELAY / 4) > 0 && --ACTwordRef(a, ATK_DELAY / 4) > 0) return;
  ActRecord* o = ATKowner(a);
  // The emitter takes its owner's place and facing anew each frame, so the spray turns with the
  // owner, unlike the bolt. The owner must hold its facing in the same word as a shot.
  if (o) {
    a->pos[0] = o->pos[0], a->pos[1] = o->pos[1], a->pos[2] = o->pos[2] + 32 * PX;
    ACTwordRef(a, ATK_FACING / 4) = ACTwordRef(o, ATK_FACING / 4) & 3;
  }
  ACTwordRef(a, ATK_TIMER / 4)++;
  stepContacts(a);
  int32_t age = ++ACTwordRef(a, ATK_AGE / 4);
  // Ages 1 to 11 emit one particle each; the emitter then idles until it is freed at 15.
  if (age < 12) {
    int f = ACTwordRef(a, ATK_FACING / 4) & 3;
    if (ActRecord* p = ATKiceParticle(f)) {
      for (int k = 0; k < 3; k++) p->pos[k] = a->pos[k] + (int32_t(UTLrand(256)) - 32) * (PX / 64);
      // Seven to eight pixels a frame along the facing, then up to one pixel either way on both
      // axes, which widens the spray into a cone.
      Fixed16 along = 7 * PX + Fixed16(UTLrand(65536));
      for (int k = 0; k < 2; k++) p->vel[k] = kUnit[f][k] * along;
      for (int k = 0; k < 2; k++) p->vel[k] += Fixed16(2 * int32_t(UTLrand(65536)) - 65536);
      ACTwordRef(p, ATK_TIMER / 4) = 30 + int32_t(UTLrand(5));
      // Particles hit on their own after the emitter is gone, so each needs the spell record for
      // its power.
      ACTwordRef(p, ATK_RECORD / 4) = ACTwordRef(a, ATK_RECORD / 4);
    }
  }
  if (age >= 15) ACTdelete(a);
}

ActRecord* ATKiceParticle(int facing) {
  ActRecord* a = shot(ATKiceParticleExec, 4, facing, true);
  if (!a) return nullptr;
  // 0x250014 is MAGIC | 20 written out.
  a->chr = 0x250014 + UTLrand(4);
  a->size[0] = a->size[1] = 4, a->size[2] = 8;
  return a;
}

void ATKiceParticleExec(ActRecord* a) {
  if (ACTisFrozen(a)) return;
  for (int k = 0; k < 3; k++) a->pos[k] += a->vel[k];
  for (int k = 0; k < 3; k++) a->vel[k] = Fixed16(int64_t(a->vel[k]) * 102 / 100);
  ACTwordRef(a, ATK_AGE / 4)++;
  // A timer that starts at 0 never counts down, so such a particle ends only on a hit or at a
  // wall.
  if (ACTwordRef(a, ATK_TIMER / 4) > 0 && --ACTwordRef(a, ATK_TIMER / 4) == 0) {
    ACTdelete(a);
    return;
  }
  uint32_t dir = dirBit(ACTwordRef(a, ATK_FACING / 4));
  if (blast(a, a->pos, a->size, 0x2000, dir | 0x2000, dir | 0x2000, true, 1, false)) {
    ACTdelete(a);
    return;
  }
  // Strictly above: a particle exactly level with the ground flies on.
  if (MAPgroundUnder(a->pos, a->size, a) > a->pos[2]) {
    EFFsparkBurst(a->pos, 1, 0);
    ACTdelete(a);
  }
}

// ---- the thunder beam -----------------------------------------------------------------------

ActRecord* ATKthunderBeam(int facing) {
  ActRecord* a = shot(ATKthunderBeamExec, 4, facing, false);
  if (!a) return nullptr;
  ACTwordRef(a, ATK_TIMER / 4) = 10;
  return a;
}

// The whole beam is laid and tested in one call, after which the actor deletes itself. The
// segments left behind run out on their own.
void ATKthunderBeamExec(ActRecord* a) {
  if (ACTisFrozen(a)) {  // a frozen beam is dropped without effect
    a->contact = 0;
    ACTdelete(a);
    return;
  }
  ActRecord* o = ATKowner(a);
  if (o) a->pos[0] = o->pos[0], a->pos[1] = o->pos[1], a->pos[2] = o->pos[2] + 16 * PX;
  int f = ACTwordRef(a, ATK_FACING / 4) & 3;
  Fixed16 height = (o ? o->pos[2] : a->pos[2]) + 32 * PX;
  // The contact bits use the owner's present facing, while the path uses the facing given at
  // creation.
  uint32_t ownerDir = dirBit(o ? ACTwordRef(o, ATK_FACING / 4) : f);
  const int32_t box[3] = {15, 15, 32};
  bool hit = false;
  // Steps of 32 px starting one step away from the owner, so the last segment is 608 px out.
  for (int i = 1; i <= 19; i++) {
    Fixed16 p[3] = {a->pos[0] + kUnit[f][0] * 32 * PX * i, a->pos[1] + kUnit[f][1] * 32 * PX * i, height};
    if (ActRecord* s = shot(ATKbeamSegmentExec, 5, f, true)) {
      s->draw = SPCfuncId(ACTdrawAdd);
      for (int k = 0; k < 3; k++) s->pos[k] = p[k];
      ACTwordRef(s, ATK_KIND / 4) = ((i - 1) & 1) + (f & 1) * 2;
      ACTanimateChr(s, kSegment[ACTwordRef(s, ATK_KIND / 4)], kSegmentWords);
    }
    // Once a segment has found a target no later one scans, though all targets inside that one box
    // are struck.
    if (!hit) hit = blast(a, p, box, 0x4000, ownerDir, 0x4000, false, 0, true);
    // Checked after drawing and scanning, so the segment that meets the wall is still shown and
    // can still hit.
    if (MAPgroundUnder(p, box, a) > p[2]) break;
  }
  ACTdelete(a);
}

void ATKbeamSegmentExec(ActRecord* a) {
  // Loses a tenth each frame: 255, 230, 207, 187.
  a->blend -= a->blend / 10;
  if (ends(a, kSegment[ACTwordRef(a, ATK_KIND / 4) & 3], kSegmentWords)) ACTdelete(a);
}
