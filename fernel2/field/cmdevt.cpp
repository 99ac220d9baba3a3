/*
 * Carries out field script commands for triggers, script changes, sprite sheets, music, message
 * windows, locks and enemy spawns. Most handlers fetch their instruction with GSQexecInstr, return
 * at once when it gives null, act, and add the command's size to pc. A command that must wait sets
 * gsq2dYield and leaves pc alone, so the same command runs again on a later turn. Texts named by
 * label number come through CMDlabelText from the actor's script slot. Commands that free actor
 * lists 3 to 5 may free the running actor too, and must not touch it afterwards.
 */
#include "fernel2/field/cmdevt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/field/enm.h"
#include "fernel2/field/map.h"
#include "fernel2/field/mapspr.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"

namespace {

constexpr uint32_t kCelBytes = 1568;
constexpr uint32_t kColorKey = 10;
// Longest text without its closing zero; the buffers are declared one byte larger.
constexpr size_t kSheetName = 23;  // sheet and animation names
constexpr size_t kScriptName = 63;

CelRecord spawnCels[CMD_SPAWN_SLOTS][CMD_SPRITE_CELS + 1];


// Tells whether ACTfreeLists(3, 6) will take this actor as well. It has to be asked before the
// lists are freed, while the record is still in one.
bool inLists3to5(ActRecord* a) {
  int l = ACTlistOf(a);
  return l >= 3 && l <= 5;
}

// "dat\NAME.cel" into a cel buffer of 66 records: at most 1568 bytes of the file, the
// last record always zero so the table ends inside the buffer.
void readCels(const char* name, CelRecord* cels) {
  // Cleared first, so a missing file leaves an empty table and a short one ends in zero records.
  std::memset(cels, 0, sizeof(CelRecord) * (CMD_SPRITE_CELS + 1));
  char path[64];
  std::snprintf(path, sizeof path, "dat\\%s.cel", name);
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path, &size);
  if (!file) return;
  std::memcpy(cels, file, std::min(size, kCelBytes));
  std::memset(&cels[CMD_SPRITE_CELS], 0, sizeof(CelRecord));
  std::free(file);
}

// A sheet "NAME.cnx" into surface n in system memory with its cel table.
void loadSheet(int n, const char* name, CelRecord* cels) {
  readCels(name, cels);
  char image[64];
  std::snprintf(image, sizeof image, "%s.cnx", name);
  UTLloadSpritesSys(n, image, kColorKey, nullptr);
  UTLsetCelTable(n, cels, CMD_SPRITE_CELS + 1);
}

}  // namespace

// Copies at most limit characters and then a zero, so out needs limit + 1 bytes. An unresolved
// label gives false and an empty string.
bool CMDlabelText(ActRecord* a, uint32_t n, char* out, size_t limit) {
  out[0] = 0;
  uint32_t at = GSQlabel(a, a->slot, n);
  if (!at || a->slot < 0 || a->slot >= GSQ_SLOTS) return false;
  const DataSlot& s = gsqSlots[a->slot];
  // Read inside the slot's file only, cut at the limit.
  size_t i = 0;
  for (; i < limit && at + i < s.data + s.size; i++) {
    const uint8_t* p = SPCpeek(at + uint32_t(i), 1);
    if (!p || *p == 0) break;
    out[i] = char(*p);
  }
  out[i] = 0;
  return true;
}

// Takes map pixels and marks them for redrawing through a short-lived actor that serves only as a
// rectangle. The scroll is taken off to get screen positions: x = 64 with the map scrolled by 16
// pixels gives 48. When no actor can be made, nothing is marked.
void CMDredrawCells(int32_t x, int32_t y, int32_t w, int32_t h) {
  ActRecord* m = ACTcreate(+[](ActRecord*) {}, 5);
  if (!m) return;
  m->scrX = int32_t(uint32_t(x) * 65536u - uint32_t(bgMapScrollX));
  m->scrY = int32_t(uint32_t(y) * 65536u - uint32_t(bgMapScrollY));
  *ACTword(m, BGA_X / 4) = 0, *ACTword(m, BGA_Y / 4) = 0;
  *ACTword(m, BGA_WIDTH / 4) = uint32_t(w), *ACTword(m, BGA_HEIGHT / 4) = uint32_t(h);
  BGmarkActorRect(m);
  ACTdelete(m);
}

