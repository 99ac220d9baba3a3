/*
 * Plays a short-lived blast as an actor of its own. The creator places it and zeroes its timer;
 * the frame function then starts the show on frame 1, strikes on frame 2 and animates until the
 * fireball ends and the actor deletes itself. The quiet word is read on frame 2, so a caller must
 * set it before then.
 */
#include "fernel2/enemies/enmexpl.h"

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"

namespace {

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

constexpr int ANIM_BITS = 131, MODE_TIMER = 132;
constexpr uint32_t SHEET = 56u << 16;
// Seven cels of two frames make 14 frames of fireball.
constexpr uint32_t FIREBALL[] = {SHEET | 101, 2, SHEET | 102, 2, SHEET | 103, 2, SHEET | 104, 2,
                                 SHEET | 105, 2, SHEET | 106, 2, SHEET | 107, 2, 0xFFFF};
constexpr int32_t BOX[3] = {31, 31, 64};
constexpr int BLOWS = 6;  // hit-list entries that get a blow; the last two are only marked

void firstFrame(ActRecord* e) {
  SFXplaySE(34);
  SCRshake(0, 4);
  SCRfade(0x1AAAA, 0x10000, 30, 0);
  for (int i = 0; i < 4; i++) {
    ActRecord* s = EFFfallingSpark();
    if (!s) continue;
    s->pos[0] = e->pos[0], s->pos[1] = e->pos[1], s->pos[2] = e->pos[2] + 0x80000;
    s->vel[0] = Fixed16((int32_t(UTLrand(255)) - 128) * 2048);
    s->vel[1] = Fixed16((int32_t(UTLrand(255)) - 128) * 2048);
    // The upward speed runs from 64 * 4096, which is 4 px a frame, to just under 20.
    s->vel[2] = Fixed16((int32_t(UTLrand(255)) + 64) * 4096);
    if (gmEffectsLevel < 2) s->draw = 0;
  }
}

void blow(ActRecord* e) {
  Fixed16 at[3] = {e->pos[0], e->pos[1] + 31 * 0x10000, e->pos[2] - 64 * 0x10000};
  MAPhitScan(at, BOX, e, 0x40);
  for (int i = 0; i < BLOWS; i++) {
    if (!e->hitBits[i]) continue;
    auto* t = static_cast<ActRecord*>(ACTrecord(e->hitTargets[i]));
    // The entry is cleared before the target is judged, so a refused one does not linger in the
    // list.
    e->hitBits[i] = 0, e->hitTargets[i] = 0;
    if (!t || !ACTisLive(t) || (t->kind & 0x0FFF0000) == 0 || !t->onDamage) continue;
    t->result = 0x40;
    // Rolls of 0 and 31 give powers of 14 and 17.
    t->power = int32_t((UTLrand(32) + 112) * 16 / 128);
    if (ActDamageFn f = SPCfunc<ActDamageFn>(t->onDamage)) f(t);
    words(e)[ANIM_BITS] = 1;
  }
}

}  // namespace

void ENMexplosionExec(ActRecord* e) {
  if (ACTisFrozen(e)) return;
  uint32_t t = ++words(e)[MODE_TIMER];
  if (t == 1) firstFrame(e);
  if (t == 2) {
    // Returning before the animation step makes a quiet explosion last one frame longer.
    if (words(e)[ENM_EXPLOSION_QUIET] != 0) return;
    blow(e);
  }
  if (int32_t(ACTanimate(e, FIREBALL, sizeof FIREBALL / 4)) == -0x10000) ACTdelete(e);
}

ActRecord* ENMexplosion(const Fixed16* pos) {
  ActRecord* e = UTLtrace("ENMexplosion", ACTcreate(ENMexplosionExec, 4), {pos[0], pos[1], pos[2]});
  if (!e) return nullptr;
  e->flags = 0x20000000;
  e->attr = 0x04030032;
  e->draw = 0;
  e->chr = ChrNo(SHEET | 101);
  for (int i = 0; i < 3; i++) e->pos[i] = pos[i];
  e->w74[0] = 0;  // facing
  e->vulnMask = 0xFFFD0;
  e->size[0] = e->size[1] = 31, e->size[2] = 64;
  words(e)[ANIM_BITS] = 0;
  words(e)[ENM_EXPLOSION_QUIET] = 0;
  words(e)[MODE_TIMER] = 0;
  return e;
}
