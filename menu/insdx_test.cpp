#include "menu/insdx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "menu/mnu_fixture.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/dialog.h"
#include "platform/backend/headless/headless_dxsetup.h"
#include "platform/font.h"
#include "platform/backend/headless/headless_boxes.h"

namespace {

// These texts repeat those of the set-up code byte for byte and must change together with them; a
// box whose text no longer matches is reported by its first 12 bytes instead.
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
    // Besides naming the boxes this checks each one's caption and style, so a test that calls it
    // covers those too.
    std::vector<std::string> out;
    for (const auto& b : plat::headless::shownBoxes()) {
      EXPECT_EQ(b.caption, kCaption);
      const char* known[] = {kAborted, kSetUpNow, kRestartNow, kFailed, kRestartLater};
      // Twelve bytes, not characters: "DirectX " is 8 and two kana at two bytes each make 12, so
      // an expected short name has to be exactly that long.
      std::string name = b.text.substr(0, 12);
      for (const char* k : known)
        if (b.text == k) name = k;
      // The two questions must carry the OK/Cancel style, all other boxes the plain warning style.
      EXPECT_EQ(b.style, name == kSetUpNow || name == kRestartNow ? kAsk : kWarn) << b.text;
      out.push_back(name);
    }
    return out;
  }
  // Clears answers as well as records, since a case may leave queued answers unused and the next
  // case would take them.
  void fresh() {
    plat::headless::resetDirectX();
    plat::headless::clearShownBoxes();
    plat::headless::clearAnswers();
    plat::headless::clearDialogAnswers();
    plat::headless::clearShownDialogs();
  }
};

TEST_F(DirectX, TheDialogsTicksGiveTheFlagWord) {
  // The base word is 0x10000; the display tick adds 8 and the sound tick 0x10, so both give
  // 0x10018.
  struct Case {
    bool display, sound;
    uint32_t flags;
  } cases[] = {{false, false, 0x10000}, {true, false, 0x10008}, {false, true, 0x10010}, {true, true, 0x10018}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    fresh();
    // Not needed, and a result of 0: INSsetupDirectX does not ask about the need, and 0 ends it
    // without a box.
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
  // Exactly the 12 bytes that boxes() keeps of a text it does not know.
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
    // The finished note comes before the restart question and takes an answer of its own, so the
    // first OK is for the note and the row's answer for the question.
    if (c.answer) {
      plat::headless::queueAnswer(plat::IDOK);
      plat::headless::queueAnswer(c.answer);
    }
    EXPECT_EQ(INSsetupDirectX(), c.returns);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(plat::headless::restartRequests(), c.restarts);
    // The set-up call may happen only after the install button, so cancel and close must leave no
    // call behind.
    EXPECT_EQ(plat::headless::directXCalls().size(), std::string(c.dialog) == "101 click 1" ? 1u : 0u);
  }
}

TEST_F(DirectX, TheStartUpCheckAsksOnlyWhenNeeded) {
  // A set-up that is not needed shows nothing at all; declining gives 0 and the abort note;
  // accepting goes on to the dialog, where a result of 0 adds no further box.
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
    // Queued for each row, though just the accepted one opens the dialog; fresh() removes it
    // otherwise.
    plat::headless::queueDialogAnswer("101 click 1");
    EXPECT_EQ(INScheckDirectX(), c.returns);
    EXPECT_EQ(boxes(), c.boxes);
    EXPECT_EQ(plat::headless::directXCalls().size(), c.calls);
  }
}

TEST_F(DirectX, TheMenuStartsWhateverTheChecksGaveAndItsButtonRunsTheSetUp) {
  // In the button's row a set-up result of 1 leads to three boxes, the finished note, the question
  // and the closing note, hence three OKs. The logged 10000 is the hexadecimal flag word with
  // neither driver ticked.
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
    // Each line is looked for after the end of the one before, which proves the order; a missing
    // line leaves the position alone, so the rest are still checked.
    size_t from = 0;
    for (const std::string& l : c.lines) {
      size_t found = r.err.find(l, from);
      EXPECT_NE(found, std::string::npos) << l << "\n" << r.err;
      if (found != std::string::npos) from = found + l.size();
    }
    if (std::string(c.name) == "declined at start-up") {
      std::string notice = utf8(u8"DirectXのセットアップを中止します");
      // Searches again one past the first hit, to show that the menu did not give the notice
      // twice.
      size_t first = r.err.find(notice);
      EXPECT_EQ(r.err.find(notice, first + 1), std::string::npos);  // once
    }
  }
}

