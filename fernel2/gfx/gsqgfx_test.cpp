// The graphics instructions of the 2D game's scripts, run as assembled scripts.
#include "fernel2/gfx/gsqgfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/gsqtesting.h"
#include "fernel2/gfx/utl.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "services/lang.h"
#include "tools/writers/imgwriter.h"
#include "fernel2/gfx/gsqtesting.h"
#include "tools/writers/sqasm.h"

namespace {

constexpr uint8_t G = 0x11;

struct Gfx : sqtest::Scripts {
  Gfx() {
    GSQgfxReset();
    DGLsetMainWindow(this);
    EXPECT_EQ(DGLinit(0), 1);
    EXPECT_EQ(DGLsetScreenMode(nullptr, 2), 1);
  }
  ~Gfx() override {
    GSQgfxReset();
    DGLrelease();
  }
  void putImage(const std::string& path, int w, int h) {
    IndexedImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(size_t(w) * h, 1);
    img.paletteRgb.assign(6, 0x40);
    put(path, BMPwrite(img, 8));
  }
  // The script into data slot 1, an actor in run list 1 at its label 0 (not run yet).
  ActRecord* actor(SqAsm& s) {
    put("seq/gfx.sq", s.bytes());
    EXPECT_EQ(GSQloadScript("gfx.sq", 1), 1);
    return GSQcreateTask(1, 0, 1);
  }
  // One turn of the actor's script.
  ActRecord* run(SqAsm& s) {
    ActRecord* a = actor(s);
    GSQexec(a);
    return a;
  }
};

// Yields with the actor's character: the end of the scripts of these tests.
SqAsm& yield(SqAsm& s) { return s.op(G, 1).w32(0); }

TEST_F(Gfx, ImagesLoadWithEachLayoutFromCnxAndTheLanguageFolder) {
  char code[3];
  SYSgetLanguageCode(code, SYSgetLanguage());
  putImage("cnx/a.bmp", 128, 96);
  putImage(std::string("cnx/") + code + "/a.bmp", 64, 48);
  struct Case {
    uint8_t sub, b3;
    char layout;  // r rectangles, g grid, c cel records, h grid with its hotspot
    bool language, system;
    uint32_t kind;
    int32_t count, hotX, hotY;
  } cases[] = {
      {2, 0, 'r', false, false, DGLINFO_OWNED, 2, 8, 4},  // hotspots at the rectangles' middle
      {3, 0, 'g', false, false, DGLINFO_GRID, 8, 16, 24},  // 32 x 48 cells of 128 x 96
      {4, 0, 'r', false, true, DGLINFO_OWNED, 2, 8, 4},
      {5, 0, 'g', false, true, DGLINFO_GRID, 8, 16, 24},
      {31, 0, 'r', true, false, DGLINFO_OWNED, 2, 8, 4},  // the language folder's 64 x 48
      {32, 0, 'g', true, false, DGLINFO_GRID, 2, 16, 24},
      {33, 0, 'r', true, true, DGLINFO_OWNED, 2, 8, 4},
      {34, 0, 'g', true, true, DGLINFO_GRID, 2, 16, 24},
      {46, 0, 'c', false, false, DGLINFO_OWNED | DGLINFO_CELS, 2, 3, 7},
      {46, 1, 'c', true, false, DGLINFO_OWNED | DGLINFO_CELS, 2, 3, 7},
      {47, 0, 'h', false, false, DGLINFO_GRID | DGLINFO_CELS, 8, 5, 6},
      {47, 1, 'h', true, false, DGLINFO_GRID | DGLINFO_CELS, 2, 5, 6},
      {48, 1, 'c', true, true, DGLINFO_OWNED | DGLINFO_CELS, 2, 3, 7},
      {49, 0, 'h', false, true, DGLINFO_GRID | DGLINFO_CELS, 8, 5, 6},
  };
  for (const auto& c : cases) {
    GSQfreeSlots();
    DGLreleaseSurface(20);
    bool grid = c.layout == 'g' || c.layout == 'h';
    SqAsm s;
    s.label("main").op(G, c.sub, 3, c.b3).w16(20).w16L("name");
    if (grid) s.w16(32).w16(48);
    else s.w16L("list").w16(0);
    if (c.layout == 'h') s.w16(5).w16(6);
    yield(s);
    s.label("name").text("a.bmp");
    s.label("list");
    if (c.layout == 'c') s.w32(0).w32(0).w32(10).w32(10).w32(3).w32(7).w32(10).w32(0).w32(6).w32(6).w32(1).w32(1);
    else s.w32(0).w32(0).w32(16).w32(8).w32(16).w32(0).w32(8).w32(8);
    s.w32(0).w32(0).w32(0).w32(0).w32(0).w32(0);
    ActRecord* a = run(s);
    const DglSurface* sf = DGLsurface(20);
    ASSERT_NE(sf, nullptr) << int(c.sub);
    EXPECT_EQ(sf->width, c.language ? 64 : 128) << int(c.sub);
    EXPECT_EQ(sf->colorKey, 3u) << int(c.sub);
    EXPECT_EQ((sf->flags & 7) == 2, c.system) << int(c.sub);
    EXPECT_EQ(sf->info.kind, c.kind) << int(c.sub);
    EXPECT_EQ(sf->info.count, c.count) << int(c.sub);
    DglRect r;
    int32_t hot[2];
    ASSERT_EQ(DGLgetChrRect(20 << 16, nullptr, &r, hot), 1) << int(c.sub);
    EXPECT_EQ(hot[0], c.hotX) << int(c.sub);
    EXPECT_EQ(hot[1], c.hotY) << int(c.sub);
    EXPECT_EQ(a->pc, GSQgetLabel(1, 0) + (c.layout == 'h' ? 16u : 12u) + 8) << int(c.sub);
    if (c.system) { EXPECT_NE(DGLmappedPixels(20, nullptr), nullptr) << int(c.sub); }
  }
}

TEST_F(Gfx, SurfacesCreatedLaidOutFilledAndReleased) {
  SqAsm s;
  s.label("main")
      .op16(G, 6, 30).w16(64).w16(32).w16L("list").w16(0)      // either memory, rectangles
      .op16(G, 9, 31).w16(64).w16(32).w16(16).w16(8)           // system, 16 x 8 grid
      .op16(G, 11, 31).b8(9).b8(0).w16(0)                      // fill with 9
      .op16(G, 12, 31).w16L("list").w16(0)                     // a list, no table yet
      .op16(G, 13, 30).w16(8).w16(8)                           // a grid without a build
      .op16(G, 15, 7).w16(30).w16(0)                           // key of 30 = 7
      .op16(G, 14, 31).w16(32).w16(0)                          // 32 over 31's pixels
      .op16(G, 10, 31);                                        // release 31
  yield(s);
  s.label("list").w32(0).w32(0).w32(4).w32(4).w32(0).w32(0).w32(0).w32(0);
  run(s);
  const DglSurface* a = DGLsurface(30);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 64);
  EXPECT_EQ(a->colorKey, 7u);
  EXPECT_EQ(a->info.kind, DGLINFO_GRID);
  EXPECT_EQ(a->info.count, 32);  // the grid's count without a build
  EXPECT_EQ(a->info.hotspotX, 0);
  EXPECT_EQ(DGLsurface(31), nullptr);
  EXPECT_EQ(DGLmappedPixels(31, nullptr), nullptr);
  const DglSurface* c = DGLsurface(32);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ddSurface->row(5)[5], 9);
  // Sub-op 12 kept the grid's count (no table) until a build; the build reads the list.
  SqAsm t;
  t.label("main").op16(G, 9, 33).w16(64).w16(32).w16(16).w16(8).op16(G, 12, 33).w16L("list").w16(0);
  yield(t);
  t.label("list").w32(0).w32(0).w32(4).w32(4).w32(4).w32(0).w32(4).w32(4).w32(0).w32(0).w32(0).w32(0);
  run(t);
  EXPECT_EQ(DGLsurface(33)->info.count, 16);
  EXPECT_EQ(DGLsurface(33)->info.kind, DGLINFO_OWNED);
  DGLbuildChrTable(33);
  EXPECT_EQ(DGLsurface(33)->info.count, 2);
  // Numbers the library refuses, and cells of 0: the script goes on.
  SqAsm u;
  u.label("main")
      .op16(G, 7, 200).w16(8).w16(8).w16(4).w16(4)
      .op16(G, 7, 34).w16(8).w16(8).w16(0).w16(4)
      .op16(G, 11, 300).w32(0)
      .op16(G, 10, 999);
  yield(u);
  ActRecord* r = run(u);
  EXPECT_EQ(r->pc, GSQgetLabel(1, 0) + 12 + 12 + 8 + 4 + 8);
  EXPECT_EQ(DGLsurface(34)->info.count, 0);
}

