#pragma once
// Gauge bars: a gauge task (run list 25) per bar draws a four-cornered, vertex-coloured
// quad that grows toward the values of its gauge record, follows the window task that
// owns it and hides with it. The records themselves are the window manager's
// (wndGauges); a record's callback is a function id of WndGaugeCallback.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/tactics/wnd.h"

namespace kyr::tac {

using WndGaugeCallback = void (*)(WndGauge* record, int channel);

constexpr int WND_GAUGE_LIST = 25;
// Fields of the gauge task beyond its render record (bytes 152-271): its state and
// the signed offset its creator adds to the owner's draw priority.
constexpr int WND_GAUGE_STATE = 272, WND_GAUGE_PRIORITY = 276;
constexpr uint32_t WND_GAUGE_FROZEN = 0x80000000u, WND_GAUGE_JUMP = 0x40000000u, WND_GAUGE_CONSTANT = 0x20000000u;

// A gauge task for record n owned by owner (null: none), stored in the record in place
// of what it held; null when n is out of range or the pool is empty.
ActTask* WNDcreateGauge(int n, ActTask* owner);
// The same on another run list (the status display keeps its bars on its own list).
ActTask* WNDcreateGaugeOn(int n, ActTask* owner, int list);
int WNDgaugeExec(ActTask* task);
// The signed step toward distance: type 1 constant, 2 by distance, other types the
// whole maximum; never more than the distance.
int32_t WNDgaugeStep(int type, int count, int32_t maximum, int32_t distance);
// Each byte of 0xAARRGGBB: a x wa + b x wb, truncated, then clamped to 0-255.
uint32_t WNDblendColor(uint32_t a, float wa, uint32_t b, float wb);

int32_t WNDgaugeState(const ActTask* task);
void WNDsetGaugeState(ActTask* task, int32_t state);

}  // namespace kyr::tac
