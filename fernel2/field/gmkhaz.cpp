/*
 * Runs the field's hazards and weather as actor records: the command functions read an
 * instruction's operands, create a record and fill its words, and the exec functions then work on
 * that record. The moving hazards share one pattern: gather contact bits, stop if frozen, run the
 * script, move, compare with the ground and hurt the player. Jets, rain and glitter only create
 * further records. Helpers that end an object delete its record, so their callers must return
 * without touching it again. Positions and speeds are 16.16 pixels.
 */
#include "fernel2/field/gmkhaz.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/gmkset.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = GMK_PX;

int32_t rnd(uint32_t n) { return int32_t(UTLrand(n)); }
Fixed16 add(Fixed16 a, int64_t b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

// Blows of the hazards: arrows 4-5, spikes 3-4, drops and boulders 17-22.
constexpr GmkPower ARROW_BLOW{32, 1, 112, 5}, SPIKE_BLOW{32, 4, 448, 1}, HEAVY_BLOW{32, 1, 112, 20};

// Animation tables (cel, frames; 0xFFFF loops).
const uint32_t kDrop[3][10] = {
    {0x46, 6, 0x47, 6, 0x48, 6, 0x49, 6, 0xFFFF, 0},
    {0x4A, 6, 0x4B, 6, 0x4C, 6, 0x4D, 6, 0xFFFF, 0},
    {0x32, 8, 0x33, 8, 0xFFFF, 0},
};
// One row per direction. Rows 2 and 3 are rows 0 and 1 played backwards, so opposite directions
// share their cels.
const uint32_t kBoulder[4][14] = {
    {0x0C, 6, 0x0D, 6, 0x0E, 6, 0x0F, 6, 0x10, 6, 0x11, 6, 0xFFFF, 0},
    {0x12, 6, 0x13, 6, 0x14, 6, 0x15, 6, 0x16, 6, 0x17, 6, 0xFFFF, 0},
    {0x11, 6, 0x10, 6, 0x0F, 6, 0x0E, 6, 0x0D, 6, 0x0C, 6, 0xFFFF, 0},
    {0x17, 6, 0x16, 6, 0x15, 6, 0x14, 6, 0x13, 6, 0x12, 6, 0xFFFF, 0},
};
const uint32_t kFireball[] = {0x79, 2, 0x7A, 2, 0x7B, 4, 0x7C, 5, 0x7D, 6, 0x7E, 6, 0x7F, 6, 0x80, 4, 0xFFFF, 0};

// Unsigned, so a negative direction word becomes a large number and fails the d < 4 style range
// tests before a table is indexed.
uint32_t dirOf(ActRecord* a) { return uint32_t(ACTwordRef(a, GMK_DIR / 4)); }

// Speed in Fixed16 toward one of the four directions (none for any other).
void aim(ActRecord* o, uint32_t d, Fixed16 speed) {
  int32_t dx, dy;
  GMKdirStep(d, &dx, &dy);
  o->vel[0] = dx * speed, o->vel[1] = dy * speed;
}

// The carry of the platform under the object: its carry and velocity on x and y.
void platformCarry(ActRecord* a) {
  // The platform's own carry is included, so a platform riding on another passes both movements
  // on. The vertical word w67 is cleared only when no platform is found.
  if (ActRecord* p = MAPfindPlatform(a->pos, a->size, a, nullptr)) {
    a->pushX = add(p->pushX, p->vel[0]);
    a->pushY = add(p->pushY, p->vel[1]);
    return;
  }
  a->pushX = a->pushY = 0;
  a->w67 = 0;
}

// The move by velocity plus carry; its result kept as the airborne word.
void carriedMove(ActRecord* a) {
  // The carry goes into a copy, as adding it to vel would pile it up frame after frame.
  // platformCarry must run first to set the push words.
  Fixed16 v[3] = {add(a->vel[0], a->pushX), add(a->vel[1], a->pushY), add(a->vel[2], int32_t(a->w67))};
  ACTwordRef(a, GMK_AIR / 4) = MAPmoveLoose(a->pos, v, a->size, a);
}

void fall(ActRecord* a, Fixed16 by) {
  int64_t v = int64_t(a->vel[2]) - by;
  a->vel[2] = Fixed16(v < GMK_FALL_LIMIT ? GMK_FALL_LIMIT : v);
}

// A fragment of a landing or a crumbling: velocity x, y and z, timer, animation set.
void fragmentMotion(ActRecord* f, int32_t set) {
  f->vel[0] = (rnd(512) - 256) * 768;
  f->vel[1] = (rnd(512) - 256) * 768;
  f->vel[2] = rnd(512) * 1024;
  ACTwordRef(f, EFFB_TIMER / 4) = rnd(16) + 32;
  ACTwordRef(f, EFFB_SET / 4) = set < 0 ? rnd(3) + 10 : set;
}

// The boulder breaks on a wall: three fragments and three puffs, made alternately.
void crumble(ActRecord* a) {
  SFXplaySE(51);
  for (int i = 0; i < 3; i++) {
    if (ActRecord* f = EFFfragment()) {
      f->pos[0] = add(a->pos[0], int64_t(rnd(512) - 256) * 1024);
      f->pos[1] = add(a->pos[1], -int64_t(rnd(512) + 128) * 2048);
      f->pos[2] = add(a->pos[2], int64_t(rnd(256)) * 4096);
      fragmentMotion(f, -1);
    }
    if (ActRecord* s = EFFsmoke()) {
      s->chr = 0x250060;
      s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 8 * PX, s->pos[2] = a->pos[2];
      s->vel[0] = rnd(65536) * 2 - 65536;
      s->vel[1] = rnd(65536) * 2 - 65536;
      s->vel[2] = rnd(65536) / 2;
      ACTwordRef(s, 296 / 4) = 9;
      ACTwordRef(s, EFFB_TIMER / 4) = rnd(8);
    }
  }
  ACTdelete(a);
}

// A hard landing shakes the screen, the more the nearer the boulder is to the view.
void landingShake(const ActRecord* a) {
  int32_t x = a->scrX >> 16, y = a->scrY >> 16;
  // Windows are tried from the inside out, in screen pixels. A boulder at x 800, y 100 misses the
  // first, which ends at 704, so the second shakes with 4 and plays no sound.
  if (x >= -64 && x <= 704 && y >= -64 && y <= 544) {
    SFXplaySE(51);
    SCRshake(0, 6);
  } else if (x >= -192 && x <= 832 && y >= -192 && y <= 576) {
    SCRshake(0, 4);
  } else {
    SCRshake(0, 2);
  }
}

// The drop has sunk into the ground: three sparks spring from the ground under it.
void splash(ActRecord* a) {
  Fixed16 ground = MAPgroundUnder(a->pos, a->size, a);
  for (int i = 0; i < 3; i++) {
    ActRecord* f = EFFfragment();
    if (!f) break;
    f->pos[0] = add(a->pos[0], int64_t(rnd(512) - 256) * 1024);
    f->pos[1] = add(a->pos[1], int64_t(rnd(512) - 256) * 1024);
    // The height's own draw is taken and left unused: the sparks start on the ground.
    rnd(512);
    f->pos[2] = ground;
    fragmentMotion(f, 2);
  }
  ACTdelete(a);
}

// A sparkle that plays its cels once, on the ground at a world point.
ActRecord* sparkleAt(Fixed16 x, Fixed16 y, uint32_t group) {
  ActRecord* s = ACTcreate(EFFcelBurstExec, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN | group;
  s->attr = 0x4030012;
  s->chr = 0x100242;
  s->scaleX = s->scaleY = PX;
  s->pos[0] = x, s->pos[1] = y, s->pos[2] = 0;
  s->pos[2] = MAPgroundAt(s->pos);
  return s;
}

// A streak of rain falling across the screen.
ActRecord* streak() {
  ActRecord* s = ACTcreate(EFFscreenDriftExec, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN | 0x10000;
  s->attr = 0x4030002;
  s->chr = 0x100246 + UTLrand(3);
  // Starts up to 703 pixels across, beyond a 640-pixel view, since the streak drifts 4 pixels left
  // a frame while falling 16.
  s->scrX = rnd(704) * PX;
  s->scrY = -rnd(32) * PX;
  s->depth = 0x40000000;
  s->scaleX = s->scaleY = PX;
  ACTwordRef(s, EFFB_TIMER / 4) = rnd(15) + 20;
  s->vel[0] = -4 * PX, s->vel[1] = 16 * PX;
  return s;
}

// Density d a frame in 24ths: d / 24 whole ones and, below 24, one more with chance d / 24.
int32_t share(int32_t d) { return d / 24 + (d < 24 && rnd(24) < d ? 1 : 0); }

// Scans the ball's box with the given blow bits, then goes through up to six records from
// GMKtakeHits6. An accepted one gets sparks, and its handler, if set, is called with power 8.
// Either way the ball goes to state 3, which GMKfireball turns into deletion on its next call.
void fireballHits(ActRecord* a, uint32_t bits) {
  MAPhitScan(a->pos, a->size, a, int32_t(bits));
  ActRecord* hit[6];
  int n = GMKtakeHits6(a, hit);
  for (int i = 0; i < n; i++) {
    ActRecord* t = hit[i];
    uint32_t group = t->kind & 0x0FFF0000;
    if (!ACTisLive(t) || group == 0 || group == 0x20000) continue;  // enemies let it through
    Fixed16 c[3];
    ACTboxCentre(a->pos, a->size, t->pos, t->size, c);
    EFFhitSparks(c, 2, 0);
    if (t->onDamage) {
      t->power = 8;
      t->result = int32_t(bits);
      ATKcall(t);
    }
    ACTwordRef(a, GMK_SWITCH / 4) = 3;
  }
}

// A fireball's flight; false when it ended (the record deleted).
bool flight(ActRecord* a) {
  Fixed16 probe[3] = {add(a->pos[0], a->vel[0]), add(a->pos[1], a->vel[1]), add(a->pos[2], a->vel[2])};
  a->vel[2] = add(a->vel[2], ACTwordRef(a, GMK_FB_ACCEL / 4));
  a->vel[1] = Fixed16(int64_t(a->vel[1]) * 98 / 100);
  if (MAPgroundUnder(probe, a->size, a) >= a->pos[2]) {
    ACTwordRef(a, GMK_SWITCH / 4) = 3;
    // A count of 30 keeps fireballHits from running below in this same frame; the ball is still
    // moved and animated once before state 3 deletes it.
    ACTwordRef(a, GMK_COUNT / 4) = 30;
  }
  ACTwordRef(a, GMK_AIR / 4) = MAPmove(a->pos, a->vel, a->size, a);
  if (GMKanimate(a, kFireball) == 0xFFFF0000u) {
    ACTdelete(a);
    return false;
  }
  // The count is already 1 on the first flight, so the scale grows from 1/2 + 1/12 to 1/2 + 5/12
  // and is full at 6, where the scaled attribute is dropped.
  int32_t c = ACTwordRef(a, GMK_COUNT / 4);
  if (c >= 0 && c < 6) {
    a->scaleX = a->scaleY = PX / 2 + c * PX / 12;
  } else {
    a->scaleX = a->scaleY = PX;
    a->attr &= ~ATTR_SCALED;
  }
  if (c < 30) fireballHits(a, GMKdirBit(dirOf(a), 5) | 0x1000);
  return true;
}

}  // namespace

// ---- the objects --------------------------------------------------------------------

void GMKarrow(ActRecord* a) {
  GMKcontactBits(a);
  if (GMKfrozen(a)) {
    a->contact = 0;
    return;
  }
  if (!GMKscript(a)) return;
  platformCarry(a);
  carriedMove(a);
  // Looks one more step ahead from the moved position, by velocity alone, so the arrow vanishes
  // before it enters the wall.
  Fixed16 ahead[3] = {add(a->pos[0], a->vel[0]), add(a->pos[1], a->vel[1]), a->pos[2]};
  if (MAPgroundUnder(ahead, a->size, a) > a->pos[2]) {
    ACTdelete(a);  // into a wall
    return;
  }
  uint32_t d = dirOf(a);
  if (ActRecord* p = GMKhurtPlayer(a->pos, a->size, 0x300, ARROW_BLOW, GMKdirBit(d, 4) | 0x80)) {
    // The player's handler may have run by now, so p is tested for life before it is read. The
    // spark variant is 1 for the y directions and 2 for the x ones.
    if (ACTisLive(p)) {
      Fixed16 c[3];
      ACTboxCentre(a->pos, a->size, p->pos, p->size, c);
      EFFhitSparks(c, 1, int(d & 1) + 1);
    }
    SFXplaySE(ACTisLive(p) && p->hitInfo ? 68 : 29);
    ACTdelete(a);
    return;
  }
  a->contact = 0;
}

// The four sprites are made anew on each call and before the frozen test, so the spikes stay
// visible while the floor is frozen.
void GMKspikeFloor(ActRecord* a) {
  static const int32_t kAt[4][2] = {{-16, 0}, {16, 0}, {-16, -32}, {16, -32}};
  GMKcontactBits(a);
  uint32_t stage = uint32_t(ACTwordRef(a, GMK_DIR / 4));
  // Stage 0 is flat; stage 1 gives 16 pixels and stage 2 gives 24.
  a->size[2] = stage ? int32_t(stage * 8 + 8) : 0;
  for (const auto& at : kAt)
    if (ActRecord* s = GMKupperSprite(a, 0x380000 | (stage & 0xFFFF), add(a->pos[0], at[0] * PX),
                                      add(a->pos[1], at[1] * PX), a->pos[2]))
      s->attr = 0x4030012;
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (ACTwordRef(a, GMK_DIR / 4) >= 2) {
      const int32_t box[3] = {a->size[0] - 4, a->size[1] - 4, a->size[2] + 8};
      GMKhurtPlayer(a->pos, box, 0x300, SPIKE_BLOW, 0x0F000300);
    }
    a->pushX = a->pushY = 0;
    a->w67 = 0;
    MAPmovePassengers(a);
  }
  a->contact = 0;
}

// Moves first, then sorts the ground at the next step into three cases: lower means falling, 16
// pixels or more above means a wall, and anything between is landed on or climbed. Animation and
// shadow go on while frozen.
void GMKboulder(ActRecord* a) {
  GMKcontactBits(a);
  uint32_t d = dirOf(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    platformCarry(a);
    carriedMove(a);
    Fixed16 probe[3] = {add(a->pos[0], a->vel[0]), add(a->pos[1], a->vel[1]), a->pos[2]};
    Fixed16 g = MAPgroundUnder(probe, a->size, a);
    if (g < a->pos[2]) {
      fall(a, PX);
    } else if (int64_t(g) - a->pos[2] >= 16 * PX) {
      crumble(a);
      return;
    } else {
      // Tested before the bounce replaces vel[2]. A fall at 8 PX shakes and bounces at 2 PX; one
      // at 3 PX would bounce at 0.75 PX, which is below 1 PX and becomes 0, so the boulder
      // settles.
      if (a->vel[2] >= 8 * PX || a->vel[2] <= -8 * PX) landingShake(a);
      a->pos[2] = g;
      int32_t up = int32_t(-int64_t(a->vel[2]) / 4);
      a->vel[2] = up < PX ? 0 : up;
    }
    GMKhurtPlayer(a->pos, a->size, 0x300, HEAVY_BLOW, GMKdirBit(d, 4) | 0x300);
  }
  if (d < 4) GMKanimate(a, kBoulder[d]);
  GMKshadow(a, 0);
  a->contact = 0;
}

// Falls by plain addition of velocity until it is below the ground, where equal height still
// counts as falling. That sets state 1, and the splash follows on a later call; the blow is still
// dealt in the frame of sinking.
void GMKfallingDrop(ActRecord* a) {
  GMKcontactBits(a);
  uint32_t d = dirOf(a);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (ACTwordRef(a, GMK_DROP / 4) == 0) {
      for (int i = 0; i < 3; i++) a->pos[i] = add(a->pos[i], a->vel[i]);
      if (a->pos[2] >= MAPgroundUnder(a->pos, a->size, a))
        fall(a, GMK_FALL_STEP);
      else
        ACTwordRef(a, GMK_DROP / 4) = 1;  // sunk into the ground
      GMKhurtPlayer(a->pos, a->size, 0x300, HEAVY_BLOW, GMKdirBit(d, 3) | 0x300);
    } else if (ACTwordRef(a, GMK_DROP / 4) == 1) {
      splash(a);
      return;
    }
  }
  if (d < 3) GMKanimate(a, kDrop[d]);
  GMKshadow(a, 0);
  a->contact = 0;
}