TEST_F(Gfx, FadeFramesAndValues) {
  plat::PaletteEntry e[GFX_FADE_ENTRIES];
  for (auto& p : e) p = {100, 50, 200, 0};
  auto reset = [&] {
    DGLsetPalette(10, GFX_FADE_ENTRIES, e);
    gfxFadeStep = -1;
  };
  auto entry = [] { const auto& p = DGLlibraryPalette()[10]; return std::vector<int>{p.red, p.green, p.blue}; };
  struct Case {
    uint8_t color, length, back;
    std::vector<std::vector<int>> frames;  // entry 10 after each frame
  } cases[] = {
      {1, 2, 0, {{100, 50, 200}, {177, 152, 227}, {255, 255, 255}}},
      {1, 1, 0, {{100, 50, 200}, {255, 255, 255}}},
      {1, 0, 0, {{100, 50, 200}, {255, 255, 255}}},                        // length 0 acts as 1
      {0, 2, 1, {{100, 50, 200}, {50, 25, 100}, {100, 50, 200}}},          // from black back
      {8, 4, 0, {{100, 50, 200}, {138, 95, 212}, {177, 140, 224}, {216, 185, 236}, {255, 230, 248}}},
  };
  for (const auto& c : cases) {
    reset();
    SqAsm s;
    s.label("main").op(G, 17, c.color, c.length).b8(c.back).b8(0).w16(0);
    yield(s);
    ActRecord* a = actor(s);
    uint32_t start = a->pc;
    for (size_t f = 0; f < c.frames.size(); f++) {
      GSQexec(a);
      EXPECT_EQ(entry(), c.frames[f]) << int(c.color) << " frame " << f;
      bool last = f + 1 == c.frames.size();
      EXPECT_EQ(a->pc, last ? start + 8 + 8 : start) << int(c.color) << " frame " << f;
    }
    EXPECT_EQ(gfxFadeStep, -1);
  }
  // 18 starts without a step, 19 ends and sets the saved entries back.
  reset();
  SqAsm s;
  s.label("main").op(G, 18, 2, 5).op(G, 20, 10).b8(0).b8(1).b8(2).b8(3).op(G, 19);
  yield(s);
  ActRecord* a = actor(s);
  GSQexec(a);
  EXPECT_EQ(gfxFadeLength, 5);
  EXPECT_EQ(gfxFadeColor, 2);
  EXPECT_EQ(gfxFadeStep, -1);
  EXPECT_EQ(entry(), (std::vector<int>{100, 50, 200}));
  // 20 and 21 set entries; 21 reads its table inside the file.
  SqAsm t;
  t.label("main").op(G, 20, 3).b8(0).b8(9).b8(8).b8(7).op(G, 21, 4, 2).w16L("pal").w16(0).op(G, 22);
  yield(t);
  t.label("pal").b8(1).b8(2).b8(3).b8(0).b8(4).b8(5).b8(6).b8(0);
  GSQexec(actor(t));
  const plat::PaletteEntry* pal = DGLlibraryPalette();
  EXPECT_EQ(pal[3].red, 9);
  EXPECT_EQ(pal[3].blue, 7);
  EXPECT_EQ(pal[5].green, 5);
  SqAsm u;
  u.label("main").op(G, 21, 4, 200).w16L("pal").w16(0);
  yield(u);
  u.label("pal").w32(0);
  GSQexec(actor(u));
  EXPECT_TRUE(plat::debugLogHas("table runs past its file"));
}

