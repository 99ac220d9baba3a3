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

ActRecord* cmdCamera = nullptr;

const CmdInfo cmdTable[CMD_COUNT] = {
    {"loadMap", 16, "L2 L4 L6 L8 L10 L12"},
    {"triggerBox", 16, "H2 H4 H6 H8 H10 L12"},
    {"clearObjects", 4, ""},
    {"clearMapVars", 4, "H2"},
    {"changeScript", 4, "L2"},
    {"setBgMode", 4, "H2"},
    {"spawnSlot", 8, "B2 B3 H4 L6"},
    {"spriteSet", 12, "B2 B3 H4 L6 L8"},
    {"placePlayer", 12, "H2 H4 H6 H8"},
    {"placePlayerAt", 8, "L2"},
    {"setPalette", 4, "B2"},  // 10
    {"saveLoadMenu", 8, "B2 L4"},
    {"camera", 12, "B2 B3 H4 H6 H8 H10"},
    {"controlBits", 8, "H2 W4"},
    {"setGroundMode", 4, "H2"},
    {"music", 4, "B2 B3"},
    {"messageWindow", 8, "B2 L4"},
    {"waitWindow", 4, ""},
    {"eventLock", 4, "B2"},
    {"parentControl", 4, "B2"},
    {"keyArrow", 4, ""},  // 20
    {"choice", 8, "L2 H4"},
    {"shopWindow", 8, "B2 L4"},
    {"shopStock", 8, "H2 W4"},
    {"bagFull", 4, ""},
    {"itemQuery", 8, "B2 W4"},
    {"itemName", 4, "B2"},
    {"printItemName", 4, ""},
    {"dropItems", 4, "B2"},
    {"addGold", 8, "H2 H4"},
    {"redrawAll", 4, ""},  // 30
    {"loadMapRedraw", 16, "L2 L4 L6 L8 L10 L12"},
    {"spawnBlock", 12, "H2 H4 H6 H8 L10"},
    {"spawnFloorSwitch", 12, "H2 H4 H6 L10"},
    {"spawnChest", 16, "H2 H4 H6 L8 W10"},
    {"setOwnCell", 4, "B2 B3"},
    {"spawnCellSwitch", 16, "H2 H4 H6 L8 H10 H12"},
    {"setLinkedItem", 8, "H2 W4"},
    {"spawnEnemy", 12, "H2 H4 H6 H8 B10"},
    {"spawnNpc", 16, "H2 H4 H6 H8 H10 L12"},
    {"moveFrames", 16, "W2 W6 W10 H14"},  // 40
    {"testContact", 8, "B2 W4"},
    {"testPassenger", 8, "B2 B3 W4"},
    {"flagOps", 4, "B2 B3"},
    {"spawnSolidArea", 16, "H2 H4 H6 B8 B9 B10 L12"},
    {"spawnHeroFigure", 16, "H2 H4 H6 H10 L12"},
    {"playerControl", 4, "B2 B3"},
    {"nudgeLinked", 4, "B2 B3"},
    {"effect", 12, "B2 B3 H4 H6 H8 H10"},
    {"banner", 4, "B2"},
    {"setAnimation", 4, "H2"},  // 50
    {"walkTo", 8, "H4 H6"},
    {"emote", 8, "H2 H4 H6"},
    {"probeGround", 4, "B2"},
    {"spawnStackBlock", 12, "H2 H4 H6 H8 L10"},
    {"walkerAnimation", 8, "H2 L4"},
    {"setCell", 12, "H2 H4 H6 H8"},
    {"spawnFlame", 12, "H2 H4 H6 L8"},
    {"spawnGate", 12, "H2 H4 H6 H8 L10"},
    {"spawnPillar", 12, "H2 H4 H6 L8"},
    {"spawnSlideBlock", 12, "H2 H4 H6 H8 L10"},  // 60
    {"flagItem", 12, "B2 B3 H4 H6 H8"},
    {"moveSteps", 16, "B2 B3 W4 W8 W12"},
    {"objectControl", 8, "B2 B3"},
    {"spawnArrow", 12, "H2 H4 H6 H8"},
    {"spawnSpikeFloor", 12, "H2 H4 H6 H8 L10"},
    {"spawnBoulder", 12, "H2 H4 H6 H8 H10"},
    {"spawnFallingDrop", 12, "B2 B3 H4 H6 H8"},
    {"spawnElementTrap", 12, "H2 H4 H6 H8 L10"},
    {"spawnSpringBlock", 12, "H2 H4 H6 H8 L10"},
    {"spawnVent", 12, "H2 H4 H6 H8 L10"},  // 70
    {"spawnBlockWheel", 4, ""},
    {"spawnBomb", 4, ""},
    {"mapRecord", 4, "B2 B3"},
    {"spawnWind", 16, "H2 H4 H6 B8 B9 B10 B11 B12 L14"},
    {"customSprite", 12, "B2 L4 L6 H8 L10"},
    {"spawnFlameJet", 12, "H2 H4 H6 H8 L10"},
    {}, {}, {}, {},  // 77-95: the no-op
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {"newWipe", 4, ""},  // 96
    {"pauseFrames", 4, "H2"},
    {"setLinkedPc", 4, "L2"},
    {"setLinkedSubPc", 4, "L2"},
    {"wipeControl", 4, "H2"},  // 100
    {"tileAnimation", 12, "H2 H4 H6 H8 L10"},
    {}, {},
    {"freezeGroups", 4, "B2"},
    {"thawGroups", 4, "B2"},
    {"setFreezeGroup", 4, "B2 B3"},
    {}, {}, {},
    {"runLinked", 4, "L2"},  // 110
    {"setMode", 4, "B2 B3"},
    // 112-127: the no-op
};

