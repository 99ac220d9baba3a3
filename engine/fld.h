#pragma once
// FLD archives and the games' file functions: a relative path such as
// "seq\btl_sub.cfs" is answered from the open archives (read-only packs, possibly
// nested) and otherwise from the loose file; whole-file readers into a caller's
// buffer or a new block, with CNX unpacking by extension in the 3D game.
//
// One source for both games: FLDsetBuild chooses the 3D game's behaviour (failures
// are returned and the game goes on) or the 2D game's (a Retry/Cancel box for a
// missing file, and the program ends on any other failure). The 2D game does not
// call FLDmakePath or FLDreadPacked, passes no out sizes and unpacks with
// FLDloadPacked itself.
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

constexpr int FLD_SLOTS = 32;
constexpr size_t FLD_PATH = 260;
constexpr size_t FLD_MAX_HEADER = 268;  // 12 bytes and a header text area of 256

// One directory entry as stored: the 8.3 name (NUL-padded, not terminated when it
// uses all 12 bytes), the member's offset from the start of its archive (absolute in
// the file once read) and its size.
struct FldEntry {
  char name[12];
  uint32_t offset;
  uint32_t size;
};
static_assert(sizeof(FldEntry) == 20);

struct FldSlot {
  char archivePath[FLD_PATH];  // the disk file (the outermost one for a nested archive)
  FldEntry* directory;         // owned; null when the slot is free
  int32_t count;
  uint32_t headerValue;        // kept, never used
  char prefix[FLD_PATH];       // what precedes every entry name in a lookup
  plat::File* archive;         // the disk file, open while the slot is (owned); null
                               // when the slot was read from a file of the caller's
};

enum FldBuild { FLD_BUILD_3D, FLD_BUILD_2D };
// The program's choice, made once at start (the 3D game's is the default).
void FLDsetBuild(FldBuild build);
FldBuild FLDgetBuild();
// The slot table, for the file instructions and tools; null out of range.
const FldSlot* FLDslot(int slot);
// Frees every slot (the end of a run, a test).
void FLDreset();

// The order of the directories: without case, in the Windows user-locale order
// (punctuation before digits before letters). <0, 0, >0.
int FLDcompare(const char* a, const char* b);

// Opens an archive file into slots from firstSlot on, its nested archives into the
// following ones (breadth first, at most up to slot 31). The file stays open while
// a slot holds it: members are read through it, never by opening the path again.
// 3D: the number of slots filled, 0 on failure. 2D: 1 when the file could be opened.
int FLDopenArchive(const char* path, int firstSlot);
// Reads the archive at the file's position (size bytes long, base its position in
// the file) into a slot; 0 when it is refused (a wrong magic, a header, name, count,
// offset or size that does not fit).
int FLDreadHeader(plat::File* file, int slot, const char* archivePath, const char* prefix, uint64_t base,
                  uint64_t size);
void FLDclearSlot(int slot);
bool FLDfind(const char* path, int* index, int slot);

// The first slot that holds the path (else the loose file): an open handle positioned
// at the data, and its size. Null when nothing answers (2D: after the box's Cancel).
plat::File* FLDopen(const char* path, uint32_t* size);
// out = folder, a backslash, name (name may be out); cut to outSize.
char* FLDmakePath(const char* folder, const char* name, char* out, size_t outSize);

// Whole file into the caller's buffer of capacity bytes; *size (may be null) gets
// the bytes delivered. 1 on success; 0 when it fails or does not fit.
int FLDreadFile(const char* path, void* buffer, size_t capacity, uint32_t* size);
// Whole file into a new zero-filled block (free it with std::free), null on failure.
uint8_t* FLDloadFile(const char* path, uint32_t* size);
// Replaces the file with the data (through a temporary file); 1 or 0.
int FLDwriteFile(const char* path, const void* data, size_t size);
// A CNX image unpacked into the caller's buffer or a new block of the unpacked size.
int FLDreadPacked(const char* path, void* buffer, size_t capacity, uint32_t* size);
uint8_t* FLDloadPacked(const char* path, uint32_t* size);

// Loose files only: with the retry box on failure (null on Cancel), or plainly.
plat::File* FLDopenRetry(const char* path);
plat::File* FLDopenPlain(const char* path);
bool FLDfileExists(const char* path);

// Tells standard error that the game gives up on the file of a path: a loose file by
// its own path, a member of an open archive by the archive that holds it (the damage
// is in that file). The fault is what the reader saw (plat::reportBadFile says what the
// host shows over it).
void FLDreportBad(const char* path, plat::FileFault fault);
// What a CNX image that does not unpack shows: no header of its kind, or a header
// whose size the bytes after it cannot yield (cut short).
plat::FileFault FLDpackedFault(const uint8_t* image, size_t n);

// Kind of the drive of the path's first letter: removable 5, fixed 1, remote 2,
// CD-ROM 3, RAM disk 4, else 0.
int FLDdriveType(const char* path);
// The text after the last '.' of the path (a pointer into it; "" when none).
const char* FLDextension(const char* path);

// Sends the main window its close message with the code and ends the program with
// exit code 1.
[[noreturn]] void FLDfatalExit(int code);
