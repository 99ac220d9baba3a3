/*
 * Carries out script instructions that shake, fade and wipe the screen, pause or freeze actors,
 * animate tiles and change the mode. Each command asks GSQexecInstr for the bytes at the actor's
 * pc, gives up when it gets null, and otherwise moves pc past what it consumed; a path that left
 * pc alone would run the same instruction again. The wipe commands share cmdWipe and read it
 * through wipe(), which drops a dead or reused record first. A pause outlives its command as an
 * actor of its own that holds actPaused until its count ends.
 */
#include "fernel2/field/cmdscr.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmdeff.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/gmkhaz.h"
#include "fernel2/field/gmkspr.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/scr.h"
#include "platform/debug.h"

ActRecord* cmdWipe = nullptr;

namespace {

constexpr Fixed16 ONE = 0x10000;
constexpr int W_TIMER = 132, W_START = 134;

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

// The wipe actor while it lives (back-to-title and scene changes clear its list).
ActRecord* wipe() {
  // Being live is not enough: the record may have been reused by another actor, so its exec must
  // still be the wipe's.
  if (cmdWipe && (!ACTisLive(cmdWipe) || cmdWipe->exec != SPCfuncId(SCRwipeExec))) cmdWipe = nullptr;
  return cmdWipe;
}

void fade(int choice, int32_t frames) {
  switch (choice) {
    case 0: SCRfade(0, ONE, frames, 0); break;
    case 1: SCRfade(ONE, 0, frames, 0); break;
    // Here the script's number goes in as the return time and the fade itself takes 1 frame, so 30
    // gives frames 1 and return 30.
    case 2: SCRfade(ONE, 2 * ONE, 1, frames); break;
    case 3: SCRfade(ONE, 2 * ONE, frames, 0); break;
    case 4: SCRfade(2 * ONE, ONE, frames, 0); break;
    default: break;
  }
}

}  // namespace

void CMDeffect(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  int kind = w[2], count = w[3];
  auto h = [&](int at) { return LEget16(w + at); };
  switch (kind) {
    case 2:
      for (int i = 0; i < count; i++) SCRshake(h(4), h(6));
      break;
    // The count byte is the fade choice for this kind, not a number of repeats.
    case 6: fade(count, h(4)); break;
    case 10:
      for (int i = 0; i < count; i++) {
        // Shifting as unsigned keeps high operands defined: 100 becomes 100.0 and 0xFFFF becomes
        // -1.0.
        Fixed16 pos[3] = {Fixed16(uint32_t(h(4)) << 16), Fixed16(uint32_t(h(6)) << 16),
                          Fixed16(uint32_t(h(8)) << 16)};
        // Each explosion made replaces the link, so a failed one leaves the link to the one before
        // it.
        if (ActRecord* e = ENMcallExplosion(pos)) a->linked = ACTaddr(e);
      }
      break;
    case 11:
      for (int i = 0; i < count; i++) CMDrainEffect(a);
      break;
    case 16:
    case 17:
      for (int i = 0; i < count; i++) kind == 16 ? CMDworldSpriteEffect(a, w) : CMDscreenSpriteEffect(a, w);
      break;
    default:
      if (!CMDeffectKind(a, w)) plat::debugPrintfCounted("GSQexec : effect kind %d not built at %08X\n", kind, a->pc);
      break;
  }
  a->pc += 12;
}

ActRecord* CMDreplaceWipe() {
  // The old wipe goes before the new one is made, so the commands keep one at most; if creation
  // fails, cmdWipe and the result are null.
  if (ActRecord* old = wipe()) ACTdelete(old);
  cmdWipe = SCRcreateWipe();
  if (cmdWipe) ACTwordRef(cmdWipe, SCRW_PHASE / 4) = 2;
  return cmdWipe;
}

void CMDnewWipe(ActRecord* a) {
  if (!GSQexecInstr(a, 4)) return;
  CMDreplaceWipe();
  a->pc += 4;
}

void CMDpauseTimer(ActRecord* t) {
  int32_t& left = reinterpret_cast<int32_t*>(t)[W_TIMER];
  // Counting comes before the test, so N frames pause N - 1 of them: 5 sets actPaused in four runs
  // and clears it in the fifth.
  left--;
  if (left > 0) {
    actPaused = 1;
    return;
  }
  actPaused = 0;
  ACTdelete(t);
}

void CMDpauseFrames(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  // 0 frames act as 1: the timer would count below 0 and never end.
  uint32_t frames = LEget16(w + 2) ? LEget16(w + 2) : 1;
  if (ActRecord* t = ACTcreate(CMDpauseTimer, 0)) {
    // The timer has to run under the pause it sets, or its count would stop and actPaused stay 1.
    t->flags = ACT_RUNPAUSED;
    words(t)[W_TIMER] = words(t)[W_START] = frames;
  }
  a->pc += 4;
}

void CMDwipeControl(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  uint16_t op = LEget16(w + 2);
  ActRecord* wp = wipe();
  // Operations 0 to 3 become the phase and load its starting counter, 4 deletes the wipe. Other
  // values, or no living wipe, change nothing but still use up the 4 bytes.
  if (wp && op < 4) {
    static const int32_t counter[4] = {25, 25, 0, 0};
    ACTwordRef(wp, SCRW_COUNTER / 4) = counter[op];
    ACTwordRef(wp, SCRW_PHASE / 4) = op;
  } else if (wp && op == 4) {
    ACTdelete(wp);
    cmdWipe = nullptr;
  }
  a->pc += 4;
}

void CMDtileAnimation(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  uint16_t n = LEget16(w + 2);
  // The instruction has three lengths, and longer ones are asked for only once the words read so
  // far call for them. An index past the table clears all entries and takes 4 bytes.
  if (n >= BG_TILE_ANIMS) {
    for (TileAnim& t : bgTileAnims) t = TileAnim{};
    a->pc += 4;
    return;
  }
  if (!(w = GSQexecInstr(a, 8))) return;
  // Period 0 clears entry n and takes 8 bytes; count and label are not read.
  if (LEget16(w + 6) == 0) {
    bgTileAnims[n] = TileAnim{};
    a->pc += 8;
    return;
  }
  if (!(w = GSQexecInstr(a, 12))) return;
  TileAnim& t = bgTileAnims[n];
  t.frameList = GSQlabel(a, a->slot, LEget16(w + 10));
  t.tile = LEget16(w + 4);
  t.period = LEget16(w + 6);
  t.count = LEget16(w + 8);
  a->pc += 12;
}

void CMDfreezeGroups(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  // Only the low four bits can be set from a script: 0x35 adds 0x05, turning a mask of 0x10 into
  // 0x15.
  actFreezeMask |= w[2] & 15u;
  a->pc += 4;
}

void CMDthawGroups(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  actFreezeMask &= ~(w[2] & 15u);
  a->pc += 4;
}

void CMDsetMode(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  gmMode = w[2];
  gmNextMode = w[3];
  a->pc += 4;
  // Ends the script's turn; pc has already moved, so the next turn starts after this instruction.
  gsq2dYield = 1;
}
