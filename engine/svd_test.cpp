// Save images: slot names, flag and variable ranges, byte blocks, stamps, memory
// slots, slot files and their failures, in both builds.
#include "engine/svd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/testing.h"

namespace {

uint32_t flags[64];   // 2048 flag bits
int32_t vars[4096];
char folder[260];

// Clears the stores and starts the chosen build over them, which also empties the image and the
// memory copies; calling it again within a test acts as a restart. The 3D build is told of 256
// flags and 256 variables, fewer than the arrays hold, so number 256 can be tried as the first one
// out of range.
void init(SvdBuildKind kind, const char* saveFolder = "C:\\SAVE") {
  std::memset(flags, 0, sizeof flags);
  std::memset(vars, 0, sizeof vars);
  std::snprintf(folder, sizeof folder, "%s", saveFolder);
  uint32_t nFlags = kind == SVD_BUILD_3D ? 256 : 2048;
  uint32_t nVars = kind == SVD_BUILD_3D ? 256 : 4096;
  SVDinit(kind, SvdStores{flags, nFlags, vars, nVars, folder});
}

// Reads the file through the host, without the save code under test. The marker for a missing file
// is 9 characters long, so it cannot pass for one of the sizes the tests expect.
std::string hostFile(const plat::Sandbox& sb, const std::string& name) {
  std::string bytes;
  if (!plat::readHostFile(sb.driveC() + "/SAVE/" + name, bytes)) return "<missing>";
  return bytes;
}

}  // namespace

TEST(Svd, SlotFileNamesTakeTheFirstHexDigit) {
  plat::Sandbox sb;
  // Slot 31 is 1f in hexadecimal and 99 is 63, so the names show the leading digits 1 and 6. Slot
  // 100 in the 3D build and 101 in the 2D build are memory slots and have an empty path.
  struct Case {
    SvdBuildKind kind;
    int slot;
    const char* path;
  } cases[] = {
      {SVD_BUILD_3D, 0, "C:\\SAVE\\Kyr4_1_0.dat"}, {SVD_BUILD_3D, 10, "C:\\SAVE\\Kyr4_1_a.dat"},
      {SVD_BUILD_3D, 15, "C:\\SAVE\\Kyr4_1_f.dat"}, {SVD_BUILD_3D, 17, "C:\\SAVE\\Kyr4_1_1.dat"},
      {SVD_BUILD_3D, 99, "C:\\SAVE\\Kyr4_1_6.dat"}, {SVD_BUILD_3D, 100, ""},
      {SVD_BUILD_2D, 3, "C:\\SAVE\\save3.dat"},     {SVD_BUILD_2D, 31, "C:\\SAVE\\save1.dat"},
      {SVD_BUILD_2D, 101, ""},
  };
  for (const auto& c : cases) {
    init(c.kind);
    EXPECT_STREQ(SVDslotPath(c.slot), c.path) << c.slot;
  }
  // A folder that already ends in a backslash must not get a second one.
  init(SVD_BUILD_3D, "C:\\SAVE\\");
  EXPECT_STREQ(SVDslotPath(2), "C:\\SAVE\\Kyr4_1_2.dat");
}

TEST(Svd, FlagRangesKeepOnlyTheirBits) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  flags[0] = 0xFFFFFFFF;
  flags[1] = 0xFFFFFFFF;
  // The words a range should append, one for each flag word it touches. 5 to 40 drops the five low
  // bits of word 0 and keeps bits 0 to 8 of word 1; the reversed range 40 to 5 is refused and
  // appends none.
  struct Case {
    uint32_t first, last;
    std::vector<uint32_t> words;
  } cases[] = {
      {0, 63, {0xFFFFFFFF, 0xFFFFFFFF}},
      {5, 40, {0xFFFFFFE0, 0x000001FF}},
      {0, 31, {0xFFFFFFFF}},
      {3, 6, {0x00000078}},
      {40, 5, {}},
  };
  for (const auto& c : cases) {
    SVDbegin(1);
    SVDputFlags(c.first, c.last);
    ASSERT_EQ(SVDcursor(), 4 + c.words.size()) << c.first << ".." << c.last;
    for (size_t i = 0; i < c.words.size(); i++) EXPECT_EQ(SVDimage()[4 + i], c.words[i]);
  }
  // Restoring 5..40 from all-zero words leaves 0-4 and 41-63 as they were.
  flags[0] = flags[1] = 0;
  SVDbegin(100);
  SVDputFlags(5, 40);
  SVDwrite();
  // All ones, so that a flag wrongly cleared outside 5 to 40 would show.
  flags[0] = flags[1] = 0xFFFFFFFF;
  ASSERT_EQ(SVDread(100), 1);
  SVDgetFlags(5, 40);
  EXPECT_EQ(flags[0], 0x0000001Fu);
  EXPECT_EQ(flags[1], 0xFFFFFE00u);
}

