/*
 * Runs the Charger, an enemy that walks on diagonals and picks an attack by the player's position
 * and by how much damage it has taken. ENMchargerExec settles the mode once a frame, then run()
 * carries out the script, the current state, the movement, dying, the touching blow and the
 * animation. walk() chooses the attacks, and the states return to it through setState, which
 * restarts their shared frame counter. ENMchargerHit works on the same words: it may turn the
 * state to a guard or a beam, and the damage it adds up moves the Charger into its fiercer bands.
 */
#include "fernel2/enemies/enmcharger.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmcaster.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t VULNERABLE = 0x1FFFD0;
constexpr uint32_t GIMMICK = 56u << 16;
// The volley's shots are made by ENMspinnerSpray, so their gravity word is the Spinner's.
constexpr int SHOT_GRAVITY = SPN_SHOT_GRAVITY;
// Attack direction bits by facing: 0 is toward smaller y, 1 larger x, 2 larger y, 3 smaller x.
// Damage handlers read them from the top byte.
const uint32_t DIRECTION[4] = {0x1000000, 0x2000000, 0x4000000, 0x8000000};

uint32_t heading(ActRecord* a) { return uint32_t(ACTwordRef(a, CHG_HEADING)) & 0xFFFF; }
// Rounds to the nearest quarter, halves upward: the diagonal 0x2000 gives 1, and 0xE000 wraps
// round to 0.
int facing(ActRecord* a) { return int(((heading(a) + 0x2000) >> 14) & 3); }
int32_t& counter(ActRecord* a) { return ACTwordRef(a, CHG_COUNTER); }
// Clearing the counter belongs to every change of state: the attacks count their frames from 1,
// and walk() takes 0 as the sign to decide at once.
void setState(ActRecord* a, int32_t s) { ACTwordRef(a, ENM_STATE) = s, counter(a) = 0; }
// Bands by the share of damage taken: 0 below 50 percent, 1 from 50 to 79, 2 from 80.
int band(ActRecord* a) { return ACTwordRef(a, CHG_PERCENT) < 50 ? 0 : ACTwordRef(a, CHG_PERCENT) < 80 ? 1 : 2; }
int32_t roll(int32_t base, uint32_t n) { return base + int32_t(UTLrand(n)); }
void damp(ActRecord* a, int percent) {
  for (int i = 0; i < 2; i++) a->vel[i] = Fixed16(int64_t(a->vel[i]) * percent / 100);
}

// The differences of the player's north point from the Charger's.
struct Gap {
  // 64 bits wide, so the difference of two far apart fixed point positions cannot overflow.
  int64_t dx, dy;
};
Gap gap(const ActRecord* a, const ActRecord* p) {
  return {int64_t(p->pos[0]) - a->pos[0], (int64_t(p->pos[1]) - p->size[1] * PX) - (int64_t(a->pos[1]) - a->size[1] * PX)};
}

// The diagonal nearest to the direction toward the player.
void aim(ActRecord* a, const ActRecord* p) {
  const Gap g = gap(a, p);
  // Keeps only the quarter of the bearing and adds an eighth of a turn: 0x5000 becomes 0x4000 +
  // 0x2000 = 0x6000. Walking headings are therefore diagonals, while a charge uses plain multiples
  // of 0x4000.
  ACTwordRef(a, CHG_HEADING) = int32_t((uint32_t(MTHbearing(int32_t(-g.dx), int32_t(-g.dy))) & 0xC000) + 0x2000);
}

// The swipe's probe at the north point, by the diagonal heading.
bool probe(ActRecord* a, const ActRecord* p, bool swiping) {
  static const int32_t AT[4][2] = {{24, 0}, {24, 48}, {-24, 48}, {-24, 0}};
  const int i = int(heading(a) >> 14) & 3;
  // Only the blow itself moves the box to 24 px north for the last quarter. The test that decides
  // on a swipe uses the table as it stands.
  const int32_t dy = swiping && i == 3 ? -24 : AT[i][1];
  const Fixed16 at[3] = {a->pos[0] + AT[i][0] * PX, a->pos[1] - a->size[1] * PX + dy * PX, a->pos[2] + 16 * PX};
  const int32_t box[3] = {24, 24, 64};
  return MAPboxOverlap(at, box, p->pos, p->size);
}

void strikeWith(ActRecord* p, int32_t power, uint32_t bits) {
  // The three words are the handler's input, so they must be set before it is called.
  // ENMchargerHit reads its own blow from the same fields.
  p->power = power, p->hitInfo = 0, p->result = int32_t(bits);
  if (ActDamageFn f = SPCfunc<ActDamageFn>(p->onDamage)) f(p);
  SFXplaySE(29);
}

