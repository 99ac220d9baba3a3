// The corps group's tools: colour arithmetic, copying display state, the keyed store
// and frame animation, slot lookups, the shop, the accounting, the fade, the tick wait
// and the random cone.
#include "kyr4_1/tactics/crptool.h"

#include <cmath>

#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/crptesting.h"

using namespace kyr::tac;

namespace {

const char kData[] =
    "member 1 id=1 level=10\n"
    "member 2 id=2 level=0\n"
    "member 3 id=3 level=50\n"
    "item 5 price=10\n"
    "item 6 price=0\n"
    "item 40 slot=1 mask=0xFFFF price=100\n";

struct CorpsToolTest : CorpsScriptTest {
  CorpsToolTest() { load(kData); }
  // Runs one instruction (with its words) on *keep (made when null), or on a fresh
  // task; how far the command stepped.
  int run(const std::string& op, ActTask** keep = nullptr) {
    ActTask* s = script("entry s\nlabel s\n" + op + "\nlabel after\nop 0x11 1\nlabel far\nop 0x11 1\n");
    ActTask* t = s;
    if (keep) {
      if (!*keep) *keep = ACTcreate(nullptr, 3);
      t = *keep;
      t->ip = s->ip;
      ACTdelete(s);
    }
    GSQrun(t);
    // What the command stepped: the yield after it moves ip 4 more.
    int rel = int(t->ip) - 4 - int(at("s"));
    if (!keep) ACTdelete(t);
    return rel;
  }
  static uint32_t dw(ActTask* t, int off) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(t) + off, 4);
    return v;
  }
  static void setDw(ActTask* t, int off, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(t) + off, &v, 4); }
  static int16_t w16(ActTask* t, int off) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(t) + off, 2);
    return v;
  }
  static void setW16(ActTask* t, int off, int16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(t) + off, &v, 2); }
};

TEST_F(CorpsToolTest, ColourArithmeticAndCopy) {
  ActTask* t = ACTcreate(nullptr, 3);
  setDw(t, 100, 0x10F00820);
  EXPECT_EQ(run("op 0x1F 28 1 100\n.b8 0x20 0x10 0xF0 0x05", &t), 8);
  EXPECT_EQ(dw(t, 100), 0x15FF18FFu);
  EXPECT_EQ(run("op 0x1F 28 2 100\n.b8 0xFF 0x20 0x01 0x10", &t), 8);
  EXPECT_EQ(dw(t, 100), 0x050000FEu);
  EXPECT_EQ(run("op 0x1F 28 0 100", &t), 4);
  for (uint32_t c : kyr::rdr::RDRtaskRecord(t)->color) EXPECT_EQ(c, 0x050000FEu);
  EXPECT_EQ(run("op 0x1F 28 3 100", &t), 4);

  // Copy into another live task: the list half of +4 and the group bytes stay its own.
  ActTask* other = ACTcreate(nullptr, 7);
  other->group = 3, other->groupFlags = 2;
  setDw(t, 120, ACTaddr(other));
  t->flags = 0x43, t->result = 77, t->word16 = 5, t->ext = 0x1234, t->cel = 0x2A0011;
  setW16(t, 6, -20);
  t->bytes60[2] = 4, t->surfaceOffset = 9, t->group = 1;
  t->pos[1] = 99;
  EXPECT_EQ(run("op 0x1F 29 0 120", &t), 4);
  other = ACTtask(dw(t, 120));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->flags, 0x43u);
  EXPECT_EQ(other->list, 7);
  EXPECT_EQ(w16(other, 6), -20);
  EXPECT_EQ(other->result, 77);
  EXPECT_EQ(other->word16, 5u);
  EXPECT_EQ(other->ext, 0x1234u);
  EXPECT_EQ(other->bytes60[2], 4);
  EXPECT_EQ(other->surfaceOffset, 9);
  EXPECT_EQ(other->group, 3);
  EXPECT_EQ(other->groupFlags, 2);
  EXPECT_EQ(other->cel, 0x2A0011u);
  EXPECT_EQ(other->pos[1], 99);
  EXPECT_EQ(other->ip, 0u);
  // Back the other way, and a pointer to no live task does nothing.
  other->cel = 5;
  EXPECT_EQ(run("op 0x1F 29 1 120", &t), 4);
  EXPECT_EQ(t->cel, 5u);
  ACTdelete(other);
  t->cel = 6;
  EXPECT_EQ(run("op 0x1F 29 1 120", &t), 4);
  EXPECT_EQ(t->cel, 6u);
  ACTdelete(t);
}

