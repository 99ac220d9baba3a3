#include "platform/backend/headless/headless_clock.h"

#include <ctime>

namespace plat::headless {

namespace {
// Ms since start, and the local date-time at start in ms since 1970.
uint64_t gVirtualMs = 0;
int64_t gVirtualEpochMs = 946684800000;  // 2000-01-01 00:00:00 until a test sets another
int gUtcOffsetMin = 0;
}  // namespace

uint32_t clockMs() { return uint32_t(gVirtualMs); }

void sleepMs(uint32_t ms) { gVirtualMs += ms; }

SystemTime systemTime(bool utc) {
  int64_t offsetSeconds = utc ? -int64_t(gUtcOffsetMin) * 60 : 0;
  return timeAtMs(gVirtualEpochMs + int64_t(gVirtualMs) + offsetSeconds * 1000);
}

void advanceClock(uint32_t ms) { gVirtualMs += ms; }

void setClockMs(uint32_t ms) {
  gVirtualEpochMs += int64_t(gVirtualMs) - int64_t(ms);
  gVirtualMs = ms;
}

void setDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                 uint16_t second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm treats the fields as UTC, which is how the virtual local time is kept.
  gVirtualEpochMs = int64_t(timegm(&t)) * 1000 - int64_t(gVirtualMs);
}

void setUtcOffsetMinutes(int minutes) { gUtcOffsetMin = minutes; }

void resetClock() {
  gVirtualMs = 0;
  gVirtualEpochMs = 946684800000;
  gUtcOffsetMin = 0;
}

}  // namespace plat::headless
