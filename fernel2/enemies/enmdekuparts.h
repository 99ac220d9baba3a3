#pragma once
// What the guardians of the Deku family (and the Caster) share: the sparks a blow
// strikes from a solid body, the damage of a core blow, the kill with its burst of
// dust and embers, the 165-frame collapse that ends a guardian, and their movement
// step with its corner slide.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// Words of the pieces: a body's core (+256) and a piece's body (+252).
constexpr int DKU_CORE = 64, DKU_BODY = 63;
// Word 132 (+528) counts the frames of a body's state or sequence, the collapse's too.
constexpr int DKU_FRAMES = 132;

// n embers dropping from the actor, thrown up to +-3 px a frame sideways (the kill
// burst's up to +-8 px when wide) and 2 to 26 px a frame up, with that trail; the wide
// ones live 60-89 frames.
void ENMdekuEmbers(const ActRecord* at, int n, int32_t trail, bool wide = false);
// The damage handler of a solid body: two or three embers, the blow's words cleared;
// the body loses nothing.
void ENMdekuSpark(ActRecord* body);
// The damage of a counted core blow: its power held to 5-10, whatever the defence.
int32_t ENMdekuCoreDamage(const ActRecord* core);
// The kill of a guardian: the reward (from the body, which holds the statistics) and
// its spawn slot's live count down by one unless it is 0.
void ENMdekuKill(ActRecord* body);

// A ring of 15 dust puffs at (x, y - 16 px, z + 64 px) around a random base angle:
// puff i at base + i x 65536 / 15 with velocity (cos x cx, sin x sy, the rise), held
// back |i - 8| x 2 + delay frames.
enum EnmDekuRise { DKU_RISE_NONE, DKU_RISE_COS, DKU_RISE_SIN };  // 0, cos, sin x 3 / 2
struct EnmDekuRing {
  int32_t cx, sy;
  EnmDekuRise rise;
};
void ENMdekuDustRing(const ActRecord* at, const EnmDekuRing& ring, int32_t delay);
// The burst of a core's kill: two dust rings (the second 25 frames later, of its own
// shape), a spray of embers, a brief brightening, a shake and three delayed sounds.
constexpr EnmDekuRing DKU_RING2 = {4, 8, DKU_RISE_COS};
void ENMdekuKillBurst(const ActRecord* core, const EnmDekuRing& ring2 = DKU_RING2);

// One frame of the collapse, by word 132: puffs until frame 160, the brightening to
// double from 90 over 60 frames, hidden with smoke at 159, back to normal from 160
// over 30 frames; at 165 the body frees its core and itself (false).
bool ENMdekuCollapse(ActRecord* body);

// The movement step: the carry and then velocity + knock-back moved (walls ignored
// when loose), the airborne count from the second move, the frame's movement kept, the
// corner slide, solid objects and platforms; on the ground velocity z 0 (pushed out of
// walls when sunk and pushOut), in the air the fall (when fall: 0.375 px a frame per
// frame, 1.5 from 4 px a frame, at most 24); knock-back damped to 75 %.
struct EnmDekuMove {
  bool loose, fall, pushOut;
};
void ENMdekuMove(ActRecord* a, const EnmDekuMove& rule);

// The new body with the core that `makeCore` makes for it in word 64; null, the body
// freed, when the pool has no room for the core.
ActRecord* ENMdekuWithCore(ActRecord* body, ActRecord* (*makeCore)(ActRecord* body));
// The start of a body's frame: its core takes the body's sheet (keeping its cel); the
// target is the player, else the body itself.
ActRecord* ENMdekuBodyStart(ActRecord* body);

// A shadow of that size class under the actor, which owns it.
ActRecord* ENMdekuShadow(ActRecord* a, int sizeClass);
// A word moved one step toward 0.
void ENMdekuTowardZero(int32_t& w);
