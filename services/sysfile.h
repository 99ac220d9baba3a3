#pragma once
// The menu's file openers and whole-file readers with their system-modal Retry/Cancel
// boxes, the unpacking read of ".gcs" images, and the fatal exit.
#include <cstddef>

#include "platform/files.h"

// Opens a file for reading; while it fails, the "ファイルが開けません" box asks Retry or
// Cancel. Null on Cancel.
plat::File* SYSopenFile(const char* path);
// The whole file in a new block (std::free it) with one zero byte after it; *size (may
// be null) gets the file's length. Cancel in either box ends the program.
char* SYSreadFile(const char* path, size_t* size = nullptr);
// A ".gcs" file unpacked into a block of exactly its length (std::free it), as
// SYSreadFile reads it. Null (with a diagnostic) when the stream is malformed or
// unpacks to more than 512,000 bytes.
char* SYSreadGcs(const char* path, size_t* size = nullptr);
// Sends the main window its close message with the code and ends the program with
// exit code 1.
[[noreturn]] void SYSfatalExit(int code);
