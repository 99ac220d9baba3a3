/*
 * Backs ranges of 32-bit script addresses with host blocks and translates between the two.
 * Accesses run from the read and write helpers through SPCptr and SPCpeek to findRegion, which
 * searches a region table that SPCmap and SPCunmap keep sorted. A separate table, which only
 * grows, gives functions small ids and pairs each with a type tag checked on lookup. Both tables
 * are plain globals without locking.
 */
#include "engine/spc.h"

#include <cstdlib>
#include <cstring>

#include "platform/debug.h"

namespace {

// The table owns host: SPCmap allocates it, SPCunmap and SPCreset free it. The name is kept as a
// pointer, so its text must outlive the region.
struct Region {
  uint32_t base;
  uint32_t size;  // 0: free entry
  uint8_t* host;
  const char* name;
};

Region spcRegions[SPC_MAX_REGIONS];
int spcRegionCount;  // entries in use are kept sorted by base, packed at the front
// The last region hit: most accesses of a run stay in one bank or the pool.
int spcLastHit = -1;

// The tag is the address of a static unique to the function's type. A match means fn can be cast
// back to the type it was registered with.
struct FuncEntry {
  SpcAnyFunc fn;
  const void* tag;
};
FuncEntry spcFuncs[SPC_MAX_FUNCS];  // entry 0 is "none"
uint32_t spcFuncCount = 1;

// Binary search, valid because regions are sorted and never overlap. Testing addr against base
// first keeps the unsigned subtraction from wrapping.
int findRegion(uint32_t addr) {
  if (spcLastHit >= 0 && spcLastHit < spcRegionCount) {
    const Region& r = spcRegions[spcLastHit];
    if (addr >= r.base && addr - r.base < r.size) return spcLastHit;
  }
  int lo = 0, hi = spcRegionCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const Region& r = spcRegions[mid];
    if (addr < r.base) {
      hi = mid - 1;
    } else if (addr - r.base >= r.size) {
      lo = mid + 1;
    } else {
      spcLastHit = mid;
      return mid;
    }
  }
  return -1;
}

bool overlaps(uint32_t base, uint32_t size) {
  // Sums in 64 bits, so a region ending at 0x100000000 doesn't wrap to 0. Ends are exclusive:
  // regions that merely touch don't overlap.
  uint64_t end = uint64_t(base) + size;
  for (int i = 0; i < spcRegionCount; i++) {
    uint64_t rb = spcRegions[i].base, re = rb + spcRegions[i].size;
    if (base < re && rb < end) return true;
  }
  return false;
}

}  // namespace

uint8_t* SPCmap(uint32_t base, uint32_t size, const char* name) {
  // Base 0 is refused because SPCalloc and SPCaddr return 0 for failure.
  if (size == 0 || uint64_t(base) + size > 0x100000000ull || base == 0) {
    plat::debugPrintf("SPCmap : bad range %08X+%X (%s)\n", base, size, name);
    return nullptr;
  }
  if (overlaps(base, size) || spcRegionCount >= SPC_MAX_REGIONS) {
    plat::debugPrintf("SPCmap : %08X+%X (%s) overlaps or no room\n", base, size, name);
    return nullptr;
  }
  auto* host = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!host) {
    plat::debugPrintf("SPCmap : out of memory for %s\n", name);
    return nullptr;
  }
  int at = spcRegionCount;
  while (at > 0 && spcRegions[at - 1].base > base) {
    spcRegions[at] = spcRegions[at - 1];
    at--;
  }
  spcRegions[at] = Region{base, size, host, name};
  spcRegionCount++;
  spcLastHit = -1;
  return host;
}

// Needs the exact base; an address further inside the region doesn't match. Host pointers obtained
// earlier for the region dangle afterwards.
int SPCunmap(uint32_t base) {
  for (int i = 0; i < spcRegionCount; i++) {
    if (spcRegions[i].base != base) continue;
    std::free(spcRegions[i].host);
    for (int j = i + 1; j < spcRegionCount; j++) spcRegions[j - 1] = spcRegions[j];
    spcRegionCount--;
    spcRegions[spcRegionCount] = Region{};
    spcLastHit = -1;
    return 1;
  }
  return 0;
}

uint32_t SPCalloc(uint32_t size, const char* name) {
  if (size == 0) size = 1;
  // Rounded up for the gap search only: size 0x10001 needs a gap of 0x20000, yet SPCmap gets the
  // unrounded size, so accesses past it still fail.
  uint64_t span = (uint64_t(size) + 0xFFFF) & ~uint64_t(0xFFFF);
  uint64_t at = SPC_DYNAMIC_BASE;
  // Regions are sorted: take the first gap of the dynamic area that is large enough.
  for (int i = 0; i < spcRegionCount; i++) {
    const Region& r = spcRegions[i];
    uint64_t rb = r.base, re = rb + r.size;
    if (re <= at) continue;
    if (rb >= at + span) break;
    // With 0x100 bytes mapped at 0x60000000, the next candidate is 0x60010000.
    at = (re + 0xFFFF) & ~uint64_t(0xFFFF);
  }
  if (at + span > SPC_DYNAMIC_END) {
    plat::debugPrintf("SPCalloc : no room for %u bytes (%s)\n", size, name);
    return 0;
  }
  return SPCmap(uint32_t(at), size, name) ? uint32_t(at) : 0;
}

