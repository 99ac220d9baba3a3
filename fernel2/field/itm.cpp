/*
 * Expands 32-bit item codes into 32-byte records, using the tables of the item file held in slot
 * ITM_DATA_SLOT, and then rolls, names, prices, stores, wears and drops those records. A code with
 * bit 31 clear picks a ready record image; with it set, the code packs class, type, prefix and
 * suffix, which ITMdecode adds up before ITMenchant applies the four enchantment bytes. The
 * records lie inside gsqGame.vars beside the game's other variables, and a code of 0 marks a free
 * one. Table reads report failure, so the item file has to be in its slot before anything is
 * decoded, rolled or named. A dropped item carries its record in its actor's stats until
 * ITMcollect moves it to the player.
 */
#include "fernel2/field/itm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/actsys.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"
#include "platform/debug.h"
#include "platform/files.h"

namespace {

// Indexed by class - 1. An element enchantment then adds 1 to 3, so a class 1 item shows icon 2
// when plain and 3, 4 or 5 with an element.
const uint16_t kClassIcon[6] = {2, 6, 10, 14, 18, 26};
const int kAttackPct[8] = {5, 10, 15, 20, 25, 30, 40, 50};
const int kDurPct[8] = {25, -25, 50, -50, 75, 100, 125, 150};
// These steps are subtracted from the wait: positive ones shorten it, negative ones lengthen it.
const int kWaitStep[8] = {1, -1, 2, -2, 3, -3, 4, 5};

// The address of entry n of "item.sq", 0 when it lies outside the file.
uint32_t entry(uint32_t n) { return GSQgetLabel(ITM_DATA_SLOT, n); }

// u16 index i of the table at entry n: the number of the entry it names.
bool tableEntry(uint32_t n, uint32_t i, uint32_t* out) {
  // Two hops: the u16 read here is itself an entry number, which is looked up again. An entry
  // whose address comes back as 0 counts as a failure too.
  uint32_t at = entry(n);
  uint16_t v;
  if (!at || !GSQslotRead16(ITM_DATA_SLOT, at + 2 * i, &v)) return false;
  *out = entry(v);
  return *out != 0;
}

bool read8(uint32_t addr, uint8_t* out) {
  uint16_t v;
  // A byte at the file's very end is read through the pair before it.
  if (GSQslotRead16(ITM_DATA_SLOT, addr, &v)) return *out = uint8_t(v), true;
  // Pairs are little-endian, so with the read moved one byte down the wanted byte is the high
  // half.
  if (!GSQslotRead16(ITM_DATA_SLOT, addr - 1, &v)) return false;
  *out = uint8_t(v >> 8);
  return true;
}

bool read16(uint32_t addr, uint16_t* out) { return GSQslotRead16(ITM_DATA_SLOT, addr, out); }

// Entry 3 (prefixes) or 4 (suffixes): the affix record of number and level.
bool affix(uint32_t table, uint32_t number, uint32_t level, uint8_t* ench, uint16_t* value) {
  // Table, then level list, then record: byte 0 of the record is the enchantment and the u16 at
  // byte 2 its value. On failure ench may already be written, so callers must drop both results.
  uint32_t levels, rec;
  if (!tableEntry(table, number, &levels)) return false;
  uint16_t e;
  if (!read16(levels + 2 * level, &e) || !(rec = entry(e))) return false;
  return read8(rec, ench) && read16(rec + 2, value);
}

void codeError() { plat::debugOut("Item Code Error.\n"); }

// ITMdecode stores class << 8 | 0xFF in records it builds from a class, so the low byte tells them
// from ready images.
bool generated(const ItemRecord* r) { return (r->code & 0xFF) == 0xFF; }

// The byte holds a kind in its upper five bits and a level in the lower three: 18 is kind 16,
// level 2, which gives element 34 and icon + 2. Attack is raised from its present value, so
// running this again on the same record raises it again.
void enchantBase(ItemRecord* r, uint8_t b) {
  int kind = b & 0xF8, level = b & 7;
  // Kinds 64 to 112 pass copy as false and leave elementCopy alone. The icon moves just for
  // generated records, as a ready image brings its own.
  auto element = [&](int base, int icon, bool copy) {
    r->element = uint16_t(base + level);
    if (copy) r->elementCopy = uint8_t(base + level);
    if (generated(r) && icon) r->icon = uint16_t(r->icon + icon);
  };
  switch (kind) {
    case 8: return element(16, 1, true);
    case 16: return element(32, 2, true);
    case 24: return element(48, 3, true);
    case 32:
    case 88:
      // Integer percentage, rounded down: attack 40 at level 2 becomes 40 + 40 * 15 / 100 = 46.
      r->attack = uint8_t(r->attack + r->attack * kAttackPct[level] / 100);
      return;
    case 40: return element(80, 0, true);
    case 56:
      r->b19 |= 1;
      return;
    case 64:
    case 96: return element(16, 1, false);
    case 72:
    case 104: return element(32, 2, false);
    case 80:
    case 112: return element(48, 3, false);
    default: return;
  }
}

void enchantSuffix(ItemRecord* r, uint8_t b) {
  int kind = b & 0xF8, level = b & 7;
  if (kind == 8) {
    if (level == 7) {
      // Level 7 sets a fixed durability, so the last entry of kDurPct is not used. It also
      // replaces an unbreakable 0xFFFF, which the percentage branch leaves as it is.
      r->maxDur = r->dur = 999;
    } else if (r->maxDur != 0xFFFF) {
      // An unbreakable item stays so (the sum would wrap to a breakable value).
      r->maxDur = uint16_t(r->maxDur + int(r->maxDur) * kDurPct[level] / 100);
      // Fills the item up, replacing the worn durability that ITMdecode rolled just before.
      r->dur = r->maxDur;
    }
  } else if (kind == 32) {
    int step = kWaitStep[level];
    // The wait stays at 1 or more: wait 2 with step 3 gives 1, while wait 5 with step -2 gives 7.
    r->wait = step < r->wait ? uint8_t(r->wait - step) : 1;
  }
}

}  // namespace

