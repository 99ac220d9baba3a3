/*
 * Assembles small scripts, runs them through GSQrun and checks what the file and far-call
 * instructions did to the task, script memory and variables. The fixture's run() writes a script
 * into a bank and gives the task one turn, while file() puts data on a sandboxed C drive for
 * scripts to load. Texture, surface, model and animation calls go to fakes that record them as
 * text, which the tests compare in order. Many scripts end by setting a variable, which shows
 * whether the interpreter got that far.
 */
#include "engine/gsqfile.h"
#include "engine/gsqsys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/discs/kyrfake.h"

using namespace kyr;

namespace {

// Stands in group 0x11 for the tests only. run() adds it after each script, so the turn ends there
// instead of running on into the text or bytes that follow.
void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kTest[] = {tYield};

// Interpreter state is global, so the fixture sets it up anew for each test and clears part of it
// afterwards.
struct FileTest : ::testing::Test {
  plat::Sandbox sb;
  ActTask* t = nullptr;
  FileTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    // Comes after the engine's groups, so that the test handler is the one left in group 0x11.
    GSQsetGroup(0x11, kTest, 1);
    GSQclearVars();
    KYRinstallFakes();
    // A target left by an earlier test would turn the no-target case into a real jump.
    gsqFarTarget = 0;
    t = ACTcreate(&GSQrun, 0);
  }
  ~FileTest() override {
    GSQfreeBanks();
    GSQclearGroup(0x11);
    appSaveFolder[0] = 0;
    SPCreset();
  }
  // Places code in bank 1 ("FSQ" at its address) and runs one turn of the task there.
  GsqAsm placed;
  // Looks in bank 1 and in the code placed last, so call it after run() and for scripts placed in
  // the default bank.
  uint32_t at(const std::string& label) { return ovlBankTable[1].committed + placed.offsetOf(label); }
  // The image is built for the bank's address, so label operands are real script addresses. Only
  // ip is set on the task: result, callDepth and the variables carry over from one run to the
  // next, and tests that depend on them set them first.
  void run(const std::function<void(GsqAsm&)>& code, int bankNo = 1, uint16_t id = 0x10) {
    placed = GsqAsm();
    placed.entry("s");
    placed.label("s");
    code(placed);
    placed.op(0x11, 0);
    uint32_t base = ovlBankTable[bankNo].committed;
    std::vector<uint8_t> img = placed.image(GsqAsm::FSQ, id, base);
    std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
    t->ip = base + placed.offsetOf("s");
    GSQrun(t);
  }
  // Takes a name with backslashes, writes the file under the sandbox's C drive with forward
  // slashes, and returns the path a script would use.
  std::string file(const std::string& winName, const std::vector<uint8_t>& data) {
    std::string host = sb.driveC() + "/" + winName;
    for (char& c : host) if (c == '\\') c = '/';
    plat::writeHostFile(host, std::string(data.begin(), data.end()));
    return "C:\\" + winName;
  }
};

TEST_F(FileTest, BankLoadsFromScripts) {
  GsqAsm img;
  img.entry("e").label("e").op(2, 0x40, 9, 3);
  std::vector<uint8_t> bytes = img.image(GsqAsm::RSQ, 0x21);
  file("seq\\b4.cfs", CNXencode(bytes.data(), bytes.size()));
  // Added to the 3 in the instruction, this makes bank 4 the target.
  t->result = 1;
  run([](GsqAsm& a) { a.jump(0x17, 2, "path", 3).jump(0x10 + 0x07, 0, "skip"); a.label("path").text("C:\\seq\\b4.cfs"); a.label("skip"); });
  EXPECT_EQ(SPCread32(GSQbankEntries(4)), ovlBankTable[4].committed + 20);
}

