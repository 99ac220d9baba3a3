// The window command and the panel command run from assembled scripts: lengths, jumps
// and calls of every operation, define, flags, the stack and pattern operations, cursor
// nodes and their moves, mouse hit-tests, list records, state values, the settings, and
// the panel command's task, parameters and query result.
#include "kyr4_1/tactics/wndcmd.h"

#include <cstring>
#include <string>
#include <vector>

#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/pnltesting.h"
#include "kyr4_1/tactics/wnd.h"

using namespace kyr::tac;

namespace {

std::vector<std::string> soundLog;
void logBgm(int on) { soundLog.push_back("bgm " + std::to_string(on)); }
int logMusic(uint32_t p) { return soundLog.push_back("music " + std::to_string(p)), 1; }
int logWave(uint32_t on) { return soundLog.push_back("wave " + std::to_string(on)), 1; }
int logWaveVolume(uint32_t p) { return soundLog.push_back("volume " + std::to_string(p)), 1; }
uint32_t logPlay(uint32_t bank, uint32_t entry) {
  return soundLog.push_back("play " + std::to_string(bank) + "," + std::to_string(entry)), 1;
}

int goalResets = 0;

// Task fields the scripts below use.
constexpr int F = 228, G = 232, H = 236, K = 240;

std::string num(int v) { return std::to_string(v); }
// A window command word.
std::string W(int code, int b3 = 0) { return "op 0x1F 18 " + num(code) + " " + num(b3) + "\n"; }
std::string W8(int code, int b3, int b4, int b5 = 0, int b6 = 0, int b7 = 0) {
  return W(code, b3) + ".b8 " + num(b4) + " " + num(b5) + " " + num(b6) + " " + num(b7) + "\n";
}
std::string W16(int code, int b3, int lo, int hi = 0) { return W(code, b3) + ".w16 " + num(lo) + " " + num(hi) + "\n"; }
// Define operands: kind, sub, x, y, steps, columns, rows, cell size, event.
std::string def(int code, int b3, int kind, int sub, int cols = 4, int rows = 3, const char* event = nullptr) {
  return W(code, b3) + ".w16 " + num(kind) + " " + num(sub) + " 10 20 0 0 " + num(cols) + " " + num(rows) +
         " 40 30\n" + (event ? std::string(".addr ") + event : std::string(".w32 0")) + "\n";
}

struct WndCmdTest : PanelTest {
  ActTask* t = nullptr;
  WndCmdTest() {
    start("member 2 level=3\nmember 5 level=4\n");
    wndStackCount = 0;
    wndSound = WndSound{logBgm, logMusic, logWave, logWaveVolume, logPlay};
    soundLog.clear();
    goalResets = 0;
    wndResetWalkGoal = [] { goalResets++; };
    kyr::dun::DUNresetAutomap();
  }
  ~WndCmdTest() override {
    WNDresetSound();
    wndResetWalkGoal = WNDclearWalkGoal;
    kyr::dun::DUNresetAutomap();
  }
  // Runs body from label s up to its end, where the script yields.
  void run(const std::string& body, const std::string& more = "") {
    t = script("entry s\nlabel s\n" + body + "label end\nop 0x11 1\n" + more);
    fields(t);
    GSQrun(t);
  }
  // Fields set before a run.
  std::vector<std::pair<int, uint32_t>> pre;
  void fields(ActTask* x) {
    for (auto [off, v] : pre) std::memcpy(reinterpret_cast<uint8_t*>(x) + off, &v, 4);
  }
  uint32_t f32(int off) const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + off, 4);
    return v;
  }
  int16_t f16(int off) const {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + off, 2);
    return v;
  }
  bool atEnd() const { return t->ip == at("end") + 4; }
  uint8_t* options() { return SPCpeek(appOptions, kOptionsSize); }
  // A window made directly: id, kind, sub.
  WndWindow* window(int kind, int sub, uint16_t flags = 0) {
    WndWindow* w = WNDalloc();
    w->kind = int16_t(kind), w->sub = int16_t(sub), w->flags = flags;
    w->cols = 4, w->rows = 3, w->cellW = 40, w->cellH = 30;
    return w;
  }
};

