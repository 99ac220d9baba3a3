#include "fernel2/enemies/enmcaster.h"

#include "engine/act.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {

int32_t& W(ActRecord* a, int n) { return reinterpret_cast<int32_t*>(a)[n]; }

constexpr Fixed16 PX = 0x10000;
constexpr uint32_t GIMMICK = 56u << 16;
constexpr uint32_t SLIDE[] = {GIMMICK | 108, 2, GIMMICK | 109, 2, GIMMICK | 110, 2, GIMMICK | 111, 2, GIMMICK | 112, 2,
                              GIMMICK | 113, 2, GIMMICK | 114, 2, GIMMICK | 115, 2, 0xFFFF};

// The burn of a player inside the shot's box (8 px smaller, 8 px further north).
void burn(ActRecord* s, ActRecord* player, uint32_t bits, int32_t scale) {
  if (!player || player == s) return;
  const Fixed16 at[3] = {s->pos[0], s->pos[1] - 8 * PX, s->pos[2]};
  const int32_t box[3] = {s->size[0] - 8, s->size[1] - 8, s->size[2]};
  if (!MAPboxOverlap(at, box, player->pos, player->size) || !(player->vulnMask & 0x300)) return;
  player->contact |= 0x300;
  if (!player->onDamage) return;
  player->hitInfo = 1;
  player->result = int32_t(bits);
  player->power = (112 + int32_t(UTLrand(32))) * scale / 128;
  if (ActDamageFn f = SPCfunc<ActDamageFn>(player->onDamage)) f(player);
  SFXplaySE(player->hitInfo ? 68 : 29);
}

}  // namespace

ActRecord* ENMcasterGroundShot(const Fixed16* pos) {
  ActRecord* a = ACTcreate(ENMcasterGroundShotExec, 3);
  if (!a) return nullptr;
  a->flags = 0;
  a->attr = 0x4070032;
  a->draw = 0;
  a->kind = 0x40000;
  a->scaleX = a->scaleY = PX;
  a->size[0] = a->size[1] = 15, a->size[2] = 24;
  a->vulnMask = 0xFF700;
  a->onDamage = SPCfuncId<ActDamageFn>(ENMcasterShotHit);
  for (int i = 0; i < 3; i++) a->pos[i] = pos[i], a->vel[i] = 0;
  W(a, CST_DELAY) = 0;
  W(a, CST_AGE) = 60;
  W(a, CST_MODE) = 0;
  return a;
}

void ENMcasterGroundShotExec(ActRecord* a) {
  ActRecord* player = PLYfind();
  if (ACTisFrozen(a)) {
    ENMepilogue(a);
    return;
  }
  if (!ENMrunScript(a)) return;
  a->flags = ACT_DRAWN;
  a->vel[0] = Fixed16(int64_t(a->vel[0]) * 98 / 100);
  a->vel[1] = Fixed16(int64_t(a->vel[1]) * 98 / 100);
  if (W(a, CST_MODE) == 0 && --W(a, CST_DELAY) <= 0) {
    W(a, CST_MODE) = 1;
    a->chr = ChrNo(GIMMICK | (a->chr & 0xFFFF));
    a->pos[2] = MAPgroundUnder(a->pos, a->size, a);
    W(a, CST_AGE) = 0;
  }
  if (W(a, CST_MODE) == 1) {
    for (int i = 0; i < 3; i++) a->pos[i] += a->vel[i];
    if (MAPgroundUnder(a->pos, a->size, a) > a->pos[2] || ++W(a, CST_AGE) >= 60) {
      ACTdelete(a);
      return;
    }
    ACTanimateChr(a, SLIDE, sizeof SLIDE / 4);
    burn(a, player, 0x0F004000, 14);
  }
  ENMepilogue(a);
}

void ENMcasterShotHit(ActRecord* a) {
  const int n = 2 + int(UTLrand(2));
  for (int i = 0; i < n; i++)
    if (!EFFemberDrop(a->pos)) break;
  W(a, CST_MODE) = 1;
}
