/*
 * Builds archives in memory with the writers, puts them on a sandboxed C: drive as host files,
 * opens them into numbered slots and compares what the path-based loaders deliver. The slots and
 * the chosen build are process-wide state, so the fixture resets both before and after a test.
 * Layout tests patch a good image by byte position: the header size stands at 8, the entry count
 * at 12 and the folder name from 20; the directory starts where the header ends, in entries of 20
 * bytes with the name at 0, the data offset at 12 and the size at 16.
 */
#include "engine/fld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cnx.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/fldwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// No terminator is copied, so a member's size is its visible length: "bb" gives 2 bytes.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Returns the image instead of writing it, so that a test can nest it in another archive or patch
// it before put. A failed pack marks the test failed but does not stop it.
Bytes pack(const std::string& folder, std::vector<FldMember> members) {
  Bytes out;
  std::string err;
  EXPECT_TRUE(FLDpack(folder, std::move(members), out, &err)) << err;
  return out;
}

// A fresh platform with C:\GAME current, empty slots and the 3D game's build.
class Fld : public ::testing::Test {
 protected:
  void SetUp() override {
    FLDreset();
    FLDsetBuild(FLD_BUILD_3D);
    // The file is there only to make the GAME folder exist before it becomes the current one;
    // relative names then resolve to where put writes.
    plat::writeHostFile(sb.driveC() + "/GAME/.keep", "");
    plat::setCurrentDir("C:\\GAME");
  }
  void TearDown() override {
    FLDreset();
    FLDsetBuild(FLD_BUILD_3D);
    // The closer set by the 2D test captures a local vector by reference, so it must not outlive
    // that test.
    plat::setMainWindowCloser(nullptr);
  }
  // rel takes host slashes, unlike the backslashed paths given to the loaders. The assertion
  // returns from this helper only; the test body goes on.
  void put(const std::string& rel, const Bytes& data) {
    ASSERT_TRUE(plat::writeHostFile(sb.driveC() + "/GAME/" + rel, std::string(data.begin(), data.end())));
  }
  // The caller owns the block, so it is released here once copied. A refused load becomes the text
  // "<null>", which lets all outcomes be compared as strings.
  std::string load(const char* path) {
    uint32_t size = 0;
    uint8_t* block = FLDloadFile(path, &size);
    if (!block) return "<null>";
    std::string s(reinterpret_cast<char*>(block), size);
    std::free(block);
    return s;
  }
  plat::Sandbox sb;
};

TEST_F(Fld, EarlierSlotsShadowLaterOnesAndArchivesShadowLooseFiles) {
  put("a.fld", pack("", {{"x.dat", bytes("from a")}, {"only_a.dat", bytes("A")}}));
  put("b.fld", pack("", {{"x.dat", bytes("from b")}, {"y.dat", bytes("from b")}}));
  put("x.dat", bytes("loose"));
  put("z.dat", bytes("loose z"));
  // Opened in the opposite order to the slot numbers: x.dat still comes from a.fld, so the lower
  // slot wins and not the earlier call.
  ASSERT_EQ(FLDopenArchive("b.fld", 5), 1);
  ASSERT_EQ(FLDopenArchive("a.fld", 2), 1);
  EXPECT_EQ(load("x.dat"), "from a");
  EXPECT_EQ(load("X.DAT"), "from a");
  EXPECT_EQ(load("y.dat"), "from b");
  EXPECT_EQ(load("z.dat"), "loose z");
  EXPECT_EQ(load("missing.dat"), "<null>");
  // The loose-file helpers bypass the archives.
  plat::File* f = FLDopenPlain("x.dat");
  ASSERT_NE(f, nullptr);
  // Five bytes is the length of "loose"; both archived copies have six.
  EXPECT_EQ(plat::fileSize(f), 5u);
  plat::fileClose(f);
}

