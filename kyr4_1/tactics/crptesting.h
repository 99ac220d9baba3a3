#pragma once
// What the corps command tests share: a data image of our writer loaded as the start-up
// loads it, the corps group installed, and scripts assembled from the text form into
// bank 1. Group 0x11 is a test group: sub-op 0 notes its byte 2 in crpMarks, sub-op 1
// yields, sub-op 2 puts its byte 2 into the work value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/tacstandin.h"
#include "platform/testing.h"
#include "tools/discs/kyrfake.h"
#include "tools/discs/tacdump.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/tacwriter.h"

inline std::vector<int> crpMarks;

inline void crpMark(ActTask* t) {
  crpMarks.push_back(SPCread8(t->ip + 2));
  t->ip += 4;
}
inline void crpYield(ActTask* t) {
  t->ip += 4;
  gsqYield = 1;
}
inline void crpSetResult(ActTask* t) {
  t->result = SPCread8(t->ip + 2);
  t->ip += 4;
}
inline const GsqHandler kCrpTestGroup[] = {crpMark, crpYield, crpSetResult};

struct CorpsScriptTest : ::testing::Test {
  plat::Sandbox sb;
  GsqAsm a;
  uint32_t base = 0;

  void load(const char* data) {
    SPCreset();
    std::vector<uint8_t> image;
    std::string err;
    ASSERT_TRUE(TACbuildImage(data, image, &err)) << err;
    ASSERT_TRUE(TACloadImage(image, &err)) << err;
    kyr::tac::appOptions = kyr::tac::CRP_OPTIONS;
    kyr::tac::CRPinstallGroup();
    kyr::tac::CRPresetCommands();
    kyr::tac::CRPresetManagement();
    kyr::tac::appClock.period = 32;
    GSQsetGroup(0x11, kCrpTestGroup, 3);
    crpMarks.clear();
  }
  ~CorpsScriptTest() override {
    GSQfreeBanks();
    kyr::tac::CRPforgetTables();
    kyr::tacSaveBlocks = kyr::TacSaveBlocks{};
    kyr::tac::appOptions = 0;
    kyr::tac::CRPresetCommands();
    SPCreset();
  }
  // Assembles the text form into bank 1; a task at entry 0 (not run yet).
  ActTask* script(const std::string& src) {
    a = GsqAsm();
    std::string err;
    EXPECT_TRUE(GSQassemble(src, a, &err)) << err;
    base = ovlBankTable[1].committed;
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, base);
    std::memcpy(SPCptr(base, uint32_t(img.size())), img.data(), img.size());
    ActTask* t = ACTcreate(&GSQrun, 0);
    t->ip = SPCread32(base + 16);
    return t;
  }
  uint32_t at(const std::string& label) const { return base + a.offsetOf(label); }
};