// Tries swipe, charge and volley in that order and returns true once one has begun. The cooldowns
// count decisions, not frames, and decisions come 24 frames apart, so a cooldown of 3 is 72 frames
// of walking. An attack that starts returns early and leaves the later cooldowns uncounted.
bool decide(ActRecord* a, ActRecord* p) {
  aim(a, p);
  const int b = band(a);
  int32_t& swipe = ACTwordRef(a, CHG_SWIPE_CD);
  if (swipe == 0) {
    // A swipe out of reach leaves its cooldown at 0, so it is tried again at the next decision.
    if (probe(a, p, false)) {
      setState(a, CHG_SWIPE);
      swipe = b == 0 ? roll(3, 4) : b == 1 ? roll(2, 3) : roll(2, 2);
      return true;
    }
  } else {
    swipe--;
  }
  int32_t& charge = ACTwordRef(a, CHG_CHARGE_CD);
  auto chargeRoll = [&] { return b == 0 ? roll(2, 2) : b == 1 ? roll(3, 3) : roll(2, 2); };
  if (charge == 0) {
    // A charge needs the player in a lane less than 24 px off the axis and 64 to 191 px along it.
    // With dx 10 and dy 100, f is 2 and the heading 0x8000. The cooldown is rolled again even when
    // no lane fits.
    const Gap g = gap(a, p);
    const int64_t ax = std::llabs(g.dx), ay = std::llabs(g.dy);
    int f = -1;
    if (ax < 24 * PX && ay >= 64 * PX && ay < 192 * PX)
      f = g.dy >= 0 ? 2 : 0;
    else if (ay < 24 * PX && ax >= 64 * PX && ax < 192 * PX)
      f = g.dx >= 0 ? 1 : 3;
    charge = chargeRoll();
    if (f >= 0) {
      ACTwordRef(a, CHG_HEADING) = f * 0x4000;
      setState(a, CHG_CHARGE);
      return true;
    }
  } else {
    charge--;
  }
  int32_t& volley = ACTwordRef(a, CHG_VOLLEY_CD);
  if (volley == 0) {
    const int32_t d = PLYdistance3D(a->pos, p->pos);
    // Rolled whether or not the distance suits a volley. In the upper two bands this also replaces
    // the charge's cooldown, which keeps a charge from following at once.
    volley = roll(4, 4);
    if (b == 1) charge = roll(3, 3);
    if (b == 2) charge = roll(2, 2);
    if (d >= 128 && d < 224) {
      setState(a, CHG_VOLLEY);
      return true;
    }
  } else {
    volley--;
  }
  return false;
}

// Past half its hit points a player who keeps away makes it fire or slam unprompted.
bool impatience(ActRecord* a, ActRecord* p) {
  // Beyond 224 px each walking frame adds to the count, from 160 px on only some do by chance, and
  // closer than 64 px it falls again. It outlasts other states, since only a started attack resets
  // it.
  const int b = band(a);
  if (b == 0) return false;
  const int32_t d = PLYdistance3D(a->pos, p->pos);
  int32_t& n = ACTwordRef(a, CHG_IMPATIENCE);
  bool started = false;
  if (d > 224 || (UTLrand(b == 1 ? 5 : 3) == 2 && d >= 160)) {
    n++;
    if (b == 1 ? n > 180 : n >= 120) {
      n = 0;
      setState(a, CHG_VOLLEY);
      // The second setState simply replaces the volley chosen just before.
      if (UTLrand(b == 1 ? 4 : 3) == 1) setState(a, CHG_SLAM);
      started = true;
    }
  }
  if (d < 64 && n > 0) n--;
  return started;
}

void walk(ActRecord* a, ActRecord* p) {
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  int32_t& t = counter(a);
  if (t > 0) t--;
  if (t == 0) {
    // Set before decide(), because t is the state's own counter: an attack that starts must find
    // the 0 from setState. Otherwise the count runs from 24 down, with 19 frames of stepping (24
    // to 6) and 5 of standing.
    t = 24;
    if (decide(a, p)) return;
  }
  if (impatience(a, p)) return;
  const bool stepping = t >= 6;
  a->vel[0] = stepping ? MTHcos(heading(a)) * 2 : 0;
  a->vel[1] = stepping ? MTHsin(heading(a)) * 2 : 0;
}

void swirls(ActRecord* a) {
  SFXplaySE(91);
  for (int i = 0; i < 25; i++) {
    ActRecord* s = EFFswirl();
    if (!s) break;
    // Spaces the ring evenly over a full turn of 65536. The loop stops at the first effect that
    // cannot be made.
    const uint32_t an = uint32_t(i * 65536 / 25);
    s->pos[0] = a->pos[0] + MTHcos(an) * 48;
    s->pos[1] = a->pos[1] + MTHsin(an) * 48 - a->size[1] * PX;
    s->pos[2] = 0;
    ACTwordRef(s, ENM_MODE_TIMER) = 45;
    ACTwordRef(s, 75) = int32_t((i * 0x1000) & 0xFFFF);
    ACTwordRef(s, 76) = int32_t(an);
    ACTwordRef(s, 67) = 2;
  }
}

