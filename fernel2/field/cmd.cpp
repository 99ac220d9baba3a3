/*
 * Supplies the field's script commands as a table of handlers, registered under group 0x20. A
 * handler fetches its instruction with GSQexecInstr, which may give null, does its work and then
 * moves the actor's pc past the instruction. Returning without moving pc makes the script meet the
 * same command again, which the camera's wait relies on. The handlers written here load maps,
 * place the player and steer the camera, and the rest of the table points to other modules.
 */
#include "fernel2/field/cmd.h"

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/cmdatk.h"
#include "fernel2/field/cmdeff.h"
#include "fernel2/field/cmdevt.h"
#include "fernel2/field/cmditm.h"
#include "fernel2/field/cmdobj.h"
#include "fernel2/field/cmdprop.h"
#include "fernel2/field/cmdscr.h"
#include "fernel2/field/cmdui.h"
#include "fernel2/field/gmkcmd.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "platform/debug.h"

// May be null or refer to an actor that is no longer live, so it has to be checked for both before
// use.
ActRecord* cmdCamera = nullptr;

namespace {

// Views the actor as 32-bit words, word n being byte offset 4n. The bare indices used below depend
// on the layout of ActRecord.
uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

// Text of label n of the actor's slot into out; false when the label or text is missing.
bool labelText(ActRecord* a, uint16_t n, char* out, size_t max) {
  // An address of 0 means there is no such label.
  uint32_t at = GSQlabel(a, a->slot, n);
  return at && GSQslotText(a->slot, at, out, max);
}

void loadMapMode(ActRecord* a, int mode) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  // Static because the map record holds pointers into it. They stay valid after the return, but
  // the next load overwrites the texts.
  static char names[6][MAP_NAME];
  const char* given[6];
  for (int i = 0; i < 6; i++) {
    if (!labelText(a, LEget16(w + 2 + 2 * i), names[i], MAP_NAME)) {
      // A map with a file unnamed cannot load: the script goes on with the old one.
      GSQexecFault(a, "map label not found", 16);
      return;
    }
    // Names 2 to 4 may be empty and are then passed as null. Their labels must exist all the same,
    // or the load is refused above.
    bool optional = i >= 2 && i <= 4;
    given[i] = optional && names[i][0] == 0 ? nullptr : names[i];
  }
  MapRecord r{given[0], given[1], given[2], given[3], given[4], given[5]};
  MAPload(&r, mode);
  // Each load resets the ground mode, so a script that wants another one has to set it after
  // loading.
  mapGroundMode = 0;
  if (mode == 1) BGmarkDirty(nullptr);
  a->pc += 16;
}

void cLoadMap(ActRecord* a) { loadMapMode(a, 0); }
void cLoadMapRedraw(ActRecord* a) { loadMapMode(a, 1); }

// The player at a tile, a height level and a facing, its motion vectors cleared.
void placeAt(ActRecord* p, const uint8_t* e) {
  // A tile is 32 px: tile 3 becomes 3 << 21, which is 96 px in 16.16. A height level is 64 px,
  // hence the shift by 22 for z.
  p->pos[0] = Fixed16(uint32_t(LEget16(e)) << 21);
  p->pos[1] = Fixed16(uint32_t(LEget16(e + 2)) << 21);
  p->pos[2] = Fixed16(uint32_t(LEget16(e + 4)) << 22);
  uint32_t* pw = words(p);
  pw[74] = LEget16(e + 6);  // facing
  for (int i = 0; i < 3; i++) p->vel[i] = 0, pw[114 + i] = 0;  // velocity, knock-back
  p->pushX = p->pushY = 0, p->w67 = 0;                         // carry
  pw[133] = 0;
}

void cPlacePlayer(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  // Without a player the command does nothing but still moves on, so the script is not held up.
  if (ActRecord* p = PLYfind()) placeAt(p, w + 2);
  a->pc += 12;
}