TEST_F(WndCmdTest, EveryCodeHasItsLengthAndOthersTakeTheBadWordPath) {
  std::vector<int> lengths(256, 0);
  for (int c : {0, 21, 22, 24, 37, 38, 40, 44, 54, 56, 80, 96, 97, 108, 112}) lengths[c] = 4;
  for (int c : {16, 17, 32, 33}) lengths[c] = 28;
  for (int c : {23, 39, 55}) lengths[c] = 12;
  for (int c : {18, 19, 20, 34, 35, 36, 45, 50, 51, 52, 60, 61, 64, 65, 66, 67, 68, 69, 70, 71, 98, 107, 109, 113,
                114, 128, 129, 130})
    lengths[c] = 8;
  for (int c = 99; c <= 106; c++) lengths[c] = 8;
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(WNDopLength(c), lengths[c]) << c;
    WNDinit();
    wndStackCount = 0;
    ActTask* x = script("entry s\nlabel s\n" + W(c, F) + ".w32 0 0 0 0 0 0\n");
    gsqYield = 0;
    WND_window(x);
    // No window exists: calls skip their 4 bytes, jumps are not taken.
    EXPECT_EQ(x->ip - at("s"), uint32_t(lengths[c] ? lengths[c] : 4)) << c;
    EXPECT_EQ(gsqYield, lengths[c] ? 0u : 1u) << c;
    ACTdelete(x);
  }
  gsqYield = 0;
  // Through the interpreter a refused code ends the turn after its word.
  run(W(1, F) + "op 0x11 0 7\n");
  EXPECT_EQ(t->ip, at("s") + 4);
  EXPECT_TRUE(crpMarks.empty());
}

TEST_F(WndCmdTest, DefineLeavesTheWindowClosedAndAFullTableDefinesNothing) {
  pre = {{F, 5}};
  run(def(16, F, 7, 2, 4, 3, "ev") + def(16, G, 9, 1), "label ev\nop 0x11 0 1\n");
  ASSERT_TRUE(atEnd());
  EXPECT_EQ(f32(F), 5u);  // id 0 in the high half, the low half kept
  EXPECT_EQ(f32(G) >> 16, 1u);
  WndWindow* w = WNDfind(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, 7);
  EXPECT_EQ(w->sub, 2);
  EXPECT_EQ(w->x, 10);
  EXPECT_EQ(w->y, 20);
  EXPECT_EQ(w->cols, 4);
  EXPECT_EQ(w->rows, 3);
  EXPECT_EQ(w->cellW, 40);
  EXPECT_EQ(w->cellH, 30);
  EXPECT_EQ(w->event, at("ev"));
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(WNDowner(w), t);
  // 17 redefines the referenced window and keeps its flags.
  w->flags = WND_OPEN;
  pre = {{F, 1u << 16}};
  run(def(17, F, 3, 3, 2, 2));
  EXPECT_EQ(WNDfind(1)->kind, 3);
  EXPECT_EQ(w->kind, 7);
  // All 64 in use: nothing defined, the field as it was.
  while (WNDalloc()) {
  }
  pre = {{F, 0x12345678}};
  run(def(16, F, 1, 1) + def(32, G, 1, 1));
  EXPECT_EQ(f32(F), 0x12345678u);
  EXPECT_EQ(wndStackCount, 0u);
}

TEST_F(WndCmdTest, FlagsJumpsAndCalls) {
  window(7, 0);
  pre = {{F, 0}, {G, 5u << 16}};
  run(W16(18, F, 0x8001) + W16(19, F, 0x0010) + W16(20, F, 0x0001));
  EXPECT_EQ(WNDfind(0)->flags, 0x8010);
  struct Case {
    int ref;
    int mask;
    bool jumps;
  } cases[] = {{F, 0, true}, {F, 0x0010, true}, {F, 0x4000, false}, {G, 0, false}};
  for (const Case& c : cases) {
    run(W16(23, c.ref, c.mask) + ".addr far\n", "label far\nop 0x11 1\n");
    EXPECT_EQ(t->ip, c.jumps ? at("far") + 4 : at("end") + 4) << c.mask;
  }
  // 24 calls the window's event address; a missing window skips the 4 bytes.
  WNDfind(0)->event = 0;
  run(W(24, F), "label ev\nop 0x11 0 9\nop 0x10 21\n");  // the event marks and returns
  WNDfind(0)->event = at("ev");
  ActTask* x = script("entry s\nlabel s\n" + W(24, F) + "label end\nop 0x11 1\nlabel ev\nop 0x11 0 9\nop 0x10 21\n");
  fields(x);
  GSQrun(x);
  EXPECT_EQ(crpMarks, std::vector<int>{9});
  EXPECT_EQ(x->ip, at("end") + 4);
  EXPECT_EQ(x->callDepth, 0);
  // A ninth call is refused: the word is stepped over and the turn ends.
  x->ip = at("s");
  x->callDepth = 8;
  crpMarks.clear();
  GSQrun(x);
  EXPECT_EQ(x->ip, at("end"));
  EXPECT_EQ(x->callDepth, 8);
  EXPECT_TRUE(crpMarks.empty());
  x->callDepth = 0;
  x->ip = at("s");
  std::memcpy(reinterpret_cast<uint8_t*>(x) + F, &pre[1].second, 4);  // no window
  GSQrun(x);
  EXPECT_EQ(x->ip, at("end") + 4);
  EXPECT_TRUE(crpMarks.empty());
  // 21 closes; 22 takes the owner as the extension.
  ActTask* owner = ACTcreate(&ACTnop, 3);
  WNDsetOwner(WNDfind(0), owner);
  run(W(22, F));
  EXPECT_EQ(t->ext, ACTaddr(owner));
  run(W(21, F));
  EXPECT_EQ(WNDfind(0), nullptr);
}

