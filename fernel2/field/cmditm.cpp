/*
 * Each command here decodes its instruction at the script actor's pc, does its item work and steps
 * pc past the instruction. When GSQexecInstr gives null, the command returns at once and leaves pc
 * alone. Answers go back to the script in a->result, a new drop in a->linked, and names through
 * the shared cmdText, which CMDitemName fills and CMDprintItemName later draws. The shop stock
 * lives in the game variables, and a dropped item's record in its actor's stats.
 */
#include "fernel2/field/cmditm.h"

#include <cstring>
#include <utility>

#include "engine/act.h"
#include "engine/gsq.h"
#include "fernel2/field/itm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/utl.h"

char cmdText[CMD_TEXT];
uint32_t (*cmdRollStock)() = ITMrollStock;

ActRecord* CMDactor(uint32_t addr) {
  auto* r = static_cast<ActRecord*>(ACTrecord(addr));
  return r && ACTisLive(r) ? r : nullptr;
}

namespace {

// A record spans 8 variables, so record 95 starts at ITM_SHOP + 760. The index is not checked;
// callers keep it below CMD_STOCK_RECORDS.
ItemRecord* stock(int i) { return reinterpret_cast<ItemRecord*>(&gsqGame.vars[ITM_SHOP + 8 * i]); }
uint8_t* heldBytes(ActRecord* a) { return reinterpret_cast<uint8_t*>(a->stats); }

// A drop of the code at the actor with the amount base + rand(spread).
void dropAt(ActRecord* a, uint32_t code, uint32_t base, uint32_t spread) {
  ActRecord* d = CMDdropAt(a, code);
  if (!d) return;
  uint16_t amount = uint16_t(base + UTLrand(spread));
  // Bytes 28-29 hold the amount, the same place as field 15 of CMDsetLinkedItem. Base 2 with
  // spread 3 gives 2 to 4.
  std::memcpy(heldBytes(d) + 28, &amount, 2);
}

}  // namespace

ActRecord* CMDdropAt(ActRecord* a, uint32_t code) {
  ActRecord* d = ITMdrop(code);
  if (!d) return nullptr;
  d->pos[0] = a->pos[0], d->pos[1] = a->pos[1], d->pos[2] = a->pos[2] + (48 << 16);
  *ACTword(d, ITM_DELAY) = 20;
  d->vel[2] = 4 << 16;
  // The draw of 0 to 255 becomes -128 to 127, then times 512: -1.0 to just under 1.0 in 16.16
  // fixed point.
  d->vel[0] = (int32_t(UTLrand(256)) - 128) * 512;
  d->vel[1] = (int32_t(UTLrand(256)) - 128) * 512;
  a->linked = ACTaddr(d);
  return d;
}

void CMDshopStock(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint16_t op = LEget16(w + 2);
  uint32_t count = LEget32(w + 4);
  if (op == 0) std::memset(stock(0), 0, sizeof(ItemRecord) * CMD_STOCK_RECORDS);
  if (op == 1) {
    // The stock holds 96 records; a roll that never gives a code leaves its record empty.
    int n = int(count < uint32_t(CMD_STOCK_RECORDS) ? count : CMD_STOCK_RECORDS);
    // The records sort by the rolled codes: a generated record's code field holds only
    // its class, and generated equipment is to follow every fixed item.
    uint32_t codes[CMD_STOCK_RECORDS];
    for (int i = 0; i < n; i++) {
      uint32_t& code = codes[i] = 0;
      for (int tries = 0; tries < CMD_STOCK_TRIES && !code; tries++) code = cmdRollStock();
      if (!code) {
        std::memset(stock(i), 0, sizeof(ItemRecord));
        continue;
      }
      ITMdecode(code, stock(i));
      // Goods start at full durability, whatever ITMdecode set.
      stock(i)->dur = stock(i)->maxDur;
    }
    // Records and codes must swap together, or later comparisons use the wrong key. Rolls
    // 0x80101234, 0x101, 0x200 end as 0x101, 0x200, then the generated one; empty records, with
    // code 0, come first.
    for (int i = 0; i + 1 < n; i++)
      for (int j = i + 1; j < n; j++)
        if (codes[i] > codes[j]) std::swap(*stock(i), *stock(j)), std::swap(codes[i], codes[j]);
  }
  a->pc += 8;
}

void CMDbagFull(ActRecord* a) {
  a->result = ITMfreeBagSlot() >= 0 ? 0 : 1;
  a->pc += 4;
}