// An archive is opened once: its members are read through that file, whatever
// becomes of its path meanwhile (a new file put in its place, the file removed), and
// freeing its slots closes it.
TEST_F(Fld, MembersAreReadFromTheArchiveOpenedOnce) {
  // Later counts are taken relative to this one, so files that are open already do not matter.
  const int before = plat::openFileCount();
  Bytes inner = pack("in\\", {{"deep.dat", bytes("nested")}});
  put("pack.fld", pack("", {{"a.dat", bytes("first")}, {"b.dat", bytes("second")}, {"inner.fld", inner}}));
  // Two archives: pack.fld in slot 0 and its member inner.fld in slot 1. They share one open file,
  // hence the count of before + 1 below.
  ASSERT_EQ(FLDopenArchive("pack.fld", 0), 2);
  EXPECT_EQ(plat::openFileCount(), before + 1);
  Bytes other = pack("", {{"a.dat", bytes("a new archive")}});
  ASSERT_TRUE(plat::replaceHostFile(sb.driveC() + "/GAME/pack.fld", other.data(), other.size()));
  EXPECT_EQ(load("a.dat"), "first");
  ASSERT_EQ(std::remove((sb.driveC() + "/GAME/pack.fld").c_str()), 0);
  EXPECT_EQ(load("b.dat"), "second");
  EXPECT_EQ(load("in\\deep.dat"), "nested");
  // Either slot keeps the file while the other is freed.
  FLDclearSlot(0);
  // With slot 0 free there is neither a member nor a loose file of that name.
  EXPECT_EQ(load("a.dat"), "<null>");
  EXPECT_EQ(load("in\\deep.dat"), "nested");
  EXPECT_EQ(plat::openFileCount(), before + 1);
  FLDreset();
  EXPECT_EQ(plat::openFileCount(), before);
}

TEST_F(Fld, LookupNamesAreThePrefixAndTheEntryName) {
  put("dat/pack.fld", pack("seq\\", {{"btl_sub.cfs", bytes("s")}, {"abcdefgh.ijk", bytes("twelve")},
                                     {"abcdefgh.ij", bytes("eleven")}, {"zz.dat", bytes("z")}}));
  ASSERT_EQ(FLDopenArchive("dat\\pack.fld", 0), 1);
  // The prefix joins the folder part of the path the archive was opened by with the folder name
  // stored in it: "dat\" and "seq\".
  EXPECT_STREQ(FLDslot(0)->prefix, "dat\\seq\\");
  EXPECT_STREQ(FLDslot(0)->archivePath, "dat\\pack.fld");
  int index = -1;
  EXPECT_TRUE(FLDfind("dat\\seq\\abcdefgh.ijk", &index, 0));
  // Twelve characters fill the name field completely and leave no terminator, so the length has to
  // be given.
  EXPECT_EQ(std::string(FLDslot(0)->directory[index].name, 12), "abcdefgh.ijk");
  EXPECT_EQ(load("DAT\\SEQ\\abcdefgh.ijk"), "twelve");
  // This name is the beginning of its neighbour; a comparison that ended with the shorter name
  // would mix the two up.
  EXPECT_EQ(load("dat\\seq\\abcdefgh.ij"), "eleven");
  EXPECT_FALSE(FLDfind("btl_sub.cfs", &index, 0));
  // Thirteen characters must not match by being cut to the twelve of the field.
  EXPECT_FALSE(FLDfind("dat\\seq\\abcdefgh.ijkl", &index, 0));
  EXPECT_FALSE(FLDfind("dat\\seq\\x", &index, 1));  // a free slot
}

TEST_F(Fld, OrderIsPunctuationDigitsLettersWithoutCase) {
  // Comparing neighbours is enough to fix the order of a transitive comparison. "a_" before "ab"
  // shows the underscore counting as punctuation behind a letter too; with letters folded to upper
  // case and plain byte values, 5F would come after B (42).
  const char* sorted[] = {"!a", "#b", "-c", ".d", "_e", "0", "1_x", "9", "A", "a_", "ab", "B", "Zz"};
  for (size_t i = 0; i + 1 < std::size(sorted); i++)
    EXPECT_LT(FLDcompare(sorted[i], sorted[i + 1]), 0) << sorted[i] << " " << sorted[i + 1];
  EXPECT_EQ(FLDcompare("AbC.dat", "aBc.DAT"), 0);
  // Two-byte characters are not folded in their trail byte: "ア" (83 41) and "ヂ" (83 61)
  // are different names.
  EXPECT_LT(FLDcompare("\x83\x41.dat", "\x83\x61.dat"), 0);
  EXPECT_GT(FLDcompare("\x83\x63", "\x83\x41"), 0);
  // The literals are split because a following "a" or "A" would be read as one more digit of the
  // hex escape. Folding resumes after the two-byte character.
  EXPECT_EQ(FLDcompare("\x83\x41" "a", "\x83\x41" "A"), 0);
  // Every member of a sorted directory is found by the binary search; one sorted by
  // byte value (as another tool would) still answers through the linear pass.
  std::vector<FldMember> members;
  for (const char* n : sorted) members.push_back({n, bytes(n)});
  put("s.fld", pack("", members));
  Bytes raw = pack("", members);
  // Reverse the directory in place (entries only; the data stays where it is).
  size_t h = raw[8];
  // Thirteen entries take six swaps and the middle one stays. An entry carries its own data
  // offset, so a moved name still leads to its data.
  for (size_t i = 0, j = members.size() - 1; i < j; i++, j--)
    std::swap_ranges(raw.begin() + h + 20 * i, raw.begin() + h + 20 * i + 20, raw.begin() + h + 20 * j);
  put("r.fld", raw);
  ASSERT_EQ(FLDopenArchive("s.fld", 0), 1);
  ASSERT_EQ(FLDopenArchive("r.fld", 1), 1);
  for (const char* n : sorted) {
    int index;
    EXPECT_TRUE(FLDfind(n, &index, 0)) << n;
    EXPECT_TRUE(FLDfind(n, &index, 1)) << n;
    // The linear pass has to return the index of the right entry, not merely succeed. Names
    // shorter than the field end at their padding, hence strnlen.
    EXPECT_EQ(std::string(FLDslot(1)->directory[index].name, strnlen(FLDslot(1)->directory[index].name, 12)), n);
  }
}

