#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include "platform/locale.h"

namespace plat {
namespace {

// The button sets from left to right, with the default and the cancelling answer.
TEST(MessageBox, ButtonSetsDefaultsAndCancels) {
  const struct {
    uint32_t style;
    std::vector<int> ids;
    int first, cancel;
  } cases[] = {
      {MB_OK | MB_ICONHAND, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, IDABORT},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
      {MB_YESNO | MB_SYSTEMMODAL, {IDYES, IDNO}, IDYES, IDNO},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
  };
  for (const auto& c : cases) {
    int ids[3] = {};
    int n = boxButtons(c.style, ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), c.ids) << c.style;
    EXPECT_EQ(firstButton(c.style), c.first) << c.style;
    EXPECT_EQ(cancelButton(c.style), c.cancel) << c.style;
  }
}

// A Japanese system's words where the programs see Japanese: a text that asks for
// 「ｷｬﾝｾﾙ」 finds a button reading so; English words otherwise.
TEST(MessageBox, ButtonWordsFollowTheProgramsLanguage) {
  const struct {
    int id;
    const char* japanese;
    const char* english;
  } cases[] = {
      {IDOK, "OK", "OK"},           {IDCANCEL, "ｷｬﾝｾﾙ", "Cancel"},   {IDYES, "はい(&Y)", "&Yes"},
      {IDNO, "いいえ(&N)", "&No"}, {IDRETRY, "再試行(&R)", "&Retry"}, {IDABORT, "中止(&A)", "&Abort"},
      {IDIGNORE, "無視(&I)", "&Ignore"},
  };
  for (const auto& c : cases) {
    setUserDefaultLangId(0x411);
    EXPECT_EQ(boxButtonText(c.id), c.japanese) << c.id;
    setUserDefaultLangId(0x409);
    EXPECT_EQ(boxButtonText(c.id), c.english) << c.id;
  }
  setUserDefaultLangId(0);
}

}  // namespace
}  // namespace plat
