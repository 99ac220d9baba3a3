// The message runner over assembled texts: the printer with its delay and skip, every
// '$' code, the slots' life, the box task, and the refusals of texts it cannot trust.
#include "kyr4_1/display/msq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gsq.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/dgltesting.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/wnd.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"
#include "tools/discs/kyrfake.h"
#include "tools/writers/msqasm.h"

namespace kyr::msq {
namespace {

using namespace tac;
using plat::debugLogHas;

// Each entry reads as frame number, event kind and details, for example "2 text 52 488 _C" for a
// run that starts at x 52, y 488 in frame 2. The slot number is left out, so messages running side
// by side cannot be told apart here.
std::vector<std::string> gEvents;
// frames() raises this before it runs a frame, so events of the first frame carry 1. A test that
// calls the runner directly, without frames(), gets 0.
int gFrame;

// Turns one runner event into a line of gEvents. The text is copied by its count, since the event
// gives a pointer to the drawn bytes together with their number, and the copy stays valid after
// the callback returns.
void record(const MsqEvent& e) {
  std::string s = std::to_string(gFrame) + " ";
  switch (e.kind) {
    case MSQ_EVENT_TEXT:
      s += "text " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::string(e.text, size_t(e.count));
      break;
    case MSQ_EVENT_OPEN:
      s += "open " + std::to_string(e.cell);
      break;
    case MSQ_EVENT_CLEAR:
      s += "clear " + std::to_string(e.cell);
      break;
    case MSQ_EVENT_END:
      s += "end";
      break;
  }
  gEvents.push_back(s);
}

// Makes a sheet of 16 by 16 glyph cells, with each pixel set to index 1 and a palette that is
// white throughout. The tests check positions and bytes, not glyph shapes, so a solid block per
// character is enough.
IndexedImage fontImage(int cw, int ch) {
  IndexedImage img;
  img.width = cw * 16;
  img.height = ch * 16;
  img.pixels.assign(size_t(img.width) * size_t(img.height), 1);
  img.paletteRgb.assign(256 * 3, 255);
  return img;
}

// Brings up the script space, display, task system and fonts for each test. A test assembles a
// text in a, loads and starts it with start(), advances with frames() and compares the event
// lines. Since start() loads the text as it then stands, the text must be complete before that
// call.
class Msg : public testing::Test {
 protected:
  void SetUp() override {
    SPCreset();
    plat::ddSetDisplayFormat(plat::kRgb565);
    ASSERT_EQ(dgl::DGLinit(dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE), 1);
    ASSERT_EQ(kyrFakeStartRun(), 1);
    MSQresetSlots();
    MSQregister();
    CRPregisterMessageQueries();
    ASSERT_EQ(MSQinit(kTextLayer, kTextLayerWidth, kTextLayerHeight, MSQtextCellTable(), textCellBackground), 1);
    for (int f = 0; f < 2; f++) {
      // The font goes through a real bitmap file in the sandbox's drive C, so the loader takes its
      // normal path by file name. The cell sizes come from the same constants that MSQloadFont
      // receives, and the two must agree.
      std::vector<uint8_t> bmp = BMPwrite(fontImage(kFontCelWidth[f], kFontCelHeight[f]), 8);
      std::string name = "font0" + std::to_string(f) + ".bmp";
      plat::writeHostFile(box_.driveC() + "/" + name, std::string(bmp.begin(), bmp.end()));
      size_t n;
      const char* o = MSQbuiltinOrder(f, &n);
      ASSERT_EQ(MSQloadFont(f, kFontSurface[f], ("C:\\" + name).c_str(), kFontCelWidth[f], kFontCelHeight[f], o, n), 1);
    }
    MSQsetScale(1, 1);
    ASSERT_EQ(CRPmapRecords(), 1);
    gEvents.clear();
    gFrame = 0;
    gFrame = 0;
    MSQsetEventLog(record);
    // The pad words are globals outside the fixture. A key left down by one test would otherwise
    // skip delays or end waits in the next.
    gsqPadPressed = gsqPadHeld = 0;
  }
  void TearDown() override {
    MSQsetEventLog(nullptr);
    MSQreleaseFonts();
    // These are addresses into the script space, so they are cleared before SPCreset discards what
    // they point to.
    for (uint32_t& t : appTables) t = 0;
    CRPforgetTables();
    GSQfreeBanks();
    dgl::DGLrelease();
    SPCreset();
  }
  // Loads the text into bank 1; label addresses from then on.
  void load() {
    // The image carries the id of bank 1 and is packed because OVLloadPacked takes packed data.
    // Loading again replaces the text of the case before, which is what lets the table-driven
    // tests run many texts in turn.
    std::vector<uint8_t> img = a.image(ovlBankTable[1].id);
    std::vector<uint8_t> packed = CNXencode(img.data(), img.size());
    ASSERT_EQ(OVLloadPacked(&ovlBankTable[1], packed.data(), uint32_t(packed.size()), ovlBankTable[0].committed, 1), 1);
  }
  // Valid only after load(), since the base comes from the loaded bank and the offset from the
  // assembler's current text. After fresh(), labels of the previous text are gone.
  uint32_t at(const std::string& label) { return ovlBankTable[1].base + a.offsetOf(label); }
  // A message task in list 0 on the text at label, after loading.
  ActTask* start(const std::string& label = "main") {
    // The task exists when this returns, but its text has not run yet. Tests use that gap to set
    // task fields, variables or slot data which the first frame will read.
    load();
    ActTask* t = MSQstart(at(label), 0);
    EXPECT_TRUE(t);
    return t;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      gFrame++;
      kyrFakeRunFrames(1);
    }
  }
  // Follows the slot index in the task, so it is meant for a message that is still running.
  MessageSlot& slot(ActTask* t) { return msqSlots[t->msgSlot]; }
  // A window on a cell (3 at (32, 488)) in the small font, as texts open them.
  MsqTextAsm& open(int cell = 3) { return a.code(13).w16(uint16_t(cell)).w16(0).code(3, 1); }
  std::vector<std::string> events() { return gEvents; }
  // A new text and free slots for the next case of a table.
  void fresh() {
    // Clears the text, slots and event list but deletes no task. The caller removes the previous
    // task itself, or it would go on running beside the next one.
    a = MsqTextAsm{};
    MSQresetSlots();
    gEvents.clear();
    gFrame = 0;
  }