void charge(ActRecord* a, ActRecord* p) {
  // Winds up on the spot to frame 48, then dashes to frame 80. Late in the windup a Charger at 60
  // percent or more may switch to a volley if the player has left both lanes.
  const int32_t t = ++counter(a);
  if (t == 1) swirls(a);
  if (t <= 48) {
    ACTwordRef(a, ENM_ANIM_BITS) = 6;
    a->vel[0] = a->vel[1] = 0;
    const Gap g = gap(a, p);
    if (ACTwordRef(a, CHG_PERCENT) >= 60 && t >= 40 && std::llabs(g.dx) >= 48 * PX && std::llabs(g.dy) >= 48 * PX &&
        UTLrand(4) <= 2)
      setState(a, CHG_VOLLEY);
    return;
  }
  if (t <= 80) {
    ACTwordRef(a, ENM_ANIM_BITS) = 5;
    // Charge headings count from north, so a quarter is taken off before the cosine: facing 1 is
    // 0x4000, which becomes 0 and runs toward larger x.
    const uint32_t along = (heading(a) - 0x4000) & 0xFFFF;
    // The speed falls evenly from 12 * 31 / 16 = 23.25 px at frame 49 to 0 at frame 80, 372 px in
    // all if nothing slows it.
    a->vel[0] = Fixed16(int64_t(MTHcos(along)) * 12 * (80 - t) / 16);
    a->vel[1] = Fixed16(int64_t(MTHsin(along)) * 12 * (80 - t) / 16);
    if (MAPboxOverlap(a->pos, a->size, p->pos, p->size)) {
      setState(a, CHG_STRIKE);
      return;
    }
  }
  if (t >= 80) setState(a, CHG_WALK);
}

void strike(ActRecord* a, ActRecord* p) {
  static const int32_t AT[4][2] = {{0, -64}, {32, 0}, {0, 64}, {-32, 0}};
  const int32_t t = ++counter(a);
  if (t >= 24) {
    setState(a, CHG_WALK);
    return;
  }
  // Only frames 2 to 8 strike and brake. The dash's speed carries over into this state, and seven
  // dampings by 70 percent leave about 8 percent of it.
  if (t < 2 || t > 8) return;
  const int f = facing(a);
  // p is the Charger itself when there is no player, so it must be kept from striking itself.
  if (p->vulnMask != 0 && p != a) {
    const Fixed16 at[3] = {a->pos[0] + AT[f][0] * PX, a->pos[1] + AT[f][1] * PX, a->pos[2] + 16 * PX};
    const int32_t box[3] = {32, 32, 80};
    if (MAPboxOverlap(at, box, p->pos, p->size) && p->onDamage)
      strikeWith(p, 24 + int32_t(UTLrand(8)), DIRECTION[f] | 0x300);
  }
  damp(a, 70);
  ACTwordRef(a, ENM_ANIM_BITS) = 6;
}

void swipe(ActRecord* a, ActRecord* p) {
  const int32_t t = ++counter(a);
  ACTwordRef(a, ENM_ANIM_BITS) = 2;
  // A frame that strikes returns before the end test, so the walk resumes on the first frame from
  // 32 on that does not hit.
  if (t >= 16 && p != a && probe(a, p, true) && p->onDamage) {
    strikeWith(p, 16 + int32_t(UTLrand(4)), DIRECTION[ENMsideOf(a, p)] | 0x300);
    return;
  }
  if (t >= 32) setState(a, CHG_WALK);
}

void volley(ActRecord* a, ActRecord* p) {
  static const uint32_t BITS[8] = {0x1000000, 0x3000000, 0x2000000, 0x6000000,
                                   0x4000000, 0xC000000, 0x8000000, 0x9000000};
  const int32_t t = ++counter(a);
  ACTwordRef(a, ENM_ANIM_BITS) = 3;
  damp(a, 80);
  // The aim follows the player to frame 48 and is then fixed, so all shots but the first keep one
  // heading.
  if (t <= 48) aim(a, p);
  if (t == 40) SFXplaySE(86);
  const uint32_t h = heading(a);
  // Fires at frames 43, 49 and so on to 109, twelve shots in all.
  if (t >= 40 && t <= 112 && t % 6 == 1)
    if (ActRecord* s = ENMchargerShot(BITS[h >> 13])) {
      s->pos[0] = a->pos[0] + MTHcos(h) * 20;
      s->pos[1] = a->pos[1] + MTHsin(h) * 20;
      s->pos[2] = a->pos[2] + 32 * PX;
      // Turns the shot by up to an eighth of a half turn, 0x1000 or 22.5 degrees, to either side
      // of the heading.
      const uint32_t spread = (h + 2 * UTLrand(0x1000) - 0x1000) & 0xFFFF;
      s->vel[0] = MTHcos(spread) * 8, s->vel[1] = MTHsin(spread) * 8, s->vel[2] = 0;
      ACTwordRef(s, SHOT_GRAVITY) = 0;
    }
  if (t >= 112 && t <= 136) ACTwordRef(a, ENM_ANIM_BITS) = 4;
  if (t == 136) setState(a, CHG_WALK);
}

// A try of the beam's placement: taken where the ground is not above its home height.
bool tryAt(ActRecord* a, Fixed16 x, Fixed16 y, Fixed16 z) {
  const Fixed16 at[3] = {x, y, z};
  // Words 108 to 110 hold the spawn position, so 110 is the home height. A refused try leaves the
  // position untouched.
  if (ACTwordRef(a, 110) < MAPgroundUnder(at, a->size, a)) return false;
  a->pos[0] = x, a->pos[1] = y, a->pos[2] = z;
  return true;
}