TEST_F(Gfx, CirclesAndPursuitInWrapAroundArithmetic) {
  SqAsm s;
  s.label("main").op(G, 23, 7).op(G, 24, 1).op(G, 25, 2).op(G, 26, 4).op(G, 28, 7).op(G, 29, 7).op(G, 27, 1);
  yield(s);
  ActRecord* a = actor(s);
  auto w = [&](int n) -> uint32_t& { return *ACTword(a, n); };
  // Pursuit: x below its centre gains, y at its centre loses, depth wraps.
  w(7) = 0, w(71) = 10, w(65) = 3, w(68) = 1;
  w(8) = 5, w(72) = 5, w(66) = 2, w(69) = 0;
  w(9) = 0x7FFFFFFF, w(73) = 0x7FFFFFFF, w(67) = 0, w(70) = 1;
  w(74) = 0x14000, w(75) = 0x4000, w(76) = 0;  // only the low 16 bits of an angle count
  w(77) = 3, w(78) = 2, w(79) = 0xFFFFFFFF;
  uint32_t S = uint32_t(MTHsin(0x4000)), C = uint32_t(MTHcos(0x4000)), Cz = uint32_t(MTHcos(0));
  GSQexec(a);
  uint32_t x = 4, y = 3, z = 0x80000000u;  // 23: x gains 3, y loses 2, depth wraps
  x = S * 3 + 10;                          // 24
  y += S * 2;                              // 25
  z = 0x7FFFFFFF - Cz * 0xFFFFFFFF;        // 26
  x = S * 3 + 10, y = 5 - C * 2, z = 0x7FFFFFFF - Cz * 0xFFFFFFFF;  // 28
  x += S * 3, y -= C * 2, z -= Cz * 0xFFFFFFFF;                     // 29
  x -= C * 3;                                                       // 27
  EXPECT_EQ(w(68), 4u);
  EXPECT_EQ(w(69), uint32_t(-2));
  EXPECT_EQ(w(7), x);
  EXPECT_EQ(w(8), y);
  EXPECT_EQ(w(9), z);
}

