#pragma once
// The keyboard's subtype as a test sets it.

namespace plat {

namespace headless {
void setKeyboardSubtype(int subtype);
}  // namespace headless

}  // namespace plat
