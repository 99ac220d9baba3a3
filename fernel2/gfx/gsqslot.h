#pragma once
// The 2D game's data slots: 100 numbered slots, each holding one script or data file
// loaded whole. A file starts with a table of u32 offsets from its start; label i of a
// slot is the file's address plus entry i, so jump targets need no relocation.
//
// Every slot has a fixed region of the script space (GSQslotBase), and a reload maps
// the new contents at the same base: an address taken from the old contents (an
// actor's pc, a return address, a text pointer) reads the new file or, past its end,
// nothing, never freed memory.
#include <cstddef>
#include <cstdint>

constexpr int GSQ_SLOTS = 100;
constexpr size_t GSQ_NAME = 260;
constexpr uint32_t GSQ_SLOT_BASE = 0x20000000;
constexpr uint32_t GSQ_SLOT_SPAN = 0x00400000;  // the largest file a slot takes

struct DataSlot {
  char name[GSQ_NAME];  // the path as given to the loader, "" when empty
  uint32_t data;        // script address of the contents, 0 when empty
  uint32_t size;        // bytes of the contents
};
extern DataSlot gsqSlots[GSQ_SLOTS];

// The script address of a slot's region (0 for a number outside the table).
uint32_t GSQslotBase(int slot);
// Loads the file whole into the slot (a "CNX" extension, in any case, is unpacked),
// dropping what it held; *data (may be null) gets its address. The 2D file functions
// end the program when the file cannot be read, and so does a path too long for the
// slot's name or a file too large for its region; 0 for a slot number outside the
// table.
int GSQloadSlot(const char* path, uint32_t* data, int slot);
void GSQfreeSlots();
// The address of label i of the slot; 0 for an empty slot, a slot outside the table,
// or an entry or target that lies past the file.
uint32_t GSQgetLabel(int slot, uint32_t i);
// "seq\NAME" into the slot; a file stored inverted (its first word has any of its top
// eight bits set) is turned back, at most over the bytes loaded.
int GSQloadScript(const char* name, int slot);

// The contents of a slot from memory (copied), as GSQloadSlot stores a file; 0 when
// the slot, the size or the name does not fit.
int GSQsetSlotData(int slot, const char* name, const uint8_t* bytes, uint32_t size);
// Whether the slot's file is stored inverted (its first word has any of its top eight
// bits set), and the inversion of its first `limit` bytes (at most those it holds).
bool GSQisInverted(int slot);
void GSQinvertSlot(int slot, uint32_t limit);

// Reads inside one slot's file only: false (nothing read) when the bytes at addr do
// not lie wholly inside it.
bool GSQslotRead16(int slot, uint32_t addr, uint16_t* out);
bool GSQslotRead32(int slot, uint32_t addr, uint32_t* out);
// A NUL-terminated text inside the slot's file, at most max bytes with the NUL.
bool GSQslotText(int slot, uint32_t addr, char* out, size_t max);