TEST_F(CorpsToolTest, KeyedStore) {
  ActTask* t = ACTcreate(nullptr, 3);
  auto key = [&](uint32_t k) { setDw(t, 100, k); };
  key(11);
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 3 0", &t), 8);
  key(22);
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 5 0", &t), 8);
  EXPECT_EQ(crpStore.used, 8);
  // Store and load element 2 of key 22 through the task word at +110.
  setW16(t, 110, -7);
  EXPECT_EQ(run("op 0x1F 30 2 100\n.w16 2\n.b8 110 0", &t), 8);
  EXPECT_EQ(crpStore.pool[3 + 2], uint16_t(-7));
  EXPECT_EQ(run("op 0x1F 30 3 100\n.w16 2\n.b8 112 0", &t), 8);
  EXPECT_EQ(w16(t, 112), -7);
  // Past the length and an unknown key: nothing.
  EXPECT_EQ(run("op 0x1F 30 2 100\n.w16 5\n.b8 110 0", &t), 8);
  EXPECT_EQ(crpStore.pool[8], 0);
  key(99);
  setW16(t, 112, 1);
  EXPECT_EQ(run("op 0x1F 30 3 100\n.w16 0\n.b8 112 0", &t), 8);
  EXPECT_EQ(w16(t, 112), 1);
  EXPECT_EQ(run("op 0x1F 30 4 100", &t), 4);
  EXPECT_EQ(crpStore.used, 8);
  // An existing key changes nothing; after a free before it, it still has one record.
  key(22);
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 9 0", &t), 8);
  EXPECT_EQ(crpStore.used, 8);
  key(11);
  EXPECT_EQ(run("op 0x1F 30 4 100", &t), 4);
  EXPECT_EQ(crpStore.used, 5);
  EXPECT_EQ(CRPstoreFind(22)->start, 0);
  EXPECT_EQ(crpStore.pool[2], uint16_t(-7));
  key(22);
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 9 0", &t), 8);
  int holders = 0;
  for (const CrpStoreRecord& r : crpStore.records) holders += r.inUse && r.key == 22;
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(crpStore.used, 5);
  // The pool's limit: used + length must stay below 512.
  key(33);
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 507 0", &t), 8);
  EXPECT_FALSE(CRPstoreFind(33));
  EXPECT_EQ(run("op 0x1F 30 1 100\n.w16 506 0", &t), 8);
  EXPECT_TRUE(CRPstoreFind(33));

  // Frame animation from key 22: element 2 as the frame, 7 as the animation slot,
  // each frame held 2 frames.
  key(22);
  const std::string anim = "op 0x1F 30 32 100\n.w16 2 7\n.w16 2 0";
  EXPECT_EQ(run(anim, &t), -4);  // loaded, stays
  EXPECT_EQ(dw(t, 164), uint32_t(uint16_t(-7)) << 16 | 7u);
  EXPECT_EQ(t->wait, 2);
  t->ip = at("s");
  GSQrun(t);
  EXPECT_EQ(t->wait, 1);
  EXPECT_EQ(t->ip, at("s"));
  GSQrun(t);
  EXPECT_EQ(t->wait, 0);
  EXPECT_EQ(t->ip, at("after") + 4);
  key(98);
  EXPECT_EQ(run(anim, &t), 12);  // unknown key: steps
  EXPECT_EQ(run("op 0x1F 30 0", &t), 4);
  EXPECT_EQ(crpStore.used, 0);
  ACTdelete(t);
}