void home(ActRecord* a) {
  for (int i = 0; i < 3; i++) a->pos[i] = ACTwordRef(a, 108 + i);
}

void place(ActRecord* a, const ActRecord* p) {
  // Chances in eighths of coming back beside the player: 1, 3 or 5 by band. Otherwise it lands
  // somewhere around its home.
  const int c = band(a) == 0 ? 1 : band(a) == 1 ? 3 : 5;
  if (int(UTLrand(8)) < c) {
    for (int i = 0; i < 50; i++) {
      const uint32_t an = UTLrand(65535);
      if (tryAt(a, p->pos[0] + MTHcos(an) * 48, p->pos[1] + MTHsin(an) * 48, p->pos[2])) return;
      // After each failed try it stands at home again, so fifty failures leave it there. The
      // cleared cooldowns open every attack to its next decision.
      home(a);
      ACTwordRef(a, CHG_CHARGE_CD) = ACTwordRef(a, CHG_VOLLEY_CD) = ACTwordRef(a, CHG_SWIPE_CD) = 0;
    }
    return;
  }
  for (int i = 0; i < 50; i++) {
    const Fixed16 x = ACTwordRef(a, 108) + (int32_t(UTLrand(512)) - 256) * PX;
    const Fixed16 y = ACTwordRef(a, 109) + (int32_t(UTLrand(400)) - 200) * PX;
    if (tryAt(a, x, y, ACTwordRef(a, 110))) return;
    home(a);
  }
}

// The beam out (frames 1-16), hidden (16-48) and in (48-64) of the beam and the slam;
// true at frame 48, where it comes back.
bool beam(ActRecord* a, int32_t t) {
  // Counts on the caller passing each frame once. On the way out the figure fades, narrows to four
  // fifths a frame and stretches to (16 + 8) << 13, three times its height, and it cannot be
  // struck until frame 48.
  if (t <= 16) {
    a->vulnMask = 0;
    a->draw = SPCfuncId<ActDrawFn>(ACTdrawHalf);
    a->blend = (16 - t) * 255 / 16;
    a->attr |= ATTR_SCALED;
    a->scaleX = Fixed16(uint32_t(a->scaleX) * 4 / 5);
    a->scaleY = (t + 8) << 13;
  }
  if (t >= 16 && t <= 48) {
    a->flags &= ~ACT_DRAWN;
    // Restores full scale while hidden, since the narrowing multiplies the old value and the next
    // beam must start from 1.
    a->scaleX = a->scaleY = PX;
  }
  const bool back = t == 48;
  if (back) {
    a->flags |= ACT_DRAWN;
    a->draw = SPCfuncId<ActDrawFn>(ACTdrawHalf);
    a->blend = 255;
    a->vulnMask = VULNERABLE;
  }
  if (t >= 48 && t < 64) {
    a->blend = (t - 48) * 255 / 16;
    // Widens from 0 to full size over sixteen frames: at frame 56 it is 8 << 12, half.
    a->scaleX = (t - 48) << 12;
  }
  if (t == 64) {
    a->scaleX = PX;
    a->attr &= ~ATTR_SCALED;
    a->draw = 0;
  }
  return back;
}

void beamAway(ActRecord* a, ActRecord* p) {
  const int32_t t = ++counter(a);
  if (t <= 16) ACTwordRef(a, ENM_ANIM_BITS) = 6;
  // The move happens in the very frame the figure is drawn again, so the jump is not seen.
  if (beam(a, t)) place(a, p);
  if (t == 64) setState(a, CHG_WALK);
}

void marker(ActRecord* a, int32_t t) {
  ActRecord* m = ACTcreate(EFFexpire, 5);
  if (!m) return;
  ACTwordRef(m, EFF_TIMER) = 1;
  m->flags = a->flags;
  m->attr = a->attr | ATTR_SCALED;
  m->chr = ChrNo(GIMMICK | (108 + UTLrand(8)));
  m->pos[0] = a->pos[0] + (int32_t(UTLrand(256)) - 128) * PX / 16;
  m->pos[1] = a->pos[1] + (int32_t(UTLrand(256)) - 128) * PX / 16;
  m->pos[2] = MAPgroundAt(a->pos);
  // slam() makes a new marker each frame from 64 to 95, and this makes them grow: 64 * 1280 -
  // 65536 = 16384, a quarter, up to about 0.86.
  m->scaleX = m->scaleY = t * 1280 - 65536;
}