TEST_F(WndCmdTest, StackOperations) {
  run(def(32, F, 1, 0) + def(32, G, 2, 0) + def(32, H, 3, 0));
  ASSERT_EQ(wndStackCount, 3u);
  EXPECT_EQ(f32(H) >> 16, 2u);
  EXPECT_EQ(WNDstackAt(0), 2);
  // Depth 1 is the second window; 33 defines it, 34-36 set its flags.
  run(def(33, 1, 8, 8) + W16(34, 1, 0x8000) + W16(35, 1, 0x0002) + W16(36, 1, 0x8000) + W(44, F) + W8(45, 2, G) +
      W8(45, 3, H));
  EXPECT_EQ(WNDfind(1)->kind, 8);
  EXPECT_EQ(WNDfind(1)->flags, 0x0002);
  EXPECT_EQ(f32(F), 3u);
  EXPECT_EQ(f32(G), 0u);  // the bottom window, id 0
  EXPECT_EQ(f32(H), 0u);  // depth 3 names no window: the field as it was
  pre = {{H, 77}};
  run(W8(45, 3, H) + W16(39, 0, 0) + ".addr far\n", "label far\nop 0x11 1\n");
  EXPECT_EQ(f32(H), 77u);
  EXPECT_EQ(t->ip, at("far") + 4);
  ActTask* owner = ACTcreate(&ACTnop, 3);
  WNDsetOwner(WNDfind(2), owner);
  run(W(38, 0));
  EXPECT_EQ(t->ext, ACTaddr(owner));
  // 37 pops and closes: 2 of them, then 0 = everything, stopping at the empty stack.
  run(W(37, 2));
  EXPECT_EQ(wndStackCount, 1u);
  EXPECT_EQ(WNDfind(2), nullptr);
  EXPECT_EQ(WNDfind(1), nullptr);
  run(W(37, 0) + W(37, 0));
  EXPECT_EQ(wndStackCount, 0u);
  EXPECT_EQ(WNDfind(0), nullptr);
  // A push onto a full stack allocates nothing.
  wndStackCount = WND_STACK;
  pre = {{F, 0x55}};
  run(def(32, F, 1, 0));
  EXPECT_EQ(f32(F), 0x55u);
  EXPECT_EQ(WNDfind(0), nullptr);
  wndStackCount = 0;
}

TEST_F(WndCmdTest, PatternOperations) {
  window(5, 1, 0x0001);
  window(5, 2, 0x8000);
  window(6, 1);
  window(-1, 9);  // a window of kind below 0 matches every kind
  ActTask* owner = ACTcreate(&ACTnop, 3);
  WNDsetOwner(WNDfind(1), owner);
  WNDfind(1)->event = 0;
  uint32_t kind5 = 5u << 16 | 0xFFFF, none = 7u << 16 | 7;
  pre = {{F, kind5}, {G, 0xFFFF0002}, {H, none}};
  run(W16(51, F, 0x0100) + W8(60, F, K));
  EXPECT_EQ(WNDfind(0)->flags, 0x0101);
  EXPECT_EQ(WNDfind(1)->flags, 0x8100);
  EXPECT_EQ(WNDfind(2)->flags, 0);
  EXPECT_EQ(WNDfind(3)->flags, 0x0100);
  EXPECT_EQ(f32(K), 3u);
  run(W16(52, F, 0x0100) + W16(50, G, 0x4000) + W8(61, F, K) + W(54, G));
  EXPECT_EQ(WNDfind(0)->flags, 0x0001);
  EXPECT_EQ(WNDfind(1)->flags, 0x4000);
  EXPECT_EQ(f32(K), 3u << 16);
  EXPECT_EQ(t->ext, ACTaddr(owner));
  pre = {{F, kind5}, {G, 0xFFFF0002}, {H, none}, {K, 99}};
  run(W8(61, H, K) + W8(60, H, G));
  EXPECT_EQ(f32(K), 99u);  // none: unchanged
  EXPECT_EQ(f32(G), 0u);
  for (auto [ref, mask, jumps] : {std::tuple{F, 0x4000, true}, {F, 0x0040, false}, {H, 0, false}}) {
    run(W16(55, ref, mask) + ".addr far\n", "label far\nop 0x11 1\n");
    EXPECT_EQ(t->ip, jumps ? at("far") + 4 : at("end") + 4) << mask;
  }
  // 56 calls the first match's event; none: 4 bytes on.
  ActTask* x = script("entry s\nlabel s\n" + W(56, F) + "label end\nop 0x11 1\nlabel ev\nop 0x11 0 4\nop 0x10 21\n");
  WNDfind(0)->event = at("ev");
  fields(x);
  GSQrun(x);
  EXPECT_EQ(crpMarks, std::vector<int>{4});
  EXPECT_EQ(x->ip, at("end") + 4);
}