  plat::Sandbox box_;
  MsqTextAsm a;
};

TEST_F(Msg, DelayZeroDrawsUpToEachYield) {
  a.label("main");
  // With no delay set, the run goes on until code 15 yields. Frame 2 therefore resumes at x 52,
  // after two characters of 10 pixels, and code 0 in frame 3 ends both message and task.
  open().text("_A_B").code(15).text("_C").code(15).code(0);
  ActTask* t = start();
  frames(3);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 3", "1 text 32 488 _A_B", "2 text 52 488 _C", "3 end"}));
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_FALSE(MSQisActive());
}

TEST_F(Msg, DelayThreeAndASkip) {
  a.label("main");
  // A delay of 3 shows one character on each third frame, so A comes in frame 3 and B in frame 6.
  // Without the key, C would come in frame 9; the release in frame 8 brings C and D together.
  open().code(4, 3, 0).text("_A_B_C_D").code(15).code(0);
  start();
  frames(6);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 3", "3 text 32 488 _A", "6 text 42 488 _B"}));
  gsqPadHeld = 0x0008;  // down
  frames(1);
  gsqPadHeld = 0;  // released: the rest up to the yield in this frame
  frames(1);
  EXPECT_EQ(events().back(), "8 text 52 488 _C_D");
}

TEST_F(Msg, TimedWaitsWithAndWithoutTheKey) {
  a.label("main");
  // The second operand's bit 0x80 lets the key end the first wait long before its 60 frames. The
  // wait of 3 starts in frame 13 and lets B through in frame 16.
  open().code(5, 60, 0x80).text("_A").code(5, 3, 0).text("_B").code(5, 0, 0).text("_C").code(0);
  ActTask* t = start();
  frames(10);
  gsqPadPressed = 0x0100;
  frames(1);
  gsqPadPressed = 0;
  frames(1);  // released: the wait ends this frame and yields
  EXPECT_EQ(events().back(), "1 open 3");
  frames(1);
  EXPECT_EQ(events().back(), "13 text 32 488 _A");  // the next wait starts in the same frame
  frames(3);
  EXPECT_EQ(events().back(), "16 text 42 488 _B");
  frames(200);  // a wait of 0 frames without the key bit never ends
  EXPECT_TRUE(ACTisLive(t));
  EXPECT_EQ(events().back(), "16 text 42 488 _B");
}

TEST_F(Msg, KeyWaitTakesPressAndRelease) {
  a.label("main");
  // The key is down in frames 4 and 5 and nothing happens until its release in frame 6. That frame
  // only steps past the code, so the text appears in frame 7 and the latch is clear again for the
  // next wait.
  open().code(6).text("_A").code(0);
  start();
  frames(3);
  gsqPadHeld = 0x0800;
  frames(2);
  EXPECT_EQ(events().size(), 1u);
  gsqPadHeld = 0;
  frames(1);  // the release moves past the code and yields
  EXPECT_EQ(events().size(), 1u);
  frames(1);
  EXPECT_EQ(events()[1], "7 text 32 488 _A");
  EXPECT_EQ(msqState.latch, 0);
}

TEST_F(Msg, WindowsLocateAndNewlines) {
  a.label("main");
  ActTask* t = nullptr;
  // Code 14 sets the cursor relative to the cell's corner at (32, 240), and 0xFFFF leaves an axis
  // alone. The first sets x to 32 + 40 = 72 and keeps y at 260; the second keeps x at 82, after C,
  // and sets y to 240 + 100 = 340.
  open(10).text("_A").code(2).text("_B").code(14, 40, 0).w16(0xFFFF).w16(0).text("_C");
  // Code 37 starts a new line at the located x, giving (72, 360). Code 36 clears the cell and
  // returns to the located point (72, 340), while code 11 clears it and returns to the cell's own
  // corner. Code 2 before them went back to the cell's left edge.
  a.code(14, 0xFF, 0xFF).w16(100).w16(0).text("_D").code(37).text("_E").code(36).text("_F").code(11).text("_G").code(15);
  t = start();
  frames(1);
  EXPECT_EQ(t->flags & dgl::DGL_FRONT_LIST, dgl::DGL_FRONT_LIST);
  EXPECT_EQ(t->cel, uint32_t(33) << 16 | 10);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 10", "1 text 32 240 _A", "1 text 32 260 _B",
                                                 "1 text 72 260 _C", "1 text 82 340 _D", "1 text 72 360 _E",
                                                 "1 clear 10", "1 text 72 340 _F", "1 clear 10",
                                                 "1 text 32 240 _G"}));
  MessageSlot& s = slot(t);
  EXPECT_EQ(s.locateX, 40);
  EXPECT_EQ(s.locateY, 100);
}

