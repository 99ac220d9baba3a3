/*
 * Runs a jumping jelly in three sizes through one set of routines, with the size passed down as an
 * index into the tables of boxes, handlers and cels. Each frame first settles hits and holds,
 * then, unless frozen, steps the rest or jump, touches the player, moves, meets the ground and
 * animates, and last casts the shadow. The damage handlers change only the record's words; the
 * next frame's modes see HP 0 there and start the dying count, which ends in the split. A false
 * return means the record has been deleted, and callers must leave it at once.
 */
#include "fernel2/enemies/enmblob.h"

#include <algorithm>
#include <array>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmside.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr int HP_COPY = 173;  // mode 9 copies HP here
// A word of the shadow actor, not of the blob.
constexpr int SHADOW_ANY_HEIGHT = 167;

// The order matters: the values index SIZES and ANIMATIONS, and the split spawns variants 1 and 2
// for medium and small.
enum Size { LARGE, MEDIUM, SMALL };
struct SizeRow {
  ActExecFn exec;
  ActDamageFn onDamage;
  int32_t box[3];
  int landingPercent;  // 0: its own rate
  uint32_t firstCel, shadowCel;
};
// Each size owns eight animation cels, three resting and five jumping, so the sizes start at 0, 8
// and 16 and the shadow cels follow from 24.
const SizeRow SIZES[3] = {
    {ENMblobLargeExec, ENMblobLargeHit, {31, 23, 64}, 0, 0, 24},
    {ENMblobMediumExec, ENMblobHit, {24, 19, 48}, 125, 8, 25},
    {ENMblobSmallExec, ENMblobHit, {15, 15, 32}, 150, 16, 26},
};

// The animations of a size, the same for every side: resting (three cels, the last
// held) and jumping (five cels, the last held).
constexpr int ENTRY = 20;
using Table = std::array<uint32_t, 2 * 4 * ENTRY>;
// Each entry holds pairs of cel and duration, closed by 0xFFFE and the word index to go back to.
// Resting fills words 0 to 5 and goes back to word 4, its last pair, which holds that cel; jumping
// fills 0 to 9 and goes back to 8. At most 12 of the 20 words are used.
constexpr Table makeAnimation(uint32_t first) {
  Table t{};
  for (int set = 0; set < 2; set++)
    for (int side = 0; side < 4; side++) {
      uint32_t* e = &t[size_t(ENTRY * (side + 4 * set))];
      const uint32_t from = first + (set ? 3 : 0), cels = set ? 5 : 3;
      for (uint32_t i = 0; i < cels; i++) e[2 * i] = from + i, e[2 * i + 1] = 4;
      e[2 * cels] = 0xFFFE, e[2 * cels + 1] = 2 * (cels - 1);
    }
  return t;
}
const Table ANIMATIONS[3] = {makeAnimation(0), makeAnimation(8), makeAnimation(16)};

ActRecord* spawn(Size size, const Fixed16* pos) {
  const SizeRow& row = SIZES[size];
  const EnmSpawnSettings s = {row.exec, 3, {row.box[0], row.box[1], row.box[2]}, 0x000FF7D0, row.onDamage,
                              0, BLOB_ACTIVE, false};
  ActRecord* a = ENMcreate(s, pos, 0);
  if (!a) return nullptr;
  a->scaleX = a->scaleY = PX;
  a->attr = 0x4070032;
  a->draw = SPCfuncId<ActDrawFn>(ACTdrawAddMix);
  a->blend = 6;
  a->kind = 0x20000;
  // The spawn point is kept as home; the random jumps are aimed around it, so the blob does not
  // drift away for good.
  for (int i = 0; i < 3; i++) ACTwordRef(a, 108 + i) = pos[i];
  // Resting with a countdown and length of 0 makes the first frame jump: rest() finds 0 >= -2,
  // skips the wobble and goes straight to the jump test.
  ACTwordRef(a, ENM_STATE) = BLOB_RESTING;
  for (int w : {BLOB_WOBBLE, BLOB_REST, BLOB_REST_LENGTH, 77, 78, BLOB_HIT_TIMER, 129, 92}) ACTwordRef(a, w) = 0;
  return a;
}