TEST_F(WndCmdTest, CursorNodesAndTheirTasks) {
  window(5, 0);
  pre = {{F, 0x0000FFFF}};
  run(W(64, F) + ".addr cur\n" + W(64, F) + ".addr cur\n", "label cur\nop 0x11 1\n");
  EXPECT_EQ(f32(F), 1u);  // window 0, index 1
  ActTask* c = ACTtask(uint32_t(t->result));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->list, WND_CURSOR_LIST);
  EXPECT_EQ(c->ip, at("cur"));
  EXPECT_EQ(WNDcursorTask(WNDgetCursor(0, 1)), c);
  // No task to be had: the node is freed again and nothing is written.
  std::vector<ActTask*> all;
  while (ActTask* x = ACTcreate(&ACTnop, 2)) all.push_back(x);
  pre = {{F, 0x00000000}};
  t->result = 0;
  ActTask* last = all.back();
  ACTdelete(last);
  all.pop_back();
  run(W(64, F) + ".addr cur\n", "label cur\nop 0x11 1\n");  // the freed record went to the script
  EXPECT_EQ(f32(F), 0u);
  EXPECT_EQ(WNDgetCursor(0, 2), nullptr);
  for (ActTask* x : all) ACTdelete(x);
  // A window without a free node, or none at all: nothing.
  pre = {{F, 9u << 16}};
  run(W(64, F) + ".addr end\n");
  EXPECT_EQ(f32(F), 9u << 16);
}

TEST_F(WndCmdTest, CursorPositionsAndMoves) {
  WndWindow* w = window(5, 0);
  int index = WNDaddCursor(0);
  WndCursor* c = WNDgetCursor(0, index);
  pre = {{F, 0}, {G, 0x00020001}};  // G: x 1, y 2 as two 16-bit fields
  run(W8(69, F, G, G + 2) + W8(65, F, H) + W8(66, F, K, K + 2));
  EXPECT_EQ(c->position, 9);
  EXPECT_EQ(f32(H), 9u);
  EXPECT_EQ(f16(K), 1);
  EXPECT_EQ(f16(K + 2), 2);
  run(W8(68, F, G + 2));
  EXPECT_EQ(c->position, 2);
  struct Case {
    int cols, rows;
    uint16_t flags;
    int from, dx, dy, to;
  } cases[] = {
      {4, 3, WND_WRAP_X, 2, 3, 0, 3},   // not yet in the last column: stops there
      {4, 3, WND_WRAP_X, 3, 1, 0, 0},   // already there: wraps
      {4, 3, 0, 2, 3, 0, 3},            {4, 3, 0, 3, 1, 0, 3},
      {4, 3, WND_WRAP_X, 1, -3, 0, 0},  {4, 3, WND_WRAP_X, 0, -1, 0, 3},
      {4, 3, WND_WRAP_X, 0, -6, 0, 2},  {4, 3, 0, 0, -1, 0, 0},
      {4, 3, WND_WRAP_Y, 9, 0, 1, 1},   {4, 3, WND_WRAP_Y, 1, 0, -1, 9},
      {4, 3, 0, 9, 0, 1, 9},            {4, 3, 0, -5, 1, 1, 5},  // a cursor below 0 starts at 0
      {0, 3, WND_WRAP_X, 2, 1, 0, 2},   {4, 0, 0, 2, 1, 0, 2},   // no columns or rows: left alone
  };
  for (const Case& k : cases) {
    w->cols = int16_t(k.cols), w->rows = int16_t(k.rows), w->flags = k.flags;
    c->position = int16_t(k.from);
    run(W16(70, F, uint16_t(k.dx), uint16_t(k.dy)));
    EXPECT_EQ(c->position, k.to) << k.from << " " << k.dx << "," << k.dy;
  }
  // 66 and 69 leave a window of 0 columns alone.
  w->cols = 0;
  c->position = 6;
  pre = {{F, 0}, {G, 0x00020001}, {K, 0x7777}};
  run(W8(69, F, G, G + 2) + W8(66, F, K, K + 2));
  EXPECT_EQ(c->position, 6);
  EXPECT_EQ(f32(K), 0x7777u);
  // 71: kind and sub-number.
  w->kind = 0x12, w->sub = -1;
  run(W8(71, F, H));
  EXPECT_EQ(f32(H), 0x0012FFFFu);
}

