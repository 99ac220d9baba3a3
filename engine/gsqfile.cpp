/*
 * Script instruction handlers for groups 0x17 and 0x19, which GSQfileInstall places in the
 * interpreter's dispatch table. A handler typically asks GSQinstr for the instruction's bytes,
 * does its work and moves t->ip past the instruction, whose length depends on the operation. A
 * name that cannot be read loads nothing but still moves ip on, while an operation without a
 * handler goes to GSQfault. Outcomes a script can test go to t->result. The far instructions work
 * as a pair through gsqFarTarget: one sets it, a later one jumps to it.
 */
#include "engine/gsqfile.h"

#include <cstdlib>
#include <cstring>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "platform/debug.h"
#include "platform/text.h"

using namespace kyr;

uint32_t gsqFarTarget;

namespace {

constexpr int kPath = 260;

// The text at a script address; false (with a diagnostic) when it cannot be read.
bool textAt(uint32_t addr, char* out) { return SPCtext(addr, out, kPath); }

// A name that cannot be read loads nothing, yet ip still moves on 8 bytes so the script carries
// on; ip stays put only when the instruction itself cannot be read.
void bankLoad(ActTask* t, int bank) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  char path[kPath];
  if (textAt(GSQu32(in + 4), path)) GSQloadBank(path, nullptr, bank);
  t->ip += 8;
}
void op1(ActTask* t) { bankLoad(t, SPCpeek(t->ip, 4)[2]); }
// The bank is relative to the task's result: result 1 and byte 3 load bank 4.
void op2(ActTask* t) { bankLoad(t, t->result + SPCpeek(t->ip, 4)[2]); }

// The map item table: read into bank 9, its record offsets made addresses.
void op3(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  // Moved before the load, so the failure returns below also leave the script at its next
  // instruction.
  t->ip += 8;
  char path[kPath];
  const OvlBank& b = ovlBankTable[9];
  // A bank without committed memory gives null here and is refused together with an unreadable
  // file.
  uint8_t* mem = b.committed ? SPCptr(b.committed, b.size) : nullptr;
  uint32_t size = 0;
  if (!textAt(GSQu32(in + 4), path) || !mem || !FLDreadFile(path, mem, b.size, &size)) {
    plat::debugPrintf("GSQ_file : cannot read the map item table\n");
    return;
  }
  // Records 0..N of 28 bytes, N in the header record's word at 6; each record's offsets
  // at 20 and 24 become addresses, so the records alone must fit.
  uint32_t count = size >= 8 ? uint32_t(GSQu16(mem + 6)) + 1 : 0;
  // With N = 1 there are 2 records, so 56 bytes are needed and a 55-byte file is refused. The
  // count is at most 65536, so the product stays within 32 bits.
  if (count == 0 || count * 28 > size) {
    plat::debugPrintf("GSQ_file : map item table %s does not fit its count\n", path);
    FLDreportBad(path, plat::FileFault::NotItsKind);
    return;
  }
  for (uint32_t i = 0; i < count; i++) {
    // Points at the record's pair of offsets, not at its start. The pair ends at (i + 1) * 28,
    // exactly the end of the record, so the size check above covers it.
    uint8_t* rec = mem + 20 + i * 28;
    for (int k = 0; k < 2; k++) {
      uint32_t v = GSQu32(rec + 4 * k) + b.committed;
      std::memcpy(rec + 4 * k, &v, 4);
    }
  }
  // Set after all the records are converted; the refusals above leave both entries as they were.
  dunItemTable[0] = dunItemTable[1] = b.committed;
}

