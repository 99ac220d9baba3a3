#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/display.h"

namespace plat {

namespace {

// Virtual clock: ms since start, and the local date-time at start in seconds since 1970.
uint64_t gVirtualMs = 0;
int64_t gVirtualEpochMs = 946684800000;  // 2000-01-01 00:00:00 until a test sets another
int gUtcOffsetMin = 0;

// <chrono> does not compile under the CP932 execution character set; the POSIX clocks do.
uint64_t monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}
const uint64_t gStartMs = monotonicMs();

void realNow(std::time_t& secs, int& ms) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  secs = ts.tv_sec;
  ms = int(ts.tv_nsec / 1000000);
}

SystemTime fromTm(const std::tm& t, int ms) {
  SystemTime s{};
  s.year = uint16_t(t.tm_year + 1900);
  s.month = uint16_t(t.tm_mon + 1);
  s.dayOfWeek = uint16_t(t.tm_wday);
  s.day = uint16_t(t.tm_mday);
  s.hour = uint16_t(t.tm_hour);
  s.minute = uint16_t(t.tm_min);
  s.second = uint16_t(t.tm_sec);
  s.milliseconds = uint16_t(ms);
  return s;
}

SystemTime virtualTime(int64_t offsetSeconds) {
  int64_t total = gVirtualEpochMs + int64_t(gVirtualMs) + offsetSeconds * 1000;
  std::time_t secs = std::time_t(total / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  return fromTm(t, int(total % 1000));
}

}  // namespace

uint32_t clockMs() {
  if (backendOps().virtualClock) return uint32_t(gVirtualMs);
  return uint32_t(monotonicMs() - gStartMs);
}

void sleepMs(uint32_t ms) {
  // A program sleeps at the end of its frame: what it drew shows now.
  presentIfChanged();
  if (backendOps().virtualClock) {
    gVirtualMs += ms;
    return;
  }
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

SystemTime localTime() {
  if (backendOps().virtualClock) return virtualTime(0);
  std::time_t secs;
  int ms;
  realNow(secs, ms);
  std::tm t{};
  localtime_r(&secs, &t);
  return fromTm(t, ms);
}

SystemTime utcTime() {
  if (backendOps().virtualClock) return virtualTime(-int64_t(gUtcOffsetMin) * 60);
  std::time_t secs;
  int ms;
  realNow(secs, ms);
  std::tm t{};
  gmtime_r(&secs, &t);
  return fromTm(t, ms);
}

namespace headless {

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

}  // namespace headless

}  // namespace plat