void cPlacePlayerAt(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  ActRecord* p = PLYfind();
  if (p) {
    uint32_t table = GSQlabel(a, a->slot, LEget16(w + 2));
    uint32_t e = uint32_t(GSQgetVar(80));
    // Entries are 8 bytes each and script variable 80 selects one: entry 3 lies 24 bytes after the
    // label. A missing label or unreadable entry is a fault, though only when there is a player to
    // place.
    const uint8_t* entry = table ? SPCpeek(table + 8 * e, 8) : nullptr;
    if (!entry) {
      GSQexecFault(a, "no entry to place the player at", 8);
      return;
    }
    placeAt(p, entry);
    p->animCtl = 0;
    words(p)[124] = 0;
    words(p)[171] = 0;
  }
  a->pc += 8;
}

void cCamera(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint8_t mode = w[2];
  if (mode > 5) {
    GSQexecFault(a, "no such camera mode", 8);
    return;
  }
  uint32_t size = mode == 5 ? 12 : 8;
  // Mode 5 is the one long form. The first fetch asked for 8 bytes only, so the instruction is
  // fetched again at its full 12.
  if (mode == 5 && !(w = GSQexecInstr(a, 12))) return;
  ActRecord* c = cmdCamera;
  if (!c || !ACTisLive(c)) {
    // Without a camera (no field set up, or its lists cleared since) the command has
    // nothing to steer.
    a->pc += size;
    return;
  }
  uint32_t* cw = words(c);
  auto s16 = [&](int at) { return int32_t(int16_t(LEget16(w + at))); };
  switch (mode) {
    case 0:
      // Word 166 holds the mode and word 131 the arrival mark that mode 3 waits for. Modes 0, 1, 2
      // and 4 clear the mark, so a wait placed after them cannot be satisfied by an earlier
      // movement.
      cw[166] = 0;
      cw[71] = uint32_t(s16(4) * 32), cw[72] = uint32_t(s16(6) * 32);
      cw[131] = 0;
      break;
    case 1:
      cw[166] = 1;
      cw[71] = uint32_t(LEget16(w + 4)) << 16, cw[72] = uint32_t(LEget16(w + 6)) << 16;
      cw[131] = 0;
      break;
    case 2:
      cw[166] = 2;
      // The camera is given the actor that runs the script.
      c->child = ACTaddr(a);
      cw[131] = 0;
      break;
    case 3:
      if (cw[131] == 0) {
        gsq2dYield = 1;  // not arrived: ask again next frame
        return;
      }
      // The mark is used up by the wait, so a second wait needs a new arrival.
      cw[131] = 0;
      break;
    case 4:
      cw[166] = 4;
      // Signed 8.8 values widened to 16.16: 256 becomes one pixel. The movement begins at the
      // current map scroll.
      c->vel[0] = s16(4) * 256, c->vel[1] = s16(6) * 256;
      cw[71] = uint32_t(bgMapScrollX), cw[72] = uint32_t(bgMapScrollY);
      cw[73] = w[3];
      cw[131] = 0;
      break;
    case 5:
      // Four tile numbers turned into 16.16 pixels. The current mode and the arrival mark are left
      // alone.
      for (int i = 0; i < 4; i++) cw[31 + i] = uint32_t(LEget16(w + 4 + 2 * i)) << 21;
      break;
  }
  a->pc += size;
}

void cSetGroundMode(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  mapGroundMode = LEget16(w + 2);
  a->pc += 4;
}

void cRedrawAll(ActRecord* a) {
  BGmarkDirty(nullptr);
  a->pc += 4;
}

// Assumes a 4-byte instruction, the step taken for every command number without a handler of its
// own.
void cNop(ActRecord* a) { a->pc += 4; }