uint32_t CMDsize(const uint8_t* w) {
  uint8_t n = w[1], op = w[2];
  switch (n) {
    case 12: return op == 5 ? 12 : 8;  // the scroll limits take a rectangle
    case 61: return op == 1 ? 12 : 4;  // only the placed flag item has a position
    case 75: return op == 2 ? 12 : op == 1 || op == 3 || op == 4 ? 8 : 4;
    case 101: return GSQu16(w + 2) >= 32 ? 4 : GSQu16(w + 6) == 0 ? 8 : 12;
    default: return n < CMD_COUNT && cmdTable[n].name ? cmdTable[n].size : 4;
  }
}

namespace {

uint32_t* words(ActRecord* a) { return reinterpret_cast<uint32_t*>(a); }

// Text of label n of the actor's slot into out; false when the label or text is missing.
bool labelText(ActRecord* a, uint16_t n, char* out, size_t max) {
  uint32_t at = GSQlabel(a, a->slot, n);
  return at && GSQslotText(a->slot, at, out, max);
}

void loadMapMode(ActRecord* a, int mode) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  static char names[6][MAP_NAME];
  const char* given[6];
  for (int i = 0; i < 6; i++) {
    if (!labelText(a, GSQu16(w + 2 + 2 * i), names[i], MAP_NAME)) {
      // A map with a file unnamed cannot load: the script goes on with the old one.
      GSQexecFault(a, "map label not found", 16);
      return;
    }
    bool optional = i >= 2 && i <= 4;
    given[i] = optional && names[i][0] == 0 ? nullptr : names[i];
  }
  MapRecord r{given[0], given[1], given[2], given[3], given[4], given[5]};
  MAPload(&r, mode);
  mapGroundMode = 0;
  if (mode == 1) BGmarkDirty(nullptr);
  a->pc += 16;
}

void cLoadMap(ActRecord* a) { loadMapMode(a, 0); }
void cLoadMapRedraw(ActRecord* a) { loadMapMode(a, 1); }

// The player at a tile, a height level and a facing, its motion vectors cleared.
void placeAt(ActRecord* p, const uint8_t* e) {
  p->pos[0] = Fixed16(uint32_t(GSQu16(e)) << 21);
  p->pos[1] = Fixed16(uint32_t(GSQu16(e + 2)) << 21);
  p->pos[2] = Fixed16(uint32_t(GSQu16(e + 4)) << 22);
  uint32_t* pw = words(p);
  pw[74] = GSQu16(e + 6);  // facing
  for (int i = 0; i < 3; i++) p->vel[i] = 0, pw[114 + i] = 0;  // velocity, knock-back
  p->pushX = p->pushY = 0, p->w67 = 0;                         // carry
  pw[133] = 0;
}

void cPlacePlayer(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  if (ActRecord* p = PLYfind()) placeAt(p, w + 2);
  a->pc += 12;
}

void cPlacePlayerAt(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  ActRecord* p = PLYfind();
  if (p) {
    uint32_t table = GSQlabel(a, a->slot, GSQu16(w + 2));
    uint32_t e = uint32_t(GSQgetVar(80));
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
  if (mode == 5 && !(w = GSQexecInstr(a, 12))) return;
  ActRecord* c = cmdCamera;
  if (!c || !ACTisLive(c)) {
    // Without a camera (no field set up, or its lists cleared since) the command has
    // nothing to steer.
    a->pc += size;
    return;
  }
  uint32_t* cw = words(c);
  auto s16 = [&](int at) { return int32_t(int16_t(GSQu16(w + at))); };
  switch (mode) {
    case 0:
      cw[166] = 0;
      cw[71] = uint32_t(s16(4) * 32), cw[72] = uint32_t(s16(6) * 32);
      cw[131] = 0;
      break;
    case 1:
      cw[166] = 1;
      cw[71] = uint32_t(GSQu16(w + 4)) << 16, cw[72] = uint32_t(GSQu16(w + 6)) << 16;
      cw[131] = 0;
      break;
    case 2:
      cw[166] = 2;
      c->child = ACTaddr(a);
      cw[131] = 0;
      break;
    case 3:
      if (cw[131] == 0) {
        gsq2dYield = 1;  // not arrived: ask again next frame
        return;
      }
      cw[131] = 0;
      break;
    case 4:
      cw[166] = 4;
      c->vel[0] = s16(4) * 256, c->vel[1] = s16(6) * 256;
      cw[71] = uint32_t(bgMapScrollX), cw[72] = uint32_t(bgMapScrollY);
      cw[73] = w[3];
      cw[131] = 0;
      break;
    case 5:
      for (int i = 0; i < 4; i++) cw[31 + i] = uint32_t(GSQu16(w + 4 + 2 * i)) << 21;
      break;
  }
  a->pc += size;
}

void cSetGroundMode(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  mapGroundMode = GSQu16(w + 2);
  a->pc += 4;
}

void cRedrawAll(ActRecord* a) {
  BGmarkDirty(nullptr);
  a->pc += 4;
}

void cNop(ActRecord* a) { a->pc += 4; }

struct CommandTable {
  GsqExecHandler h[CMD_COUNT];
  CommandTable() {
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
const CommandTable kCommands;

}  // namespace

void CMDinstall() { GSQexecSetGroup(0x20, kCommands.h, CMD_COUNT); }
