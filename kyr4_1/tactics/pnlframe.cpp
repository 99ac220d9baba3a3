/*
 * Draws panel content into one cell of the text layer, using a borrowed message slot as the
 * cursor. PNLbegin takes the slot and keeps the cell's corner in it, the print, number and cel
 * calls work relative to that corner, and PNLend gives the slot back. A null slot turns those
 * calls into no-ops, so a panel whose begin failed can go on calling them. Prints, numbers,
 * pictures, bars and cell changes are also handed to one shared log callback. Script addresses
 * that do not resolve yield no text or 0.
 */
#include "kyr4_1/tactics/pnlframe.h"

#include <cstdio>
#include <cstring>

#include "engine/spc.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/apptab.h"
#include "kyr4_1/tactics/wndgauge.h"
#include "platform/debug.h"
#include "platform/lebytes.h"

namespace kyr::tac {

const uint32_t pnlElementColor[8] = {0xFF1010, 0x10A0FF, 0xFFFF20, 0x10FF50, 0xE09050, 0xFF20E0, 0xFFFFFF, 0x9020E0};

namespace {

PnlLog gLog = nullptr;

void tell(const PnlCall& c) {
  if (gLog) gLog(c);
}

}  // namespace

void PNLsetLog(PnlLog log) { gLog = log; }
void PNLtell(const PnlCall& call) { tell(call); }

// ---- the frame -------------------------------------------------------------------

bool PNLbegin(PnlFrame& f, ActTask* task, int cell) {
  // The reset comes before the checks, so a failed begin leaves a null slot and a later PNLend
  // does nothing.
  f = PnlFrame{task, nullptr, cell};
  if (cell < 0 || cell >= kTextCells || !task) return false;
  int n = msq::MSQallocSlot(0, task);
  if (n < 0) return false;
  f.slot = &msq::msqSlots[n];
  task->cel = uint32_t(kTextLayer) << 16 | uint32_t(cell);
  PnlCall c{};
  c.kind = PNL_CELL, c.value = cell;
  tell(c);
  // leftX and topY stay at the corner as the origin for place; the cursor starts there and moves
  // on with each print.
  f.slot->leftX = f.slot->cursorX = textCellTable[cell][0];
  f.slot->topY = f.slot->cursorY = textCellTable[cell][1];
  MSQclearCell(cell);
  return true;
}

void PNLend(PnlFrame& f) {
  // Zeroing the record is what frees the slot, and clearing the pointer makes a second call do
  // nothing.
  if (f.slot) std::memset(f.slot, 0, sizeof *f.slot);
  f.slot = nullptr;
}

namespace {

void place(PnlFrame& f, int x, int y) {
  f.slot->cursorX = int16_t(f.slot->leftX + x);
  f.slot->cursorY = int16_t(f.slot->topY + y);
}

void printHere(PnlFrame& f, int font, uint32_t color, const char* text, int count, PnlCallKind kind, int32_t value,
               int width) {
  MessageSlot& s = *f.slot;
  // The position is taken from the cursor before MSQprint moves it, so a continued print is logged
  // where it really starts.
  PnlCall c{kind, s.cursorX - s.leftX, s.cursorY - s.topY, font, color, text, count, value, width, 0, 0};
  tell(c);
  s.font = uint16_t(font);
  s.color = color;
  MSQprint(s, text, count);
}

void numberHere(PnlFrame& f, int font, uint32_t color, int32_t value, int width, const char* set) {
  // The glyphs live on the stack and the log gets a pointer to them, so a log that keeps the text
  // must copy it.
  char buf[256];
  int n = MSQformatNumber(buf, value, width, set);
  printHere(f, font, color, buf, n, PNL_NUMBER, value, width);
}

}  // namespace

void PNLprint(PnlFrame& f, int x, int y, int font, uint32_t color, const char* text) {
  if (!f.slot) return;
  place(f, x, y);
  printHere(f, font, color, text, int(std::strlen(text)), PNL_PRINT, 0, 0);
}

void PNLprintOn(PnlFrame& f, int font, uint32_t color, const char* text) {
  if (f.slot) printHere(f, font, color, text, int(std::strlen(text)), PNL_PRINT, 0, 0);
}

void PNLnumber(PnlFrame& f, int x, int y, int font, uint32_t color, int32_t value, int width, const char* set) {
  if (!f.slot) return;
  place(f, x, y);
  numberHere(f, font, color, value, width, set);
}

void PNLnumberOn(PnlFrame& f, int font, uint32_t color, int32_t value, int width, const char* set) {
  if (f.slot) numberHere(f, font, color, value, width, set);
}

void PNLcel(PnlFrame& f, int x, int y, int surface, int cel) {
  if (!f.slot) return;
  PnlCall c{};
  c.kind = PNL_CEL, c.x = x, c.y = y, c.surface = surface, c.cel = cel;
  tell(c);
  MSQdrawCel(msqText.layer, f.cell, x, y, surface, cel);
}

void PNLtext(PnlFrame& f, int x, int y, int font, uint32_t color, uint32_t addr) {
  char text[256];
  if (!f.slot || !addr || !SPCtext(addr, text, sizeof text)) return;
  PNLprint(f, x, y, font, color, text);
}

void PNLrunText(PnlFrame& f, int x, int y, uint32_t text) {
  if (!f.slot || !text) return;
  // Not a message task: the runner must not delete it when the text ends at once.
  ActTask* t = ACTcreate(&msq::MSQrun, PNL_TEXT_LIST);
  if (!t) {
    plat::debugPrintf("PNLrunText : no task for the text at %08X\n", text);
    return;
  }
  int n = msq::MSQallocSlot(text, t);
  // Both are needed: without a slot the new task is deleted again and no text is drawn.
  if (n < 0) {
    ACTdelete(t);
    return;
  }
  t->msgSlot = n;
  MessageSlot& s = msq::msqSlots[n];
  s.font = 0;
  s.color = PNL_WHITE;
  s.leftX = s.cursorX = int16_t(f.slot->leftX + x);
  s.topY = s.cursorY = int16_t(f.slot->topY + y);
  msq::MSQrun(t);
  std::memset(&s, 0, sizeof s);
  ACTdelete(t);
}

uint32_t PNLword(uint32_t table, uint32_t offset) {
  // All four bytes must be readable; a null table or an unresolved address reads as 0, which
  // callers cannot tell from a stored 0.
  const uint8_t* p = table ? SPCpeek(table + offset, 4) : nullptr;
  return p ? LEget32(p) : 0;
}

uint32_t PNLtableText(int entry, int n) {
  return n >= 0 && n < 256 ? PNLword(appTables[entry], 4 * uint32_t(n)) : 0;
}

// The uint16_t casts stop sign extension: 0x5678 followed by 0x1234 gives 0x12345678, while a
// negative low half would otherwise fill the high half with ones.
int32_t PNLpair(const int16_t* v, int n) { return int32_t(uint32_t(uint16_t(v[n])) | uint32_t(uint16_t(v[n + 1])) << 16); }

void PNLelementBar(ActTask* task, int n, int k, int value, bool keep) {
  if (n < 0 || n >= WND_GAUGES || k < 0 || k > 7) return;
  WndGauge& g = wndGauges[n];
  // The present fill is saved before WNDcreateGauge takes over the record, so that keep can put it
  // back.
  int32_t cur[2] = {g.ch[0].cur, g.ch[1].cur};
  if (!WNDcreateGauge(n, task)) return;
  // Rows lie 20 apart: k = 3 gives y 228, and the bar covers 196 to 276 across and 228 to 240
  // down.
  int16_t y = int16_t(168 + 20 * k);
  const int16_t pts[4][2] = {{196, y}, {196, int16_t(y + 12)}, {276, y}, {276, int16_t(y + 12)}};
  std::memcpy(g.points, pts, sizeof pts);
  std::memset(g.offsets, 0, sizeof g.offsets);
  // The colours are blended without alpha; the bars are opaque.
  uint32_t c = pnlElementColor[k];
  auto opaque = [](uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFF); };
  g.empty[0] = opaque(WNDblendColor(c, 0.5f, 0, 0));
  g.empty[1] = opaque(WNDblendColor(c, 0.3f, 0, 0));
  g.empty[2] = opaque(c);
  g.empty[3] = g.empty[0];
  g.full[0] = g.full[2] = g.full[3] = opaque(c);
  g.full[1] = opaque(WNDblendColor(c, 1.25f, 0xFFFFFF, 0.5f));
  for (int i = 0; i < 2; i++) {
    g.ch[i].max = 255;
    // A value of 0 lands at 128, near the middle of the scale; -128 to 127 spans 0 to 255.
    g.ch[i].target = value + 128;
    g.ch[i].cur = keep ? cur[i] : 0;
    g.ch[i].mode = keep ? 1 : 3;
  }
  g.callback = 0;
  PnlCall call{};
  call.kind = PNL_BAR, call.value = n;
  tell(call);
}