void CMDtriggerBox(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 16);
  if (!w) return;
  ActRecord* p = PLYfind();
  if (actFreezeMask == 0 && p) {
    // Tiles are shifted by 21 bits and heights by 22, in 64 bits because a tile number of 1024
    // would already pass the signed 32-bit range.
    int64_t x0 = int64_t(LEget16(w + 2)) << 21, y0 = int64_t(LEget16(w + 4)) << 21, z0 = int64_t(LEget16(w + 6)) << 22;
    int64_t bw = int64_t(LEget16(w + 8)) << 21, bd = int64_t(LEget16(w + 10)) << 21;
    int64_t hw = int64_t(p->size[0]) << 16, hd = int64_t(p->size[1]) << 16, h = int64_t(p->size[2]) << 16;
    int64_t x = p->pos[0], y = p->pos[1], z = p->pos[2];
    // Compares centre distance with the sum of the half sizes. A box from tile 3, 2 tiles wide,
    // has its centre at 128 pixels; with size[0] = 8 the player is inside for x above 88 and below
    // 168. Merely touching at the sides doesn't count, while in height z0 may equal the player's
    // foot or top.
    bool inside = std::llabs(x - x0 - bw / 2) < hw + bw / 2 && std::llabs(y + hd - y0 - bd / 2) < hd + bd / 2 &&
                  std::llabs(z + h / 2 - z0) <= h / 2;
    if (inside) {
      // Looked up only once the player is inside, so a bad label faults then and not before.
      uint32_t to = GSQlabel(a, a->slot, LEget16(w + 12));
      if (!to) return GSQexecFault(a, "trigger label not found", 16);
      a->pc = to;
      *ACTword(p, PLY_MENU_COOL / 4) = 5;
      return;
    }
  }
  a->pc += 16;
}

// If the running actor was in the freed lists its pc must not be written; the turn is ended
// instead.
void CMDclearObjects(ActRecord* a) {
  bool self = inLists3to5(a);
  ACTfreeLists(3, 6);
  if (self) {
    gsq2dYield = 1;  // the record is gone with its list
    return;
  }
  a->pc += 4;
}

// Operation 0 clears variables 896 to 1023 and 66 to 71, operation 1 clears 768 to 895. Both clear
// 85 and reset the player's wanted animation; other values only advance.
void CMDclearMapVars(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  uint16_t op = LEget16(w + 2);
  if (op <= 1) {
    int from = op == 0 ? 896 : 768;
    for (int i = from; i < from + 128; i++) GSQsetVar(uint32_t(i), 0);
    GSQsetVar(85, 0);
    if (op == 0)
      for (int i = 66; i <= 71; i++) GSQsetVar(uint32_t(i), 0);
    if (ActRecord* p = PLYfind()) {
      *ACTword(p, PLY_WANT_ANIM / 4) = 0;
      p->animCtl = 1;
    }
  }
  a->pc += 4;
}

void CMDchangeScript(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  char name[kScriptName + 1];
  // The name lies in the script slot that is about to be reloaded, so it is copied out first. The
  // slot number is saved too, as the actor may be freed before the load.
  if (!CMDlabelText(a, LEget16(w + 2), name, kScriptName)) return GSQexecFault(a, "script label not found", 4);
  bool self = inLists3to5(a);
  int slot = a->slot;
  ACTfreeLists(3, 6);
  GSQloadScript(name, slot);
  if (self) {
    gsq2dYield = 1;
    return;
  }
  // A surviving actor can't go on at its old pc, which belonged to the replaced script. It starts
  // at label 1, or ends its turn when there is none.
  a->pc = GSQlabel(a, slot, 1);
  if (!a->pc) gsq2dYield = 1;
}

void CMDsetBgMode(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  scrBackMode = LEget16(w + 2);
  scrShakeX = scrShakeY = 0;
  a->pc += 4;
}

