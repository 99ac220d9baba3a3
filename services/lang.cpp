#include "services/lang.h"

#include <cstring>

#include "platform/locale.h"

namespace {
// Indexed by the primary language id; "DM" for ids without a code of their own.
const char kCodes[64][4] = {
    "DM", "AR", "BG", "CT", "CN", "CE", "DA", "GE", "GR", "EN", "SP", "FN", "FR", "HE", "HU", "IL",
    "IT", "JP", "KR", "DU", "NR", "PO", "PR", "DM", "RM", "RU", "CR", "SL", "AL", "SW", "TH", "TU",
    "DM", "IN", "UK", "BE", "SV", "ES", "LA", "LI", "DM", "FA", "DM", "DM", "DM", "BA", "SR", "DM",
    "DM", "DM", "DM", "DM", "DM", "DM", "AF", "DM", "FE", "DM", "DM", "DM", "DM", "DM", "DM", "DM",
};
}  // namespace

uint32_t SYSgetLanguage() { return plat::userDefaultLangId() & 0x3FF; }

void SYSgetLanguageCode(char* out, uint32_t id) {
  std::memcpy(out, id < 64 ? kCodes[id] : "DM", 3);
}
