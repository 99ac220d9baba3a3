#pragma once
// Effect actors: the short-lived sprites of list 5 (sparks, dust, smoke, debris, embers
// and glows) and the shared exec functions other parts' sprites use.
//
// Every member is one row of effMembers (its look, box, timer and freeze rule); its create
// function takes a record from list 5 and fills it from the row, its exec moves, animates
// and fades it. A create returns null when the pool is full, and a burst stops at the
// first create that fails: callers check what they get.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// The timer of an effect (frames left or a start delay).
constexpr int EFF_TIMER = 132;

// Byte offsets of the words the effects use.
constexpr int EFFB_ARG = 524, EFFB_TIMER = 528, EFFB_REST = 532, EFFB_AGE = 536;
constexpr int EFFB_SET = 668;

// The wind the wind controller last wrote (x, y per frame); 0 at start.
extern Fixed16 effWind[2];

// Freeze rules: G the freeze group of the record; A any mask; L mask & 15; F the mask
// 15; N none.
enum EffFreeze : uint8_t { EFF_FREEZE_N, EFF_FREEZE_G, EFF_FREEZE_A, EFF_FREEZE_L, EFF_FREEZE_F };
// How a member draws: the default draw, additive, or additive mixed by its level.
enum EffDraw : uint8_t { EFF_DRAW_PLAIN, EFF_DRAW_ADD, EFF_DRAW_ADDMIX };

struct EffMember {
  const char* name;
  ActExecFn exec;
  uint32_t flags;
  ChrNo chr;
  uint32_t attr;
  EffDraw draw;
  bool plainBelow2;  // default draw while the effects level is below 2
  int32_t blend;
  Fixed16 scale;
  int32_t box[3];
  int32_t timer;  // word at byte 528
  EffFreeze freeze;
};

enum EffMemberId : uint8_t {
  EFF_DELAYED_SOUND, EFF_GLINT, EFF_SPARKLE, EFF_DEBRIS, EFF_BOUNCE_PARTICLE, EFF_MAGIC_BOLT, EFF_BOLT_TRAIL,
  EFF_SWIRL, EFF_HEAL_AURA, EFF_HEAL_SPARK, EFF_HIT_SPARK, EFF_FLASH_RING, EFF_FRAGMENT, EFF_BOUNCE_CHIP,
  EFF_DRIFT_GLOW, EFF_FALLING_LEAF, EFF_WIND, EFF_FLOAT_LEAF, EFF_PUFF_RISE, EFF_FALLING_SPARK, EFF_SPARK_TRAIL,
  EFF_DUST, EFF_DUST_BURST, EFF_SPLASH, EFF_MAGIC_SPARKLE, EFF_SMOKE, EFF_SMOKE_RING, EFF_BURST_PUFF,
  EFF_SCATTER_SPARK, EFF_EMBER_DROP, EFF_EMBER_GLOW, EFF_HOMING_EMBER, EFF_RISE_GLOW, EFF_PUFF, EFF_SPARK,
  EFF_PARTICLE, EFF_MEMBERS
};
extern const EffMember effMembers[EFF_MEMBERS];

// A record of list 5 made from member m's row; null on a full pool.
ActRecord* EFFmake(int m);
// Whether the member's freeze rule holds it this frame.
bool EFFfrozen(const ActRecord* a, EffFreeze rule);
// The damped component: v x p / 100, truncated toward zero.
Fixed16 EFFdamp(Fixed16 v, int p);

// The exec of a sprite that lives for its timer: while the timer is above 0 it counts
// down, then the sprite is deleted. It never waits for a freeze.
void EFFexpire(ActRecord* a);