TEST_F(WndCmdTest, MouseHitTestFromThePadPosition) {
  ActTask* owner = ACTcreate(&ACTnop, 3);
  owner->pos[0] = 100 << 16, owner->pos[1] = 50 << 16;
  window(1, 0);
  WndWindow* w = window(2, 0, WND_OPEN);
  w->x = 10, w->y = 20;
  WNDsetOwner(w, owner);
  struct Case {
    int x, y;
    uint32_t field, cell;
  } cases[] = {{110, 70, 0x00010005, 0}, {195, 135, 0x00010005, 10}, {300, 300, 0x00070005, uint32_t(-1)}};
  for (const Case& k : cases) {
    gsqMouseX = k.x, gsqMouseY = k.y;
    pre = {{F, 0x00070005}};
    run(W8(67, F, G));
    EXPECT_EQ(f32(F), k.field) << k.x;
    EXPECT_EQ(f32(G), k.cell) << k.x;
  }
  gsqMouseX = gsqMouseY = 0;
}

TEST_F(WndCmdTest, PlacingATaskOnACursorCell) {
  ActTask* owner = ACTcreate(&ACTnop, 3);
  owner->pos[0] = 100 << 16, owner->pos[1] = 50 << 16;
  CRPsetPriority(owner, 40);
  WndWindow* w = window(2, 0);
  w->x = 10, w->y = 20;
  WNDsetOwner(w, owner);
  WNDgetCursor(0, WNDaddCursor(0))->position = 5;  // column 1, row 1: (150, 100)-(190, 130)
  pre = {{F, 0}};
  run(W(80, F));
  EXPECT_EQ(t->pos[0], 150 << 16);
  EXPECT_EQ(t->pos[1], 100 << 16);
  EXPECT_EQ(CRPpriority(t), 41);
  struct Case {
    int kind;
    bool corners, pos;
  } cases[] = {{3, true, false}, {9, true, false}, {1, false, true}, {10, false, false}, {22, false, false}};
  for (const Case& k : cases) {
    t = script("entry s\nlabel s\n" + W(80, F) + "label end\nop 0x11 1\n");
    fields(t);
    t->flags = 1;
    kyr::rdr::RenderRecord* r = kyr::rdr::RDRtaskRecord(t);
    r->flags = uint32_t(k.kind);
    GSQrun(t);
    EXPECT_EQ(r->pos[0], k.pos ? 150.0f : 0.0f) << k.kind;
    EXPECT_EQ(kyr::rdr::RDRfloatAt(*r, 72), k.corners ? 150.0f : 0.0f) << k.kind;
    EXPECT_EQ(kyr::rdr::RDRfloatAt(*r, 76 + 12 * 3), k.corners ? 130.0f : 0.0f) << k.kind;
    EXPECT_EQ(kyr::rdr::RDRfloatAt(*r, 72 + 12 * 1), k.corners ? 190.0f : 0.0f) << k.kind;
  }
  // No node, or a node below 0: nothing.
  WNDgetCursor(0, 0)->position = -1;
  t = script("entry s\nlabel s\n" + W(80, F) + "label end\nop 0x11 1\n");
  fields(t);
  GSQrun(t);
  EXPECT_EQ(t->pos[0], 0);
}