TEST_F(Msg, FontColourScaleAndSpeed) {
  a.label("main");
  // The second code 8 has a form the runner does not act on, so the colour checked below must
  // still be the one set by the first. Code 48 takes the character delay from option byte 58, set
  // to 3 below.
  open().code(3, 0).code(8, 1).w32(0x123456).code(32, 2, 3).text("ＡＢ_C").code(2).text("_D").code(8, 7).code(48).code(15);
  TACoptions()[58] = 3;
  ActTask* t = start();
  frames(1);
  MessageSlot& s = slot(t);
  EXPECT_EQ(s.font, 0);
  EXPECT_EQ(s.color, 0x123456u);
  std::vector<std::string> e = events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2], "1 text 32 548 _D");  // three characters at scale 2 of 20 pixels, 3 x 20 down
  EXPECT_EQ(s.cursorX, 32 + 2 * 20);
  EXPECT_EQ(s.delay, 3);
  EXPECT_EQ(s.delayCounter, 3);
  MSQsetScale(1, 1);
}

TEST_F(Msg, CallsAndReturnsWithTheirLimits) {
  a.label("main");
  // The text at rec calls itself until the stack of five is full. The sixth call is refused and
  // falls through to code 15, so frame 1 logs the open and five S.
  open().code(9).addr("rec").text("_X").code(10);  // the last return finds the stack empty
  a.label("rec").text("_S").code(9).addr("rec").code(15).code(10);
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(events().size(), 6u);  // five calls went in, the sixth found the stack full
  EXPECT_EQ(slot(t).depth, 5);
  EXPECT_TRUE(debugLogHas("the return stack is full"));
  // Each frame takes one return, which lands on the code 15 after the call and yields again. Depth
  // goes 5, 4, 3, 2, 1 over frames 1 to 5; the next return reaches main, where X starts at 32 + 5
  // x 10 = 82.
  frames(4);
  EXPECT_EQ(slot(t).depth, 1);
  frames(1);
  EXPECT_EQ(events().end()[-2], "6 text 82 488 _X");
  EXPECT_EQ(events().back(), "6 end");
  EXPECT_FALSE(ACTisLive(t));
}

TEST_F(Msg, ReturnFromAnEmptyStackEndsTheMessage) {
  a.label("main");
  // No call came before this return, so the message ends with its task and the X behind it is not
  // shown.
  open().code(10).text("_X");
  ActTask* t = start();
  frames(1);
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_EQ(events().back(), "1 end");
  EXPECT_TRUE(debugLogHas("empty return stack"));
}

TEST_F(Msg, SwitchesAndTheirForms) {
  struct Case {
    int code, kind, operand, count, form, var;
    const char* shown;
  };
  // Code 19 jumps and code 20 calls. Kind 1 takes the index from the variable named by the
  // operand, form 0 lists the targets inside the code and form 1 names a table of them.
  const Case cases[] = {
      {19, 1, 5, 3, 0, 7, "_c"},  // clamped to the third target
      {19, 1, 5, 3, 0, 1, "_b"},
      {19, 0, 5, 3, 0, 1, "_a"},  // kind 0 gives 0
      {19, 1, 5, 3, 1, 2, "_c"},  // through a table
      {19, 1, 5, 0, 0, 2, "_n"},  // no target: after the code
      {19, 1, 5, 3, 2, 2, "_n"},  // another form: 8 bytes, nothing
      {20, 1, 5, 3, 0, 1, "_b_n"},  // a call comes back after the code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fresh();
    a.label("main");
    // These eight bytes are the fixed part of the code. Only form 0 adds addresses in line and
    // only form 1 adds a table address, so a wrong length for form 2 would make the runner read
    // the following text from the wrong byte.
    open().code(uint8_t(c.code), uint8_t(c.kind), uint8_t(c.operand)).b8(uint8_t(c.count)).b8(uint8_t(c.form)).w16(0);
    if (c.form == 0)
      for (int i = 0; i < c.count; i++) a.addr(std::string(1, char('a' + i)));
    if (c.form == 1) a.addr("table");
    a.text("_n").code(15);
    for (int i = 0; i < 3; i++) a.label(std::string(1, char('a' + i))).text(std::string("_") + char('a' + i)).code(10);
    a.label("table").addr("a").addr("b").addr("c");
    gsqVars[5] = c.var;
    ActTask* t = start();
    frames(1);
    std::string shown;
    for (const std::string& e : events())
      if (e.find("text") != std::string::npos) shown += e.substr(e.rfind(' ') + 1);
    // Only the beginning is compared, over the length of the expected text. The jump cases check
    // where the run went first, and the call case also checks that "_n" follows "_b".
    EXPECT_EQ(shown.substr(0, std::strlen(c.shown)), c.shown);
    ACTdelete(t);
  }
}

TEST_F(Msg, BranchOnVariables) {
  struct Case {
    int v5, v6;
    bool jumps;
  };
  const Case cases[] = {{2, 0, false}, {3, 0, true}, {3, 1, false}};
  for (const Case& c : cases) {
    fresh();
    a.label("main");
    // The list has two items and the jump needs both. The first fails when variable 5 is 2 and
    // passes when it is 3; the second passes when variable 6 is 0 and fails when it is 1.
    open().code(18, 1).addr("target").b8(1).b8(5).b8(2).b8(0).b8(6).b8(6).w16(0).w32(0).b8(0).b8(0).w16(0);
    a.text("_F").code(15).label("target").text("_T").code(15);
    gsqVars[5] = c.v5, gsqVars[6] = c.v6;
    ActTask* t = start();
    frames(1);
    EXPECT_EQ(events().back().substr(events().back().size() - 2), c.jumps ? "_T" : "_F") << c.v5 << " " << c.v6;
    ACTdelete(t);
  }
}