TEST_F(Fld, NestedArchivesFillTheFollowingSlotsBreadthFirst) {
  Bytes deep = pack("", {{"deep.txt", bytes("deepest")}});
  Bytes inner = pack("in\\", {{"a.txt", bytes("inner a")}, {"deep.fld", deep}});
  Bytes inner2 = pack("", {{"b.txt", bytes("inner b")}});
  put("outer.fld", pack("", {{"inner.FLD", inner}, {"other.fld", inner2}, {"c.txt", bytes("outer c")}}));
  // Slot 3 takes outer.fld, 4 inner.FLD, 5 other.fld and 6 deep.fld: both children come before the
  // grandchild. The result counts all four.
  ASSERT_EQ(FLDopenArchive("outer.fld", 3), 4);
  EXPECT_STREQ(FLDslot(4)->prefix, "in\\");
  EXPECT_STREQ(FLDslot(5)->prefix, "");
  // deep.fld stores no folder of its own and takes over the prefix of the archive around it.
  EXPECT_STREQ(FLDslot(6)->prefix, "in\\");
  EXPECT_STREQ(FLDslot(6)->archivePath, "outer.fld");
  // The nested member's data lies at the outer position plus its stored offset.
  const FldSlot* outer = FLDslot(3);
  uint32_t innerAt = 0;
  for (int i = 0; i < outer->count; i++)
    if (std::strncmp(outer->directory[i].name, "inner.FLD", 12) == 0) innerAt = outer->directory[i].offset;
  int index;
  ASSERT_TRUE(FLDfind("in\\a.txt", &index, 4));
  // Reads the low half of the stored offset straight from the inner image, which is small enough
  // for two bytes. The index comes from slot 4, so this relies on that directory having the order
  // of the image.
  uint32_t stored = inner[inner[8] + 20 * index + 12] | inner[inner[8] + 20 * index + 13] << 8;
  EXPECT_EQ(FLDslot(4)->directory[index].offset, innerAt + stored);
  EXPECT_EQ(load("in\\a.txt"), "inner a");
  EXPECT_EQ(load("b.txt"), "inner b");
  EXPECT_EQ(load("in\\deep.txt"), "deepest");
  EXPECT_EQ(load("c.txt"), "outer c");
}

TEST_F(Fld, AcceptsEitherHalfOfTheMagic) {
  Bytes a = pack("", {{"m.dat", bytes("m")}});
  struct Case {
    const char* magic;
    int want;
  } cases[] = {{"FLDF0200", 1}, {"XXXX0200", 1}, {"FLDF9999", 1}, {"FLDX0201", 0}};
  // The magic is checked as two halves of four characters: "XXXX0200" passes by the second,
  // "FLDF9999" by the first, and "FLDX0201" matches neither.
  for (const auto& c : cases) {
    // Exactly eight bytes, without the terminator, which would overwrite the header size at byte
    // 8.
    std::memcpy(a.data(), c.magic, 8);
    put("m.fld", a);
    EXPECT_EQ(FLDopenArchive("m.fld", 0), c.want) << c.magic;
  }
}