TEST_F(FileTest, FarCalls) {
  // Bank 2 holds the far code: entry 1 sets variable 1.
  GsqAsm far;
  far.entry("e0").entry("e1").label("e0").op(0x11, 0).label("e1").op(2, 0x40, 1, 1).op(0x11, 0);
  std::vector<uint8_t> img = far.image(GsqAsm::FSQ, 0x11, ovlBankTable[2].committed);
  std::memcpy(SPCptr(ovlBankTable[2].committed, uint32_t(img.size())), img.data(), img.size());

  run([](GsqAsm& a) { a.op(0x19, 1); });  // no target: a no-op of 4 bytes
  EXPECT_EQ(t->callDepth, 0);
  // The far call without a target and the yield are 4 bytes each.
  EXPECT_EQ(t->ip, at("s") + 8);

  run([](GsqAsm& a) { a.op(0x19, 0, 2, 1).op(0x19, 1); });
  EXPECT_EQ(gsqVars[1], 1);
  EXPECT_EQ(t->callDepth, 1);
  // The return address is the instruction after the call: 4 bytes to set the target plus 4 for the
  // call.
  EXPECT_EQ(t->callStack[0], at("s") + 8);

  run([](GsqAsm& a) { a.op(0x19, 2, 1).addr("s"); });
  EXPECT_EQ(gsqFarTarget, at("s"));
  run([](GsqAsm& a) { a.op(0x19, 2, 0).op(0x11, 0); });
  EXPECT_EQ(gsqFarTarget, at("s") + 4);

  // A ninth nesting level is refused and ends the turn.
  t->callDepth = 8;
  run([](GsqAsm& a) { a.op(0x19, 1).op(2, 0x40, 5, 1); });
  EXPECT_EQ(t->callDepth, 8);
  // The assignment after the refused call did not run, because the refusal ends the turn.
  EXPECT_EQ(gsqVars[5], 0);
  EXPECT_TRUE(plat::debugLogHas("far call at depth 8 refused"));
  // An unknown target mode is stepped over.
  t->callDepth = 0;
  plat::clearDebugLog();
  run([](GsqAsm& a) { a.op(0x19, 2, 7).op(2, 0x40, 6, 1); });
  EXPECT_TRUE(plat::debugLogHas("far target mode"));
  // The fault ends the turn before the assignment behind it.
  EXPECT_EQ(gsqVars[6], 0);
}

TEST_F(FileTest, TexturesWithUseCounts) {
  kyrFakeClear();
  run([](GsqAsm& a) {
    a.op(0x17, 16, 0x10, 0).word(3).addr("name").word(0x1234);
    a.op(0x17, 16, 0x10, 1).word(3).addr("name2").word(0x5678);  // same file name: counted
    // Mode 0x20 builds the path under Grp, so the same name gives a different file path than in
    // mode 0x10.
    a.op(0x17, 16, 0x20, 0).word(4).addr("name").word(0);
    a.op(0x11, 0);
    a.label("name").text("tex\\A.BMP");
    a.label("name2").text("other\\a.bmp");
  });
  EXPECT_EQ(kyrFakeCalls()[0], "TEXloadPath 3 tex\\A.BMP 00001234");
  EXPECT_EQ(TEXslot(3)->useCount, 1);
  EXPECT_EQ(TEXslot(3)->celTable, 0x5678u);
  // The second recorded call is already the third instruction's: the reuse of slot 3 loaded
  // nothing.
  EXPECT_EQ(kyrFakeCalls()[1], "TEXloadPath 4 Grp\\c256\\tex\\A.BMP 00000000");
  kyrFakeClear();
  TEXslot(3)->useCount = 2;
  std::strcpy(TEXslot(3)->name, "x");
  run([](GsqAsm& a) { a.op(0x17, 20, 0, 15).word(3).op(0x17, 20, 0, 15).word(3).op(0x17, 20, 0, 15).word(3); });
  // count 2 -> 1 -> 0, and then the texture is freed
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"TEXfree 3"}));
  kyrFakeClear();
  // The count of slot 3 is 0 by now, so operation 15 frees at once, as 14 does for slot 5.
  // Operation 31 releases a surface instead of a texture.
  run([](GsqAsm& a) { a.op(0x17, 20, 0, 15).word(3).op(0x17, 20, 0, 14).word(5).op(0x17, 20, 0, 31).word(6); });
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"TEXfree 3", "TEXfree 5", "DGLreleaseSurface 6"}));
}