TEST_F(CorpsToolTest, SlotLookups) {
  kyr::mdl::mdlSlots[40].model = std::make_shared<kyr::mdl::CxfModel>();
  kyr::anm::anmSlots[50].loaded = true;
  kyr::tex::texSlots[3].current = std::make_shared<plat::D3DTexture>();
  std::strcpy(kyr::tex::texSlots[3].view.name, "FACE.BMP");
  ActTask* t = nullptr;
  EXPECT_EQ(run("op 0x1F 30 16\n.w16 40 5", &t), 8);
  EXPECT_EQ(t->result, 41);
  EXPECT_EQ(run("op 0x1F 30 17\n.w16 50 1", &t), 8);
  EXPECT_EQ(t->result, 0);
  EXPECT_EQ(run("op 0x1F 30 18\n.w16 3 2", &t), 8);
  EXPECT_EQ(t->result, 4);
  EXPECT_EQ(run("op 0x1F 30 18\n.w16 127 9", &t), 8);
  EXPECT_EQ(t->result, 127);
  EXPECT_EQ(run("op 0x1F 30 19\n.w16 1 10\n.addr name\nop 0x11 1\nlabel name\n.text \"grp\\\\face.bmp\"", &t), 12);
  EXPECT_EQ(t->result, 3);
  EXPECT_EQ(run("op 0x1F 30 19\n.w16 3 10\n.addr name\nop 0x11 1\nlabel name\n.text \"other.bmp\"", &t), 12);
  EXPECT_EQ(t->result, 4);
  // A name held by slot 0 is found there, not taken for a missing one.
  kyr::tex::texSlots[0].current = std::make_shared<plat::D3DTexture>();
  std::strcpy(kyr::tex::texSlots[0].view.name, "SKY.BMP");
  EXPECT_EQ(run("op 0x1F 30 19\n.w16 0 5\n.addr name\nop 0x11 1\nlabel name\n.text \"sky.bmp\"", &t), 12);
  EXPECT_EQ(t->result, 0);
  kyr::tex::texSlots[0] = kyr::tex::TextureSlot{};
  ACTdelete(t);
  kyr::mdl::mdlSlots[40].model.reset();
  kyr::anm::anmSlots[50].loaded = false;
  kyr::tex::texSlots[3] = kyr::tex::TextureSlot{};
}

TEST_F(CorpsToolTest, Shop) {
  CorpsBlock* c = CRPcorps();
  c->funds = 1000;
  CRPsetWarehouse(5, 0x1000 | 990);
  ActTask* t = nullptr;
  struct Case {
    std::string op;
    int32_t work, want;
  } asks[] = {{"op 0x1F 31 32 0\n.w16 5 0", 0, 100},  {"op 0x1F 31 64 0\n.w16 5 0", 0, 50},
              {"op 0x1F 31 33 0\n.w16 5 0", 0, 9},    {"op 0x1F 31 65 0\n.w16 5 0", 0, 990},
              {"op 0x1F 31 32 0\n.w16 6 0", 0, 0},    {"op 0x1F 31 33 0\n.w16 6 0", 0, -1},
              {"op 0x1F 31 32 0\n.w16 9 0", 0, -1},   {"op 0x1F 31 33 0\n.w16 9 0", 0, -1},
              {"op 0x1F 31 32 0\n.w16 600 0", 0, -1}, {"op 0x1F 31 32 4\n.w16 5 0", 0, -1},
              {"op 0x1F 31 65 0\n.w16 6 0", 0, -1},   {"op 0x1F 31 33 0\n.w16 40 0", 0, 1}};
  for (const Case& k : asks) {
    t = ACTcreate(nullptr, 3);
    t->result = k.work;
    EXPECT_EQ(run(k.op, &t), 8) << k.op;
    EXPECT_EQ(t->result, k.want) << k.op;
  }
  // Sources: a task word, a variable, the current object's word.
  t->result = 0;
  std::memcpy(reinterpret_cast<uint8_t*>(t) + 90, "\x05\x00", 2);
  EXPECT_EQ(run("op 0x1F 31 32 1\n.b8 90 0 0 0", &t), 8);
  EXPECT_EQ(t->result, 100);
  GSQsetVar(77, 40);
  EXPECT_EQ(run("op 0x1F 31 32 2\n.w16 77 0", &t), 8);
  EXPECT_EQ(t->result, 1000);
  t->ext = kyr::tac::CRP_CORPS;  // the word at 16 of the corps block: squadAt 0-1
  c->squadAt[0] = 5;
  EXPECT_EQ(run("op 0x1F 31 32 3\n.b8 16 0 0 0", &t), 8);
  EXPECT_EQ(t->result, 100);
  // Buying: funds pay, the warehouse stops at 999.
  t->result = 20;
  EXPECT_EQ(run("op 0x1F 31 34 0\n.w16 5 0", &t), 8);
  EXPECT_EQ(int32_t(c->funds), 1000 - 20 * 100);
  EXPECT_EQ(CRPwarehouse(5), 0x9000 | 999);
  for (int32_t n : {0, -3}) {
    t->result = n;
    EXPECT_EQ(run("op 0x1F 31 34 0\n.w16 5 0", &t), 8);
    EXPECT_EQ(run("op 0x1F 31 66 0\n.w16 5 0", &t), 8);
  }
  EXPECT_EQ(int32_t(c->funds), -1000);
  CRPsetWarehouse(5, 0x9000 | 4);
  EXPECT_EQ(run("op 0x1F 31 33 0\n.w16 5 0", &t), 8);
  EXPECT_EQ(t->result, 0);  // never below 0 with funds below 0
  // Selling takes at most what the warehouse holds and pays for that.
  t->result = 10;
  EXPECT_EQ(run("op 0x1F 31 66 0\n.w16 5 0", &t), 8);
  EXPECT_EQ(int32_t(c->funds), -1000 + 4 * 50);
  EXPECT_EQ(CRPwarehouse(5), 0x9000);
  c->funds = 99999990;
  CRPsetWarehouse(40, 3);
  t->result = 3;
  EXPECT_EQ(run("op 0x1F 31 66 0\n.w16 40 0", &t), 8);
  EXPECT_EQ(int32_t(c->funds), 99999999);
  c->funds = -99999990;
  t->result = 1;
  EXPECT_EQ(run("op 0x1F 31 34 0\n.w16 40 0", &t), 8);
  EXPECT_EQ(int32_t(c->funds), -99999999);
  EXPECT_EQ(run("op 0x1F 31 7 0\n.w16 40 0", &t), 8);
  ACTdelete(t);
}

