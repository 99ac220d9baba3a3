#pragma once
// The display as a test sets it: a fresh count, failing locks, no display at all.

namespace plat {

namespace headless {
// Starts the count and forgets the last frame (a new test); no lock failure is pending.
void resetDisplay();
// Makes one later lock (or unlock) of any surface fail: the one after `skip` more
// that succeed. For the failure paths of the software blitters.
void failLock(int skip = 0);
void failUnlock(int skip = 0);
// A display that cannot be opened (a machine without one), until reset.
void setDisplayFails(bool fails);
}  // namespace headless

}  // namespace plat