// The jump, at the player one time in four when it is near, else toward a random
// point about home.
void jump(ActRecord* a, const ActRecord* target) {
  // The wobble adds to the scale frame by frame, so it has to be reset here or its remainder would
  // stay through the jump.
  a->scaleX = a->scaleY = PX;
  ACTwordRef(a, ENM_ANIM_BITS) = 1;
  a->vel[2] = 10 * PX;
  ACTwordRef(a, ENM_STATE) = BLOB_AIRBORNE;
  // The distance is tested first, so a far player costs no random number.
  if (PLYdistance3D(a->pos, target->pos) < 129 && UTLrand(4) == 1) {
    // The distance is spread over 55 frames: 60 px gives about 1.09 px a frame. The subtraction is
    // unsigned so that it can wrap without signed overflow.
    a->vel[0] = int32_t(uint32_t(target->pos[0]) - uint32_t(a->pos[0])) / 55;
    a->vel[1] = int32_t(uint32_t(target->pos[1]) - uint32_t(a->pos[1])) / 55;
    a->vel[2] = 12 * PX;
    return;
  }
  const Fixed16 tx = ACTwordRef(a, 108) + (int32_t(UTLrand(600)) - 300) * PX;
  const Fixed16 ty = ACTwordRef(a, 109) + (int32_t(UTLrand(480)) - 240) * PX;
  const uint32_t angle = uint32_t(MTHbearing(a->pos[0] - tx, a->pos[1] - ty));
  // The factor runs from 4 to 11 quarters, a ground speed of 1 to 2.75 px a frame.
  const int32_t k = 4 + int32_t(UTLrand(8));
  a->vel[0] = MTHcos(angle) / 4 * k;
  a->vel[1] = MTHsin(angle) / 4 * k;
}

// The wobble after the first two frames of a rest: x and y swing in opposite phase,
// fading as the rest runs down.
void rest(ActRecord* a, const ActRecord* target) {
  ACTwordRef(a, ENM_ANIM_BITS) = 0;
  int32_t& left = ACTwordRef(a, BLOB_REST);
  const int32_t length = ACTwordRef(a, BLOB_REST_LENGTH);
  if (left > 0) left--;
  // The empty branch leaves the speed alone for two frames, so the blob slides on after landing.
  // With a length of 12 the countdown reads 11 and 10 here, and the wobble starts at 9.
  if (left >= length - 2) {
  } else if (length <= 0) {
    a->vel[0] = a->vel[1] = 0;
    a->scaleX = a->scaleY = PX;
  } else {
    const uint32_t angle = uint32_t(ACTwordRef(a, BLOB_WOBBLE)) & 0xFFFF;
    const int32_t w = MTHcos(angle) / 20, w2 = MTHcos((angle + 0x8000) & 0xFFFF) / 20;
    // Length 12 with 9 left and angle 0: 9 * 3 / 4 is 6, the cosine over 20 is about 3276, so x
    // grows by about 1638 (2.5 percent) and y shrinks by as much. The angle then advances 0xF00, a
    // full swing in about 17 frames.
    a->scaleX += int32_t(int64_t(left * 3 / 4) * w / length);
    a->scaleY += int32_t(int64_t(left * 3 / 4) * w2 / length);
    a->vel[0] = a->vel[1] = 0;
    ACTwordRef(a, BLOB_WOBBLE) = int32_t((angle + 0xF00) & 0xFFFF);
  }
  if (left == 0 && ACTwordRef(a, ENM_AIR) == 0) jump(a, target);
}

void hitTimer(ActRecord* a) {
  ENMflinchStep(a);
  // The state step has just rewritten the animation bits to 0 or 1, so bit 16 can only come from
  // the flinch step above. This must therefore run after rest() or the airborne branch.
  if (ACTwordRef(a, ENM_ANIM_BITS) & 16) {
    a->vel[0] = int32_t(int64_t(a->vel[0]) * 80 / 100);
    a->vel[1] = int32_t(int64_t(a->vel[1]) * 80 / 100);
    if (a->vel[2] > 0) a->vel[2] = 0;
  }
}

// The split: two blobs of the next size from the same slot, both leaving toward -x
// and -y until they land; a child the pool cannot make is skipped.
void split(ActRecord* a, Size size) {
  const int slot = ACTwordRef(a, ENM_WORD_SLOT) & 7;
  int32_t& live = gsqGame.vars[GV_ENM_SLOT_LIVE + slot];
  // The parent leaves the slot's live count before its children enter it through the spawner: one
  // large blob gives 1 - 1 + 2 = 2. A small blob stops after this step.
  if (live > 0) live--;
  if (size == SMALL) return;
  for (int i = 0; i < 2; i++) {
    ActRecord* c = ENMspawn(slot, a->pos, size == LARGE ? 1 : 2);
    if (!c) continue;
    c->scaleX = c->scaleY = PX;
    for (Fixed16& s : c->shake) s = 0;
    c->slot = a->slot;
    // Gives -4 px to just over -2 px a frame; the upward speed below stays under 2 px.
    c->vel[0] = (int32_t(UTLrand(256)) - 512) * 512;
    c->vel[1] = (int32_t(UTLrand(256)) - 512) * 512;
    c->vel[2] = int32_t(UTLrand(256)) * 512;
    // In the air until it lands: a child that took the jump test on its first frame
    // would jump off at once and lose the split's velocity.
    ACTwordRef(c, ENM_STATE) = BLOB_AIRBORNE;
  }
}

