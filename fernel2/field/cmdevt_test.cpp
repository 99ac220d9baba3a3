// The map and event commands run from assembled scripts: the trigger box's edges and
// freeze rule, clearing objects and map variables, changing the script, sheets of
// spawn slots and sprite sets, the palette, control bits, music, windows, waits, the
// event lock, the parent and the own map cell.
#include "fernel2/field/cmdevt.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fernel2/field/cmdtesting.h"
#include "fernel2/field/fieldtesting.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/msq.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

namespace {

using cmdtest::word;
constexpr Fixed16 PX = 0x10000;

struct CmdEvt : cmdtest::Field {};

TEST_F(CmdEvt, TheTriggerBoxJumpsOnlyWithThePlayerInsideAndNothingFrozen) {
  // Box: tiles x 2-3, y 3, level 0; the player 16 x 16 x 32 pixels.
  const std::string src =
      "label 0\ntriggerBox 2 3 0 2 1 hit\nop 0x40 0 1\nop 0x40 3\nlabel hit\nop 0x40 0 2\nop 0x40 3\n";
  struct Case {
    int x, y, z;
    uint32_t freeze;
    bool hit;
  };
  const Case cases[] = {
      {96, 100, 0, 0, true},    // inside, z at the box's level (inclusive)
      {135, 100, 0, 0, true},   {136, 100, 0, 0, false},  // x distance hw + W/2 is outside
      {57, 100, 0, 0, true},    {56, 100, 0, 0, false},   {96, 81, 0, 0, true},
      {96, 80, 0, 0, false},    {96, 127, 0, 0, true},    {96, 128, 0, 0, false},
      {96, 100, -32, 0, true},  {96, 100, 1, 0, false},   {96, 100, -33, 0, false},
      {96, 100, 0, 4, false},   // a freeze group set: no jump
  };
  ActRecord* p = player();
  for (const Case& c : cases) {
    GSQsetVar(1, 0), GSQsetVar(2, 0);
    word(p, PLY_MENU_COOL / 4) = 0;
    p->pos[0] = c.x * PX, p->pos[1] = c.y * PX, p->pos[2] = c.z * PX;
    actFreezeMask = c.freeze;
    run(src);
    EXPECT_EQ(var(2), c.hit ? 1 : 0) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(var(1), c.hit ? 0 : 1) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(word(p, PLY_MENU_COOL / 4), c.hit ? 5u : 0u);
  }
  actFreezeMask = 0;
  ACTdelete(p);
  GSQsetVar(1, 0);
  run(src);
  EXPECT_EQ(var(1), 1);  // no player: only advances
}

TEST_F(CmdEvt, ClearingObjectsAndChangingTheScriptFromEachList) {
  SqAsm next;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nop 0x40 3\nlabel 1\nop 0x40 0 5\nop 0x40 3\n", next, &err)) << err;
  put("seq/next.sq", next.bytes());
  auto objects = [] {
    int n = 0;
    for (int l = 3; l <= 5; l++) {
      int w = ACTwalkBegin(l);
      while (ACTwalkNext(w)) n++;
      ACTwalkEnd(w);
    }
    return n;
  };
  auto fill = [] {
    for (int l = 3; l <= 5; l++) ACTcreate(cmdtest::idle, l);
  };
  ActRecord* keep = ACTcreate(cmdtest::idle, 2);
  fill();
  run("label 0\nclearObjects\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(objects(), 0);
  EXPECT_EQ(var(1), 1);
  EXPECT_TRUE(ACTisLive(keep));

  // The new file in the actor's own slot, run from its label 1 in the same frame.
  fill();
  run("label 0\nchangeScript n\nlabel n\n.text \"next.sq\"\n");
  EXPECT_EQ(objects(), 0);
  EXPECT_EQ(var(5), 1);
  EXPECT_STREQ(gsqSlots[0].name, "seq\\next.sq");

  // Run by an object of list 3 both delete the actor itself: nothing more is written
  // into its record; the file is loaded all the same.
  for (const char* cmd : {"clearObjects", "changeScript n"}) {
    GSQsetVar(1, 0), GSQsetVar(5, 0);
    fill();
    ActRecord* self = run(std::string("label 0\n") + cmd + "\nop 0x40 0 1\nop 0x40 3\nlabel n\n.text \"next.sq\"\n", 1, 3);
    EXPECT_FALSE(ACTisLive(self)) << cmd;
    EXPECT_EQ(objects(), 0) << cmd;
    EXPECT_EQ(var(1) + var(5), 0) << cmd;
  }
  EXPECT_STREQ(gsqSlots[0].name, "seq\\next.sq");

  // A script name is cut at 63 characters.
  std::string longName(63, 'x');
  put("seq/" + longName, next.bytes());
  GSQsetVar(5, 0);
  run("label 0\nchangeScript n\nlabel n\n.text \"" + longName + "yyyy\"\n");
  EXPECT_EQ(var(5), 1);
}

TEST_F(CmdEvt, ClearingTheMapVariables) {
  ActRecord* p = player();
  struct Case {
    int op;
    std::vector<int> cleared, kept;
    bool playerReset;
  };
  const Case cases[] = {{0, {896, 1023, 85, 66, 71}, {768, 895, 65, 72}, true},
                        {1, {768, 895, 85}, {896, 1023, 66, 71}, true},
                        {2, {}, {768, 896, 85, 66}, false}};
  for (const Case& c : cases) {
    for (int v : {65, 66, 71, 72, 85, 768, 895, 896, 1023}) GSQsetVar(uint32_t(v), 7);
    word(p, PLY_WANT_ANIM / 4) = 3, p->animCtl = 0;
    run("label 0\nclearMapVars " + std::to_string(c.op) + "\nop 0x40 3\n");
    for (int v : c.cleared) EXPECT_EQ(var(v), 0) << c.op << " " << v;
    for (int v : c.kept) EXPECT_EQ(var(v), 7) << c.op << " " << v;
    EXPECT_EQ(word(p, PLY_WANT_ANIM / 4), c.playerReset ? 0u : 3u);
    EXPECT_EQ(p->animCtl, c.playerReset ? 1 : 0);
  }
}

TEST_F(CmdEvt, GlobalsTheCommandsSet) {
  struct Case {
    const char* src;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"setBgMode 3", [] { EXPECT_EQ(scrBackMode, 3u); EXPECT_EQ(scrShakeX, 0); EXPECT_EQ(scrShakeY, 0); }},
      {"controlBits 0 0x80000011", [&] { EXPECT_EQ(uint32_t(var(64)), 0x80000013u); }},
      {"controlBits 1 0x3", [&] { EXPECT_EQ(uint32_t(var(64)), 0x0u); }},
      {"controlBits 1 0x1", [&] { EXPECT_EQ(uint32_t(var(64)), 0x2u); }},
      {"controlBits 2 0xFF", [&] { EXPECT_EQ(uint32_t(var(64)), 0x2u); }},
      {"eventLock 1", [&] { EXPECT_EQ(var(84), 1); }},
      {"eventLock 2", [&] { EXPECT_EQ(var(84), 0); }},
      {"music 0 4", [] { EXPECT_EQ(bgmSong, 4); }},
      {"music 1 4", [] { EXPECT_EQ(bgmSong, 4); }},
      {"music 2 6", [] { EXPECT_EQ(bgmSong, 6); EXPECT_EQ(bgmFadeLevel, 0); }},
      {"music 4 0", [] { EXPECT_EQ(bgmSong, -1); EXPECT_EQ(bgmFadeLevel, 0); }},
      {"music 5 0", [] { EXPECT_EQ(bgmFadeLevel, 127); }},
      {"music 8 3", [] { EXPECT_EQ(bgmSong, 9); }},
      {"music 9 3", [] { EXPECT_EQ(bgmSong, 9); }},
  };
  for (const Case& c : cases) {
    scrShakeX = scrShakeY = 5;
    GSQsetVar(64, 2);
    if (std::string(c.src).rfind("music", 0) == 0) bgmSong = 9, bgmFadeLevel = 50;
    GSQsetVar(1, 0);
    ACTfreeLists(5, 6);
    run(std::string("label 0\n") + c.src + "\nop 0x40 0 1\nop 0x40 3\n");
    EXPECT_EQ(var(1), 1) << c.src;
    c.check();
    // The fading ones start a fade actor in list 5.
    int w = ACTwalkBegin(5);
    bool fade = ACTwalkNext(w) != nullptr;
    ACTwalkEnd(w);
    std::string s = c.src;
    EXPECT_EQ(fade, s == "music 2 6" || s == "music 5 0") << c.src;
  }
}

TEST_F(CmdEvt, WaitsAndOperandsThatTakeTheBadWordPath) {
  // Waiting: the command stays until its word clears, then goes on that frame.
  struct Wait {
    const char* src;
    std::function<void(ActRecord*, bool)> hold;
  };
  const Wait waits[] = {
      {"waitWindow", [](ActRecord* a, bool on) {
         if (a) word(a, 100) = on;
       }},
      {"eventLock 0", [](ActRecord*, bool on) { GSQsetVar(84, on); }},
  };
  for (const Wait& w : waits) {
    GSQsetVar(1, 0);
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble(std::string("label 0\n") + w.src + "\nop 0x40 0 1\nop 0x40 3\n", a, &err));
    w.hold(nullptr, true);
    ActRecord* r = start(a);
    w.hold(r, true);
    frames(3);
    EXPECT_EQ(var(1), 0) << w.src;
    w.hold(r, false);
    frames(1);
    EXPECT_EQ(var(1), 1) << w.src;
  }
  // Undefined operands: a diagnostic, the size stepped over, the turn ended.
  const char* faults[] = {"eventLock 3", "parentControl 0", "messageWindow 4 0", "itemQuery 3 0",
                          "itemQuery 7 0",  "itemQuery 9 0",   "addGold 2 5"};
  for (const char* f : faults) {
    plat::clearDebugLog();
    GSQsetVar(1, 0);
    run(std::string("label 0\n") + f + "\nop 0x40 0 1\nop 0x40 3\n");
    EXPECT_EQ(var(1), 0) << f;
    EXPECT_TRUE(plat::debugLogHas("GSQexec")) << f;
    frames(1);
    EXPECT_EQ(var(1), 1) << f;
  }
}