// A record spans eight 32-bit variables. The null result matters to callers that pass an equipment
// slot's content, which is -1 when nothing is worn.
ItemRecord* ITMrecord(int i) {
  if (i < 0 || i >= ITM_RECORDS) return nullptr;
  return reinterpret_cast<ItemRecord*>(&gsqGame.vars[ITM_AREA + 8 * i]);
}

// Bytes 0 and 1 go through the base table, 2 and 3 through the suffix table. Two bytes of one kind
// compound: attack 100 raised twice by 10% becomes 121. Call it once on a freshly filled record.
int ITMenchant(ItemRecord* r) {
  enchantBase(r, r->ench[0]);
  enchantBase(r, r->ench[1]);
  enchantSuffix(r, r->ench[2]);
  enchantSuffix(r, r->ench[3]);
  return 0;
}

// Returns 0 on failure as well as on success, so the result can't tell them apart. After a failure
// the record keeps whatever was filled in so far, including its code.
int ITMdecode(uint32_t code, ItemRecord* out) {
  // The enchantment bytes and the value are summed up below, so they have to start at zero.
  std::memset(out, 0, sizeof *out);
  out->code = code;
  out->icon = 1;
  if (!(code & 0x80000000)) {
    uint32_t images;
    // The image is gathered here first, so that a read failing halfway leaves out with just its
    // code and icon 1, not half an image.
    uint8_t image[32];
    bool found = tableEntry(1, (code >> 8) & 15, &images);
    for (uint32_t i = 0; found && i < 32; i += 2) {
      // Bits 8-11 pick the list and the low byte the 32-byte image in it: code 0x103 is image 3 of
      // list 1.
      uint16_t v;
      found = read16(images + 32 * (code & 0xFF) + i, &v);
      image[i] = uint8_t(v), image[i + 1] = uint8_t(v >> 8);
    }
    if (!found) return codeError(), 0;
    // This overwrites code and icon too; from here on the record's code is the one stored in the
    // image.
    std::memcpy(out, image, sizeof image);
    return ITMenchant(out);
  }
  // For example 0x80230A11 is class 2, type 3, prefix 0x0A (number 1, level 2) and suffix 0x11
  // (number 2, level 1).
  uint32_t cls = (code >> 20) & 15, type = (code >> 16) & 15;
  // Class 0 leaves a record whose code is 0, which the slot searches take as free.
  if (cls == 0) code = 0, out->code = 0;
  // Class and type as one byte. The stored code keeps just the class, so ITMdescription depends on
  // this field to find the type again.
  out->kind = uint8_t(code >> 16);
  if (cls >= 1 && cls <= 6) {
    out->code = cls << 8 | 0xFF;
    out->icon = kClassIcon[cls - 1];
    uint32_t types, base;
    uint16_t e;
    if (!tableEntry(2, cls, &types) || !read16(types + 2 * type, &e) || !(base = entry(e))) return codeError(), 0;
    // The base record's layout depends on the class. Classes 1-3: attack, wait, enchantment at
    // byte 3, durability at 4, value at 6. Class 4: enchantment, durability at 2, value at 4.
    // Class 5: attack, enchantment at 1, durability at 2, value at 4. Class 6: enchantment, value
    // at 2.
    uint8_t b0, b1, b3;
    uint16_t w2, w4, w6;
    bool ok = read8(base, &b0) && read16(base + 2, &w2) && read16(base + 4, &w4);
    if (ok && cls <= 3) {
      ok = read8(base + 1, &b1) && read8(base + 3, &b3) && read16(base + 6, &w6);
      if (ok) out->attack = b0, out->maxDur = w4, out->wait = b1, out->ench[0] = b3, out->value = uint16_t(out->value + w6);
    } else if (ok && cls == 4) {
      out->maxDur = w2, out->ench[0] = b0, out->value = uint16_t(out->value + w4);
    } else if (ok && cls == 5) {
      ok = read8(base + 1, &b1);
      if (ok) out->attack = b0, out->maxDur = w2, out->ench[0] = b1, out->value = uint16_t(out->value + w4);
    } else if (ok) {
      out->ench[0] = b0, out->value = uint16_t(out->value + w2);
    }
    if (!ok) return codeError(), 0;
    // Generated items start worn: a draw of 40 with maximum 50 gives 40 * 50 / 100 + 1 = 21. The +
    // 1 keeps the durability from starting at 0. Class 6 has none.
    if (cls <= 5) out->dur = uint16_t(UTLrand(80) * out->maxDur / 100 + 1);
  } else {
    codeError();
  }
  out->prefix = uint8_t(code >> 8);
  uint8_t ench;
  uint16_t value;
  // The prefix is looked up even when its number is 0, so entry 3 needs a readable record there;
  // without it decoding ends before the suffix and the enchantments.
  if (!affix(3, out->prefix >> 3, out->prefix & 7, &ench, &value)) return codeError(), 0;
  out->ench[1] = uint8_t(out->ench[1] + ench);
  out->value = uint16_t(out->value + value);
  out->suffix = uint8_t(code);
  // Suffix number 0 means no suffix, whatever its level bits say.
  if (out->suffix >> 3) {
    if (!affix(4, out->suffix >> 3, out->suffix & 7, &ench, &value)) return codeError(), 0;
    out->ench[2] = uint8_t(out->ench[2] + ench);
    out->value = uint16_t(out->value + value);
  }
  return ITMenchant(out);
}