TEST_F(Msg, AssignmentListsOnVariablesAndRecords) {
  a.label("main");
  // The operand after the code picks the area that the list changes: 1 the script variables, 2 the
  // task, 3 its extension record. An item with first byte 255 ends each list, and the runner must
  // find it even when it changes nothing, or it would take list bytes for text.
  open().code(17, 1).b8(9).b8(7).w16(0).w32(0x80000001u).b8(255).b8(0).w16(0);  // or, then the end item
  a.code(17, 1).b8(4).b8(8).b8(0xFE).b8(0).b8(5).b8(9).w16(0xFFFF).b8(1).b8(10).b8(200).b8(0).b8(255).b8(0).w16(0);
  // The word 0x1234 is stored at offset 32 of the task, its result field, and the second item then
  // takes out bit 0x04, which leaves 0x1230.
  a.code(17, 2).b8(2).b8(32).w16(0x1234).b8(10).b8(32).b8(0x04).b8(0).b8(255).b8(0).w16(0);
  a.code(17, 9).b8(1).b8(11).b8(99).b8(0).b8(255).b8(0).w16(0);  // another area: walked, nothing changed
  a.code(17, 3).b8(3).b8(0).w16(0).w32(5).b8(255).b8(0).w16(0);  // an extension record outside: not written
  // The condition fails for a field read as 0, so the run goes on to A. If it passed, the jump to
  // main would run the whole text again.
  a.code(18, 3).addr("main").b8(1).b8(0).b8(0).b8(0).b8(0).b8(0).w16(0);  // ... and read as 0
  a.text("_A").code(15);
  gsqVars[7] = 6, gsqVars[8] = 10, gsqVars[9] = 3;
  ActTask* t = start();
  // An address that does not resolve, set before the first frame, so the area 3 codes meet a
  // record they can neither write nor read.
  t->ext = 0x0BAD0000;
  frames(1);
  EXPECT_EQ(uint32_t(gsqVars[7]), 0x80000007u);
  EXPECT_EQ(gsqVars[8], 8);  // a byte added sign-extended
  EXPECT_EQ(gsqVars[9], 2);
  EXPECT_EQ(gsqVars[10], 200);
  EXPECT_EQ(gsqVars[11], 0);
  EXPECT_EQ(t->result, 0x1230);
  EXPECT_EQ(events().back(), "1 text 32 488 _A");
}

TEST_F(Msg, NumbersOfEveryWidth) {
  struct Case {
    int32_t value;
    int width;
    const char* text;
  };
  // A positive width pads with spaces, a negative one with zeros, and 0 takes the digits as they
  // are. A field that is too narrow keeps the right end: 12345 in two places shows 45, and -5 in
  // one place loses its sign. Zero padding goes in front of the sign, as in 0-42.
  const Case cases[] = {{7, -3, "_0_0_7"}, {7, 3, "_ _ _7"}, {-42, 0, "_-_4_2"}, {-42, -4, "_0_-_4_2"},
                        {0, 0, "_0"},      {12345, 2, "_4_5"}, {-5, 1, "_5"}};
  for (const Case& c : cases) {
    fresh();
    a.label("main");
    open().code(33, 0, uint8_t(int8_t(c.width))).w32(uint32_t(c.value)).code(15);
    ActTask* t = start();
    frames(1);
    EXPECT_EQ(events().back(), std::string("1 text 32 488 ") + c.text);
    EXPECT_EQ(slot(t).cursorX, 32 + int(std::strlen(c.text)) / 2 * 10);
    ACTdelete(t);
  }
  a = MsqTextAsm{};
  gEvents.clear();
  gFrame = 0;
  a.label("main");
  // The first number reads variable 12 and takes two places, so the second starts at 32 + 20 = 52.
  // Its field of 127 characters is 254 bytes, and only the length of that line is checked.
  open().code(33, 1, 0).b8(12).b8(0).w16(0).code(33, 0, 127).w32(1).code(15);  // kind 1, then a capped field
  gsqVars[12] = 31;
  start();
  frames(1);
  EXPECT_EQ(events()[1], "1 text 32 488 _3_1");
  EXPECT_EQ(events()[2].size(), std::string("1 text 52 488 ").size() + 254);
}

TEST_F(Msg, CodeZeroInAScriptTaskResumesTheScript) {
  a.label("main").text("_A").code(0);
  load();
  ActTask* s = ACTcreate(&GSQrun, 0);
  s->msgSlot = MSQallocSlot(at("main"), s);
  // The qualified name is the engine's entry, not the function of the same name in kyr::msq. The
  // exec field holds a function id, and code 0 puts the script runner's id back there instead of
  // deleting a task that came from a script.
  s->exec = SPCfuncId(&kyr::MSQrun);
  frames(1);
  EXPECT_TRUE(ACTisLive(s));
  EXPECT_EQ(s->exec, SPCfuncId(&GSQrun));
  EXPECT_FALSE(MSQisActive());
  // A slot index outside the table ends the same way without a slot.
  s->msgSlot = 16;
  s->exec = SPCfuncId(&kyr::MSQrun);
  frames(1);
  EXPECT_EQ(s->exec, SPCfuncId(&GSQrun));
  EXPECT_TRUE(debugLogHas("no message slot 16"));
}