void GMKflameJet(ActRecord* a) {
  if (GMKfrozen(a) || !GMKscript(a) || !ACTwordRef(a, GMK_SWITCH / 4)) return;
  // The counter runs only while the switch is on, and a shot falls on counts 1, 7, 13 and so on.
  // If no record can be made, that shot is lost.
  int32_t c = ACTwordRef(a, GMK_COUNT / 4) = add(ACTwordRef(a, GMK_COUNT / 4), 1);
  if (c % 6 != 1) return;
  uint32_t d = dirOf(a);
  ActRecord* f = GMKcreateFireball(d);
  if (!f) return;
  f->pos[0] = a->pos[0], f->pos[1] = a->pos[1], f->pos[2] = add(a->pos[2], 16 * PX);
  // Angles within an eighth of a turn around the direction, drawn apart for x and y.
  uint32_t a1 = (UTLrand(4096) + (d << 13)) * 2 + 0xB000;
  // Direction 1 gives 0x4000 + 0xB000 = 0xF000 up to 0x10FFE, which is 0x1000 to either side of
  // angle 0 in a 0x10000 turn.
  uint32_t a2 = (UTLrand(4096) + (d << 13)) * 2 + 0xB000;
  if (d <= 4) f->vel[0] = MTHcos(a1) * 8, f->vel[1] = MTHsin(a2) * 8;
}

