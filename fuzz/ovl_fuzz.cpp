// Overlay bank images ("RSQ"/"FSQ" with relocation blocks) loaded into a bank of the
// script space, directly or through the staging bank. The first byte picks the bank
// and the way; the rest is the image (CNX-packed here when it is not already).
#include <vector>

#include "engine/cnx.h"
#include "engine/ovl.h"
#include "fuzz/fuzzenv.h"
#include "tools/writers/cnxwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prefix();
  static const bool started = [] {
    fuzz::prefix();
    return OVLinit(ovlBankTable) != 0;
  }();
  if (!started || size < 1) return 0;
  std::vector<uint8_t> packed(data + 1, data + size);
  if (!CNXgetSize(packed.data(), packed.size())) packed = CNXencode(packed.data(), packed.size());
  int bank = 1 + data[0] % 8;
  uint32_t staging = data[0] & 0x40 ? ovlBankTable[0].committed : 0;
  OVLloadPacked(&ovlBankTable[bank], packed.data(), uint32_t(packed.size()), staging, data[0] >> 7);
  return 0;
}