// Where a word of one-byte letters is drawn whole in a picture: the columns and rows
// at which all of its ink is black and the rest of its box is not.
int wholeWords(const plat::DlgBitmap& pic, int x0, int y0, int w, int h, const plat::FontRef& font, const char* word) {
  struct Ink {
    std::vector<std::pair<int, int>> dots;
    int right = 0, bottom = 0;
  } ink;
  // Captures nothing and gets the ink through the void pointer. Right and bottom are one past the
  // farthest dot, so they serve as the box's width and height.
  auto put = [](void* t, int x, int y) {
    auto* k = static_cast<Ink*>(t);
    k->dots.push_back({x, y});
    k->right = std::max(k->right, x + 1), k->bottom = std::max(k->bottom, y + 1);
  };
  plat::textPixels(*font, 0, 0, word, std::strlen(word), put, &ink);
  // The word as a grid of ink.right by ink.bottom cells, 1 for ink; dots left of or above the
  // origin are left out because they have no cell.
  std::vector<uint8_t> mask(size_t(ink.right * ink.bottom));
  for (auto [x, y] : ink.dots)
    if (x >= 0 && y >= 0) mask[size_t(y * ink.right + x)] = 1;
  auto black = [&](int x, int y) {
    const uint8_t* p = &pic.rgb[(size_t(y) * size_t(pic.width) + size_t(x)) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
  };
  int found = 0;
  // Tries each position where the word's box lies fully inside both the given area and the
  // picture.
  for (int oy = y0; oy + ink.bottom <= y0 + h && oy + ink.bottom <= pic.height; oy++)
    for (int ox = x0; ox + ink.right <= x0 + w && ox + ink.right <= pic.width; ox++) {
      bool match = true;
      for (int y = 0; y < ink.bottom && match; y++)
        for (int x = 0; x < ink.right && match; x++) match = black(ox + x, oy + y) == (mask[size_t(y * ink.right + x)] != 0);
      found += match;
    }
  return found;
}

// Global because the function run on the display captures nothing.
std::string gDxPrefix;

// In a real window the set-up dialog's static text wraps with its one-byte words whole:
// both "DirectX" and the "Windows" of its text are drawn unbroken on a line, in the
// dialog as it is and with its text narrower (taller, the rest moved down), where other
// line ends fall inside those words.
TEST_F(DirectX, TheDialogsTextKeepsItsOneByteWordsWholeInARealWindow) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  gDxPrefix = sb.prefix();
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::shutdown();
    plat::Options o;
    o.prefix = gDxPrefix;
    o.windowed = true;
    if (!plat::init(o, nullptr) || plat::isHeadless()) return 2;
    // Has to be the dialog's own face and size, or the mask would not match: its 9 points are 12
    // pixels at 96 dots per inch.
    plat::FontRef font = plat::createFont(plat::FontDesc{12, 0, 400, false, 0x80, 0, "ＭＳ Ｐゴシック"});
    if (!font) return 3;
    // Thirteen widths, from the text's full 224 units down to 152, so that line ends fall at
    // different places in the text.
    for (int narrower = 0; narrower <= 72; narrower += 6) {
      plat::DlgTemplate t = INSdirectXTemplate();
      plat::DlgControl& text = t.controls[0];
      if (narrower) {
        // A narrower text needs more lines, so it gains 80 units of height; the dialog grows and
        // the controls after the text move down by the same amount to stay clear of it.
        text.width -= narrower, text.height += 80, t.height += 80;
        for (size_t i = 1; i < t.controls.size(); i++) t.controls[i].y += 80;
      }
      if (!plat::headless::queueDialogAnswer("101 click 2")) return 4;
      if (plat::dialogBox(t, plat::Hwnd::None, INSdirectXDlgProc) != 0) return 5;
      const plat::ShownDialog& d = plat::headless::shownDialogs().back();
      if (!d.onScreen || d.picture.rgb.empty()) return 6;
      // The template measures in dialog units, the picture in pixels, so the text's area is
      // converted before the search.
      int sx = plat::dialogUnitsX(plat::Hdlg::None, text.x), sy = plat::dialogUnitsY(plat::Hdlg::None, text.y);
      int sw = plat::dialogUnitsX(plat::Hdlg::None, text.width), sh = plat::dialogUnitsY(plat::Hdlg::None, text.height);
      // The text holds "DirectX" twice and "Windows" once; a lower count means a word was broken
      // at a line end.
      if (wholeWords(d.picture, sx, sy, sw, sh, font, "DirectX") != 2 ||
          wholeWords(d.picture, sx, sy, sw, sh, font, "Windows") != 1)
        return 10 + narrower;
    }
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2 no real backend, 3 no font, 4 bad answer, 5 result, 6 not shown, 10 + N a word broken "
                      "with the text N units narrower";
}

}  // namespace
