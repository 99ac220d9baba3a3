#include "fernel2/gfx/bg.h"

int32_t bgMapScrollX;
int32_t bgMapScrollY;
uint32_t bgDrawCounter;

namespace {
uint32_t gMarks;
}

void BGmarkRect(const DglRect* /*rect*/, int32_t /*depth*/) { gMarks++; }
uint32_t BGmarkCount() { return gMarks; }
void BGclearMarks() { gMarks = 0; }