// Models and animations (sub-ops 8-15, the operation in b3).
void opModel(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  int mode = in[2], op = in[3];
  // The length follows from the operation, and 0 marks one without a handler. The first read
  // covered 4 bytes, so the instruction is fetched again at its full length before its operands
  // are used.
  uint32_t len = (op == 0 || op == 2 || op == 8) ? 12 : (op == 1 || op == 9 || op == 16) ? 8 : 0;
  if (!len) return GSQfault(t, "model operation without a handler");
  if (!(in = GSQinstr(t, len))) return;
  if (op == 16) {
    // An unreadable name keeps the folder that was set.
    char folder[kPath];
    if (textAt(GSQu32(in + 4), folder)) std::memcpy(mdlFolder, folder, sizeof folder);
    t->ip += len;
    return;
  }
  // The low half of the mode byte says how the slot is given: 1 takes the number as it stands, 2
  // adds the task's result. Others are logged and stepped over.
  int kind = mode & 15;
  if (kind != 1 && kind != 2) {
    plat::debugPrintf("GSQ_file : model slot mode %02X at %08X\n", mode, t->ip);
    t->ip += len;
    return;
  }
  int slot = GSQu16(in + 4) + (kind == 2 ? t->result : 0);
  char path[kPath] = "", name[kPath];
  // The high half of the mode byte says how the name is used: 0x20 puts mdlFolder before it, 0x10
  // takes it as written. In other cases, or when the name is unreadable or too long, path stays
  // empty and the load is still called with it.
  if (len == 12 && (mode & 0xF0) && textAt(GSQu32(in + 8), name)) {
    if ((mode & 0xF0) == 0x20) {
      // A path cut at the buffer would name another file: an overlong one names none.
      if (std::strlen(mdlFolder) + std::strlen(name) >= sizeof path) {
        plat::debugPrintf("GSQ_file : model path too long at %08X\n", t->ip);
      } else {
        std::memcpy(path, mdlFolder, std::strlen(mdlFolder));
        std::strcpy(path + std::strlen(mdlFolder), name);
      }
    } else if ((mode & 0xF0) == 0x10)
      std::snprintf(path, sizeof path, "%s", name);
  }
  switch (op) {
    case 0: MDLload(slot, path); break;
    case 1: MDLfree(slot); break;
    case 2: {
      int source = GSQu16(in + 6);
      // A non-zero byte 8 is an offset into the ActTask structure, and the 32-bit value there is
      // added to the source number. Scripts therefore depend on the layout of ActTask: moving a
      // field changes what they read.
      if (in[8]) source += int32_t(GSQu32(reinterpret_cast<uint8_t*>(t) + in[8]));
      MDLinstance(slot, source, in[9]);
      break;
    }
    case 8: ANMload(slot, path); break;
    case 9: ANMfree(slot); break;
  }
  t->ip += len;
}

// Slots 61 and 67 are shifted by the surfaceOffset of the first or second side's task, if there is
// one. That test uses the number in the instruction, before the result is added, so 60 with result
// 1 is not treated as 61. Example: 67 with offset 10 and result 2 gives 79.
int textureSlot(ActTask* t, const uint8_t* in) {
  int slot = GSQu16(in + 4);
  if (slot == 61 || slot == 67) {
    uint16_t side = tacSides[slot == 61 ? 0 : 1];
    if (ActTask* s = GSQslotTask(side)) slot += s->surfaceOffset;
  }
  if ((in[2] & 15) == 2) slot += t->result;
  return slot;
}

// Returns false only when a name is called for and cannot be read. A mode that uses no name gives
// an empty path and true.
bool texturePath(const uint8_t* in, char* path) {
  char name[kPath];
  path[0] = 0;
  int kind = in[2] & 0xF0;
  if (kind != 0x10 && kind != 0x20) return true;
  if (!textAt(GSQu32(in + 8), name)) return false;
  if (kind == 0x10) {
    std::snprintf(path, kPath, "%s", name);
  } else {
    TEXmakeName256(name, name, sizeof name);
    FLDmakePath("Grp", name, path, kPath);
  }
  return true;
}

const char* baseName(const char* path) {
  const char* s = std::strrchr(path, '\\');
  return s ? s + 1 : path;
}

