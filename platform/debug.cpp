#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/text.h"

namespace plat {

namespace {
std::vector<std::string> gLog;
// Worker threads (the 2D game's decoder, the MIDI device) write diagnostics too.
std::mutex gLogMutex;
ExitHook gExitHook;
const size_t kLogLimit = 100000;  // a runaway loop of diagnostics must not eat memory
// The counted line last logged: its text, how often it came, and the log line it is.
std::string gCountedText, gCountedLine;
uint32_t gCountedTimes = 0;

std::string stripped(const std::string& line) {
  std::string l = line;
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
  return l;
}

void toStderr(const std::string& l) {
  const char* dbg = std::getenv("GP25_DEBUG");
  if (dbg && std::strcmp(dbg, "1") == 0) std::fprintf(stderr, "%s\n", cp932ToUtf8(l).c_str());
}

// Under gLogMutex.
void append(const std::string& l) {
  if (gLog.size() >= kLogLimit) gLog.erase(gLog.begin(), gLog.begin() + kLogLimit / 2);
  gLog.push_back(l);
  toStderr(l);
}

std::string formatted(const char* fmt, va_list ap) {
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}
}  // namespace

void debugOut(const std::string& line) {
  std::string l = stripped(line);
  std::lock_guard<std::mutex> lock(gLogMutex);
  append(l);
}

void debugPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string l = formatted(fmt, ap);
  va_end(ap);
  debugOut(l);
}

void debugOutCounted(const std::string& line) {
  std::string l = stripped(line);
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gCountedTimes && l == gCountedText && !gLog.empty() && gLog.back() == gCountedLine) {
    gCountedTimes++;
    gCountedLine = l + " (" + std::to_string(gCountedTimes) + " times)";
    gLog.back() = gCountedLine;
    // Standard error cannot take a line back: it hears of the count now and then.
    if ((gCountedTimes & (gCountedTimes - 1)) == 0) toStderr(gCountedLine);
    return;
  }
  append(l);
  gCountedText = gCountedLine = l;
  gCountedTimes = 1;
}

void debugPrintfCounted(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string l = formatted(fmt, ap);
  va_end(ap);
  debugOutCounted(l);
}

const std::vector<std::string>& debugLog() { return gLog; }
void clearDebugLog() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLog.clear();
}

bool debugLogHas(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  for (const auto& l : gLog)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void setExitHook(ExitHook hook) { gExitHook = std::move(hook); }

void exitProcess(int code) {
  if (gExitHook) gExitHook(code);
  // The sound, music and movie threads stop before the exit handlers destroy what
  // they use (the synthesizer, the recorder of a headless run).
  shutdown();
  std::fflush(nullptr);
  std::exit(code);
}

void setThrowingExitHook() {
  setExitHook([](int code) { throw ExitCalled{code}; });
}

}  // namespace plat
