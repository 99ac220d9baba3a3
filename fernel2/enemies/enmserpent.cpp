/*
 * Drives a serpent made of a head actor and nine followers, eight segments and a tail. While it
 * swims or races, the head pushes its position into a history block and each follower takes an
 * older entry, so the body retraces the head's path. Blows on the head build up pain until it
 * collapses; as it lies there, hits on the tail lower the head's hit points, and the last one
 * starts the death of the whole body. Followers read the head's mode, state and timers, so links
 * and history must be set before they run. A portal with its glows, shards and swirls covers the
 * arrival.
 */
#include "fernel2/enemies/enmserpent.h"

#include <algorithm>
#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmstat.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int PIECES = 9, TAIL_K = 8;
constexpr int HP_COPY = 173, SHADOW_ANY_HEIGHT = 167;
constexpr int FRAMES = ENM_MODE_TIMER, LIFE = ENM_MODE_TIMER, FADING = 133, AGE = 134;

// The histories in use, by their head, so that each is freed once: with its head's
// death, by the first piece to find its head gone, or at the next spawn.
struct Held {
  // A block of 0 marks a free slot. The serial is kept beside the address because another actor
  // may later occupy the same record.
  uint32_t block, head, serial;
};
constexpr int HELD = 32;
Held gHeld[HELD];

bool headLive(const Held& h) {
  auto* a = static_cast<ActRecord*>(ACTrecord(h.head));
  return a && ACTisLive(a) && ACTserial(a) == h.serial;
}
// Clearing the slot along with the unmapping is what keeps a second call from freeing the block
// again.
void release(Held& h) {
  SPCunmap(h.block);
  h = {};
}
void releaseGone() {
  for (Held& h : gHeld)
    if (h.block && !headLive(h)) release(h);
}
// May be called twice for one head: the first call zeroes its history word, and a zero word
// matches no slot in use.
void releaseOf(ActRecord* head) {
  for (Held& h : gHeld)
    if (h.block && h.block == uint32_t(ACTwordRef(head, SRP_HISTORY))) release(h);
  ACTwordRef(head, SRP_HISTORY) = 0;
}

// Splits the circle into eight sectors of 0x2000, with 0x1000 of the offset centring each on its
// direction. Heading 0xC000 gives 0x11000 >> 13 = 8, masked to cel 0; heading 0 gives cel 2.
uint32_t cel(uint32_t heading) { return ((heading + 0x5000) >> 13) & 7; }
// The upper half of chr is the surface and the lower half the cel, so a cel can change without
// disturbing the surface.
uint32_t surface(const ActRecord* a) { return a->chr & 0xFFFF0000; }
void hide(ActRecord* a) { a->flags &= ~ACT_DRAWN; }
void show(ActRecord* a) { a->flags |= ACT_DRAWN; }

void shadow(ActRecord* a) {
  if (ActRecord* s = EFFshadow(0)) {
    s->parent = ACTaddr(a);
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
    ACTwordRef(s, SHADOW_ANY_HEIGHT) = 1;
  }
  // Contact is cleared here at the end of an actor's frame, after the code that may want it has
  // run; paths that skip the shadow must clear it themselves.
  a->contact = 0;
}

void debugModes(const ActRecord* a) {
  const int32_t sx = a->scrX >> 16, sy = a->scrY >> 16;
  UTLprintHex2(sx, sy - 60, uint32_t(ACTwordRef(a, ENM_MODE)));
  UTLprintHex2(sx, sy - 50, uint32_t(ACTwordRef(a, ENM_STATE)));
}

void sparks(const Fixed16* at) {
  for (int i = 0; i < 4; i++) {
    ActRecord* s = EFFfallingSpark();
    if (!s) break;
    s->pos[0] = at[0], s->pos[1] = at[1], s->pos[2] = at[2];
    s->vel[0] = (int32_t(UTLrand(255)) - 128) * 2048;
    s->vel[1] = (int32_t(UTLrand(255)) - 128) * 2048;
    // The upward speed is biased: a draw of 0 still gives 64 * 4096, or 4.0 units a frame, while a
    // draw of 128 gives 12.0 and no sideways speed.
    s->vel[2] = (int32_t(UTLrand(255)) + 64) * 4096;
  }
}

void embers(const ActRecord* a, int n) {
  for (int i = 0; i < n; i++) {
    ActRecord* e = EFFemberDrop(a->pos);
    if (!e) break;
    e->vel[0] = (int32_t(UTLrand(256)) - 128) * 1536;
    e->vel[1] = (int32_t(UTLrand(256)) - 128) * 1536;
    e->vel[2] = int32_t(UTLrand(256)) * 6144 + 2 * PX;
    ACTwordRef(e, ENM_ANIM_BITS) = 0;
  }
}

// ---- the head ------------------------------------------------------------------------

