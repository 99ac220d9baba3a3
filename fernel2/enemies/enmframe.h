#pragma once
// The pieces every enemy species is built from: the spawn settings, the frame
// prologue, the movement step, the follower check, the direction map, the damage
// handler and its forms, the contact blow, the death burst, the animation step, the
// shake decay and the epilogue.
#include <cstdint>

#include "fernel2/enemies/enmanim.h"
#include "fernel2/gfx/actsys.h"

// Word numbers of an enemy, as the scripts address them.
constexpr int ENM_CARRY = 65, ENM_FACING = 74, ENM_TIMER_A = 75, ENM_TIMER_B = 76, ENM_HEADING = 77;
constexpr int ENM_FLINCH = 79, ENM_PHASE = 100, ENM_MOVED = 111;
constexpr int ENM_KNOCK = 114, ENM_ANIM_SET = 124, ENM_KNOCK_HOLD = 129, ENM_ANIM_BITS = 131;
constexpr int ENM_MODE_TIMER = 132, ENM_GRABBED = 133, ENM_FUSE = 134, ENM_AIR = 135;
constexpr int ENM_MODE = 166, ENM_STATE = 168, ENM_HOLD = 169;

// The settings every family spawn operation makes, in this order: a record of `list`
// with the exec, drawn, the enemy attributes, the default draw, no sprite, the
// position, the facing (when the family takes the argument so), a random phase; then
// the family's box, vulnerability, damage handler, animBits and mode.
struct EnmSpawnSettings {
  ActExecFn exec;
  int list;
  int32_t box[3];
  uint32_t vulnerable;
  ActDamageFn onDamage;
  int32_t animBits, mode;
  bool argumentIsFacing;
};
// Null on a full pool.
ActRecord* ENMcreate(const EnmSpawnSettings& s, const Fixed16* pos, int argument);

// The frame prologue of a family: its phase step (701 or 71), the mode it dies
// through and the modes it is entered from, whether it honours the hold counter and
// whether its debug print shows animBits beside the mode.
struct EnmPrologue {
  int32_t phaseStep;
  int32_t dyingMode;
  uint32_t dyingFrom;  // bit n: from mode n; 0: from any mode
  bool holds;
  bool printAnimBits;
  int32_t holdMode = -1;  // the mode of the enemies hold, right after the attack-bit edges; -1: none
};
enum EnmFrameStep {
  ENM_FRAME_RUN,     // the mode machine runs
  ENM_FRAME_HELD,    // the hold counter holds the enemy: no mode machine this frame
  ENM_FRAME_PAUSED,  // paused: only the epilogue
  ENM_FRAME_GONE,    // its own script deleted it
};
// Target (the player, else the enemy itself), debug print, attack-bit edges, pause
// test, phase (*p the folded phase 0-0x8000), dying check, hold counter, one step of
// the own script.
EnmFrameStep ENMprologue(ActRecord* a, const EnmPrologue& spec, ActRecord** target, int32_t* p);
// One frame of a species: the prologue, its modes (false: the enemy is gone) unless it
// is paused, then its animation step, the shake decay and the epilogue.
using EnmModesFn = bool (*)(ActRecord* a, ActRecord* target, int32_t p);
void ENMrunFrame(ActRecord* a, const EnmPrologue& spec, EnmModesFn modes, void (*animate)(ActRecord* a));
// One step of the enemy's own script when it has one; false when the script deleted it.
bool ENMrunScript(ActRecord* a);

// Enemies hold: while game variable 64 has bit 5 the enemy is put into its hold mode,
// and back into mode 0 once the bit is cleared while it is still in the hold mode.
constexpr int GV_ENM_FLAGS = 64;
constexpr int32_t GV_ENM_HOLD_BIT = 0x20;
void ENMholdMode(ActRecord* a, int32_t holdMode);

// A landing rule: what the movement step does while the enemy is on the ground.
using EnmLandFn = void (*)(ActRecord* a);
// The bounce of the Slasher and the Brawler: a quarter of the fall upward, none below
// a quarter pixel.
void ENMlandBounce(ActRecord* a);
// The movement step: the own script once more, the carry and then velocity + knock
// moved with collision, the movement of the frame kept, solid objects and platforms,
// gravity down to 16 px a frame or the landing rule (null: none), the knock-back
// damped. False when the script deleted the enemy.
bool ENMmove(ActRecord* a, Fixed16 gravity, EnmLandFn land);
// What a species changes in the movement step: the gravity and landing rule; while
// flinching, whether the second move takes the knock-back alone (and `moved` is then
// the position change only); and a hook that sees the frame's move once the carry is
// cleared, with the position and velocity the step began with; and the terminal speed.
using EnmMovedFn = void (*)(ActRecord* a, const Fixed16* keptPos, const Fixed16* keptVel);
struct EnmMoveRule {
  Fixed16 gravity;
  EnmLandFn land;
  bool knockOnlyWhenFlinching;
  EnmMovedFn afterMoved;
  Fixed16 terminal = -0x100000;  // lowest velocity z in the air
};
bool ENMmoveWith(ActRecord* a, const EnmMoveRule& rule);

