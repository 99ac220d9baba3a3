#pragma once
// The screen-saver host: the command line ("/s" the saver full screen, "/c" or none
// the settings dialog, "/p N" a preview window, "/a" the password change, which is not
// kept), the saver's window class and the default handling that closes a full-screen
// saver on a key, a button, a mouse move or focus loss.
#include <cstdint>
#include <string>

#include "platform/window.h"

enum class SvrMode { Saver, Configure, Preview, Password };
// The mode of an argument text (switches in any case, after '/' or '-').
SvrMode SVRparseMode(const std::string& cmdLine);
// The window a preview is to sit in: the number after "/p" ("/p 1234", "/p:1234");
// 0 for none.
uint64_t SVRpreviewParent(const std::string& cmdLine);

struct SvrHostRun {
  int64_t ticks = -1;       // headless: the window closes after this many timer ticks
  std::string traceFile;    // one line a live record after every tick
};

// Runs the saver in its mode; the exit code.
int SVRhostMain(const std::string& cmdLine, const SvrHostRun& run);

// The host's handling of what the saver hands on.
plat::LResult SVRdefProc(plat::Hwnd window, uint32_t message, plat::WParam wParam, plat::LParam lParam);
// The trace lines of the live records after tick T.
std::string SVRtraceLines(uint32_t tick);