void slam(ActRecord* a) {
  ACTwordRef(a, ENM_ANIM_BITS) = counter(a) <= 16 ? 6 : 7;
  // Renewed each frame to cancel the 0xC000 that move() takes off in the air, so no falling speed
  // builds up while it hangs over its home. Once the state ends it drops.
  a->vel[2] = 0xC000;
  damp(a, 90);
  const int32_t t = ++counter(a);
  if (beam(a, t)) {
    a->pos[0] = ACTwordRef(a, 108), a->pos[1] = ACTwordRef(a, 109), a->pos[2] = ACTwordRef(a, 110) + 128 * PX;
  }
  if (t >= 64 && t < 96) marker(a, t);
  if (t == 112) {
    // One random turn for the whole ring, so the gaps between the 19 shots lie differently each
    // time.
    const uint32_t b = UTLrand(65536);
    SFXplaySE(77);
    for (int i = 0; i < 19; i++) {
      ActRecord* s = ENMcasterGroundShot(a->pos);
      if (!s) break;
      const uint32_t an = (uint32_t(i * 65536 / 19) + b) & 0xFFFF;
      s->vel[0] = MTHcos(an) * 10, s->vel[1] = MTHsin(an) * 10, s->vel[2] = 0;
      ACTwordRef(s, CST_AGE) = 1200;
    }
  }
  if (t == 128) setState(a, CHG_WALK);
}

void guard(ActRecord* a) {
  const int32_t t = ++counter(a);
  damp(a, 70);
  ACTwordRef(a, ENM_ANIM_BITS) = 6;
  if (t >= 24) setState(a, CHG_WALK);
}

void states(ActRecord* a, ActRecord* p) {
  switch (ACTwordRef(a, ENM_STATE)) {
    case CHG_WALK: walk(a, p); break;
    case CHG_CHARGE: charge(a, p); break;
    case CHG_STRIKE: strike(a, p); break;
    case CHG_SWIPE: swipe(a, p); break;
    case CHG_VOLLEY: volley(a, p); break;
    case CHG_BEAM: beamAway(a, p); break;
    case CHG_GUARD: guard(a); break;
    case CHG_SLAM: slam(a); break;
  }
}

// The flinch, then the movement with its ground rule. False when its script deleted it.
bool move(ActRecord* a) {
  // Counts toward 0 from either sign, so blows can set 20 or -30 and both run out. Bit 0x10 is
  // written here, after the state, because the states overwrite the animation bits.
  int32_t& f = ACTwordRef(a, CHG_FLINCH);
  if (f > 0) f--;
  if (f < 0) f++;
  if (f)
    ACTwordRef(a, ENM_ANIM_BITS) |= 0x10;
  else
    ACTwordRef(a, ENM_ANIM_BITS) &= ~0x10;
  if (ACTwordRef(a, ENM_ANIM_BITS) & 0x10) damp(a, 80);
  // After a false return the record is gone and must not be touched, so the false is passed up to
  // ENMchargerExec.
  if (!ENMsideMove(a, true, true)) return false;
  Fixed16* knock = reinterpret_cast<Fixed16*>(&ACTwordRef(a, ENM_KNOCK));
  const bool above = a->pos[2] > MAPgroundUnder(a->pos, a->size, a);
  if (above)
    a->vel[2] = std::max(a->vel[2] - 0xC000, -16 * PX);
  else
    a->vel[2] = 0;
  // The push fades faster on the ground: 10 px becomes 6, then 3.6, against 7.5 and 5.6 in the
  // air.
  for (int i = 0; i < 3; i++) knock[i] = Fixed16(int64_t(knock[i]) * (above ? 75 : 60) / 100);
  return true;
}

uint32_t boltPeriod(int32_t t) {
  if (t >= 8 && t <= 59) return 12;
  if (t >= 60 && t <= 89) return 10;
  if (t >= 90 && t <= 119) return 8;
  if (t >= 120 && t <= 159) return 6;
  if (t >= 160 && t <= 179) return 5;
  // With this period the test for a remainder of 1 holds at frame 1 and then not again within the
  // 300 frames, so one bolt opens the death and none rises from 180 on.
  return 999;
}

// Dying: bolts rising, the burst at 210, gone at 300. False once deleted.
bool die(ActRecord* a) {
  const int32_t t = ++ACTwordRef(a, ENM_MODE_TIMER);
  ACTwordRef(a, ENM_ANIM_BITS) = 9;
  if (t <= 1) {
    a->draw = SPCfuncId<ActDrawFn>(ACTdrawAlpha);
    a->scaleX = a->scaleY = PX;
    a->blendColor = 0xFFFFFF;
    a->blend = 255;
  }
  // Two steps a frame from 255 make it fully clear at frame 128, long before the burst.
  a->blend = std::max(a->blend - 2, 0);
  if (uint32_t(t) % boltPeriod(t) == 1)
    if (ActRecord* b = EFFmagicBolt()) {
      b->pos[0] = a->pos[0], b->pos[1] = a->pos[1], b->pos[2] = a->pos[2] + 48 * PX;
      b->vel[0] = (int32_t(UTLrand(16)) - 8) * PX;
      b->vel[1] = (int32_t(UTLrand(16)) - 8) * PX;
      b->vel[2] = (int32_t(UTLrand(6)) + 6) * PX;
      ACTwordRef(b, 67) = 0x8000;
      ACTwordRef(b, 77) = 16 + int32_t(UTLrand(8));
    }
  if (t == 210)
    for (int i = 0; i < 96; i++) {
      ActRecord* q = EFFbounceParticle();
      if (!q) break;
      const uint32_t an = UTLrand(0x10000);
      const int32_t r = int32_t(UTLrand(128));
      q->pos[0] = a->pos[0], q->pos[1] = a->pos[1], q->pos[2] = a->pos[2] + int32_t(UTLrand(32)) * PX;
      q->scaleX = q->scaleY = PX / 2;
      q->vel[0] = MTHcos(an) / 256 * r * 4;
      q->vel[1] = MTHsin(an) / 256 * r * 4;
      q->vel[2] = (int32_t(UTLrand(256)) + 256) * 1024;
      ACTwordRef(q, ENM_MODE_TIMER) = 30 + int32_t(UTLrand(16));
    }
  if (t >= 210) a->flags &= ~ACT_DRAWN;
  if (t < 300) return true;
  // The slot is read before the deletion, and the mask keeps the index within eight counters.
  int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(a, ENM_WORD_SLOT) & 7)];
  if (live > 0) live--;
  ACTdelete(a);
  return false;
}

