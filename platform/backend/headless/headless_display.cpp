/*
 * Passes a test's display settings on to the display code and keeps no state of its own.
 */
#include "platform/backend/headless/headless_display.h"

#include "platform/display.h"

namespace plat::headless {

void resetDisplay() { clearDisplay(); }
void failLock(int skip) { failNextLock(skip); }
void failUnlock(int skip) { failNextUnlock(skip); }
void setDisplayFails(bool fails) { setDisplayRefused(fails); }

}  // namespace plat::headless
