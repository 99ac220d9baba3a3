#include "engine/mth.h"

#include <cmath>

#include "platform/clock.h"

namespace {

MthBuild mthB = MTH_BUILD_KYR;

// floor(v), except that a value within rounding noise of a whole number is that number,
// so the exact end points (sin 0, atan 1 = an eighth of a turn) come out exact.
uint16_t floorExact(long double v) {
  long double r = std::nearbyint(v);
  if (std::fabs(v - r) < 1e-9L) return uint16_t(r);
  return uint16_t(std::floor(v));
}

struct Tables {
  uint16_t sinT[1024];
  uint16_t atanT[1025];
  Tables() {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < 1024; k++) sinT[k] = floorExact(65536.0L * std::sin(2 * pi * k / 4096.0L));
    for (int k = 0; k <= 1024; k++) atanT[k] = floorExact(65536.0L / (2 * pi) * std::atan(k / 1024.0L));
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

int32_t tabPos(uint32_t angle) {
  if (mthB == MTH_BUILD_MENU) return int32_t((angle & 0xFFFF) >> 4);
  return int32_t((((angle & 0xFFFF) + 8) & 0xFFFF) >> 4);
}

}  // namespace

const uint16_t* const mthSinTable = tables().sinT;
const uint16_t* const mthAtanTable = tables().atanT;
uint32_t mthSeed = 1;

void MTHsetBuild(MthBuild build) { mthB = build; }
MthBuild MTHbuild() { return mthB; }

int32_t MTHsin(uint32_t angle) {
  const uint16_t* T = tables().sinT;
  int32_t i = tabPos(angle), j;
  switch (i & 0xC00) {
    case 0: return T[i];
    case 0x400: j = 0x800 - i; return j < 1024 ? T[j] : 65536;
    case 0x800: return -int32_t(T[i - 2048]);
    default: j = 0x1000 - i; return j < 1024 ? -int32_t(T[j]) : -65536;
  }
}

int32_t MTHcos(uint32_t angle) {
  const uint16_t* T = tables().sinT;
  int32_t i = tabPos(angle), j;
  switch (i & 0xC00) {
    case 0: return i == 0 ? 65536 : T[1024 - i];
    case 0x400: return -int32_t(T[i - 1024]);
    case 0x800: j = 0xC00 - i; return j < 1024 ? -int32_t(T[j]) : -65536;
    default: return T[i - 3072];
  }
}

int32_t MTHatanRatio(int32_t a, int32_t b) {
  const uint16_t* A = tables().atanT;
  // Magnitudes and quotients in 64 bits: no input overflows on the way.
  int64_t x = a < 0 ? -int64_t(a) : a, y = b < 0 ? -int64_t(b) : b;
  if (mthB != MTH_BUILD_FERNEL && (x < 256 || y < 256) && x < 65536 && y < 65536) {
    x *= 256;
    y *= 256;
  }
  if (x < 256) return 0;
  if (y < 256) return 0x4000;
  // Quotients stay within the table for the magnitudes that reach here; clamp anyway
  // so that no input reads past it.
  auto at = [&](int64_t k) { return int32_t(A[k < 0 ? 0 : (k > 1024 ? 1024 : k)]); };
  if (x > y) return 0x4000 - at((4 * y) / (x >> 8));
  return at((4 * x) / (y >> 8));
}

int32_t MTHbearing(int32_t x, int32_t y) {
  int32_t r = MTHatanRatio(x, y), v;
  if (x >= 0)
    v = y < 0 ? r : 0x8000 - r;
  else
    v = y >= 0 ? 0x8000 + r : 0x10000 - r;
  if (mthB == MTH_BUILD_FERNEL) v = (v + 0x4000) & 0xFFFF;
  return v;
}

int32_t MTHatan2(int32_t x, int32_t y) {
  int32_t c = MTHatanRatio(y, x);
  if (y >= 0) return x >= 0 ? c : 0x8000 - c;
  return x < 0 ? 0x8000 + c : 0x10000 - c;
}

void MTHrandomize() {
  if (mthB != MTH_BUILD_KYR) return;
  plat::SystemTime t = plat::utcTime();
  mthSeed = plat::clockMs() + t.year + uint32_t(t.month) * t.day + uint32_t(t.dayOfWeek) * t.hour -
            uint32_t(t.minute) * t.second;
}

uint32_t MTHrand(uint32_t n) {
  mthSeed = mthSeed * 1103515245u + 12345u;
  if (mthB == MTH_BUILD_SAVER) n &= 0xFFFF;
  if (n == 0) return 0;
  return (mthSeed >> 16) % n;
}
