#pragma once
// What every fuzz target shares: one headless platform with its own prefix folder for
// the whole run (made at the first input, removed at exit), and the input written as
// a file on drive C: for the readers that open files by Windows path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/debug.h"

namespace fuzz {

// Starts the platform once; later calls clear what it logged and return its prefix
// folder. Every input begins with a call of it (or of putFile).
const std::string& prefix();
// Writes the bytes to C:\name (name without folders) and returns the Windows path.
std::string putFile(const char* name, const uint8_t* data, size_t size);

// Runs fn, taking a program end (a fatal exit after a refused file) as the reader's
// refusal: the platform turns it into an exception here.
template <typename Fn>
void run(Fn fn) {
  try {
    fn();
  } catch (const plat::ExitCalled&) {
  }
}

}  // namespace fuzz
