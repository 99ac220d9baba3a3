#pragma once
// The script space: all memory that scripts can see, as one 32-bit address space.
//
// Scripts of both games hold raw 32-bit addresses (jump targets and tables in the
// overlay banks, task and actor records in record words and variables) and do
// arithmetic on them, so nothing they can reach lives at a host address. Memory is
// mapped here in regions at fixed 32-bit bases:
//
//   0x10000000  the task pool of the task lists (record i at base + i x record size,
//               the run lists' sentinel records after the pool), SPC_TASK_BASE
//   0x30000000  the 3D game's tactical records (options, corps, squads, combatants,
//               automap; kyr4_1/tactics/crp.h)
//   0x40000000  the overlay banks at the addresses of their bank table
//   0x60000000  blocks mapped on demand (loaded files, data slots, extension memory),
//   ...         SPCalloc, each at its own 64 KB-aligned base
//
// Every access goes through SPCptr, which hands out host memory only for a range that
// lies wholly inside one region; anything else gives null and a diagnostic line.
//
// Callback words of records (exec, draw, damage) hold small ids into the table of the
// program's functions (SPCfuncId / SPCfunc), never host pointers: an id is checked,
// and its function's type too, before every call.
#include <cstdint>

constexpr uint32_t SPC_TASK_BASE = 0x10000000;
constexpr uint32_t SPC_DYNAMIC_BASE = 0x60000000;
constexpr uint32_t SPC_DYNAMIC_END = 0xF0000000;
constexpr int SPC_MAX_REGIONS = 256;
constexpr int SPC_MAX_FUNCS = 256;

// Maps size bytes of zeroed memory at base; returns the host memory, or null (and a
// diagnostic) when the range is empty, wraps, or overlaps a mapped region.
uint8_t* SPCmap(uint32_t base, uint32_t size, const char* name);
// Unmaps the region that starts at base; 0 when there is none.
int SPCunmap(uint32_t base);
// Maps a block at the next free 64 KB-aligned base of the dynamic area; its address,
// or 0 when the area or the region table is full.
uint32_t SPCalloc(uint32_t size, const char* name);
// Unmaps everything (a test's fresh start; the programs never call it).
void SPCreset();

// Host memory of the len bytes at addr, or null (with a diagnostic) when the range is
// not wholly inside one region. len 0 is treated as 1.
uint8_t* SPCptr(uint32_t addr, uint32_t len);
// The same without the diagnostic (for tests that probe).
uint8_t* SPCpeek(uint32_t addr, uint32_t len);
// The script address of host memory inside a region, 0 when it is in none.
uint32_t SPCaddr(const void* host);
// The region holding addr: its base and size; 0 when none.
int SPCregion(uint32_t addr, uint32_t* base, uint32_t* size);

// Little-endian words through SPCptr: reads of unmapped memory give 0, writes to it
// are dropped (both with the diagnostic).
uint32_t SPCread32(uint32_t addr);
uint16_t SPCread16(uint32_t addr);
uint8_t SPCread8(uint32_t addr);
void SPCwrite32(uint32_t addr, uint32_t value);
void SPCwrite16(uint32_t addr, uint16_t value);
void SPCwrite8(uint32_t addr, uint8_t value);
// A NUL-terminated text at addr, at most max bytes, inside one region; false when it
// is unmapped or not terminated in time (out then holds what was read).
bool SPCtext(uint32_t addr, char* out, uint32_t max);

// ---- callback ids ---------------------------------------------------------------
// Id 0 means "no function". The table keeps each function with its type; asking for
// an id with another type gives null.
using SpcAnyFunc = void (*)();
template <class F>
inline const void* spcTypeTag() {
  static const char tag = 0;
  return &tag;
}
uint32_t spcRegisterFunc(SpcAnyFunc fn, const void* tag);
SpcAnyFunc spcLookupFunc(uint32_t id, const void* tag);

// The id of fn, registering it on first use; 0 for a null fn or a full table.
template <class F>
uint32_t SPCfuncId(F fn) {
  if (!fn) return 0;
  return spcRegisterFunc(reinterpret_cast<SpcAnyFunc>(fn), spcTypeTag<F>());
}
// The function of an id as type F; null (with a diagnostic unless id is 0) when the id
// is not in the table or names a function of another type.
template <class F>
F SPCfunc(uint32_t id) {
  return reinterpret_cast<F>(spcLookupFunc(id, spcTypeTag<F>()));
}