int32_t percent(const ActRecord* head) {
  const ActRecord* tail = ENMfollowed(const_cast<ActRecord*>(head), SRP_TAIL);
  // The tail keeps the damage total and the head keeps the remaining hit points, so 50 taken with
  // 150 left is 25 percent. An empty sum counts as 100, which avoids dividing by zero.
  const uint32_t taken = tail ? uint32_t(ACTwordRef(tail, SRP_TAKEN)) : 0, sum = taken + ENMhp(head);
  return sum ? int32_t(100 * taken / sum) : 100;
}

// The waves of one frame of swimming or racing: the history moves up by one, the
// heading weaves and the speed follows its wave.
void swimWaves(ActRecord* h, bool racing) {
  // Restarts the count of frames on the ground, so that the thuds in lie() sound again after the
  // next collapse.
  ACTwordRef(h, SRP_GROUNDED) = -1;
  const uint32_t block = uint32_t(ACTwordRef(h, SRP_HISTORY));
  if (auto* e = block ? reinterpret_cast<Fixed16*>(SPCptr(block, SRP_HISTORY_BYTES)) : nullptr) {
    // Entry 0 is the newest and the oldest drops off the end. The ranges overlap, hence memmove.
    // Nothing is pushed while collapsing or lying, so the body stays where it was along the path.
    std::memmove(e + 3, e, size_t(3 * 4 * (SRP_ENTRIES - 1)));
    for (int i = 0; i < 3; i++) e[i] = h->pos[i];
  }
  uint32_t& heading = reinterpret_cast<uint32_t&>(ACTwordRef(h, SRP_HEADING));
  ACTwordRef(h, SRP_WEAVE) = (ACTwordRef(h, SRP_WEAVE) + 80) & 0xFFFF;
  ACTwordRef(h, SRP_LIFT) = (ACTwordRef(h, SRP_LIFT) + 272) & 0xFFFF;
  // A boost holds a swimming head on a straight course. A negative sine wraps as unsigned and the
  // mask brings it back: 0x0010 less 0x20 becomes 0xFFF0.
  if (racing || ACTwordRef(h, SRP_BOOST) == 0)
    heading = (heading + uint32_t(int64_t(MTHsin(uint32_t(ACTwordRef(h, SRP_WEAVE)))) * 64 / 65536)) & 0xFFFF;
  const uint32_t phase = uint32_t(ACTwordRef(h, SRP_SPEED) = (ACTwordRef(h, SRP_SPEED) + 0x200) & 0xFFFF);
  // Folds the phase back over its second half, so the sine is taken over half a turn at most and
  // the speed wave only adds to its base. The phase gains 0x200 a frame and repeats every 128
  // frames.
  const uint32_t f = phase >= 0x8000 ? 0xFFFF - phase : phase;
  const int32_t w = MTHsin(f) / 512 + (racing ? 128 : 96);
  h->vel[0] = MTHcos(heading) / 256 * w;
  h->vel[1] = MTHsin(heading) / 256 * w;
  if (racing) {
    h->vel[0] *= 6, h->vel[1] *= 6;
    h->vel[2] += 64;
    return;
  }
  const int32_t p = ACTwordRef(h, SRP_PERCENT);
  // The swimmer speeds up with the damage taken. Without boost, s * 4 / 128 multiplies the speed
  // by 4 up to 50 percent, by 5 up to 80 and by 6 above that, the factor racing uses throughout.
  const int32_t s = (p <= 50 ? 128 : p <= 80 ? 160 : 192) + ACTwordRef(h, SRP_BOOST);
  h->vel[0] = int32_t(int64_t(s) * h->vel[0] * 4 / 128);
  h->vel[1] = int32_t(int64_t(s) * h->vel[1] * 4 / 128);
  h->vel[2] = MTHcos(uint32_t(ACTwordRef(h, SRP_LIFT))) / 2;
}

// Each axis alone, only above the ground there; a refused x or y move turns it (once
// a frame while swimming, for every refused axis while racing).
void swimMove(ActRecord* h, bool racing) {
  bool turned = false;
  auto turn = [&] {
    if (turned && !racing) return;
    turned = true;
    // Adds 0x6000 plus a random part of up to 0x4000, a range centred on the half turn 0x8000. The
    // velocity follows only when the next frame's waves are computed.
    ACTwordRef(h, SRP_HEADING) = int32_t((uint32_t(ACTwordRef(h, SRP_HEADING)) + 0x6000 + UTLrand(0x4000)) & 0xFFFF);
    ACTwordRef(h, SRP_BOOST) = 0;
  };
  for (int axis = 0; axis < 2; axis++) {
    Fixed16 at[3] = {h->pos[0], h->pos[1], h->pos[2]};
    at[axis] += h->vel[axis];
    // The y test starts from the x already accepted, so a head blocked on one axis can still slide
    // along the other.
    if (MAPgroundUnder(at, h->size, h) < h->pos[2])
      h->pos[axis] = at[axis];
    else
      turn();
  }
  const Fixed16 z = h->pos[2] + h->vel[2];
  if (MAPgroundUnder(h->pos, h->size, h) < z)
    h->pos[2] = z;
  else if (racing)
    turn();
}

