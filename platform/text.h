#pragma once
// Conversion between the programs' own text (code page 932) and the host's UTF-8,
// used at the edges of the platform layer: file names, window titles, boxes, the terminal.
#include <string>
#include <vector>

namespace plat {

// Plain literals are compiled to code page 932; u8"" literals stay UTF-8 and
// this turns one into a std::string (host file names, terminal text).
inline std::string u8str(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string cp932ToUtf8(const std::string& s);
std::string utf8ToCp932(const std::string& s);
// True when b can start a two-byte character of code page 932.
bool isLeadByte(unsigned char b);
// Splits a text at any of the separator characters, never inside a two-byte
// character (whose second byte may be a backslash). Empty parts are kept.
std::vector<std::string> splitCp932(const std::string& s, const char* separators);
// ASCII-only case folding, which is how Windows compares the names the programs use.
std::string asciiLower(const std::string& s);
bool equalNoCase(const std::string& a, const std::string& b);

}  // namespace plat
