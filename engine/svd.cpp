/*
 * Builds a save image as an array of 32-bit words and moves it to and from slot files or memory
 * copies. A save is SVDbegin, the put calls, then SVDwrite; a load is SVDread, then get calls with
 * the same ranges in the same order, because the image holds no tags that tell its items apart.
 * Puts and gets share one cursor, which starts behind a four-word header of used length and time
 * stamp. A range is checked against the stores and the words left before anything is copied, so a
 * refused call leaves the cursor where it was.
 */
#include "engine/svd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"

using namespace kyr;

namespace {

struct BuildInfo {
  uint32_t imageWords;
  const char* fileName;
  int memSlots;           // memory slots SVD_MEMORY_SLOT .. + memSlots - 1
  bool wholeMemoryCopy;   // a memory read takes the whole copy, not only its used part
};

// Indexed by SvdBuildKind, so the order must match that enum.
const BuildInfo kBuilds[] = {
    {2085, "Kyr4_1_0.dat", 1, true},
    {1024, "save0.dat", 3, false},
};
// Sizes svdMemory, so it must not be smaller than the largest memSlots in kBuilds.
constexpr int kMaxMemSlots = 3;

SvdBuildKind svdKind = SVD_BUILD_3D;
// Until the program chooses, the 3D game's stores.
SvdStores svdStores = {gsqFlags, GSQ_FLAGS, gsqVars, GSQ_VARS, appSaveFolder};
uint32_t svdImage[SVD_IMAGE_WORDS_MAX];
uint32_t svdMemory[kMaxMemSlots][SVD_IMAGE_WORDS_MAX];
// Word index of the next put or get; words 0 to 3 are the header.
uint32_t svdCursor = 4;
int svdSlot = -1;  // -1: no slot the image may be written to
uint16_t svdStamp[6];
char svdPath[260];

const BuildInfo& build() { return kBuilds[svdKind]; }

bool isMemorySlot(int slot) { return slot >= SVD_MEMORY_SLOT && slot < SVD_MEMORY_SLOT + build().memSlots; }
// Slots 0-99 have files (16 and up share the files of 0-15 by their first hex digit).
bool isFileSlot(int slot) { return slot >= 0 && slot < SVD_MEMORY_SLOT; }

void clearImage() { std::memset(svdImage, 0, sizeof svdImage); }

// Undoes the packing of SVDbegin, with the earlier field in the low half: word 1 = 0x000707CF
// gives year 1999 and month 7.
void stampsFromImage() {
  svdStamp[0] = uint16_t(svdImage[1]);
  svdStamp[1] = uint16_t(svdImage[1] >> 16);
  svdStamp[2] = uint16_t(svdImage[2]);
  svdStamp[3] = uint16_t(svdImage[2] >> 16);
  svdStamp[4] = uint16_t(svdImage[3]);
  svdStamp[5] = uint16_t(svdImage[3] >> 16);
}

// The slot file name with the character before the '.' replaced by the first
// hexadecimal digit of the slot number; false when the path does not fit.
bool slotPath(int slot, char* out, size_t cap) {
  const char* folder = svdStores.saveFolder ? svdStores.saveFolder : "";
  // The empty folder must be refused here, because the separator test below reads the folder's
  // last character.
  if (!*folder || !isFileSlot(slot)) return false;
  char name[32];
  std::snprintf(name, sizeof name, "%s", build().fileName);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", unsigned(slot));
  char* dot = std::strchr(name, '.');
  // Slot 17 is 11 in hexadecimal and so takes digit 1, the same file as slot 1; slot 99 is 63 and
  // takes 6.
  if (dot && dot > name) dot[-1] = digits[0];
  size_t n = std::strlen(folder);
  const char* sep = (folder[n - 1] == '\\' || folder[n - 1] == '/') ? "" : "\\";
  // snprintf returns the full length even when it cuts the text, so a result below cap proves that
  // the path and its terminator fit.
  return std::snprintf(out, cap, "%s%s%s", folder, sep, name) < int(cap);
}

// At most cap bytes of a loose slot file; -1 when it cannot be opened. (The save
// folder is never inside an archive, and a longer file is not an error here.)
long readSlotFile(const char* winPath, void* out, size_t cap) {
  plat::File* f = FLDopenPlain(winPath);
  if (!f) return -1;
  size_t got = 0;
  bool ok = plat::fileRead(f, out, cap, &got);
  plat::fileClose(f);
  return ok ? long(got) : -1;
}

// Compared before subtracting, since the unsigned difference would wrap to a huge count for a
// cursor past the end.
uint32_t wordsLeft() { return svdCursor < build().imageWords ? build().imageWords - svdCursor : 0; }

// Flag word range of flags first..last; false (with a diagnostic) when outside the store.
bool flagRange(const char* fn, uint32_t first, uint32_t last, uint32_t& fw, uint32_t& lw) {
  fw = first / 32;
  lw = last / 32;
  if (lw < fw) return false;
  if (!svdStores.flags || last >= svdStores.flagCount) {
    plat::debugPrintf("%s : flag %u outside the flags\n", fn, last);
    return false;
  }
  // Space is counted in whole words: flags 5 to 40 are 36 bits but touch words 0 and 1, so they
  // need two image words.
  if (lw - fw + 1 > wordsLeft()) {
    plat::debugPrintf("%s : save image overflow\n", fn);
    return false;
  }
  return true;
}

bool varRange(const char* fn, uint32_t first, uint32_t last) {
  if (last < first) return false;
  if (!svdStores.vars || last >= svdStores.varCount) {
    plat::debugPrintf("%s : variable %u outside the variables\n", fn, last);
    return false;
  }
  if (last - first + 1 > wordsLeft()) {
    plat::debugPrintf("%s : save image overflow\n", fn);
    return false;
  }
  return true;
}

// The bits first % 32 .. 31 of word fw and 0 .. last % 32 of word lw.
uint32_t rangeMask(uint32_t w, uint32_t fw, uint32_t lw, uint32_t first, uint32_t last) {
  uint32_t m = 0xFFFFFFFFu;
  if (w == fw) m &= 0xFFFFFFFFu << (first % 32);
  // Bit 31 is left out because the shift would then be by 32, which is undefined for a 32-bit
  // value.
  if (w == lw && last % 32 != 31) m &= (1u << (last % 32 + 1)) - 1;
  return m;
}

}  // namespace

