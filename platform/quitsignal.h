#pragma once
// SIGINT and SIGTERM in front of a person. The program is asked to end as when its
// window is closed (the real backend's quit event), and ends for certain within a
// second whatever it waits in: a box or dialog, a program it started, a wait for a
// click. Headless runs keep the signals' default action, which ends them at once.
namespace plat {

// Installs the handlers once. askToQuit runs on a thread of the handlers' own when
// the first signal comes, so it must be safe to call from any thread (the real
// backend pushes its quit event). A second signal, or the program still running a
// moment later, ends the program by the signal's default action.
void catchQuitSignals(void (*askToQuit)());
// The signal that asked the program to end, 0 while none has.
int quitSignal();
// Whether the handlers are installed (the program then passes the signal on to a
// program it waits for, platform/process.h).
bool quitSignalsCaught();

}  // namespace plat
