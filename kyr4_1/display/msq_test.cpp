// The message runner over assembled texts: the printer with its delay and skip, every
// '$' code, the slots' life, the box task, and the refusals of texts it cannot trust.
#include "kyr4_1/display/msq.h"

#include <gtest/gtest.h>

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
#include "tools/cnxwriter.h"
#include "tools/gsqasm.h"
#include "tools/imgwriter.h"
#include "tools/kyrfake.h"
#include "tools/msqasm.h"

namespace kyr::msq {
namespace {

using namespace tac;
using plat::debugLogHas;

std::vector<std::string> gEvents;
int gFrame;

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

IndexedImage fontImage(int cw, int ch) {
  IndexedImage img;
  img.width = cw * 16;
  img.height = ch * 16;
  img.pixels.assign(size_t(img.width) * size_t(img.height), 1);
  img.paletteRgb.assign(256 * 3, 255);
  return img;
}

class Msg : public testing::Test {
 protected:
  void SetUp() override {
    SPCreset();
    plat::ddSetDisplayFormat(plat::kRgb565);
    ASSERT_EQ(dgl::DGLinit(dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE), 1);
    ASSERT_EQ(kyrFakeStartRun(), 1);
    MSQresetSlots();
    MSQregister();
    ASSERT_EQ(MSQinit(kTextLayer, kTextLayerWidth, kTextLayerHeight, MSQtextCellTable(), textCellBackground), 1);
    for (int f = 0; f < 2; f++) {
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
    gsqPadPressed = gsqPadHeld = 0;
  }
  void TearDown() override {
    MSQsetEventLog(nullptr);
    MSQreleaseFonts();
    for (uint32_t& t : appTables) t = 0;
    CRPforgetTables();
    GSQfreeBanks();
    dgl::DGLrelease();
    SPCreset();
  }
  // Loads the text into bank 1; label addresses from then on.
  void load() {
    std::vector<uint8_t> img = a.image(ovlBankTable[1].id);
    std::vector<uint8_t> packed = CNXencode(img.data(), img.size());
    ASSERT_EQ(OVLloadPacked(&ovlBankTable[1], packed.data(), uint32_t(packed.size()), ovlBankTable[0].committed, 1), 1);
  }
  uint32_t at(const std::string& label) { return ovlBankTable[1].base + a.offsetOf(label); }
  // A message task in list 0 on the text at label, after loading.
  ActTask* start(const std::string& label = "main") {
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
  MessageSlot& slot(ActTask* t) { return msqSlots[t->msgSlot]; }
  // A window on a cell (3 at (32, 488)) in the small font, as texts open them.
  MsqTextAsm& open(int cell = 3) { return a.code(13).w16(uint16_t(cell)).w16(0).code(3, 1); }
  std::vector<std::string> events() { return gEvents; }
  // A new text and free slots for the next case of a table.
  void fresh() {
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
  open().text("_A_B").code(15).text("_C").code(15).code(0);
  ActTask* t = start();
  frames(3);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 3", "1 text 32 488 _A_B", "2 text 52 488 _C", "3 end"}));
  EXPECT_FALSE(ACTisLive(t));
  EXPECT_FALSE(MSQisActive());
}

TEST_F(Msg, DelayThreeAndASkip) {
  a.label("main");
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
  open(10).text("_A").code(2).text("_B").code(14, 40, 0).w16(0xFFFF).w16(0).text("_C");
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
  open().code(9).addr("rec").text("_X").code(10);  // the last return finds the stack empty
  a.label("rec").text("_S").code(9).addr("rec").code(15).code(10);
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(events().size(), 6u);  // five calls went in, the sixth found the stack full
  EXPECT_EQ(slot(t).depth, 5);
  EXPECT_TRUE(debugLogHas("the return stack is full"));
  frames(4);
  EXPECT_EQ(slot(t).depth, 1);
  frames(1);
  EXPECT_EQ(events().end()[-2], "6 text 82 488 _X");
  EXPECT_EQ(events().back(), "6 end");
  EXPECT_FALSE(ACTisLive(t));
}

TEST_F(Msg, ReturnFromAnEmptyStackEndsTheMessage) {
  a.label("main");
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
  open().code(17, 1).b8(9).b8(7).w16(0).w32(0x80000001u).b8(255).b8(0).w16(0);  // or, then the end item
  a.code(17, 1).b8(4).b8(8).b8(0xFE).b8(0).b8(5).b8(9).w16(0xFFFF).b8(1).b8(10).b8(200).b8(0).b8(255).b8(0).w16(0);
  a.code(17, 2).b8(2).b8(32).w16(0x1234).b8(10).b8(32).b8(0x04).b8(0).b8(255).b8(0).w16(0);
  a.code(17, 9).b8(1).b8(11).b8(99).b8(0).b8(255).b8(0).w16(0);  // another area: walked, nothing changed
  a.text("_A").code(15);
  gsqVars[7] = 6, gsqVars[8] = 10, gsqVars[9] = 3;
  ActTask* t = start();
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
  open().code(16, 5).w32(0).code(22, 6).w32(0).text("_A").code(23).w32(0).code(15);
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
}

TEST_F(Msg, SelectRecords) {
  uint32_t members = SPCalloc(CRP_MEMBER_RECORDS * sizeof(Member), "members");
  ASSERT_EQ(CRPsetMemberTable(members, 0), 1);
  CorpsBlock* c = CRPcorps();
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
    t->ext = 1;
    t->result = -7;
    frames(1);
    EXPECT_EQ(t->ext, k.ext) << k.sub << " " << k.n;
    EXPECT_EQ(t->result, k.result) << k.sub << " " << k.n;
    ACTdelete(t);
  }
}

TEST_F(Msg, SeventeenthSlotAndUnresolvableTexts) {
  a.label("main").text("_A").code(15).code(1).w32(0x0BAD0000);
  load();
  for (int i = 0; i < kMessageSlots; i++) ASSERT_TRUE(MSQstart(at("main"), 1));
  int before = ACTcount();
  EXPECT_EQ(MSQallocSlot(at("main"), nullptr), -1);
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
  open().code(12).code(24).code(80).code(255).code(8, 9).code(55, 9).code(49, 7).w32(0).code(50, 0x78).w32(0);
  a.text("_A").code(15).label("loop").code(26).code(1).addr("loop");
  ActTask* t = start();
  frames(1);
  EXPECT_EQ(events(), (std::vector<std::string>{"1 open 3", "1 text 32 488 _A"}));
  frames(1);
  EXPECT_TRUE(ACTisLive(t));
  EXPECT_TRUE(debugLogHas("runs on without yielding"));
}

}  // namespace
}  // namespace kyr::msq