void afterimage(ActRecord* a) {
  static const uint32_t CEL[4] = {65, 67, 66, 68};
  static const int32_t AT[4][2] = {{0, 0}, {40, 0}, {0, 64}, {-40, 0}};
  const int32_t t = counter(a);
  ActRecord* m = ACTcreate(EFFexpire, 5);
  if (!m) return;
  ACTwordRef(m, EFF_TIMER) = 1;
  const int f = facing(a);
  m->flags = ACT_DRAWN;
  m->attr = a->attr;
  m->scaleX = m->scaleY = PX;
  m->pos[0] = a->pos[0] + AT[f][0] * PX, m->pos[1] = a->pos[1] + AT[f][1] * PX, m->pos[2] = a->pos[2];
  // Keeps the sheet in the upper half and swaps only the cel in the lower.
  m->chr = ChrNo((a->chr & 0xFFFF0000) | CEL[f]);
  m->draw = gmEffectsLevel < 2 ? 0 : SPCfuncId<ActDrawFn>(ACTdrawAdd);
  // Full to frame 7, then 128 at frame 8 down to 16 at frame 15. The caller stops at 16, before
  // this would go below 0.
  m->blend = t <= 7 ? 255 : (16 - t) * 16;
}

// The sheet: rows of 15 cels by facing; the spin and cel 64 seen from every side.
struct Set {
  int pairs;
  uint32_t cel[8], frames[8];
  // An index in words, not pairs: 2 points at the second pair, so such a set plays its first cel
  // once and stays on the other.
  int repeatFrom;  // -1: the whole set again
  bool everySide;
};
constexpr Set SETS[9] = {
    {1, {3}, {8}, -1, false},
    {8, {3, 0, 1, 2, 3, 4, 5, 6}, {6, 6, 6, 6, 6, 6, 6, 6}, -1, false},
    {3, {7, 8, 9}, {16, 4, 12}, -1, false},
    {2, {10, 11}, {12, 16}, 2, false},
    {1, {12}, {12}, -1, false},
    {1, {13}, {8}, -1, false},
    {2, {13, 14}, {4, 16}, 2, false},
    {4, {60, 61, 62, 63}, {4, 4, 4, 4}, -1, true},
    {1, {64}, {4}, -1, true},
};
// The longest set needs 8 pairs and an end mark, 17 words. A longer one needs a larger entry.
constexpr int ENTRY = 20;
using Table = std::array<uint32_t, 9 * 4 * ENTRY>;
constexpr Table makeAnimation() {
  Table t{};
  for (int set = 0; set < 9; set++)
    for (int f = 0; f < 4; f++) {
      // animate() finds its entry by the same formula: set 2 with facing 1 starts at 20 * (1 + 8)
      // = 180.
      uint32_t* e = &t[size_t(ENTRY * (f + 4 * set))];
      const Set& s = SETS[set];
      int w = 0;
      for (int i = 0; i < s.pairs; i++) e[w++] = s.cel[i] + (s.everySide ? 0 : 15u * uint32_t(f)), e[w++] = s.frames[i];
      if (s.repeatFrom >= 0)
        e[w++] = 0xFFFE, e[w++] = uint32_t(s.repeatFrom);
      else
        e[w++] = 0xFFFF;
    }
  return t;
}
constexpr Table ANIMATION = makeAnimation();

void animate(ActRecord* a) {
  const int32_t bits = ACTwordRef(a, ENM_ANIM_BITS) & 15;
  // Dying sets 9, which falls back to set 0 here like any value outside 1 to 8.
  const int32_t set = bits >= 1 && bits <= 8 ? bits : 0;
  ACTwordRef(a, ENM_ANIM_SET) = set;
  // Only a change of set writes animCtl. A turn within a set just moves to another facing's entry.
  if (set != ACTwordRef(a, ENM_ANIM_SET + 1)) a->animCtl = 1;
  ACTanimate(a, ANIMATION.data() + ENTRY * (facing(a) + 4 * set), ENTRY);
  ACTwordRef(a, ENM_ANIM_SET + 1) = set;
}

