#pragma once
// Starting another program from the menu and waiting until it ends.
#include <cstddef>

// The menu's own folder, made current again after every launch (kept by the menu at
// start; without it the folder that was current before the launch).
void SYSsetMenuFolder(const char* folder);

// Runs the program of path with the argument text and waits for it to end. The
// path's folder (before its last backslash) becomes the current and working folder;
// a path without any '.' gets ".exe" appended in the caller's buffer (of pathSize
// bytes, when it has room). The command line is the path, a blank and the arguments.
// 1 when the program ran; 0 when it could not be started (returned at once). The menu's
// folder is current again afterwards.
int SYSexecWait(char* path, size_t pathSize, const char* args);