// ---- the file's shape ----------------------------------------------------------------
namespace {

// What is wrong with the shape of the item file's slot: the look-ups' entries 1-7 and
// the tables of entries 1-4, and what those tables name that the file has (an entry
// number past the label table names nothing). An offset past the file that a whole
// file of a slot could hold tells a file cut short, a larger one a damaged file.
struct Shape {
  const DataSlot& s = gsqSlots[ITM_DATA_SLOT];
  uint32_t labels = 0;  // entries of the label table
  bool cut = false, damaged = false;

  // Offset of label n, marking the file when it or `bytes` bytes there leave it.
  bool label(uint32_t n, uint32_t bytes, uint32_t* at) {
    uint32_t o;
    if (!GSQslotRead32(ITM_DATA_SLOT, s.data + 4 * n, &o)) return damaged = true, false;
    // Testing o < size first keeps the unsigned subtraction from wrapping. With size 100, offset
    // 98 and 4 bytes wanted, 2 are left and the file is marked.
    if (o < s.size && s.size - o >= bytes) return *at = o, true;
    (o >= GSQ_SLOT_SPAN ? damaged : cut) = true;
    return false;
  }
  // The entry numbers of the table of `count` u16 at label n, each holding `bytes`.
  std::vector<uint32_t> named(uint32_t n, uint32_t count, uint32_t bytes) {
    // Entries that failed are marked and left out, so the caller goes one level deeper just into
    // lists that are wholly there.
    std::vector<uint32_t> out;
    uint32_t at;
    if (!label(n, 2 * count, &at)) return out;
    for (uint32_t i = 0; i < count; i++) {
      uint16_t e;
      uint32_t there;
      // The result needs no test: label has already found all 2 * count bytes inside the file.
      GSQslotRead16(ITM_DATA_SLOT, s.data + at + 2 * i, &e);
      if (e < labels && label(e, bytes, &there)) out.push_back(e);
    }
    return out;
  }
  // True with the fault when the file has not the shape.
  bool faulty(plat::FileFault* fault) {
    uint32_t first;
    // 32 bytes hold the eight labels 0 to 7, the least the look-ups need.
    if (!s.data || s.size < 32 || !GSQslotRead32(ITM_DATA_SLOT, s.data, &first)) {
      *fault = s.size ? plat::FileFault::CutShort : plat::FileFault::Empty;
      return true;
    }
    // Label 0 points just behind the label table, so its offset is also the table's length: an
    // offset of 40 means 10 labels. It must therefore be a multiple of 4 and leave room for eight.
    if (first % 4 || first < 32 || first > s.size) {
      *fault = plat::FileFault::NotItsKind;
      return true;
    }
    labels = first / 4;
    uint32_t at;
    // Just the first value of these tables is checked here; tableValue and tableValue32 test each
    // later index when they read it.
    for (uint32_t n = 5; n <= 7; n++) label(n, 2, &at);
    named(1, 16, 32);
    // 16 classes of 16 types, each with at least the 4 bytes that the shortest base record uses.
    for (uint32_t e : named(2, 16, 32)) named(e, 16, 4);
    for (uint32_t table : {3u, 4u})
      for (uint32_t e : named(table, 32, 16)) named(e, 8, 4);
    *fault = damaged ? plat::FileFault::NotItsKind : plat::FileFault::CutShort;
    // Damage outranks a cut when both are marked. The fault is written even for a good file, so it
    // has meaning only when this returns true.
    return damaged || cut;
  }
};

}  // namespace

bool ITMcheckData() {
  Shape shape;
  plat::FileFault fault;
  if (!shape.faulty(&fault)) return true;
  plat::debugPrintf("ITMcheckData : %s is not an item file\n", shape.s.name);
  FLDreportBad(shape.s.name, fault);
  return false;
}