void SVDinit(SvdBuildKind kind, const SvdStores& stores) {
  svdKind = kind;
  // Only the pointers are copied, so the caller's arrays and folder buffer must outlive their use
  // here, and a later change to the folder text is seen by the next path built.
  svdStores = stores;
  clearImage();
  std::memset(svdMemory, 0, sizeof svdMemory);
  std::memset(svdStamp, 0, sizeof svdStamp);
  svdCursor = 4;
  svdSlot = -1;
}

void SVDinitKyr() { SVDinit(SVD_BUILD_3D, SvdStores{gsqFlags, GSQ_FLAGS, gsqVars, GSQ_VARS, appSaveFolder}); }

SvdBuildKind SVDbuild() { return svdKind; }

int SVDhasSaveFolder() { return svdStores.saveFolder && svdStores.saveFolder[0]; }

int SVDbegin(int slot) {
  // The zeros also pad byte blocks: SVDputBytes copies just its length and leaves the rest of the
  // last word as set here.
  clearImage();
  svdCursor = 4;
  plat::SystemTime t = plat::localTime();
  svdStamp[0] = t.year;
  svdStamp[1] = t.month;
  svdStamp[2] = t.day;
  svdStamp[3] = t.hour;
  svdStamp[4] = t.minute;
  svdStamp[5] = t.second;
  svdImage[1] = uint32_t(t.year) | uint32_t(t.month) << 16;
  svdImage[2] = uint32_t(t.day) | uint32_t(t.hour) << 16;
  svdImage[3] = uint32_t(t.minute) | uint32_t(t.second) << 16;
  // The image is already stamped and the cursor reset, so puts still append after a refused slot;
  // SVDwrite then fails because slot -1 has no path.
  if (!isFileSlot(slot) && !isMemorySlot(slot)) {
    plat::debugPrintf("SVDbegin : bad slot number %d\n", slot);
    svdSlot = -1;
    return 0;
  }
  svdSlot = slot;
  return 1;
}

int SVDputBytes(const void* source, uint32_t length) {
  if (svdKind != SVD_BUILD_3D) return 0;
  // Rounds up to whole words, 5 bytes giving 2. The 64-bit sum keeps a length near the 32-bit
  // limit from wrapping to a small count that would pass the check.
  uint32_t words = uint32_t((uint64_t(length) + 3) / 4);
  if (words > wordsLeft()) {
    plat::debugPrintf("SVDputBytes : save image overflow\n");
    return 0;
  }
  std::memcpy(&svdImage[svdCursor], source, length);
  svdCursor += words;
  return 1;
}

int SVDputFlags(uint32_t first, uint32_t last) {
  uint32_t fw, lw;
  if (!flagRange("SVDputFlags", first, last, fw, lw)) return 0;
  // Flags keep their bit positions within the word, and bits outside the range are stored as 0.
  for (uint32_t w = fw; w <= lw; w++) svdImage[svdCursor++] = svdStores.flags[w] & rangeMask(w, fw, lw, first, last);
  return 1;
}