// The gauge set by hits drains by one a frame, and pain gains 8 a frame while any is left, then
// loses 1. From zero, 80 frames with a filled gauge reach 640 and the collapse. The squeeze
// relaxes only once the timer, set to 90 by a hit, has run out.
void pain(ActRecord* h) {
  int32_t &timer = ACTwordRef(h, SRP_PAIN_TIMER), &gauge = ACTwordRef(h, SRP_GAUGE), &level = ACTwordRef(h, SRP_PAIN);
  if (timer > 0) timer--;
  if (gauge > 0) gauge--;
  if (gauge > 0)
    level = std::min(level + 8, 1024);
  else if (level > 0)
    level--;
  if (ACTwordRef(h, SRP_SQUEEZE) > 0 && timer == 0) ACTwordRef(h, SRP_SQUEEZE)--;
  // The timer and gauge take on other meanings in the next states, where they count up from zero,
  // so they must be cleared here.
  if (level >= 640) ACTwordRef(h, ENM_STATE) = SRP_COLLAPSING, timer = gauge = level = 0;
}

void lie(ActRecord* h) {
  const Fixed16 g = MAPgroundUnder(h->pos, h->size, h);
  // Here the speed counts downward and is subtracted, unlike in swimMove(). It gains half a unit a
  // frame, so even a head at rest dips below the ground, is put back and adds to the grounded
  // count each frame.
  h->vel[2] += 0x8000;
  h->pos[2] -= h->vel[2];
  if (h->pos[2] < g) {
    if (ACTwordRef(h, SRP_GROUNDED) == 30 || ACTwordRef(h, SRP_GROUNDED) == 45) SFXplaySE(66);
    h->vel[2] = 0;
    h->pos[2] = g;
    ACTwordRef(h, SRP_GROUNDED)++;
  }
  int32_t& fall = ACTwordRef(h, SRP_GAUGE);
  // While lying, the gauge word is the fall speed of the body. The history entries themselves are
  // lowered, and the followers sink because they read them; the floor is the ground under the
  // head, not under each entry.
  fall += 0x8000;
  for (int e = 0; e < SRP_ENTRIES; e++)
    if (Fixed16* at = ENMserpentEntry(h, e)) at[2] = std::max(at[2] - fall, g);
  if (++ACTwordRef(h, SRP_PAIN_TIMER) == 300) {
    ACTwordRef(h, ENM_STATE) = SRP_RACING;
    ACTwordRef(h, SRP_PAIN) = 0;
    ACTwordRef(h, SRP_LIFT) = 0;
    // For racing, the gauge becomes the race's length of 300 frames and the pain timer the 90
    // frames in which the squeeze may grow.
    ACTwordRef(h, SRP_GAUGE) = 300;
    ACTwordRef(h, SRP_PAIN_TIMER) = 90;
  }
}

void race(ActRecord* h) {
  swimWaves(h, true);
  swimMove(h, true);
  int32_t &grow = ACTwordRef(h, SRP_PAIN_TIMER), &q = ACTwordRef(h, SRP_SQUEEZE);
  if (grow > 0) {
    grow--;
    // The squeeze stops at 121 or 122, depending on whether it began odd or even, then shrinks by
    // one a frame once the 90 frames are over.
    if (q <= 120) q += 2;
  } else if (q > 0) {
    q--;
  }
  if (--ACTwordRef(h, SRP_GAUGE) <= 0) ACTwordRef(h, ENM_STATE) = SRP_SWIMMING;
}

void states(ActRecord* h) {
  switch (ACTwordRef(h, ENM_STATE)) {
    case SRP_SWIMMING:
      swimWaves(h, false);
      swimMove(h, false);
      UTLprintHex8(256, 80, uint32_t(ACTwordRef(h, SRP_BOOST)));
      pain(h);
      break;
    case SRP_COLLAPSING:
      h->vel[0] = h->vel[1] = h->vel[2] = 0;
      if (++ACTwordRef(h, SRP_PAIN_TIMER) == 60) {
        ACTwordRef(h, ENM_STATE) = SRP_LYING;
        ACTwordRef(h, SRP_PAIN_TIMER) = 0;
        ACTwordRef(h, SRP_GAUGE) = 0;
        h->vel[2] = 0;
      }
      break;
    case SRP_LYING: lie(h); break;
    case SRP_RACING: race(h); break;
  }
}

void active(ActRecord* h, ActRecord* target) {
  ACTwordRef(h, SRP_PERCENT) = percent(h);
  states(h);
  UTLprintHex4(320, 0, uint32_t(ACTwordRef(h, SRP_PAIN_TIMER)));
  UTLprintHex4(320, 10, uint32_t(ACTwordRef(h, SRP_GAUGE)));
  UTLprintHex4(320, 20, uint32_t(ACTwordRef(h, SRP_PAIN)));
  UTLprintHex8(368, 0, uint32_t(ACTwordRef(h, SRP_SPEED)));
  UTLprintHex8(368, 10, uint32_t(ACTwordRef(h, SRP_SQUEEZE)));
  UTLprintHex8(368, 20, uint32_t(ACTwordRef(h, SRP_HIT_TIMER)));
  ENMflinchStep(h);
  // Without a player the caller passes the head itself as target, and no blow is tried.
  if (target != h) ENMsideBlow(h, target, ENMsideOf(h, target), ACTwordRef(h, SRP_HIT_TIMER) != 0, 4);
}

