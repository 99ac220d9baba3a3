/*
 * Answers file requests from a fixed table of archive slots, falling back to loose files on disk
 * when no slot holds the path. FLDopenArchive fills slots through readHeader, one for the archive
 * and one for each archive nested in it. FLDopen asks the slots in order through FLDfind and hands
 * back a positioned handle, on which the whole-file readers build, passing packed images on to the
 * CNX decoder. The build setting is read at each call and decides how failures end, so it must be
 * set before files are opened. The table and the setting are shared state without a lock.
 */
#include "engine/fld.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cnx.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/lebytes.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

// Static storage starts zeroed, so each slot is free at first: a null directory marks a free slot,
// and FLDclearSlot restores that state.
FldSlot fldSlots[FLD_SLOTS];
FldBuild fldBuild = FLD_BUILD_3D;

bool is2D() { return fldBuild == FLD_BUILD_2D; }

const char* boxCaption() { return is2D() ? "FernelQuorra2nd" : "Kyrmarch4First"; }

// The "Cannot open file" box; true when the user chose Retry.
bool askRetry(const char* path) {
  // The fixed words take 19 characters and the terminator one, so a path of up to FLD_PATH
  // characters fits; snprintf cuts a longer one.
  char text[FLD_PATH + 32];
  std::snprintf(text, sizeof text, "Cannot open file '%s'", path);
  plat::debugOut(text);
  return plat::messageBox(boxCaption(), text, plat::MB_RETRYCANCEL) == plat::IDRETRY;
}

// The 2D game ends on a failure the 3D game returns.
void failFatalIn2D() {
  // Does not return in the 2D build, so callers report the fault, close their files and free their
  // blocks before calling it.
  if (is2D()) FLDfatalExit(1);
}


// The name of an entry as a string (at most 12 characters).
std::string entryName(const FldEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// Everything up to and including the last backslash (not a two-byte character's trail).
std::string folderPart(const char* path) {
  size_t cut = 0;
  for (size_t i = 0; path[i]; i++) {
    // The test for a following byte keeps a lone lead byte at the end from carrying the index past
    // the terminator.
    if (plat::isLeadByte((unsigned char)path[i]) && path[i + 1]) {
      i++;
      continue;
    }
    // For "data\a.fld" the backslash is at index 4, so cut becomes 5 and "data\" is returned. A
    // path without a backslash gives an empty string.
    if (path[i] == '\\') cut = i + 1;
  }
  return std::string(path, cut);
}

// The extension runs from the first dot, so "SND.FLD" counts as nested but "A.B.FLD" does not, its
// tail being ".B.FLD".
bool isNested(const FldEntry& e) {
  std::string name = entryName(e);
  size_t dot = name.find('.');
  return dot != std::string::npos && plat::equalNoCase(name.substr(dot), ".FLD");
}

// The sort class of a byte: punctuation, digits, letters (without case), the rest.
int collationKey(unsigned char c) {
  // Each class has its own base, wide enough that classes never overlap: '_' gives 0x15F, '7'
  // gives 0x237, and 'a' and 'A' both give 0x341. Changing these keys changes the order that
  // FLDfind's binary search relies on.
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return 0x300 + c;
  if (c >= '0' && c <= '9') return 0x200 + c;
  if (c < 0x80) return 0x100 + c;
  return 0x400 + c;
}

// A short read counts as failure, even when the platform call itself succeeds.
bool readExact(plat::File* f, void* buf, size_t n) {
  size_t got = 0;
  return plat::fileRead(f, buf, n, &got) && got == n;
}

// The whole file behind a path, via FLDopen. False (nothing read) on failure.
bool readImage(const char* path, std::vector<uint8_t>& out) {
  uint32_t size = 0;
  plat::File* f = FLDopen(path, &size);
  if (!f) return false;
  out.resize(size);
  bool ok = readExact(f, out.data(), size);
  plat::fileClose(f);
  if (!ok) FLDreportBad(path, plat::FileFault::CutShort);
  return ok;
}

bool isPackedExtension(const char* path) {
  const char* ext = FLDextension(path);
  for (const char* e : {"CNX", "CFS", "CRS"})
    if (plat::equalNoCase(ext, e)) return true;
  return false;
}

}  // namespace

