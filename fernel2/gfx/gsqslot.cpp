/*
 * Keeps the files of the 2D game in numbered slots, each mapped at its own fixed script address.
 * GSQloadScript builds the path, GSQloadSlot reads or unpacks the file, and GSQsetSlotData maps
 * the region and copies the bytes in. The readers go through inSlot, which turns a script address
 * into host memory once the range is known to lie in the file. The table gsqSlots is the shared
 * state, and a nonzero data word marks a slot as filled.
 */
#include "fernel2/gfx/gsqslot.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fld.h"
#include "engine/spc.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/msgbox.h"
#include "platform/text.h"

DataSlot gsqSlots[GSQ_SLOTS];

namespace {

bool validSlot(int slot) { return slot >= 0 && slot < GSQ_SLOTS; }

void emptySlot(DataSlot& s, int slot) {
  // The region is unmapped before the record is cleared, because the data word tells whether one
  // is mapped.
  if (s.data) SPCunmap(GSQslotBase(slot));
  s = DataSlot{};
}

// Host memory of len bytes at addr when they lie inside the slot's file.
const uint8_t* inSlot(int slot, uint32_t addr, uint32_t len) {
  if (!validSlot(slot)) return nullptr;
  const DataSlot& s = gsqSlots[slot];
  // Subtracting instead of adding keeps the test from wrapping at high addresses. With size 10, a
  // read of 4 bytes at offset 8 fails because 10 - 8 = 2 is less than 4.
  if (!s.data || addr < s.data || addr - s.data > s.size || s.size - (addr - s.data) < len) return nullptr;
  return SPCpeek(addr, len ? len : 1);
}

// A file the slot cannot hold ends the program as an unreadable one does; a path the
// name cannot hold is first reported as a file that is not there.
[[noreturn]] void refuseFile(const char* path, bool missing) {
  if (missing) {
    std::string text = std::string("Cannot open file '") + path + "'";
    plat::debugOut(text);
    plat::messageBox("FernelQuorra2nd", text, plat::MB_RETRYCANCEL);
    plat::reportBadFile(path, plat::FileFault::Missing);
  }
  FLDfatalExit(1);
}

}  // namespace

uint32_t GSQslotBase(int slot) { return validSlot(slot) ? GSQ_SLOT_BASE + uint32_t(slot) * GSQ_SLOT_SPAN : 0; }

int GSQloadSlot(const char* path, uint32_t* data, int slot) {
  if (!validSlot(slot)) {
    plat::debugPrintf("GSQloadSlot : no data slot %d\n", slot);
    return 0;
  }
  // The old contents go before the path is checked or the file read, so a load that returns 0 from
  // here on leaves the slot empty.
  emptySlot(gsqSlots[slot], slot);
  if (std::strlen(path) >= GSQ_NAME) {
    plat::debugPrintf("GSQloadSlot : path too long\n");
    refuseFile(path, true);
  }
  uint32_t size = 0;
  bool packed = plat::asciiLower(FLDextension(path)) == "cnx";
  uint8_t* block = packed ? FLDloadPacked(path, &size) : FLDloadFile(path, &size);
  if (!block) return 0;
  if (size > GSQ_SLOT_SPAN) {
    std::free(block);
    plat::debugPrintf("GSQloadSlot : %s is larger than a data slot\n", path);
    FLDreportBad(path, plat::FileFault::NotItsKind);
    refuseFile(path, false);
  }
  int ok = GSQsetSlotData(slot, path, block, size);
  std::free(block);
  if (ok && data) *data = gsqSlots[slot].data;
  return ok;
}

int GSQsetSlotData(int slot, const char* name, const uint8_t* bytes, uint32_t size) {
  if (!validSlot(slot) || size > GSQ_SLOT_SPAN || std::strlen(name) >= GSQ_NAME) {
    plat::debugPrintf("GSQsetSlotData : refused for data slot %d\n", slot);
    return 0;
  }
  DataSlot& s = gsqSlots[slot];
  emptySlot(s, slot);
  uint32_t base = GSQslotBase(slot);
  // At least one byte is mapped, so an empty file still gets a nonzero address and counts as
  // loaded.
  uint8_t* mem = SPCmap(base, size ? size : 1, "data slot");
  if (!mem) {
    plat::debugPrintf("GSQsetSlotData : no room for %s\n", name);
    return 0;
  }
  if (size) std::memcpy(mem, bytes, size);
  std::memcpy(s.name, name, std::strlen(name) + 1);
  s.data = base;
  s.size = size;
  return 1;
}

void GSQfreeSlots() {
  for (int i = 0; i < GSQ_SLOTS; i++) emptySlot(gsqSlots[i], i);
}

uint32_t GSQgetLabel(int slot, uint32_t i) {
  // The bound on i keeps 4 * i from wrapping: 0x40000000 would come out as 0 and read entry 0.
  if (!validSlot(slot) || !gsqSlots[slot].data || i >= GSQ_SLOT_SPAN / 4) return 0;
  const DataSlot& s = gsqSlots[slot];
  uint32_t entry;
  if (!GSQslotRead32(slot, s.data + 4 * i, &entry) || entry >= s.size) return 0;
  return s.data + entry;
}

int GSQloadScript(const char* name, int slot) {
  std::string path = std::string("seq\\") + name;
  if (path.size() >= GSQ_NAME) {
    plat::debugPrintf("GSQloadScript : path too long\n");
    refuseFile(path.c_str(), true);
  }
  if (!GSQloadSlot(path.c_str(), nullptr, slot)) return 0;
  uint32_t stored = 0;
  if (GSQisInverted(slot)) {
    if (plat::File* f = FLDopen(path.c_str(), &stored)) plat::fileClose(f);
    GSQinvertSlot(slot, stored);
  }
  return 1;
}

bool GSQisInverted(int slot) {
  const uint8_t* p = inSlot(slot, GSQslotBase(slot), 4);
  // The word is little-endian, so p[3] is its top byte. An offset inside a slot leaves that byte
  // 0; stored inverted, 0x190 becomes 0xFFFFFE6F.
  return p && p[3] != 0;
}

void GSQinvertSlot(int slot, uint32_t limit) {
  if (!validSlot(slot) || !gsqSlots[slot].data) return;
  const DataSlot& s = gsqSlots[slot];
  uint32_t n = limit < s.size ? limit : s.size;
  uint8_t* mem = SPCpeek(s.data, s.size ? s.size : 1);
  for (uint32_t k = 0; k < n; k++) mem[k] = uint8_t(~mem[k]);
}

bool GSQslotRead16(int slot, uint32_t addr, uint16_t* out) {
  const uint8_t* p = inSlot(slot, addr, 2);
  if (!p) return false;
  *out = LEget16(p);
  return true;
}

bool GSQslotRead32(int slot, uint32_t addr, uint32_t* out) {
  const uint8_t* p = inSlot(slot, addr, 4);
  if (!p) return false;
  *out = LEget32(p);
  return true;
}

bool GSQslotText(int slot, uint32_t addr, char* out, size_t max) {
  if (!max || !inSlot(slot, addr, 1)) return false;
  const DataSlot& s = gsqSlots[slot];
  uint32_t left = s.size - (addr - s.data);
  const uint8_t* p = SPCpeek(addr, left);
  // A text with no NUL within max bytes or before the file's end gives an empty string and false,
  // not a cut-off text.
  for (size_t k = 0; k < max && k < left; k++) {
    out[k] = char(p[k]);
    if (!p[k]) return true;
  }
  out[0] = 0;
  return false;
}