TEST_F(Msg, SpawnsAndScriptCalls) {
  a.label("main");
  // Code 16 starts a script task and code 22 a child of the message, which with the message itself
  // makes three tasks. Code 23 runs script words on the message task without handing the task over
  // to the script runner.
  open().code(16, 5).addr("script").code(22, 6).addr("script").text("_A").code(23).addr("flag").code(15);
  a.label("script").b8(0x10).b8(11).w16(0).b8(0x10).b8(11).w16(0);
  a.label("flag").b8(0x10).b8(46).w16(7).b8(0x10).b8(11).w16(0);
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(ACTcount(), 3);
  EXPECT_TRUE(t->flags & ACT_PAUSE);
  int walk = ACTwalkBegin(6);
  ActTask* child = static_cast<ActTask*>(ACTwalkNext(walk));
  ACTwalkEnd(walk);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->parent, ACTaddr(t));
  EXPECT_EQ(events().size(), 1u);  // the child's spawn yields
  EXPECT_EQ(child->ip, at("script") + 4);  // it ran its first word in the same frame
  // The message was left paused when it started its child. Lifting the pause by hand lets it go on
  // with the text after code 22 in the next frame.
  t->flags &= ~ACT_PAUSE;
  frames(1);
  EXPECT_TRUE(GSQtestFlag(7));  // the script code ran for the message task at once
  EXPECT_EQ(t->exec, SPCfuncId(&kyr::MSQrun));

  // Without an owner the window, move and child codes do nothing.
  fresh();
  a.label("main");
  open().code(7, 5, 0).w16(6).w16(0).code(22, 6).addr("main").text("_B").code(0);
  load();
  ActTask* s = ACTcreate(&GSQrun, 0);
  s->msgSlot = MSQallocSlot(at("main"), nullptr);
  int count = ACTcount();
  // Called directly, outside the frame loop, so the events carry frame 0. No window was opened
  // either, which puts the text at (0, 0).
  kyr::MSQrun(s);
  EXPECT_EQ(ACTcount(), count);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(s->pos[0], 0);
  EXPECT_EQ(events(), (std::vector<std::string>{"0 text 0 0 _B", "0 end"}));
}

TEST_F(Msg, SelectRecords) {
  uint32_t members = SPCalloc(CRP_MEMBER_RECORDS * sizeof(Member), "members");
  ASSERT_EQ(CRPsetMemberTable(members, 0), 1);
  CorpsBlock* c = CRPcorps();
  // The corps stands at position 2 and squad 1 is placed there, which makes squad 1 the current
  // one. Its leader is a position, not a member id: position 2 holds member 9.
  c->position = 2;
  c->squadAt[2] = 1;
  Squad* q = CRPsquad(1);
  q->leader = 2;
  q->members[0] = 3, q->members[2] = 9;
  struct Case {
    int sub, n;
    uint32_t ext;
    int32_t result;
  };
  // Subcodes 0 to 4 put a record address in ext, while 16 and 17 put a number in result. Index 4
  // means the current squad for subcode 2 and the leader for 4 and 17. An index past the range, or
  // an unknown subcode, leaves both fields as they were.
  const Case cases[] = {
      {0, 0, CRP_OPTIONS, -7},         {1, 0, CRP_CORPS, -7},
      {2, 4, CRPsquadAddr(1), -7},     {2, 3, CRPsquadAddr(3), -7},
      {2, 5, 1, -7},                   {3, 12, CRPmemberAddr(12), -7},
      {3, 34, 1, -7},                  {4, 0, CRPmemberAddr(3), -7},
      {4, 4, CRPmemberAddr(9), -7},    {4, 5, 1, -7},
      {16, 0, 1, 1},                   {17, 4, 1, 9},
      {17, 0, 1, 3},                   {17, 9, 1, -7},
      {9, 0, 1, -7},
  };
  for (const Case& k : cases) {
    fresh();
    a.label("main").code(28, uint8_t(k.sub), uint8_t(k.n)).code(15);
    ActTask* t = start();
    // Marker values that no successful selection in the table leaves in the field it writes, so an
    // untouched field can be told from a written one.
    t->ext = 1;
    t->result = -7;
    frames(1);
    EXPECT_EQ(t->ext, k.ext) << k.sub << " " << k.n;
    EXPECT_EQ(t->result, k.result) << k.sub << " " << k.n;
    ACTdelete(t);
  }
}

TEST_F(Msg, SeventeenthSlotAndUnresolvableTexts) {
  // The first frame shows A and yields, which keeps all the slots taken. The goto then names an
  // address that does not resolve.
  a.label("main").text("_A").code(15).code(1).w32(0x0BAD0000);
  load();
  for (int i = 0; i < kMessageSlots; i++) ASSERT_TRUE(MSQstart(at("main"), 1));
  int before = ACTcount();
  EXPECT_EQ(MSQallocSlot(at("main"), nullptr), -1);
  // A refused start must not leave a task behind, which the unchanged count confirms. A bad text
  // address, by contrast, is accepted at the start and ends the message on its first run, as the
  // last lines show.
  EXPECT_EQ(MSQstart(at("main"), 1), nullptr);
  EXPECT_EQ(ACTcount(), before);
  frames(2);  // the goto to nowhere ends every message
  EXPECT_EQ(ACTcount(), 0);
  EXPECT_FALSE(MSQisActive());
  EXPECT_TRUE(debugLogHas("a text address does not resolve"));
  ActTask* t = MSQstart(0x0BAD0000, 1);
  frames(1);
  EXPECT_FALSE(ACTisLive(t));
}