// Dying: smoke for five frames, then the split and the end. False once deleted.
bool dying(ActRecord* a, Size size) {
  ACTwordRef(a, ENM_ANIM_BITS) = 3;
  ENMsmokePuffs(a);
  // The test is for exactly 5, so the count must start from 0; modes() clears this word, shared
  // with the wobble angle, when HP runs out.
  if (++ACTwordRef(a, BLOB_WOBBLE) != 5) return true;
  split(a, size);
  ACTdelete(a);
  return false;
}

// Landing plays sound 84 at the size's pitch and starts a new rest.
void ground(ActRecord* a, Size size) {
  const Fixed16 g = MAPgroundUnder(a->pos, a->size, a);
  const int32_t sx = a->scrX >> 16, sy = a->scrY >> 16;
  UTLprintHex8(sx, sy + 40, uint32_t(g));
  UTLprintHex8(sx, sy + 50, uint32_t(a->pos[2]));
  if (a->pos[2] > g) {
    // Falling gains half a pixel a frame, down to 16 px.
    a->vel[2] = std::max(a->vel[2] - 0x8000, -16 * PX);
    return;
  }
  // A blob already on the ground has a vertical speed of 0 from the line below, so the sound is
  // heard once for each landing.
  if (a->vel[2] != 0) ENMplayAt(84, SIZES[size].landingPercent ? SIZES[size].landingPercent : 100);
  a->vel[2] = 0;
  a->pos[2] = g;
  if (ACTwordRef(a, ENM_STATE) == BLOB_AIRBORNE || ACTwordRef(a, BLOB_REST) == 0) {
    // A rest lasts 12 to 68 frames in steps of 8. Both words start equal because rest() measures
    // the fade against the full length.
    ACTwordRef(a, BLOB_REST) = ACTwordRef(a, BLOB_REST_LENGTH) = 12 + 8 * int32_t(UTLrand(8));
    ACTwordRef(a, BLOB_WOBBLE) = 0;
    ACTwordRef(a, ENM_STATE) = BLOB_RESTING;
  }
}

void shadow(ActRecord* a, Size size) {
  if (ActRecord* s = EFFshadow(0)) {
    s->parent = ACTaddr(a);
    // The shadow's y is less by one raw unit, 1/65536 px, not by a pixel.
    s->pos[0] = a->pos[0], s->pos[1] = a->pos[1] - 1, s->pos[2] = a->pos[2];
    s->chr = ChrNo((a->chr & 0xFFFF0000) | SIZES[size].shadowCel);
    ACTwordRef(s, SHADOW_ANY_HEIGHT) = 1;
  }
  // Cleared here at the end, also for a frozen blob and when no shadow could be made.
  a->contact = 0;
}