TEST_F(CorpsToolTest, Accounting) {
  CorpsBlock* c = CRPcorps();
  c->funds = 5000;
  c->squadAt[0] = 2, c->position = 0;
  Squad* q = CRPsquad(2);
  q->funds = 300, q->cost = 700;
  CRPsquad(0)->funds = 20;
  auto op = [&](int kind) { EXPECT_EQ(run("op 0x1F 32 " + std::to_string(kind)), 4) << kind; };
  op(0);
  EXPECT_EQ(GSQgetVar(49), 5320);
  c->funds = 5100;
  GSQsetVar(55, 1), GSQsetVar(56, 1), GSQsetVar(57, 1);
  op(1);
  EXPECT_EQ(GSQgetVar(54), 100);
  EXPECT_EQ(GSQgetVar(55) | GSQgetVar(56) | GSQgetVar(57), 0);
  op(2);
  EXPECT_EQ(GSQgetVar(50), -300);
  EXPECT_EQ(GSQgetVar(51), -700);
  // Back from the expedition with 900 in the squad's funds, of it 500 spoils.
  q->funds = 900;
  GSQsetVar(53, 500);
  GSQsetVar(52, 40);
  op(3);
  EXPECT_EQ(GSQgetVar(50), -300 + 900 - 500);
  EXPECT_EQ(GSQgetVar(51), -700);
  EXPECT_EQ(int32_t(c->funds), 5100 - 700 + 500);
  EXPECT_EQ(q->funds, 400u);
  EXPECT_EQ(GSQgetVar(54), 100 + 100);
  EXPECT_EQ(GSQgetVar(55), -700);
  EXPECT_EQ(GSQgetVar(56), 40);
  EXPECT_EQ(GSQgetVar(57), 500);
  // Near the limit the corps funds gain what they can and the squad loses only that.
  c->funds = 99999800;
  GSQsetVar(51, 0);
  GSQsetVar(53, 500);
  op(3);
  EXPECT_EQ(int32_t(c->funds), 99999999);
  EXPECT_EQ(q->funds, 400u - 199u);
  // Wages of the members in the corps, the aid, and its renown.
  c->status[0] = 1, c->status[1] = 0x02;
  c->funds = 300;
  c->renown = 10;
  op(16);
  EXPECT_EQ(GSQgetVar(59), 400 + 100 - 300);
  op(17);
  EXPECT_EQ(int32_t(c->funds), 500);
  EXPECT_EQ(int32_t(c->renown), 10 - 2);
  GSQsetVar(59, -250);
  op(17);
  EXPECT_EQ(int32_t(c->renown), 10 - 2 + 1);  // (-250 + 99) / 100 truncated
  c->funds = -99999999;
  c->renown = -99999999;
  GSQsetVar(59, -1000);
  op(17);
  EXPECT_EQ(int32_t(c->funds), -99999999);
  op(9);
}

