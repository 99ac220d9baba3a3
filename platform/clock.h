#pragma once
// The millisecond clock, the system time and sleeping. On the headless backend the
// clock is virtual: it moves only when the program sleeps or a test advances it.
#include <cstdint>

namespace plat {

struct SystemTime {
  uint16_t year;
  uint16_t month;      // 1-12
  uint16_t dayOfWeek;  // 0 = Sunday
  uint16_t day;        // 1-31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

// Milliseconds since the program started (wraps at 2^32 like the system's).
uint32_t clockMs();
void sleepMs(uint32_t ms);
SystemTime localTime();
SystemTime utcTime();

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
}  // namespace headless

}  // namespace plat