void emerge(ActRecord* h) {
  int32_t& t = ACTwordRef(h, FRAMES);
  if (t == 0) {
    const Fixed16 at[3] = {h->pos[0], h->pos[1] + 16 * PX, 0};
    if (ActRecord* p = ENMserpentPortal(at)) p->chr = ChrNo(surface(h) | 48);
    hide(h);
    ACTwordRef(h, SRP_HEADING) = 0xC000;
    ACTwordRef(h, SRP_GROUNDED) = 0;
  }
  if (t == 124) {
    // The same word times the death later, so it is handed on at zero. The followers stay hidden
    // until the mode leaves SRP_EMERGING.
    t = 0;
    show(h);
    ACTwordRef(h, ENM_MODE) = SRP_ACTIVE;
  } else {
    t++;
  }
}

// The head's end: its burst, reward and history at frame 60, gone at 90. False once
// deleted.
bool die(ActRecord* h) {
  const int32_t t = ++ACTwordRef(h, FRAMES);
  if (t == 60) {
    const Fixed16 at[3] = {h->pos[0] - h->vel[0], h->pos[1] - h->vel[1], h->pos[2] + 8 * PX};
    sparks(at);
    EFFsmokeRing(h->pos, 15);
    // By now the segments have burst, the last at frame 44, and a dying tail no longer reads the
    // history, so the block can go before the head does.
    releaseOf(h);
    int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + (ACTwordRef(h, ENM_WORD_SLOT) & 7)];
    if (live > 0) live--;
    PLYkillReward(h);
  }
  if (t > 60) {
    // From here to frame 90 the head remains as an unseen record without size, still there for the
    // tail, which ends at frame 80.
    h->size[0] = h->size[1] = h->size[2] = 0;
    hide(h);
  }
  if (t == 90) {
    releaseOf(h);
    ACTdelete(h);
    return false;
  }
  return true;
}

// ---- the pieces ----------------------------------------------------------------------

ActRecord* piece(int k, ActExecFn exec, ActDamageFn onDamage, uint32_t vulnerable) {
  ActRecord* a = ACTcreate(exec, 3);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4070032;
  a->scaleX = a->scaleY = PX;
  a->kind = 0x20000;
  a->size[0] = a->size[1] = 24, a->size[2] = 48;
  a->vulnMask = vulnerable;
  a->onDamage = SPCfuncId(onDamage);
  ACTwordRef(a, SRP_INDEX) = k;
  // Each piece starts an eighth of a turn after the one before it, so the wobble runs along the
  // body as a wave.
  ACTwordRef(a, SRP_WOBBLE) = k * 0x2000;
  return a;
}

void wobble(ActRecord* a) {
  const uint32_t w = uint32_t(ACTwordRef(a, SRP_WOBBLE)) & 0xFFFF;
  a->shake[0] = MTHcos(w) * 4;
  a->shake[1] = MTHsin(w) * 4;
  ACTwordRef(a, SRP_WOBBLE) = int32_t((w + 0x300) & 0xFFFF);
}

// The facing turns after the entry four frames newer than its own.
void turnFacing(ActRecord* a, const ActRecord* head, int e, bool tail) {
  const Fixed16* ahead = ENMserpentEntry(head, std::max(e - 4, 0));
  if (!ahead) return;
  const uint32_t b = uint32_t(MTHbearing(ahead[0] - a->pos[0], ahead[1] - a->pos[1])) & 0xFFFF;
  const uint32_t d = (b - uint32_t(ACTwordRef(a, SRP_FACING))) & 0xFFFF;
  const int16_t step = int16_t(d >= 0x8000 ? d - 0x8000 : (0x10000 - d) & 0xFFFF);
  // The tail takes a quarter of the step each frame and a segment an eighth, so the tail swings
  // round faster.
  ACTwordRef(a, SRP_FACING) = int16_t(ACTwordRef(a, SRP_FACING) + step / (tail ? 4 : 8));
}

// The tail's end at frame 80 of its dying. False once deleted.
bool tailDies(ActRecord* a) {
  if (++ACTwordRef(a, FRAMES) != 80) return true;
  ENMsmokePuffs(a);
  embers(a, 6);
  ACTdelete(a);
  return false;
}