// Followers: a piece that follows another actor through one of its pointer words
// links it with ENMlink, which keeps the target's life; ENMfollowed gives the target
// while it is that same live actor, else null. A word a script set (no link kept)
// counts while it names a live actor.
void ENMlink(ActRecord* follower, int word, const ActRecord* target);
ActRecord* ENMfollowed(ActRecord* follower, int word);
// As ENMfollowed; when the target is gone the follower frees itself unless told to
// stay.
ActRecord* ENMfollow(ActRecord* follower, int word, bool freeIfGone = true);

// How a species' damage handler differs from the standard one.
enum EnmDamageForm {
  ENM_DAMAGE_STANDARD,
  ENM_DAMAGE_DEFENCE,  // explosions honour the ignore-defence bit and weigh defence by a quarter
  ENM_DAMAGE_LIGHT,    // as ENM_DAMAGE_DEFENCE with shorter knock-backs
  ENM_DAMAGE_NO_LIFT,  // as ENM_DAMAGE_DEFENCE; lifting blows do not lift
  ENM_DAMAGE_ARMOURED, // close and far blows do not knock and deal 1, except in mode 2
  ENM_DAMAGE_HALVED,   // close blows deal half plus 1, lifting blows double
  ENM_DAMAGE_BLINKER,  // as ENM_DAMAGE_DEFENCE; pushes deal their extra word, element and lifting blows half
  ENM_DAMAGE_CRAWLER,  // as ENM_DAMAGE_BLINKER with element and lifting blows whole
};

// The knock-back speed in pixels a frame that a blow's extra word gives (bits 3, 1, 0
// and 4); light: the shorter scale of the light damage form.
int32_t ENMknockSpeed(uint32_t extra, bool light);
// A blow's power weighed against the defence: above it, the power plus the excess / share;
// below it, power^2 / defence.
int32_t ENMweigh(int32_t power, int32_t defence, int32_t share);
// A move of the movement step (MAPmove): word ENM_AIR counts the frames that end above
// the ground.
void ENMmoveCounted(ActRecord* a, const Fixed16* by);
// The unit vector of a blow's four direction bits (v 0-15): up for none, none for all.
void ENMdirection(uint32_t v, int32_t* dx, int32_t* dy);
// A struck enemy shakes across the blow: by 8 px in y for a blow along x, else in x.
void ENMshakeByBlow(ActRecord* a, uint32_t bits);
// The damage handler of the form: knock-back, damage, kill, digits; word 37 the outcome
// (the Blinker's and the WallCrawler's forms leave 2 there when HP was already 0).
void ENMdamage(ActRecord* a, EnmDamageForm form);
void ENMdamageStandard(ActRecord* a);
void ENMdamageDefence(ActRecord* a);
void ENMdamageLight(ActRecord* a);
void ENMdamageNoLift(ActRecord* a);
void ENMdamageArmoured(ActRecord* a);
void ENMdamageHalved(ActRecord* a);
// The contact blow on the player (null: none, and never the enemy itself): a push of
// pushPower while the enemy flinches, else a blow of its attack value toward its
// facing, weighed by `scale` when given; sound 29 after the player's handler. True
// when the player's handler was called.
using EnmPowerFn = int32_t (*)(const ActRecord* a, int32_t power);
bool ENMcontactBlow(ActRecord* a, ActRecord* player, int32_t pushPower, EnmPowerFn scale = nullptr);
// The power of a contact blow, 87.5 % to 111.7 % of the attack byte.
int32_t ENMcontactPower(const ActRecord* a);
// The death burst: 16 dust puffs, then the enemy is deleted.
void ENMdeathBurst(ActRecord* a);
// The attack-bit edges of the frame: word 137 the bits new since the last frame.
void ENMhitEdges(ActRecord* a);
// The animation step: set `set` of the table (entries of 20 words, facing + 4 x set),
// restarted when the set changed since the last frame.
void ENManimStep(ActRecord* a, const uint32_t* table, uint32_t words, int32_t set);
// The set a species shows for its animBits: the set of the first pair (animBits, set)
// that names the value; any other value keeps the current set.
struct EnmAnimChoice {
  int32_t bits, set;
};
int32_t ENManimSetOf(const ActRecord* a, const EnmAnimChoice* choices, int count);
template <int N>
void ENManimStepBy(ActRecord* a, const uint32_t* table, uint32_t words, const EnmAnimChoice (&choices)[N]) {
  ENManimStep(a, table, words, ENManimSetOf(a, choices, N));
}
// The debug print of the mode (and of animBits) over the enemy.
void ENMdebugMode(const ActRecord* a, bool withAnimBits);
// The epilogue, also when paused: the shadow, the debug position, word 136 cleared.
void ENMepilogue(ActRecord* a);
// The shake offsets reverse and fade to three quarters a frame, to 0 below half a pixel.
void ENMshakeDecay(ActRecord* a);

// The flinch counter counts toward 0; while it is not 0 animBits shows the hurt value
// 0x10 (true), else animBits loses that bit (false).
bool ENMflinchStep(ActRecord* a);
// The facing of a direction angle: 0 up, 1 right, 2 down, 3 left.
inline int ENMfacingOf(uint32_t angle) { return int(((angle + 0x6000) >> 14) & 3); }
// Velocity x, y of `speed` (16.16) along a facing.
void ENMvelocityAlong(ActRecord* a, int facing, Fixed16 speed);
// Velocity x and y times num / 100, truncated toward zero.
void ENMdampXY(ActRecord* a, int32_t num);

