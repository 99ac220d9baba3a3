#pragma once
// The user's default language as a Windows language id (primary id in the low 10 bits).
#include <cstdint>
#include <string>

namespace plat {

// From GP25_LANGID (decimal or 0x hex) when set, else from the host locale
// (LC_ALL, LC_MESSAGES, LANG): ja gives 0x0411, en 0x0409, and so on.
uint16_t userDefaultLangId();
// A test or a setting fixes the id; 0 goes back to the host's.
void setUserDefaultLangId(uint16_t id);
// The Windows language id of a locale name such as "ja_JP.UTF-8" (0 when unknown).
uint16_t langIdFromLocale(const std::string& locale);

}  // namespace plat