// The first n rectangles of the cel table become texture coordinates.
void celsToCoords(int slot, uint32_t table, uint32_t n) {
  KyrTexSlot* ts = TEXslot(slot);
  uint8_t* p = SPCptr(table, n * 16);
  // The slot's size is the divisor below, so the texture must be loaded first.
  if (!ts || !p || ts->width <= 0 || ts->height <= 0) {
    plat::debugPrintf("GSQ_file : no texture coordinates for slot %d\n", slot);
    return;
  }
  float w = float(ts->width), h = float(ts->height);
  for (uint32_t i = 0; i < n; i++) {
    float r[4];
    std::memcpy(r, p + 16 * i, 16);
    // Left and top move in by 1 pixel, right and bottom by 2, before scaling to the texture size:
    // at width 256, left 15 becomes 16/256 and right 66 becomes 64/256. The results overwrite the
    // rectangles, so a table must not be converted twice.
    r[0] = (r[0] + 1) / w, r[1] = (r[1] + 1) / h, r[2] = (r[2] - 2) / w, r[3] = (r[3] - 2) / h;
    std::memcpy(p + 16 * i, r, 16);
  }
}

// path is null when the name could not be read: the word is stepped over whole.
void surfaceLoad(ActTask* t, const uint8_t* in, int slot, const char* path) {
  int cut = in[6];  // byte 7 rides along in the word and means nothing here
  // The cut kind fixes the length: 16 bytes for 0 to 2, 24 for 3, 12 for 4. The caller checked 12
  // bytes, hence the second GSQinstr.
  uint32_t len = cut <= 2 ? 16 : cut == 3 ? 24 : cut == 4 ? 12 : 0;
  if (!len) return GSQfault(t, "surface cut kind without a handler");
  if (!(in = GSQinstr(t, len))) return;
  if (!path) {
    t->ip += len;
    return;
  }
  uint32_t size = 0;
  uint8_t* block = FLDloadFile(path, &size);
  uint32_t blockAddr = 0;
  // The surfaces are made in memory of the size the file gives: a picture or sprite
  // data that does not load is the file's fault.
  bool refused = false;
  if (!block) {
    plat::debugPrintf("GSQ_file : cannot load surface file %s\n", path);
  } else if (size >= 2 && block[0] == 'B' && block[1] == 'M') {
    refused = !DGLloadBitmap(slot, block, size, in[3] == 17 ? 0x800 : 0);
  } else if (size && (blockAddr = SPCalloc(size, "surface data")) != 0) {
    // DGLloadSurface takes a script address, so the data is copied into script memory. That copy
    // stays, and cut kind 4 passes its address on; the host block is freed below.
    std::memcpy(SPCpeek(blockAddr, size), block, size);
    refused = !DGLloadSurface(slot, blockAddr);
  } else {
    refused = true;
  }
  if (refused) FLDreportBad(path, plat::FileFault::NotItsKind);
  std::free(block);
  uint32_t args[5];
  // Read after the load, because the cels per row depend on the new surface's width: 320 with cels
  // 32 wide gives 10.
  int width = DGLsurfaceWidth(slot);
  auto perRow = [&](uint16_t cw) {
    if (cw) return uint32_t(width / cw);
    plat::debugPrintf("GSQ_file : cel width 0 for surface %d\n", slot);
    return 0u;
  };
  switch (cut) {
    case 0: case 1:
      args[0] = GSQu32(in + 12);
      DGLsetSurfaceInfo(slot, cut == 0 ? 3 : 4, args, 1);
      break;
    case 2:
      args[0] = GSQu16(in + 12), args[1] = GSQu16(in + 14), args[2] = perRow(GSQu16(in + 12));
      DGLsetSurfaceInfo(slot, 1, args, 3);
      break;
    case 3:
      args[0] = GSQu16(in + 12), args[1] = GSQu16(in + 14), args[2] = perRow(GSQu16(in + 12));
      args[3] = GSQu16(in + 16), args[4] = GSQu32(in + 20);
      DGLsetSurfaceInfo(slot, 2, args, 5);
      break;
    default:
      args[0] = blockAddr;
      DGLsetSurfaceInfo(slot, 6, args, 1);
      break;
  }
  if (cut <= 3) DGLsetColorKey(slot);
  t->ip += len;
}

