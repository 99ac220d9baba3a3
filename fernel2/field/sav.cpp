/*
 * Keeps the settings, the numbered save slots and the import of a cleared save from an earlier
 * save folder. A slot is a 40-byte header (tag, sum, key, date) followed by the game's variables
 * and flags, each word XORed with a running key. Reading checks size and sum in a buffer first,
 * and gsqGame is written just after that succeeds, so a bad file leaves the running game as it
 * was. The cleared save takes the same path, but its variables are then turned into a new game's
 * starting values.
 */
#include "fernel2/field/sav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/utl.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/timer.h"

namespace {

constexpr size_t MAX_PATH_CHARS = 259;
constexpr uint32_t CLEARED_AT = 12;  // game variable 88 of a cleared game

// Writes the low byte first on any machine, to match LEget32: 0x01020304 becomes 04 03 02 01.
void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// folder\name; false when there is no folder or the path is too long (no file).
bool savPath(const char* folder, const char* name, char* out) {
  if (!*folder) return false;
  int n = std::snprintf(out, MAX_PATH_CHARS + 1, "%s\\%s", folder, name);
  // snprintf returns the length it wanted, not what it wrote, so a path that was cut off shows up
  // here as more than 259.
  return n > 0 && size_t(n) <= MAX_PATH_CHARS;
}

// The whole file when it exists with exactly `bytes` bytes.
bool readExact(const char* path, size_t bytes, std::vector<uint8_t>& out) {
  if (UTLfileSize(path) != int32_t(bytes)) return false;
  out.assign(bytes, 0);
  uint32_t got = 0;
  return FLDreadFile(path, out.data(), bytes, &got) && got == bytes;
}

int writeIn(const char* folder, const char* name, const std::vector<uint8_t>& data) {
  char path[MAX_PATH_CHARS + 1];
  if (!savPath(folder, name, path)) return 0;
  // The folder has to exist before the file can be created in it.
  plat::createFolder(folder);
  return FLDwriteFile(path, data.data(), data.size());
}

// Unscrambles `words` data words from byte 40 with key k; true when their sum matches.
bool unscramble(std::vector<uint8_t>& file, uint32_t k, int words) {
  // Word i is XORed with k * (i + 1), wrapping at 32 bits: for k = 5 the keys run 5, 10, 15. The
  // sum is taken over the plain words and wraps too. The buffer is changed even when the result is
  // false.
  uint32_t r = k, sum = 0;
  for (int i = 0; i < words; i++, r += k) {
    uint8_t* p = file.data() + 40 + 4 * i;
    uint32_t w = LEget32(p) ^ r;
    wr32(p, w);
    sum += w;
  }
  return sum == LEget32(file.data() + 8);
}

bool readSlot(int n, std::vector<uint8_t>& file) {
  char name[32], path[MAX_PATH_CHARS + 1];
  std::snprintf(name, sizeof name, "save%d.sav", n);
  if (!savPath(gmSaveFolder, name, path) || !readExact(path, SAV_SLOT_BYTES, file)) return false;
  if (std::memcmp(file.data(), "ZUVARU2", 8) != 0) return false;
  // Slots store the key inverted, so it is inverted back here; readCleared uses its key as it
  // stands.
  return unscramble(file, ~LEget32(file.data() + 12), SAV_SLOT_WORDS);
}

// The cleared save read and unscrambled: 0 unreadable or a wrong sum, 1 read, 2 importable.
int readCleared(int n, std::vector<uint8_t>& file) {
  char name[32], path[MAX_PATH_CHARS + 1];
  std::snprintf(name, sizeof name, "save%d.sav", n);
  if (!savPath(gmPrevSaveFolder, name, path) || !readExact(path, SAV_CLEARED_BYTES, file)) return 0;
  if (!unscramble(file, LEget32(file.data() + 12), SAV_CLEARED_WORDS)) return 0;
  bool tag = std::memcmp(file.data(), "ZUVARU1", 8) == 0;
  // A file with a right sum but another tag or variable 88 gives 1: it can be listed but not
  // imported.
  return tag && LEget32(file.data() + 40 + 4 * 88) == CLEARED_AT ? 2 : 1;
}

// Needs a file that is already unscrambled, since level, play time and location are read from the
// variables.
void fillHeader(const std::vector<uint8_t>& file, SavHeader* out) {
  const uint8_t* vars = file.data() + 40;
  out->valid = 1;
  out->year = int32_t(LEget32(file.data() + 16));
  out->month = int32_t(LEget32(file.data() + 20));
  out->day = int32_t(LEget32(file.data() + 24));
  out->hour = int32_t(LEget32(file.data() + 28));
  out->minute = int32_t(LEget32(file.data() + 32));
  out->unused = int32_t(LEget32(file.data() + 36));
  out->level = int32_t(LEget32(vars + 4 * 27));
  out->zero = 0;
  out->playTime = int32_t(LEget32(vars + 4 * 56));
  // The location name: at most 23 bytes and its zero.
  std::memcpy(out->text, vars + 4 * 257, 23);
  out->text[23] = 0;
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

void SAVloadSystem() {
  char path[MAX_PATH_CHARS + 1];
  if (!savPath(gmSaveFolder, "system.sav", path)) return;
  // A missing file or one of another size is replaced with the current settings, which are then
  // read back through the same limits.
  if (UTLfileSize(path) != int32_t(SAV_SYSTEM_BYTES)) SAVwriteSystem();
  std::vector<uint8_t> f;
  if (!readExact(path, SAV_SYSTEM_BYTES, f)) return;
  gmBgmVolume = clampTo(int32_t(LEget32(&f[0])), 0, 127);
  gmSeVolume = clampTo(int32_t(LEget32(&f[4])), 0, 127);
  // Clamped while still signed, so 0xFFFFFFFF counts as -1 and becomes 1.
  gmSkipLimit = uint32_t(clampTo(int32_t(LEget32(&f[8])), 1, 5));
  gmEffectsLevel = uint32_t(clampTo(int32_t(LEget32(&f[12])), 0, 2));
  gmTwoInt = LEget32(&f[16]) ? 1 : 0;
  gmGaugeType = LEget32(&f[20]) ? 1 : 0;
  bltEnabled = gmEffectsLevel ? 1 : 0;
}

int SAVwriteSystem() {
  std::vector<uint8_t> f(SAV_SYSTEM_BYTES, 0);
  // The order must match the offsets that SAVloadSystem reads.
  const uint32_t words[6] = {uint32_t(gmBgmVolume), uint32_t(gmSeVolume), gmSkipLimit, gmEffectsLevel, gmTwoInt,
                             gmGaugeType};
  for (int i = 0; i < 6; i++) wr32(&f[4 * i], words[i]);
  return writeIn(gmSaveFolder, "system.sav", f);
}

int SAVwriteSlot(int n) {
  plat::SystemTime t = plat::localTime();
  uint32_t k = plat::timeGetTime();
  std::vector<uint8_t> f(SAV_SLOT_BYTES, 0);
  uint32_t r = k, sum = 0;
  for (int i = 0; i < SAV_SLOT_WORDS; i++, r += k) {
    // The variables fill words 0 to 4095 and the flags follow, so word 4096 is flags[0].
    // SAVloadSlot copies them back in the same order.
    uint32_t w = i < 4096 ? uint32_t(gsqGame.vars[i]) : gsqGame.flags[i - 4096];
    wr32(&f[40 + 4 * i], w ^ r);
    sum += w;
  }
  std::memcpy(f.data(), "ZUVARU2", 8);
  // These eight words fill bytes 8 to 39, right up to the data.
  const uint32_t head[] = {sum, ~k, t.year, t.month, t.day, t.hour, t.minute, 0};
  for (int i = 0; i < 8; i++) wr32(&f[8 + 4 * i], head[i]);
  char name[32];
  std::snprintf(name, sizeof name, "save%d.sav", n);
  return writeIn(gmSaveFolder, name, f);
}

int SAVloadSlot(int n) {
  std::vector<uint8_t> f;
  if (!readSlot(n, f)) return 0;
  std::memcpy(gsqGame.vars, f.data() + 40, sizeof gsqGame.vars);
  std::memcpy(gsqGame.flags, f.data() + 40 + sizeof gsqGame.vars, sizeof gsqGame.flags);
  return 1;
}

int SAVslotHeader(int n, SavHeader* out) {
  // Cleared first, so a slot that can't be read is marked invalid whatever the caller passed in.
  out->valid = 0;
  std::vector<uint8_t> f;
  if (!readSlot(n, f)) return 0;
  fillHeader(f, out);
  return 1;
}

int SAVloadCleared(int n) {
  std::vector<uint8_t> f;
  if (readCleared(n, f) != 2) return 0;
  // SAVimportCleared takes the old values from gsqGame.vars, so they must be put there before the
  // call.
  std::memcpy(gsqGame.vars, f.data() + 40, sizeof gsqGame.vars);
  SAVimportCleared();
  return 1;
}

int SAVclearedHeader(int n, SavHeader* out) {
  out->valid = 0;
  std::vector<uint8_t> f;
  int got = readCleared(n, f);
  if (!got) return 0;
  fillHeader(f, out);
  // The label replaces the location name. A file that can't be imported still gets a full header
  // with valid 1; the return value alone tells the two apart.
  std::memset(out->text, 0, sizeof out->text);
  std::snprintf(out->text, sizeof out->text, "%s", got == 2 ? "クリアデータ" : "－－－－－－");
  return got == 2 ? 1 : 0;
}

void SAVimportCleared() {
  static int32_t E[4096];
  // The variables are both source and target, so the old ones are copied out before they are
  // cleared.
  std::memcpy(E, gsqGame.vars, sizeof E);
  std::memset(gsqGame.flags, 0, sizeof gsqGame.flags);
  int32_t* V = gsqGame.vars;
  std::memset(V, 0, sizeof gsqGame.vars);
  V[21] = 50, V[24] = 20, V[26] = 0, V[30] = 0, V[29] = 32, V[27] = 1, V[28] = 0;
  int32_t L = E[27];
  // At most 98 level-ups; the sums wrap as the game's words do.
  int64_t m = L < 10 ? 1 : std::min<int64_t>(L / 10, 99);
  // Level 35 gives m = 3, so two rounds run and the new game starts at level 3; anything below 20
  // starts at level 1.
  for (int64_t i = 1; i < m; i++) {
    V[21] = int32_t(uint32_t(V[21]) + UTLrand(2) + 2);
    V[24] = int32_t(uint32_t(V[24]) + UTLrand(2) + 1);
    // V[28] takes the old V[29] before that grows, and V[29] uses the level before it goes up: 32
    // becomes 32 + 10 + 24 = 66, then 66 + 22 + 48 = 136.
    V[28] = V[29];
    V[29] = int32_t(uint32_t(V[29]) + uint32_t(V[29] / 3) + uint32_t(V[27]) * 24);
    V[27] = int32_t(uint32_t(V[27]) + 1);
  }
  V[20] = V[22] = V[21];
  V[23] = V[25] = V[24];
  V[55] = E[67], V[57] = E[70], V[59] = E[71], V[88] = E[88];
  // Both tables reorder the levels 0 to 7 without merging two of them; the old level is the index.
  static const uint8_t kLevels13[8] = {3, 1, 0, 2, 4, 5, 6, 7};
  static const uint8_t kLevels4789[8] = {5, 3, 1, 0, 2, 4, 6, 7};
  for (int j = 0; j < 64; j++) {
    const auto* src = reinterpret_cast<const ItemRecord*>(&E[ITM_AREA + 8 * j]);
    // The first 16 records keep their places and the rest move up by 16, so 16 goes to 32 and 63
    // to 79.
    ItemRecord* dst = ITMrecord(j < 16 ? j : j + 16);
    uint32_t c = src->code;
    if (c == 0 || c == 0x800 || c == 0x900) continue;
    if (c == 0x804) {
      // This item becomes a flag instead of a record, so having several changes nothing.
      V[52] |= 1;
      continue;
    }
    if ((c & 0xFF) != 0xFF) {
      ITMdecode(c, dst);
      continue;
    }
    // The upper five bits are the suffix and the lower three its level: 0x22 is suffix 4 at level
    // 2, which the second table turns into level 1, or 0x21.
    uint32_t suffix = src->suffix >> 3, level = src->suffix & 7;
    if (suffix >= 1 && suffix <= 3) level = kLevels13[level];
    else if (suffix == 4 || suffix == 7 || suffix == 8 || suffix == 9) level = kLevels4789[level];
    uint32_t code = 0x80000000u | uint32_t(src->kind) << 16 | uint32_t(src->prefix) << 8 | (suffix << 3 | level);
    ITMdecode(code, dst);
    // Read from the decoded record, so it has to follow ITMdecode; classes 1 to 5 start with full
    // durability.
    uint32_t cls = dst->kind >> 4;
    if (cls >= 1 && cls <= 5) dst->dur = dst->maxDur;
  }
}