ActRecord* GMKcreateFireball(uint32_t direction) {
  ActRecord* f = ACTcreate(GMKfireball, 4);
  if (!f) return nullptr;
  // Hidden until GMKfireball first sets ACT_DRAWN, since the caller places the ball only after
  // this returns.
  f->flags = 0;
  f->scaleX = f->scaleY = PX / 2;
  f->attr = 0x4070012;
  f->draw = gmEffectsLevel < 2 ? 0 : SPCfuncId(ACTdrawAddMix);
  f->blend = 2;
  f->chr = 0x380079;
  f->size[0] = 23, f->size[1] = 16, f->size[2] = 48;
  // Counting down from -1 moves away from 1, the value at which GMKfireball ends a ball.
  ACTwordRef(f, GMK_LIFE / 4) = -1;
  ACTwordRef(f, GMK_SWITCH / 4) = 2;
  ACTwordRef(f, GMK_DIR / 4) = int32_t(direction);
  return f;
}

// Counts the life down, then acts on the state: a life of 3 deletes the ball on its third call.
// State 2 flies; state 3, set by a hit or by the ground, deletes it one call later.
void GMKfireball(ActRecord* a) {
  if (GMKfrozen(a)) return;
  ACTwordRef(a, GMK_COUNT / 4) = add(ACTwordRef(a, GMK_COUNT / 4), 1);
  int32_t life = ACTwordRef(a, GMK_LIFE / 4);
  if (life == 1) {
    ACTdelete(a);
    return;
  }
  ACTwordRef(a, GMK_LIFE / 4) = add(life, -1);
  a->flags = ACT_DRAWN;
  GMKcontactBits(a);
  switch (ACTwordRef(a, GMK_SWITCH / 4)) {
    case 2:
      if (!flight(a)) return;
      break;
    case 3: ACTdelete(a); return;
    default: break;
  }
  a->contact = 0;
}

