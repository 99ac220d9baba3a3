#pragma once
// Private profile (INI) files: an integer, a string with a default and a size, and a
// string written, in a section under a key. A bare file name lies in the Windows
// folder. Text is code page 932 with CR LF lines; sections and keys are compared with
// ASCII letters folded; every write replaces the whole file through a temporary one.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The key's number (decimal, or hexadecimal after "0x"; an optional sign; digits up
// to the first other character), else the default.
uint32_t getPrivateProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                              const std::string& file);
// Copies the key's text (else the default) into out, at most size - 1 bytes and a
// terminating 0, never splitting a double-byte character; returns the bytes copied.
size_t getPrivateProfileString(const std::string& section, const std::string& key, const char* defaultValue,
                               char* out, size_t size, const std::string& file);
// Sets the key (adding the section and key as needed); false when the file cannot be written.
bool writePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);

}  // namespace plat
