/*
 * Interprets marked-up text and draws it into the cells of a text surface. MSQexec is the loop of
 * one step: it finds the next byte, picks a handler from kCodeTable and repeats until a handler
 * sets msqStop, the actor changes or the step's budget runs out. Handlers keep their state in the
 * actor's message words and advance the text pointer themselves. The stop, instant and key delay
 * globals are shared by the runners, and MSQexec clears the first two at its start. MSQinit and
 * MSQsetFont must have filled the tables before text is drawn. Window, frame and arrow actors are
 * made here too.
 */
#include "fernel2/gfx/msq.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/text.h"

const int32_t msqGameCells[MSQ_CELLS * 4] = {
    0,   0,   448, 112,  // 0 the lower window
    448, 0,   144, 96,   //
    0,   112, 320, 144,  //
    320, 112, 114, 80,   //
    464, 112, 144, 136,  // 4 the second window
    320, 192, 144, 64,   //
    0,   256, 384, 176,  //
};

const uint32_t msqGameColors[MSQ_COLORS] = {0xFFDCA0, 0xFFFFFF, 0xA0FFA0, 0xFFFFA0, 0xA0FFFF, 0xFFC8F0, 0xB41414,
                                            0xB9B9FF, 0xF0A0FF, 0xFFA0A0, 0xB46E14, 0xB464A0, 0x1414B4, 0x148C14};

namespace {
const char kGothic[] = "ＭＳ ゴシック";
}  // namespace

