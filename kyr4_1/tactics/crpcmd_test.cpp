// The corps group's table and its system commands: steps, current objects, the frame
// period, the options arithmetic, placing a task, the switch between field and battle.
#include "kyr4_1/tactics/crpcmd.h"

#include <cmath>

#include "engine/gsqsys.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/crptesting.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/mdl.h"
#include "tools/writers/anmwriter.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/cxfwriter.h"

using namespace kyr::tac;

namespace {

// Members 2, 5 and 7 are the ones the current-object cases below expect to find by number.
const char kData[] = "member 2 level=3\nmember 5 level=4\nmember 7 level=9\n";

struct CorpsCommandTest : CorpsScriptTest {
  CorpsCommandTest() { load(kData); }
};

// Builds a script with one group command, any extra words it needs, and a yield. The label "after"
// marks the address just past the command, so a task that also ran the yield stands at that
// address plus 4.
std::string one(int sub, int b2 = 0, int b3 = 0, const std::string& more = "") {
  return "entry s\nlabel s\nop 0x1F " + std::to_string(sub) + " " + std::to_string(b2) + " " + std::to_string(b3) +
         "\n" + more + "label after\nop 0x11 1\n";
}

TEST_F(CorpsCommandTest, EverySubOpStepsByItsSize) {
  // The string holds the operand words that follow the first one, so a handler stepping by the
  // wrong size would miss "after". Sub-op 37 is one past the end of the table and stands for a bad
  // word.
  struct Case {
    int sub;
    const char* more;
    bool fault;
  } cases[] = {{0, "", false},  {1, "", false},  {2, "", false},  {3, "", false},  {4, "", false},
               {5, "", false},  {6, "", false},  {7, "", false},  {8, "", false},  {9, "", false},
               {10, "", false}, {11, "", false}, {12, "", false}, {13, "", false}, {14, "", false},
               {15, "", false}, {16, "", false}, {34, ".w32 0\n", false}, {19, ".w32 0\n", false},
               {20, ".w32 0\n", false}, {21, "", false}, {17, "", false}, {18, "", false},
               {22, ".w32 0\n", false}, {23, "", false}, {24, "", false}, {26, "", false}, {27, "", false},
               {28, "", false}, {29, "", false}, {30, "", false}, {31, ".w32 0\n", false}, {32, "", false},
               {33, "", false}, {36, ".w32 0\n.w32 0\n", false}, {37, "", true}};
  for (const Case& c : cases) {
    // Byte 2 is 0x60 throughout. For the map frame, colour and line wave commands it is an unknown
    // kind, which takes the one-word path; for sub-op 34 it is the width code that is refused, yet
    // both words are stepped over.
    ActTask* t = script(one(c.sub, 0x60, 0, c.more));
    GSQrun(t);
    // A bad word is stepped over and ends the turn before the yield that follows.
    EXPECT_EQ(t->ip, c.fault ? at("after") : at("after") + 4) << c.sub;
    ACTdelete(t);
  }
}

TEST_F(CorpsCommandTest, CurrentObjects) {
  // Squad 1 stands at position 3, which is made the current one, so kind 0 of sub-op 3 has to
  // resolve to squad 1 and not to the position number.
  CorpsBlock* c = CRPcorps();
  c->squadAt[3] = 1;
  c->position = 3;
  Squad* q = CRPsquad(1);
  // Position 1 of the squad stays empty on purpose, for the case that expects record 0.
  q->members[0] = 3, q->members[2] = 5;
  BTLclearSlots();
  btlCombatants[2] = CRPcombatant(2);
  ActTask* shown = ACTcreate(nullptr, 9);
  // Slot 34 is 32 + 2, where kind 16 looks for the task of slot 2.
  GSQsetSlotTask(34, ACTaddr(shown));
  // A recognisable address that shows when a command has left the object alone.
  constexpr uint32_t kBefore = 0x12345678;
  // The task's address is not known until the script is created, so the cases hold this marker and
  // the comparison below replaces it.
  uint32_t self = 1;  // the script task itself
  struct Case {
    int sub, kind, n;
    uint32_t want;
  } cases[] = {{0, 0, 0, self},
               {1, 0, 0, CRP_OPTIONS},
               {2, 0, 0, CRP_CORPS},
               {3, 0, 0, CRPsquadAddr(1)},
               {3, 1, 4, CRPsquadAddr(1)},
               {3, 1, 2, CRPsquadAddr(2)},
               {3, 1, 5, kBefore},
               {3, 2, 0, kBefore},
               {4, 0, 0, CRPmemberAddr(2)},  // the task's slot byte
               {4, 1, 2, CRPmemberAddr(5)},
               {4, 1, 1, CRPmemberAddr(0)},  // an empty position: record 0
               {4, 1, 4, kBefore},
               {4, 2, 7, CRPmemberAddr(7)},
               {4, 2, 34, kBefore},
               {4, 3, 1, kBefore},
               {5, 0, 0, CRPcombatantAddr(2)},
               {5, 1, 3, 0},  // an empty slot
               {5, 1, 10, kBefore},
               {5, 16, 0, ACTaddr(shown)},
               {5, 17, 1, 0},
               {5, 2, 0, kBefore}};
  for (const Case& k : cases) {
    ActTask* t = script(one(k.sub, k.kind, k.n));
    // Kind 0 reads this byte, as a member number in sub-op 4 and as a battle slot in sub-op 5.
    // Kind 16 of sub-op 5 reads it too.
    t->bytes60[2] = 2;
    t->ext = kBefore;
    GSQrun(t);
    EXPECT_EQ(t->ext, k.want == self ? ACTaddr(t) : k.want) << k.sub << " " << k.kind << " " << k.n;
    ACTdelete(t);
  }
  // Without a current squad, kind 0 leaves the object.
  c->position = -1;
  ActTask* t = script(one(3, 0, 0));
  t->ext = kBefore;
  GSQrun(t);
  EXPECT_EQ(t->ext, kBefore);
}

TEST_F(CorpsCommandTest, FramePeriodByKind) {
  struct Case {
    int kind, value, move, battle, display, want;
  } cases[] = {{0, 40, 0, 0, 0, 40},   {1, 0, 0, 0, 0, 1},     {2, 10, 0, 0, 0, 20},  {2, 10, 3, 0, 0, 60},
               {3, 7, 0, 0, 0, 14},    {3, 7, 0, 5, 0, 70},    {4, 0, 1, 0, 1, 24},   {4, 0, 4, 0, 2, 64},
               {4, 0, 4, 0, 3, 32},    {5, 9, 0, 0, 0, 32}};
  uint8_t* o = SPCptr(CRP_OPTIONS, 80);
  for (const Case& c : cases) {
    // The period goes back to 32 before each case, so the last one, kind 5, shows that an unknown
    // kind keeps the period instead of inheriting an earlier result.
    appClock.period = 32;
    // Bytes 59, 60 and 56 of the options block feed the period: kind 2 with value 10 gives 20 when
    // byte 59 is 0 and 60 when it is 3.
    o[59] = uint8_t(c.move), o[60] = uint8_t(c.battle), o[56] = uint8_t(c.display);
    ActTask* t = script(one(6, c.kind, c.value));
    GSQrun(t);
    EXPECT_EQ(appClock.period, c.want) << c.kind << " " << c.value;
    ACTdelete(t);
  }
  // Sub-op 7 stores its operand byte whole in option byte 69, high bit included.
  ActTask* t = script(one(7, 0xA5));
  GSQrun(t);
  EXPECT_EQ(o[69], 0xA5);
}

TEST(CorpsOptions, ArithmeticByOperationAndWidth) {
  // Each row gives the mode byte, the place, the value there before, the operand, the value
  // expected after and the width in bytes. Mode 0xC4 is signed, four bytes wide, operation 4, so
  // -100 / 7 gives -14, cut towards zero.
  struct Case {
    int mode, offset;
    uint32_t target, value, want;
    int width;
  } cases[] = {
      {0x00, 3, 0x11, 0x2F, 0x2F, 1},           {0x01, 3, 0xF0, 0x20, 0x10, 1},
      {0x22, 4, 0x0001, 0x0002, 0xFFFF, 2},     {0x43, 8, 7, 6, 42, 4},
      {0x44, 8, 100, 7, 14, 4},                 {0xC4, 8, uint32_t(-100), 7, uint32_t(-14), 4},
      {0x04, 0, 0xFE, 0x02, 0x7F, 1},           {0x84, 0, 0xFE, 0x02, 0xFF, 1},  // -2 / 2
      {0x45, 8, 100, 7, 2, 4},                  {0xC5, 8, uint32_t(-100), 7, uint32_t(-2), 4},
      {0x44, 8, 5, 0, 5, 4},                    {0x45, 8, 5, 0, 5, 4},
      {0xC4, 8, 0x80000000u, uint32_t(-1), 0x80000000u, 4},
      {0xC5, 8, 0x80000000u, uint32_t(-1), 0x80000000u, 4},
      {0x84, 0, 0x80, 0xFF, 0x80, 1},  // -128 / -1 is 128, a byte again -128
      {0x46, 8, 0xFF00FF, 0x0FF0, 0x0000F0, 4}, {0x47, 8, 0xF000, 0x000F, 0xF00F, 4},
      {0x48, 8, 0xFF, 0x0F, 0xF0, 4},           {0x49, 8, 0, 0x0F, 0xFFFFFFF0u, 4},
      {0x2A, 4, 0, 1, 0xFFFF, 2},               {0x4B, 8, 1, 33, 2, 4},
      {0x4C, 8, 0x80000000u, 31, 1, 4},         {0x0C, 0, 0x80, 7, 1, 1},
      {0x50, 8, 0xFF, 0x0F, 0xF0, 4},           {0x4D, 8, 9, 3, 9, 4},  // code 13: unchanged
      {0x03, 0, 0x10, 0x10, 0x00, 1}};
  for (const Case& c : cases) {
    // A zeroed block makes a write outside the target show up as a nonzero byte.
    uint8_t o[80] = {};
    std::memcpy(o + c.offset, &c.target, size_t(c.width));
    EXPECT_EQ(CRPoptionsOp(o, c.mode, c.offset, c.value), 1);
    uint32_t got = 0;
    std::memcpy(&got, o + c.offset, size_t(c.width));
    EXPECT_EQ(got, c.want) << std::hex << c.mode;
    // Nothing beyond the target's width changes.
    for (int i = 0; i < 80; i++) {
      if (i < c.offset || i >= c.offset + c.width) {
        EXPECT_EQ(o[i], 0) << i;
      }
    }
  }
  uint8_t o[80];
  // The nonzero fill shows that the refused calls below write nothing.
  std::memset(o, 0x11, sizeof o);
  EXPECT_EQ(CRPoptionsOp(o, 0x60, 0, 5), 0);    // width code 0x60
  EXPECT_EQ(CRPoptionsOp(o, 0xE1, 0, 5), 0);    // modes 224 and above
  EXPECT_EQ(CRPoptionsOp(o, 0x40, 77, 5), 0);   // a word past the block
  EXPECT_EQ(CRPoptionsOp(o, 0x20, 79, 5), 0);
  // The last byte of the block is still a legal target, since 79 + 1 is 80; the two-byte write at
  // the same place would end at 81.
  EXPECT_EQ(CRPoptionsOp(o, 0x00, 79, 5), 1);
  for (int i = 0; i < 79; i++) EXPECT_EQ(o[i], 0x11);
  EXPECT_EQ(o[79], 5);
}

TEST_F(CorpsCommandTest, OptionsArithmeticReadsTheValueWord) {
  uint8_t* o = SPCptr(CRP_OPTIONS, 80);
  // The operation is a two-byte addition: 5 + 0x0203 is 0x0208, and the upper half of the operand
  // word is masked away.
  o[20] = 5;
  ActTask* t = script(one(34, 0x21, 20, ".w32 0x00010203\n"));
  GSQrun(t);
  EXPECT_EQ(LEget16(o + 20), 0x0208);  // the u16 at +4 only
  EXPECT_EQ(t->ip, at("after") + 4);
  // Four bytes at 78 would end at 82, so nothing is written, but the task must still step over
  // both words.
  t = script(one(34, 0x40, 78, ".w32 7\n"));
  GSQrun(t);
  EXPECT_EQ(o[78], 0);
  EXPECT_EQ(t->ip, at("after") + 4);
}

TEST_F(CorpsCommandTest, PlaceAndTurnTheTask) {
  kyr::rdr::RDRresetPass();
  // The eye stands on the z axis and looks at the origin, which is what lets the last placement
  // below expect the exact screen centre.
  kyr::rdr::RDRsetView({0, 0, -10}, {0, 0, 0});
  ActTask* t = script(one(9, 0));
  // 48 stage units make one render unit, and the axes change places: the 96 in the second
  // component comes out as 2 in the first.
  t->vecA[0] = 48 * 65536, t->vecA[1] = 96 * 65536, t->vecA[2] = -48 * 65536;
  GSQrun(t);
  EXPECT_EQ(t->pos[0], 2 * 65536);
  EXPECT_EQ(t->pos[1], -65536);
  EXPECT_EQ(t->pos[2], -65536);
  kyr::rdr::RenderRecord* r = kyr::rdr::RDRtaskRecord(t);
  // Nearer the eye by half a unit of the viewing direction.
  t = script(one(9, 1));
  t->vecA[1] = 96 * 65536;
  GSQrun(t);
  r = kyr::rdr::RDRtaskRecord(t);
  const float* inv = kyr::rdr::rdrView.cameraInverse.m;
  EXPECT_FLOAT_EQ(r->pos[0], 2.0f - 0.5f * inv[2]);
  EXPECT_FLOAT_EQ(r->pos[2], -0.5f * inv[10]);
  // A point on the axis of view lands in the screen centre.
  t = script(one(9, 2));
  // With its stage position untouched the task sits at the origin.
  GSQrun(t);
  r = kyr::rdr::RDRtaskRecord(t);
  EXPECT_FLOAT_EQ(r->pos[0], 320.0f);
  EXPECT_FLOAT_EQ(r->pos[1], 240.0f);
  t = script(one(15));
  // A full turn is 0x10000, so 0x4000 is a quarter turn and 0x8000 a half.
  t->angle[0] = 0x4000, t->angle[2] = 0x8000;
  GSQrun(t);
  r = kyr::rdr::RDRtaskRecord(t);
  EXPECT_NEAR(r->rot[0], 1.5707964f, 1e-4);
  EXPECT_EQ(r->rot[1], 0.0f);
  EXPECT_NEAR(r->rot[2], 3.1415927f, 1e-4);
}

TEST_F(CorpsCommandTest, PosesTheObjectsModel) {
  CxfWSpec cxf;
  cxf.roots.resize(1);
  std::vector<uint8_t> model = CXFWbuild(cxf);
  AnmWSpec anim;
  anim.length = 30;
  anim.tracks.resize(1);
  // The x position runs from 1 at frame 0 to 31 at frame 30, one unit a frame, so the value read
  // back tells which frame was used.
  anim.tracks[0].position = {{0, 1, 0, 0}, {30, 31, 0, 0}};
  std::vector<uint8_t> file = ANMWbuild(anim);
  ASSERT_EQ(kyr::mdl::MDLloadImage(40, model.data(), uint32_t(model.size()), ""), 1);
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/a.anm", std::string(file.begin(), file.end())));
  ASSERT_EQ(kyr::anm::ANMload(7, "a.anm"), 1);
  // The current object holds model 40, animation 7, frame 37 (7 of 30); the task none.
  ActTask* holder = ACTcreate(nullptr, 1);
  // The cel word is where the command finds the model number.
  holder->cel = 40;
  SPCwrite16(ACTaddr(holder) + 164, 7);
  SPCwrite16(ACTaddr(holder) + 166, 37);
  // The second command, with operand 0, takes the task itself in place of the current object; both
  // must be stepped over before "after".
  ActTask* t = script(one(16, 1, 0, "op 0x1F 16 0\n"));
  t->ext = ACTaddr(holder);
  GSQrun(t);
  // Frame 37 wraps to 7 in a length of 30, and 1 + 7 gives 8 as the x translation.
  EXPECT_FLOAT_EQ(kyr::mdl::mdlSlots[40].root->local.m[12], 8.0f);
  EXPECT_EQ(t->ip, at("after") + 4);
  kyr::mdl::MDLfree(40);
  kyr::anm::ANMfree(7);
}

// Three entry tables whose entries note a number each: the field's 0-3, the
// battle's 10-13, the sub-image's 20-23.
std::string tables() {
  // Six switches in a row, the second of them to the mode already set, which must run nothing.
  std::string s = "entry s\nlabel s\nop 0x1F 14 0\nop 0x1F 14 0\nop 0x1F 14 1\nop 0x1F 14 0\nop 0x1F 14 1\n"
                  "op 0x1F 14 2\nlabel after\nop 0x11 1\n";
  const char* names[3] = {"field", "battle", "sub"};
  for (int n = 0; n < 3; n++) {
    s += std::string("label ") + names[n] + "\n";
    // Each table is four script addresses, in the order of the entry numbers that hSwitch asks
    // for.
    for (int k = 0; k < 4; k++) s += std::string(".addr ") + names[n] + std::to_string(k) + "\n";
    for (int k = 0; k < 4; k++)
      s += std::string("label ") + names[n] + std::to_string(k) + "\nop 0x11 0 " + std::to_string(10 * n + k) +
           "\nop 0x11 1\n";
  }
  return s;
}

TEST_F(CorpsCommandTest, SwitchRunsTheEntriesOfEachDirection) {
  std::string src = tables();
  ActTask* t = script(src);
  // The addresses are set by hand, so the first entry into battle finds a sub-image present and
  // loads no bank.
  dunFieldScripts = at("field");
  btlSubImage = at("sub");
  kyrFakeClear();
  // neither -> field (2), field again (nothing), field -> battle (3, sub 0), battle ->
  // field (battle 1, sub 1, frees, field 2), field -> battle: the sub-image is forgotten
  // and seq\btl_sub.cfs is missing, so no entry 0; battle -> neither.
  btlFieldScripts = at("battle");
  GSQrun(t);
  EXPECT_EQ(t->ip, at("after") + 4);
  EXPECT_EQ(crpMarks, (std::vector<int>{2, 3, 20, 11, 21, 2, 3}));
  EXPECT_EQ(crpMode, CRP_MODE_NEITHER);
  EXPECT_EQ(btlFieldScripts, 0u);
  EXPECT_EQ(btlSubImage, 0u);
  // The battle's slots were freed once, on the way back to the field.
  int texFrees = 0, mdlFrees = 0, anmFrees = 0;
  // Counting the calls, and not just looking for them, would expose a second round of freeing when
  // battle is left for neither.
  for (const std::string& c : kyrFakeCalls()) {
    texFrees += c.rfind("TEXfree", 0) == 0;
    mdlFrees += c.rfind("MDLfree", 0) == 0;
    anmFrees += c.rfind("ANMfree", 0) == 0;
  }
  EXPECT_EQ(texFrees, 3 + 30);
  EXPECT_EQ(mdlFrees, 767 - 33 + 1);
  EXPECT_EQ(anmFrees, 255 - 33 + 1);
  EXPECT_TRUE(kyrFakeCalled("TEXfree 40"));
  EXPECT_TRUE(kyrFakeCalled("TEXfree 82"));
  // Slot 41 lies in the gap between 40 and 51, which has to stay loaded.
  EXPECT_FALSE(kyrFakeCalled("TEXfree 41"));
}

TEST_F(CorpsCommandTest, EnteringTheBattleLoadsTheSubImage) {
  GsqAsm sub;
  sub.entry("e0").entry("e1").label("e0").op(0x11, 0, 77).op(0x11, 1).label("e1").op(0x11, 0, 78).op(0x11, 1);
  // The image carries the id of bank 45, the bank number hSwitch passes when it loads this path.
  std::vector<uint8_t> img = sub.image(GsqAsm::RSQ, ovlBankTable[45].id);
  std::vector<uint8_t> packed = CNXencode(img.data(), img.size());
  ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/seq/btl_sub.cfs", std::string(packed.begin(), packed.end())));
  ActTask* t = script(one(14, 1, 0, "op 0x1F 14 2\n"));
  GSQrun(t);
  // 77 comes from entry 0 on the way into battle, and 78 from entry 1 of the same loaded table on
  // the way out to neither.
  EXPECT_EQ(crpMarks, (std::vector<int>{77, 78}));
  EXPECT_EQ(crpMode, CRP_MODE_NEITHER);
}

}  // namespace
