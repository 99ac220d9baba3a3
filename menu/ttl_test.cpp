/*
 * Checks the built-in title and movie rows, and then the install state after known paths have been
 * written to the registry through the REG setters. The second test also replaces the title table
 * with two rows of its own, to reach flags that the built-in rows do not carry.
 */
#include "menu/ttl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing.h"
#include "services/reg.h"

TEST(Ttl, RowsAsTheDiscHasThem) {
  TTLinitTables();
  const TitleRecord* t = TTLtitles();
  struct Row {
    const char* id;
    TtlRect rect;
    uint32_t flags;
  } rows[] = {
      {"Kyr4_1", {48, 176, 192, 128}, 7},      {"FernelQuorra2nd", {48, 304, 192, 128}, 7},
      {"Title3", {256, 304, 112, 64}, 7},      {"Title4", {256, 368, 112, 64}, 7},
      {"JavaGame", {384, 224, 96, 48}, 11},    {"HtmlCorner", {384, 168, 96, 48}, 9},
      {nullptr, {384, 384, 96, 48}, 9},
  };
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(t[i].titleId, rows[i].id);
    EXPECT_EQ(std::memcmp(&t[i].buttonRect, &rows[i].rect, sizeof(TtlRect)), 0);
    EXPECT_EQ(t[i].titleFlags, rows[i].flags);
    // The last row is a plain page without an icon. For the others one number checks both
    // coordinates: 16 * 1000 + 128 is 16128.
    if (i < 6) {
      EXPECT_EQ(t[i].iconX * 1000 + t[i].iconY, 16128);
    }
  }
  // Seven rows are filled, so the eighth must be the end mark.
  EXPECT_EQ(t[7].title, nullptr);
  EXPECT_STREQ(t[1].title, "連載RPG Fernel Quorra");
  EXPECT_STREQ(t[6].title, "HTMLゲームの遊び方");
  EXPECT_EQ(t[6].program, nullptr);
  std::string name = t[4].title;
  EXPECT_EQ(name.substr(name.size() - 6), "(Java)");
  const MovieRecord* m = TTLmovies();
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(m[i].folder, "movie");
    // The buttons stand 72 apart, at 18, 90 and 162.
    EXPECT_EQ(m[i].buttonRect.y, 18 + 72 * i);
    EXPECT_EQ(m[i].stillX * 1000 + m[i].stillY, 176081);
  }
  EXPECT_EQ(m[3].title, nullptr);
  EXPECT_STREQ(kTtlHtmlTop, "html\\index.htm");
  EXPECT_STREQ(kTtlIntro, "intro\\index.htm");
}

TEST(Ttl, InstallStateFromTheRegistry) {
  plat::Sandbox sb;
  TTLinitTables();
  REGsetInstPath("Kyr4_1", "C:\\Talvero\\Kyr4_1");
  REGsetSavePath("Kyr4_1", "C:\\Talvero\\Kyr4_1\\Savedata");
  REGsetSavePath("FernelQuorra2nd", "D:\\save");  // saved from the CD: not installed
  REGsetInstPath("JavaGame", "C:\\Talvero\\JavaGame");
  REGsetSavePath("JavaGame", "C:\\never");  // a page never reads it
  // With its terminator this takes 257 bytes, one more than the field holds.
  REGsetInstPath("Title3", std::string(256, 'x').c_str());  // does not fit
  TTLreadInstallState();
  const TitleRecord* t = TTLtitles();
  EXPECT_STREQ(t[0].instPath, "C:\\Talvero\\Kyr4_1");
  EXPECT_STREQ(t[0].savePath, "C:\\Talvero\\Kyr4_1\\Savedata");
  EXPECT_STREQ(t[1].instPath, "");
  EXPECT_STREQ(t[1].savePath, "D:\\save");
  EXPECT_STREQ(t[2].instPath, "");
  EXPECT_STREQ(t[4].instPath, "C:\\Talvero\\JavaGame");
  EXPECT_STREQ(t[4].savePath, "");
  // Installed are Kyr4_1 and JavaGame; save folders come from Kyr4_1 and FernelQuorra2nd.
  EXPECT_EQ(TTLinstalledCount(), 2);
  EXPECT_EQ(TTLsaveCount(), 2);

  // The flags no row uses, in a table of the test's own.
  TitleRecord* own = TTLtitles();
  // Zeroing the whole table leaves a null title in the third row, which ends the walk after the
  // two rows below.
  std::memset(own, 0, sizeof(TitleRecord) * kTtlTitles);
  own[0].title = own[0].titleId = "Dos";
  // Neither row has the plain install or save flag, so each shows that its one flag is enough for
  // one path and does not bring in the other.
  own[0].titleFlags = TITLE_DOSONLY;
  own[1].title = own[1].titleId = "Need";
  own[1].titleFlags = TITLE_NEEDSAVE;
  REGsetInstPath("Dos", "C:\\Dos");
  REGsetSavePath("Dos", "C:\\DosSave");
  REGsetInstPath("Need", "C:\\Need");
  REGsetSavePath("Need", "C:\\NeedSave");
  TTLreadInstallState();
  EXPECT_STREQ(own[0].instPath, "C:\\Dos");
  EXPECT_STREQ(own[0].savePath, "");
  EXPECT_STREQ(own[1].instPath, "");
  EXPECT_STREQ(own[1].savePath, "C:\\NeedSave");
  // One, not three: the second read counts from zero.
  EXPECT_EQ(TTLinstalledCount(), 1);
  EXPECT_EQ(TTLsaveCount(), 1);
}