// Textures and surfaces (sub-ops 16-31, the operation in b3).
void opTexture(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  int op = in[3];
  bool texLoad = op <= 3;
  if (!texLoad && op != 14 && op != 15 && op != 16 && op != 17 && op != 31)
    return GSQfault(t, "texture operation without a handler");
  // Texture loads are 16 bytes long. Surface loads need at least 12 here, and surfaceLoad works
  // out the rest from the cut kind.
  if ((texLoad || op == 16 || op == 17) && !(in = GSQinstr(t, texLoad ? 16 : 12))) return;
  int slot = textureSlot(t, in);
  char path[kPath];
  bool named = !(texLoad || op == 16 || op == 17) || texturePath(in, path);
  if (op == 16 || op == 17) return surfaceLoad(t, in, slot, named ? path : nullptr);
  if (!named) {
    t->ip += 16;
    return;
  }
  if (texLoad) {
    uint32_t cels = GSQu32(in + 12);
    // Operations 1 and 3 reuse a slot that already holds a texture of the same file name, ignoring
    // folder and case. Reuse takes over the new cel table and counts one more use, without loading
    // or converting coordinates.
    KyrTexSlot* ts = (op == 1 || op == 3) ? TEXslot(slot) : nullptr;
    if (ts && ts->name[0] && plat::equalNoCase(ts->name, baseName(path))) {
      ts->celTable = cels;
      ts->useCount++;
    } else {
      TEXloadPath(slot, path, cels);
      if ((op == 2 || op == 3) && GSQu16(in + 6)) celsToCoords(slot, cels, GSQu16(in + 6));
    }
    t->ip += 16;
    return;
  }
  if (op == 14) {
    TEXfree(slot);
  } else if (op == 15) {
    // useCount counts the reuses beyond the first load, so a count of 2 takes three releases
    // before the texture is freed. Operation 14 frees it whatever the count.
    KyrTexSlot* ts = TEXslot(slot);
    if (ts && ts->useCount > 0)
      ts->useCount--;
    else
      TEXfree(slot);
  } else {
    DGLreleaseSurface(slot);
  }
  t->ip += 8;
}

void op32(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  switch (in[2]) {
    case 0: dglBackListOn = in[3]; t->ip += 4; break;
    case 16: t->ip += 4; break;
    // These two settings have no effect but carry an extra word, so 8 bytes are skipped.
    case 17: case 18: t->ip += 8; break;
    default: GSQfault(t, "display setting without a handler"); break;
  }
}

void op33(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  DGLcelFunction(int(t->cel >> 16), t->display, GSQu16(in + 2));
  t->ip += 4;
}

// The saved blocks in their order: the tactical blocks by script address, the
// variables in between.
struct Block {
  // Points to the variable that holds the address, so a block's place is looked up when a save or
  // load runs. Not used when host is set.
  const uint32_t* addr;
  void* host;
  uint32_t size;
};
// This order and these sizes are the save format: op34 writes the blocks end to end without
// markers and op35 reads them back the same way. Changing either makes existing saves load into
// the wrong places.
const Block kSaved[] = {
    {&tacSaveBlocks.options, nullptr, TAC_OPTIONS_SIZE}, {&tacSaveBlocks.corps, nullptr, TAC_CORPS_SIZE},
    {&tacSaveBlocks.squads, nullptr, TAC_SQUADS_SIZE},   {&tacSaveBlocks.members, nullptr, TAC_MEMBERS_SIZE},
    {nullptr, gsqVars, sizeof gsqVars},                  {&tacSaveBlocks.automap, nullptr, TAC_AUTOMAP_SIZE},
};
uint8_t* blockMemory(const Block& b) {
  if (b.host) return static_cast<uint8_t*>(b.host);
  return *b.addr ? SPCpeek(*b.addr, b.size) : nullptr;
}
// What an unreachable block writes, and where its saved bytes are dropped.
uint8_t gNoBlock[TAC_MEMBERS_SIZE];

void op34(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  t->ip += 4;
  if (!appSaveFolder[0] || !SVDbegin(GSQu16(in + 2))) {
    t->result = 0;
    return;
  }
  for (const Block& b : kSaved) {
    uint8_t* m = blockMemory(b);
    // Cleared before each use, since a load may have dropped saved bytes here.
    if (!m) std::memset(gNoBlock, 0, sizeof gNoBlock);
    SVDputBytes(m ? m : gNoBlock, b.size);
  }
  t->result = SVDwrite() ? 1 : 0;
}

