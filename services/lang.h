#pragma once
// The user's language as a Windows primary language id and its two-letter code,
// the name of the games' per-language script folders.
#include <cstdint>

// GetUserDefaultLangID & 0x3FF.
uint32_t SYSgetLanguage();
// Copies the code of id with its NUL (3 bytes) into out; ids of 64 and above give "DM".
void SYSgetLanguageCode(char* out, uint32_t id);