// A segment's look by the head's state; false once it has burst.
bool segmentActs(ActRecord* a, const ActRecord* head, int k, uint32_t* c) {
  switch (ACTwordRef(head, ENM_STATE)) {
    case SRP_SWIMMING:
      // The pain colour creeps down the body: the first segment changes at 241 and the fifth at
      // 605. Later ones change in the collapse, which comes at 640 and colours every segment.
      if (ACTwordRef(head, SRP_PAIN) >= 91 * k + 241) *c += 32;
      wobble(a);
      break;
    case SRP_COLLAPSING:
      *c += 32;
      // The embers run from head to tail, at frame 6 for the first segment and 48 for the eighth,
      // within the 60 frames of the collapse.
      if (ACTwordRef(head, SRP_PAIN_TIMER) == 6 * (k + 1)) embers(a, 4);
      break;
    case SRP_LYING:
      // The colour clears from the back: the eighth segment at frame 247, the first at 296,
      // shortly before the race begins at 300.
      if (ACTwordRef(head, SRP_PAIN_TIMER) < 296 - 7 * k) *c += 32;
      break;
    case SRP_DEATH:
      // Bursts run from the back towards the head: the eighth segment at frame 2 of the head's
      // death, the first at 44.
      if (ACTwordRef(head, FRAMES) == 44 - 6 * k) {
        sparks(a->pos);
        SFXplaySE(32);
        ACTdelete(a);
        return false;
      }
      break;
  }
  return true;
}

// After PIECE_GONE the actor is deleted and its record must not be touched again.
enum PieceStep { PIECE_SHOWN, PIECE_HIDDEN, PIECE_GONE };

// The frame of a segment or the tail.
PieceStep pieceFrame(ActRecord* a, ActRecord* head, ActRecord* target) {
  const int k = ACTwordRef(a, SRP_INDEX) & 15;
  const bool tail = k == TAIL_K;
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 290) & 0xFFFF;
  if (!ENMrunScript(a)) return PIECE_GONE;
  if (ACTwordRef(head, ENM_MODE) == SRP_EMERGING) {
    hide(a);
    return PIECE_HIDDEN;
  }
  show(a);
  const int e = ENMserpentEntryOf(k, ACTwordRef(head, SRP_SQUEEZE));
  // Segments learn of the death from the head and stop following the history. The tail is left out
  // because the killing hit sets its mode directly.
  if (mode == SRP_ACTIVE && !tail && ACTwordRef(head, ENM_MODE) == SRP_DYING) mode = SRP_DYING;
  if (mode == SRP_ACTIVE) {
    if (const Fixed16* at = ENMserpentEntry(head, e))
      for (int i = 0; i < 3; i++) a->pos[i] = at[i];
    if (target != a) ENMsideBlow(a, target, ENMsideOf(a, target), true, 4);
    if (tail) wobble(a);
  }
  if (mode == SRP_EMERGING) ACTwordRef(a, ENM_ANIM_BITS) = 0;
  if (tail && mode == SRP_DYING && !tailDies(a)) return PIECE_GONE;
  if (!ENMrunScript(a)) return PIECE_GONE;
  if (tail) MAPpushOut(a->pos, a->size, a);
  if (!(tail && mode == SRP_DYING)) turnFacing(a, head, e, tail);
  // Cels 0 to 7 belong to the head, 8 to 15 to the segments and 16 to 23 to the tail, with 24 to
  // 31 for the tail of a lying serpent. Pain adds 32 to a head or segment cel.
  uint32_t c = cel(uint32_t(ACTwordRef(a, SRP_FACING))) + (tail ? 16 : 8);
  if (tail && ACTwordRef(head, ENM_STATE) == SRP_LYING) c += 8;
  if (!tail && !segmentActs(a, head, k, &c)) return PIECE_GONE;
  a->chr = ChrNo(surface(a) | c);
  return PIECE_SHOWN;
}

void pieceExec(ActRecord* a) {
  ActRecord* head = ENMfollowed(a, SRP_HEAD);
  if (!head) {
    // Its head went another way than its death: the body and the history go with it.
    releaseGone();
    ACTdelete(a);
    return;
  }
  // The surface is copied from the head every frame, so the followers keep to whatever surface the
  // head has.
  a->chr = ChrNo(surface(head) | (a->chr & 0xFFFF));
  ActRecord* player = PLYfind();
  debugModes(a);
  ENMhitEdges(a);
  ENMholdMode(a, SRP_EMERGING);
  if (!ACTisFrozen(a)) switch (pieceFrame(a, head, player ? player : a)) {
      case PIECE_GONE: return;
      case PIECE_HIDDEN: a->contact = 0; return;
      case PIECE_SHOWN: break;
    }
  shadow(a);
}

}  // namespace

// An entry is three Fixed16 values, 12 bytes. The result is null for an index out of range or once
// the history has been released, so callers must test it.
Fixed16* ENMserpentEntry(const ActRecord* head, int e) {
  const uint32_t block = uint32_t(ACTwordRef(head, SRP_HISTORY));
  if (!block || e < 0 || e >= SRP_ENTRIES) return nullptr;
  return reinterpret_cast<Fixed16*>(SPCptr(block + uint32_t(12 * e), 12));
}

// Turns a piece's index into its delay in the history. Unsqueezed, pieces sit 12 entries apart,
// from 12 for the first segment to 108 for the tail. With q = 30, t is 20: piece 2 moves from 36
// to 16, while piece 1 takes the closer spacing and lands on 15.
int ENMserpentEntryOf(int k, int32_t q) {
  const int32_t t = q * 2 / 3;
  if (q == 0) return 12 * (k + 1);
  if (t < 12 * k) return 12 * (k + 1) - t;
  return 3 * (k + 4);
}