TEST_F(FileTest, RelativeSlotsAndCoordinates) {
  ActTask* side = ACTcreate(nullptr, 1);
  side->surfaceOffset = 10;
  GSQsetSlotTask(5, ACTaddr(side));
  // Slot 67 looks up the second side, whose slot task was just set to the one with offset 10.
  tacSides[1] = 5;
  t->result = 2;
  uint32_t cels = SPCalloc(32, "cels");
  float r[4] = {15, 31, 66, 130};
  std::memcpy(SPCptr(cels, 16), r, 16);
  kyrFakeClear();
  run([&](GsqAsm& a) {
    a.op(0x17, 16, 0x12, 0).word(67).addr("n").word(cels);
    a.label("n").text("a.bmp");
  });
  // 67 is relative to the second side's task, then result is added.
  EXPECT_EQ(kyrFakeCalls()[0].substr(0, 16), "TEXloadPath 79 a");
  std::memcpy(r, SPCptr(cels, 16), 16);
  EXPECT_EQ(r[0], 15.0f);  // operation 0 keeps the rectangles
  kyrFakeClear();
  run([&](GsqAsm& a) {
    // The low half of the word is slot 3, the high half the number of rectangles to convert, here
    // 1.
    a.op(0x17, 16, 0x10, 2).word(3 | 1 << 16).addr("n").word(cels);
    a.label("n").text("b.bmp");
  });
  std::memcpy(r, SPCptr(cels, 16), 16);
  // From 15, 31, 66 and 130: the first two gain 1, the last two lose 2, and all are divided by the
  // texture's size of 256.
  EXPECT_FLOAT_EQ(r[0], 16.0f / 256);
  EXPECT_FLOAT_EQ(r[1], 32.0f / 256);
  EXPECT_FLOAT_EQ(r[2], 64.0f / 256);
  EXPECT_FLOAT_EQ(r[3], 128.0f / 256);
}

TEST_F(FileTest, SurfacesModelsAndDisplaySettings) {
  file("spr.dat", {1, 2, 3, 4});
  file("pic.bmp", {'B', 'M', 0, 0});
  kyrFakeClear();
  // With cels 32 wide this width gives the 10 cels per row expected below.
  kyrFakeSetSurfaceWidth(7, 320);
  run([](GsqAsm& a) {
    // The word after the opcode holds the slot in its low half and the cut kind in byte 6: slot 7
    // with cut 2, then slot 8 with cut 4.
    a.op(0x17, 16, 0x10, 16).word(7 | 2 << 16).addr("spr").word(32 | 16 << 16);
    a.op(0x17, 16, 0x10, 17).word(8 | 4 << 16).addr("bmp");
    a.op(0x11, 0);
    a.label("spr").text("C:\\spr.dat");
    a.label("bmp").text("C:\\pic.bmp");
  });
  // The first file does not start with BM and goes through script memory as surface data. The
  // bitmap is loaded with 800 for operation 17 and has no copy there, so cut 4 passes address 0,
  // and it sets no colour key.
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"DGLloadSurface 7 1", "DGLsetSurfaceInfo 7 1 32 16 10",
                                                      "DGLsetColorKey 7", "DGLloadBitmap 8 4 800",
                                                      "DGLsetSurfaceInfo 8 6 0"}));
  kyrFakeClear();
  // Used twice below: added to animation slot 1 to give 4, and read through task offset 32 to turn
  // instance source 9 into 12.
  t->result = 3;
  run([](GsqAsm& a) {
    a.jump(0x17, 8, "dir", 0, 16);
    a.op(0x17, 9, 0x21, 0).word(2).addr("m");
    a.op(0x17, 10, 0x12, 8).word(1).addr("m");
    a.op(0x17, 11, 0x01, 2).word(4 | 9 << 16).word(0x0100 | 32);
    a.op(0x17, 12, 0x01, 9).word(6);
    a.op(0x11, 0);
    a.label("dir").text("mdl\\");
    a.label("m").text("hero.cxf");
  });
  t->result = 3;
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"MDLload 2 mdl\\hero.cxf", "ANMload 4 hero.cxf",
                                                      "MDLinstance 4 12 1", "ANMfree 6"}));
  // The address lies outside script memory, so the folder set before must survive.
  run([](GsqAsm& a) { a.op(0x17, 8, 0, 16).word(0x7FFFFFF0); });
  EXPECT_STREQ(mdlFolder, "mdl\\");
  // A folder and name longer than a path together name no file, not a cut one.
  kyrFakeClear();
  // 201 characters of folder and 104 of name exceed the 259 that fit, so the load is expected with
  // an empty path.
  run([](GsqAsm& a) {
    a.jump(0x17, 8, "dir", 0, 16);
    a.op(0x17, 9, 0x21, 0).word(2).addr("m");
    a.op(0x11, 0);
    a.label("dir").text(std::string(200, 'd') + "\\");
    a.label("m").text(std::string(100, 'n') + ".cxf");
  });
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"MDLload 2 "}));
  // Display settings and the cel function.
  run([](GsqAsm& a) { a.op(0x17, 32, 0, 0).op(0x17, 32, 17, 0).word(0).op(0x17, 32, 16, 0); });
  EXPECT_EQ(dglBackListOn, 0u);
  // The cel function gets the upper half, 9; the 3 below it must not show up.
  t->cel = 9u << 16 | 3;
  kyrFakeClear();
  run([](GsqAsm& a) { a.op16(0x17, 33, 44); });
  EXPECT_EQ(kyrFakeCalls()[0], "DGLcelFunction 9 44");
  // Unknown operations are stepped over.
  plat::clearDebugLog();
  run([](GsqAsm& a) { a.op(0x17, 32, 5, 0).op(2, 0x40, 8, 1); });
  EXPECT_TRUE(plat::debugLogHas("display setting without a handler"));
  EXPECT_EQ(gsqVars[8], 0);
  run([](GsqAsm& a) { a.op(0x17, 20, 0, 40).op(0x17, 8, 0, 77).op(0x17, 0, 0, 0); });
  EXPECT_TRUE(plat::debugLogHas("texture operation without a handler"));
}