// ---- equipment rolls and names ------------------------------------------------------
namespace {

// u16 number i of the table at entry n; false when it lies outside the file.
bool tableValue(uint32_t n, uint32_t i, uint16_t* out) {
  uint32_t at = entry(n);
  return at && read16(at + 2 * i, out);
}
bool tableValue32(uint32_t n, uint32_t i, uint32_t* out) {
  uint32_t at = entry(n);
  return at && GSQslotRead32(ITM_DATA_SLOT, at + 4 * i, out);
}

// The leading thresholds of entry 5 from `from` (at most max) that unlock level L:
// at or below it, or strictly below it.
uint32_t unlocked(uint32_t from, uint32_t max, int64_t level, bool strict) {
  // Counts up to the first threshold that fails, so the thresholds must ascend. With 10, 20, 30
  // and level 20 the count is 2, or 1 when strict. Callers use it as the number of choices, 0 to n
  // - 1. An unreadable threshold ends the count.
  uint32_t n = 0;
  uint16_t v;
  while (n < max && tableValue(5, from + n, &v) && (strict ? v < level : v <= level)) n++;
  return n;
}

// A rejection value of entry 6; an unreadable one rejects.
uint32_t rejection(uint32_t i) {
  uint16_t v;
  return tableValue(6, i, &v) ? v : 0xFFFF;
}

// An affix number allowed by the class's mask (entry 7, index 2c + side) and not
// rejected, in up to 64 tries; 0 when none.
uint32_t affixNumber(uint32_t cls, uint32_t side, uint32_t rejectBase) {
  // With no mask every try fails and the result is 0. The tries still use up random draws.
  uint32_t mask = 0;
  if (!tableValue32(7, 2 * cls + side, &mask)) mask = 0;
  for (int tries = 0; tries < 64; tries++) {
    uint32_t p = UTLrand(32);
    // The second draw is made only for a number the mask allows. Number 0 can pass as well, but
    // callers can't tell it from none and add no affix.
    if ((mask >> p & 1) && UTLrand(255) >= rejection(rejectBase + p)) return p;
  }
  return 0;
}

// The shop's affix byte of one side: number, then a level by the sine test.
uint8_t stockAffix(uint32_t cls, uint32_t side, int64_t level) {
  // Entry 6 keeps the class rejections first, then 32 for prefixes from index 16 and 32 for
  // suffixes from index 48.
  uint32_t p = affixNumber(cls, side, side ? 48 : 16);
  if (!p) return 0;
  // Entry 5 has eight level thresholds per affix, prefixes from index 256 and suffixes from 512:
  // prefix 3 starts at 8 * (32 + 3) = 280.
  uint32_t m = unlocked(8 * ((side ? 64 : 32) + p), 8, level, true);
  if (!m) return 0;
  uint32_t d = m;
  // The second try draws from half the range, rounded up: 5 levels become 3, which leans towards
  // low ones.
  for (int tries = 0; tries < 2; tries++, d = (d + 1) / 2) {
    uint32_t l = UTLrand(10 * d) / 10, r = UTLrand(65536);
    // The byte is kept when the sine is below the draw, so a level with a smaller sine passes more
    // often. With m = 3 the angles are 4000, 8000 and 12000.
    if (uint32_t(std::abs(MTHsin(((l + 1) * 16000) / (m + 1)))) < r) return uint8_t(p << 3 | l);
  }
  return 0;
}

// The class by the first two draws; 0 when rejected.
uint32_t rollClass() {
  // A draw of 0 is already "no class", so part of the rolls yield nothing before any rejection.
  uint32_t c = UTLrand(7);
  if (UTLrand(255) < rejection(c)) c = 0;
  return c;
}

// The reverse of the split in ITMdecode. The type must fit 4 bits and each affix 8, or they run
// into the field above: class 3, type 2, prefix 0x0A gives 0x80320A00.
uint32_t equipmentCode(uint32_t c, uint32_t t, uint32_t prefix, uint32_t suffix) {
  return 0x80000000u | c << 20 | t << 16 | prefix << 8 | suffix;
}

// Appends the text at script address at to out (size bytes with the zero).
void appendText(uint32_t at, char* out, size_t size) {
  // out must already hold a string and size be at least 1. Text that doesn't fit is cut off, and
  // an address of 0 adds nothing.
  size_t len = strnlen(out, size - 1);
  uint8_t c;
  for (; at && len + 1 < size && read8(at, &c) && c; at++) out[len++] = char(c);
  out[len] = 0;
}

// The name part of an affix (entry 3 or 4) at number and level.
uint32_t affixName(uint32_t table, uint32_t number, uint32_t level) {
  uint32_t levels;
  uint16_t e;
  if (!tableEntry(table, number, &levels) || !read16(levels + 2 * level, &e)) return 0;
  uint32_t rec = entry(e);
  // The name follows the enchantment, the value and the description number. The 0 for a missing
  // record makes appendText add nothing.
  return rec ? rec + 6 : 0;
}

}  // namespace

int64_t ITMlootLevel(int32_t bonus) {
  // The kill count is compared unsigned, so a negative one counts as 65535. 100 kills at level 3
  // with no bonus give 100 + 192 = 292. A negative bonus can take the result below 0, which
  // unlocks nothing.
  int64_t level = int64_t(std::min<uint32_t>(uint32_t(gsqGame.vars[GV_KILLS]), 65535)) +
                  64 * int64_t(gsqGame.vars[GV_LEVEL]) + bonus;
  return std::min<int64_t>(level, 65535);
}

uint32_t ITMrollStock() {
  int64_t level = ITMlootLevel(0);
  uint32_t c = rollClass();
  if (!c) return 0;
  uint32_t n = unlocked(16 * c, 16, level, false);
  if (!n) return 0;
  uint32_t t = UTLrand(n), r = UTLrand(65536);
  // With n = 4 the types get the angles 16384, 32768, 49152 and, through the mask, 0 for the last
  // one. The larger the cosine there, the more often the type is kept.
  uint32_t angle = ((t + 1) * 65536 / n) & 0xFFFF;
  if (uint32_t(std::abs(MTHcos(angle))) <= r) return 0;
  uint32_t prefix = stockAffix(c, 0, level);
  uint32_t suffix = stockAffix(c, 1, level);
  return equipmentCode(c, t, prefix, suffix);
}

