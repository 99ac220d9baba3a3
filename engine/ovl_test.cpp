/*
 * Checks bank loading end to end against a sandboxed drive and the script space. Small helpers
 * forge images byte by byte, right or deliberately wrong; the fixture commits the bank table,
 * writes an image as a file and gives direct access to a bank's memory. The tests load those files
 * through GSQloadBank, GSQstart or OVLload, then compare the script space, the boxes shown, the
 * log and the reports of bad files.
 */
#include "engine/ovl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gsq.h"
#include "engine/spc.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"

namespace {

// Grows the vector with zeros when the word lies past its end, and writes in host byte order,
// which matches the image format on a little-endian host.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4);
  std::memcpy(v.data() + at, &x, 4);
}

// The header, one entry word, and the relocation blocks given.
std::vector<uint8_t> rsq(uint16_t id, uint32_t entry, const std::vector<uint8_t>& relocs, const char* kind = "RSQ") {
  // The image proper is 24 bytes: the 16-byte header, the entry word at 16 and a marker word at
  // 20. Relocation blocks start at 24, so a relocated word must end by there. Just the low byte of
  // the id is stored, which is enough for the table's ids, 0x52 at most.
  std::vector<uint8_t> img(24 + relocs.size(), 0);
  std::memcpy(img.data(), kind, 3);
  put32(img, 4, 24);
  put32(img, 8, uint32_t(relocs.size()));
  img[12] = uint8_t(id);
  put32(img, 16, entry);
  put32(img, 20, 0xCAFEF00D);
  std::copy(relocs.begin(), relocs.end(), img.begin() + 24);
  return img;
}

// A non-zero size overrides the true one, to forge a broken block; one entry would otherwise give
// 8 + 2 = 10.
std::vector<uint8_t> block(uint32_t page, std::vector<uint16_t> entries, uint32_t size = 0) {
  std::vector<uint8_t> b;
  put32(b, 0, page);
  put32(b, 4, size ? size : uint32_t(8 + 2 * entries.size()));
  for (uint16_t e : entries) b.push_back(uint8_t(e)), b.push_back(uint8_t(e >> 8));
  return b;
}

// ovlBankTable is global and outlives a test, so the destructor frees the banks before it resets
// the script space, and the next constructor starts from uncommitted rows.
struct OvlTest : ::testing::Test {
  plat::Sandbox sb;
  OvlTest() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    EXPECT_EQ(OVLinit(ovlBankTable), 1);
  }
  ~OvlTest() override {
    GSQfreeBanks();
    SPCreset();
  }
  // Packs the image unless the test supplies raw or already packed bytes, and returns the path by
  // which the engine sees the file in the sandbox.
  std::string file(const std::string& name, const std::vector<uint8_t>& image, bool pack = true) {
    std::vector<uint8_t> bytes = pack ? CNXencode(image.data(), image.size()) : image;
    plat::writeHostFile(sb.driveC() + "/seq/" + name, std::string(bytes.begin(), bytes.end()));
    return "C:\\seq\\" + name;
  }
  uint8_t* bank(int n) { return SPCptr(ovlBankTable[n].committed, ovlBankTable[n].size); }
};

TEST_F(OvlTest, BankTableAddresses) {
  EXPECT_EQ(ovlBankTable[5].committed, 0x43000000u);
  EXPECT_EQ(ovlBankTable[11].committed, 0x44300000u);
  EXPECT_EQ(ovlBankTable[26].committed, 0x44300000u + 15 * 0x4000);
  EXPECT_EQ(ovlBankTable[44].committed, 0x45100000u + 15 * 0x4000);
  EXPECT_EQ(ovlBankTable[45].committed, 0x45200000u);
  EXPECT_EQ(ovlBankTable[46].size, 0u);
  EXPECT_EQ(GSQbankEntries(2), 0x41100010u);
  EXPECT_EQ(GSQbankEntries(46), 0u);
}

