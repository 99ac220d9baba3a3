#include "menu/insdx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/mnu_fixture.h"
#include "platform/dialog.h"
#include "platform/dxsetup.h"
#include "platform/msgbox.h"

namespace {

const char kCaption[] = "Gramport menu version 2.00";
const char kAborted[] =
    "DirectXのセットアップを中止します。このままではゲームが動かない可能性があります。この場合、メニューからセットアップしてください。";
const char kSetUpNow[] = "DirectXのセットアップが必要です。いますぐセットアップを開始しますか？";
const char kRestartNow[] = "DirectXを有効にするためには、一度再起動する必要があります。いますぐ再起動しますか？";
const char kFailed[] =
    "DirectXのセットアップに失敗しました。このままではゲームが動かない可能性があります。この場合、メニューからセットアップしてください。";
const char kRestartLater[] = "Gramportを遊ぶためには、一度再起動してDirectXを有効にしてください。";

// Standard error speaks UTF-8.
std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

constexpr uint32_t kWarn = plat::MB_OK | plat::MB_ICONEXCLAMATION | plat::MB_SYSTEMMODAL;
constexpr uint32_t kAsk = plat::MB_OKCANCEL | plat::MB_ICONQUESTION | plat::MB_SYSTEMMODAL;

class DirectX : public MenuTest {
 protected:
  // The boxes shown, each as its text's first 12 bytes or the whole of a known one.
  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& b : plat::headless::shownBoxes()) {
      EXPECT_EQ(b.caption, kCaption);
      const char* known[] = {kAborted, kSetUpNow, kRestartNow, kFailed, kRestartLater};
      std::string name = b.text.substr(0, 12);
      for (const char* k : known)
        if (b.text == k) name = k;
      EXPECT_EQ(b.style, name == kSetUpNow || name == kRestartNow ? kAsk : kWarn) << b.text;
      out.push_back(name);
    }
    return out;
  }
  void fresh() {
    plat::headless::resetDirectX();
    plat::headless::clearShownBoxes();
    plat::headless::clearAnswers();
    plat::headless::clearDialogAnswers();
    plat::headless::clearShownDialogs();
  }
};

TEST_F(DirectX, TheDialogsTicksGiveTheFlagWord) {
  struct Case {
    bool display, sound;
    uint32_t flags;
  } cases[] = {{false, false, 0x10000}, {true, false, 0x10008}, {false, true, 0x10010}, {true, true, 0x10018}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    fresh();
    plat::headless::setDirectX(false, 0);
    plat::headless::queueDialogAnswer("101 check 1034 " + std::string(c.display ? "1" : "0"));
    plat::headless::queueDialogAnswer("101 check 1035 " + std::string(c.sound ? "1" : "0"));
    plat::headless::queueDialogAnswer("101 click 1");
    EXPECT_EQ(INSsetupDirectX(), 1);
    EXPECT_EQ(plat::headless::directXCalls(), std::vector<uint32_t>{c.flags});
    EXPECT_TRUE(boxes().empty());
    const auto& d = plat::headless::shownDialogs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].id, 101);
  }
  EXPECT_EQ(INSdirectXFlags(1 | 2 | 4), 0x10018u);
}

TEST_F(DirectX, TheSetUpsResultsAndTheRestart) {
  const char* done = "DirectX のイ";  // the finished set-up's note, by its start
  struct Case {
    const char* name;
    const char* dialog;  // the dialog's answer
    int result;
    int answer;  // for the restart question, 0 none
    int returns;
    std::vector<std::string> boxes;
    int restarts;
  } cases[] = {
      {"cancelled", "101 click 2", 0, 0, 1, {kAborted}, 0},
      {"closed", "101 close", 0, 0, 1, {kAborted}, 0},
      {"done", "101 click 1", 0, 0, 1, {}, 0},
      {"restart now", "101 click 1", 1, plat::IDOK, 0, {done, kRestartNow, "再起動します"}, 1},
      {"restart later", "101 click 1", 1, plat::IDCANCEL, 1, {done, kRestartNow, kRestartLater}, 0},
      {"failed", "101 click 1", 2, 0, 0, {kFailed}, 0},
      {"failed badly", "101 click 1", -5, 0, 0, {kFailed}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    plat::headless::setDirectX(false, c.result);
    plat::headless::queueDialogAnswer(c.dialog);
    if (c.answer) {
      plat::headless::queueAnswer(plat::IDOK);
      plat::headless::queueAnswer(c.answer);
    }
    EXPECT_EQ(INSsetupDirectX(), c.returns);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(plat::headless::restartRequests(), c.restarts);
    EXPECT_EQ(plat::headless::directXCalls().size(), std::string(c.dialog) == "101 click 1" ? 1u : 0u);
  }
}

TEST_F(DirectX, TheStartUpCheckAsksOnlyWhenNeeded) {
  struct Case {
    const char* name;
    bool needed;
    int answer;
    int returns;
    std::vector<std::string> boxes;
    size_t calls;
  } cases[] = {
      {"not needed", false, 0, 1, {}, 0},
      {"declined", true, plat::IDCANCEL, 0, {kSetUpNow, kAborted}, 0},
      {"accepted", true, plat::IDOK, 1, {kSetUpNow}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    plat::headless::setDirectX(c.needed, 0);
    if (c.answer) plat::headless::queueAnswer(c.answer);
    plat::headless::queueDialogAnswer("101 click 1");
    EXPECT_EQ(INScheckDirectX(), c.returns);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(plat::headless::directXCalls().size(), c.calls);
  }
}

TEST_F(DirectX, TheMenuStartsWhateverTheChecksGaveAndItsButtonRunsTheSetUp) {
  struct Case {
    const char* name;
    const char* args;
    std::vector<std::string> lines;  // on standard error, in order
  } cases[] = {
      {"declined at start-up", "--dx-needed --answer cancel",
       {utf8(u8"box [Gramport menu version 2.00] DirectXのセットアップが必要です"),
        utf8(u8"box [Gramport menu version 2.00] DirectXのセットアップを中止します")}},
      {"no movie player", "--no-movies --answer cancel", {"box [Active Movie Initialize error] Cannot initializing"}},
      {"the button", "--flow directx --dx-result 1 --answer ok --answer ok --answer ok",
       {"directx setup 10000", utf8(u8"いますぐ再起動しますか"), "restart requested"}},
  };
  std::string (*at)(int, int) = clientAt;
  // A click skips the title screen; after 400 ms the system buttons run.
  std::string track = "2 " + at(5, 5) + " +LMB\n4 -LMB\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuRun r = runGpmenu(sb, disc.path, track, std::string("--frames 50 ") + c.args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.state.find("list 2 shown"), std::string::npos) << r.state;  // the menu ran
    size_t from = 0;
    for (const std::string& l : c.lines) {
      size_t found = r.err.find(l, from);
      EXPECT_NE(found, std::string::npos) << l << "\n" << r.err;
      if (found != std::string::npos) from = found + l.size();
    }
    if (std::string(c.name) == "declined at start-up") {
      std::string notice = utf8(u8"DirectXのセットアップを中止します");
      size_t first = r.err.find(notice);
      EXPECT_EQ(r.err.find(notice, first + 1), std::string::npos);  // once
    }
  }
}

}  // namespace
