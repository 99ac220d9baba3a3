#include "fernel2/gfx/actblend.h"

int ACTgetDestRect(const ActRecord* a, DglRect* dst) {
  DglRect r;
  int32_t hot[2];
  if (!DGLgetChrRect(a->chr, nullptr, &r, hot)) return 0;
  int32_t x = a->scrX / 65536, y = a->scrY / 65536;
  int32_t w = r.width, h = r.height;
  if (a->attr & ATTR_SCALED) {
    w = int32_t((uint32_t(w) * uint32_t(a->scaleX)) >> 16);
    h = int32_t((uint32_t(h) * uint32_t(a->scaleY)) >> 16);
    hot[0] = int32_t(int64_t(hot[0]) * a->scaleX / 65536);
    hot[1] = int32_t(int64_t(hot[1]) * a->scaleY / 65536);
  }
  const DglSurface* s = DGLsurface(int(a->chr >> 16));
  if ((s && (s->info.kind & DGLINFO_CELS)) || (a->attr & ATTR_HOTSPOT)) {
    // Hotspots come from the cel files: the differences wrap as 32-bit words.
    x = int32_t(uint32_t(x) - uint32_t(hot[0]));
    y = int32_t(uint32_t(y) - uint32_t(hot[1]));
  }
  *dst = {x, y, w, h};
  return 1;
}

int ACTgetBlendRects(const ActRecord* a, DglRect* src, DglRect* dst) {
  if (!ACTgetDestRect(a, dst)) return 0;
  return DGLgetChrRect(a->chr, nullptr, src, nullptr);
}