void epilogue(ActRecord* a) {
  // No shadow during the beam, which would betray the hidden Charger's place; the slam keeps its
  // shadow.
  if (!(ACTwordRef(a, ENM_MODE) == CHG_ACTIVE && ACTwordRef(a, ENM_STATE) == CHG_BEAM))
    if (ActRecord* s = EFFshadow(0)) {
      s->parent = ACTaddr(a);
      s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
    }
  MAPdebugPos(a);
  a->contact = 0;
}

// Steps 10 to 17 of a frame; false once the Charger is gone.
bool run(ActRecord* a, ActRecord* p, bool held) {
  // A held Charger skips all but the afterimage, the animation and the shake. Otherwise the script
  // goes first, as it may change the mode or delete the actor, and the state sets the speed before
  // move() uses it.
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (!held) {
    if (!ENMrunScript(a)) return false;
    if (mode >= 0 && mode <= 2) {
      const uint32_t taken = uint32_t(ACTwordRef(a, CHG_TAKEN)), sum = taken + ENMhp(a);
      // Taken against taken plus what is left, so no maximum is needed: 60 taken with 40 left
      // gives 60.
      ACTwordRef(a, CHG_PERCENT) = sum ? int32_t(100 * taken / sum) : 100;
      UTLprintHex4(a->scrX >> 16, (a->scrY >> 16) + 10, taken);
      if (mode == CHG_ACTIVE) {
        if (ACTwordRef(a, CHG_STAGGER) > 0) ACTwordRef(a, CHG_STAGGER)--;
        states(a, p);
      }
      if (mode == CHG_HOLDING) {
        ACTwordRef(a, ENM_ANIM_BITS) = 6;
        if (++ACTwordRef(a, ENM_MODE_TIMER) == 150)
          if (ActRecord* s = EFFsparkle()) s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] + PX, s->pos[2] = a->pos[2] + 16 * PX;
      }
      if (!move(a)) return false;
    }
    if (mode == CHG_DYING && !die(a)) return false;
    if (mode != CHG_DYING && p != a) {
      // In a charge or strike the touch pushes along the run, otherwise toward the side on which
      // the player stands.
      const bool along = mode == CHG_ACTIVE && (ACTwordRef(a, ENM_STATE) == CHG_CHARGE || ACTwordRef(a, ENM_STATE) == CHG_STRIKE);
      ENMsideBlow(a, p, along ? facing(a) : ENMsideOf(a, p), true, 3);
    }
  }
  if (mode == CHG_ACTIVE && ACTwordRef(a, ENM_STATE) == CHG_STRIKE && counter(a) < 16) afterimage(a);
  animate(a);
  ENMshakeDecay(a);
  return true;
}

// The damage handler's guard: it turns to face the attacker for 24 frames.
void guardAgainst(ActRecord* a, uint32_t nibble) {
  setState(a, CHG_GUARD);
  a->hitInfo = 2;
  a->result = 0;
  // Turns the blow's direction bits into a quarter and the heading to its opposite: nibble 2 gives
  // index 1 and heading 0xC000, facing 3, against the blow.
  const int index = nibble == 15 ? 0 : nibble >= 8 ? 3 : nibble >= 4 ? 2 : nibble >= 2 ? 1 : 0;
  ACTwordRef(a, CHG_HEADING) = int32_t(uint32_t((index - 2) * 0x4000) & 0xFFFF);
}

}  // namespace

ActRecord* ENMchargerSpawn(const Fixed16* pos, int argument) {
  const EnmSpawnSettings s = {ENMchargerExec, 4, {23, 23, 80}, VULNERABLE, ENMchargerHit, 0, CHG_ACTIVE, true};
  ActRecord* a = ENMcreate(s, pos, argument);
  if (!a) return nullptr;
  a->scaleX = a->scaleY = PX;
  // The home that the beam and the slam return to.
  for (int i = 0; i < 3; i++) ACTwordRef(a, 108 + i) = pos[i];
  ACTwordRef(a, ENM_STATE) = CHG_WALK;
  for (int w : {ENM_MODE_TIMER, CHG_CHARGE_CD, CHG_VOLLEY_CD, CHG_SWIPE_CD, CHG_STAGGER}) ACTwordRef(a, w) = 0;
  return a;
}

void ENMchargerExec(ActRecord* a) {
  ActRecord* player = PLYfind();
  // With no player the Charger stands in for it, so p is never null; the blows test p against a
  // instead.
  ActRecord* p = player ? player : a;
  ENMdebugMode(a, false);
  ENMhitEdges(a);
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  if (gsqGame.vars[GV_ENM_FLAGS] & GV_ENM_HOLD_BIT)
    mode = CHG_HOLDING;
  else if (mode == CHG_HOLDING)
    mode = CHG_ACTIVE, ACTwordRef(a, ENM_MODE_TIMER) = 0;
  // Comes after the hold so that death wins over it in every frame.
  if (ENMhp(a) == 0) mode = CHG_DYING;
  if (!ACTisFrozen(a)) {
    ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 701) & 0xFFFF;
    // A hold of n skips n - 1 frames: from 3, two are held and the third acts.
    const bool held = ACTwordRef(a, ENM_HOLD) > 0 && --ACTwordRef(a, ENM_HOLD) != 0;
    if (!run(a, p, held)) return;
  }
  epilogue(a);
}

