/*
 * Turns the input library's pad word into held and newly pressed words, and searches a ring of 128
 * direction codes backwards for the player's command sequences. PADupdate finds the edges by
 * comparing with the word of its previous call, so calling it twice in a pass loses them.
 * PADrecord fills the ring separately, one entry a call, and the limits in PlayerCommands count
 * those entries as frames. PADmatchCommand only reads the ring, so a match stays there until newer
 * entries or PADclearHistory remove it.
 */
#include "fernel2/gfx/pad.h"

#include "engine/inp.h"

uint16_t padHeld = 0;
uint16_t padPrev = 0;
uint16_t padPressed = 0;
uint32_t padHistory[128];
uint32_t padHistoryPos = 0;

namespace {
uint32_t* scriptPressed = nullptr;
uint32_t* scriptHeld = nullptr;

#define PAD_CMD(...) {__VA_ARGS__, PAD_CMD_END, 0}
#define PAD_SET(c1, c2, c3, c4) {c1, c2, c3, c4, {PAD_SET_END}}
}  // namespace

// The order within a set matters because the first match wins: up, down, up also fits the plain
// up, up command, with the down frames taken as a gap, so the longer command stands first.
const PadCommandSet PlayerCommands[4] = {
    PAD_SET(PAD_CMD(1, 15, 5, 10, 1, 20), PAD_CMD(1, 15, 1, 20), PAD_CMD(1, 15, 3, 20), PAD_CMD(1, 15, 7, 20)),
    PAD_SET(PAD_CMD(3, 15, 7, 10, 3, 20), PAD_CMD(3, 15, 3, 20), PAD_CMD(3, 15, 5, 20), PAD_CMD(3, 15, 1, 20)),
    PAD_SET(PAD_CMD(5, 15, 1, 10, 5, 20), PAD_CMD(5, 15, 5, 20), PAD_CMD(5, 15, 7, 10), PAD_CMD(5, 15, 3, 10)),
    PAD_SET(PAD_CMD(7, 15, 3, 10, 7, 20), PAD_CMD(7, 15, 7, 20), PAD_CMD(7, 15, 1, 20), PAD_CMD(7, 15, 5, 20)),
};

void PADsetScriptWords(uint32_t* pressed, uint32_t* held) {
  scriptPressed = pressed;
  scriptHeld = held;
}

uint16_t PADupdate() {
  uint16_t now = INPgetPad(0);
  // This needs the previous word, so padPrev is overwritten after it.
  padPressed = now & ~padPrev;
  padHeld = padPrev = now;
  if (scriptPressed) *scriptPressed = padPressed;
  if (scriptHeld) *scriptHeld = padHeld;
  return padHeld;
}

uint32_t PADdirection(uint32_t pad) {
  // Reorders the bits to up 1, right 2, down 4, left 8: pad 6 (up and right) becomes 3. Opposite
  // directions held together reach the default.
  uint32_t index = ((pad >> 2) & 1) | ((pad >> 1) & 1) << 1 | ((pad >> 3) & 1) << 2 | (pad & 1) << 3;
  switch (index) {
    case 1: return PAD_UP;
    case 3: return PAD_UPRIGHT;
    case 2: return PAD_RIGHT;
    case 6: return PAD_DOWNRIGHT;
    case 4: return PAD_DOWN;
    case 12: return PAD_DOWNLEFT;
    case 8: return PAD_LEFT;
    case 9: return PAD_UPLEFT;
    default: return PAD_NONE;
  }
}

void PADrecord(uint32_t pad) {
  padHistory[padHistoryPos & 127] = PADdirection(pad);
  padHistoryPos = (padHistoryPos + 1) & 127;
}

void PADclearHistory() {
  for (uint32_t& e : padHistory) e = 0;
  padHistoryPos = 0;
}

namespace {
// Walks the history from the newest entry back; false once 128 entries were read.
struct Walk {
  // padHistoryPos is the slot to be written next, so the newest entry lies one behind it; the mask
  // turns -1 into 127.
  uint32_t pos = (padHistoryPos - 1) & 127;
  int read = 0;
  uint32_t code() const { return padHistory[pos]; }
  bool next() {
    pos = (pos - 1) & 127;
    return ++read < 128;
  }
};

enum class Match { Yes, No, NoRecentInput };

Match matchOne(const uint32_t* cmd) {
  Walk w;
  // Up to 14 neutral entries since the last input are passed over; the fifteenth ends the search.
  for (int skipped = 0; w.code() == PAD_NONE;) {
    if (++skipped == 15) return Match::NoRecentInput;
    if (!w.next()) return Match::No;
  }
  // Counted over the whole command and not reset between pairs: 16 non-matching entries are
  // allowed in total.
  int gaps = 0;
  for (int pair = 0; pair < 31;) {
    uint32_t d = cmd[2 * pair], limit = cmd[2 * pair + 1];
    if (w.code() == d) {
      // Counts the entries after the run's first, so with limit 15 a run of 15 gives 14 and
      // passes, and one of 16 fails. The run must also end inside the ring.
      uint32_t further = 0;
      for (;;) {
        if (!w.next()) return Match::No;
        if (w.code() != d) break;
        further++;
      }
      if (further >= limit) return Match::No;  // held longer than limit frames
      pair++;
      if (cmd[2 * pair] == PAD_CMD_END) return Match::Yes;
    } else {
      if (++gaps > 16) return Match::No;
      if (!w.next()) return Match::No;
    }
  }
  return Match::No;
}
}  // namespace

int PADmatchCommand(int set) {
  if (set < 0 || set > 3) return 0;
  for (int c = 0; c < 8; c++) {
    const uint32_t* cmd = PlayerCommands[set][c];
    if (cmd[0] == PAD_SET_END) break;
    Match m = matchOne(cmd);
    // This result does not depend on the command, so the rest of the set need not be tried.
    if (m == Match::NoRecentInput) return 0;
    if (m == Match::Yes) return c + 1;
  }
  return 0;
}
