#pragma once
// The draw list: once per drawn frame the actors to be drawn are gathered from the
// visible run lists, sorted by depth with a Shell sort and drawn into the back
// buffer through their own draw functions or the default one.
#include "fernel2/gfx/actsys.h"

constexpr int ACT_DRAW_MAX = 4000;

// The list (null-terminated) and its count; the sort keys are kept beside it, so the
// actors' depth words are never changed.
extern ActRecord* actDrawList[ACT_DRAW_MAX + 1];
extern int32_t actDrawKeys[ACT_DRAW_MAX + 1];
extern int actDrawCount;

// The sort key of an actor: depth, negated with flags bit 23, less screen y with
// bit 22, plus the depth shake with ATTR_SHAKE.
int32_t ACTdrawKey(const ActRecord* a);
void ACTbuildDrawList();
// The first gap of the sort for n entries (1, 4, 13, 40, ... not below n / 3).
int ACTfirstGap(int n);
void ACTsortDrawList();
// Draws a null-terminated list in order; the number drawn.
int ACTdrawList(ActRecord* const* list);
// The default draw (the blit's result, 0 when nothing is drawn) and the unscaled one.
uint32_t ACTdraw(ActRecord* a);
uint32_t ACTdrawFast(ActRecord* a);