void CMDitemQuery(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint32_t code = LEget32(w + 4);
  switch (w[2]) {
    case 0: a->result = ITMequippedSlotOf(code) >= 0; break;
    case 1: a->result = ITMfind32(code) >= 0; break;
    case 2: a->result = ITMfindInSecondArea(code) >= 0; break;
    case 4:
      // Here the operand is the index of a word in the actor's record, and that word holds the
      // item code. An index past the last word adds nothing and leaves result unchanged.
      if (code <= uint32_t(GSQ_LAST_WORD)) {
        ITMaddToBag(*ACTword(a, int(code)));
        a->result = 0;
      }
      break;
    case 5:
      ITMaddToList32(code);
      a->result = 0;
      break;
    case 6: a->result = ITMfindInBag(code) >= 0; break;
    case 8: {
      int i = ITMfind32(code);
      if (i >= 0) {
        ITMclear(i);
        // The equipment slots hold record indices, so a slot naming the cleared record is set to
        // -1 before the equipment is applied again.
        for (int s = 0; s < 4; s++)
          if (GSQgetVar(uint32_t(GV_EQUIP_SLOTS + s)) == i) {
            GSQsetVar(uint32_t(GV_EQUIP_SLOTS + s), -1);
            break;
          }
        ITMapplyEquipment();
      }
      a->result = 0;
      break;
    }
    // GSQexecFault steps over the 8 bytes itself, so this must return before the pc += 8 below.
    default: return GSQexecFault(a, "no such item query", 8);
  }
  a->pc += 8;
}

void CMDitemName(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  std::memset(cmdText, 0, sizeof cmdText);
  const uint8_t* rec = heldBytes(a);
  uint32_t code = LEget32(rec);
  // Bytes 6 to 8 are kind, prefix and suffix: 0x10, 0x10, 0x19 give 0x80101019. Op 0 uses this
  // only when the code's low byte is 0xFF, the mark of a generated record.
  uint32_t rebuilt = 0x80000000u | uint32_t(rec[6]) << 16 | uint32_t(rec[7]) << 8 | rec[8];
  if (w[2] == 0) ITMgeneratedName((code & 0xFF) == 0xFF ? rebuilt : code, cmdText, sizeof cmdText);
  if (w[2] == 1) ITMgeneratedName(rebuilt, cmdText, sizeof cmdText);
  a->pc += 4;
}

void CMDprintItemName(ActRecord* a) {
  MSQprintText(a, cmdText, sizeof cmdText);
  a->pc += 4;
}

void CMDdropItems(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  bool has802 = ITMfind32(0x802) >= 0, has806 = ITMfind32(0x806) >= 0;
  switch (w[2]) {
    case 0: {
      // Of 32 draws, 0 to 3 give gold and 15, 16, 17 and 31 one item each; the last two also need
      // 0x806 or 0x802 held, otherwise nothing drops.
      uint32_t r = UTLrand(32);
      if (r < 4) dropAt(a, ITM_GOLD, 1, 3);
      else if (r == 15) dropAt(a, 0x901, 2, 3);
      else if (r == 16) dropAt(a, 0x902, 2, 3);
      else if (r == 17 && has806) dropAt(a, 0x904, 1, 2);
      else if (r == 31 && has802) dropAt(a, 0x802, 2, 3);
      break;
    }
    case 1: dropAt(a, ITM_GOLD, 1, 3); break;
    case 2: dropAt(a, 0x901, 4, 4); break;
    case 3:
      if (has802) dropAt(a, 0x802, 2, 3);
      break;
    case 4: dropAt(a, 0x902, 4, 4); break;
    case 5:
      if (has806) dropAt(a, 0x904, 1, 2);
      break;
    default: break;
  }
  a->pc += 4;
}

void CMDaddGold(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  uint16_t op = LEget16(w + 2);
  if (op > 1) return GSQexecFault(a, "no such gold operation", 8);
  // The operand is read as unsigned, so op 0 adds 0 to 65535; op 1 passes on the signed result.
  ITMaddGold(op == 0 ? int32_t(LEget16(w + 4)) : a->result);
  a->pc += 8;
}

void CMDsetLinkedItem(ActRecord* a) {
  const uint8_t* w = GSQexecInstr(a, 8);
  if (!w) return;
  ActRecord* l = CMDactor(a->linked);
  uint16_t field = LEget16(w + 2);
  uint32_t v = LEget32(w + 4);
  if (l) {
    uint8_t* rec = heldBytes(l);
    // Field -> (byte, width) of the record.
    static const uint8_t kAt[16][2] = {{0, 4},  {4, 2},  {6, 1},  {7, 1},  {8, 1},  {9, 1},  {10, 1}, {11, 1},
                                       {12, 2}, {14, 2}, {16, 2}, {18, 1}, {20, 4}, {24, 2}, {26, 2}, {28, 2}};
    // Copies the low bytes of v: field 1 with 0x44332211 writes 0x11, 0x22 at bytes 4-5. Fields
    // from 16 up write nothing.
    if (field < 16) std::memcpy(rec + kAt[field][0], &v, kAt[field][1]);
  }
  a->pc += 8;
}
