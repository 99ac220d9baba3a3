#pragma once
// The field's other sprite actors: drop shadows, damage digits, the banner picture and
// its darkened band, the caption banner, balloons over actors, the play timer display
// and map-wide drifting sprites that wrap around the map. They live in list 5 like
// the effects and use the same words.
#include <cstdint>

#include "fernel2/gfx/actsys.h"

// A drop shadow of size class 0-3, shown for one frame; the caller sets pos to the
// owner's and parent. Null on a full pool.
ActRecord* EFFshadow(int sizeClass);
void EFFshadowExec(ActRecord* a);

// Digits of a damage value hopping out of a hit actor (a controller that makes up to
// three digit sprites); the caller sets the position.
ActRecord* EFFdamageDigits(int32_t value);
void EFFdigitsExec(ActRecord* a);
void EFFdigitExec(ActRecord* a);

// The picture of banner n fading in and out over a darkened band.
ActRecord* EFFbannerPicture(int n);
void EFFbannerPictureExec(ActRecord* a);

// A balloon of picture n over owner for `frames` frames, styles 1-4 its entrance.
ActRecord* EFFemote(int n, int style, int32_t frames, ActRecord* owner);
void EFFemoteExec(ActRecord* a);

// The caption banner of information cel n: bounces in, holds, slides out.
ActRecord* EFFbanner(int n);
void EFFbannerExec(ActRecord* a);

// The play timer shown as mm:ss:hh from game variable 160 (frames).
ActRecord* EFFtimerDisplay();
void EFFtimerDisplayExec(ActRecord* a);
// The eight cels of the timer for v frames (capped at 359999), in screen order.
void EFFtimerCels(int32_t v, ChrNo* out);

// A sprite drifting across the map, wrapping at its edges (sizes in words at bytes
// 432 and 436), drawn at its map position.
ActRecord* EFFwrapDrift();
void EFFwrapDriftExec(ActRecord* a);
uint32_t EFFscrollDraw(ActRecord* a);