void op35(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  t->ip += 4;
  SVDread(GSQu16(in + 2));
  // A month of 0 marks a slot without a usable save; the game's blocks are then left untouched.
  if (SVDgetStamp(1) == 0) {
    t->result = 0;
    return;
  }
  for (const Block& b : kSaved) {
    uint8_t* m = blockMemory(b);
    // Bytes of an unreachable block are still consumed, so that the next block starts at its own
    // data.
    SVDgetBytes(m ? m : gNoBlock, b.size);
  }
  t->result = 1;
}

void op36(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  char path[kPath];
  if (textAt(GSQu32(in + 4), path)) FLDopenArchive(path, in[2]);
  t->ip += 8;
}

void op37(ActTask* t) {
  t->ip += 4;
  int best = -1;
  uint32_t bestKey = 0;
  for (int slot = 1; slot <= 8; slot++) {
    SVDread(slot);
    if (!SVDgetStamp(1)) continue;
    uint32_t key = GSQsaveKey(SVDgetStamp(0), SVDgetStamp(1), SVDgetStamp(2), SVDgetStamp(3), SVDgetStamp(4),
                              SVDgetStamp(5));
    // Strictly greater, so of two equal keys the lower slot wins.
    if (best < 0 || key > bestKey) best = slot, bestKey = key;
  }
  // Slots count from 1 but the result counts from 0: slot 5 gives 4, and no save at all gives -1.
  t->result = best < 0 ? -1 : best - 1;
}

const GsqHandler kFileTable[38] = {
    nullptr,  op1,      op2,       op3,       nullptr,   nullptr,   nullptr,   nullptr,
    opModel,  opModel,  opModel,   opModel,   opModel,   opModel,   opModel,   opModel,
    opTexture, opTexture, opTexture, opTexture, opTexture, opTexture, opTexture, opTexture,
    opTexture, opTexture, opTexture, opTexture, opTexture, opTexture, opTexture, opTexture,
    op32,     op33,     op34,      op35,      op36,      op37,
};

void far0(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  uint32_t entries = GSQbankEntries(in[2]);
  // A bank without entries clears the target, which makes a following far1 do nothing.
  gsqFarTarget = entries ? SPCread32(entries + 4u * in[3]) : 0;
  t->ip += 4;
}

void far1(ActTask* t) {
  // Moved first, so the address pushed below is that of the instruction after the call.
  t->ip += 4;
  if (!gsqFarTarget) return;
  // The stack takes depths 0 to 7. A refused call ends the turn with ip already past it. A call
  // that succeeds leaves gsqFarTarget set, so it can be repeated.
  if (t->callDepth < 0 || t->callDepth >= 8) {
    plat::debugPrintf("GSQrun : far call at depth %d refused at %08X\n", t->callDepth, t->ip - 4);
    gsqYield = 1;
    return;
  }
  t->callStack[t->callDepth++] = t->ip;
  t->ip = gsqFarTarget;
}

// Mode 0 takes the address just after this instruction as the target, mode 1 the address in the
// following word.
void far2(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  if (in[2] == 0) {
    gsqFarTarget = t->ip + 4;
    t->ip += 4;
  } else if (in[2] == 1 && (in = GSQinstr(t, 8))) {
    gsqFarTarget = GSQu32(in + 4);
    t->ip += 8;
  } else if (in) {
    GSQfault(t, "far target mode without a handler");
  }
}

const GsqHandler kFarTable[3] = {far0, far1, far2};

}  // namespace

// Fields are packed from year down to seconds, so comparing keys as plain numbers compares dates.
// The year keeps 7 bits counted from 1980: 2026 gives 46, and 2108 wraps to 0. Seconds are kept in
// steps of 4, so saves less than 4 seconds apart can share a key.
uint32_t GSQsaveKey(int year, int month, int day, int hour, int minute, int second) {
  return uint32_t((year + 68) & 127) << 25 | uint32_t(month & 15) << 21 | uint32_t(day & 31) << 16 |
         uint32_t(hour & 31) << 11 | uint32_t(minute & 63) << 5 | uint32_t((second / 4) & 31);
}

void GSQfileInstall() {
  // The counts must match the lengths of the tables, since sub-operations index them directly.
  GSQsetGroup(0x17, kFileTable, 38);
  GSQsetGroup(0x19, kFarTable, 3);
}