// share drops the remainder above 24: a density of 48 gives two a frame, 30 gives one, 3 gives one
// with chance 3 in 24, and 0 or less gives none.
void GMKrain(ActRecord* a) {
  if (GMKfrozen(a) || !GMKscript(a)) return;
  // A failed create ends a loop: a large density on a full pool would spin.
  for (int32_t n = share(ACTwordRef(a, GMK_RIPPLES / 4)), i = 0; i < n; i++)
    if (!sparkleAt(add(bgMapScrollX, rnd(640) * PX), add(bgMapScrollY, rnd(480) * PX), 0x10000)) break;
  for (int32_t n = share(ACTwordRef(a, GMK_STREAKS / 4)), i = 0; i < n; i++)
    if (!streak()) break;
}

void GMKglitter(ActRecord* a) {
  if (GMKfrozen(a)) return;
  // Covers 320 cells of 32 pixels, each probed at a random point up to 29 pixels in. The chance is
  // drawn only where the attribute is set, so such a cell sparkles about once in 32 frames.
  for (int32_t cy = 0; cy < 512; cy += 32)
    for (int32_t cx = 0; cx < 640; cx += 32) {
      Fixed16 x = add(bgMapScrollX, int64_t(cx + rnd(30)) * PX);
      Fixed16 y = add(bgMapScrollY, int64_t(cy + rnd(30)) * PX);
      // Outside the map the attribute counts as set.
      if (MAPattrAt(x, y) != 0 && UTLrand(32) == 3) sparkleAt(x, y, 0);
    }
}