void CMDspawnSlot(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint8_t op = w[2], n = w[3];
  uint32_t code = LEget16(w + 4);
  if (n < CMD_SPAWN_SLOTS && op == 0 && mapSpawnSlots[n] != code) {
    // The label is resolved before the slot's code changes, so a fault leaves the slot as it was.
    char name[kSheetName + 1];
    if (!CMDlabelText(a, LEget16(w + 6), name, kSheetName)) return GSQexecFault(a, "sheet label not found", 8);
    mapSpawnSlots[n] = code;
    loadSheet(20 + n, name, spawnCels[n]);
  } else if (n < CMD_SPAWN_SLOTS && op == 1) {
    // No 16-bit code can equal this value, so the next operation 0 on the slot loads its sheet
    // again.
    mapSpawnSlots[n] = 0xFFFFFFFF;
    DGLreleaseSurface(20 + n);
  }
  a->pc += 8;
}

// Like the spawn slots, a set is loaded only when its code differs, but it also owns an animation
// file. Both labels are resolved before anything is replaced, and the old animation is freed
// before the new pointer goes in. Releasing a set keeps its cel buffer.
void CMDspriteSet(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  uint8_t op = w[2], n = w[3];
  uint32_t code = LEget16(w + 4);
  if (n >= CMD_SPRITE_SETS) {
    a->pc += 12;
    return;
  }
  MapSpriteSet& s = mapSpriteSets[n];
  if (op == 0 && s.code != code) {
    if (!s.cels) return GSQexecFault(a, "sprite set without a cel buffer", 12);
    char sheet[kSheetName + 1], anim[kSheetName + 1];
    if (!CMDlabelText(a, LEget16(w + 6), sheet, kSheetName) || !CMDlabelText(a, LEget16(w + 8), anim, kSheetName))
      return GSQexecFault(a, "sheet label not found", 12);
    s.code = code;
    loadSheet(26 + n, sheet, s.cels);
    std::free(s.anim);
    char path[64];
    std::snprintf(path, sizeof path, "dat\\%s.anm", anim);
    s.animSize = 0;
    s.anim = FLDloadFile(path, &s.animSize);
    if (!s.anim) s.animSize = 0;
  } else if (op == 1) {
    s.code = 0xFFFFFFFF;
    DGLreleaseSurface(26 + n);
    std::free(s.anim);
    s.anim = nullptr;
    s.animSize = 0;
  }
  a->pc += 12;
}

void CMDsetPalette(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  char name[32];
  std::snprintf(name, sizeof name, "defpal%02x.cnx", w[2]);
  UTLloadGridSys(9, name, kColorKey, 16, 16);
  SCRresetFade();
  bltSetup();
  bltLoadCube(w[2]);
  a->pc += 4;
  // Ends the turn with pc already moved, so the script resumes at the next command.
  gsq2dYield = 1;
}

// Sets or clears the mask's bits in variable 64: with 5 stored and mask 4, operation 1 leaves 1.
void CMDcontrolBits(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint16_t op = LEget16(w + 2);
  uint32_t mask = LEget32(w + 4);
  uint32_t bits = uint32_t(GSQgetVar(64));
  if (op == 0) GSQsetVar(64, int32_t(bits | mask));
  if (op == 1) GSQsetVar(64, int32_t(bits & ~mask));
  a->pc += 8;
}

void CMDmusic(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  int32_t n = w[3];
  switch (w[2]) {
    case 0: SFXplayBgm(n, 0); break;
    case 1: SFXplayBgm(n, 1); break;
    case 2:
      SFXplayBgm(n, 0);
      // The level is set before the fade starts, so the music rises from silence; case 5 likewise
      // sets 127 before fading to 0.
      bgmFadeLevel = 0;
      SFXfadeBgm(127, 60);
      break;
    case 4: SFXstopBgm(); break;
    case 5:
      bgmFadeLevel = 127;
      SFXfadeBgm(0, 60);
      break;
    case 8: SFXplaySE(uint32_t(n)); break;
    default: break;
  }
  a->pc += 4;
}