void FLDsetBuild(FldBuild build) { fldBuild = build; }
FldBuild FLDgetBuild() { return fldBuild; }

const FldSlot* FLDslot(int slot) { return slot >= 0 && slot < FLD_SLOTS ? &fldSlots[slot] : nullptr; }

void FLDreset() {
  for (int i = 0; i < FLD_SLOTS; i++) FLDclearSlot(i);
}

namespace {

// FLDcompare of two texts read a byte at a time (0 at the end), so that a prefix and
// an entry's name compare as one text without being joined.
template <typename A, typename B>
int compareTexts(A a, B b) {
  for (size_t i = 0;; i++) {
    unsigned char ca = a(i), cb = b(i);
    // The shorter text sorts first, and two texts ending together are equal. Returning here also
    // means neither reader is asked for a byte beyond its terminator.
    if (!ca || !cb) return ca ? 1 : cb ? -1 : 0;
    int ka = collationKey(ca), kb = collationKey(cb);
    if (ka != kb) return ka < kb ? -1 : 1;
    // The same lead byte on both sides: the trail bytes are no letters to fold.
    if (plat::isLeadByte(ca) && a(i + 1) && b(i + 1)) {
      i++;
      if (a(i) != b(i)) return (unsigned char)a(i) < (unsigned char)b(i) ? -1 : 1;
    }
  }
}

}  // namespace

int FLDcompare(const char* a, const char* b) {
  return compareTexts([a](size_t i) { return a[i]; }, [b](size_t i) { return b[i]; });
}

void FLDclearSlot(int slot) {
  if (slot < 0 || slot >= FLD_SLOTS) return;
  // The slot owns both its handle and its directory. Zeroing the whole entry afterwards leaves no
  // stale pointer that a second clear could release again.
  plat::fileClose(fldSlots[slot].archive);
  std::free(fldSlots[slot].directory);
  std::memset(&fldSlots[slot], 0, sizeof(FldSlot));
}