ActRecord* GMKcreateFallingDrop() {
  ActRecord* d = ACTcreate(GMKfallingDrop, 5);
  if (!d) return nullptr;
  d->flags = ACT_DRAWN;
  d->attr = 0x4030012;
  d->chr = 0x240000;
  d->kind = 0x40000;
  d->scaleX = d->scaleY = PX;
  ACTwordRef(d, GMK_COUNT / 4) = 1;
  return d;
}

// ---- the field commands -------------------------------------------------------------

void CMDspawnArrow(ActRecord* a) {
  // Without an instruction nothing is done and pc stays. Otherwise pc moves on by the 12 bytes
  // even if no record could be made, so a full pool does not hold up the script.
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  uint16_t d = LEget16(w + 8);
  if (ActRecord* o = GMKspawn(a, GMKarrow, 5, ACT_DRAWN, 0x4030012, 0x380000 | ((8u + d) & 0xFFFF))) {
    o->kind = 0x40000;
    o->size[0] = o->size[1] = o->size[2] = 4;
    o->vulnMask = 0x0F0FF701;
    o->pos[0] = GMKtile(LEget16(w + 2)), o->pos[1] = GMKtile(LEget16(w + 4)), o->pos[2] = GMKlevel(LEget16(w + 6));
    ACTwordRef(o, GMK_DIR / 4) = d;
    aim(o, d, 8 * PX);
  }
  a->pc += 12;
}

