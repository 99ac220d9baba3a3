/*
 * Fades the running scene out, replaces it with a picture over a moving tunnel, and returns to the
 * title after a button press. A first actor waits out the fade, clears the other actors and resets
 * the screen, then creates the second actor and deletes itself. The second redraws its pictures
 * through one-frame actors on every run. Both keep their state and count in the same words of
 * their own records.
 */
#include "fernel2/field/gmover.h"

#include "engine/act.h"
#include "engine/mth.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/scrtunnel.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {
constexpr Fixed16 ONE = 0x10000;
// Two bits of the pad word; either one is enough.
constexpr uint32_t OK = 0x140;
constexpr uint32_t kPicture = 0x340000;
constexpr int kFlashFrames = 18;

// Callers return or skip the closing increment after this, so the new state begins at count 0.
void next(ActRecord* a, int32_t state) {
  ACTwordRef(a, GMO_STATE / 4) = state;
  ACTwordRef(a, GMO_COUNT / 4) = 0;
}

void newPause(ActRecord* a) { ACTwordRef(a, GMO_PAUSE / 4) = 15 + int32_t(UTLrand(120)); }

// The pause stands still while a flash runs down from 18, so the 15 to 134 frames drawn for it
// count from the end of the flash.
void flashTick(ActRecord* a) {
  if (ACTwordRef(a, GMO_FLASH / 4) > 0) {
    ACTwordRef(a, GMO_FLASH / 4)--;
    return;
  }
  if (--ACTwordRef(a, GMO_PAUSE / 4) > 0) return;
  ACTwordRef(a, GMO_FLASH / 4) = kFlashFrames;
  ACTwordRef(a, GMO_CEL / 4) = 1 + int32_t(UTLrand(2));
  newPause(a);
}
}  // namespace

ActRecord* GMoneFrame(ChrNo chr, int32_t x, int32_t y, Fixed16 depth, uint32_t draw, int32_t blend) {
  ActRecord* s = ACTcreate(EFFexpire, 5);
  if (!s) return nullptr;
  s->flags = ACT_DRAWN;
  s->chr = chr;
  s->attr = 0x4030002;
  s->scaleX = s->scaleY = ONE;
  s->scrX = x, s->scrY = y, s->depth = depth;
  s->draw = draw;
  s->blend = blend;
  // EFF_TIMER indexes words directly, unlike the GMO_ offsets, which are in bytes and divided by
  // 4.
  reinterpret_cast<int32_t*>(s)[EFF_TIMER] = 1;
  return s;
}

void GMgameOver() {
  ActRecord* a = ACTcreate(GMgameOverDirector, 1);
  if (!a) return;
  a->flags = ACT_RUNPAUSED;
  a->attr = 0;
  next(a, 0);
}

void GMgameOverDirector(ActRecord* a) {
  int32_t c = ACTwordRef(a, GMO_COUNT / 4);
  switch (ACTwordRef(a, GMO_STATE / 4)) {
    case 0:
      SCRfade(ONE, 0, 60, 0);
      SFXfadeBgm(0, 60);
      // The count is not reset here, so the 30 and 65 of the next state run from the start of the
      // 60-frame fade.
      ACTwordRef(a, GMO_STATE / 4) = 1;
      break;
    case 1:
      if (c == 30) SFXplaySE(3);
      if (c == 65) {
        scrBackMode = 7;
        scrPresentMode = 1;
        bgRingWidth = 640, bgRingHeight = 480;
        UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
        BGinitView();
        // The director is in list 1, below the lists freed here, and so lives on to build the next
        // screen.
        ACTfreeLists(2, 7);
        BGmarkDirty(nullptr);
        next(a, 2);
        return;
      }
      break;
    case 2:
      if (c >= 8) {
        UTLloadGridSys(9, "defpal0f.cnx", SCR_KEY_INDEX, 16, 16);
        SCRresetFade();
        bltSetup();
        bltLoadCube(15);
      }
      if (c >= 10) {
        ActRecord* s = ACTcreate(GMgameOverExec, 4);
        if (s) {
          s->flags = ACT_DRAWN;
          s->draw = SPCfuncId(SCRtunnelDraw);
          next(s, 0);
          newPause(s);
        }
        SCRfade(0, ONE, 30, 0);
        ACTdelete(a);
        return;
      }
      // With the increment after the switch this state counts by two: 0, 2, 4 and so on, reaching
      // 10 on its sixth run.
      ACTwordRef(a, GMO_COUNT / 4) += 1;
      break;
  }
  ACTwordRef(a, GMO_COUNT / 4) += 1;
}

void GMgameOverExec(ActRecord* a) {
  int32_t c = ACTwordRef(a, GMO_COUNT / 4);
  int32_t state = ACTwordRef(a, GMO_STATE / 4);
  if (state == 0 || (state == 1 && c < 15)) flashTick(a);
  int32_t flash = ACTwordRef(a, GMO_FLASH / 4);
  // Above 255 at flash 0 (271): the additive draw takes it as its top level.
  GMoneFrame(kPicture, 320 * ONE, 240 * ONE, 0, SPCfuncId(ACTdrawAdd), (kFlashFrames - flash) * 255 / kFlashFrames + 16);
  // The two pictures cross over: at flash 18 this one has 255 and the main one 16, at flash 9 they
  // have 127 and 143.
  if (flash > 0)
    GMoneFrame(kPicture + uint32_t(ACTwordRef(a, GMO_CEL / 4)), 320 * ONE, 240 * ONE, ONE, SPCfuncId(ACTdrawAdd), flash * 255 / kFlashFrames);

  ACTwordRef(a, GMO_ANGLE_A / 4) = (ACTwordRef(a, GMO_ANGLE_A / 4) + 16) & 0xFFFF;
  ACTwordRef(a, GMO_ANGLE_B / 4) = (ACTwordRef(a, GMO_ANGLE_B / 4) + 8) & 0xFFFF;
  // The cosine runs between 65536 and -65536, so the steering stays within 512 either way; the
  // first angle takes 4096 frames a turn, the second 8192.
  ACTwordRef(a, SCRT_STEER_A / 4) = MTHcos(uint32_t(ACTwordRef(a, GMO_ANGLE_A / 4))) >> 7;
  ACTwordRef(a, SCRT_STEER_B / 4) = MTHcos(uint32_t(ACTwordRef(a, GMO_ANGLE_B / 4))) >> 7;
  ACTwordRef(a, SCRT_OFFSET0 / 4) += GMO_TUNNEL_SPEED;

  switch (state) {
    case 0:
      // This actor is in list 4 and keeps running after the call, so the range must end below it.
      if (c == 1) ACTfreeLists(0, 4);
      // Presses count only from 30 on, the length of the fade-in started when this actor was made.
      if (c >= 30 && (padPressed & OK)) {
        SCRfade(ONE, 0, 30, 0);
        next(a, 1);
        return;
      }
      break;
    case 1:
      // The 30-frame fade has ended by now, so the clearing is not seen.
      if (c == 35) {
        UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
        BGmarkDirty(nullptr);
        a->flags &= ~ACT_DRAWN;
        next(a, 2);
        return;
      }
      break;
    case 2:
      if (c == 22) {
        gmMode = GM_MODE_TITLE;
        SNDstopAll();
        ACTdelete(a);
        return;
      }
      break;
  }
  ACTwordRef(a, GMO_COUNT / 4) += 1;
}