TEST_F(Msg, UnknownCodesStepOverAndLoopsYield) {
  a.label("main");
  // Codes without a meaning are followed by known codes in forms without one. Codes 49 and 50 are
  // eight bytes long, hence the extra zero words; a wrong step would show as stray text or move A
  // from its place.
  open().code(12).code(24).code(80).code(255).code(8, 9).code(55, 9).code(49, 7).w32(0).code(50, 0x78).w32(0);
  a.text("_A").code(15).label("loop").code(26).code(1).addr("loop");
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 3", "1 text 32 488 _A"}));
  // The loop has no yield, so the run budget stops it for this frame with a diagnostic. The
  // message stays alive and is not ended by this.
  frames(1);
  EXPECT_TRUE(ACTisLive(t));
  EXPECT_TRUE(debugLogHas("runs on without yielding"));
}

// A corps in the script space: member table, current squad 1 of members 3, 9 and 12
// with its leader at position 2 (member 9), the name table (entry 4), the item, skill
// and mission tables with one text each.
class World : public Msg {
 protected:
  void SetUp() override {
    Msg::SetUp();
    uint32_t members = SPCalloc(CRP_MEMBER_RECORDS * sizeof(Member), "members");
    ASSERT_EQ(CRPsetMemberTable(members, 0), 1);
    CorpsBlock* c = CRPcorps();
    c->position = 2;
    c->squadAt[2] = 1;
    // Status bytes exist for members from 1 on, so member 12 has index 11.
    c->status[12 - 1] = 0x02;  // member 12 is down
    Squad* q = CRPsquad(1);
    q->leader = 2;
    q->members[0] = 3, q->members[1] = 12, q->members[2] = 9;
    block_ = SPCalloc(0x10000, "tables");
    appTables[4] = table(256, 4);
    put32(appTables[4] + 4 * 9, text("_N_i_n_e"));
    // The name ends in two full-width spaces, which the name code strips before it places the name
    // in its field.
    put32(appTables[4] + 4 * 5, text("_A_B\x81\x40\x81\x40"));
    put32(appTables[4] + 4 * 6, text("_L_o_n_g_e_r_N_a_m_e"));
    appTables[0] = table(CRP_ITEMS, 24);
    put32(appTables[0] + 24 * 40 + 0, text("_S_w_o_r_d"));
    put32(appTables[0] + 24 * 40 + 16, text("_B_l_a_d_e"));
    // The help text ends with code 10, a return, because code 57 calls it; without that the runner
    // would not come back to the message.
    put32(appTables[0] + 24 * 40 + 4, text("_H_e_l_p$\x0A\x00\x00"));
    appTables[2] = table(2, 4);
    // Table 2 holds two addresses of further tables with rows of 16 bytes. The skill name is in
    // the second, so it takes one more read than the others.
    put32(appTables[2], table(256, 16));
    put32(appTables[2] + 4, table(256, 16));
    put32(SPCread32(appTables[2] + 4) + 16 * 7, text("_F_i_r_e"));
    appTables[6] = table(256, 12);
    put32(appTables[6] + 12 * 2, text("_G_u_a_r_d"));
    appTables[7] = table(CRP_MISSIONS, 20);
    put32(appTables[7] + 20 * 3 + 8, text("_K_i_n_g"));
  }
  // Hands out the next piece of block_ and never takes one back. There is no check against the
  // block's 0x10000 bytes, so rows added to the fixture must still fit.
  uint32_t table(int rows, int size) {
    uint32_t at = block_ + used_;
    used_ += uint32_t(rows * size);
    return at;
  }
  uint32_t text(const std::string& s) {
    uint32_t at = table(int(s.size()) + 1, 1);
    std::memcpy(SPCptr(at, uint32_t(s.size()) + 1), s.c_str(), s.size() + 1);
    return at;
  }
  void put32(uint32_t at, uint32_t v) { SPCwrite32(at, v); }
  // The texts a message shows in its first frame.
  std::string shown(ActTask* t) {
    (void)t;
    // The frame number is cut off, because the callers run one text over varying numbers of frames
    // and compare only positions and bytes.
    std::string out;
    for (const std::string& e : events())
      if (e.find(" text ") != std::string::npos) out += e.substr(e.find(" text ") + 6) + "|";
    return out;
  }
  uint32_t block_ = 0, used_ = 0;
};

