#pragma once
// The two display lists of a drawn frame: the back list before the 3D scene and the
// front list after it. A task is in a list by the bits of its flag word and drawn in
// descending order of its sort key (list number and display priority at +4), by the
// draw callback of the surface slot its display part names, as a six-digit number,
// or as a 3D object at its place in the 2D order.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/display/dglbits.h"

namespace kyr::dgl {

// 2D mode byte of the display part: draw the task as a six-digit number.
constexpr uint8_t DGL_NUMBER_MODE = 0x8;

constexpr int kDisplayListSize = 1000;  // the task pool's size: the list cannot overflow

// The display part of a task (the first 72 bytes of its render record, at +152).
inline uint8_t* DGLdisplayPart(ActTask* t) { return reinterpret_cast<uint8_t*>(t) + 152; }

void DGLdrawBackList();
void DGLdrawFrontList();
// Sorts and draws what the last gather collected. A task with DGL_AS_3D is drawn by
// the scene (scn::SCNdrawTask), which may delete tasks: entries of the list whose
// record was deleted meanwhile are skipped.
void DGLdrawDisplayList();
void DGLdrawNumber(ActTask* task);

}  // namespace kyr::dgl
