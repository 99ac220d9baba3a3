#pragma once
// The walkers: task records of list 0 whose callback is their state. A walker enters
// from an edge, walks straight, decides, walks diagonally or on the other axis, grows
// in place or while walking, shrinks back or to nothing, and once gone makes a new
// walker in its place.
#include <cstdint>

#include "menu/tsk.h"

// The 23 frame sequences: six frame numbers, the end marker, 0.
constexpr uint16_t kSvrSeqEnd = 0xFFFF;
extern const uint16_t kSvrSequences[23][8];

void SVRspawnWalker();
void SVRdecide(TaskRecord* r);

void SVRwalkLeftStart(TaskRecord* r);
void SVRwalkLeft(TaskRecord* r);
void SVRleaveLeft(TaskRecord* r);
void SVRwalkRightStart(TaskRecord* r);
void SVRwalkRight(TaskRecord* r);
void SVRleaveRight(TaskRecord* r);
void SVRwalkUpStart(TaskRecord* r);
void SVRwalkUp(TaskRecord* r);
void SVRleaveUp(TaskRecord* r);
void SVRwalkDownStart(TaskRecord* r);
void SVRwalkDown(TaskRecord* r);
void SVRleaveDown(TaskRecord* r);
void SVRdownLeftStart(TaskRecord* r);
void SVRdownLeft(TaskRecord* r);
void SVRleaveDownLeft(TaskRecord* r);
void SVRdownRightStart(TaskRecord* r);
void SVRdownRight(TaskRecord* r);
void SVRleaveDownRight(TaskRecord* r);
void SVRupLeftStart(TaskRecord* r);
void SVRupLeft(TaskRecord* r);
void SVRleaveUpLeft(TaskRecord* r);
void SVRupRightStart(TaskRecord* r);
void SVRupRight(TaskRecord* r);
void SVRleaveUpRight(TaskRecord* r);

void SVRzoomStart(TaskRecord* r);
void SVRzoom(TaskRecord* r);
void SVRzoomLeftStart(TaskRecord* r);
void SVRzoomLeft(TaskRecord* r);
void SVRzoomRightStart(TaskRecord* r);
void SVRzoomRight(TaskRecord* r);
void SVRunzoom(TaskRecord* r);
void SVRshrinkToWalk(TaskRecord* r);
void SVRshrinkAway(TaskRecord* r);

// A state's function name ("SVRwalkLeft"); "?" for another callback.
const char* SVRstateName(TaskFunc f);
