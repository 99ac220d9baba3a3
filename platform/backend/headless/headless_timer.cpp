/*
 * Hands a test's timer range and working flag to the timers module.
 */
#include "platform/backend/headless/headless_timer.h"

#include "platform/timer.h"

namespace plat::headless {

void setTimerCaps(uint32_t periodMin, uint32_t periodMax, bool works) { timers::setCaps(periodMin, periodMax, works); }

}  // namespace plat::headless