uint32_t ITMrollDrop(int32_t bonus) {
  int64_t level = ITMlootLevel(bonus);
  uint32_t c = rollClass();
  if (!c) return 0;
  uint32_t n = unlocked(16 * c, 16, level, false);
  if (!n) return 0;
  uint32_t t = UTLrand(n);
  // The chance of keeping the drop is about p / d. Type 2 alone has 216 / 256; a prefix of level 1
  // makes it 216 * 220 / 65536, about 73%. With both affixes d is 2^24, so the products still fit
  // 32 bits.
  uint32_t p = 248 - 16 * t, d = 256;
  uint32_t bytes[2] = {0, 0};
  for (uint32_t side = 0; side < 2; side++) {
    uint32_t number = affixNumber(c, side, side ? 48 : 16);
    if (!number) continue;
    uint32_t m = unlocked(8 * ((side ? 64 : 32) + number), 8, level, true);
    if (!m) continue;
    uint32_t l = UTLrand(m);
    bytes[side] = number << 3 | l;
    if (side == 0) p = (252 - 32 * l) * (248 - 16 * t), d = 65536;
    else p *= 252 - 32 * l, d *= 256;
  }
  // A failed test drops nothing at all, rather than the same item without its affixes.
  if (UTLrand(d) > p) return 0;
  return equipmentCode(c, t, bytes[0], bytes[1]);
}

ActRecord* ITMdropLoot() {
  uint32_t code = ITMrollDrop(0);
  return code ? ITMdrop(code) : nullptr;
}

// Adds to what out already holds, unlike ITMdescription, so the caller must start it with a
// string, empty or not.
int ITMgeneratedName(uint32_t code, char* out, size_t size) {
  if (!size) return 0;
  if (!(code & 0x80000000)) {
    uint32_t images;
    uint16_t e;
    if (tableEntry(1, (code >> 8) & 15, &images) && read16(images + 32 * (code & 0xFF) + 6, &e))
      appendText(entry(e), out, size);
    return 0;
  }
  uint32_t cls = (code >> 20) & 15, type = (code >> 16) & 15;
  uint32_t prefix = (code >> 8) & 0xFF, suffix = code & 0xFF;
  if (prefix >> 3) appendText(affixName(3, prefix >> 3, prefix & 7), out, size);
  // The name begins right behind the base record's numbers, whose length depends on the class. The
  // description's entry number sits in the two bytes before it, as kDescAt shows.
  static const uint32_t kNameAt[7] = {0, 10, 10, 10, 8, 8, 6};
  uint32_t types, base;
  uint16_t e;
  if (cls >= 1 && cls <= 6 && tableEntry(2, cls, &types) && read16(types + 2 * type, &e) && (base = entry(e)))
    appendText(base + kNameAt[cls], out, size);
  if (suffix >> 3) appendText(affixName(4, suffix >> 3, suffix & 7), out, size);
  return 0;
}

// Changes the record it is given: code is rewritten for generated items and the enchantments are
// applied to it. Pass a scratch copy, not a held record.
int ITMdescription(ItemRecord* copy, char* out, size_t size) {
  if (!size) return 0;
  out[0] = 0;
  if (!generated(copy)) {
    ITMenchant(copy);
    uint32_t images;
    uint16_t e;
    if (tableEntry(1, (copy->code >> 8) & 15, &images) && read16(images + 32 * (copy->code & 0xFF) + 30, &e))
      appendText(entry(e), out, size);
    return 0;
  }
  uint32_t cls = copy->kind >> 4, type = copy->kind & 15;
  uint32_t prefix = copy->prefix, suffix = copy->suffix;
  copy->code = cls << 8 | 0xFF;
  static const uint32_t kDescAt[7] = {0, 8, 8, 8, 6, 6, 4};
  uint32_t types, base;
  uint16_t e;
  if (cls < 1 || cls > 6) codeError();
  else if (tableEntry(2, cls, &types) && read16(types + 2 * type, &e) && (base = entry(e)) &&
           read16(base + kDescAt[cls], &e))
    appendText(entry(e), out, size);
  // An affix's description entry is its u16 at byte 4, two bytes before its name.
  auto affixText = [&](uint32_t table, uint32_t b) {
    uint32_t name = affixName(table, b >> 3, b & 7);
    if (name && read16(name - 2, &e)) appendText(entry(e), out, size);
  };
  if (prefix >> 3) affixText(3, prefix);
  if (suffix >> 3) affixText(4, suffix);
  ITMenchant(copy);
  return 0;
}

// A quarter of the value, scaled by the durability left: 30 of 60 at value 200 gives 25. Gold is
// worth its amount, a free record 0, and anything else at least 1.
uint32_t ITMsellPrice(const ItemRecord* r) {
  if (r->code == 0) return 0;
  if (r->code == ITM_GOLD) return r->value;
  // Products in 64 bits: an unbreakable record's durability x value leaves 32 bits.
  int64_t p = r->maxDur ? int64_t(r->dur) * r->value / r->maxDur / 4 : r->value / 4;
  return p < 1 ? 1 : uint32_t(p);
}

// Half the value lost to wear: 15 of 60 at value 200 gives (200 - 50) / 2 = 75. The test for
// maximum 0 also guards the division.
uint32_t ITMrepairPrice(const ItemRecord* r) {
  if (r->code == ITM_GOLD || r->maxDur == 0) return 0;
  return uint32_t((r->value - int64_t(r->value) * r->dur / r->maxDur) / 2);
}