void CMDmessageWindow(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint8_t kind = w[2];
  if (kind > 3) return GSQexecFault(a, "no such window kind", 8);
  ActRecord* win = kind == 1 || kind == 2 ? MSQcreateSubWindow() : MSQcreateWindow();
  if (win) {
    if (kind == 3) {
      win->chr = 2;
      win->scrX = 32 << 16, win->scrY = 288 << 16;
      if (auto* f = static_cast<ActRecord*>(ACTrecord(win->parent))) {
        f->chr = 0x310004;
        // The frame sits 16 pixels up and left of the window, at (16, 272), and one depth step
        // less.
        f->scrX = win->scrX - (16 << 16), f->scrY = win->scrY - (16 << 16);
        f->depth = win->depth - 1;
      }
    }
    win->result = int32_t(ACTaddr(win));
    // The window reads its text from the caller's script, so it needs both the label's address and
    // the same slot.
    win->pc = GSQlabel(a, a->slot, LEget16(w + 4));
    win->slot = a->slot;
  }
  a->pc += 8;
}

// Repeats itself each turn until word 100 of the actor is zero.
void CMDwaitWindow(ActRecord* a) {
  if (*ACTword(a, 100) != 0) {
    gsq2dYield = 1;
    return;
  }
  a->pc += 4;
}

// Variable 84 is the lock. Operation 0 only waits for it to be zero and doesn't take it; a script
// has to set it with operation 1 and release it with 2.
void CMDeventLock(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  switch (w[2]) {
    case 0:
      if (GSQgetVar(84) != 0) {
        gsq2dYield = 1;
        return;
      }
      break;
    case 1: GSQsetVar(84, 1); break;
    case 2: GSQsetVar(84, 0); break;
    default: return GSQexecFault(a, "no such event-lock operation", 4);
  }
  a->pc += 4;
}

void CMDparentControl(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  auto* p = static_cast<ActRecord*>(ACTrecord(a->parent));
  if (!p || !ACTisLive(p)) return GSQexecFault(a, "no parent", 4);
  if (w[2] == 0) p->flags &= ~ACT_DRAWN;
  if (w[2] == 1) p->flags |= ACT_DRAWN;
  if (w[2] == 255) {
    ACTdelete(p);
    // The parent is gone, so the link is cleared and a later use of this command faults as having
    // no parent.
    a->parent = 0;
  }
  a->pc += 4;
}

void CMDkeyArrow(ActRecord* a) {
  MSQcreateArrow(a);
  a->pc += 4;
}

// Writes one of the actor's eight words from 173 on into the map cell at its column (word 77) and
// row (word 78). A bad index, a cell off the map or an unloaded layer is passed over.
void CMDsetOwnCell(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  int layer = w[2] == 0 ? 0 : 2;
  uint32_t i = w[3], c = *ACTword(a, 77), r = *ACTword(a, 78);
  uint8_t* block = mapLayers[layer];
  if (i < 8 && block && c < uint32_t(mapWidth) && r < uint32_t(mapHeight)) {
    uint16_t v = uint16_t(*ACTword(a, 173 + int(i)));
    // Cells are two bytes each, row by row: on a map 40 wide, row 2 and column 3 is cell 83, 166
    // bytes after the header.
    size_t at = MAP_HEADER + 2 * (size_t(r) * size_t(mapWidth) + c);
    block[at] = uint8_t(v), block[at + 1] = uint8_t(v >> 8);
    CMDredrawCells((a->pos[0] >> 16) - 16, (a->pos[1] >> 16) - 32, 32, 32);
  }
  a->pc += 4;
}

// If the slot is out of range or no enemy is made, linked keeps its old value and the script still
// goes on.
void CMDspawnEnemy(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 12);
  if (!w) return;
  uint16_t slot = LEget16(w + 2);
  // One pixel in front of the tile line, so that it sorts before the row it stands on.
  Fixed16 pos[3] = {Fixed16(uint32_t(LEget16(w + 4)) << 21), Fixed16((uint32_t(LEget16(w + 6)) << 21) - 0x10000),
                    Fixed16(uint32_t(LEget16(w + 8)) << 21)};
  ActRecord* e = slot < CMD_SPAWN_SLOTS ? ENMcallSpawn(slot, pos, w[10]) : nullptr;
  if (e) {
    e->scaleX = e->scaleY = 0x10000;
    e->shake[0] = e->shake[1] = e->shake[2] = 0;
    e->slot = a->slot;
    a->linked = ACTaddr(e);
  }
  a->pc += 12;
}
