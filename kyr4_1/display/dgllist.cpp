#include "kyr4_1/display/dgllist.h"

#include <cstring>

#include "engine/kyrdisplay.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/scn.h"
#include "platform/lebytes.h"

namespace kyr::dgl {

namespace {
// One array serves both lists in turn; each entry remembers the life of the record it
// gathered, so that a task deleted while the list is drawn is passed over.
struct Entry {
  ActTask* task;
  uint32_t serial;
};
Entry gList[kDisplayListSize];
int gCount;

uint32_t keyOf(const ActTask* t) {
  uint32_t k;
  std::memcpy(&k, reinterpret_cast<const uint8_t*>(t) + 4, 4);
  return k;
}

void gather(uint32_t bit) {
  gCount = 0;
  for (int l = 0; l < 32; l++) {
    int w = ACTwalkBegin(l);
    if (w < 0) continue;
    while (auto* t = static_cast<ActTask*>(ACTwalkNext(w)))
      if ((t->flags & bit) && !(t->flags & DGL_HIDDEN) && gCount < kDisplayListSize)
        gList[gCount++] = {t, ACTserial(t)};
    ACTwalkEnd(w);
  }
}

int32_t i32at(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// A part through its surface slot's draw callback onto the back buffer; slot 0, one
// outside the table and one without a draw kind draw nothing.
void drawPart(const uint8_t* part, int slot) {
  if (slot == 0 || slot >= kSlots) return;
  SurfaceSlot& s = dglSlots[slot];
  if (!s.surface || !s.draw) return;
  int32_t rect[4];
  s.draw(part, 1, rect);
}
}  // namespace

void DGLdrawBackList() {
  if (!dglBackListOn) {
    const int32_t screen[4] = {0, 0, 640, 480};
    DGLfill(1, screen, 0);
    return;
  }
  gather(DGL_BACK_LIST);
  DGLdrawDisplayList();
}

void DGLdrawFrontList() {
  gather(DGL_FRONT_LIST);
  DGLdrawDisplayList();
}

void DGLdrawDisplayList() {
  // Shell sort, descending by key; its gaps and its order among equal keys are part
  // of the picture.
  int n = gCount;
  int h = 1;
  while (h < n / 3) h = 3 * h + 1;
  for (; h > 0; h /= 3)
    for (int i = h; i < n; i++) {
      Entry v = gList[i];
      uint32_t k = keyOf(v.task);
      int j = i;
      while (j >= h && keyOf(gList[j - h].task) < k) {
        gList[j] = gList[j - h];
        j -= h;
      }
      gList[j] = v;
    }
  for (int i = 0; i < n; i++) {
    ActTask* t = gList[i].task;
    if (ACTserial(t) != gList[i].serial) continue;
    const uint8_t* part = DGLdisplayPart(t);
    if (part[0] & DGL_NUMBER_MODE)
      DGLdrawNumber(t);
    else if (t->flags & DGL_AS_3D)
      scn::SCNdrawTask(t);
    else
      drawPart(part, LEget16(part + 10));
  }
}

void DGLdrawNumber(ActTask* task) {
  const uint8_t* part = DGLdisplayPart(task);
  uint16_t surface = LEget16(part + 4), zeroCel = LEget16(part + 6);
  int32_t x = i32at(part + 16), spacing = i32at(part + 36);
  const uint8_t* value = SPCptr(uint32_t(i32at(part + 40)), 4);
  if (!value || surface >= kSlots) return;
  int32_t v = i32at(value);
  int64_t magnitude = v < 0 ? -int64_t(v) : int64_t(v);
  uint8_t scratch[72] = {};
  put16(scratch + 10, surface);
  std::memcpy(scratch + 20, part + 20, 16);  // y, z and the two values after it
  // Whole-pixel spacing on a 16.16 position; the arithmetic wraps as the original's.
  auto at = [&](int i) { return int32_t(uint32_t(x) - uint32_t(i) * uint32_t(spacing) * 65536u); };
  if (v < 0) {
    put16(scratch + 8, uint16_t(zeroCel + 10));
    put32(scratch + 16, at(6));
    drawPart(scratch, surface);
  }
  for (int i = 0; i < 6; i++) {
    put16(scratch + 8, uint16_t(zeroCel + magnitude % 10));
    put32(scratch + 16, at(i));
    drawPart(scratch, surface);
    magnitude /= 10;
  }
}

}  // namespace kyr::dgl