TEST_F(World, NamesOfEveryClass) {
  struct Case {
    int classKind, operand, width;
    const char* text;
  };
  // The low bits of the first value say how the operand is read and the rest is the class. A width
  // sets where E follows: in a field of 8 it starts at 32 + 80 = 112, and a centred name of two
  // characters moves in by (8 - 2) / 2 = 3 places. Longer names are not cut.
  const Case cases[] = {
      {0, 9, 0, "32 488 _N_i_n_e|72 488 _E|"},
      {8, 2, 0, "32 488 _N_i_n_e|72 488 _E|"},      // the member at position 2
      {8 | 1, 20, 0, "32 488 _N_i_n_e|72 488 _E|"},  // the position from variable 20
      {24, 7, 0, "32 488 _F_i_r_e|72 488 _E|"},
      {32, 40, 0, "32 488 _S_w_o_r_d|82 488 _E|"},
      {40, 40, 0, "32 488 _B_l_a_d_e|82 488 _E|"},
      {72, 2, 0, "32 488 _G_u_a_r_d|82 488 _E|"},
      {88, 3, 0, "32 488 _K_i_n_g|72 488 _E|"},
      {0, 5, 8, "32 488 _A_B|112 488 _E|"},   // spaces stripped, the field of 8 kept
      {0, 5, -8, "62 488 _A_B|112 488 _E|"},  // centred 3 glyphs in
      {0, 6, 4, "32 488 _L_o_n_g_e_r_N_a_m_e|132 488 _E|"},
      {0, 6, -4, "32 488 _L_o_n_g_e_r_N_a_m_e|132 488 _E|"},
      {8, 5, 3, "62 488 _E|"},    // a position outside the squad: an empty name
      {104, 1, 0, "32 488 _E|"},  // a class without a table
  };
  for (const Case& c : cases) {
    fresh();
    a.label("main");
    open().code(50, uint8_t(c.classKind), uint8_t(c.operand)).b8(uint8_t(int8_t(c.width))).b8(0).w16(0).text("_E");
    a.code(15);
    gsqVars[20] = 2;
    ActTask* t = start();
    frames(1);
    EXPECT_EQ(shown(t), c.text) << c.classKind << " " << c.operand << " " << c.width;
    ACTdelete(t);
  }
}

TEST_F(World, SpeakerListsAndTheirDraws) {
  a.label("main");
  a.code(51, 0).code(51, 8).code(17, 1).b8(1).b8(30).b8(0).b8(0).b8(255).b8(0).w16(0);
  // The list is 3, 9. Drawing 9 swaps it to the front, giving 9, 3 with one taken; drawing 3 makes
  // it two taken, and drawing 3 again changes nothing. The last draw takes 9 once more and swaps
  // it to the last taken place, which leaves 3, 9. Variable 9 receives the drawn member.
  a.code(51, 1).code(51, 16).code(51, 17, 3).code(51, 17, 3).code(51, 20).code(15);
  gsqVars[10] = 12;  // not in the list of op 1: the first entry
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(msqState.speakerCount, 2);  // 12 is down
  // 16 takes the leader 9, 17 takes 3 and then 3 again, 20 misses 12 and takes the
  // first entry (9, already taken: swapped to the last taken place).
  EXPECT_EQ(gsqVars[9], 9);
  EXPECT_EQ(msqState.speakerCursor, 2);
  EXPECT_EQ(msqState.speakers[0], 3);
  EXPECT_EQ(msqState.speakers[1], 9);
  ACTdelete(t);

  // Random draws with a fixed seed: 19 takes each member once, then starts again; 18
  // never takes the leader and runs out when only the leader is left.
  fresh();
  a.label("main").code(51, 0);
  for (int i = 0; i < 4; i++) a.code(51, 19).code(15);
  // The bit 0x80 adds an address to jump to when the draw finds nobody. Two draws use up members 3
  // and 12, so the third jumps to gone, which sets variable 50 to 1.
  a.code(51, 0).code(51, 18).code(15).code(51, 18).code(15).code(51, 0x80 | 18).addr("gone").code(15);
  a.label("gone").code(17, 1).b8(1).b8(50).b8(1).b8(0).b8(255).b8(0).w16(0).code(15);
  mthSeed = 1234;
  t = start();
  std::vector<int> drawn;
  for (int i = 0; i < 6; i++) {
    frames(1);
    drawn.push_back(gsqVars[9]);
  }
  // Only the first three draws are compared, as a sorted set, since their order depends on the
  // random numbers. The fourth belongs to the next round and may be any member.
  std::vector<int> first(drawn.begin(), drawn.begin() + 3);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<int>{3, 9, 12}));
  EXPECT_NE(drawn[4], 9);
  EXPECT_NE(drawn[5], 9);
  EXPECT_NE(drawn[4], drawn[5]);
  EXPECT_EQ(gsqVars[50], 0);
  frames(1);
  EXPECT_EQ(gsqVars[50], 1);
  ACTdelete(t);
  fresh();
  a.label("main").code(51, 0x80 | 19).addr("empty").code(15).label("empty").text("_X").code(15);
  // No list is built in this text and fresh() has cleared the old one. With the squad emptied as
  // well, the draw has no member to take.
  CRPsquad(1)->members[0] = CRPsquad(1)->members[1] = CRPsquad(1)->members[2] = 0;
  t = start();
  gsqVars[9] = 5;
  frames(1);
  EXPECT_EQ(gsqVars[9], 0);  // an empty list takes nothing and jumps
  EXPECT_EQ(shown(t), "0 0 _X|");
}

TEST_F(World, GradeJumpsAndItemHelp) {
  a.label("main");
  open().code(56, 1, 3).addr("g0").addr("g1").addr("g2");
  a.label("g0").text("_0").code(15);
  a.label("g1").text("_1").code(15);
  // Code 56 without targets falls through to the next code. Code 57 then shows the help of the
  // item in window 5.
  a.label("g2").text("_2").code(56, 0, 0).code(57, 5).text("_Z").code(15);
  WNDinitStates();
  WNDsetStateValue(5, 0, 32 | 3);
  // Item 40 is the row for which the fixture stores a help text. That text is four characters
  // long, so Z follows at 42 + 40 = 82.
  WNDsetStateValue(5, 10, 40);
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(shown(t), "32 488 _2|42 488 _H_e_l_p|82 488 _Z|");  // the help text returns
}

