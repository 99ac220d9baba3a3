/*
 * Creates and runs two sorts of lying items that set a game flag once taken. Both start in
 * lyingItem, which stores their number, and every frame their exec begins with lyingStart for
 * contacts and the freeze. Once ITM_PICKED is nonzero, the exec turns the number into a flag and
 * calls taken, which deletes the record, so the exec must return at once. Otherwise the pickup
 * delay counts up and ITMmoveItem moves the item.
 */
#include "fernel2/field/itmflag.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

constexpr uint32_t FLAGS = 2048;
constexpr int GV_MAP_RECORD = 159;


ActRecord* lyingItem(void (*exec)(ActRecord*), uint32_t n, ChrNo chr) {
  ActRecord* a = ACTcreate(exec, 4);
  if (!a) return nullptr;
  a->flags |= ACT_DRAWN;
  a->attr = 0x4030032;
  a->kind = 0x60000;
  a->size[0] = a->size[1] = 12, a->size[2] = 24;
  a->vulnMask = 1;
  *ACTword(a, ITM_NUMBER) = n;
  a->chr = chr;
  a->shake[1] = -16 << 16;
  *ACTword(a, ITM_DELAY) = 0;
  return a;
}

// Steps 1-3 of a lying item's frame: contact bookkeeping, the freeze and the kind by
// the pickup delay. False when frozen (nothing more this frame).
bool lyingStart(ActRecord* a) {
  a->contactNew = a->contact & ~a->contactOld;
  a->contactOld = a->contact;
  if (ACTisFrozen(a, 20)) {
    a->contact = 0;
    return false;
  }
  // A new item has kind 0 until its delay word reaches 20. The word does not count while the item
  // is frozen, as the exec returns first.
  a->kind = int32_t(*ACTword(a, ITM_DELAY)) >= 20 ? 0x60000 : 0;
  return true;
}

void taken(ActRecord* a, uint32_t flag) {
  if (flag < FLAGS) GSQsetFlag(flag, 1);
  SFXplaySE(42);
  ACTdelete(a);
}

// A one-frame copy of the item's sprite drawn additively just in front of it.
void glow(ActRecord* a, uint32_t counter) {
  ActRecord* g = ACTcreate(EFFexpire, 5);
  if (!g) return;
  g->flags = ACT_DRAWN;
  g->attr = 0x4030032;
  g->chr = a->chr;
  for (int i = 0; i < 3; i++) g->pos[i] = a->pos[i], g->shake[i] = a->shake[i];
  g->pos[1] += 1;
  g->draw = SPCfuncId<ActDrawFn>(ACTdrawAdd);
  // The brightness rises and falls in a triangle over 64 frames: 3 x 31 = 93 at c = 31, 189 - 96 =
  // 93 at 32, and 0 again at 63.
  uint32_t c = counter & 63;
  g->blend = int32_t(c > 31 ? 189 - 3 * c : 3 * c);
  *ACTword(g, EFF_TIMER) = 1;  // drawn this frame, gone the next
}

void glint(ActRecord* a) {
  ActRecord* g = EFFglint(a);
  if (!g) return;
  g->pos[0] = a->pos[0] + Fixed16((int32_t(UTLrand(256)) - 128) * 6144);
  g->pos[1] = a->pos[1] + Fixed16(UTLrand(256) * 6144) - 28 * 0x10000;
  g->pos[2] = a->pos[2] + Fixed16((UTLrand(256) + 128) << 13);
  for (int i = 0; i < 3; i++) g->vel[i] = (int32_t(UTLrand(65536)) - 32768) / 2;
  *ACTword(g, EFF_TIMER) = 32;
  g->blend = int32_t(UTLrand(64) + 128);
  g->chr = 39u << 16;
  if (gmEffectsLevel < 2) g->chr = 39u << 16 | 64, g->draw = 0;
}

}  // namespace

ActRecord* ITMflagItem(uint32_t n) {
  ActRecord* a = lyingItem(ITMflagItemExec, n, 35u << 16 | 153);
  if (a) ITMdecode(0x903, reinterpret_cast<ItemRecord*>(a->stats));
  return a;
}

void ITMflagItemExec(ActRecord* a) {
  if (!lyingStart(a)) return;
  if (*ACTword(a, ITM_PICKED)) {
    taken(a, 256 + *ACTword(a, ITM_NUMBER));
    return;
  }
  ++*ACTword(a, ITM_DELAY);
  uint32_t counter = ++*ACTword(a, ITM_COUNTER);
  if ((counter & 127) < 64) glow(a, counter);
  if ((counter & 7) == 0) glint(a);
  if (a->pc) {
    GSQstep(a);
    if (!ACTisLive(a) || a->exec == 0) return;
  }
  ITMmoveItem(a, 3, false);
}

ActRecord* ITMcollectible(uint32_t n) { return lyingItem(ITMcollectibleExec, n, 35u << 16 | (58 + n / 32)); }

void ITMcollectibleExec(ActRecord* a) {
  if (!lyingStart(a)) return;
  if (*ACTword(a, ITM_PICKED)) {
    // With no current record (255) nothing is marked.
    int32_t m = GSQgetVar(GV_MAP_RECORD);
    int64_t flag = 352 + 96 * int64_t(m) + *ACTword(a, ITM_NUMBER);
    // Record 2 with number 5 gives 352 + 192 + 5 = 549. Passing FLAGS itself makes taken skip the
    // flag, while the item still sounds and goes; the 64-bit sum keeps a large record number from
    // wrapping into the valid range.
    taken(a, m == 255 || m < 0 || flag >= FLAGS ? FLAGS : uint32_t(flag));
    return;
  }
  ++*ACTword(a, ITM_DELAY);
  ITMmoveItem(a, 3, false);
}
