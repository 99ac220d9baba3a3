/*
 * Passes each statement to a callback and stops at the first one refused; skipped lines still
 * count, so the number in the error matches the source.
 */
#include "tools/writers/textlines.h"

bool TXTparseLines(const std::string& text, std::string* error, const TextLineFn& fn) {
  std::istringstream lines(text);
  std::string line;
  for (int lineNo = 1; std::getline(lines, line); lineNo++) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::string what, why;
    if (!(in >> what)) continue;
    if (!fn(what, in, &why)) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
  }
  return true;
}