namespace {

// FLDreadHeader without the 2D game's fatal end, so the caller can close its file first.
int readHeader(plat::File* file, int slot, const char* archivePath, const char* prefix, uint64_t base,
               uint64_t size) {
  if (slot < 0 || slot >= FLD_SLOTS) return 0;
  // The old content goes before anything is checked, so a refused archive leaves the slot empty,
  // not holding the previous one.
  FLDclearSlot(slot);
  using plat::FileFault;
  auto refuse = [&](const char* why, FileFault fault = FileFault::NotItsKind) {
    plat::debugPrintf("FLDreadHeader : %s: %s\n", archivePath, why);
    plat::reportBadFile(archivePath, fault);
    return 0;
  };
  uint8_t head[FLD_MAX_HEADER];
  // The first 12 bytes are read alone because the header's full length is stored in the last four
  // of them.
  if (size < 12 || !readExact(file, head, 12)) return refuse("cannot read the header", FileFault::CutShort);
  if (std::memcmp(head, "FLDF", 4) != 0 && std::memcmp(head + 4, "0200", 4) != 0)
    return refuse("not an FLD archive");
  uint32_t h = LEget32(head + 8);
  // The count, the kept value and a terminated folder name must lie in the header.
  if (h > size && h <= FLD_MAX_HEADER) return refuse("bad header size", FileFault::CutShort);
  // 21 is the smallest header: 12 fixed bytes, 4 of count, 4 of value and a single NUL for an
  // empty folder name. The upper limit is the size of the head buffer that the next read fills.
  if (h < 21 || h > FLD_MAX_HEADER) return refuse("bad header size");
  if (!readExact(file, head + 12, h - 12)) return refuse("cannot read the header", FileFault::CutShort);
  int32_t count = int32_t(LEget32(head + 12));
  uint32_t value = LEget32(head + 16);
  const char* name = reinterpret_cast<const char*>(head + 20);
  size_t nameLen = strnlen(name, h - 20);
  if (nameLen == h - 20) return refuse("folder name not terminated");
  if (count < 0) return refuse("bad entry count");
  // Multiplied in 64 bits, since a large count times 20 would overflow 32. With size 1000 and a
  // 40-byte header, 960 bytes remain, so at most 48 entries pass. The subtraction cannot wrap
  // because h is at most size by now.
  if (uint64_t(count) * sizeof(FldEntry) > size - h) return refuse("bad entry count", FileFault::CutShort);
  // No separator is inserted, so the stored folder name must bring its own backslash: "data\" and
  // "snd\" give "data\snd\".
  std::string fullPrefix = std::string(prefix) + std::string(name, nameLen);
  if (fullPrefix.size() >= FLD_PATH || std::strlen(archivePath) >= FLD_PATH) return refuse("path too long");
  // An archive without entries still gets room for one, so a null result means only that the
  // allocation failed.
  auto* dir = static_cast<FldEntry*>(std::malloc(sizeof(FldEntry) * std::max(count, 1)));
  if (!dir) return refuse("out of memory");
  std::vector<uint8_t> raw(size_t(count) * sizeof(FldEntry));
  if (!readExact(file, raw.data(), raw.size())) {
    std::free(dir);
    return refuse("cannot read the directory", FileFault::CutShort);
  }
  for (int32_t i = 0; i < count; i++) {
    const uint8_t* r = raw.data() + size_t(i) * sizeof(FldEntry);
    std::memcpy(dir[i].name, r, 12);
    dir[i].offset = LEget32(r + 12);
    dir[i].size = LEget32(r + 16);
    // Both sums are made in 64 bits. The first keeps the member inside its own archive, the second
    // makes sure the absolute offset fits the 32-bit field.
    if (uint64_t(dir[i].offset) + dir[i].size > size || base + dir[i].offset > 0xFFFFFFFFu) {
      std::free(dir);
      return refuse("member outside the archive", FileFault::CutShort);
    }
    // From here on offsets count from the start of the disk file: a nested archive at 4096 with a
    // member at 100 gives 4196. Members are then sought directly, whatever their depth of nesting.
    dir[i].offset = uint32_t(dir[i].offset + base);
  }
  // The slot is filled only after every check has passed, and takes ownership of dir. Its archive
  // handle stays null here; FLDopenArchive sets it later.
  FldSlot& s = fldSlots[slot];
  std::snprintf(s.archivePath, FLD_PATH, "%s", archivePath);
  std::snprintf(s.prefix, FLD_PATH, "%s", fullPrefix.c_str());
  s.directory = dir;
  s.count = count;
  s.headerValue = value;
  return 1;
}

}  // namespace

int FLDreadHeader(plat::File* file, int slot, const char* archivePath, const char* prefix, uint64_t base,
                  uint64_t size) {
  // The fatal end comes after the refusal has been reported, and the file still belongs to the
  // caller.
  int ok = readHeader(file, slot, archivePath, prefix, base, size);
  if (!ok) failFatalIn2D();
  return ok;
}