TEST_F(OvlTest, RelocatableImageThroughStaging) {
  // The entry word at 0x10 holds 0x20; relocation entry 0x3010 turns it into 0x43000000 + 0x20.
  std::string path = file("b5.cfs", rsq(0x30, 0x20, block(0, {0x3010})));
  uint32_t entries = 0;
  EXPECT_EQ(GSQloadBank(path.c_str(), &entries, 5), 1);
  EXPECT_EQ(entries, 0x43000010u);
  EXPECT_EQ(SPCread32(0x43000010), 0x43000020u);  // relocated against bank 5, not the staging area
  EXPECT_EQ(std::memcmp(bank(5), "FSQ", 3), 0);
  EXPECT_EQ(SPCread32(0x43000008), 0u);
  EXPECT_EQ(SPCread32(0x43000018), 0u);  // only the image proper was copied
  EXPECT_EQ(std::memcmp(bank(0), "FSQ", 3), 0);  // the staged copy is marked fixed
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
}

TEST_F(OvlTest, FixedImageIntoASubBankWithoutStaging) {
  // Row 14 is sub-bank 3 of row 10, at 0x4430C000. A fixed image gets no relocation, so its entry
  // word must already hold the full address; the sub-bank takes the parent's id 0x43.
  std::vector<uint8_t> img = rsq(0x43, 0x44300000 + 0x4000 * 3 + 0x20, {}, "FSQ");
  std::string path = file("sub.crs", img);
  EXPECT_EQ(OVLload(&ovlBankTable[14], path.c_str(), 0, 1), 1);
  EXPECT_EQ(SPCread32(0x4430C010), 0x4430C020u);
  EXPECT_EQ(SPCread32(0x4430C014), 0xCAFEF00Du);
}

// A refused image shows its box, leaves the bank as it was, and is named on standard
// error (the box does not say which file it was) with what is wrong with it.
TEST_F(OvlTest, RefusedImagesLeaveTheBankAsItWas) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool pack;
    int bank;
    const char* box;
    const char* fault = "damaged (not of its kind)";
  };
  // Bank 0, the staging area, has 0x60000 bytes, so this image is refused by its unpacked size
  // before its header is read.
  std::vector<uint8_t> huge(0x61000, 0);
  std::memcpy(huge.data(), "FSQ", 3);
  std::vector<uint8_t> big = rsq(0x30, 0, {}, "FSQ");  // image proper larger than bank 5
  big.resize(0x10010);
  put32(big, 4, 0x10010);
  std::vector<uint8_t> cut = CNXencode(big.data(), big.size());
  cut.resize(cut.size() / 2);
  // 0x16 + 4 = 26 passes the end of the 24-byte image proper by two.
  std::vector<uint8_t> relocPastEnd = rsq(0x30, 0, block(0, {0x3016}));
  std::vector<uint8_t> relocOffsetPastFile = rsq(0x30, 0, {});
  put32(relocOffsetPastFile, 4, 400);
  const Case cases[] = {
      {"bank id of bank 3 into bank 4", rsq(0x20, 0, {}), true, 4, "オーバーレイバンク不一致"},
      {"unknown kind", rsq(0x30, 0, {}, "XSQ"), true, 5, "互換性のないデータ"},
      {"relocated word past the image proper", relocPastEnd, true, 5, "互換性のないデータ"},
      {"block smaller than its header", rsq(0x30, 0, block(0, {}, 4)), true, 5, "互換性のないデータ"},
      {"block larger than the relocation data", rsq(0x30, 0, block(0, {0x3010}, 64)), true, 5,
       "互換性のないデータ"},
      {"relocation offset past the image", relocOffsetPastFile, true, 5, "互換性のないデータ"},
      {"not a CNX file", rsq(0x30, 0, {}), false, 5, "互換性のないデータ"},
      {"cut-off CNX stream", cut, false, 5, "互換性のないデータ", "cut short"},
      {"larger than the staging area", huge, true, 5, "オーバーレイバッファオーバーフロー"},
      {"image proper larger than the bank", big, true, 5, "オーバーレイバッファオーバーフロー"},
  };
  for (const Case& c : cases) {
    plat::headless::clearShownBoxes();
    plat::clearDebugLog();
    // The cases share the name bad.cfs, so what the last one left behind is cleared and the counts
    // below belong to this case alone.
    plat::forgetToldBadFiles();
    std::memset(bank(c.bank), 0x5A, 64);
    std::string path = file("bad.cfs", c.file, c.pack);
    uint32_t entries = 0, reports = plat::badFileReports();
    EXPECT_EQ(GSQloadBank(path.c_str(), &entries, c.bank), 0) << c.name;
    EXPECT_EQ(plat::badFileReports(), reports + 1) << c.name;
    EXPECT_TRUE(plat::debugLogHas("cannot use " + path + " (" + sb.driveC() + "/seq/bad.cfs): " + c.fault)) << c.name;
    ASSERT_EQ(plat::headless::shownBoxes().size(), 1u) << c.name;
    const plat::ShownBox& b = plat::headless::shownBoxes()[0];
    EXPECT_EQ(b.caption, "Error") << c.name;
    EXPECT_EQ(b.text, c.box) << c.name;
    EXPECT_EQ(b.style, plat::MB_OK | plat::MB_ICONHAND) << c.name;
    EXPECT_EQ(bank(c.bank)[0], 0x5A) << c.name;
    EXPECT_EQ(bank(c.bank)[63], 0x5A) << c.name;
  }
}