int ENMserpentHistories() {
  int n = 0;
  for (const Held& h : gHeld) n += h.block != 0;
  return n;
}

ActRecord* ENMserpentSpawn(const Fixed16* pos, int) {
  // Frees the slots of vanished heads first, so that they don't count against this spawn.
  releaseGone();
  const Fixed16 at[3] = {pos[0] + 16 * PX, pos[1], pos[2]};
  const EnmSpawnSettings s = {ENMserpentExec, 3, {23, 23, 64}, 0x000FFFD0, ENMserpentHit, 0, SRP_EMERGING, false};
  ActRecord* h = ENMcreate(s, at, 0);
  if (!h) return nullptr;
  h->attr = 0x4070032;
  h->blend = 0;
  h->scaleX = h->scaleY = PX;
  h->kind = 0x20000;
  for (int i = 0; i < 3; i++) ACTwordRef(h, 108 + i) = at[i];
  ACTwordRef(h, ENM_STATE) = SRP_SWIMMING;
  Held* slot = std::find_if(gHeld, gHeld + HELD, [](const Held& x) { return x.block == 0; });
  // With no free slot nothing is allocated, and the spawn fails just as it does when the
  // allocation returns 0.
  const uint32_t block = slot == gHeld + HELD ? 0 : SPCalloc(SRP_HISTORY_BYTES, "serpent history");
  ActRecord* made[PIECES] = {};
  bool ok = block != 0;
  if (ok) {
    *slot = {block, ACTaddr(h), ACTserial(h)};
    // ENMserpentEntry() finds the block through this word, so it must be set before the fill
    // below. The fill gives every follower a valid position before the head has moved.
    ACTwordRef(h, SRP_HISTORY) = int32_t(block);
    for (int e = 0; e < SRP_ENTRIES; e++) std::memcpy(ENMserpentEntry(h, e), at, 12);
    for (int k = 0; k < PIECES && ok; k++) {
      made[k] = k == TAIL_K ? ENMserpentTail(k) : ENMserpentSegment(k);
      ok = made[k] != nullptr;
      if (!ok) break;
      made[k]->chr = ChrNo(k == TAIL_K ? 16 : 8);
      for (int i = 0; i < 3; i++) made[k]->pos[i] = at[i];
      ENMlink(made[k], SRP_HEAD, h);
    }
  }
  // A serpent is made whole or not at all. The slot was entered before the pieces were created, so
  // releaseOf() can find the block and free it.
  if (!ok) {
    for (ActRecord* m : made)
      if (m) ACTdelete(m);
    if (block) releaseOf(h);
    ACTdelete(h);
    return nullptr;
  }
  ENMlink(h, SRP_TAIL, made[TAIL_K]);
  return h;
}

void ENMserpentExec(ActRecord* h) {
  ActRecord* player = PLYfind();
  ActRecord* target = player ? player : h;
  debugModes(h);
  ENMhitEdges(h);
  if (ACTwordRef(h, ENM_MODE) == SRP_SCRIPT) ACTwordRef(h, HP_COPY) = ENMhp(h);
  if (!ACTisFrozen(h)) {
    ACTwordRef(h, ENM_PHASE) = (ACTwordRef(h, ENM_PHASE) + 290) & 0xFFFF;
    if (!ENMrunScript(h)) return;
    // The mode is read once, so a head that becomes active in emerge() waits until the next frame
    // for its first active step.
    const int32_t mode = ACTwordRef(h, ENM_MODE);
    if (mode == SRP_ACTIVE) active(h, target);
    if (mode == SRP_EMERGING) emerge(h);
    if (mode == SRP_DYING && !die(h)) return;
    if (!ENMrunScript(h)) return;
    uint32_t c = cel(uint32_t(ACTwordRef(h, SRP_HEADING)));
    if (ACTwordRef(h, SRP_PAIN) >= 120) c += 32;
    h->chr = ChrNo(surface(h) | c);
    h->shake[2] = 0x100000;
  }
  shadow(h);
}

// Hits on the head take no hit points. They fill the gauge that pain() turns into a collapse, and
// only while swimming; in other states the damage is shown as 0.
void ENMserpentHit(ActRecord* h) {
  h->hitInfo = 2;
  if (ENMhp(h) == 0) return;
  const uint32_t b = uint32_t(h->result);
  const int32_t p = h->power;
  if (b & 0x100000) {
    int32_t dx, dy;
    ENMsideDirection(b >> 24, &dx, &dy);
    ACTwordRef(h, SRP_HIT_TIMER) = 20;
    h->vel[2] = 4 * PX;
    h->hitInfo = 16;
    // The knock is half the power in whole units: power 10 with dx = 1 gives 10 * 65536 / 2 = 5.0.
    ACTwordRef(h, ENM_KNOCK) = dx * (p << 16) / 2, ACTwordRef(h, ENM_KNOCK + 1) = dy * (p << 16) / 2;
    return;
  }
  int32_t d = 0;
  if (b & (0xF00 | 0x80)) d = p, h->hitInfo = 256;
  if (b & (0xF0000 | 0xF000 | 0x10)) d = p;
  if (b & 0x40) d = p, h->vel[2] = 8 * PX, ACTwordRef(h, SRP_HIT_TIMER) = -30;
  if (ACTwordRef(h, ENM_STATE) == SRP_SWIMMING) {
    ACTwordRef(h, SRP_PAIN_TIMER) = 90;
    // Weak hits count as a flat 30, and the formula carries on from there: 11 gives 31 and 40
    // gives 75. The cap keeps the gauge at 100 or less.
    if (d > 0) ACTwordRef(h, SRP_GAUGE) = std::min(ACTwordRef(h, SRP_GAUGE) + (d <= 10 ? 30 : d * 3 / 2 + 15), 100);
  } else {
    d = 0;
  }
  ENMdigitsAt(h, d);
  h->result = 0;
}