TEST_F(FileTest, SurfaceCutIsByteSixAndAnUnreadableNameSkipsTheWholeWord) {
  file("spr.dat", {1, 2, 3, 4});
  kyrFakeClear();
  kyrFakeSetSurfaceWidth(7, 320);
  run([](GsqAsm& a) {
    // Byte 7 is filled with 0x55 to show that only byte 6 selects the cut: the calls match those
    // for a zero byte.
    a.op(0x17, 16, 0x10, 16).word(7 | 2 << 16 | 0x55u << 24).addr("spr").word(32 | 16 << 16);
    a.op(0x11, 0);
    a.label("spr").text("C:\\spr.dat");
  });
  EXPECT_EQ(kyrFakeCalls(), (std::vector<std::string>{"DGLloadSurface 7 1", "DGLsetSurfaceInfo 7 1 32 16 10",
                                                      "DGLsetColorKey 7"}));
  // A name outside the script space: nothing is loaded and ip moves past all 24 bytes.
  kyrFakeClear();
  run([](GsqAsm& a) {
    // Cut 3 makes this instruction 24 bytes: the opcode and five words. Stopping short would run
    // operand bytes as code, and variable 9 would not be set.
    a.op(0x17, 16, 0x10, 16).word(8 | 3 << 16).word(0x7FFFFFF0).word(32 | 16 << 16).word(5).word(99);
    a.op(2, 0x40, 9, 1);
  });
  EXPECT_TRUE(kyrFakeCalls().empty());
  EXPECT_EQ(gsqVars[9], 1);
}

TEST_F(FileTest, MapItemTable) {
  std::vector<uint8_t> tbl(2 * 28, 0);
  tbl[6] = 1;  // two records, and nothing after them
  // Offsets 20 and 24 are the first record's pair; 48 is 20 + 28, the first of the second record.
  tbl[20] = 0x40, tbl[24] = 0x44, tbl[48] = 0x10;
  file("map.itm", tbl);
  run([](GsqAsm& a) { a.jump(0x17, 3, "p").op(0x11, 0).label("p").text("C:\\map.itm"); });
  // Bank 9 lies at 0x44200000, so the stored 0x40 becomes 0x44200040.
  EXPECT_EQ(SPCread32(0x44200000 + 20), 0x44200040u);
  EXPECT_EQ(SPCread32(0x44200000 + 24), 0x44200044u);
  EXPECT_EQ(SPCread32(0x44200000 + 48), 0x44200010u);
  EXPECT_EQ(dunItemTable[0], 0x44200000u);
  // More records than the file holds, or the last record one byte short: refused and
  // named on standard error.
  std::vector<uint8_t> nine = tbl, cut(tbl.begin(), tbl.end() - 1);
  // Claims 10 records, 280 bytes, in a file of 56. The other case needs 56 bytes and has 55.
  nine[6] = 9;
  for (const auto& bad : {nine, cut}) {
    file("bad.itm", bad);
    // Cleared so that a refused table shows as an entry still at 0.
    dunItemTable[0] = 0;
    plat::clearDebugLog();
    // Both cases use the same file name, and the second must be reported as well.
    plat::forgetToldBadFiles();
    run([](GsqAsm& a) { a.jump(0x17, 3, "p").op(0x11, 0).label("p").text("C:\\bad.itm"); });
    EXPECT_EQ(dunItemTable[0], 0u) << bad.size();
    EXPECT_TRUE(plat::debugLogHas("cannot use C:\\bad.itm (")) << bad.size();
  }
}