TEST_F(Fld, RefusesArchivesThatDoNotFit) {
  Bytes good = pack("fold\\", {{"a.dat", bytes("aaaa")}, {"b.dat", bytes("bb")}});
  uint32_t h = good[8];
  // Writes v as a little-endian 32-bit field into a fresh copy, so a case differs from the good
  // image in that one field.
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  Bytes unterminated = good;
  // Fills the folder name up to the start of the directory, leaving no zero to end it.
  std::memset(unterminated.data() + 20, 'n', h - 20);
  // The entry cases aim at a.dat's offset (h + 12) and b.dat's size (h + 20 + 16). A count of 3
  // needs 20 more directory bytes where only 6 bytes of data follow. The huge size would wrap a
  // 32-bit sum: 0xFFFFFFF0 + 16 is 0, so adding offset and size before comparing would let it
  // through.
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"header size 300", with(8, 300)},
      {"header size 12", with(8, 12)},
      {"header past the file", Bytes(good.begin(), good.begin() + 24)},
      {"folder name not terminated", unterminated},
      {"entry count past the file", with(12, 3)},
      {"negative entry count", with(12, 0xFFFFFFFFu)},
      {"offset past the file", with(h + 12, uint32_t(good.size()))},
      {"size past the file", with(h + 20 + 16, 3)},
      {"huge size", with(h + 20 + 16, 0xFFFFFFF0u)},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    put("bad.fld", c.data);
    EXPECT_EQ(FLDopenArchive("bad.fld", 0), 0) << c.what;
    EXPECT_EQ(FLDslot(0)->directory, nullptr) << c.what;
  }
  // A nested member that does not fit its parent is refused; the parent stays.
  Bytes inner = pack("", {{"i.dat", bytes("iiii")}});
  // Raises the size of i.dat from 4 to 200, more than the inner image holds.
  inner[inner[8] + 16] = 200;
  put("outer.fld", pack("", {{"in.fld", inner}}));
  // Zero does not mean that nothing was opened: the nested archive failed, yet slot 0 is in use.
  EXPECT_EQ(FLDopenArchive("outer.fld", 0), 0);
  EXPECT_NE(FLDslot(0)->directory, nullptr);
  EXPECT_EQ(FLDslot(1)->directory, nullptr);
  // Slots run from 0 to 31, so 32 is the first number outside the table.
  EXPECT_EQ(FLDopenArchive("outer.fld", 32), 0);
}

TEST_F(Fld, AnArchiveThatHoldsItselfStopsAtTheLastSlot) {
  // The member "self.fld" spans the whole archive from offset 0.
  Bytes self = pack("", {{"self.fld", Bytes(20)}});
  size_t h = self[8];
  // Cuts off the 20 placeholder bytes; what remains is the header and one directory entry.
  self.resize(h + 20);
  // Patching the low bytes is enough, since offset and size are small and their upper bytes are
  // zero already.
  self[h + 12] = 0;
  self[h + 16] = uint8_t(self.size());
  put("self.fld", self);
  EXPECT_EQ(FLDopenArchive("self.fld", 0), 32);
  EXPECT_TRUE(plat::debugLogHas("FLDopenArchive : self.fld: no free slot"));
  FLDreset();
  // Only slots 30 and 31 are left from here, so the nesting stops after two.
  EXPECT_EQ(FLDopenArchive("self.fld", 30), 2);
}

TEST_F(Fld, ReadersUnpackByExtensionInThe3DGame) {
  std::string text = "packed script image packed script image packed";
  Bytes cnx = CNXencode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  put("p.fld", pack("", {{"s.cfs", cnx}, {"pic.bmp", bytes("BMraw")}}));
  put("loose.CNX", cnx);
  // The extension alone calls for unpacking, so content that is not a packed image fails to load
  // and is not handed over raw.
  put("fake.crs", bytes("not packed at all"));
  ASSERT_EQ(FLDopenArchive("p.fld", 0), 1);
  EXPECT_EQ(load("s.cfs"), text);
  EXPECT_EQ(load("loose.CNX"), text);
  EXPECT_EQ(load("pic.bmp"), "BMraw");
  EXPECT_EQ(load("fake.crs"), "<null>");
  char buf[64];
  uint32_t size = 0;
  EXPECT_EQ(FLDreadFile("s.cfs", buf, sizeof buf, &size), 1);
  EXPECT_EQ(std::string(buf, size), text);
  // Buffers too small: refused, the count tells what was delivered.
  size = 99;
  EXPECT_EQ(FLDreadFile("s.cfs", buf, 10, &size), 0);
  EXPECT_EQ(size, 0u);
  // A raw member delivers what fits, 2 of its 5 bytes, and still reports failure; a packed one
  // delivers nothing.
  EXPECT_EQ(FLDreadFile("pic.bmp", buf, 2, &size), 0);
  EXPECT_EQ(size, 2u);
  // This call unpacks whatever the extension says, so raw data is refused.
  EXPECT_EQ(FLDreadPacked("pic.bmp", buf, sizeof buf, &size), 0);
  size = 7;
  EXPECT_EQ(FLDreadFile("missing.bmp", buf, sizeof buf, &size), 0);
  EXPECT_EQ(size, 7u);  // not written when nothing could be opened
  // A packed image that claims more than it could hold is refused before allocating.
  put("big.cnx", CNXwrap({0x01, 'x', 0, 0}, 0x10000000));
  EXPECT_EQ(load("big.cnx"), "<null>");
}

