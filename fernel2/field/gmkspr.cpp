/*
 * Runs three kinds of sprite that a script steers, and makes them from command operands. Each turn
 * the callback checks the freeze, then lets GMKscript run; the screen and sheet sprites act in the
 * same turn on the words GMK_FADE and GMK_DRAW_MODE, where a script can leave its wishes. The
 * commands take their objects from GMKspawn, so on a full pool they return null and leave the
 * creator's link alone.
 */
#include "fernel2/field/gmkspr.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/gmkset.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/gsqexec.h"

namespace {

// The draw function of a sheet sprite's draw modes 3-10; 0 (the default draw) otherwise.
uint32_t modeDraw(int32_t mode) {
  switch (mode) {
    case 3: return SPCfuncId(ACTdrawHalf);
    case 4: return SPCfuncId(ACTdrawAdd);
    case 5: return SPCfuncId(ACTdrawAlpha);
    case 6: return SPCfuncId(ACTdrawSub);
    case 7: return SPCfuncId(ACTdrawAddMix);
    case 8: return SPCfuncId(ACTdrawRnd);
    case 9: return SPCfuncId(ACTdrawDark);
    case 10: return SPCfuncId(ACTdrawGray);
    default: return 0;
  }
}

}  // namespace

void GMKworldSprite(ActRecord* a) {
  if (!GMKfrozen(a) && a->pc) GMKscript(a);
}

void GMKscreenSprite(ActRecord* a) {
  if (GMKfrozen(a) || !GMKscript(a)) return;
  switch (ACTwordRef(a, GMK_FADE / 4)) {
    case 0:
      // From 0, 31 turns reach 248 and the 32nd gives 256, clamped to 255; draw then returns to 0,
      // the default, and state 1 holds.
      a->blend += 8;
      if (a->blend >= 255) {
        a->draw = 0;
        a->blend = 255;
        ACTwordRef(a, GMK_FADE / 4) = 1;
      }
      break;
    case 2:
      // From 255, 30 turns leave 15 and the 31st gives 7, too little for another step, so the
      // sprite is deleted.
      a->blend -= 8;
      if (a->blend >= 8) {
        a->draw = SPCfuncId(ACTdrawHalf);
        break;
      }
      a->draw = 0;
      a->blend = 0;
      ACTwordRef(a, GMK_FADE / 4) = 3;
      ACTdelete(a);
      break;
    default: break;
  }
}

void GMKsheetSprite(ActRecord* a) {
  bool frozen = GMKfrozen(a);
  if (!frozen) {
    if (!GMKscript(a)) return;
    int32_t mode = ACTwordRef(a, GMK_DRAW_MODE / 4);
    // Modes 0 and 1 change only the drawn flag, the others only the draw function. A sprite hidden
    // by mode 0 therefore stays hidden under mode 4 until the flag is set again.
    if (mode == 0)
      a->flags &= ~ACT_DRAWN;
    else if (mode == 1)
      a->flags |= ACT_DRAWN;
    else
      a->draw = modeDraw(mode);
  }
  if (frozen && !(ACTwordRef(a, GMK_SHEET_RUN / 4) & 1)) return;
  PLYanimateFromScript(a, uint32_t(ACTwordRef(a, GMK_SHEET_ANIM / 4)));
}

ActRecord* CMDworldSpriteEffect(ActRecord* a, const uint8_t* w) {
  ActRecord* o = GMKspawn(a, GMKworldSprite, 5, ACT_DRAWN, 0x4070012, 0x2000AF);
  if (!o) return nullptr;
  o->draw = SPCfuncId(ACTdrawAdd);
  o->blend = 127;
  o->pos[0] = GMKtile(LEget16(w + 4)), o->pos[1] = GMKtile(LEget16(w + 6)), o->pos[2] = GMKlevel(LEget16(w + 8));
  GMKsetScript(o, a, LEget16(w + 10));
  return o;
}

ActRecord* CMDscreenSpriteEffect(ActRecord* a, const uint8_t* w) {
  ActRecord* o = GMKspawn(a, GMKscreenSprite, 5, ACT_DRAWN, 0x4070002, 0x330006);
  if (!o) return nullptr;
  o->draw = SPCfuncId(ACTdrawHalf);
  o->blend = 0;
  o->scrX = GMKpixels(LEget16(w + 4)), o->scrY = GMKpixels(LEget16(w + 6)), o->depth = GMKpixels(LEget16(w + 8));
  GMKsetScript(o, a, LEget16(w + 10));
  return o;
}

ActRecord* CMDsheetSpriteOp(ActRecord* a, const uint8_t* w) {
  ActRecord* o = GMKspawn(a, GMKsheetSprite, 5, ACT_DRAWN, 0x4070032, 0x290000);
  if (!o) return nullptr;
  o->pos[0] = GMKpixels(LEget16(w + 4)), o->pos[1] = GMKpixels(LEget16(w + 6)), o->pos[2] = GMKpixels(LEget16(w + 8));
  GMKsetScript(o, a, LEget16(w + 10));
  // GMKspawn linked the script to the sprite; this links the sprite back to the script.
  o->linked = ACTaddr(a);
  return o;
}