const MsqFont msqGameFonts[MSQ_FONTS] = {
    {26, 12, 0, 0, 800, 1, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
    {16, 8, 0, 0, 400, 1, 0, 0, 128, 7, 32, 2, 20, kGothic, 0, 0},
    {20, 11, 0, 0, 500, 1, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
    {24, 11, 0, 0, 600, 1, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
    {16, 8, 0, 0, 800, 0, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
    {12, 12, 0, 0, 700, 0, 0, 0, 128, 0, 0, 0, 1, nullptr, 0, 0},
    {18, 12, 0, 0, 800, 1, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
    {22, 10, 0, 0, 800, 1, 0, 0, 128, 7, 32, 2, 52, kGothic, 0, 0},
};

uint32_t msqStop;
uint32_t msqInstant;
uint32_t msqKeySpeedUp = 1;
uint32_t msqKeyDelay;

namespace {

constexpr uint32_t kKeys = 0x300;  // confirm and cancel
constexpr uint32_t kConfirm = 0x100;
// Once a key has hurried or ended something, msqKeyDelay starts from this count and holds off
// further key effects. The print and wait codes count it down, and printing clears it when both
// keys are up.
constexpr uint32_t kKeyDelay = 15;
constexpr int kWindowList = 5;
constexpr uint32_t kWindowAttr = 0x4010002;
constexpr int kFrameSurface = 49;
// A text that jumps in a circle without waiting would keep its step going for ever;
// one that keeps running script code (each run up to a whole script turn) too.
constexpr int kStepBudget = 1 << 16;
constexpr int kScriptRunsPerStep = 64;
int msqScriptRuns;

int32_t msqCells[MSQ_CELLS * 4 + 4];  // with the end record of a rectangle list
uint32_t msqColors[MSQ_COLORS];
int32_t msqWidth, msqHeight;
plat::FontRef msqFonts[MSQ_FONTS];
MsqFont msqRecords[MSQ_FONTS];
MsqFont msqStartRecords[MSQ_FONTS];

struct Fallback {
  const char* face;
  const char* by;
};
const Fallback kFallbacks[] = {
    {"ＭＳ 明朝", "ＭＳ ゴシック"},
    {"ＦＡ ぽぽる", "ＤＦまるもじ体"},
    {"ＤＦまるもじ体", "ＭＳ ゴシック"},
};

const char* fallbackOf(const char* face) {
  for (const auto& f : kFallbacks)
    if (plat::equalNoCase(f.face, face)) return f.by;
  return nullptr;
}

bool installed(const char* face) {
  for (const auto& f : plat::fontFaces())
    if (plat::equalNoCase(f, face)) return true;
  return false;
}

// ---- the text ------------------------------------------------------------------------
// The text lives in its slot's file: bytes outside it read as 0 and a text pointer
// outside it has no more text.
bool textFile(const ActRecord* a, uint32_t* begin, uint32_t* end) {
  uint32_t slot = a->msg[MSQ_SLOT];
  if (slot >= uint32_t(GSQ_SLOTS) || !gsqSlots[slot].data) return false;
  *begin = gsqSlots[slot].data;
  *end = gsqSlots[slot].data + gsqSlots[slot].size;
  return true;
}

uint8_t textByte(const ActRecord* a, uint32_t addr) {
  uint32_t begin, end;
  if (!textFile(a, &begin, &end) || addr < begin || addr >= end) return 0;
  const uint8_t* p = SPCpeek(addr, 1);
  return p ? *p : 0;
}

uint32_t arg16(const ActRecord* a, uint32_t at) {
  uint32_t t = a->msg[MSQ_TEXT];
  return uint32_t(textByte(a, t + at) | textByte(a, t + at + 1) << 8);
}

void moveOn(ActRecord* a, uint32_t size) { a->msg[MSQ_TEXT] += size; }

// A code the runner cannot carry out: a diagnostic, the code stepped over, the step ends.
void refuse(ActRecord* a, const char* what) {
  plat::debugPrintf("MSQexec : %s at %08X\n", what, a->msg[MSQ_TEXT]);
  moveOn(a, 4);
  msqStop = 1;
}

// A code whose argument is out of its table: a diagnostic, and the text goes on.
void ignore(ActRecord* a, const char* what, uint32_t value) {
  plat::debugPrintf("MSQexec : %s %u at %08X\n", what, value, a->msg[MSQ_TEXT]);
  moveOn(a, 4);
}

// Draws the bytes at the cursor in the actor's font and colour; the cursor advances.
void drawAtCursor(ActRecord* a, const char* bytes, size_t n) {
  int32_t x = int32_t(a->msg[MSQ_CURX]);
  UTLdrawTextRun(MSQ_TEXT_SURFACE, x, int32_t(a->msg[MSQ_CURY]), int(a->msg[MSQ_FONT]), a->msg[MSQ_COLOR], bytes, n,
                 &x);
  a->msg[MSQ_CURX] = uint32_t(x);
}

// The end of the text: a message actor goes, any other returns to its script.
void endText(ActRecord* a, uint32_t size) {
  msqStop = 1;
  if (a->flags & MSQ_ACTOR) {
    ACTdelete(a);
    return;
  }
  a->exec = SPCfuncId(GSQexec);
  moveOn(a, size);
}

// ---- code 64: printing ------------------------------------------------------------------
void cPrint(ActRecord* a) {
  // Prints one character or a whole run up to the next at sign or zero. A delay makes it slow and
  // ends the step at each call; a hurrying key, msqInstant or a delay of 0 prints the run and lets
  // the step go on. With a delay of 3 a character is drawn, the next three steps only count 3 down
  // to 0, and the following character comes on the fourth.
  if (msqKeyDelay) msqKeyDelay--;
  if (!(scrPadHeld & kKeys)) msqKeyDelay = 0;
  bool hurry = (scrPadHeld & kConfirm) && msqKeyDelay == 0 && msqKeySpeedUp == 1;
  bool slow = false;
  if (hurry) {
    a->msg[MSQ_COUNT] = 0;
  } else if (a->msg[MSQ_DELAY] != 0 && msqInstant != 1) {
    slow = true;
    msqStop = 1;
  } else {
    a->msg[MSQ_COUNT] = 0;
  }
  if (a->msg[MSQ_COUNT] != 0) {
    a->msg[MSQ_COUNT]--;
    return;
  }
  uint32_t p = a->msg[MSQ_TEXT];
  if (textByte(a, p) == '@') p++;  // "@@": the second at sign is the character
  std::string out;
  // The first pass skips the stop tests, so the second of two at signs is drawn and the text moves
  // forward. Slow printing ends after that one pass.
  for (bool first = true; first || (!slow && textByte(a, p) != '@' && textByte(a, p) != 0); first = false) {
    uint8_t c = textByte(a, p);
    if (c == 0) break;  // the end of the file
    if (plat::isLeadByte(c)) {
      uint8_t t = textByte(a, p + 1);
      if (t == 0) {  // a lead byte without its trail ends the run and is not drawn
        p++;
        break;
      }
      out += char(c);
      out += char(t);
      p += 2;
    } else {
      out += char(c);
      p++;
    }
  }
  // A hurried run starts the key delay, so a confirm key kept down does not at once hurry the next
  // run as well.
  if (!slow && (hurry || msqInstant == 1)) msqKeyDelay = kKeyDelay;
  drawAtCursor(a, out.data(), out.size());
  a->msg[MSQ_TEXT] = p;
  a->msg[MSQ_COUNT] = a->msg[MSQ_DELAY];
}

}  // namespace

void MSQprintText(ActRecord* a, const char* text, size_t size) {
  // As the print code reads a text in a slot, a run at a time: an at sign makes the
  // byte after it a character, a lead byte without its trail ends the text.
  std::string out;
  // "a@@b" gives "a@b" and "a@b" gives "ab": the byte after an at sign is taken as it is and no
  // control code runs. The actor's text pointer and delay words stay untouched.
  for (size_t p = 0; p < size && text[p];) {
    if (text[p] == '@' && ++p >= size) break;
    uint8_t c = uint8_t(text[p]);
    if (c == 0) break;
    if (plat::isLeadByte(c)) {
      if (p + 1 >= size || text[p + 1] == 0) break;
      out.append(text + p, 2);
      p += 2;
    } else {
      out += char(c);
      p++;
    }
  }
  drawAtCursor(a, out.data(), out.size());
}

namespace {

// ---- the control codes ------------------------------------------------------------------
void cEnd(ActRecord* a) { endText(a, 4); }

void cFont(ActRecord* a) {
  uint32_t n = arg16(a, 2);
  if (n >= uint32_t(MSQ_FONTS)) return ignore(a, "no font slot", n);
  a->msg[MSQ_FONT] = n;
  moveOn(a, 4);
}

void cDelay(ActRecord* a) {
  a->msg[MSQ_DELAY] = arg16(a, 2);
  // Zeroing the countdown lets the next character appear at once instead of waiting out the old
  // delay.
  a->msg[MSQ_COUNT] = 0;
  moveOn(a, 4);
}

void cWait(ActRecord* a) {
  // Bit 15 lets a held confirm or cancel key cut the wait short; the low 15 bits are its length.
  // The delay word is the counter: starting from 0 with a length of 3, the first step stores 3,
  // the next two bring it to 1, and the fourth reaches 0 and runs on into the following code. The
  // word is then 0, so later printing is undelayed until a delay code sets it again.
  uint32_t u = arg16(a, 2);
  if ((u & 0x8000) && (scrPadHeld & kKeys) && msqKeyDelay == 0) {
    msqKeyDelay = kKeyDelay;
    moveOn(a, 4);
    return;
  }
  uint32_t& count = a->msg[MSQ_DELAY];
  if (count == 0) {
    count = u & 0x7FFF;
    msqStop = 1;
    // A wait of no frames ends with this step rather than starting again for ever.
    if (count == 0) moveOn(a, 4);
    return;
  }
  if (--count == 0) {
    moveOn(a, 4);
    return;
  }
  msqStop = 1;
  if (msqKeyDelay) msqKeyDelay--;
}

void cWaitKey(ActRecord* a) {
  if ((scrPadPressed & kKeys) && msqKeyDelay == 0) {
    msqKeyDelay = kKeyDelay;
    moveOn(a, 4);
    return;
  }
  msqStop = 1;
  if (msqKeyDelay) msqKeyDelay--;
}

// The height is the one measured for the font, not the one asked for. A slot out of range or
// released fonts give 0, and a new line then stays on the same row.
int32_t fontHeight(const ActRecord* a) {
  uint32_t f = a->msg[MSQ_FONT];
  return f < uint32_t(MSQ_FONTS) ? msqRecords[f].height : 0;
}

void cNewLine(ActRecord* a) {
  a->msg[MSQ_CURX] = a->msg[MSQ_MARGINX];
  a->msg[MSQ_CURY] += uint32_t(fontHeight(a));
  moveOn(a, 4);
}

void cClear(ActRecord* a) {
  MSQclearWindow(a);
  moveOn(a, 4);
}

void cLocate(ActRecord* a) {
  // Positions count from the margin, not the cell's corner: with a margin of 320 and an argument
  // of 16 the cursor goes to 336.
  a->msg[MSQ_CURX] = a->msg[MSQ_MARGINX] + arg16(a, 2);
  a->msg[MSQ_CURY] = a->msg[MSQ_MARGINY] + arg16(a, 4);
  moveOn(a, 8);
}

void cMoveWindow(ActRecord* a) {
  // Screen positions are 16.16 fixed point, so the argument lands in the whole part; 0xFFFF comes
  // out as -1.
  a->scrX = int32_t(arg16(a, 2) << 16);
  a->scrY = int32_t(arg16(a, 4) << 16);
  moveOn(a, 8);
}

void cColor(ActRecord* a) {
  uint32_t n = arg16(a, 2);
  if (n >= uint32_t(MSQ_COLORS)) return ignore(a, "no text colour", n);
  a->msg[MSQ_COLOR] = msqColors[n];
  moveOn(a, 4);
}

void cColorRgb(ActRecord* a) {
  uint32_t t = a->msg[MSQ_TEXT];
  a->msg[MSQ_COLOR] = uint32_t(textByte(a, t + 5) | textByte(a, t + 6) << 8 | textByte(a, t + 7) << 16);
  moveOn(a, 8);
}

void cOpen(ActRecord* a) {
  uint32_t n = arg16(a, 2);
  if (n >= uint32_t(MSQ_CELLS)) return ignore(a, "no window cell", n);
  a->flags |= ACT_DRAWN;
  // The character holds the surface in its upper half and the cell in its lower, which
  // MSQclearWindow reads back to know what to wipe. With the game's table, cell 4 puts margin,
  // origin and cursor at 464, 112.
  a->chr = ChrNo(MSQ_TEXT_SURFACE << 16) | n;
  a->msg[MSQ_MARGINX] = a->msg[MSQ_ORIGINX] = a->msg[MSQ_CURX] = uint32_t(msqCells[n * 4]);
  a->msg[MSQ_MARGINY] = a->msg[MSQ_ORIGINY] = a->msg[MSQ_CURY] = uint32_t(msqCells[n * 4 + 1]);
  moveOn(a, 4);
}

void cMargin(ActRecord* a) {
  a->msg[MSQ_MARGINX] += arg16(a, 2);
  a->msg[MSQ_MARGINY] += arg16(a, 4);
  moveOn(a, 8);
}

void cMarginOrigin(ActRecord* a) {
  a->msg[MSQ_MARGINX] = a->msg[MSQ_ORIGINX];
  a->msg[MSQ_MARGINY] = a->msg[MSQ_ORIGINY];
  moveOn(a, 4);
}

void cNumber(ActRecord* a) {
  // Byte 3 of the code is the field width, and the number is set against its right edge. In a
  // field of 3, 7 becomes two spaces and a 7, while 12345 loses its front digits and shows 345.
  size_t field = textByte(a, a->msg[MSQ_TEXT] + 3);
  std::string digits = std::to_string(a->result);
  if (digits.size() > field) digits.erase(0, digits.size() - field);
  std::string text = std::string(field - digits.size(), ' ') + digits;
  drawAtCursor(a, text.data(), text.size());
  moveOn(a, 4);
}

void cNothing(ActRecord* a) { moveOn(a, 4); }

void cScript(ActRecord* a) {
  // Runs script code from inside the text on the same actor. The pc is lent to GSQexec and put
  // back afterwards, and the text pointer is set from the value saved before the run, so a change
  // the script makes to it does not last.
  uint32_t target = GSQgetLabel(int(a->msg[MSQ_SLOT]), arg16(a, 2));
  if (!target) return refuse(a, "no script label");
  if (++msqScriptRuns > kScriptRunsPerStep) {
    // The code runs again at the next step.
    plat::debugPrintf("MSQexec : step ended after %d script runs at %08X\n", kScriptRunsPerStep, a->msg[MSQ_TEXT]);
    msqStop = 1;
    return;
  }
  uint32_t text = a->msg[MSQ_TEXT], pc = a->pc, exec = a->exec, serial = ACTserial(a);
  a->pc = target;
  GSQexec(a);
  // The script may have ended the actor or given it another behaviour: then this step
  // has nothing more to run.
  if (ACTserial(a) != serial || a->exec != exec) {
    msqStop = 1;
    return;
  }
  a->pc = pc;
  a->msg[MSQ_TEXT] = text + 4;
}

void jumpTo(ActRecord* a, uint32_t label) {
  uint32_t at = GSQgetLabel(int(a->msg[MSQ_SLOT]), label);
  if (!at) return refuse(a, "no text label");
  a->msg[MSQ_TEXT] = at;
}

// Label T[result] of the u16 table T at label u16, read inside the text's file; false
// (after refusing the code) when the entry is not there.
bool tableLabel(ActRecord* a, uint32_t* label) {
  int slot = int(a->msg[MSQ_SLOT]);
  uint32_t table = GSQgetLabel(slot, arg16(a, 2));
  // The sum is made in 64 bits so that it cannot wrap. With the table at 0x20000100 and a result
  // of -1, 32 bits would give 0x200000FE, an address before the table; here the sum passes the
  // limit and is refused.
  uint64_t at = uint64_t(table) + 2 * uint64_t(uint32_t(a->result));
  uint16_t v;
  if (!table || at > 0xFFFFFFFFu || !GSQslotRead16(slot, uint32_t(at), &v)) {
    refuse(a, "no table entry");
    return false;
  }
  *label = v;
  return true;
}

void cJump(ActRecord* a) { jumpTo(a, arg16(a, 2)); }

void cJumpTable(ActRecord* a) {
  uint32_t l;
  if (tableLabel(a, &l)) jumpTo(a, l);
}

void cJumpIf(ActRecord* a) {
  if (a->result != 0) jumpTo(a, arg16(a, 2));
  else moveOn(a, 4);
}

void callTo(ActRecord* a, uint32_t label) {
  int32_t d = a->callDepth;
  if (d < 0 || d >= 8) return refuse(a, "text calls too deep");
  // The label is checked before anything is stored, so a refused call leaves the stack as it was.
  // The slot is saved beside the return address, because that address belongs to the file of that
  // slot.
  if (!GSQgetLabel(int(a->msg[MSQ_SLOT]), label)) return refuse(a, "no text label");
  a->slotStack[d] = int32_t(a->msg[MSQ_SLOT]);
  a->returnStack[d] = a->msg[MSQ_TEXT] + 4;
  a->callDepth = d + 1;
  jumpTo(a, label);
}

void cCall(ActRecord* a) { callTo(a, arg16(a, 2)); }

void cCallTable(ActRecord* a) {
  uint32_t l;
  if (tableLabel(a, &l)) callTo(a, l);
}

void cReturn(ActRecord* a) {
  int32_t d = a->callDepth;
  if (d <= 0 || d > 8) return refuse(a, "text return without a call");
  a->callDepth = --d;
  a->msg[MSQ_SLOT] = uint32_t(a->slotStack[d]);
  a->msg[MSQ_TEXT] = a->returnStack[d];
}

// Codes 23 and 24 name their words as the operand kinds do: game variable, flag, a
// word of the actor, a word of the linked actor.
const uint32_t kWordKinds[4] = {24, 25, 18, 22};

void cGet(ActRecord* a) {
  uint32_t how = textByte(a, a->msg[MSQ_TEXT] + 2), n = arg16(a, 4);
  if (how < 4) a->result = GSQgetOperand(a, kWordKinds[how], int32_t(n));
  else if (how == 4) a->result = int32_t(n);
  moveOn(a, 8);
}

void cSet(ActRecord* a) {
  uint32_t how = textByte(a, a->msg[MSQ_TEXT] + 2), n = arg16(a, 4);
  if (how < 4) GSQsetOperand(a, kWordKinds[how], int32_t(n), a->result);
  moveOn(a, 8);
}

using Code = void (*)(ActRecord*);
constexpr int kCodes = 81;

struct CodeTable {
  Code at[kCodes];
  constexpr CodeTable() : at{} {
    // Entries without a handler of their own, 25 to 63 and 65 to 80, step over 4 bytes instead of
    // calling null. Entry 64 is the byte value of the at sign, so plain text and a doubled at sign
    // both reach cPrint.
    for (auto& c : at) c = cNothing;
    const Code first[] = {cEnd,    cFont,   cDelay, cWait,      cWaitKey,  cNewLine, cClear,     cLocate, cMoveWindow,
                          cColor,  cColorRgb, cOpen, cMargin,   cMarginOrigin, cNumber, cNothing, cScript, cJump,
                          cJumpTable, cJumpIf, cCall, cCallTable, cReturn, cGet,      cSet};
    for (int i = 0; i < 25; i++) at[i] = first[i];
    at[64] = cPrint;
  }
};
constexpr CodeTable kCodeTable;

// ---- window actors ------------------------------------------------------------------------
void frameExec(ActRecord*) {}

ActRecord* windowActor(void (*exec)(ActRecord*), ChrNo chr, int32_t x, int32_t y, int32_t depth) {
  ActRecord* a = ACTcreate(exec, kWindowList);
  if (!a) {
    plat::debugPrintf("MSQcreateWindow : no free actor\n");
    return nullptr;
  }
  a->flags |= ACT_DRAWN;
  a->attr = kWindowAttr;
  a->draw = 0;
  a->scaleX = a->scaleY = 0x10000;
  a->chr = chr;
  a->scrX = x * 65536;
  a->scrY = y * 65536;
  a->depth = depth;
  return a;
}

// Makes a window and its frame as two actors, the frame's depth value one less than the window's,
// and links the frame through the parent word. When no record is free for the window, no frame is
// made.
ActRecord* window(ChrNo chr, int32_t x, int32_t y, uint32_t w680, ChrNo frameChr, int32_t fx, int32_t fy) {
  ActRecord* w = windowActor(MSQwindowExec, chr, x, y, 0x7FFF0001);
  if (!w) return nullptr;
  *ACTword(w, 100) = 2;
  *ACTword(w, 132) = 1;
  *ACTword(w, 170) = w680;
  ActRecord* f = windowActor(frameExec, frameChr, fx, fy, 0x7FFF0000);
  w->parent = ACTaddr(f);
  return w;
}

const uint32_t kArrowAnim[] = {kFrameSurface << 16 | 40, 8, kFrameSurface << 16 | 41, 8,
                               kFrameSurface << 16 | 42, 8, kFrameSurface << 16 | 43, 8,
                               0xFFFF, 0};
constexpr int kArrowOwnerSerial = 0;  // kindWords: the owner's serial when it was given

void arrowExec(ActRecord* a) {
  auto* owner = static_cast<ActRecord*>(ACTrecord(a->parent));
  // The serial is compared as well as the live state, because the owner's record may by now belong
  // to another actor.
  bool gone = !owner || !ACTisLive(owner) || ACTserial(owner) != a->kindWords[kArrowOwnerSerial];
  if (gone || (padPressed & kKeys)) {
    ACTdelete(a);
    return;
  }
  ACTanimateChr(a, kArrowAnim, sizeof kArrowAnim / sizeof kArrowAnim[0]);
  a->scrX = int32_t(uint32_t(owner->scrX) + (416u << 16));
  a->scrY = int32_t(uint32_t(owner->scrY) + (80u << 16));
}

}  // namespace

int MSQinit(int width, int height, const int32_t* cells, const uint32_t* colors) {
  if (!DGLcreateSurface(MSQ_TEXT_SURFACE, width, height, DGL_SYSTEM | DGL_8BIT, 0)) {
    plat::debugPrintf("MSQinit : DDawSurface create Failed.\n");
    return 0;
  }
  // Clearing the whole array first leaves the last four words 0 as the list's end. The surface is
  // given this copy, so the caller's tables need not outlive the call.
  std::memset(msqCells, 0, sizeof msqCells);
  std::memcpy(msqCells, cells, sizeof(int32_t) * MSQ_CELLS * 4);
  std::memcpy(msqColors, colors, sizeof msqColors);
  msqWidth = width;
  msqHeight = height;
  DglSurfaceInfo info{};
  info.kind = DGLINFO_OWNED;
  info.sourceList = msqCells;
  DGLsetSurfaceInfo(MSQ_TEXT_SURFACE, &info);
  DGLbuildChrTable(MSQ_TEXT_SURFACE);
  msqKeySpeedUp = 1;
  msqInstant = 0;
  return 1;
}

int MSQinitGame() {
  if (!MSQinit(640, 480, msqGameCells, msqGameColors)) return 0;
  for (int i = 0; i < MSQ_FONTS; i++) {
    // MSQsetFont writes into the record it is given, so it gets copies of the constant table.
    msqStartRecords[i] = msqGameFonts[i];
    MSQsetFont(&msqStartRecords[i], i);
  }
  return 1;
}

void MSQsetFont(MsqFont* r, int slot) {
  if (!r || slot < 0 || slot >= MSQ_FONTS) {
    plat::debugPrintf("MSQsetFont : no font slot %d\n", slot);
    return;
  }
  // Each missing face gives way to its fallback until one is installed or the face is null. Every
  // change drops bits 4 to 6 of the pitch and family, so 52 becomes 4.
  while (r->face && !installed(r->face)) {
    r->face = fallbackOf(r->face);
    r->pitchAndFamily &= 0x8F;
  }
  r->nominalHeight = r->height;
  r->nominalWidth = r->width;
  r->width = 1024;
  if (2 * r->nominalWidth >= 1024) return;
  // The widest character must come to at most twice the width asked for; from trial
  // width 1 there is nothing narrower to try.
  for (int32_t trial = r->nominalWidth + 6; trial >= 1 && r->width > 2 * r->nominalWidth; trial--) {
    // For a nominal width of 12 the trials run from 18 down and stop at the first font whose
    // widest character is 24 or less. If none is, the font of trial width 1 stays. The height is
    // fed back too: each further trial asks for the height just measured.
    msqFonts[slot] = nullptr;
    plat::FontDesc d;
    d.height = r->height;
    d.width = trial;
    d.weight = r->weight;
    d.italic = r->italic != 0;
    d.charset = uint8_t(r->charSet);
    d.pitchAndFamily = uint8_t(r->pitchAndFamily);
    d.face = r->face ? r->face : "";
    msqFonts[slot] = plat::createFont(d);
    if (!msqFonts[slot]) {
      plat::debugPrintf("MSQsetFont : no font for slot %d\n", slot);
      break;
    }
    plat::TextMetrics m = plat::fontMetrics(*msqFonts[slot]);
    r->height = m.height;
    r->width = m.maxCharWidth;
    msqRecords[slot] = *r;
  }
}

plat::FontRef MSQfont(int slot) { return slot >= 0 && slot < MSQ_FONTS ? msqFonts[slot] : nullptr; }
const MsqFont* MSQfontRecord(int slot) { return slot >= 0 && slot < MSQ_FONTS ? &msqRecords[slot] : nullptr; }

void MSQreleaseFonts() {
  for (auto& f : msqFonts) f = nullptr;
  std::memset(msqRecords, 0, sizeof msqRecords);
}

void MSQclearCell(int cell) {
  if (cell < 0 || cell >= MSQ_CELLS) {
    plat::debugPrintf("MSQclearCell : no window cell %d\n", cell);
    return;
  }
  DglRect r{msqCells[cell * 4], msqCells[cell * 4 + 1], msqCells[cell * 4 + 2], msqCells[cell * 4 + 3]};
  UTLfill(MSQ_TEXT_SURFACE, &r, 0);
}

void MSQcellOrigin(int cell, int32_t* x, int32_t* y) {
  bool in = cell >= 0 && cell < MSQ_CELLS;
  *x = in ? msqCells[cell * 4] : 0;
  *y = in ? msqCells[cell * 4 + 1] : 0;
}

void MSQclearWindow(ActRecord* a) {
  MSQclearCell(int(a->chr & 0xFFFF));
  a->msg[MSQ_CURX] = a->msg[MSQ_MARGINX];
  a->msg[MSQ_CURY] = a->msg[MSQ_MARGINY];
}

ActRecord* MSQcreate(int list, int slot, uint32_t label) {
  ActRecord* a = ACTcreate(MSQexec, list);
  if (!a) {
    plat::debugPrintf("MSQcreate : no free actor\n");
    return nullptr;
  }
  // The flags are assigned, not added to; the open code adds ACT_DRAWN later. If the label is
  // missing the text pointer is 0, and the first MSQexec finds it outside the file and deletes the
  // actor.
  a->flags = MSQ_ACTOR;
  a->chr = 0;
  a->depth = 0;
  a->msg[MSQ_TEXT] = GSQgetLabel(slot, label);
  a->msg[MSQ_SLOT] = uint32_t(slot);
  return a;
}

void MSQexec(ActRecord* a) {
  msqStop = 0;
  msqInstant = 0;
  msqScriptRuns = 0;
  // Taken before any handler runs, these show afterwards whether the record still belongs to this
  // runner. A handler may delete the actor or hand it back to GSQexec, and the loop must not go on
  // with its text then.
  uint32_t serial = ACTserial(a), exec = a->exec;
  for (int pieces = 0; !msqStop; pieces++) {
    if (pieces == kStepBudget) {
      plat::debugPrintf("MSQexec : step ended after %d pieces at %08X\n", pieces, a->msg[MSQ_TEXT]);
      break;
    }
    uint32_t begin, end;
    bool have = textFile(a, &begin, &end);
    // p refers to the actor's own word, so skipping zero bytes between pieces moves the stored
    // text pointer as well.
    uint32_t& p = a->msg[MSQ_TEXT];
    while (have && p >= begin && p < end && textByte(a, p) == 0) p++;
    if (!have || p < begin || p >= end) {
      plat::debugPrintf("MSQexec : no text at %08X\n", p);
      endText(a, 0);
      return;
    }
    uint32_t code = textByte(a, p) == '@' ? textByte(a, p + 1) : 64;
    if (code >= uint32_t(kCodes)) ignore(a, "no control code", code);
    else kCodeTable.at[code](a);
    if (ACTserial(a) != serial || a->exec != exec) return;
  }
}

ActRecord* MSQcreateWindow() {
  ActRecord* w = window(0, 96, 316, 4, kFrameSurface << 16 | 0, 80, 300);
  if (w) {
    w->drawRect[2] = 480;
    w->drawRect[3] = 160;
  }
  return w;
}

ActRecord* MSQcreateSubWindow() { return window(4, 416, 144, 5, kFrameSurface << 16 | 2, 400, 128); }

void MSQwindowExec(ActRecord* a) {
  auto* wait = reinterpret_cast<int32_t*>(ACTword(a, 100));
  // The word starts at 2 in window() and falls to 0 over the first two steps. The count comes
  // before the script, which therefore sees the lowered value.
  if (*wait > 0) (*wait)--;
  if (a->pc) GSQexec(a);
}

ActRecord* MSQcreateArrow(ActRecord* owner) {
  ActRecord* a = windowActor(arrowExec, kFrameSurface << 16 | 40, 0, 0, 0x7FFF0002);
  if (!a) return nullptr;
  a->parent = ACTaddr(owner);
  a->kindWords[kArrowOwnerSerial] = owner ? ACTserial(owner) : 0;
  if (owner) {
    a->scrX = int32_t(uint32_t(owner->scrX) + (416u << 16));
    a->scrY = int32_t(uint32_t(owner->scrY) + (80u << 16));
  }
  return a;
}
