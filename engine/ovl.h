#pragma once
// Overlay banks of the 3D game: blocks of the script space at the fixed addresses of
// the bank table, into which script images are loaded (unpacked, checked, relocated)
// through the staging bank 0.
//
// Image ("RSQ" relocatable or "FSQ" fixed, the unpacked form of a CNX file):
//   0 kind (3 bytes)   4 u32 relocation offset (the size of the image proper)
//   8 u32 relocation size   12 u16 bank id   14 u16 (unused)   16 entry table (u32
//   addresses)   ...   then the relocation blocks: u32 page offset, u32 block size
//   (8 and up), u16 entries; type 3 (e >> 12) adds the bank's address to the word at
//   page + (e & 0xFFF).
// Everything an image says about itself (sizes, pages, offsets) is checked against
// the image before it is used; an image that does not fit is refused with
// "互換性のないデータ" and the bank keeps what it held.
#include <cstdint>

#include "platform/files.h"

// One row of a bank table. Addresses are script-space addresses.
struct OvlBank {
  uint32_t base;       // fixed address, 0 for a sub-bank
  uint32_t size;       // 0 ends the table
  uint32_t committed;  // the bank's memory once committed (preset for a sub-bank)
  uint16_t id;         // what an image must carry to be loaded here
  uint16_t value;      // loader bookkeeping
};

constexpr int OVL_BANKS = 46;  // rows 0-45; row 46 ends the table
extern OvlBank ovlBankTable[OVL_BANKS + 1];

// Commits every row with a base that is not committed yet (after releasing the table
// committed before); 1, or 0 after an "Error" box.
int OVLinit(OvlBank* table);
// Releases the rows with a base; 0 for a null table.
int OVLterm(OvlBank* table);
// Loads the image file at path into bank, unpacked into staging (a script address,
// 0 to unpack into the bank itself); mark turns a staged "RSQ" into an "FSQ" without
// its relocation blocks. 1, or 0 after an "Error" box (or a diagnostic when the file
// cannot be read). A file that cannot be read or whose image is refused is named on
// standard error (FLDreportBad), a member of an archive by its archive.
int OVLload(OvlBank* bank, const char* path, uint32_t staging, int mark);

// The same for a packed image already in memory. When the image is refused (not the
// bank), fault (may be null) receives what is wrong with it.
int OVLloadPacked(OvlBank* bank, const uint8_t* packed, uint32_t packedSize, uint32_t staging, int mark,
                  plat::FileFault* fault = nullptr);

// The checks and relocation of OVLload on an image in memory: 1 and the size to copy,
// or 0 and the text of the box.
int OVLprepare(uint8_t* image, uint32_t size, const OvlBank& bank, bool staged, int mark, uint32_t* copySize,
               const char** error);