int FLDopenArchive(const char* path, int firstSlot) {
  if (firstSlot < 0 || firstSlot >= FLD_SLOTS) return 0;
  plat::File* f = plat::fileOpen(path);
  if (!f) {
    plat::debugPrintf("FLDopenArchive : cannot open %s\n", path);
    // The games go on without a missing archive, from the loose files; one that is
    // there and will not open (a folder, no permission) is given up on.
    if (plat::fileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES) plat::reportBadFile(path, plat::FileFault::Missing);
    return 0;
  }
  uint64_t size = plat::fileSize(f);
  std::string folder = folderPart(path);
  // Offsets are 32-bit, so a file beyond 4 GB is turned away before its header is read.
  if (size > 0xFFFFFFFFu || !readHeader(f, firstSlot, path, folder.c_str(), 0, size)) {
    plat::fileClose(f);
    failFatalIn2D();
    return 0;
  }
  // The last slot filled so far. It grows while the outer loop runs, which is how archives nested
  // in nested ones are reached.
  int last = firstSlot;
  bool full = false;
  // Breadth first: the walk takes in the slots it adds.
  for (int walk = firstSlot; walk <= last && !full; walk++) {
    for (int32_t i = 0; i < fldSlots[walk].count; i++) {
      const FldEntry e = fldSlots[walk].directory[i];
      if (!isNested(e)) continue;
      if (last + 1 >= FLD_SLOTS) {
        // Also what ends an archive that holds itself.
        plat::debugPrintf("FLDopenArchive : %s: no free slot for %s\n", path, entryName(e).c_str());
        full = true;
        break;
      }
      std::string prefix = fldSlots[walk].prefix;
      // The nested archive gets its parent's full prefix and its own offset as base. The name of
      // its entry in the parent does not become part of the prefix.
      if (!plat::fileSeek(f, e.offset) || !readHeader(f, last + 1, path, prefix.c_str(), e.offset, e.size)) {
        plat::fileClose(f);
        failFatalIn2D();
        return 0;
      }
      last++;
    }
  }
  // The file stays open for the members' reads, each slot with a handle of its own.
  for (int slot = firstSlot; slot <= last; slot++) fldSlots[slot].archive = plat::fileShare(f, 0);
  plat::fileClose(f);
  // The count includes the outer archive: one with two nested archives, opened at slot 4, fills
  // slots 4 to 6 and returns 3.
  return is2D() ? 1 : last - firstSlot + 1;
}

// Binary search over prefix plus name, with a linear pass before a miss is accepted. On a miss
// *index is left untouched.
bool FLDfind(const char* path, int* index, int slot) {
  if (slot < 0 || slot >= FLD_SLOTS) return false;
  const FldSlot& s = fldSlots[slot];
  if (!s.directory || s.count <= 0) return false;
  const size_t prefixLen = std::strlen(s.prefix);
  auto compareAt = [&](int i) {
    const FldEntry& e = s.directory[i];
    const size_t nameLen = strnlen(e.name, sizeof e.name);
    // Presents prefix and name as one text without building a string for each probe. The length
    // test also supplies the terminator that a full 12-byte name lacks.
    auto entry = [&](size_t k) -> char {
      return k < prefixLen ? s.prefix[k] : k - prefixLen < nameLen ? e.name[k - prefixLen] : '\0';
    };
    return compareTexts(entry, [path](size_t k) { return path[k]; });
  };
  // A match at mid is kept in range by setting high to mid, not mid - 1. With five entries and the
  // path at index 4, mid goes 2, 3, 4 and the loop ends without having compared index 4, hence the
  // comparison after it.
  int low = 0, high = s.count - 1, mid = high / 2;
  while (low < high) {
    int c = compareAt(mid);
    if (c == 0) break;
    if (c < 0) low = mid + 1;
    else high = mid;
    mid = (low + high) / 2;
  }
  if (compareAt(mid) != 0) {
    // A directory sorted by another order: one pass confirms the miss.
    mid = -1;
    for (int i = 0; i < s.count && mid < 0; i++)
      if (compareAt(i) == 0) mid = i;
    if (mid < 0) return false;
  }
  if (index) *index = mid;
  return true;
}