ActRecord* ENMserpentSegment(int k) {
  return piece(k, ENMserpentSegmentExec, ENMserpentSegmentHit, 0x000FF7D0);
}
ActRecord* ENMserpentTail(int k) {
  return piece(k, ENMserpentTailExec, ENMserpentTailHit, 0x000FFFD0);
}
void ENMserpentSegmentExec(ActRecord* a) { pieceExec(a); }
void ENMserpentTailExec(ActRecord* a) { pieceExec(a); }
void ENMserpentSegmentHit(ActRecord* a) { a->hitInfo = 2; }

void ENMserpentTailHit(ActRecord* a) {
  a->hitInfo = 2;
  ActRecord* head = ENMfollowed(a, SRP_HEAD);
  // The tail can be hurt only while the head lies on the ground and still has hit points, so a
  // kill cannot be triggered twice.
  if (!head || ACTwordRef(head, ENM_STATE) != SRP_LYING || ENMhp(head) == 0) return;
  const uint32_t b = uint32_t(a->result);
  const int32_t p = a->power, q = ENMdefence(head);
  if (b & 0x100000) {
    a->vel[2] = 4 * PX;
    a->hitInfo = 16;
    return;
  }
  int32_t d = 0;
  if (b & (0xF00 | 0x80)) {
    // Power above the defence earns half the excess on top: 12 against 8 gives 14. Below it the
    // damage shrinks: 6 against 12 gives 3, which the clamp raises to 5. Later tests replace this
    // value if their bits are set too.
    d = p >= q ? p + (p - q) / 2 : q ? p * p / q : p;
    d = std::clamp(d, 5, 20);
    a->hitInfo = 256;
  }
  if (b & (0xF0000 | 0xF000 | 0x10)) d = p;
  if (b & 0x40) d = p / 2;
  // The damage taken lives in word 180: the player's strikes write +516 before the call.
  ACTwordRef(a, SRP_TAKEN) += d;
  ACTwordRef(a, 129) = ACTwordRef(a, SRP_TAKEN);
  // Hit points are unsigned 16-bit, so a blow larger than what remains must stop at 0 and not wrap
  // round.
  ENMsetHp(head, uint16_t(ENMhp(head) > d ? ENMhp(head) - d : 0));
  if (ENMhp(head) == 0) {
    ACTwordRef(head, ENM_MODE) = SRP_DYING;
    ACTwordRef(head, ENM_STATE) = SRP_DEATH;
    ACTwordRef(head, SRP_PAIN_TIMER) = 0;
    // Head and tail count their deaths from the same hit. The tail goes at 80 and the head at 90,
    // so the tail still finds its head and plays its own end.
    ACTwordRef(head, FRAMES) = 0;
    ACTwordRef(a, ENM_MODE) = SRP_DYING;
    ACTwordRef(a, FRAMES) = 0;
  }
  ENMdigitsAt(a, d);
  a->result = 0;
}

// ---- the emergence -------------------------------------------------------------------

namespace {

ActRecord* glowing(ActExecFn exec, const Fixed16* pos, int32_t blend) {
  ActRecord* a = ACTcreate(exec, 5);
  if (!a) return nullptr;
  a->flags = ACT_DRAWN;
  a->attr = 0x4070032;
  a->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  a->blend = blend;
  a->scaleX = a->scaleY = PX;
  a->kind = 0;
  for (int i = 0; i < 3; i++) a->pos[i] = pos[i];
  return a;
}

bool paused() { return (actFreezeMask & 15) != 0; }

void glowAt(const ActRecord* p, int dx, int dy, uint32_t c, int32_t life, uint32_t sound, int percent) {
  const Fixed16 at[3] = {p->pos[0] + dx * PX, p->pos[1] + dy * PX, p->pos[2]};
  if (ActRecord* g = ENMserpentGlow(at)) {
    g->chr = ChrNo((p->chr & 0xFFFF0000) | c);
    ACTwordRef(g, LIFE) = life;
  }
  // The sound plays even if no glow could be created.
  ENMplayAt(sound, percent);
}

void swirlRing(const ActRecord* p) {
  for (int i = 0; i < 25; i++) {
    ActRecord* s = EFFswirl();
    if (!s) break;
    // Spreads the 25 swirls evenly over a full turn of 65536, on a circle of radius 52.
    const uint32_t a = uint32_t(i * 65536 / 25);
    s->pos[0] = p->pos[0] + MTHcos(a) * 52;
    s->pos[1] = p->pos[1] + MTHsin(a) * 52 - 24 * PX;
    s->pos[2] = p->pos[2];
    ACTwordRef(s, ENM_MODE_TIMER) = 100;
    ACTwordRef(s, 75) = int32_t((i * 0x1000) & 0xFFFF);
    ACTwordRef(s, 76) = int32_t(a);
  }
  ENMplayAt(91, 75);
}

}  // namespace

