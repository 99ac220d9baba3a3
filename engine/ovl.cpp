/*
 * Loads packed script images into banks at fixed script-space addresses. OVLinit maps the rows of
 * the table and has to come before a load. OVLload reads the file and hands it to OVLloadPacked,
 * which unpacks into a scratch buffer, lets OVLprepare check and relocate the image there, and
 * copies it to the staging area and the bank only after that. A refusal therefore leaves both as
 * they were. Refusals show an error box through a helper that returns 0, while an unreadable file
 * gets diagnostics instead of a box.
 */
#include "engine/ovl.h"

#include <cstring>
#include <vector>

#include "engine/cnx.h"
#include "engine/fld.h"
#include "engine/spc.h"
#include "platform/debug.h"
#include "platform/lebytes.h"
#include "platform/msgbox.h"

namespace {

constexpr uint32_t kSub = 0x4000;
// A sub-bank has no base of its own, so OVLinit and OVLterm pass it over; its address is preset
// inside the parent. With k = 3 under 0x44300000 it is 0x4430C000, and sixteen steps of 0x4000
// fill the parent's 0x40000 bytes. It carries its parent's id.
#define OVL_SUB(parent, k) {0, kSub, (parent) + (k) * kSub, (parent) == 0x44300000 ? 0x43 : 0x51, 0}

OvlBank* ovlCommittedTable;

const char kUninit[] = "オーバーレイバンク未初期化";
const char kMismatch[] = "オーバーレイバンク不一致";
const char kIncompatible[] = "互換性のないデータ";
const char kOverflow[] = "オーバーレイバッファオーバーフロー";
// What the system says when memory cannot be placed at a fixed address.
const char kCommitFailed[] = "Attempt to access invalid address.";

// Packed files larger than this are not script images.
constexpr uint32_t kMaxFile = 64u << 20;

int box(const char* text) {
  plat::messageBox("Error", text, plat::MB_OK | plat::MB_ICONHAND);
  return 0;
}

}  // namespace

OvlBank ovlBankTable[OVL_BANKS + 1] = {
    {0x40000000, 0x60000, 0, 0x00, 0}, {0x41000000, 0x10000, 0, 0x10, 0},
    {0x41100000, 0x60000, 0, 0x11, 0}, {0x42000000, 0x20000, 0, 0x20, 0},
    {0x42100000, 0x20000, 0, 0x21, 0}, {0x43000000, 0x10000, 0, 0x30, 0},
    {0x43100000, 0x10000, 0, 0x31, 0}, {0x44000000, 0x20000, 0, 0x40, 0},
    {0x44100000, 0x10000, 0, 0x41, 0}, {0x44200000, 0x10000, 0, 0x42, 0},
    {0x44300000, 0x40000, 0, 0x43, 0},
    OVL_SUB(0x44300000, 0), OVL_SUB(0x44300000, 1), OVL_SUB(0x44300000, 2), OVL_SUB(0x44300000, 3),
    OVL_SUB(0x44300000, 4), OVL_SUB(0x44300000, 5), OVL_SUB(0x44300000, 6), OVL_SUB(0x44300000, 7),
    OVL_SUB(0x44300000, 8), OVL_SUB(0x44300000, 9), OVL_SUB(0x44300000, 10), OVL_SUB(0x44300000, 11),
    OVL_SUB(0x44300000, 12), OVL_SUB(0x44300000, 13), OVL_SUB(0x44300000, 14), OVL_SUB(0x44300000, 15),
    {0x45000000, 0x4000, 0, 0x50, 0},  {0x45100000, 0x40000, 0, 0x51, 0},
    OVL_SUB(0x45100000, 0), OVL_SUB(0x45100000, 1), OVL_SUB(0x45100000, 2), OVL_SUB(0x45100000, 3),
    OVL_SUB(0x45100000, 4), OVL_SUB(0x45100000, 5), OVL_SUB(0x45100000, 6), OVL_SUB(0x45100000, 7),
    OVL_SUB(0x45100000, 8), OVL_SUB(0x45100000, 9), OVL_SUB(0x45100000, 10), OVL_SUB(0x45100000, 11),
    OVL_SUB(0x45100000, 12), OVL_SUB(0x45100000, 13), OVL_SUB(0x45100000, 14), OVL_SUB(0x45100000, 15),
    {0x45200000, 0x40000, 0, 0x52, 0},
    {0, 0, 0, 0, 0},
};

int OVLinit(OvlBank* table) {
  if (ovlCommittedTable) OVLterm(ovlCommittedTable);
  if (!table) return 0;
  for (OvlBank* b = table; b->size; b++) {
    if (!b->base || b->committed) continue;
    // A failure leaves the rows mapped so far committed and the table unrecorded; OVLterm on that
    // table still releases them.
    if (!SPCmap(b->base, b->size, "overlay bank")) return box(kCommitFailed);
    b->committed = b->base;
  }
  ovlCommittedTable = table;
  return 1;
}

int OVLterm(OvlBank* table) {
  if (!table) return 0;
  for (OvlBank* b = table; b->size; b++) {
    // Sub-banks keep their preset address although the parent's memory is gone, which is why
    // targetOf also asks SPCpeek about the bank.
    if (!b->base || !b->committed) continue;
    SPCunmap(b->committed);
    b->committed = 0;
  }
  if (table == ovlCommittedTable) ovlCommittedTable = nullptr;
  return 1;
}