TEST_F(OvlTest, MissingFilesAndUncommittedBanks) {
  EXPECT_EQ(GSQloadBank("C:\\seq\\none.cfs", nullptr, 3), 0);
  EXPECT_TRUE(plat::headless::shownBoxes().empty());
  EXPECT_TRUE(plat::debugLogHas("OVLload : cannot read C:\\seq\\none.cfs"));
  GSQfreeBanks();
  EXPECT_EQ(ovlBankTable[3].committed, 0u);
  EXPECT_EQ(GSQloadBank(file("a.cfs", rsq(0x20, 0, {})).c_str(), nullptr, 3), 0);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].text, "オーバーレイバンク未初期化");
}

TEST_F(OvlTest, CommitFailureShowsABox) {
  GSQfreeBanks();
  // Occupies the address of row 4, so OVLinit maps rows 0 to 3 and then fails.
  ASSERT_NE(SPCmap(0x42100000, 16, "in the way"), nullptr);
  EXPECT_EQ(OVLinit(ovlBankTable), 0);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "Error");
}

void tYield(ActTask* t) { t->ip += 4, gsqYield = 1; }
const GsqHandler kTest[] = {tYield};

TEST_F(OvlTest, StartRunsEntryZeroOfTheFirstImage) {
  GSQinstallEngineGroups();
  GSQsetGroup(0x11, kTest, 1);
  GSQclearVars();
  GsqAsm a;
  a.entry("start").entry("other");
  // The code of the second entry is placed first, so a start from the first op instead of entry 0
  // would leave the variables unset.
  a.label("other").op(0x11, 0);
  // var1 = 5; if var1 == 5 goto ok (an address that needs the relocation); var2 = 1
  a.label("start").op(2, 0x40, 1, 5).op(6, 0x41, 1, 5).addr("ok").op(2, 0x40, 2, 1);
  a.label("ok").op(2, 0x40, 3, 7).op(0x11, 0);
  std::string path = file("startup.cfs", a.image(GsqAsm::RSQ, 0x10));
  ASSERT_EQ(GSQstart(path.c_str(), 1, 0), 1);
  EXPECT_EQ(ACTcount(), 1);
  ACTexecAll();
  EXPECT_EQ(gsqVars[1], 5);
  // Still 0 because the jump skipped its assignment, which shows that the target address was
  // relocated.
  EXPECT_EQ(gsqVars[2], 0);
  EXPECT_EQ(gsqVars[3], 7);
  EXPECT_EQ(GSQstart("C:\\seq\\missing.cfs", 1, 0), 0);
  EXPECT_EQ(ACTcount(), 0);
  GSQclearGroup(0x11);
}

}  // namespace