ActRecord* ENMserpentPortal(const Fixed16* pos) {
  ActRecord* a = glowing(ENMserpentPortalExec, pos, 0);
  if (a) ACTwordRef(a, FRAMES) = 0;
  return a;
}

void ENMserpentPortalExec(ActRecord* a) {
  if (paused()) return;
  const int32_t t = ++ACTwordRef(a, FRAMES);
  // The three lives make the glows run out together, since 16 + 224, 24 + 216 and 32 + 208 all
  // come to 240. They outlast the portal, which is deleted at 184.
  if (t == 16) glowAt(a, -164, -64, 50, 224, 90, 25);
  if (t == 24) glowAt(a, 32, -64, 51, 216, 90, 22);
  if (t == 32) glowAt(a, 32, 32, 49, 208, 90, 27);
  if (t >= 184) {
    ACTdelete(a);
    return;
  }
  if (t < 60)
    hide(a);
  else
    show(a);
  // The sound layer refuses a rate above its limit and leaves the voice as it was.
  if (t == 60) ENMplayAt(28, 750);
  // The 61 frames from 60 to 120 bring the additive blend from 0 to 244 before the switch to alpha
  // drawing.
  if (t >= 60 && t <= 120 && a->blend <= 256) a->blend += 4;
  if (t == 121) {
    a->draw = SPCfuncId<ActDrawFn>(ACTdrawAlpha);
    a->blend = 255;
    a->blendColor = 0xFFFFFF;
  }
  // Taking the maximum first stops the fade at 0: 255 falls by 8 a frame and is used up at frame
  // 152.
  if (t >= 121 && t <= 179) a->blend = std::max(a->blend, 8) - 8;
  if (t >= 152) a->blendColor = uint32_t(std::max(1471 - t, 0)) * 0x010101u;
  // Leaves a shard every sixth frame from 61 to 175, 20 in all, each with the portal's own
  // picture.
  if (t >= 60 && t <= 179 && t % 6 == 1)
    if (ActRecord* s = ENMserpentShard(a->pos)) s->chr = a->chr;
  if (t == 110) swirlRing(a);
}

ActRecord* ENMserpentShard(const Fixed16* pos) {
  ActRecord* a = glowing(ENMserpentShardExec, pos, 128);
  if (a) ACTwordRef(a, AGE) = 0;
  return a;
}

void ENMserpentShardExec(ActRecord* a) {
  if (paused()) return;
  a->pos[1] += PX;
  a->scaleX += PX / 16, a->scaleY += PX / 16;
  // Loses a tenth each frame, rounded down: 128, 115, 103. Over its 30 frames the shard also grows
  // from 1.0 to 2.875 times its size.
  a->blend = a->blend * 90 / 100;
  if (++ACTwordRef(a, AGE) >= 30) ACTdelete(a);
}

ActRecord* ENMserpentGlow(const Fixed16* pos) {
  ActRecord* a = glowing(ENMserpentGlowExec, pos, 0);
  // The creator must set a life before the glow first runs: with life 0 and blend 0 it would be
  // deleted on that frame.
  if (a) ACTwordRef(a, LIFE) = 0, ACTwordRef(a, FADING) = 0, ACTwordRef(a, AGE) = 0;
  return a;
}

void ENMserpentGlowExec(ActRecord* a) {
  const int32_t sx = a->scrX >> 16, sy = a->scrY >> 16;
  UTLprintHex4(sx, sy, uint32_t(ACTwordRef(a, LIFE)));
  UTLprintHex4(sx, sy + 10, uint32_t(ACTwordRef(a, FADING)));
  if (paused()) return;
  int32_t& life = ACTwordRef(a, LIFE);
  if (life > 0) life--;
  if (life == 0) {
    ACTwordRef(a, FADING) = 1;
    // The fade starts from wherever the pulse stood, so the time until deletion varies.
    a->blend = std::max(a->blend, 4) - 4;
    if (a->blend == 0) ACTdelete(a);
    return;
  }
  const int32_t c = ACTwordRef(a, AGE)++ & 63;
  // A pulse of 64 frames: up by 16 a frame to 240, held at 255 from 16 to 47, then down from 256
  // to 16 before the next one starts at 0.
  a->blend = c < 16 ? 16 * c : c < 48 ? 255 : 1024 - 16 * c;
}