int OVLprepare(uint8_t* image, uint32_t size, const OvlBank& bank, bool staged, int mark, uint32_t* copySize,
               const char** error) {
  *error = kIncompatible;
  if (size < 16) return 0;
  if (LEget16(image + 12) != bank.id) {
    *error = kMismatch;
    return 0;
  }
  uint32_t relOff = LEget32(image + 4), relSize = LEget32(image + 8);
  // relSize is compared with the room left after relOff, so the sum of the two cannot wrap round
  // 32 bits further down.
  if (relOff < 16 || relOff > size || relSize > size - relOff) return 0;
  if (std::memcmp(image, "RSQ", 3) == 0) {
    // Check every block and entry first: a refused image is not half relocated.
    for (int pass = 0; pass < 2; pass++) {
      uint32_t at = relOff, end = relOff + relSize;
      while (at < end) {
        if (end - at < 8) return 0;
        uint32_t page = LEget32(image + at), bsize = LEget32(image + at + 4);
        // A block holds at least its 8-byte header, which also keeps the walk moving; the size
        // must be even because entries are 2 bytes.
        if (bsize < 8 || bsize > end - at || (bsize & 1)) return 0;
        for (uint32_t e = at + 8; e + 2 <= at + bsize; e += 2) {
          uint16_t entry = LEget16(image + e);
          if (entry >> 12 != 3) continue;
          // Entry 0x3010 in a block of page 0 names the word at 0x10. The sum is 64-bit so that a
          // page near the top of the range cannot wrap to a small offset. A word must end by
          // relOff, so patching never touches the blocks still being read.
          uint64_t word = uint64_t(page) + (entry & 0xFFF);
          if (word + 4 > relOff) return 0;
          if (pass == 1) {
            LEput32(image + word, LEget32(image + word) + bank.committed);
          }
        }
        at += bsize;
      }
    }
    // The staged copy now holds final addresses, so it becomes an "FSQ" without relocation data,
    // and just the relOff bytes of the image proper count for the bank.
    if (staged && mark) {
      image[0] = 'F';
      std::memset(image + 8, 0, 4);
      relSize = 0;
    }
  } else if (std::memcmp(image, "FSQ", 3) != 0) {
    return 0;
  }
  uint32_t n = relOff + relSize;
  if (n > bank.size) {
    *error = kOverflow;
    return 0;
  }
  *copySize = n;
  return 1;
}

namespace {
// The checks OVLload makes before reading: the bank is committed and the target is in
// the script space; the target's memory and capacity.
uint8_t* targetOf(OvlBank* bank, uint32_t staging, uint32_t* capacity) {
  if (!bank->committed) return nullptr;
  uint32_t target = staging ? staging : bank->committed;
  *capacity = bank->size;
  // Staging may start inside a mapped region, so its capacity is what remains from there to the
  // region's end.
  if (staging) {
    uint32_t rb, rs;
    if (!SPCregion(staging, &rb, &rs)) return nullptr;
    *capacity = rs - (staging - rb);
  }
  if (!SPCpeek(bank->committed, bank->size)) return nullptr;
  return SPCpeek(target, *capacity);
}
}  // namespace

int OVLloadPacked(OvlBank* bank, const uint8_t* packed, uint32_t packedSize, uint32_t staging, int mark,
                  plat::FileFault* fault) {
  bank->value = 0;
  uint32_t capacity = 0;
  uint8_t* dest = targetOf(bank, staging, &capacity);
  if (!dest) return box(kUninit);
  // From here on a refusal is the image's.
  plat::FileFault unused;
  if (!fault) fault = &unused;
  *fault = plat::FileFault::NotItsKind;
  uint32_t unpacked = CNXgetSize(packed, packedSize);
  if (!unpacked || unpacked > 0x7FFFFFFF) return box(kIncompatible);
  if (unpacked > capacity) return box(kOverflow);
  std::vector<uint8_t> image(unpacked);
  if (!CNXdecode(image.data(), image.size(), packed, packedSize)) {
    *fault = FLDpackedFault(packed, packedSize);
    return box(kIncompatible);
  }

  uint32_t n = 0;
  const char* error = nullptr;
  if (!OVLprepare(image.data(), unpacked, *bank, staging != 0, mark, &n, &error)) return box(error);
  std::memcpy(dest, image.data(), unpacked);
  // The image was relocated for the bank's address, not for staging, so it goes across unchanged;
  // memmove allows the two areas to overlap.
  if (staging) std::memmove(SPCpeek(bank->committed, bank->size), dest, n);
  return 1;
}

int OVLload(OvlBank* bank, const char* path, uint32_t staging, int mark) {
  bank->value = 0;
  uint32_t capacity = 0;
  if (!targetOf(bank, staging, &capacity)) return box(kUninit);
  uint32_t fileSize = 0;
  plat::File* f = FLDopen(path, &fileSize);
  if (!f) {
    plat::debugPrintf("OVLload : cannot read %s\n", path);
    return 0;
  }
  std::vector<uint8_t> packed;
  bool read = fileSize <= kMaxFile;
  if (read) {
    packed.resize(fileSize);
    size_t got = 0;
    read = plat::fileRead(f, packed.data(), fileSize, &got) && got == fileSize;
  }
  plat::fileClose(f);
  if (!read) {
    plat::debugPrintf("OVLload : cannot read %s\n", path);
    FLDreportBad(path, fileSize > kMaxFile ? plat::FileFault::NotItsKind : plat::FileFault::CutShort);
    return 0;
  }
  // The bank was found committed above, so a refusal is the image's: it is named,
  // since the box does not say which file it was.
  plat::FileFault fault = plat::FileFault::NotItsKind;
  int ok = OVLloadPacked(bank, packed.data(), fileSize, staging, mark, &fault);
  if (!ok) FLDreportBad(path, fault);
  return ok;
}
