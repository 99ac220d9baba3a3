/*
 * Passes a test's keyboard subtype straight on to the keyboard module.
 */
#include "platform/backend/headless/headless_keyboard.h"

#include "platform/keyboard.h"

namespace plat::headless {

void setKeyboardSubtype(int subtype) { keyboard::setSubtype(subtype); }

}  // namespace plat::headless