plat::File* FLDopen(const char* path, uint32_t* size) {
  while (true) {
    bool archived = false;
    for (int slot = 0; slot < FLD_SLOTS && !archived; slot++) {
      int index;
      if (!FLDfind(path, &index, slot)) continue;
      // Set as soon as a slot knows the path, before the open is tried: a member that cannot be
      // opened does not fall through to a later slot or to a loose file.
      archived = true;
      const FldSlot& s = fldSlots[slot];
      const FldEntry& e = s.directory[index];
      // A slot filled through FLDreadHeader alone has no handle of its own, so its disk file is
      // opened by path.
      plat::File* f = s.archive ? plat::fileShare(s.archive, e.offset) : plat::fileOpen(s.archivePath);
      if (f && plat::fileSeek(f, e.offset)) {
        if (size) *size = e.size;
        return f;
      }
      plat::fileClose(f);
      if (!is2D()) plat::reportBadFile(fldSlots[slot].archivePath, plat::FileFault::Missing, path);
    }
    if (!archived) {
      if (plat::File* f = plat::fileOpen(path)) {
        uint64_t n = plat::fileSize(f);
        // Sizes are handed out in 32 bits, so a larger loose file is treated as one that cannot be
        // opened.
        if (n <= 0xFFFFFFFFu) {
          if (size) *size = uint32_t(n);
          return f;
        }
        plat::fileClose(f);
      }
    }
    if (!is2D()) {
      if (!archived) plat::reportBadFile(path, plat::FileFault::Missing);
      return nullptr;
    }
    // Retry runs the whole search again, archives first. On Cancel the null goes back to the
    // caller, and the whole-file readers then end the 2D program.
    if (!askRetry(path)) {
      FLDreportBad(path, plat::FileFault::Missing);
      return nullptr;
    }
  }
}

plat::FileFault FLDpackedFault(const uint8_t* image, size_t n) {
  if (CNXgetSize(image, n) == 0) return plat::FileFault::NotItsKind;
  // CNXlastRanOut takes no image and tells of earlier decoding, so ask for the fault right after
  // the failed decode, before another image is unpacked.
  if (CNXgetBoundedSize(image, n) == 0 || CNXlastRanOut()) return plat::FileFault::CutShort;
  return plat::FileFault::NotItsKind;
}

void FLDreportBad(const char* path, plat::FileFault fault) {
  for (int slot = 0; slot < FLD_SLOTS; slot++) {
    int index;
    if (FLDfind(path, &index, slot)) return plat::reportBadFile(fldSlots[slot].archivePath, fault, path);
  }
  plat::reportBadFile(path, fault);
}

char* FLDmakePath(const char* folder, const char* name, char* out, size_t outSize) {
  // Joined in a separate string first, so out may be the same buffer as name. An outSize of 0
  // writes nothing.
  std::string joined = std::string(folder) + "\\" + name;
  if (outSize) std::snprintf(out, outSize, "%s", joined.c_str());
  return out;
}

int FLDreadFile(const char* path, void* buffer, size_t capacity, uint32_t* size) {
  if (!is2D() && isPackedExtension(path)) return FLDreadPacked(path, buffer, capacity, size);
  uint32_t total = 0;
  plat::File* f = FLDopen(path, &total);
  if (!f) {
    failFatalIn2D();
    return 0;
  }
  size_t got = 0;
  // A file larger than the buffer is still read up to capacity but fails the comparison: 100 bytes
  // into 64 delivers 64, sets *size to 64 and returns 0.
  bool ok = plat::fileRead(f, buffer, std::min<size_t>(total, capacity), &got) && got == total;
  plat::fileClose(f);
  if (size) *size = uint32_t(got);
  if (!ok) {
    plat::debugPrintf("FLDreadFile : %s: %zu of %u bytes read\n", path, got, total);
    FLDreportBad(path, total > capacity ? plat::FileFault::NotItsKind : plat::FileFault::CutShort);
    failFatalIn2D();
    return 0;
  }
  return 1;
}

uint8_t* FLDloadFile(const char* path, uint32_t* size) {
  if (!is2D() && isPackedExtension(path)) return FLDloadPacked(path, size);
  uint32_t total = 0;
  plat::File* f = FLDopen(path, &total);
  if (!f) {
    failFatalIn2D();
    return nullptr;
  }
  // At least one byte is allocated, so an empty file gives a block and null is left to mean
  // failure.
  auto* block = static_cast<uint8_t*>(std::calloc(std::max<size_t>(total, 1), 1));
  bool ok = block && readExact(f, block, total);
  plat::fileClose(f);
  if (!ok) {
    // Without a block it was memory that ran out, so the file is not blamed.
    if (block) FLDreportBad(path, plat::FileFault::CutShort);
    std::free(block);
    failFatalIn2D();
    return nullptr;
  }
  if (size) *size = total;
  return block;
}