// ---- the members (create -> exec) --------------------------------------------------------
ActRecord* EFFdelayedSound(uint32_t id, int32_t frames);
void EFFdelayedSoundExec(ActRecord* a);
ActRecord* EFFglint(const ActRecord* at);
void EFFglintExec(ActRecord* a);
ActRecord* EFFsparkle();
void EFFsparkleExec(ActRecord* a);
void EFFcelBurstExec(ActRecord* a);
void EFFscreenDriftExec(ActRecord* a);
ActRecord* EFFdebris();
void EFFdebrisExec(ActRecord* a);
ActRecord* EFFbounceParticle();
void EFFbounceParticleExec(ActRecord* a);
ActRecord* EFFmagicBolt();
void EFFmagicBoltExec(ActRecord* a);
void EFFboltTrailExec(ActRecord* a);
ActRecord* EFFswirl();
void EFFswirlExec(ActRecord* a);
ActRecord* EFFhealAura(ActRecord* owner);
void EFFhealAuraExec(ActRecord* a);
ActRecord* EFFhealSpark(const ActRecord* aura);
void EFFhealSparkExec(ActRecord* a);
// Five hit sparks (mode 0-2 pick the spread, others none) and, at effects level 2, a ring.
void EFFhitSparks(const Fixed16* pos, int kind, int mode);
// Three hit sparks, no ring.
void EFFsparkBurst(const Fixed16* pos, int kind, int mode);
ActRecord* EFFhitSpark(int kind);
void EFFhitSparkExec(ActRecord* a);
ActRecord* EFFflashRing();
void EFFflashRingExec(ActRecord* a);
ActRecord* EFFfragment();
void EFFfragmentExec(ActRecord* a);
ActRecord* EFFbounceChip();
void EFFbounceChipExec(ActRecord* a);
ActRecord* EFFdriftGlow();
void EFFdriftGlowExec(ActRecord* a);
ActRecord* EFFfallingLeaf();
void EFFfallingLeafExec(ActRecord* a);
uint32_t EFFleafDraw(ActRecord* a);
ActRecord* EFFwind();
void EFFwindExec(ActRecord* a);
ActRecord* EFFfloatLeaf();
void EFFfloatLeafExec(ActRecord* a);
ActRecord* EFFpuffRise();
void EFFpuffRiseExec(ActRecord* a);
ActRecord* EFFfallingSpark();
void EFFfallingSparkExec(ActRecord* a);
void EFFsparkTrailExec(ActRecord* a);
ActRecord* EFFdust();
void EFFdustExec(ActRecord* a);
ActRecord* EFFdustBurst();
void EFFdustBurstExec(ActRecord* a);
ActRecord* EFFsplash();
void EFFsplashExec(ActRecord* a);
ActRecord* EFFmagicSparkle();
void EFFmagicSparkleExec(ActRecord* a);
ActRecord* EFFsmoke();
void EFFsmokeExec(ActRecord* a);
// count puffs in a ring (0 counts as 1); the last made, null when none could be.
ActRecord* EFFsmokeRing(const Fixed16* pos, int count);
void EFFsmokeRingExec(ActRecord* a);
// 11 puffs of smoke set `set`; the last made.
ActRecord* EFFsmokeBurst(const Fixed16* pos, int set);
ActRecord* EFFburstPuff();
void EFFburstPuffExec(ActRecord* a);
ActRecord* EFFscatterSpark();
void EFFscatterSparkExec(ActRecord* a);
ActRecord* EFFemberDrop(const Fixed16* pos);
void EFFemberDropExec(ActRecord* a);
ActRecord* EFFemberGlow();
void EFFemberGlowExec(ActRecord* a);
ActRecord* EFFhomingEmber(const Fixed16* target);
void EFFhomingEmberExec(ActRecord* a);
ActRecord* EFFriseGlow(const Fixed16* pos);
void EFFriseGlowExec(ActRecord* a);
ActRecord* EFFpuff(int kind);
void EFFpuffExec(ActRecord* a);
ActRecord* EFFspark(int kind);
void EFFsparkExec(ActRecord* a);
ActRecord* EFFparticle(int set);
void EFFparticleExec(ActRecord* a);