namespace {

int32_t& gv(int n) { return gsqGame.vars[n]; }

// The range excludes to and must stay within ITM_RECORDS, as the record pointer isn't tested.
// Searching for code 0 finds a free record.
int findIn(int from, int to, uint32_t code) {
  for (int i = from; i < to; i++)
    if (ITMrecord(i)->code == code) return i;
  return -1;
}

const int kResist[3] = {25, 50, 75};
const int kHpPct[8] = {5, -25, 10, -50, 15, 20, 25, 30};
const int kBonus[8] = {5, -25, 10, -50, 15, -100, 20, 25};

// Levels 3 to 7 add nothing. The cap is applied after each addition, so 50 and then 50 gives 75.
void resist(int which, int level) {
  int32_t& r = gv(GV_RESIST + which);
  r += level < 3 ? kResist[level] : 0;
  if (r > 75) r = 75;
}

// Kinds 96 to 112 set an element when the record is decoded; here, while the item is worn, the
// same bytes raise resistances.
void equipBase(ItemRecord* r, uint8_t b) {
  int kind = b & 0xF8, level = b & 7;
  switch (kind) {
    case 56: r->b19 |= 1; break;
    case 96: resist(0, level); break;
    case 104: resist(1, level); break;
    case 112: resist(2, level); break;
    case 120:
      for (int i = 0; i < 3; i++) resist(i, level);
      break;
    default: break;
  }
}

void equipSuffix(uint8_t b) {
  int kind = b & 0xF8, level = b & 7;
  switch (kind) {
    // Works on the running maximum, so worn items compound: two of +10% take 100 to 110, then 121.
    case 16: gv(GV_MAX_HP) += gv(GV_MAX_HP) * kHpPct[level] / 100; break;
    case 24: gv(GV_MAX_MP) += gv(GV_MAX_MP) * kHpPct[level] / 100; break;
    case 56: gv(GV_DROP_BONUS) += kBonus[level]; break;
    case 64: gv(GV_GOLD_BONUS) += kBonus[level]; break;
    case 72: gv(GV_EXP_BONUS) += kBonus[level]; break;
    case 80: gv(GV_SPECIAL) |= 1; break;
    default: break;
  }
}

// A held charge record of the code (bag first, then the first 32), else a new one in
// the bag; 2 charges more, at most its maximum.
int addCharges(uint32_t code) {
  int i = ITMfindInBag(code);
  if (i < 0) i = ITMfind32(code);
  if (i < 0) {
    i = ITMfreeBagSlot();
    if (i < 0) return -1;
    ITMdecode(code, ITMrecord(i));
  }
  ItemRecord* r = ITMrecord(i);
  // Charges are kept in dur. A new record gets these 2 on top of what its image starts with; 9 of
  // 10 becomes 10.
  r->dur = uint16_t(std::min<uint32_t>(uint32_t(r->dur) + 2, r->maxDur));
  return 0;
}

}  // namespace

void ITMnewGame() {
  // The records live in vars, so this empties the bag and the shop too and has to come before the
  // goods are decoded.
  std::memset(gsqGame.vars, 0, sizeof gsqGame.vars);
  std::memset(gsqGame.flags, 0, sizeof gsqGame.flags);
  gv(20) = gv(21) = gv(22) = 50;
  gv(23) = gv(24) = gv(25) = 20;
  gv(26) = 0, gv(27) = 1, gv(28) = 0, gv(29) = 32;
  const uint32_t goods[6] = {0x101, 0x103, 0x200, 0x401, 0x501, 0x600};
  for (int i = 0; i < 6; i++) ITMdecode(goods[i], reinterpret_cast<ItemRecord*>(&gsqGame.vars[ITM_SHOP + 8 * i]));
}

// Rebuilds the totals from the base values on each call, so calling it again doesn't add the
// bonuses twice. The resets have to come before the loop, which adds to them.
int ITMapplyEquipment() {
  for (int i = 44; i <= 47; i++) gv(i) = 0;
  gv(GV_MAX_HP) = gv(GV_BASE_MAX_HP);
  gv(GV_MAX_MP) = gv(GV_BASE_MAX_MP);
  gv(48) = gv(49) = gv(50) = 0;
  gv(GV_SPECIAL) = 0;  // all its bits, bit 24 included
  for (int s = 0; s < 4; s++) {
    ItemRecord* r = ITMrecord(gv(GV_EQUIP_SLOTS + s));
    // A slot holding -1 gives no record and is passed over.
    if (!r) continue;
    equipBase(r, r->ench[0]);
    equipBase(r, r->ench[1]);
    equipSuffix(r->ench[2]);
    equipSuffix(r->ench[3]);
  }
  return 0;
}

uint32_t ITMgoldTotal() {
  uint32_t sum = 0;
  for (int i = 0; i < 16; i++)
    if (ITMrecord(i)->code == ITM_GOLD) sum += ITMrecord(i)->value;
  return sum;
}

int ITMpay(int32_t amount) {
  // The total is tested before any pile is touched, so a payment that fails takes nothing.
  if (amount < 0 || ITMgoldTotal() < uint32_t(amount)) return -1;
  uint32_t owed = uint32_t(amount);
  for (int i = 0; i < 16 && owed; i++) {
    ItemRecord* r = ITMrecord(i);
    if (r->code != ITM_GOLD) continue;
    // Piles are used up in bag order: paying 120 from 100 and 50 clears the first and leaves 30 in
    // the second.
    if (r->value <= owed) {
      owed -= r->value;
      ITMclear(i);
    } else {
      r->value = uint16_t(r->value - owed);
      owed = 0;
    }
  }
  return 0;
}