TEST_F(Fld, The2DGameAsksRetryAndEndsOnCancel) {
  FLDsetBuild(FLD_BUILD_2D);
  std::vector<int> closes;
  plat::setMainWindowCloser([&](int code) { closes.push_back(code); });
  std::string text = "compressed";
  put("img.cnx", CNXencode(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // Loaders do not unpack in the 2D game; it calls FLDloadPacked itself.
  EXPECT_EQ(load("img.cnx").substr(0, 3), "CNX");
  uint32_t size = 0;
  uint8_t* block = FLDloadPacked("img.cnx", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), text);
  std::free(block);
  // Answers are used in order: Retry makes the loader try again and show a second box, Cancel then
  // ends the game.
  plat::headless::queueAnswer(plat::IDRETRY);
  plat::headless::queueAnswer(plat::IDCANCEL);
  // The end of the process arrives as an exception, so the test can inspect the boxes afterwards.
  try {
    load("nothere.dat");
    FAIL() << "did not end";
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  const auto& boxes = plat::headless::shownBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "FernelQuorra2nd");
  EXPECT_EQ(boxes[0].text, "Cannot open file 'nothere.dat'");
  // The mask leaves just the button choice; other style bits are not compared.
  EXPECT_EQ(boxes[0].style & plat::MB_BUTTONMASK, plat::MB_RETRYCANCEL);
  EXPECT_EQ(closes, std::vector<int>{1});
  EXPECT_TRUE(plat::debugLogHas("Cannot open file 'nothere.dat'"));
  // A malformed archive or packed image ends the 2D game too.
  put("bad.fld", bytes("FLDF0200\x05"));
  EXPECT_THROW(FLDopenArchive("bad.fld", 0), plat::ExitCalled);
  put("notcnx.cnx", bytes("plain"));
  EXPECT_THROW(FLDloadPacked("notcnx.cnx", &size), plat::ExitCalled);
  // Opening a missing archive is only reported.
  EXPECT_EQ(FLDopenArchive("none.fld", 0), 0);
  put("one.fld", pack("", {{"in.fld", pack("", {})}}));
  // The nested in.fld takes no slot in this build; the count is one.fld alone.
  EXPECT_EQ(FLDopenArchive("one.fld", 0), 1);
  EXPECT_TRUE(FLDfileExists("ONE.FLD"));
  // The check looks for loose files, so a member of an open archive does not exist for it.
  EXPECT_FALSE(FLDfileExists("in.fld"));
}

TEST_F(Fld, RetryOpenOfThe3DGameReturnsNullOnCancel) {
  plat::headless::queueAnswer(plat::IDCANCEL);
  // Unlike the 2D loaders, Cancel here hands null back to the caller and the game goes on.
  EXPECT_EQ(FLDopenRetry("gone.dat"), nullptr);
  ASSERT_EQ(plat::headless::shownBoxes().size(), 1u);
  EXPECT_EQ(plat::headless::shownBoxes()[0].caption, "Kyrmarch4First");
  // Missing files in the 3D game are silent.
  EXPECT_EQ(FLDopen("gone.dat", nullptr), nullptr);
  EXPECT_EQ(plat::headless::shownBoxes().size(), 1u);
}

TEST_F(Fld, WritesReplaceTheFileOrReportFailure) {
  put("save0.dat", bytes("old"));
  EXPECT_EQ(FLDwriteFile("save0.dat", "new data", 8), 1);
  EXPECT_EQ(load("save0.dat"), "new data");
  // The write does not create the folder that is lacking.
  EXPECT_EQ(FLDwriteFile("nofolder\\save0.dat", "x", 1), 0);
  EXPECT_EQ(FLDwriteFile("E:\\save0.dat", "x", 1), 0);
  // A folder in the way: the write fails and the folder stays.
  put("dir.dat/inside", bytes("kept"));
  EXPECT_EQ(FLDwriteFile("dir.dat", "x", 1), 0);
  EXPECT_EQ(load("dir.dat\\inside"), "kept");
}

TEST_F(Fld, PathHelpersAndDriveKinds) {
  struct Ext {
    const char* path;
    const char* ext;
  } exts[] = {{"dat\\frn2nd.wlk", "wlk"}, {"dat\\noext", ""}, {"a.b\\c", "b\\c"}, {"end.", ""}, {"x.tar.CNX", "CNX"}};
  // The extension is what follows the last dot of the whole path. Backslashes do not stop the
  // search, so "a.b\c" gives "b\c".
  for (const auto& e : exts) EXPECT_STREQ(FLDextension(e.path), e.ext) << e.path;
  char out[FLD_PATH] = "name.dat";
  // out is both the name and the destination, so the join has to work in place.
  EXPECT_STREQ(FLDmakePath("seq", out, out, sizeof out), "seq\\name.dat");
  plat::setDrive({'A', plat::DriveType::Removable, "", false, 1440}, false);
  plat::setDrive({'N', plat::DriveType::Network, sb.scratch(), true, 0}, false);
  plat::setDrive({'R', plat::DriveType::RamDisk, sb.scratch(), true, 0}, false);
  plat::mountDisc(sb.scratch());
  struct Kind {
    const char* path;
    int kind;
  } kinds[] = {{"a:\\", 5}, {"C:\\GAME", 1}, {"N:\\", 2}, {"D:\\x", 3}, {"r:", 4}, {"Q:\\", 0}, {"\\x", 0}};
  // The drive letter decides, in either case and with or without a path behind it; an absent drive
  // or a path without a letter gives 0.
  for (const auto& k : kinds) EXPECT_EQ(FLDdriveType(k.path), k.kind) << k.path;
}

}  // namespace