TEST_F(Gfx, PointAndOverlapTests) {
  SqAsm s;
  s.label("main").op(G, 37);
  yield(s);
  ActRecord* a = actor(s);
  a->attr = ATTR_RECTABS;
  a->drawRect[0] = 10, a->drawRect[1] = 20, a->drawRect[2] = 5, a->drawRect[3] = 5;
  struct Pt { uint32_t at; int32_t in; } pts[] = {{10 | 20 << 16, 1}, {14 | 24 << 16, 1}, {15 | 24 << 16, 0},
                                                  {9 | 20 << 16, 0}, {0xFFFF | 0xFFFFu << 16, 0}};
  for (const auto& p : pts) {
    a->pc = GSQgetLabel(1, 0);
    a->result = int32_t(p.at);
    GSQexec(a);
    EXPECT_EQ(a->result, p.in) << std::hex << p.at;
  }
  // 38 against another actor, a record that is not a live actor; 39 over a list.
  SqAsm t;
  t.label("main").op(G, 38);
  yield(t);
  t.label("list").op16(G, 39, 1);
  yield(t);
  ActRecord* b = actor(t);
  b->attr = ATTR_RECTABS;
  b->drawRect[0] = 12, b->drawRect[1] = 22, b->drawRect[2] = 5, b->drawRect[3] = 5;
  b->result = int32_t(ACTaddr(a));
  GSQexec(b);
  EXPECT_EQ(b->result, 1);
  b->pc = GSQgetLabel(1, 0);
  b->result = 0x1234;
  GSQexec(b);
  EXPECT_EQ(b->result, 0);
  b->pc = GSQgetLabel(1, 1);
  GSQexec(b);
  EXPECT_EQ(b->result, int32_t(ACTaddr(a)));  // a is first in list 1 (b overlaps itself later)
  ACTdelete(a);
  b->pc = GSQgetLabel(1, 1);
  GSQexec(b);
  EXPECT_EQ(b->result, int32_t(ACTaddr(b)));  // the actor itself
  SqAsm u;
  u.label("main").op16(G, 39, 8);
  yield(u);
  ActRecord* c = run(u);
  EXPECT_EQ(c->result, 0);
  EXPECT_TRUE(plat::debugLogHas("no run list 8"));
}