TEST_F(WndCmdTest, ListRecordsPairsAndPages) {
  // Field F names the list (hi 3, lo 4).
  pre = {{F, 0x00030004}, {G, 0x00080002}, {H, 0}, {K, 0}};
  run(W(97, F) + W(98, F) + ".w32 0x00050003\n" + W8(99, F, G, G + 2) + W8(100, F, G + 2) + W8(102, F, G + 2, G) +
      W8(99, F, 0, 0, H, H + 2));
  WndList* l = WNDgetList(3, 4);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->hi, 3);
  EXPECT_EQ(l->lo, 4);
  EXPECT_EQ(l->flags, 3);
  EXPECT_EQ(l->extra, 5);
  EXPECT_EQ(l->pairs[WND_CURSOR][0], 2);
  EXPECT_EQ(l->pairs[WND_CURSOR][1], 8);
  EXPECT_EQ(l->pairs[WND_COUNT][0], 8);
  EXPECT_EQ(l->pairs[WND_COUNT][1], 0);  // byte 5 is 0: not used
  EXPECT_EQ(l->pairs[WND_PAGE][0], 8);
  EXPECT_EQ(l->pairs[WND_PAGE][1], 2);
  EXPECT_EQ(f16(H), 2);
  EXPECT_EQ(f16(H + 2), 8);
  // Page-relative cursor: written from and read back against the scroll.
  l->pairs[WND_SCROLL][0] = 5, l->pairs[WND_SCROLL][1] = 1;
  pre = {{F, 0x00030004}, {G, 0x00030002}};
  run(W8(107, F, G, G + 2) + W8(107, F, 0, 0, H, H + 2));
  EXPECT_EQ(l->pairs[WND_CURSOR][0], 7);
  EXPECT_EQ(l->pairs[WND_CURSOR][1], 4);
  EXPECT_EQ(f16(H), 2);
  EXPECT_EQ(f16(H + 2), 3);
  // 108 clamps: count 10, page 4, cursor 9 gives scroll 6.
  l->flags = 0;
  l->pairs[WND_COUNT][1] = 10, l->pairs[WND_PAGE][1] = 4, l->pairs[WND_CURSOR][1] = 9, l->pairs[WND_SCROLL][1] = 0;
  run(W(108, F));
  EXPECT_EQ(l->pairs[WND_SCROLL][1], 6);
  struct Case {
    int count, page, cursor, scroll;
    bool wrap;
    int d, toCursor, toScroll;
  } cases[] = {
      {10, 4, 9, 6, true, 1, 3, 0},  {10, 4, 0, 0, true, -1, 6, 6},  {10, 4, 9, 6, false, 1, 9, 6},
      {10, 4, 0, 0, false, -1, 0, 0}, {10, 4, 4, 2, false, 1, 5, 3},  {10, 4, 8, 6, true, 2, 9, 6},
      {10, 4, 1, 0, true, -2, 0, 0},  {10, 4, 5, 1, false, -3, 2, 0}, {3, 8, 0, 0, true, -1, 0, 0},
      {3, 8, 1, 0, false, 4, 2, 0},
  };
  for (const Case& k : cases) {
    l->flags = k.wrap ? WND_LIST_WRAP_Y : WND_LIST_WRAP_X;
    l->pairs[WND_COUNT][1] = int16_t(k.count), l->pairs[WND_PAGE][1] = int16_t(k.page);
    l->pairs[WND_CURSOR][1] = int16_t(k.cursor), l->pairs[WND_SCROLL][1] = int16_t(k.scroll);
    l->pairs[WND_COUNT][0] = 1, l->pairs[WND_PAGE][0] = 1, l->pairs[WND_CURSOR][0] = 0, l->pairs[WND_SCROLL][0] = 0;
    run(W16(109, F, 0, uint16_t(k.d)));
    EXPECT_EQ(l->pairs[WND_CURSOR][1], k.toCursor) << k.cursor << " " << k.d;
    EXPECT_EQ(l->pairs[WND_SCROLL][1], k.toScroll) << k.cursor << " " << k.d;
    EXPECT_EQ(l->pairs[WND_CURSOR][0], 0);
  }
  // 96 frees the list records of the ids.
  run(W(96, F));
  EXPECT_EQ(l->hi, -1);
}

TEST_F(WndCmdTest, StateValuesInAllFourModes) {
  uint32_t ext = reserve(16);
  SPCwrite32(ext + 8, 0x0000FFF0);  // x16(8) = -16
  gsqVars[20] = 0x12340021;
  pre = {{F, 0x00000555}, {56, ext}};
  run(W16(113, 0x00 | 3, 77, 40) + W16(113, 0x40 | 4, 20, 40) + W16(113, 0x80 | 5, F, 40) +
      W16(113, 0xC0 | 6, 8, 40));
  EXPECT_EQ(WNDgetStateValue(40, 3), 77);
  EXPECT_EQ(WNDgetStateValue(40, 4), 0x21);
  EXPECT_EQ(WNDgetStateValue(40, 5), 0x555);
  EXPECT_EQ(WNDgetStateValue(40, 6), -16);
  WNDsetStateValue(40, 7, -3);
  pre = {{56, ext}};
  run(W16(114, 0x40 | 7, 21, 40) + W16(114, 0x80 | 7, G, 40) + W16(114, 0xC0 | 7, 12, 40) + W16(114, 0x00 | 7, 0, 40));
  EXPECT_EQ(gsqVars[21], -3);
  EXPECT_EQ(f16(G), -3);
  EXPECT_EQ(int16_t(SPCread16(ext + 12)), -3);
  // An id below 0 sets the value in every record.
  run(W16(113, 9, 5, uint16_t(-1)));
  EXPECT_EQ(WNDgetStateValue(40, 9), 5);
  // Without an extension: reads give 0, writes nothing.
  pre = {{56, 0}};
  run(W16(113, 0xC0 | 6, 8, 40) + W16(114, 0xC0 | 7, 12, 40));
  EXPECT_EQ(WNDgetStateValue(40, 6), 0);
  pre = {{56, 0xFFFFFFF0}};
  run(W16(114, 0xC0 | 7, 12, 40));
  EXPECT_TRUE(atEnd());
}