namespace {

// Damaged copies of good files: every reader must refuse or read them, never crash
// (the sanitizer build watches every access).
TEST_F(Fld, DamagedArchivesAndImagesNeverCrash) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "script word " + std::to_string(i % 13);
  Bytes cnx = CNXencode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 300);
  Bytes inner = pack("in\\", {{"a.cnx", cnx}, {"b.txt", bytes("bbb")}});
  Bytes good = pack("top\\", {{"inner.fld", inner}, {"c.cfs", cnx}, {"d.dat", bytes("dddd")}});
  // A fixed seed repeats the same damage in each run, so a failing round can be reproduced.
  uint32_t r = 2024;
  // The product wraps modulo 2^32. The shift drops the low bits, which repeat after short periods:
  // with an odd factor and increment the lowest one just alternates.
  auto next = [&] { return (r = r * 1664525 + 1013904223) >> 8; };
  for (int round = 0; round < 300; round++) {
    Bytes a = good, c = cnx;
    // One to four bytes are overwritten in both images; a draw may hit the same place twice or
    // write the value already there.
    for (int k = 1 + next() % 4; k > 0; k--) {
      a[next() % a.size()] = uint8_t(next());
      c[next() % c.size()] = uint8_t(next());
    }
    // The remainder is below the old size, so this always shortens and may leave nothing.
    if (round % 7 == 0) a.resize(next() % a.size());
    if (round % 5 == 0) c.resize(next() % c.size());
    // The buffer has the size of the intact text, while a damaged image may claim more.
    Bytes out(text.size());
    CNXdecode(out.data(), out.size(), c.data(), c.size());
    EXPECT_LE(CNXlastCount(), out.size());
    put("z.fld", a);
    // Without this, members of the previous round's archive would still answer when the new one is
    // refused.
    FLDreset();
    FLDopenArchive("z.fld", 0);
    for (const char* p : {"top\\in\\a.cnx", "top\\in\\b.txt", "top\\c.cfs", "top\\d.dat"}) {
      uint32_t size = 0;
      // A refused load gives null, which free accepts.
      std::free(FLDloadFile(p, &size));
      char buf[64];
      // The unpacked text is far longer than 64 bytes, so this also drives the path for buffers
      // that are too small.
      FLDreadFile(p, buf, sizeof buf, &size);
    }
  }
}

}  // namespace