TEST_F(FileTest, SaveLoadAndNewestSave) {
  std::strcpy(appSaveFolder, "C:\\save");
  SVDinit(SVD_BUILD_3D, SvdStores{gsqFlags, 256, gsqVars, 256, appSaveFolder});
  // The corps block mapped; the members block unreachable: written as zeros, not restored.
  tacSaveBlocks = TacSaveBlocks{};
  tacSaveBlocks.corps = SPCalloc(TAC_CORPS_SIZE, "corps");
  tacSaveBlocks.members = 0x7FFF0000;
  SPCwrite8(tacSaveBlocks.corps + 5, 0x77);
  gsqVars[200] = 1234;
  // Second 8 here and 16 for the next save fall into different 4-second steps, so slot 5 gets the
  // higher key.
  plat::headless::setDateTime(2026, 3, 4, 10, 20, 8);
  run([](GsqAsm& a) { a.op16(0x17, 34, 2); });
  EXPECT_EQ(t->result, 1);
  plat::headless::setDateTime(2026, 3, 4, 10, 20, 16);
  run([](GsqAsm& a) { a.op16(0x17, 34, 5); });
  // Wiped so that the values checked below can only come from the save in slot 2.
  SPCwrite8(tacSaveBlocks.corps + 5, 0);
  gsqVars[200] = 0;
  run([](GsqAsm& a) { a.op16(0x17, 35, 2); });
  EXPECT_EQ(t->result, 1);
  EXPECT_EQ(SPCread8(tacSaveBlocks.corps + 5), 0x77);
  EXPECT_EQ(gsqVars[200], 1234);
  // The image holds every block in its place: the corps after the 80 option bytes,
  // the members' zeros, then the variables.
  static uint8_t payload[80 + 2116 + 432 + 3648 + 1024];
  SVDread(2);
  SVDgetBytes(payload, sizeof payload);
  EXPECT_EQ(payload[80 + 5], 0x77);
  // Skips the options, corps and squads, 2628 bytes; the variables follow the 3648 bytes of
  // members.
  const uint8_t* members = payload + 80 + 2116 + 432;
  EXPECT_EQ(std::count(members, members + 3648, 0), 3648);
  int32_t var200;
  std::memcpy(&var200, members + 3648 + 200 * 4, 4);
  EXPECT_EQ(var200, 1234);
  // Nothing was saved in slot 7, so the load reports 0.
  run([](GsqAsm& a) { a.op16(0x17, 35, 7); });
  EXPECT_EQ(t->result, 0);
  run([](GsqAsm& a) { a.op(0x17, 37); });
  // Slot 5 is the newest, reported counting from 0.
  EXPECT_EQ(t->result, 4);
  // Equal stamps: the earlier slot stays.
  plat::headless::setDateTime(2026, 3, 4, 10, 20, 8);
  run([](GsqAsm& a) { a.op16(0x17, 34, 5); });
  run([](GsqAsm& a) { a.op(0x17, 37); });
  // Slot 5 now has the same stamp as slot 2, so slot 2 wins and is reported as 1.
  EXPECT_EQ(t->result, 1);
  appSaveFolder[0] = 0;
  tacSaveBlocks = TacSaveBlocks{};
  // Without a save folder the save is refused before anything is written.
  run([](GsqAsm& a) { a.op16(0x17, 34, 3); });
  EXPECT_EQ(t->result, 0);
  // 2026 packs to 46 and second 59 to 59 / 4 = 14.
  EXPECT_EQ(GSQsaveKey(2026, 12, 31, 23, 59, 59), 46u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 14u);
  // The year 2108 is 128 years after 1980 and wraps to 0, leaving just the month and day bits.
  EXPECT_EQ(GSQsaveKey(1980 + 128, 1, 1, 0, 0, 0), 1u << 21 | 1u << 16);
}

}  // namespace