TEST_F(WndCmdTest, GameSettingsChosenReadAndApplied) {
  uint8_t* o = options();
  o[58] = 1, o[59] = 2, o[60] = 3, o[61] = 0x00;
  auto choose = [&](int row, int column) {
    WNDsetStateValue(18, 10, column);
    WNDsetStateValue(18, 11, row);
    run(W16(128, 0, 18));
  };
  choose(2, 1);
  EXPECT_EQ(o[58], 3);  // message speed
  choose(0, 4);
  EXPECT_EQ(o[59], 0);
  choose(1, 0);
  EXPECT_EQ(o[60], 4);
  choose(3, 2);  // music from 0 to 2: switched on, volume 50
  choose(3, 3);
  choose(3, 0);  // and off
  EXPECT_EQ(soundLog, (std::vector<std::string>{"bgm 1", "music 50", "music 75", "bgm 0"}));
  soundLog.clear();
  choose(4, 4);
  choose(4, 0);
  EXPECT_EQ(soundLog, (std::vector<std::string>{"wave 1", "volume 100", "play 0,45", "wave 0"}));
  o[61] = 0x31;
  soundLog.clear();
  choose(5, 1);  // no such row
  choose(1, 5);  // no such column
  choose(0, -1);
  EXPECT_EQ(o[60], 4);
  EXPECT_EQ(o[59], 0);
  EXPECT_TRUE(soundLog.empty());
  // 130 reads each row into a task field.
  o[58] = 1, o[59] = 2, o[60] = 3;
  for (auto [row, value] : {std::pair{0, 2}, {1, 1}, {2, 3}, {3, 1}, {4, 3}}) {
    pre = {{F, uint32_t(row)}, {G, 0x7777}};
    run(W8(130, 0, 18, 0, F, G));
    EXPECT_EQ(f16(G), value) << row;
  }
  pre = {{F, 5}, {G, 0x7777}};
  run(W8(130, 0, 18, 0, F, G) + W8(130, 0, 77, 0, F, G));
  EXPECT_EQ(f16(G), 0x7777);
  // 129: the period by the movement speed when the display byte is 1 or 2, else 32;
  // music and effects by their levels; the automap's viewing window by byte 64.
  struct Case {
    int display, speed, levels, preset;
    int period;
    std::vector<std::string> sound;
    const char* window;
  } cases[] = {
      {1, 3, 0x31, 0, 48, {"bgm 1", "music 25", "wave 1", "volume 75"}, "window 1 -1 1 -1 1 -1"},
      {2, 1, 0x02, 2, 24, {"bgm 1", "music 50", "wave 0"}, "window -99 99 -99 99 -7 7"},
      {0, 3, 0x40, 1, 32, {"bgm 0", "wave 1", "volume 100"}, "window -5 5 -5 5 -7 7"},
      {3, 0, 0x00, 7, 32, {"bgm 0", "wave 0"}, "window -5 5 -5 5 -7 7"},
  };
  for (const Case& k : cases) {
    o[56] = uint8_t(k.display), o[59] = uint8_t(k.speed), o[61] = uint8_t(k.levels), o[64] = uint8_t(k.preset);
    soundLog.clear();
    kyr::dun::dunAutomap.preset = -1;
    kyr::dun::dunAutomap.update = 0;
    run(W16(129, 0, 18));
    EXPECT_EQ(appClock.period, k.period) << k.display << " " << k.speed;
    EXPECT_EQ(soundLog, k.sound);
    std::string window = "window";
    for (int16_t v : kyr::dun::dunAutomap.window) window += " " + num(v);
    EXPECT_EQ(window, k.window);
    EXPECT_EQ(kyr::dun::dunAutomap.preset, k.preset);  // remembered
    EXPECT_EQ(kyr::dun::dunAutomap.update, 1);
  }
  EXPECT_EQ(goalResets, 0);
}