// Leaves the function table alone, so ids already handed out stay valid.
void SPCreset() {
  for (int i = 0; i < spcRegionCount; i++) std::free(spcRegions[i].host);
  std::memset(spcRegions, 0, sizeof spcRegions);
  spcRegionCount = 0;
  spcLastHit = -1;
}

uint8_t* SPCpeek(uint32_t addr, uint32_t len) {
  if (len == 0) len = 1;
  int i = findRegion(addr);
  if (i < 0) return nullptr;
  const Region& r = spcRegions[i];
  // A range running from one region into an adjoining one is refused, since their host blocks are
  // separate allocations.
  if (uint64_t(addr - r.base) + len > r.size) return nullptr;
  return r.host + (addr - r.base);
}

uint8_t* SPCptr(uint32_t addr, uint32_t len) {
  uint8_t* p = SPCpeek(addr, len);
  if (!p) plat::debugPrintf("SPCptr : %u bytes at %08X are outside the script space\n", len ? len : 1, addr);
  return p;
}

uint32_t SPCaddr(const void* host) {
  auto* p = static_cast<const uint8_t*>(host);
  // A linear scan, as the table is ordered by script base and not by host address.
  for (int i = 0; i < spcRegionCount; i++) {
    const Region& r = spcRegions[i];
    if (p >= r.host && p < r.host + r.size) return r.base + uint32_t(p - r.host);
  }
  return 0;
}

int SPCregion(uint32_t addr, uint32_t* base, uint32_t* size) {
  int i = findRegion(addr);
  if (i < 0) return 0;
  if (base) *base = spcRegions[i].base;
  if (size) *size = spcRegions[i].size;
  return 1;
}

uint32_t SPCread32(uint32_t addr) {
  uint32_t v = 0;
  // memcpy because addr may have any alignment.
  if (uint8_t* p = SPCptr(addr, 4)) std::memcpy(&v, p, 4);
  return v;
}
uint16_t SPCread16(uint32_t addr) {
  uint16_t v = 0;
  if (uint8_t* p = SPCptr(addr, 2)) std::memcpy(&v, p, 2);
  return v;
}
uint8_t SPCread8(uint32_t addr) {
  uint8_t* p = SPCptr(addr, 1);
  return p ? *p : 0;
}
void SPCwrite32(uint32_t addr, uint32_t value) {
  if (uint8_t* p = SPCptr(addr, 4)) std::memcpy(p, &value, 4);
}
void SPCwrite16(uint32_t addr, uint16_t value) {
  if (uint8_t* p = SPCptr(addr, 2)) std::memcpy(p, &value, 2);
}
void SPCwrite8(uint32_t addr, uint8_t value) {
  if (uint8_t* p = SPCptr(addr, 1)) *p = value;
}

bool SPCtext(uint32_t addr, char* out, uint32_t max) {
  if (max == 0) return false;
  out[0] = 0;
  uint32_t base, size;
  if (!SPCregion(addr, &base, &size)) {
    plat::debugPrintf("SPCtext : text at %08X is outside the script space\n", addr);
    return false;
  }
  const uint8_t* p = SPCpeek(addr, 1);
  uint32_t room = size - (addr - base);
  uint32_t i = 0;
  for (; i < max && i < room; i++) {
    out[i] = char(p[i]);
    if (p[i] == 0) return true;
  }
  // On a cut the last byte gives way to the terminator: with max 4, "ABCDE" leaves "ABC". If the
  // region ends first, the terminator follows the last byte read.
  out[i < max ? i : max - 1] = 0;
  plat::debugPrintf("SPCtext : text at %08X is not terminated\n", addr);
  return false;
}

uint32_t spcRegisterFunc(SpcAnyFunc fn, const void* tag) {
  // Registering the same function and type again returns its first id, so repeated calls don't
  // fill the table.
  for (uint32_t i = 1; i < spcFuncCount; i++)
    if (spcFuncs[i].fn == fn && spcFuncs[i].tag == tag) return i;
  if (spcFuncCount >= SPC_MAX_FUNCS) {
    plat::debugOut("SPCfuncId : function table full\n");
    return 0;
  }
  spcFuncs[spcFuncCount] = FuncEntry{fn, tag};
  return spcFuncCount++;
}

SpcAnyFunc spcLookupFunc(uint32_t id, const void* tag) {
  if (id == 0) return nullptr;
  if (id >= spcFuncCount || spcFuncs[id].tag != tag) {
    plat::debugPrintf("SPCfunc : callback id %u is not a function of this kind\n", id);
    return nullptr;
  }
  return spcFuncs[id].fn;
}