// Returns the part that found no room. Just the first pile in the bag is topped up; the rest goes
// to new piles in free slots, and other part-filled piles stay as they are.
int32_t ITMaddGold(int32_t amount) {
  if (amount <= 0) return 0;
  int64_t left = amount;
  int first = ITMfindInBag(ITM_GOLD);
  if (first >= 0) {
    ItemRecord* r = ITMrecord(first);
    int64_t sum = left + r->value;
    r->value = uint16_t(std::min<int64_t>(sum, ITM_GOLD_MAX));
    left = sum > ITM_GOLD_MAX ? sum - ITM_GOLD_MAX : 0;
  }
  while (left > 0) {
    int i = ITMfreeBagSlot();
    if (i < 0) break;
    ItemRecord* r = ITMrecord(i);
    ITMdecode(ITM_GOLD, r);
    int64_t sum = left + r->value;
    r->value = uint16_t(std::min<int64_t>(sum, ITM_GOLD_MAX));
    left = sum > ITM_GOLD_MAX ? sum - ITM_GOLD_MAX : 0;
  }
  return int32_t(left);
}

int ITMfreeBagSlot() { return findIn(0, 16, 0); }
int ITMfreeSlot32() { return findIn(0, 32, 0); }
// -1 means the bag is full. A code that fails to decode still returns 0.
int ITMaddToBag(uint32_t code) {
  int i = ITMfreeBagSlot();
  return i < 0 ? -1 : ITMdecode(code, ITMrecord(i));
}
int ITMaddToList32(uint32_t code) {
  int i = ITMfreeSlot32();
  return i < 0 ? -1 : ITMdecode(code, ITMrecord(i));
}
void ITMclear(int index) {
  if (ItemRecord* r = ITMrecord(index)) std::memset(r, 0, sizeof *r);
}
// Generated items of one class share a code, so this finds the first worn item of that class, not
// one particular item.
int ITMequippedSlotOf(uint32_t code) {
  for (int s = 0; s < 4; s++) {
    ItemRecord* r = ITMrecord(gv(GV_EQUIP_SLOTS + s));
    if (r && r->code == code) return s;
  }
  return -1;
}
int ITMfind32(uint32_t code) { return findIn(0, 32, code); }
int ITMfindInBag(uint32_t code) { return findIn(0, 16, code); }
int ITMfindInSecondArea(uint32_t code) { return findIn(32, ITM_RECORDS, code); }

// The worn record is erased, not put back into the bag. It is cleared first, since the slot's
// number is gone after the next line.
int ITMunequip(int slot) {
  if (slot < 0 || slot > 3) return 0;
  ITMclear(gv(GV_EQUIP_SLOTS + slot));
  gv(GV_EQUIP_SLOTS + slot) = -1;
  return 0;
}

// Looks for worn record numbers in a list of 16 and returns the position. Unworn slots are skipped
// so that a -1 in the list can't match them. 0 also stands for none found.
int ITMfirstEquipped(const int32_t* list) {
  for (int p = 0; p < 16; p++)
    for (int s = 0; s < 4; s++)
      if (gv(GV_EQUIP_SLOTS + s) != -1 && list[p] == gv(GV_EQUIP_SLOTS + s)) return p;
  return 0;
}

// 0 means the item is used up, -1 that there was no room and it was not taken.
int ITMcollectRecord(ItemRecord* rec) {
  switch (rec->code) {
    case ITM_GOLD:
      rec->value = uint16_t(ITMaddGold(rec->value));
      return 0;  // what did not fit is lost with the item
    case 0x901:
      gv(GV_HP) = int32_t(std::min<uint32_t>(uint32_t(gv(GV_HP)) + rec->value, uint32_t(gv(GV_MAX_HP))));
      return 0;
    case 0x902:
      gv(GV_MP) = int32_t(std::min<uint32_t>(uint32_t(gv(GV_MP)) + rec->value, uint32_t(gv(GV_MAX_MP))));
      return 0;
    case 0x903: return 0;
    case 0x802: return addCharges(0x802);
    // Picking up 0x904 charges the held item 0x806; 0x904 itself never enters the bag here.
    case 0x904: return addCharges(0x806);
    default: {
      int i = ITMfreeBagSlot();
      if (i < 0) return -1;
      // Copied rather than decoded again, so the rolled durability stays what it was on the
      // ground.
      std::memcpy(ITMrecord(i), rec, sizeof *rec);
      return 0;
    }
  }
}

namespace {

ItemRecord* heldRecord(ActRecord* a) { return reinterpret_cast<ItemRecord*>(a->stats); }

// One loose move by the vector at words n..n+2.
void moveBy(ActRecord* a, int n) {
  Fixed16 v[3] = {Fixed16(*ACTword(a, n)), Fixed16(*ACTword(a, n + 1)), Fixed16(*ACTword(a, n + 2))};
  MAPmoveLoose(a->pos, v, a->size, a);
}

}  // namespace