TEST(Svd, ByteBlocksAdvanceByWholeWords) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  SVDbegin(100);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(SVDputBytes(five, 5), 1);
  EXPECT_EQ(SVDcursor(), 6u);
  // The value 5 relies on the first byte of a word being its lowest, as on little-endian machines.
  EXPECT_EQ(SVDimage()[5], 5u);  // byte 5 then three zero bytes
  SVDwrite();
  SVDread(100);
  // Filled with 9 to show any byte written past the fifth: the get passes over two words but may
  // store only the length asked for.
  uint8_t back[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(SVDgetBytes(back, 5), 2u);
  EXPECT_EQ(std::memcmp(back, five, 5), 0);
  EXPECT_EQ(back[5], 9);
  // The 2D build has no byte blocks.
  init(SVD_BUILD_2D);
  SVDbegin(0);
  EXPECT_EQ(SVDputBytes(five, 5), 0);
  EXPECT_EQ(SVDcursor(), 4u);
}

TEST(Svd, FileRoundTripWithStampsVarsAndFlags) {
  plat::Sandbox sb;
  plat::headless::setDateTime(1999, 7, 4, 13, 45, 30);
  init(SVD_BUILD_3D);
  for (int i = 0; i < 256; i++) vars[i] = i * 7 - 100;
  flags[2] = 0x80000001;
  ASSERT_EQ(SVDbegin(10), 1);
  // Flags 64 to 95 are exactly word 2 and take one image word. With ten variables and the four
  // header words that makes 15 words, or 60 bytes.
  SVDputFlags(64, 95);
  SVDputVars(10, 19);
  ASSERT_EQ(SVDwrite(), 1);
  std::string file = hostFile(sb, "Kyr4_1_a.dat");
  ASSERT_EQ(file.size(), 4u * (4 + 1 + 10));
  uint32_t header[4];
  std::memcpy(header, file.data(), 16);
  EXPECT_EQ(header[0], 60u);
  EXPECT_EQ(header[1], 1999u | 7u << 16);
  EXPECT_EQ(header[2], 4u | 13u << 16);
  EXPECT_EQ(header[3], 45u | 30u << 16);

  std::memset(vars, 0, sizeof vars);
  flags[2] = 0;
  // Empties the image and stamps, so the values checked below can come only from the file.
  init(SVD_BUILD_3D);
  ASSERT_EQ(SVDread(10), 1);
  const int want[6] = {1999, 7, 4, 13, 45, 30};
  for (int k = 0; k < 6; k++) EXPECT_EQ(SVDgetStamp(k), want[k]);
  EXPECT_EQ(SVDgetStamp(6), 0);
  SVDgetFlags(64, 95);
  SVDgetVars(10, 19);
  EXPECT_EQ(flags[2], 0x80000001u);
  EXPECT_EQ(vars[9], 0);
  // 10 * 7 - 100 = -30, so a negative value must survive storage as an unsigned word. Variables 9
  // and 20 lie just outside the range and must stay 0.
  EXPECT_EQ(vars[10], -30);
  EXPECT_EQ(vars[19], 33);
  EXPECT_EQ(vars[20], 0);
}

TEST(Svd, MissingFileGivesTheEmptyImage) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  // Leaves a stamped image behind, so the zeros checked below prove that the failed read cleared
  // it.
  SVDbegin(100);
  SVDputVars(0, 3);
  EXPECT_EQ(SVDread(5), 0);
  for (int k = 0; k < 6; k++) EXPECT_EQ(SVDgetStamp(k), 0);
  for (uint32_t w = 0; w < SVDimageWords(); w++) ASSERT_EQ(SVDimage()[w], 0u);
}

TEST(Svd, MemorySlotsNeverTouchFiles) {
  plat::Sandbox sb;
  plat::headless::setDateTime(2000, 2, 3, 4, 5, 6);
  init(SVD_BUILD_2D);
  vars[4095] = 77;
  for (int slot : {100, 101, 102}) {
    SVDbegin(slot);
    // Each slot stores its own number, so copies that were mixed up would show; reading in another
    // order below rules out a result that depends on the last write.
    vars[0] = slot;
    SVDputVars(0, 0);
    SVDputVars(4095, 4095);
    ASSERT_EQ(SVDwrite(), 1);
  }
  struct stat st;
  // The save folder must not even exist, because SVDwrite returns for a memory slot before it
  // creates the folder.
  EXPECT_NE(stat((sb.driveC() + "/SAVE").c_str(), &st), 0);
  for (int slot : {101, 100, 102}) {
    vars[0] = vars[4095] = 0;
    ASSERT_EQ(SVDread(slot), 1);
    EXPECT_EQ(SVDgetStamp(1), 2);
    SVDgetVars(0, 0);
    SVDgetVars(4095, 4095);
    EXPECT_EQ(vars[0], slot);
    EXPECT_EQ(vars[4095], 77);
  }
  // A memory copy never written reads empty, not as the image read before it.
  init(SVD_BUILD_2D);
  // Puts a real month into the image first. Slot 101 is still zero from init, so reading it
  // succeeds but must bring the month back to 0.
  SVDbegin(100);
  SVDwrite();
  SVDread(100);
  EXPECT_NE(SVDgetStamp(1), 0);
  EXPECT_EQ(SVDread(101), 1);
  EXPECT_EQ(SVDgetStamp(1), 0);
  // The 3D build has one memory slot.
  init(SVD_BUILD_3D);
  // The refused begin leaves no slot selected, so the write that follows has no target either.
  EXPECT_EQ(SVDbegin(101), 0);
  EXPECT_EQ(SVDwrite(), 0);
}

