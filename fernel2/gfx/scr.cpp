#include "fernel2/gfx/scr.h"

uint32_t scrFlags;