std::string PNLdescribe(const PnlCall& c) {
  char buf[512];
  std::string text = c.text ? std::string(c.text, size_t(c.count)) : std::string();
  switch (c.kind) {
    case PNL_PRINT:
      std::snprintf(buf, sizeof buf, "print %d,%d %d %06X ", c.x, c.y, c.font, c.color);
      return buf + text;
    case PNL_NUMBER:
      std::snprintf(buf, sizeof buf, "number %d,%d %d %06X %d %d ", c.x, c.y, c.font, c.color, c.value, c.width);
      return buf + text;
    case PNL_CEL: std::snprintf(buf, sizeof buf, "cel %d,%d %d %d", c.x, c.y, c.surface, c.cel); return buf;
    case PNL_BAR: {
      // The bar's numbers are read from the live gauge record, so a call has to be described
      // before that record changes.
      const WndGauge& g = wndGauges[c.value];
      std::snprintf(buf, sizeof buf,
                    "bar %d %d,%d %d,%d %d,%d %d,%d empty %08X %08X %08X %08X full %08X %08X %08X %08X target %d %d",
                    c.value, g.points[0][0], g.points[0][1], g.points[1][0], g.points[1][1], g.points[2][0],
                    g.points[2][1], g.points[3][0], g.points[3][1], g.empty[0], g.empty[1], g.empty[2], g.empty[3],
                    g.full[0], g.full[1], g.full[2], g.full[3], g.ch[0].target, g.ch[1].target);
      return buf;
    }
    case PNL_CELL: std::snprintf(buf, sizeof buf, "cell %d", c.value); return buf;
  }
  return "";
}

}  // namespace kyr::tac
