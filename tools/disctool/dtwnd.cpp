/*
 * Runs a semicolon-separated list of window operations from the command line against the window
 * manager and prints a line for each query. dtWnd first resets windows, state values and lists,
 * then splits the text into operations and their words and hands these to runOp one at a time. The
 * operations share the manager's global tables, so a later one sees what earlier ones left. The
 * first operation that fails ends the run with its reason, after the output of those before it.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kyr4_1/tactics/wnd.h"
#include "tools/disctool/disctool.h"

using namespace kyr::tac;

namespace {

const char kUsage[] =
    "disctool wnd run \"OP; OP; ...\"   operations on a fresh window manager, a line for each query:\n"
    "  alloc                                   -> alloc R ID | alloc none\n"
    "  define ID X Y SX SY CW CH COLS ROWS FLAGS (flags 0x8000 open, 0x4000 hidden)\n"
    "  close ID\n"
    "  hit X Y                                 -> hit R\n"
    "  cell R X Y                              -> cell C\n"
    "  cursor ID                               -> cursor I (a new cursor node)\n"
    "  state set ID N V\n"
    "  state get ID N                          -> state V\n"
    "  clamp COUNT PAGE CURSOR SCROLL [wrap] [margin M ZONE STEP]\n"
    "                                          -> clamp cursor C scroll S\n";

// Reads n words from index from on into out, which must have room for n. Base 0 lets 0x8000 and -7
// both pass, and a word with anything left over, such as 12x, is refused.
bool numbers(const std::vector<std::string>& w, size_t from, size_t n, long* out) {
  if (w.size() < from + n) return false;
  for (size_t i = 0; i < n; i++) {
    char* end = nullptr;
    out[i] = std::strtol(w[from + i].c_str(), &end, 0);
    if (w[from + i].empty() || *end) return false;
  }
  return true;
}

// One operation; false with the reason.
bool runOp(const std::vector<std::string>& w, std::string* why) {
  const std::string& op = w[0];
  // Ten is the most an operation needs: define reads ten numbers, clamp four and then three more
  // behind them.
  long v[10];
  // The comma expression stores the usage text and yields false, so a caller can return it
  // directly.
  auto fail = [&](const char* form) { return *why = std::string("usage: ") + form, false; };
  if (op == "alloc" && w.size() == 1) {
    WndWindow* win = WNDalloc();
    // The slot comes from the pointer's distance to the table's start. It can differ from the id,
    // as when a closed slot is taken again.
    if (win)
      std::printf("alloc %d %d\n", int(win - wndWindows), win->id);
    else
      std::printf("alloc none\n");
  } else if (op == "define") {
    if (w.size() != 11 || !numbers(w, 1, 10, v)) return fail("define ID X Y SX SY CW CH COLS ROWS FLAGS");
    // Looks the window up by id, so an alloc has to come before the define.
    WndWindow* win = WNDfind(int(v[0]));
    if (!win) return *why = "no window " + w[1], false;
    win->x = int16_t(v[1]), win->y = int16_t(v[2]), win->stepX = int16_t(v[3]), win->stepY = int16_t(v[4]);
    win->cellW = int16_t(v[5]), win->cellH = int16_t(v[6]), win->cols = int16_t(v[7]), win->rows = int16_t(v[8]);
    win->flags = uint16_t(v[9]);
  } else if (op == "close") {
    if (w.size() != 2 || !numbers(w, 1, 1, v)) return fail("close ID");
    WNDclose(int(v[0]));
  } else if (op == "hit") {
    if (w.size() != 3 || !numbers(w, 1, 2, v)) return fail("hit X Y");
    std::printf("hit %d\n", WNDhitWindow(int(v[0]), int(v[1])));
  } else if (op == "cell") {
    if (w.size() != 4 || !numbers(w, 1, 3, v)) return fail("cell R X Y");
    std::printf("cell %d\n", WNDhitCell(int(v[0]), int(v[1]), int(v[2])));
  } else if (op == "cursor") {
    if (w.size() != 2 || !numbers(w, 1, 1, v)) return fail("cursor ID");
    std::printf("cursor %d\n", WNDaddCursor(int(v[0])));
  } else if (op == "state" && w.size() == 5 && w[1] == "set" && numbers(w, 2, 3, v)) {
    WNDsetStateValue(int(v[0]), int(v[1]), int(v[2]));
  } else if (op == "state" && w.size() == 4 && w[1] == "get" && numbers(w, 2, 2, v)) {
    std::printf("state %d\n", WNDgetStateValue(int(v[0]), int(v[1])));
  } else if (op == "clamp") {
    const char* form = "clamp COUNT PAGE CURSOR SCROLL [wrap] [margin M ZONE STEP]";
    if (!numbers(w, 1, 4, v)) return fail(form);
    // Zeroed, so the pairs and flags that no word sets stay 0. Index 0 of each pair is the one
    // filled here.
    WndList l{};
    l.pairs[WND_COUNT][0] = int16_t(v[0]), l.pairs[WND_PAGE][0] = int16_t(v[1]);
    l.pairs[WND_CURSOR][0] = int16_t(v[2]), l.pairs[WND_SCROLL][0] = int16_t(v[3]);
    for (size_t i = 5; i < w.size(); i++) {
      if (w[i] == "wrap") {
        l.flags |= WND_LIST_WRAP_X;
      } else if (w[i] == "margin" && numbers(w, i + 1, 3, v + 4)) {
        l.flags |= WND_LIST_MARGIN_X;
        l.pairs[WND_MARGIN][0] = int16_t(v[4]), l.pairs[WND_ZONE][0] = int16_t(v[5]);
        l.pairs[WND_STEP][0] = int16_t(v[6]);
        i += 3;
      } else {
        return fail(form);
      }
    }
    WNDclampList(&l);
    std::printf("clamp cursor %d scroll %d\n", l.pairs[WND_CURSOR][0], l.pairs[WND_SCROLL][0]);
  } else {
    return *why = "unknown operation '" + op + "'", false;
  }
  return true;
}

}  // namespace

int dtWnd(const DtArgs& args) {
  if (dtWantsHelp(args)) return std::printf("%s", kUsage), 0;
  if (args.size() != 2 || args[0] != "run") return dtFail("usage: disctool wnd run \"OP; OP; ...\"");
  WNDinit();
  WNDinitStates();
  WNDclearLists(-1, -1);
  std::stringstream ops(args[1]);
  std::string text;
  while (std::getline(ops, text, ';')) {
    std::stringstream ws(text);
    std::vector<std::string> w;
    for (std::string word; ws >> word;) w.push_back(word);
    // Nothing between two semicolons, or after the last, is no operation; runOp relies on a first
    // word being there.
    if (w.empty()) continue;
    std::string why;
    if (!runOp(w, &why)) return dtFail(why);
  }
  return 0;
}