// The index is the command number. It is filled at run time because GMKinstallCommands adds its
// own entries.
struct CommandTable {
  GsqExecHandler h[CMD_COUNT];
  CommandTable() {
    // Has to come first: it gives every number a callable handler before the real ones are put in.
    for (GsqExecHandler& e : h) e = cNop;
    h[11] = CMDsaveLoadMenu;
    h[21] = CMDchoice;
    h[22] = CMDshopWindow;
    h[40] = CMDmoveFrames;
    h[41] = CMDtestContact;
    h[42] = CMDtestPassenger;
    h[43] = CMDflagOps;
    h[45] = CMDspawnHeroFigure;
    h[46] = CMDplayerControl;
    h[47] = CMDnudgeLinked;
    h[48] = CMDeffect;
    h[50] = CMDsetAnimation;
    h[51] = CMDwalkTo;
    h[53] = CMDprobeGround;
    h[55] = CMDwalkerAnimation;
    h[56] = CMDsetCell;
    h[61] = CMDflagItem;
    h[62] = CMDmoveSteps;
    h[63] = CMDobjectControl;
    h[71] = CMDspawnBlockWheel;
    h[72] = CMDspawnBomb;
    h[73] = CMDmapRecord;
    h[75] = CMDcustomSprite;
    h[96] = CMDnewWipe;
    h[97] = CMDpauseFrames;
    h[98] = CMDsetLinkedPc;
    h[99] = CMDsetLinkedSubPc;
    h[100] = CMDwipeControl;
    h[101] = CMDtileAnimation;
    h[104] = CMDfreezeGroups;
    h[105] = CMDthawGroups;
    h[106] = CMDsetFreezeGroup;
    h[110] = CMDsetLinkedPc;
    h[111] = CMDsetMode;
    // Order matters here. This call may replace entries set above it, while the assignments below
    // it win over whatever it installed.
    GMKinstallCommands(h);
    h[0] = cLoadMap;
    h[8] = cPlacePlayer;
    h[9] = cPlacePlayerAt;
    h[12] = cCamera;
    h[14] = cSetGroundMode;
    h[30] = cRedrawAll;
    h[31] = cLoadMapRedraw;
    h[1] = CMDtriggerBox;
    h[2] = CMDclearObjects;
    h[3] = CMDclearMapVars;
    h[4] = CMDchangeScript;
    h[5] = CMDsetBgMode;
    h[6] = CMDspawnSlot;
    h[7] = CMDspriteSet;
    h[10] = CMDsetPalette;
    h[13] = CMDcontrolBits;
    h[15] = CMDmusic;
    h[16] = CMDmessageWindow;
    h[17] = CMDwaitWindow;
    h[18] = CMDeventLock;
    h[19] = CMDparentControl;
    h[20] = CMDkeyArrow;
    h[23] = CMDshopStock;
    h[24] = CMDbagFull;
    h[25] = CMDitemQuery;
    h[26] = CMDitemName;
    h[27] = CMDprintItemName;
    h[28] = CMDdropItems;
    h[29] = CMDaddGold;
    h[35] = CMDsetOwnCell;
    h[37] = CMDsetLinkedItem;
    h[38] = CMDspawnEnemy;
    h[49] = CMDbanner;
    h[52] = CMDemote;
    h[32] = CMDspawnBlock;
    h[33] = CMDspawnFloorSwitch;
    h[34] = CMDspawnChest;
    h[36] = CMDspawnCellSwitch;
    h[39] = CMDspawnNpc;
    h[44] = CMDspawnSolidArea;
    h[54] = CMDspawnStackBlock;
    h[60] = CMDspawnSlideBlock;
    h[69] = CMDspawnSpringBlock;
  }
};
// Built during static initialisation and alive until the program ends, so the pointer passed on by
// CMDinstall stays valid. CMDinstall must not be called from another file's static initialiser,
// which could run before this table is filled.
const CommandTable kCommands;

}  // namespace

void CMDinstall() { GSQexecSetGroup(0x20, kCommands.h, CMD_COUNT); }