TEST_F(WndCmdTest, TacticsSettingsAndTheWalksGoal) {
  CorpsBlock* c = CRPcorps();
  c->squadAt[2] = 1;
  c->position = 2;  // the current squad is squad 1
  auto choose = [&](int id, int squad, int row, int column) {
    WNDsetStateValue(id, 1, squad);
    WNDsetStateValue(id, 10, column);
    WNDsetStateValue(id, 11, row);
    run(W16(128, 0, id));
  };
  choose(41, 0, 2, 3);
  EXPECT_EQ(CRPsquad(0)->alertness, 75);
  EXPECT_EQ(goalResets, 1);
  choose(41, 0, 2, 3);  // unchanged: the goal stays
  EXPECT_EQ(goalResets, 1);
  choose(98, 4, 0, 2);
  EXPECT_EQ(CRPsquad(1)->skillWeight, 50);
  EXPECT_EQ(goalResets, 2);
  choose(42, 3, 3, 4);
  EXPECT_EQ(CRPsquad(3)->orders[3], 100);
  choose(99, 2, 0, 1);
  EXPECT_EQ(CRPsquad(2)->orders[0], 25);
  choose(48, 0, 1, 2);
  EXPECT_EQ(c->orders[1], 50);
  EXPECT_EQ(goalResets, 2);
  // Rows past the meter, columns past 0-4 and squads past 0-4 change nothing.
  choose(41, 5, 0, 1);
  choose(41, 0, 4, 1);
  choose(42, 0, 0, 5);
  choose(33, 0, 0, 1);
  EXPECT_EQ(CRPsquad(0)->skillWeight, 0);
  EXPECT_EQ(CRPsquad(0)->orders[0], 0);
  EXPECT_EQ(goalResets, 2);
  // 130 reads them back, a signed byte divided by 25.
  CRPsquad(0)->policy = -60;
  WNDsetStateValue(41, 1, 0);
  struct Read {
    int id, row, value;
  } reads[] = {{41, 2, 3}, {41, 3, -2}, {98, 0, 2}, {42, 0, 0}, {48, 1, 2}};
  for (const Read& r : reads) {
    pre = {{F, uint32_t(r.row)}, {G, 0x7777}};
    run(W8(130, 0, r.id, 0, F, G));
    EXPECT_EQ(f16(G), r.value) << r.id << " " << r.row;
  }
  // 129 for squad tactics resets the goal; other ids do nothing.
  run(W16(129, 0, 41) + W16(129, 0, 98) + W16(129, 0, 42));
  EXPECT_EQ(goalResets, 4);
}

TEST_F(WndCmdTest, PanelCommandTaskParametersAndQuery) {
  // The dial (95): its state record holds the value, digits, limits and the change.
  set(95, 10, 5), set(95, 12, 3), set(95, 13, 1), set(95, 15, 150), set(95, 18, 1), set(95, 19, 1);
  run("op 0x1F 17 3 95\n");
  EXPECT_EQ(t->result, 15);
  // Drawing goes to the owner of the first window of kind 95 and sub-number 0.
  ActTask* owner = ACTcreate(&ACTnop, 3);
  window(95, 1);
  WndWindow* w = window(95, 0);
  WNDsetOwner(w, owner);
  run("op 0x1F 17 1 95\n");
  EXPECT_EQ(owner->cel, uint32_t(33 << 16 | 44));
  EXPECT_EQ(t->cel, 0u);
  EXPECT_FALSE(pnlLines.empty());
  // Without such a window the running task shows it; other modes and panels without a
  // query leave the result alone.
  WNDclose(w->id);
  t->result = 0;
  run("op 0x1F 17 1 95\n");
  EXPECT_EQ(t->cel, uint32_t(33 << 16 | 44));
  pnlLines.clear();
  pre = {{32, 0x4444}};
  run("op 0x1F 17 2 95\nop 0x1F 17 3 33\nop 0x1F 17 1 7\n");
  EXPECT_EQ(t->result, 0x4444);
  EXPECT_TRUE(pnlLines.empty());
  EXPECT_TRUE(atEnd());
}

}  // namespace

TEST(WndWalkGoal, ATacticsChangeClearsTheWalksGoal) {
  EXPECT_EQ(wndResetWalkGoal, &WNDclearWalkGoal);
  kyr::dun::dunGoalState = 3;
  kyr::dun::dunGoalClass = 2;
  wndResetWalkGoal();
  EXPECT_EQ(kyr::dun::dunGoalState, 0);
  EXPECT_EQ(kyr::dun::dunGoalClass, 0);
}