ActRecord* ITMdrop(uint32_t code) {
  ActRecord* a = UTLtrace("ITMdrop", ACTcreate(ITMdropExec, 4), {int32_t(code)});
  if (!a) return nullptr;
  a->flags |= ACT_DRAWN;
  a->attr = 0x4030032;
  a->scaleX = a->scaleY = 0x10000;
  a->kind = 0x60000;
  a->shake[1] = -16 << 16;
  *ACTword(a, ITM_LIFE) = 480;
  *ACTword(a, ITM_DELAY) = 20;
  a->size[0] = a->size[1] = 12, a->size[2] = 24;
  a->vulnMask = 1;
  // Must come before the chr line, which takes the icon from the decoded record.
  ITMdecode(code, heldRecord(a));
  a->chr = 0x230000 + heldRecord(a)->icon;
  return a;
}

int ITMcollect(ActRecord* a) { return ITMcollectRecord(heldRecord(a)); }

void ITMdropExec(ActRecord* a) {
  ItemRecord* rec = heldRecord(a);
  a->chr = 35u << 16 | rec->icon;
  // Bits set now but not in the last frame: contact 3 after 1 leaves 2.
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
  // Returning here stops the delay and life counters as well, so a frozen item doesn't age.
  if (ACTisFrozen(a, 20)) {
    a->contact = 0;
    return;
  }
  int32_t delay = int32_t(*ACTword(a, ITM_DELAY));
  // The kind is 0 until the counter reaches 20. ITMdrop starts it at 20, so its items have their
  // kind from the first frame.
  a->kind = delay >= 20 ? 0x60000 : 0;
  // Tested before the life runs down, so an item taken in its last frame still plays its sound.
  // The code is read before the actor is deleted.
  if (*ACTword(a, ITM_PICKED)) {
    SFXplaySE(rec->code == ITM_GOLD ? 41 : 42);
    ACTdelete(a);
    return;
  }
  *ACTword(a, ITM_DELAY) = uint32_t(delay + 1);
  int32_t life = int32_t(*ACTword(a, ITM_LIFE));
  if (life != ITM_FOREVER) life = std::max(life - 1, 0);
  *ACTword(a, ITM_LIFE) = uint32_t(life);
  if (life == 0) {
    ACTdelete(a);
    return;
  }
  // Steady down to 120 frames left, then four frames on and four off, and below 60 every other
  // frame.
  bool shown = life >= 120 || (life >= 60 ? (actFrameCount & 4) != 0 : (actFrameCount & 1) != 0);
  a->flags = shown ? a->flags | ACT_DRAWN : a->flags & ~ACT_DRAWN;

  ITMmoveItem(a, 4, true);
}

// Moves in a fixed order: platform carry, push, own speed, then platform search, push-out and the
// speed for the next frame. bounce divides the landing speed and must not be 0.
void ITMmoveItem(ActRecord* a, int bounce, bool airDrag) {
  Fixed16 before[3] = {a->pos[0], a->pos[1], a->pos[2]};
  moveBy(a, 65);  // the platform's carry of the last frame
  moveBy(a, 117);  // the push vector, used once
  *ACTword(a, 117) = *ACTword(a, 118) = *ACTword(a, 119) = 0;
  Fixed16 v[3];
  // Words 114-116 are added for this move alone and leave vel unchanged. The sum is unsigned, so
  // an overflow wraps.
  for (int i = 0; i < 3; i++) v[i] = Fixed16(uint32_t(a->vel[i]) + *ACTword(a, 114 + i));
  MAPmoveLoose(a->pos, v, a->size, a);
  // The distance really covered, carry and push included. Anything standing on this actor copies
  // it as its own carry, as done below from the platform.
  for (int i = 0; i < 3; i++) *ACTword(a, 111 + i) = uint32_t(a->pos[i] - before[i]);
  MAPstandOnObjects(a);
  ActRecord* p = MAPfindPlatform(a->pos, a->size, a, &a->platform);
  // Cleared first, so that an item leaving its platform isn't carried on in the next frame.
  for (int i = 0; i < 3; i++) *ACTword(a, 65 + i) = 0;
  if (p) {
    MAPaddPassenger(a, p);
    p->contact |= 2;
    for (int i = 0; i < 3; i++) *ACTword(a, 65 + i) = *ACTword(p, 111 + i);
  } else if (ActRecord* old = MAPplatformOf(a)) {
    MAPremovePassenger(a, old);
  }
  MAPpushOut(a->pos, a->size, a);
  if (a->pos[2] > MAPgroundUnder(a->pos, a->size, a)) {
    // In the air the speed falls by 0.75 a frame, down to -16 at the lowest.
    a->vel[2] = std::max(a->vel[2] - 0xC000, -16 << 16);
    if (airDrag) {
      a->vel[0] = Fixed16(int64_t(a->vel[0]) * 95 / 100);
      a->vel[1] = Fixed16(int64_t(a->vel[1]) * 95 / 100);
    }
  } else {
    // With bounce 4 a landing at -8.0 rebounds at 2.0. Speeds below 1.0 become 0, which ends the
    // bouncing.
    a->vel[2] = a->vel[2] <= -0x10000 || a->vel[2] >= 0x10000 ? -(a->vel[2] / bounce) : 0;
    a->vel[0] /= 2;
    a->vel[1] /= 2;
  }
  // Contact bits are the frame's: a touch that goes on is not new the next frame, one
  // that ended and begins again is. Kept, a touch made while the item could not yet
  // be taken would leave it on the ground until the next freeze.
  a->contact = 0;
}
