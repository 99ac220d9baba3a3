#pragma once
// The text descriptions the writers read: one statement a line, its first word saying
// what it is; '#' starts a comment and blank lines are skipped.
#include <functional>
#include <sstream>
#include <string>

// fn gets the first word and the rest of the line; it returns false with the reason
// in *why, which becomes "line N: reason" in *error.
using TextLineFn = std::function<bool(const std::string& what, std::istringstream& rest, std::string* why)>;
bool TXTparseLines(const std::string& text, std::string* error, const TextLineFn& fn);