int FLDwriteFile(const char* path, const void* data, size_t size) {
  if (plat::writeFileReplacing(path, data, size)) return 1;
  plat::debugPrintf("FLDwriteFile : cannot write %s\n", path);
  // A folder in the file's place takes no write, a save or a setting of either game: the
  // person is told, as of every file the games cannot use (other failures stay in the log).
  uint32_t attributes = plat::fileAttributes(path);
  if (attributes != plat::INVALID_FILE_ATTRIBUTES && (attributes & plat::FILE_ATTRIBUTE_DIRECTORY))
    plat::reportBadFile(path, plat::FileFault::Folder);
  return 0;
}

int FLDreadPacked(const char* path, void* buffer, size_t capacity, uint32_t* size) {
  std::vector<uint8_t> image;
  if (!readImage(path, image)) {
    failFatalIn2D();
    return 0;
  }
  int ok = CNXdecode(static_cast<uint8_t*>(buffer), capacity, image.data(), image.size());
  // Set before the result is tested, so a failed decode also reports its count. If the image could
  // not be read at all, *size is untouched.
  if (size) *size = uint32_t(CNXlastCount());
  if (!ok) {
    plat::debugPrintf("FLDreadPacked : %s is not a valid CNX image\n", path);
    FLDreportBad(path, FLDpackedFault(image.data(), image.size()));
    failFatalIn2D();
  }
  return ok;
}

uint8_t* FLDloadPacked(const char* path, uint32_t* size) {
  std::vector<uint8_t> image;
  if (!readImage(path, image)) {
    failFatalIn2D();
    return nullptr;
  }
  // This size becomes both the allocation and the decoder's capacity. Zero is taken as failure, so
  // an image that unpacks to nothing yields no block.
  uint32_t unpacked = CNXgetBoundedSize(image.data(), image.size());
  if (unpacked == 0) {
    plat::debugPrintf("FLDloadPacked : %s is not a CNX image\n", path);
    FLDreportBad(path, FLDpackedFault(image.data(), image.size()));
    failFatalIn2D();
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(unpacked));
  if (!block || !CNXdecode(block, unpacked, image.data(), image.size())) {
    plat::debugPrintf("FLDloadPacked : cannot unpack %s\n", path);
    if (block) FLDreportBad(path, FLDpackedFault(image.data(), image.size()));
    std::free(block);
    failFatalIn2D();
    return nullptr;
  }
  if (size) *size = uint32_t(CNXlastCount());
  return block;
}

// Shows the box in both builds, unlike FLDopen, and does not look in the archives.
plat::File* FLDopenRetry(const char* path) {
  while (true) {
    if (plat::File* f = plat::fileOpen(path)) return f;
    if (!askRetry(path)) {
      plat::reportBadFile(path, plat::FileFault::Missing);
      return nullptr;
    }
  }
}

plat::File* FLDopenPlain(const char* path) { return plat::fileOpen(path); }

bool FLDfileExists(const char* path) {
  std::vector<plat::FindData> found;
  return plat::findFiles(path, found) && !found.empty();
}

int FLDdriveType(const char* path) {
  // Only the first character is looked at, with no test for a colon, so the path must start with
  // its drive letter.
  const plat::Drive* d = plat::findDrive(path[0]);
  if (!d || !std::isalpha((unsigned char)path[0])) return 0;
  switch (d->type) {
    case plat::DriveType::Removable: return 5;
    case plat::DriveType::Fixed: return 1;
    case plat::DriveType::Network: return 2;
    case plat::DriveType::CdRom: return 3;
    case plat::DriveType::RamDisk: return 4;
    default: return 0;
  }
}

const char* FLDextension(const char* path) {
  // The last dot of the whole path counts, even one in a folder name. Without a dot the result
  // points at the terminator, so callers can compare it without a null check.
  const char* dot = std::strrchr(path, '.');
  return dot ? dot + 1 : path + std::strlen(path);
}

void FLDfatalExit(int code) {
  plat::closeMainWindow(code);
  plat::exitProcess(1);
}