TEST_F(World, TheBoxOpensAndClosesStepByStep) {
  a.label("main");
  // The box has its corner at (10, 20), is 100 wide and 40 high, and grows out of the point (60,
  // 40), its own centre. The four colours follow.
  open().code(55, 0, 3).w16(10).w16(20).w16(100).w16(40).w16(60).w16(40);
  a.w32(0xFF0000FFu).w32(0xFF00FF00u).w32(0xFFFF0000u).w32(0xFFFFFFFFu);
  // Subcode 2 sets the box's state and subcode 4 holds the text until the box reaches the one
  // named. State 1 starts the opening and 3 is fully open; 4 starts the closing and 5 is its end.
  a.code(55, 2, 1).code(55, 4, 3).text("_O").code(6).code(55, 2, 4).code(55, 4, 5).text("_C").code(15);
  ActTask* t = start();
  // Task positions are 16.16 fixed point. The box's display part holds floats, so the value read
  // from it further down is 100.0.
  t->pos[0] = 100 << 16, t->pos[1] = 50 << 16;
  frames(1);
  ActTask* box = MSQslotBox(t->msgSlot);
  ASSERT_TRUE(box);
  EXPECT_EQ(ACTlistOf(box), kBoxList);
  EXPECT_EQ(box->flags, 0x43u);
  // Reads one coordinate of corner k from the box task's display part, where each corner takes
  // three floats. The bytes are copied out because the task has no typed field for them here.
  auto corner = [&](int k, int axis) {
    float v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(box) + 224 + 12 * k + 4 * axis, 4);
    return v;
  };
  EXPECT_EQ(MSQbox(box)->state, 2);
  EXPECT_EQ(corner(0, 0), 60.0f);  // state 1: the start point
  std::vector<float> lefts;
  for (int i = 0; i < 4; i++) {
    frames(1);
    lefts.push_back(corner(0, 0));
  }
  // Steps of a quarter toward (10, 20) - (110, 60), then the full box.
  EXPECT_EQ(lefts, (std::vector<float>{47.5f, 35.0f, 22.5f, 10.0f}));
  EXPECT_EQ(corner(3, 0), 110.0f);
  EXPECT_EQ(corner(3, 1), 60.0f);
  EXPECT_EQ(MSQbox(box)->state, 3);
  float x;
  std::memcpy(&x, reinterpret_cast<uint8_t*>(box) + 168, 4);
  EXPECT_EQ(x, 100.0f);
  frames(1);
  EXPECT_NE(shown(t).find("_O"), std::string::npos);
  gsqPadHeld = 0x100;
  frames(1);
  gsqPadHeld = 0;
  frames(1);  // the key closes: three steps back, then state 5 and the box is gone
  // The bound keeps a box that fails to close from hanging the test. MSQslotBox gives null once
  // the box is gone.
  for (int i = 0; i < 5 && MSQslotBox(t->msgSlot); i++) frames(1);
  EXPECT_FALSE(ACTisLive(box));
  frames(1);
  EXPECT_NE(shown(t).find("_C"), std::string::npos);

  // A box pointer that names another task (or a later life of the box's record) is none.
  ACTdelete(t);
  fresh();
  a.label("main").code(55, 4, 5).text("_N").code(15);
  t = start();
  ActTask* other = ACTcreate(nullptr, 3);
  // The slot now names a live task that it did not make. The wait for state 5 must not read that
  // task as a box, so it falls through and N appears in the same frame.
  msqSlots[t->msgSlot].frameTask = ACTaddr(other);
  frames(1);
  EXPECT_EQ(shown(t), "0 0 _N|");
}

TEST_F(World, PortraitsDrawIntoTheOwnersCell) {
  struct Case {
    int place, classKind, operand;
    int surface, cel, x;  // surface 0: nothing drawn
  };
  // Place 0 draws at x 8 and place 1 at x 496, counted from the cell's left edge at 32; place 2
  // draws nothing. Position 4 picks the leader for the select codes but gives no portrait here.
  const Case cases[] = {
      {0, 0, 7, 41, 7, 8},  {1, 8, 2, 41, 9, 496}, {0, 16 | 1, 20, 44, 33, 8}, {1, 64, 5, 44, 5, 496},
      {2, 0, 7, 0, 0, 0},   {0, 8, 4, 0, 0, 0},    {0, 32, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fresh();
    a.label("main");
    open(10).code(49, uint8_t(c.place), uint8_t(c.classKind)).b8(uint8_t(c.operand)).b8(0).w16(0).code(15);
    gsqVars[20] = 33;
    // The portrait is built in this shared buffer. Clearing it first makes a case that draws
    // nothing read as zeros instead of the portrait of the case before.
    std::memset(msqText.celPart, 0, sizeof msqText.celPart);
    ActTask* t = start();
    frames(1);
    uint16_t cel, surface;
    int32_t x;
    std::memcpy(&cel, msqText.celPart + 8, 2);
    std::memcpy(&surface, msqText.celPart + 10, 2);
    std::memcpy(&x, msqText.celPart + 16, 4);
    EXPECT_EQ(surface, c.surface) << c.place << " " << c.classKind;
    EXPECT_EQ(cel, c.cel) << c.place << " " << c.classKind;
    EXPECT_EQ(x, c.surface ? (32 + c.x) << 16 : 0) << c.place << " " << c.classKind;
    ACTdelete(t);
  }
}

}  // namespace
}  // namespace kyr::msq