TEST_F(CmdEvt, TheParentWindowsAndTheKeyArrow) {
  ActRecord* parent = ACTcreate(cmdtest::idle, 3);
  SqAsm a;
  std::string err;
  ASSERT_TRUE(SQassemble("label 0\nparentControl 1\nparentControl 0\nparentControl 7\nop 0x40 1\n"
                         "parentControl 1\nop 0x40 1\nparentControl 255\nkeyArrow\nop 0x40 0 1\nop 0x40 1\nop 0x40 3\n",
                         a, &err));
  ActRecord* r = start(a);
  r->parent = ACTaddr(parent);
  frames(1);
  EXPECT_FALSE(parent->flags & ACT_DRAWN);
  frames(1);
  EXPECT_TRUE(parent->flags & ACT_DRAWN);
  uint32_t serial = ACTserial(parent);
  frames(1);
  EXPECT_TRUE(!ACTisLive(parent) || ACTserial(parent) != serial);  // its record may hold the arrow now
  EXPECT_EQ(r->parent, 0u);
  EXPECT_EQ(var(1), 1);
  // The key arrow is an actor of its own that names the script actor as its owner.
  int arrows = 0;
  for (int l = 0; l < ACT_LISTS; l++) {
    int w = ACTwalkBegin(l);
    while (auto* x = static_cast<ActRecord*>(ACTwalkNext(w))) arrows += x != r && x->parent == ACTaddr(r);
    ACTwalkEnd(w);
  }
  EXPECT_EQ(arrows, 1);

  // Windows: their script at the label in the running actor's slot; kind 3 placed.
  ASSERT_EQ(MSQinitGame(), 1);
  for (int kind = 0; kind <= 3; kind++) {
    ACTfreeLists(0, 8);
    // Run from list 7, so that the window (list 5) has not run yet.
    ActRecord* s = run("label 0\nmessageWindow " + std::to_string(kind) + " txt\nop 0x40 1\nlabel txt\n.text \"x\"\n", 1, 7);
    ActRecord* win = nullptr;
    int w = ACTwalkBegin(5);
    while (auto* x = static_cast<ActRecord*>(ACTwalkNext(w)))
      if (x->exec == SPCfuncId(MSQwindowExec)) win = x;
    ACTwalkEnd(w);
    ASSERT_TRUE(win) << kind;
    EXPECT_EQ(win->result, int32_t(ACTaddr(win)));
    const uint8_t* text = SPCpeek(win->pc, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(text[0], 'x');
    EXPECT_TRUE(ACTisLive(s));
    EXPECT_EQ(win->slot, 0);
    if (kind == 3) {
      auto* frame = static_cast<ActRecord*>(ACTrecord(win->parent));
      EXPECT_EQ(win->chr, 2u);
      EXPECT_EQ(win->scrX, 32 * PX);
      EXPECT_EQ(win->scrY, 288 * PX);
      EXPECT_EQ(frame->chr, 0x310004u);
      EXPECT_EQ(frame->scrX, 16 * PX);
      EXPECT_EQ(frame->scrY, 272 * PX);
      EXPECT_EQ(frame->depth, win->depth - 1);
    }
  }
  MSQreleaseFonts();
}

// A sheet "NAME.cnx" of 64 x 64 with `cels` records of w x 8 in "dat\NAME.cel".
void writeSheet(cmdtest::Field& f, const std::string& name, int cels, int w) {
  IndexedImage img;
  img.width = img.height = 64;
  img.pixels.assign(64 * 64, 12);
  img.paletteRgb.assign(3 * 16, 0x40);
  sqtest::Bytes bmp = GMPwrite(img, 8);
  f.put("cnx/" + name + ".cnx", CNXencode(bmp.data(), bmp.size()));
  std::vector<CelRecord> c(size_t(cels), CelRecord{0, 0, w, 8, 0, 0});
  f.put("dat/" + name + ".cel", sqtest::Bytes(reinterpret_cast<uint8_t*>(c.data()), reinterpret_cast<uint8_t*>(c.data() + cels)));
}

TEST_F(CmdEvt, SpawnSlotAndSpriteSetSheets) {
  const char* labels = "label sh\n.text \"sh\"\nlabel an\n.text \"an\"\n";
  writeSheet(*this, "sh", 100, 16);  // more than the buffer takes
  put("dat/an.anm", {1, 2, 3, 4});
  auto cel = [](int surface, int n) { return UTLgetChrSize(ChrNo(surface << 16 | n)) & 0xFFFF; };

  run(std::string("label 0\nspawnSlot 0 2 0x1310 sh\nspriteSet 0 1 7 sh an\nop 0x40 3\n") + labels);
  EXPECT_EQ(mapSpawnSlots[2], 0x1310u);
  EXPECT_EQ(mapSpriteSets[1].code, 7u);
  for (int s : {22, 27}) {
    EXPECT_EQ(cel(s, 0), 16u);
    EXPECT_EQ(cel(s, 64), 16u);  // 65 records kept, the table ends at the zero record
    EXPECT_EQ(cel(s, 65), 0u);
  }
  ASSERT_TRUE(mapSpriteSets[1].anim);
  EXPECT_EQ(mapSpriteSets[1].anim[2], 3);

  // The same code again reloads nothing; another code reloads.
  writeSheet(*this, "sh", 3, 24);
  run(std::string("label 0\nspawnSlot 0 2 0x1310 sh\nspriteSet 0 1 7 sh an\nop 0x40 3\n") + labels);
  EXPECT_EQ(cel(22, 0), 16u);
  EXPECT_EQ(cel(27, 0), 16u);
  run(std::string("label 0\nspawnSlot 0 2 0x1320 sh\nspriteSet 0 1 8 sh an\nop 0x40 3\n") + labels);
  EXPECT_EQ(cel(22, 0), 24u);
  EXPECT_EQ(cel(27, 0), 24u);
  EXPECT_EQ(cel(22, 3), 0u);

  // Releases; slots and sets above 7 do nothing; sets 6 and 7 have no cel buffer.
  GSQsetVar(1, 0);
  plat::clearDebugLog();
  run(std::string("label 0\nspawnSlot 1 2 0 0\nspriteSet 1 1 0 0 0\nspawnSlot 0 8 5 sh\nspriteSet 0 8 5 sh an\n"
                  "op 0x40 0 1\nspriteSet 0 6 5 sh an\nop 0x40 0 1\nop 0x40 3\n") + labels, 2);
  EXPECT_EQ(mapSpawnSlots[2], 0xFFFFFFFFu);
  EXPECT_EQ(mapSpriteSets[1].code, 0xFFFFFFFFu);
  EXPECT_EQ(mapSpriteSets[1].anim, nullptr);
  EXPECT_EQ(cel(22, 0), 0u);
  EXPECT_EQ(cel(27, 0), 0u);
  EXPECT_EQ(mapSpriteSets[6].code, 0xFFFFFFFFu);
  EXPECT_TRUE(plat::debugLogHas("sprite set without a cel buffer"));
  EXPECT_EQ(var(1), 2);

  // A sheet name is cut at 23 characters.
  writeSheet(*this, "abcdefghijklmnopqrstuvw", 2, 8);
  run("label 0\nspawnSlot 0 3 9 long\nop 0x40 3\nlabel long\n.text \"abcdefghijklmnopqrstuvwxyz\"\n");
  EXPECT_EQ(mapSpawnSlots[3], 9u);
  EXPECT_EQ(cel(23, 1), 8u);
}

TEST_F(CmdEvt, ThePaletteLoadsAndEndsTheTurn) {
  IndexedImage img;
  img.width = img.height = 16;
  img.pixels.assign(256, 1);
  img.paletteRgb.assign(3 * 256, 0x20);
  sqtest::Bytes bmp = GMPwrite(img, 8);
  put("cnx/defpal03.cnx", CNXencode(bmp.data(), bmp.size()));
  put("dat/alpha03.dat", sqtest::Bytes(BLT_CUBE_SIZE, 0));
  run("label 0\nsetPalette 3\nop 0x40 0 1\nop 0x40 3\n");
  EXPECT_EQ(var(1), 0);
  EXPECT_NE(UTLgetChrSize(ChrNo(9 << 16)), 0u);
  frames(1);
  EXPECT_EQ(var(1), 1);
}

TEST_F(CmdEvt, TheOwnCellIsWrittenInsideTheMapOnly) {
  ActRecord* self = nullptr;
  struct Case {
    int layer, i, col, row;
    bool written;
  };
  const Case cases[] = {{0, 2, 3, 4, true}, {1, 0, 5, 0, true}, {0, 8, 3, 4, false},
                        {0, 0, 6, 0, false}, {0, 0, 0, 5, false}};
  for (const Case& c : cases) {
    fieldtest::loadMap(sb, fieldtest::flat(6, 5));
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble("label 0\nsetOwnCell " + std::to_string(c.layer) + " " + std::to_string(c.i) +
                               "\nop 0x40 0 1\nop 0x40 3\n",
                           a, &err));
    self = start(a);
    word(self, 77) = uint32_t(c.col), word(self, 78) = uint32_t(c.row);
    if (c.i < 8) word(self, 173 + c.i) = 0x1234;
    GSQsetVar(1, 0);
    frames(1);
    EXPECT_EQ(var(1), 1);
    int layer = c.layer ? 2 : 0;
    uint32_t col = uint32_t(c.col) < 6 ? uint32_t(c.col) : 0, row = uint32_t(c.row) < 5 ? uint32_t(c.row) : 0;
    const uint8_t* cell = mapLayers[layer] + MAP_HEADER + 2 * (row * 6 + col);
    EXPECT_EQ(cell[0] | cell[1] << 8, c.written ? 0x1234 : 1) << c.layer << " " << c.i << " " << c.col << " " << c.row;
  }
}

TEST_F(CmdEvt, AnEnemyFromASlotWithoutASpeciesLeavesTheLinkAlone) {
  // No species is known yet: the spawner makes nothing, so nothing is linked; a slot
  // above 7 is not asked at all.
  mapSpawnSlots[1] = 0x1310;
  for (const char* src : {"spawnEnemy 1 4 5 2 1", "spawnEnemy 8 4 5 2 1", "spawnEnemy 0 4 5 2 0"}) {
    GSQsetVar(1, 0), GSQsetVar(85, 0);
    SqAsm a;
    std::string err;
    ASSERT_TRUE(SQassemble(std::string("label 0\n") + src + "\nop 0x40 0 1\nop 0x40 1\nop 0x40 3\n", a, &err));
    ActRecord* r = start(a);
    r->linked = 0x1234;
    frames(1);
    EXPECT_EQ(var(1), 1) << src;
    EXPECT_EQ(r->linked, 0x1234u) << src;
    EXPECT_EQ(var(85), 0) << src;
  }
}

}  // namespace