void ENMchargerHit(ActRecord* a) {
  // Further blows on a dying Charger must not reward the player twice.
  if (ENMhp(a) == 0) return;
  const uint32_t b = uint32_t(a->result), x = a->hitInfo;
  const int32_t p = a->power, def = ENMdefence(a);
  int32_t dx, dy;
  ENMdirection(b >> 24, &dx, &dy);
  Fixed16* knock = reinterpret_cast<Fixed16*>(&ACTwordRef(a, ENM_KNOCK));
  const bool walking = ACTwordRef(a, ENM_MODE) == CHG_ACTIVE && ACTwordRef(a, ENM_STATE) == CHG_WALK;
  int32_t damage;
  if (b & (0x300 | 0xC00)) {
    const int32_t s = ENMknockSpeed(x, false);
    if (b & (0x300 | 0x80)) ACTwordRef(a, CHG_FLINCH) = 20, knock[0] = dx * (s << 16) / 2, knock[1] = dy * (s << 16) / 2;
    if (b & 0x800) ACTwordRef(a, CHG_FLINCH) = 20, knock[0] = dx * 8 * PX, knock[1] = dy * 8 * PX;
    // Bit 4 of the hit information lets the power through without weighing it against the defence.
    // Either way a result of 18 or more is cut to 18 plus a small roll, before the bonuses below.
    damage = (x & 4) ? p : ENMweigh(p, def, 4);
    if (damage >= 18) damage = 18 + int32_t(UTLrand(3));
  } else {
    damage = int32_t(x);
  }
  // A pure push: it uses the power as speed and returns before damage and gauge.
  if (b & 0x100000) {
    ACTwordRef(a, CHG_FLINCH) = 20;
    a->vel[2] = 4 * PX;
    a->hitInfo = 16;
    knock[0] = dx * (p << 16), knock[1] = dy * (p << 16);
    return;
  }
  if (b & 0x80) {
    if (walking) {
      guardAgainst(a, (b >> 24) & 15);
      return;
    }
    const int32_t s = ENMknockSpeed(x, false);
    ACTwordRef(a, CHG_FLINCH) = 20, knock[0] = dx * (s << 16) / 2, knock[1] = dy * (s << 16) / 2;
    // Half as much again plus a roll: 10 becomes 15 and up to about 10 more. The roll takes an
    // unsigned bound, hence the max.
    damage = damage * 3 / 2 + int32_t(UTLrand(uint32_t(std::max(damage, 0))));
  }
  // The tests from here on replace the damage rather than add to it, so when several bits are set
  // the last one counts.
  if (b & 0xF0000) damage = p / 2, a->vel[2] = 2 * PX, ACTwordRef(a, CHG_FLINCH) = 20;
  if (b & 0xF000) damage = p / 2, a->vel[2] = 0, ACTwordRef(a, CHG_FLINCH) = -30;
  if (b & 0x10) damage = p, a->vel[2] = 0, ACTwordRef(a, CHG_FLINCH) = -30;
  if (b & 0x40) {
    if (walking) {
      guardAgainst(a, (b >> 24) & 15);
      return;
    }
    a->vel[2] = 8 * PX, ACTwordRef(a, CHG_FLINCH) = -30;
    // Power 20 against defence 10 gives 20 + 5 = 25.
    damage = p >= def ? p + (p - def) / 2 : 1;
  }
  ENMshakeByBlow(a, b);
  if (damage < 1) damage = 1;
  ACTwordRef(a, CHG_TAKEN) += damage;
  uint32_t outcome = 0;
  // A blow equal to the remaining hit points kills.
  if (ENMhp(a) > damage) {
    ENMsetHp(a, uint16_t(ENMhp(a) - damage));
  } else {
    ENMsetHp(a, 0);
    PLYkillReward(a);
    outcome = 1;
  }
  int32_t& gauge = ACTwordRef(a, CHG_STAGGER);
  // Each blow adds 40 and run() takes off 1 per active frame. Blows 10 frames apart reach 40, 70,
  // 100 and 130, so the fourth makes it beam away.
  gauge += 40;
  if (gauge >= 120) {
    const int32_t st = ACTwordRef(a, ENM_STATE);
    // Beam and slam are not in this list, so a blow does not restart the fade halfway. In other
    // states the gauge is halved and the beam comes later.
    if (ACTwordRef(a, ENM_MODE) == CHG_ACTIVE && (st == CHG_WALK || st == CHG_CHARGE || st == CHG_VOLLEY))
      gauge = 0, setState(a, CHG_BEAM);
    else
      gauge /= 2;
  }
  ENMdigitsAt(a, damage);
  a->result = 0;
  // Tells the attacker the outcome: 1 for a kill, 0 for a plain hit, besides the 2 of a guard and
  // the 16 of a push.
  a->hitInfo = outcome;
}

// ---- the shot -------------------------------------------------------------------------

// The Spinner's spray shot, its direction word holding the volley's attack bits.
ActRecord* ENMchargerShot(uint32_t bits) { return ENMspinnerSpray(bits); }
