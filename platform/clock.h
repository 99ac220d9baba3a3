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

// The calendar date and time ms after 1970-01-01 00:00:00, read as UTC.
SystemTime timeAtMs(int64_t ms);

// The system's own clock, whatever the backend: the real backend's reading, sleep,
// and local or UTC date and time.
uint32_t realClockMs();
void realSleepMs(uint32_t ms);
SystemTime realTime(bool utc);

}  // namespace plat
