/*
 * Decodes an archive's header once into a Layout, which then gives the place and stride of every
 * entry. Each entry is checked against the file's size before its data is loaded into the bank.
 * The public reader wraps these steps and reports a damaged file in one place, while a lack of
 * memory or an entry number past the count goes back to the caller unreported.
 */
#include "services/wlk.h"

#include <cstring>
#include <new>

#include "platform/lebytes.h"

namespace {

bool readAt(plat::File* f, uint64_t at, void* out, size_t n) {
  size_t got = 0;
  return plat::fileSeek(f, at) && plat::fileRead(f, out, n, &got) && got == n;
}

struct Layout {
  uint32_t version = 0, count = 0, flags = 0;
  uint32_t headerSize() const { return version == 0x200 ? 12 : 2; }
  uint32_t entrySize() const {
    if (version != 0x200) return 14;
    // The extra bytes count in the stride but are not read: with both flag bits set entries lie 34
    // bytes apart, and readEntry takes the first 22.
    return 22 + ((flags & 1) ? 6 : 0) + ((flags & 2) ? 6 : 0);
  }
};

WlkResult readHeader(plat::File* f, Layout& l) {
  uint8_t head[8], cnt[4];
  if (!readAt(f, 0, head, 8)) return WLK_HEADER;
  if (std::memcmp(head, "WLKF", 4) == 0) {
    // The version text starts at the first '0' of the first eight bytes.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(head, '0', 8));
    // In "WLKF0200" the zero is at index 4, and 4 + 4 = 8 just fits; a later zero would make the
    // comparison run past head.
    if (!zero || zero + 4 > head + 8 || std::memcmp(zero, "0200", 4) != 0) return WLK_VERSION;
    if (!readAt(f, 8, cnt, 4)) return WLK_HEADER;
    l.version = 0x200;
    l.count = LEget16(cnt);
    l.flags = LEget16(cnt + 2);
  } else {
    if (!readAt(f, 0, cnt, 2)) return WLK_HEADER;
    l.version = 0x110;
    // A stored 0 means one entry and 255 means 256, which just fills a bank.
    l.count = uint32_t(LEget16(cnt)) + 1;
  }
  return l.count > WLK_ENTRIES ? WLK_TOO_MANY : WLK_OK;
}

WlkResult readEntry(plat::File* f, uint64_t fileSize, const Layout& l, uint32_t i, WlkSample& w, bool volumePan) {
  uint8_t e[22];
  if (!readAt(f, l.headerSize() + uint64_t(i) * l.entrySize(), e, l.version == 0x200 ? 22 : 14)) return WLK_READ;
  uint32_t offset = LEget32(e + 2), size = LEget32(e + 6);
  // Summed in 64 bits, so that an offset near 4 GB cannot wrap to a small value, and tested before
  // the allocation, which therefore never exceeds the file's length.
  if (uint64_t(offset) + size > fileSize) return WLK_OUTSIDE;
  w = WlkSample{};
  w.priority = e[0];
  w.flags = e[1];
  w.size = size;
  w.rate = LEget32(e + 10);
  if (l.version == 0x200 && volumePan) {
    w.volume = int32_t(LEget32(e + 14));
    w.pan = int32_t(LEget32(e + 18));
  }
  try {
    w.data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return WLK_MEMORY;
  }
  if (!plat::fileSeek(f, offset)) return WLK_SEEK;
  size_t got = 0;
  if (size && (!plat::fileRead(f, w.data.data(), size, &got) || got != size)) return WLK_READ;
  return WLK_OK;
}

// *pastCount: the entry asked for lies past the bank's count.
WlkResult readBank(plat::File* f, const char* path, WlkBank& bank, int64_t only, bool* pastCount) {
  Layout l;
  WlkResult r = readHeader(f, l);
  if (r != WLK_OK) return r;
  if (only >= 0 && uint64_t(only) >= l.count) return *pastCount = true, WLK_OUTSIDE;
  bank.version = l.version;
  bank.count = only >= 0 ? 1 : l.count;
  bank.flags = l.version == 0x200 ? l.flags : 0;
  std::strncpy(bank.path, path ? path : "", sizeof bank.path - 1);
  bank.path[sizeof bank.path - 1] = 0;
  uint64_t size = plat::fileSize(f);
  if (only >= 0) return readEntry(f, size, l, uint32_t(only), bank.samples[0], false);
  for (uint32_t i = 0; i < l.count; i++) {
    r = readEntry(f, size, l, i, bank.samples[i], true);
    // The bank's count is already the full one here, while the samples after this one are still as
    // the caller passed them.
    if (r != WLK_OK) return r;
  }
  return WLK_OK;
}

}  // namespace

WlkResult WLKreadBank(plat::File* f, const char* path, WlkBank& bank, int64_t only) {
  bool pastCount = false;
  WlkResult r = readBank(f, path, bank, only, &pastCount);
  // An entry past the count is the caller's choice, not the file's damage.
  if (r != WLK_OK && r != WLK_MEMORY && !pastCount)
    plat::reportBadFile(path ? path : "", r == WLK_OUTSIDE || r == WLK_SEEK || r == WLK_READ
                                              ? plat::FileFault::CutShort
                                              : plat::FileFault::NotItsKind);
  return r;
}

void WLKfreeBank(WlkBank& bank) {
  // Every slot is emptied whatever the count says: after a single-entry read it is 1, and older
  // samples may still sit behind entry 0.
  for (auto& w : bank.samples) w = WlkSample{};
  bank.count = 0;
}