TEST_F(CorpsToolTest, FadeFrameByFrame) {
  EXPECT_EQ(run("op 0x1F 33 0"), 4);
  ActTask* f = CRPfadeTask();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->list, 0);
  EXPECT_EQ(f->flags, 0u);  // transparent: hidden
  // 0 frames: at once.
  EXPECT_EQ(run("op 0x1F 33 16 0\n.w16 0 0"), 8);
  for (uint32_t c : kyr::rdr::RDRtaskRecord(f)->color) EXPECT_EQ(c, 0xFF000000u);
  EXPECT_EQ(f->flags, 0x43u);
  EXPECT_FALSE(CRPfadeRunning());
  // To transparent over 4 frames.
  ActTask* t = script(
      "entry s\nlabel s\nop 0x1F 33 16 1\n.w16 4 0\nlabel wait\nop 0x1F 33 17\nlabel after\nop 0x11 1\n"
      "jump 0x1F 33 far 18\nop 0x11 1\nlabel far\nop 0x11 1\n");
  std::vector<uint32_t> alphas;
  for (int i = 0; i < 6; i++) {
    ACTexecAll();
    alphas.push_back(kyr::rdr::RDRtaskRecord(f)->color[3] >> 24);
  }
  EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 191, 127, 63, 0, 0}));
  EXPECT_EQ(f->flags, 0u);
  EXPECT_GE(t->ip, at("after"));
  // 18 jumps while a fade runs.
  EXPECT_EQ(run("op 0x1F 33 16 16\n.w16 2 0\njump 0x1F 33 far 18"), 16 + 4);  // at far
  EXPECT_EQ(kyr::rdr::RDRtaskRecord(f)->flags & kyr::rdr::RF_ADDITIVE, kyr::rdr::RF_ADDITIVE);
  EXPECT_EQ(run("op 0x1F 33 1"), 4);
  EXPECT_FALSE(CRPfadeTask());
  EXPECT_EQ(run("op 0x1F 33 17"), 4);
  EXPECT_EQ(run("op 0x1F 33 18\n.addr far"), 8);
  ACTdelete(t);
}

TEST_F(CorpsToolTest, TickWaitAndCone) {
  ActTask* t = script("entry s\nlabel s\nop 0x1F 35\nlabel after\nop 0x11 1\n");
  appClock.tickSign = 1;
  GSQrun(t);
  EXPECT_EQ(t->ip, at("s"));
  GSQrun(t);
  EXPECT_EQ(t->ip, at("s"));
  appClock.tickSign = -1;
  GSQrun(t);
  EXPECT_EQ(t->ip, at("after") + 4);
  EXPECT_EQ(t->wait, 0);
  ACTdelete(t);

  // Floats with a spread of 0: the same vector.
  ActTask* k = ACTcreate(nullptr, 3);
  const float v[3] = {3, 0, 4};
  std::memcpy(reinterpret_cast<uint8_t*>(k) + 100, v, sizeof v);
  EXPECT_EQ(run("op16 0x1F 36 0x0000\n.b8 100 104 108 200\n.b8 120 124 128 0", &k), 12);
  float out[3];
  std::memcpy(out, reinterpret_cast<uint8_t*>(k) + 120, sizeof out);
  EXPECT_NEAR(out[0], 3.0f, 1e-4);
  EXPECT_NEAR(out[1], 0.0f, 1e-4);
  EXPECT_NEAR(out[2], 4.0f, 1e-4);
  // A stage vector and a 16-bit angle, back in stage axes: the length is kept and the
  // direction stays within the cone (a quarter turn / 8).
  setDw(k, 100, uint32_t(2 << 16)), setDw(k, 104, uint32_t(-(1 << 16))), setDw(k, 108, uint32_t(2 << 16));
  setW16(k, 200, 0x0800);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(run("op16 0x1F 36 0x0111\n.b8 100 104 108 200\n.b8 120 124 128 0", &k), 12);
    double r[3] = {int32_t(dw(k, 120)) / 65536.0, int32_t(dw(k, 124)) / 65536.0, int32_t(dw(k, 128)) / 65536.0};
    double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    EXPECT_NEAR(len, 3.0, 1e-3);
    double cosine = (r[0] * 2 - r[1] + r[2] * 2) / (3.0 * len);
    EXPECT_GE(cosine, std::cos(2 * 3.14159265358979 * 0x0800 / 65536) - 1e-4);
  }
  ACTdelete(k);
}

TEST_F(CorpsToolTest, AFadeWithoutATaskLeavesItsCommandsWithoutEffect) {
  ActTask* t = script(
      "entry s\nlabel s\nop 0x1F 33 16 0\n.w16 4 0\nop 0x1F 33 17\nop 0x1F 33 0\nlabel after\nop 0x11 1\n");
  std::vector<ActTask*> fill;
  while (ActTask* f = ACTcreate(nullptr, 0)) fill.push_back(f);
  GSQrun(t);
  EXPECT_EQ(t->ip, at("after") + 4);  // no fade runs, so the wait passes
  EXPECT_FALSE(CRPfadeTask());
  for (ActTask* f : fill) ACTdelete(f);
  ACTdelete(t);
}

}  // namespace