int SVDputVars(uint32_t first, uint32_t last) {
  if (!varRange("SVDputVars", first, last)) return 0;
  for (uint32_t v = first; v <= last; v++) svdImage[svdCursor++] = uint32_t(svdStores.vars[v]);
  return 1;
}

int SVDwrite() {
  // A byte count that includes the header: 11 data words give 15 * 4 = 60.
  svdImage[0] = svdCursor * 4;
  uint32_t used = svdCursor * 4;
  if (isMemorySlot(svdSlot)) {
    std::memcpy(svdMemory[svdSlot - SVD_MEMORY_SLOT], svdImage, used);
    return 1;
  }
  char path[260];
  if (!slotPath(svdSlot, path, sizeof path)) {
    plat::debugPrintf("SVDwrite : no slot file to write\n");
    return 0;
  }
  // One level; an existing folder is fine.
  plat::createFolder(svdStores.saveFolder);
  return FLDwriteFile(path, svdImage, used);
}

int SVDcopySlot(int a, int b) {
  char from[260], to[260];
  if (!slotPath(a, from, sizeof from) || !slotPath(b, to, sizeof to)) return 0;
  if (plat::fileAttributes(from) == plat::INVALID_FILE_ATTRIBUTES) return 0;
  // The false lets the copy replace a file that is already there.
  if (!plat::copyFile(from, to, false)) {
    plat::debugPrintf("SVDcopySlot : cannot copy %s to %s\n", from, to);
    return 0;
  }
  return 1;
}

int SVDread(int slot) {
  // Remembered so that an SVDwrite after the read goes to the same slot.
  svdSlot = (isFileSlot(slot) || isMemorySlot(slot)) ? slot : -1;
  if (isMemorySlot(slot)) {
    const uint32_t* copy = svdMemory[slot - SVD_MEMORY_SLOT];
    // Word 0 of a copy is the byte length SVDwrite stored; it is 0 for a copy never written, so
    // nothing is copied then.
    uint32_t bytes = build().wholeMemoryCopy ? build().imageWords * 4 : copy[0];
    if (bytes > build().imageWords * 4) bytes = build().imageWords * 4;
    // An unwritten copy must read as empty, not as the image held before.
    clearImage();
    std::memcpy(svdImage, copy, bytes);
  } else {
    char path[260];
    static uint32_t buffer[SVD_IMAGE_WORDS_MAX];
    // A file shorter than the image must read as zeros behind its end, not as what the static
    // buffer held from an earlier read.
    std::memset(buffer, 0, sizeof buffer);
    long n = slotPath(slot, path, sizeof path) ? readSlotFile(path, buffer, build().imageWords * 4) : -1;
    if (n < 0) {
      if (!isFileSlot(slot)) plat::debugPrintf("SVDread : bad slot number %d\n", slot);
      clearImage();
      std::memset(svdStamp, 0, sizeof svdStamp);
      return 0;
    }
    std::memcpy(svdImage, buffer, sizeof svdImage);
  }
  stampsFromImage();
  svdCursor = 4;
  return 1;
}

int SVDgetFlags(uint32_t first, uint32_t last) {
  uint32_t fw, lw;
  if (!flagRange("SVDgetFlags", first, last, fw, lw)) return 0;
  for (uint32_t w = fw; w <= lw; w++) {
    uint32_t m = rangeMask(w, fw, lw, first, last);
    // Flags outside the range keep their current values, since the image holds only zeros for
    // them.
    svdStores.flags[w] = (svdStores.flags[w] & ~m) | (svdImage[svdCursor++] & m);
  }
  return 1;
}

int SVDgetVars(uint32_t first, uint32_t last) {
  if (!varRange("SVDgetVars", first, last)) return 0;
  for (uint32_t v = first; v <= last; v++) svdStores.vars[v] = int32_t(svdImage[svdCursor++]);
  return 1;
}

uint32_t SVDgetBytes(void* destination, uint32_t length) {
  if (svdKind != SVD_BUILD_3D) return 0;
  uint32_t words = uint32_t((uint64_t(length) + 3) / 4);
  if (words > wordsLeft()) {
    plat::debugPrintf("SVDgetBytes : save image overflow\n");
    return 0;
  }
  std::memcpy(destination, &svdImage[svdCursor], length);
  // Skips the padding too, so the next get starts where the matching put did.
  svdCursor += words;
  return words;
}

int SVDgetStamp(int field) { return field >= 0 && field < 6 ? svdStamp[field] : 0; }

// The result points to one shared buffer, which the next call overwrites.
const char* SVDslotPath(int slot) {
  if (!slotPath(slot, svdPath, sizeof svdPath)) svdPath[0] = 0;
  return svdPath;
}

const uint32_t* SVDimage() { return svdImage; }
uint32_t SVDimageWords() { return build().imageWords; }
uint32_t SVDcursor() { return svdCursor; }