TEST_F(Gfx, AlphaSlotsAndDrawAreas) {
  putImage("cnx/x.bmp", 8, 8);  // the folder the slot is saved in
  static DglRect areas[16];
  DGLinitDrawArea(areas);
  SqAsm s;
  s.label("main")
      .op16(G, 40, 3).b8(40).b8(0).w16(0)   // slot 3 at 40 %
      .op16(G, 43, 3).b8(70).b8(0).w16(0)
      .op16(G, 45, 3).w16L("file").w16(0)   // saved as cnx\a.dat
      .op16(G, 41, 3)
      .op16(G, 44, 4).w16L("file").w16(0)   // and loaded into slot 4
      .op16(G, 40, 16).w32(50)              // no slot 16: the script goes on
      .opL(G, 42, "marks")
      .op(G, 50, 0, 5)
      .op(G, 50, 16, 2).w16L("area").w16(0)
      .op(G, 50, 17, 3).w16(uint16_t(-4)).w16(8).w16(100).w16(50)
      .op(G, 50, 99, 1);
  yield(s);
  s.label("file").text("a.dat");
  s.label("area").w32(1).w32(2).w32(30).w32(40);
  s.label("marks");
  for (int i = 0; i < 64; i++) s.w32(0x01020304);
  ActRecord* a = run(s);
  EXPECT_EQ(DGLalphaSlot(3), nullptr);
  ASSERT_NE(DGLalphaSlot(4), nullptr);
  uint32_t kept;
  std::memcpy(&kept, DGLalphaSlot(4), 4);
  EXPECT_EQ(kept, 30u);
  EXPECT_EQ((a->attr >> 12) & 15, 5u);
  DglRect r;
  DGLgetDrawArea(&r, 2);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.height, 40);
  DGLgetDrawArea(&r, 3);
  EXPECT_EQ(r.x, -4);
  EXPECT_EQ(r.width, 100);
  // Sub-op 50 with another b2: the bad-word path, pc moved on by 4 and the turn ended.
  EXPECT_TRUE(plat::debugLogHas("no such draw-area operation"));
  uint32_t bad = GSQgetLabel(1, 0) + 8 + 8 + 8 + 4 + 8 + 8 + 4 + 4 + 8 + 12 + 4;
  EXPECT_EQ(a->pc, bad);
}

TEST_F(Gfx, SubThreadCharacterBoundsAndSwitches) {
  putImage("cnx/a.bmp", 64, 64);
  SqAsm s;
  s.label("main").opL(G, 0, "sub").op(G, 16).op16(G, 30, 9).op(G, 35).w16(1).w16(2).w16(3).w16(4);
  s.op(G, 1).w32(20 << 16 | 1);
  s.op16(G, 5, 0).w16(20).w16L("name").w16(32).w16(16).op(G, 36).op(G, 51);
  yield(s);
  s.label("sub");
  yield(s);
  s.label("name").text("a.bmp");
  ActRecord* a = actor(s);
  a->attr = 0x80000;
  a->w60 = 7;
  GSQexec(a);
  EXPECT_EQ(a->subPc, GSQgetLabel(1, 1));
  EXPECT_TRUE(a->flags & ACT_SUBTHREAD);
  EXPECT_EQ(a->attr, 0x180000u);
  EXPECT_EQ(gmSkipLimit, 9u);
  EXPECT_EQ(a->drawRect[2], 3);
  EXPECT_EQ(a->chr, 20u << 16 | 1);  // and yielded
  EXPECT_EQ(a->w60, 1u);
  GSQexec(a);
  // Character 1 of a 32 x 16 grid.
  EXPECT_EQ(a->drawRect[0], 32);
  EXPECT_EQ(a->drawRect[1], 0);
  EXPECT_EQ(a->drawRect[2], 32);
  EXPECT_EQ(a->drawRect[3], 16);
  // A name without its zero at the end of the file is refused.
  SqAsm t;
  t.label("main").op16(G, 2, 0).w16(21).w16L("name").w16(0).w16(0);
  t.label("name");
  for (char ch : std::string("abcdefgh")) t.b8(uint8_t(ch));
  ActRecord* b = run(t);
  EXPECT_TRUE(plat::debugLogHas("file name runs past its file"));
  EXPECT_EQ(b->pc, GSQgetLabel(1, 0) + 12);
  EXPECT_EQ(DGLsurface(21), nullptr);
}

}  // namespace