void CMDspawnSpikeFloor(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKspikeFloor, 3, 0x10000, 0x4030012, 0)) {
    o->kind = 0x30040001;
    o->size[0] = o->size[1] = 32, o->size[2] = 0;
    o->vulnMask = 1;
    o->pos[0] = GMKtile(LEget16(w + 2)), o->pos[1] = GMKtile(LEget16(w + 4)), o->pos[2] = GMKlevel(LEget16(w + 6));
    ACTwordRef(o, GMK_DIR / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 10));
  }
  a->pc += 12;
}

void CMDspawnBoulder(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKboulder, 5, ACT_DRAWN, 0x4030012, 0x38000C)) {
    o->kind = 0x40000;
    o->size[0] = 31, o->size[1] = 15, o->size[2] = 64;
    o->vulnMask = 1;
    o->pos[0] = GMKtile(LEget16(w + 2)), o->pos[1] = GMKfrontY(LEget16(w + 4)), o->pos[2] = GMKtile(LEget16(w + 6));
    uint16_t d = LEget16(w + 8);
    ACTwordRef(o, GMK_DIR / 4) = d;
    // The speed operand counts 256ths of a pixel a frame: 1024 << 8 is 4 PX.
    aim(o, d, Fixed16(uint32_t(LEget16(w + 10)) << 8));
  }
  a->pc += 12;
}

void CMDspawnFallingDrop(ActRecord* a) {
  static const int32_t kSize[4][3] = {{4, 4, 16}, {8, 8, 32}, {16, 16, 64}, {0, 0, 0}};
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKcreateFallingDrop()) {
    o->pos[0] = GMKpixels(LEget16(w + 4)), o->pos[1] = GMKpixels(LEget16(w + 6)), o->pos[2] = GMKpixels(LEget16(w + 8));
    o->vulnMask = 1;
    ACTwordRef(o, GMK_DROP_ARG / 4) = w[2];
    // Classes past the table take the last, empty box.
    const int32_t* s = kSize[w[3] < 3 ? w[3] : 3];
    for (int i = 0; i < 3; i++) o->size[i] = s[i];
    // Only a drop that was made is linked; otherwise linked keeps its former value.
    a->linked = ACTaddr(o);
  }
  a->pc += 12;
}

void CMDspawnFlameJet(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* o = GMKspawn(a, GMKflameJet, 3, 0, 0x4070032, 0)) {
    o->pos[0] = GMKtile(LEget16(w + 2)), o->pos[1] = GMKtile(LEget16(w + 4)), o->pos[2] = GMKlevel(LEget16(w + 6));
    ACTwordRef(o, GMK_DIR / 4) = LEget16(w + 8);
    GMKsetScript(o, a, LEget16(w + 10));
  }
  a->pc += 12;
}

ActRecord* CMDrainEffect(ActRecord* a) {
  // Not drawn itself; the densities start at 0 (the record comes cleared).
  return GMKspawn(a, GMKrain, 5, 0x10000, 0, 0);
}

// The terrain mode is set even when the controller could not be created.
void CMDglitterOp() {
  if (ActRecord* g = ACTcreate(GMKglitter, 3)) g->flags = 0;
  mapGroundMode = 4;
}