TEST(Svd, OutOfRangeNumbersAndOverflowAreRefused) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  SVDbegin(1);
  // Variables 250 to 255 exist, but one number out of range refuses the whole call and the cursor
  // stays at 4.
  EXPECT_EQ(SVDputVars(250, 256), 0);
  EXPECT_EQ(SVDputFlags(0, 256), 0);
  EXPECT_EQ(SVDcursor(), 4u);
  EXPECT_TRUE(plat::debugLogHas("SVDputVars : variable 256 outside the variables"));
  uint8_t big[8340] = {};
  // 8340 bytes less the 16-byte header are 2081 words, which moves the cursor from 4 to exactly
  // 2085, the end of the image.
  EXPECT_EQ(SVDputBytes(big, 8340 - 16), 1);
  EXPECT_EQ(SVDcursor(), 2085u);
  EXPECT_EQ(SVDputVars(0, 0), 0);
  // Even one byte needs a whole word, and none is left.
  EXPECT_EQ(SVDputBytes(big, 1), 0);
  EXPECT_EQ(SVDcursor(), 2085u);
  ASSERT_EQ(SVDwrite(), 1);
  EXPECT_EQ(hostFile(sb, "Kyr4_1_1.dat").size(), 8340u);
  // Gets refuse the same way and leave the stores alone.
  SVDread(1);
  // Moves the cursor to the end so that the next get finds no words left.
  SVDgetBytes(big, 8340 - 16);
  vars[0] = 5;
  EXPECT_EQ(SVDgetVars(0, 0), 0);
  EXPECT_EQ(vars[0], 5);
  // 2D: 4096 variables do not fit a 1024-word image.
  init(SVD_BUILD_2D);
  SVDbegin(0);
  EXPECT_EQ(SVDputVars(0, 4095), 0);
  // 1020 variables are the most that fit behind the header: 4 + 1020 = 1024.
  EXPECT_EQ(SVDputVars(0, 1019), 1);
  EXPECT_EQ(SVDcursor(), 1024u);
}

TEST(Svd, WriteFailuresAreReported) {
  plat::Sandbox sb;
  // Only the last folder level is created, so SAVE cannot be made under a parent that does not
  // exist.
  init(SVD_BUILD_3D, "C:\\NOPARENT\\SAVE");
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 0);
  // Without a save folder no path can be built, so both write and read fail.
  init(SVD_BUILD_3D, "");
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 0);
  EXPECT_EQ(SVDread(0), 0);
  // The folder is made (one level) and an existing one is fine.
  init(SVD_BUILD_3D);
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 1);
  SVDbegin(0);
  SVDputVars(0, 1);
  EXPECT_EQ(SVDwrite(), 1);
  // Four header words and two variables make 24 bytes; the second save replaces the first file and
  // does not add to it.
  EXPECT_EQ(hostFile(sb, "Kyr4_1_0.dat").size(), 24u);
}

// A folder standing where a slot file goes takes no save: the write fails and the file is
// named once (on standard error and in the log), a second save adding no second line.
TEST(Svd, AFolderInASlotFilesPlaceIsNamed) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  ASSERT_TRUE(plat::createFolder("C:\\SAVE"));
  ASSERT_TRUE(plat::createFolder("C:\\SAVE\\Kyr4_1_0.dat"));
  // Later counts are compared with this one, so reports made before this point do not matter.
  uint32_t told = plat::badFileReports();
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 0);
  EXPECT_EQ(plat::badFileReports(), told + 1);
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 0);
  EXPECT_EQ(plat::badFileReports(), told + 2);  // counted, not told again
  // A plain write that fails for another reason (no parent folder) names nothing.
  init(SVD_BUILD_3D, "C:\\NOPARENT\\SAVE");
  SVDbegin(0);
  EXPECT_EQ(SVDwrite(), 0);
  EXPECT_EQ(plat::badFileReports(), told + 2);
}

TEST(Svd, CopySlotReplacesTheDestination) {
  plat::Sandbox sb;
  init(SVD_BUILD_3D);
  vars[0] = 11;
  SVDbegin(2);
  SVDputVars(0, 0);
  SVDwrite();
  // Slot 3 begins as a bare 16-byte header, so the 20 bytes found later must have come from slot
  // 2.
  SVDbegin(3);
  SVDwrite();
  EXPECT_EQ(SVDcopySlot(2, 3), 1);
  EXPECT_EQ(hostFile(sb, "Kyr4_1_3.dat"), hostFile(sb, "Kyr4_1_2.dat"));
  // Slot 7 has no file, so the copy is refused and slot 3 keeps its contents.
  EXPECT_EQ(SVDcopySlot(7, 3), 0);
  EXPECT_EQ(hostFile(sb, "Kyr4_1_3.dat").size(), 20u);
  EXPECT_EQ(SVDcopySlot(2, 100), 0);
}
