/*
 * Steps the field's script-driven props, once a frame for each. A step first latches the contact
 * bits left by others, then runs the script unless the prop is frozen, and clears the contact word
 * last so that a touch is seen by one step. When the script step returns false the prop is left at
 * once, with nothing more read or written. The props that move share the helpers that keep the old
 * position, move, record the displacement and carry what stands on them.
 */
#include "fernel2/field/objprop.h"

#include <cstring>

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/field/map.h"
#include "fernel2/field/mapspr.h"
#include "fernel2/field/obj.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t FLAGS = 2048;
constexpr int kUnit[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // by direction 0-4
// A chest's push: pixels a frame by push step; one push is one tile.
constexpr int32_t kChestPush[8] = {8, 8, 8, 4, 2, 1, 1, 0};

Fixed16 add(Fixed16 a, Fixed16 b) { return Fixed16(uint32_t(a) + uint32_t(b)); }

// Works on the player's box when there is a player, and on the character's own box otherwise.
void pushOutPlayer(ActRecord* a) {
  if (ActRecord* p = PLYfind()) MAPpushOut(p->pos, p->size, p);
  else MAPpushOut(a->pos, a->size, a);
}

void chestPhysics(ActRecord* a) {
  GmkKept k;
  GMKkeep(a, &k);
  GMKleavePlatform(a);
  GMKmoveCarry(a, MAPmoveLoose, true);
  GMKmoveVel(a, MAPmoveLoose);
  GMKdisplacement(a, k);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  MAPcarryPlayer(a);
  GMKplatform(a, kept);
  // The push takes effect in the next frame's move.
  int32_t& step = ACTwordRef(a, GMK_PUSH_STEP / 4);
  uint32_t dir = uint32_t(ACTwordRef(a, GMK_DIR / 4));
  // Steps 0 to 7 move 8+8+8+4+2+1+1+0 = 32 pixels, one tile. Step 8 is the resting value, and a
  // script starts a push by setting the step back to 0. A direction outside 1 to 4 gives no speed.
  int32_t speed = step >= 0 && step < 8 && dir >= 1 && dir <= 4 ? kChestPush[step] : 0;
  uint32_t d = dir <= 4 ? dir : 0;
  a->vel[0] = kUnit[d][0] * speed * PX, a->vel[1] = kUnit[d][1] * speed * PX;
  if (step < 8) step++;
  GMKgravity(a, GMK_FALL_STEP);
}

void npcPhysics(ActRecord* a) {
  GmkKept k;
  GMKkeep(a, &k);
  GMKmoveCarry(a, MAPmove, true);
  GMKmoveVel(a, MAPmove);
  GMKdisplacement(a, k);
  Fixed16 kept[3];
  GMKstandOn(a, kept);
  GMKplatform(a, kept);
  MAPcarryPlayer(a);
  GMKgravity(a, GMK_FALL_STEP);
}

}  // namespace

void GMKchest(ActRecord* a) {
  GMKcontactBits(a);
  GMKsolidity(a, 528);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    chestPhysics(a);
    GMKpassengers(a);
  }
  // Read as unsigned, a negative word is also out of range and shows the closed chest.
  uint32_t flag = uint32_t(ACTwordRef(a, GMK_PARAM / 4));
  a->chr = flag < FLAGS && GSQtestFlag(flag) ? GMK_CHEST_CHR + 2 : GMK_CHEST_CHR;
  GMKupperSprite(a, a->chr + 1, a->pos[0], Fixed16(uint32_t(a->pos[1]) - uint32_t(ACTwordRef(a, GMK_UPPER_H / 4)) * uint32_t(PX)),
                 a->pos[2]);
  GMKoptionShadow(a);
  a->contact = 0;
}

void GMKfloorSwitch(ActRecord* a) {
  GMKcontactBits(a);
  // Set before the freeze test, so the pressed picture follows the contact even while the switch
  // is frozen.
  a->chr = (a->chr & ~1u) | (a->contact & 2 ? 1u : 0u);
  if (!GMKfrozenOutside(a)) {
    if (!GMKscript(a)) return;
    GmkKept k;
    GMKkeep(a, &k);
    Fixed16 v[3];
    // Velocity, carry and knock go into one move with no gravity step, so a raised switch keeps
    // its height.
    for (int i = 0; i < 3; i++) v[i] = add(add(a->vel[i], ACTwordRef(a, GMK_CARRY / 4 + i)), ACTwordRef(a, GMK_KNOCK / 4 + i));
    ACTwordRef(a, GMK_AIR / 4) = MAPmoveLoose(a->pos, v, a->size, a);
    GMKdisplacement(a, k);
    ActRecord* p = MAPfindPlatform(a->pos, a->size, a, nullptr);
    ACTwordRef(a, GMK_CARRY / 4) = p ? ACTwordRef(p, GMK_DISP / 4) : 0;
    ACTwordRef(a, GMK_CARRY / 4 + 1) = p ? ACTwordRef(p, GMK_DISP / 4 + 1) : 0;
    ACTwordRef(a, GMK_CARRY / 4 + 2) = 0;
    MAPmovePassengers(a);
  }
  a->contact = 0;
}

void GMKcellSwitch(ActRecord* a) {
  GMKcontactBits(a);
  if (!GMKfrozen(a) && !GMKscript(a)) return;
  a->contact = 0;
}

void GMKsolidArea(ActRecord* a) {
  GMKcontactBits(a);
  GMKsolidity(a, 528, false);
  if (!GMKfrozen(a) && !GMKscript(a)) return;
  GMKpassengers(a);
  UTLprint((a->scrX >> 16) - 4, (a->scrY >> 16) - 4, "+");
  a->contact = 0;
}

void GMKnpcAnimate(ActRecord* a) {
  uint32_t set = uint32_t(ACTwordRef(a, GMK_SPRITE_SET / 4));
  // The set picks the high half, so set 2 gives 28 << 16. The low half stays, which keeps the last
  // pattern when the checks below return early.
  a->chr = (uint32_t(26) + set) << 16 | (a->chr & 0xFFFF);
  if (set >= CMD_SPRITE_SETS) return;
  const MapSpriteSet& s = mapSpriteSets[set];
  uint32_t entry = uint32_t(ACTwordRef(a, GMK_ANIM / 4));
  if (!s.anim || entry >= s.animSize / 4) return;
  uint32_t at;
  std::memcpy(&at, s.anim + 4 * size_t(entry), 4);
  // The entry is a byte offset into the file. It must be word-aligned and inside it, and the words
  // left after it bound the animation step.
  if (at >= s.animSize || at % 4) return;
  ACTanimate(a, reinterpret_cast<const uint32_t*>(s.anim + at), (s.animSize - at) / 4);
}

void GMKnpc(ActRecord* a) {
  GMKcontactBits(a);
  GMKsolidity(a, 528);
  if (!GMKfrozen(a)) {
    if (!GMKscript(a)) return;
    if (!(uint32_t(ACTwordRef(a, GMK_OPTIONS / 4)) & GMK_OPT_STILL)) npcPhysics(a);
    GMKpassengers(a);
    pushOutPlayer(a);
  }
  GMKnpcAnimate(a);
  GMKshadow(a, 0);
  a->contact = 0;
}