// The frame's modes; false when the blob is gone.
bool modes(ActRecord* a, ActRecord* target, Size size) {
  int32_t& mode = ACTwordRef(a, ENM_MODE);
  ACTwordRef(a, ENM_PHASE) = (ACTwordRef(a, ENM_PHASE) + 290) & 0xFFFF;
  // Dying is not entered again from mode 4, which would restart its count, and a script in mode 9
  // is not cut short. As mode is a reference, the first dying frame runs in this same call.
  if (ENMhp(a) == 0 && mode >= 0 && mode <= 2) ACTwordRef(a, BLOB_WOBBLE) = 0, mode = BLOB_DYING;
  if (!ENMrunScript(a)) return false;
  if (mode == BLOB_ACTIVE) {
    if (ACTwordRef(a, ENM_STATE) == BLOB_RESTING)
      rest(a, target);
    else if (ACTwordRef(a, ENM_STATE) == BLOB_AIRBORNE)
      ACTwordRef(a, ENM_ANIM_BITS) = 1;
    hitTimer(a);
    // Without a player the target is the blob itself, which must not strike itself.
    if (target != a) {
      ACTwordRef(a, BLOB_SIDE) = ENMsideOf(a, target);
      ENMsideBlow(a, target, ACTwordRef(a, BLOB_SIDE), ACTwordRef(a, BLOB_HIT_TIMER) != 0, 4);
    }
  }
  if (mode == BLOB_HOLDING) ACTwordRef(a, ENM_ANIM_BITS) = 0;
  if (mode == BLOB_DYING && !dying(a, size)) return false;
  if (!ENMsideMove(a, true, false)) return false;
  ground(a, size);
  // Damped only after the move has used the full knock-back.
  for (int i = 0; i < 3; i++) ACTwordRef(a, ENM_KNOCK + i) = int32_t(int64_t(ACTwordRef(a, ENM_KNOCK + i)) * 75 / 100);
  const int32_t bits = ACTwordRef(a, ENM_ANIM_BITS);
  // With other bits, such as 3 while dying, the set already showing is kept.
  const int32_t set = bits == 0 || bits == 1 ? bits : ACTwordRef(a, ENM_ANIM_SET);
  ENManimStep(a, ANIMATIONS[size].data(), uint32_t(ANIMATIONS[size].size()), set);
  return true;
}

void frame(ActRecord* a, Size size) {
  ActRecord* player = PLYfind();
  ActRecord* target = player ? player : a;
  const int32_t sx = a->scrX >> 16, sy = a->scrY >> 16;
  UTLprintHex2(sx, sy - 60, uint32_t(ACTwordRef(a, ENM_MODE)));
  UTLprintHex2(sx, sy - 50, uint32_t(ACTwordRef(a, ENM_STATE)));
  ENMhitEdges(a);
  if (ACTwordRef(a, ENM_MODE) == BLOB_SCRIPT) ACTwordRef(a, HP_COPY) = ENMhp(a);
  ENMholdMode(a, BLOB_HOLDING);
  if (!ACTisFrozen(a) && !modes(a, target, size)) return;
  shadow(a, size);
}

void hit(ActRecord* a, bool large) {
  a->hitInfo = 2;
  // Blows after death end here, so the reward below is paid once.
  if (ENMhp(a) == 0) return;
  const uint32_t b = uint32_t(a->result);
  const int32_t p = a->power, q = ENMdefence(a);
  Fixed16* knock = reinterpret_cast<Fixed16*>(&ACTwordRef(a, ENM_KNOCK));
  if (b & 0x100000) {
    int32_t dx, dy;
    ENMsideDirection(b >> 24, &dx, &dy);
    ACTwordRef(a, BLOB_HIT_TIMER) = 20;
    a->vel[2] = 4 * PX;
    a->hitInfo = 16;
    // Half the power in pixels: power 8 toward -x gives -4 px. A push takes no HP.
    knock[0] = dx * (p << 16) / 2, knock[1] = dy * (p << 16) / 2;
    return;
  }
  int32_t d = 0;
  if (b & (0xF00 | 0x80)) a->hitInfo = 256;
  if (b & 0x40) {
    a->vel[2] = 8 * PX;
    ACTwordRef(a, BLOB_HIT_TIMER) = -30;
    // Power 21 against defence 11 deals 21 + 10 / 2 = 26; power 3 against 12 deals just 3. Blows
    // other than explosions reach the digits with 0.
    d = large ? 9999 : p >= q ? p + (p - q) / 2 : p;
  }
  if (ENMhp(a) > d) {
    ENMsetHp(a, uint16_t(ENMhp(a) - d));
  } else {
    ENMsetHp(a, 0);
    PLYkillReward(a);
  }
  ENMdigitsAt(a, d);
  a->result = 0;
}

}  // namespace

ActRecord* ENMblobLargeSpawn(const Fixed16* pos, int) { return spawn(LARGE, pos); }
ActRecord* ENMblobMediumSpawn(const Fixed16* pos, int) { return spawn(MEDIUM, pos); }
ActRecord* ENMblobSmallSpawn(const Fixed16* pos, int) { return spawn(SMALL, pos); }

// The size is not written to any word here; which of these functions the record carries decides
// it.
void ENMblobLargeExec(ActRecord* a) { frame(a, LARGE); }
void ENMblobMediumExec(ActRecord* a) { frame(a, MEDIUM); }
void ENMblobSmallExec(ActRecord* a) { frame(a, SMALL); }

void ENMblobLargeHit(ActRecord* a) { hit(a, true); }
void ENMblobHit(ActRecord* a) { hit(a, false); }
