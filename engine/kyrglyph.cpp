#include "engine/kyrglyph.h"

namespace kyr {

void KYRwalkGlyphOrder(const char* order, size_t size, GlyphVisit visit, void* context) {
  auto at = [&](size_t i) { return i < size ? uint8_t(order[i]) : uint8_t(0); };
  size_t p = 0;
  int index = 0, page = 0;
  // A map keeps two pages: the string ends after page 1 whatever follows.
  while (page < 2 && at(p) != 0) {
    visit(context, page, index, at(p), at(p + 1));
    if (at(p + 2) == 0) {
      index = 0;
      page++;
      p += 4;
    } else {
      index++;
      p += 2;
    }
  }
}

}  // namespace kyr
