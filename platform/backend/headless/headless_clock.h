#pragma once
// The headless backend's virtual clock: it moves only when the program waits or a
// test advances it, from a local date and time a test may set.
#include <cstdint>

#include "platform/clock.h"

namespace plat {

namespace headless {
void advanceClock(uint32_t ms);
// Sets the clock's reading without moving the date and time (a long-running system).
void setClockMs(uint32_t ms);
// Sets the local date and time the virtual clock starts from; the day of the week
// is computed. UTC is local time less the offset (minutes, default 0).
void setDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                 uint16_t second);
void setUtcOffsetMinutes(int minutes);
void resetClock();

// The backend's side of the clock: the reading, a sleep (the clock moves by ms) and
// the local or UTC date and time.
uint32_t clockMs();
void sleepMs(uint32_t ms);
SystemTime systemTime(bool utc);
}  // namespace headless

}  // namespace plat
