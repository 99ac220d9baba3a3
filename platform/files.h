#pragma once
// Files and folders by Windows path (resolved through the drive map): open, read,
// seek, size and write, whole-file replacement through a temporary file and a
// rename, folder listings with attributes, folder creation and file copies.
// Names given and returned are code page 932.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostfile.h"

namespace plat {

enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a link: listed and deleted as a file, never followed
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

struct File;  // an open file; close it with fileClose

// Opens an existing file for reading (null when it is missing or a folder).
File* fileOpen(const std::string& winPath);
// Creates or truncates a file for writing (null when it cannot be made).
File* fileCreate(const std::string& winPath);
// Another handle on an open file, at pos: it reads (and writes) at a place of its own,
// so neither handle moves the other, and the file stays open until both are closed,
// in either order. Null for a null file.
File* fileShare(File* f, uint64_t pos);
void fileClose(File* f);
// Reads up to n bytes; *got receives what was read (0 at the end). False on an error.
bool fileRead(File* f, void* buf, size_t n, size_t* got);
bool fileWrite(File* f, const void* buf, size_t n);
bool fileSeek(File* f, uint64_t pos);
uint64_t fileSize(File* f);

// Replaces the whole file with data: written to a temporary file beside it, then
// renamed over it, so a failed write leaves the old file as it was. A read-only file
// is refused; the new file keeps the old one's mode.
bool writeFileReplacing(const std::string& winPath, const void* data, size_t n);

// The same for a host path: replaceHostFile (platform/hostfile.h).

// What a program found wrong with a file it gives up on.
enum class FileFault { Missing, Folder, Unreadable, Empty, CutShort, NotItsKind };
// Tells the person running the program, on standard error whatever the debug setting
// says, that it cannot use a file: one line "<program>: <Windows path> (<host path>):
// <what is wrong>". What the file is on the host (missing, a folder, empty) is said
// over what the reader saw, since that is what the person will find there. A file is
// told of once a run. The line goes to the debug log too.
// A member of an archive is named after the archive's fault ("cut short at X").
void reportBadFile(const std::string& winPath, FileFault seen, const std::string& member = "");
// The same for a host file (the registry, the drive map, a file named by an option).
void reportBadHostFile(const std::string& host, FileFault seen);
// The text of a fault ("missing", "empty", "cut short", ...).
const char* fileFaultText(FileFault f);
// How many times a file was given up on this run (each report counts, told or not).
uint32_t badFileReports();
// Forgets the files told of, so that each is told again (a fresh run).
void forgetToldBadFiles();

// Reads a whole host file: its size first, then one read of that size; a file whose
// size is not known ahead (a pipe) is read on to its end. False when it cannot be
// opened or read (a folder, a missing file).
bool readHostFile(const std::string& host, std::vector<uint8_t>& out);
bool readHostFile(const std::string& host, std::string& out);

// Makes a new host folder of its own in the temporary folder the environment names
// (TMPDIR, else /tmp): STEM-XXXXXX. Its path, or "" when it cannot be made.
std::string makeHostTempFolder(const std::string& stem);

// Listings do not follow links: a link is an entry of its own (FILE_ATTRIBUTE_REPARSE_POINT,
// never a folder; the size of the file it names, else 0), so no tree walk leaves the
// tree through one.
struct FindData {
  std::string name;     // the name alone, code page 932
  uint32_t attributes;  // FILE_ATTRIBUTE_*
  uint64_t size;        // 0 for folders
};

// The entries of a folder whose names match the pattern's last part ('*' and '?',
// without case; "*.*" matches every name), "." and ".." left out, sorted by name without case.
// False when the folder cannot be listed.
bool findFiles(const std::string& winPattern, std::vector<FindData>& out);
// The attributes of a file or folder (a link's own), INVALID_FILE_ATTRIBUTES when it does not exist.
uint32_t fileAttributes(const std::string& winPath);
// Read-only is the write bit, and it is checked here, whoever runs the program: a
// folder without it takes no new entries, a file without it is not replaced.
// Only FILE_ATTRIBUTE_READONLY is kept; false for a link or a missing name.
bool setFileAttributes(const std::string& winPath, uint32_t attributes);
// Fails in a read-only folder.
bool createFolder(const std::string& winPath);
// Removes an empty folder (RemoveDirectory); false when it holds anything or is a link.
bool removeFolder(const std::string& winPath);
// Copies a file (its data); with failIfExists an existing target is left alone and
// the copy fails. The target is written through a temporary file and a rename. A copy
// onto the source itself, into a read-only folder or larger than the target drive's
// free space fails.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);
// Deletes a file; a link is deleted itself, never what it points to.
bool deleteFile(const std::string& winPath);

// The space of a drive in clusters, as the file system reports it: 512-byte sectors,
// clusters of 1 sector on media under 32 MB and of 8 sectors (4 KB) or more above,
// counts capped at 32 bits. False when the drive has no medium or no folder.
bool diskFreeSpace(const std::string& rootPath, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                   uint32_t* freeClusters, uint32_t* totalClusters);

}  // namespace plat
