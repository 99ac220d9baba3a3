/*
 * Passes the program's clock, sleep and date calls to the current backend and also implements the
 * real-system versions. sleepMs shows pending drawing before it waits, while realSleepMs only
 * waits. The real millisecond count starts at gStartMs, taken during static initialization.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/backendops.h"
#include "platform/display.h"

namespace plat {

namespace {

// <chrono> does not compile under the CP932 execution character set; the POSIX clocks do.
uint64_t monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}
const uint64_t gStartMs = monotonicMs();

// std::tm counts years from 1900 and months from 0, so 99 and 11 become 1999 and 12.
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

}  // namespace

uint32_t clockMs() { return backendOps().clockMs(); }

void sleepMs(uint32_t ms) {
  // A program sleeps at the end of its frame: what it drew shows now.
  presentIfChanged();
  backendOps().sleepMs(ms);
}

SystemTime localTime() { return backendOps().systemTime(false); }

SystemTime utcTime() { return backendOps().systemTime(true); }

SystemTime timeAtMs(int64_t ms) {
  std::time_t secs = std::time_t(ms / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  return fromTm(t, int(ms % 1000));
}

uint32_t realClockMs() { return uint32_t(monotonicMs() - gStartMs); }

void realSleepMs(uint32_t ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // nanosleep writes the unslept time back into ts, so a signal resumes the remainder instead of
  // restarting the full wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

SystemTime realTime(bool utc) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t secs = ts.tv_sec;
  std::tm t{};
  if (utc) gmtime_r(&secs, &t);
  else localtime_r(&secs, &t);
  return fromTm(t, int(ts.tv_nsec / 1000000));
}

}  // namespace plat
