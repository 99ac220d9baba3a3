#pragma once
// The 2D game's frame pacing: each time the message loop is idle it decides from the
// clock whether a full frame (logic and drawing), a logic-only frame or nothing runs.
// Drawing is what is dropped under load: logic keeps the game's speed while drawn
// frames fall to one in gmSkipLimit frame periods at worst.
#include <cstdint>

// Skip counter: 1 after a full frame, plus one for each logic-only frame since.
extern uint32_t gmSkipCount;
// Accumulated lateness in ms.
extern uint32_t gmLateness;
// The clock at the last decision that ran a frame.
extern uint32_t gmLastTick;

// The frame period in ms: 16, 20, 24, 28, 32 by speed option (others 16), doubled
// by 2INT.
uint32_t GMframePeriod();
enum : int { GM_NO_FRAME = -1, GM_FULL_FRAME = 0, GM_LOGIC_FRAME = 1 };
// The decision at clock time now: GM_NO_FRAME, or the logic-only flag of the frame
// to run (the caller runs it; its duration counts toward the next decision).
int GMframeDecision(uint32_t now);
// The earliest clock time at which a decision runs a frame, for the loop's wait.
uint32_t GMnextFrameTime();
// The state at start: skip counter 1, no lateness, the last tick now.
void GMresetPacing(uint32_t now);
