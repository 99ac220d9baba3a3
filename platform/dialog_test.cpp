// Modal dialogs headless: answers in order, Enter and Esc, a nested dialog, the
// record of every state and of the picture painted; the real backend's pictures of
// the controls.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/backend.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/font.h"
#include "platform/goldentest.h"
#include "platform/testing.h"

using namespace plat;

namespace {

DlgTemplate outer() {
  return {10, "Outer", 100, 60, "MS", 9,
          {{1, DlgKind::DefButton, "Go", 0, 40, 40, 16}, {5, DlgKind::Button, "More", 50, 40, 40, 16},
           {7, DlgKind::Picture, "", 0, 0, 100, 40}}};
}
DlgTemplate inner() {
  return {20, "Inner", 120, 80, "MS", 9,
          {{100, DlgKind::ComboBox, "", 4, 4, 60, 40},
           {101, DlgKind::Radio, "A", 4, 20, 30, 10, true},
           {102, DlgKind::Radio, "B", 40, 20, 30, 10},
           {103, DlgKind::CheckBox, "C", 4, 34, 30, 10, true},
           {1, DlgKind::DefButton, "OK", 4, 60, 30, 14},
           {2, DlgKind::Button, "Cancel", 40, 60, 30, 14}}};
}

std::vector<std::string> gCommands;

intptr_t innerProc(Hdlg d, uint32_t m, WParam w, LParam) {
  if (m == WM_INITDIALOG) {
    comboAddString(d, 100, "auto");
    comboAddString(d, 100, "manual");
    comboSetCurSel(d, 100, 0);
    enableDlgItem(d, 103, false);
  } else if (m == WM_COMMAND) {
    gCommands.push_back(std::to_string(w & 0xFFFF) + "/" + std::to_string(w >> 16));
    if ((w & 0xFFFF) == 100) enableDlgItem(d, 103, comboGetCurSel(d, 100) == 1);
    if ((w & 0xFFFF) == 1 || (w & 0xFFFF) == 2) endDialog(d, intptr_t(w & 0xFFFF) == 1 ? 7 : 0);
  }
  return 0;
}

intptr_t outerProc(Hdlg d, uint32_t m, WParam w, LParam) {
  if (m == WM_INITDIALOG) {
    setDialogClientSize(d, 30, 20);
  } else if (m == WM_PAINT) {
    DlgBitmap b{2, 1, {255, 0, 0, 0, 0, 255}};
    dialogDrawBitmap(d, b, 29, 19);  // one pixel inside, one clipped
  } else if (m == WM_COMMAND) {
    gCommands.push_back(std::to_string(w & 0xFFFF));
    if ((w & 0xFFFF) == 5) {
      showDialog(d, false);
      dialogBox(inner(), Hwnd::None, innerProc);
      showDialog(d, true);
    } else {
      endDialog(d, intptr_t(w & 0xFFFF));
    }
  }
  return 0;
}

}  // namespace

TEST(Dialog, AnswersInOrderNestedDialogAndRecord) {
  Sandbox box;
  gCommands.clear();
  for (const char* a : {"10 click 5", "20 select 100 1", "20 click 102", "20 click 103", "20 key enter", "10 key esc"})
    ASSERT_TRUE(headless::queueDialogAnswer(a)) << a;
  EXPECT_EQ(dialogBox(outer(), Hwnd::None, outerProc), 2);
  EXPECT_EQ(gCommands, (std::vector<std::string>{"5", "100/1", "102/0", "103/0", "1/0", "2"}));
  const auto& shown = headless::shownDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, 10);
  EXPECT_EQ(shown[0].result, 2);
  EXPECT_EQ(shown[1].result, 7);
  // The inner dialog's states after each answer.
  const DlgSnapshot& last = shown[1].snapshots.back();
  EXPECT_EQ(last.control(100)->selection, 1);
  EXPECT_TRUE(last.control(102)->checked);
  EXPECT_FALSE(last.control(101)->checked);
  EXPECT_TRUE(last.control(103)->checked);  // enabled by the selection, then ticked
  EXPECT_FALSE(shown[1].snapshots[0].control(103)->enabled);
  // The outer dialog's client area after sizing, and what its paint drew.
  EXPECT_EQ(shown[0].picture.width, 30);
  EXPECT_EQ(shown[0].picture.height, 20);
  const uint8_t* p = &shown[0].picture.rgb[(19 * 30 + 29) * 3];
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 0);
}

TEST(Dialog, WithoutAnswersEnterEndsAndOthersWait) {
  Sandbox box;
  gCommands.clear();
  // An answer for another dialog stays queued: this one takes Enter.
  ASSERT_TRUE(headless::queueDialogAnswer("20 key esc"));
  EXPECT_EQ(dialogBox(outer(), Hwnd::None, outerProc), 1);
  EXPECT_EQ(dialogBox(inner(), Hwnd::None, innerProc), 0);
  // A disabled control does not answer.
  ASSERT_TRUE(headless::queueDialogAnswer("20 click 103"));
  EXPECT_EQ(dialogBox(inner(), Hwnd::None, innerProc), 7);
  EXPECT_FALSE(headless::shownDialogs().back().snapshots.back().control(103)->checked);
  for (const char* bad : {"", "x click 1", "20 click", "20 select 1", "20 key space", "20 jump 3"})
    EXPECT_FALSE(headless::queueDialogAnswer(bad)) << bad;
}

namespace {

DlgTemplate chooser() {
  return {30, "Chooser", 200, 120, "MS", 9,
          {{1013, DlgKind::Static, "start", 4, 4, 190, 10},
           {1010, DlgKind::Edit, "", 4, 16, 100, 12},
           {1016, DlgKind::ListBox, "", 4, 30, 100, 60},
           {1011, DlgKind::CheckBox, "save", 110, 30, 60, 10},
           {1, DlgKind::DefButton, "OK", 4, 100, 30, 14},
           {2, DlgKind::Button, "Cancel", 40, 100, 30, 14}}};
}

std::vector<std::string> gEvents;

intptr_t chooserProc(Hdlg d, uint32_t m, WParam w, LParam) {
  if (m == WM_INITDIALOG) {
    editLimitText(d, 1010, 6);
    listAddString(d, 1016, "one");
    listAddString(d, 1016, "two");
  } else if (m == WM_COMMAND) {
    int id = int(w & 0xFFFF), code = int(w >> 16);
    gEvents.push_back(std::to_string(id) + "/" + std::to_string(code));
    if (id == 1010 && code == int(EN_CHANGE)) setDlgItemText(d, 1013, "edit " + getDlgItemText(d, 1010));
    if (id == 1016 && code == int(LBN_DBLCLK)) {
      std::string line = listGetText(d, 1016, listGetCurSel(d, 1016));
      listReset(d, 1016);
      listAddString(d, 1016, line + "!");
    }
    if (id == 1 || id == 2) endDialog(d, id == 1 ? 1 : 0);
  }
  return 0;
}

}  // namespace

TEST(Dialog, EditsListsChecksAndTheirNotifications) {
  const struct {
    std::vector<std::string> answers;
    std::vector<std::string> events;
    std::string editText, staticText;
    std::vector<std::string> lines;
    bool checked;
  } cases[] = {
      // A set text is cut at the limit (never inside a two-byte character) and notified.
      {{"30 set 1010 C:\\A B", "30 click 1"}, {"1010/768", "1/0"}, "C:\\A B", "edit C:\\A B", {"one", "two"}, false},
      {{"30 set 1010 C:\\GAMES\\X", "30 click 1"}, {"1010/768", "1/0"}, "C:\\GAM", "edit C:\\GAM", {"one", "two"}, false},
      {{"30 set 1010 ab\xe3\x81\x82\xe3\x81\x84", "30 click 1"}, {"1010/768", "1/0"}, "ab\x82\xa0\x82\xa2", "", {"one", "two"}, false},
      {{"30 set 1010 abcde\xe3\x81\x82", "30 click 1"}, {"1010/768", "1/0"}, "abcde", "edit abcde", {"one", "two"}, false},
      // A double-click selects the line and notifies; past the end it does nothing.
      {{"30 dblclick 1016 1", "30 dblclick 1016 5", "30 click 1"}, {"1016/2", "1/0"}, "", "start", {"two!"}, false},
      // check sets the state, notifying only a change.
      {{"30 check 1011 1", "30 check 1011 1", "30 click 1"}, {"1011/0", "1/0"}, "", "start", {"one", "two"}, true},
      {{"30 check 1011 0", "30 click 2"}, {"2/0"}, "", "start", {"one", "two"}, false},
  };
  for (const auto& c : cases) {
    Sandbox box;
    gEvents.clear();
    for (const std::string& a : c.answers) ASSERT_TRUE(headless::queueDialogAnswer(a)) << a;
    dialogBox(chooser(), Hwnd(7), chooserProc);
    EXPECT_EQ(gEvents, c.events) << c.answers[0];
    const ShownDialog& s = headless::shownDialogs().back();
    EXPECT_EQ(s.owner, Hwnd(7));
    const DlgSnapshot& last = s.snapshots.back();
    EXPECT_EQ(last.control(1010)->text, c.editText) << c.answers[0];
    if (!c.staticText.empty()) {
      EXPECT_EQ(last.control(1013)->text, c.staticText) << c.answers[0];
    }
    EXPECT_EQ(last.control(1016)->entries, c.lines) << c.answers[0];
    EXPECT_EQ(last.control(1011)->checked, c.checked) << c.answers[0];
  }
  for (const char* bad : {"30 check 1011 2", "30 check 1011", "30 dblclick 1016", "30 set", "30 set x y"})
    EXPECT_FALSE(headless::isDialogAnswer(bad)) << bad;
}

TEST(Dialog, TheTranscriptGivesTextsStatesAndLinesAfterEveryAnswer) {
  Sandbox box;
  gEvents.clear();
  headless::setDialogLog(true);
  ASSERT_TRUE(headless::queueDialogAnswer("30 set 1010 C:\\"));
  testing::internal::CaptureStderr();
  // Past its answers the dialog gets Enter once and then command 2.
  EXPECT_EQ(dialogBox(chooser(), Hwnd::None, chooserProc), 1);
  std::string err = testing::internal::GetCapturedStderr();
  headless::setDialogLog(false);
  EXPECT_NE(err.find("dialog 30: set 1010 C:\\\n  1013 \"edit C:\\\"\n  1010 \"C:\\\"\n  1016 sel -1\n    0 \"one\"\n"
                     "    1 \"two\"\n  1011 off \"save\"\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("dialog 30: key enter (no answer)\n"), std::string::npos) << err;
}

// The real backend: the edit, the list and the static drawn in the dialog's window,
// answers taken once it is drawn.
TEST(Dialog, EditsAndListsOnTheRealBackend) {
  XDisplay x;
  GP25_START_XVFB(x);
  static std::string prefix;
  Sandbox box;
  prefix = box.prefix();
  int rc = runWithDisplay(x.name(), [] {
    shutdown();
    Options o;
    o.prefix = prefix;
    o.windowed = true;
    if (!init(o, nullptr) || isHeadless()) return 2;
    gEvents.clear();
    for (const char* a : {"30 set 1010 C:\\", "30 dblclick 1016 1", "30 click 1"})
      if (!headless::queueDialogAnswer(a)) return 3;
    DlgTemplate t = chooser();
    t.font = "ＭＳ ゴシック";
    if (dialogBox(t, Hwnd::None, chooserProc) != 1) return 4;
    const ShownDialog& s = headless::shownDialogs().back();
    if (!s.onScreen) return 5;
    if (s.snapshots.back().control(1016)->entries != std::vector<std::string>{"two!"}) return 6;
    // Ink inside the edit's box (its text) and the list's (its line).
    auto ink = [&](int x0, int y0, int w, int h) {
      int n = 0;
      for (int y = y0; y < y0 + h; y++)
        for (int i = x0; i < x0 + w; i++) {
          const uint8_t* p = &s.picture.rgb[(size_t(y) * size_t(s.picture.width) + size_t(i)) * 3];
          n += p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
      return n;
    };
    if (ink(8, 26, 140, 16) < 5) return 7;
    if (ink(8, 47, 140, 16) < 5) return 8;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2 no platform, 3 bad answer, 4 result, 5 not shown, 6 list, 7 edit, 8 list drawn";
}

namespace {

struct IntRead {
  std::string text;
  bool isSigned;
  uint32_t value;
  bool ok;
};
std::vector<IntRead> gIntReads;
std::string gUpDownShown;

intptr_t numberProc(Hdlg d, uint32_t m, WParam w, LParam) {
  if (m == WM_INITDIALOG) {
    upDownSetRange(d, 41, 0, 3);
    setDlgItemInt(d, 40, 4294967295u, false);
    gUpDownShown = getDlgItemText(d, 40);
    for (IntRead& r : gIntReads) {
      setDlgItemText(d, 40, r.text);
      r.value = getDlgItemInt(d, 40, &r.ok, r.isSigned);
    }
    setDlgItemInt(d, 40, uint32_t(-2), true);
  } else if (m == WM_COMMAND && ((w & 0xFFFF) == 1 || (w & 0xFFFF) == 2)) {
    endDialog(d, intptr_t(w & 0xFFFF));
  }
  return 0;
}

TEST(Dialog, IntegersUpDownAndCancelWhenUnanswered) {
  Sandbox sb;
  headless::clearShownDialogs();
  gIntReads = {{"12", false, 0, false},  {" 7", false, 0, false},        {"-5", false, 0, false},
               {"-5", true, 0, false},   {"4294967295", false, 0, false}, {"4294967296", false, 0, false},
               {"2147483648", true, 0, false}, {"3x", false, 0, false},  {"", false, 0, false}};
  const std::pair<uint32_t, bool> want[] = {{12, true},          {7, true}, {0, false}, {uint32_t(-5), true},
                                            {4294967295u, true}, {0, false}, {0, false}, {0, false}, {0, false}};
  DlgTemplate t{50, "Numbers", 100, 60, "MS", 9,
                {{40, DlgKind::Edit, "", 4, 4, 40, 12},
                 {41, DlgKind::UpDown, "", 44, 4, 8, 12},
                 {1, DlgKind::DefButton, "OK", 4, 40, 30, 14},
                 {2, DlgKind::Button, "Cancel", 40, 40, 30, 14}}};
  t.cancelUnanswered = true;
  ASSERT_TRUE(headless::queueDialogAnswer("50 click 41"));
  ASSERT_TRUE(headless::queueDialogAnswer("50 click 41"));
  EXPECT_EQ(dialogBox(t, Hwnd::None, numberProc), 2);  // then Esc, not Enter
  EXPECT_EQ(gUpDownShown, "4294967295");
  for (size_t i = 0; i < gIntReads.size(); i++) {
    EXPECT_EQ(gIntReads[i].value, want[i].first) << gIntReads[i].text;
    EXPECT_EQ(gIntReads[i].ok, want[i].second) << gIntReads[i].text;
  }
  const ShownDialog& shown = headless::shownDialogs().back();
  EXPECT_EQ(shown.snapshots.at(0).control(40)->text, "-2");
  EXPECT_EQ(shown.snapshots.at(1).control(40)->text, "0");  // -2 + 1 held to the range
  EXPECT_EQ(shown.snapshots.at(2).control(40)->text, "1");
  EXPECT_EQ(shown.snapshots.at(3).answer, "key esc (no answer)");
}

}  // namespace

// The real backend's pictures of the controls, drawn without a window.
class DialogPaint : public ::testing::Test {
 protected:
  void SetUp() override { sb = std::make_unique<Sandbox>(); }
  void TearDown() override {
    setFakeFonts(false);
    sb.reset();
  }
  // Radio buttons in narrow controls (the screen saver's message numbers), check boxes
  // checked, unchecked and disabled, a list box and an open drop-down list with more
  // lines than they show; placed as dialogBox places them.
  void build() {
    x = std::make_unique<dialogrun::Dialog>();
    x->t = {40, "Controls", 150, 110, "ＭＳ Ｐゴシック", 9,
            {{10, DlgKind::Radio, "1", 4, 4, 14, 8, true},
             {11, DlgKind::Radio, "4", 24, 4, 14, 8},
             {12, DlgKind::Radio, "3", 44, 4, 14, 8},
             {13, DlgKind::Radio, "dim", 92, 4, 40, 8, true},
             {20, DlgKind::CheckBox, "on", 4, 18, 40, 10},
             {21, DlgKind::CheckBox, "off", 48, 18, 40, 10},
             {22, DlgKind::CheckBox, "", 92, 18, 40, 10},
             {30, DlgKind::ListBox, "", 4, 32, 60, 40},
             {31, DlgKind::ComboBox, "", 70, 32, 70, 60}}};
    x->clientWidth = x->t.width * 3 / 2;
    x->clientHeight = x->t.height * 3 / 2;
    for (const DlgControl& c : x->t.controls) {
      dialogrun::Ctl k;
      k.t = c;
      k.text = c.text;
      k.x = c.x * 3 / 2, k.y = c.y * 3 / 2, k.width = c.width * 3 / 2, k.height = c.height * 3 / 2;
      x->controls.push_back(k);
    }
    ctl(10).checked = ctl(20).checked = true;
    ctl(13).checked = true;
    ctl(13).enabled = ctl(22).enabled = false;
    for (int i = 0; i < 8; i++) ctl(30).entries.push_back("line " + std::to_string(i));
    ctl(30).selection = 1;
    dialogrun::Ctl& combo = ctl(31);
    for (int i = 0; i < 16; i++) combo.entries.push_back("entry " + std::to_string(i));
    combo.selection = combo.hot = 7;
    combo.listTop = 5;
    combo.dropped = true;
  }
  dialogrun::Ctl& ctl(int id) {
    for (dialogrun::Ctl& k : x->controls)
      if (k.t.id == id) return k;
    throw std::runtime_error("no control " + std::to_string(id));
  }
  // The dark pixels of the canvas around a control's label (right of its glyph).
  std::set<std::pair<int, int>> labelInk(const dialogrun::Ctl& k) {
    std::set<std::pair<int, int>> out;
    for (int y = k.y - 4; y < k.y + k.height + 4; y++)
      for (int i = k.x + 13; i < k.x + k.width + 8; i++) {
        const uint8_t* p = &x->canvas[(size_t(y) * size_t(x->clientWidth) + size_t(i)) * 3];
        if (!p[0] && !p[1] && !p[2]) out.insert({i, y});
      }
    return out;
  }
  std::unique_ptr<Sandbox> sb;
  std::unique_ptr<dialogrun::Dialog> x;
};

#if __has_include(<SDL.h>)  // the controls are painted by the real backend, built only with SDL2
// Round radio buttons with a dot, a tick in a checked box, the wells of disabled
// controls in the face colour, scroll bars beside lines that do not all show; the
// focus goes round the label "4" of a control too narrow for it.
TEST_F(DialogPaint, ControlsAreDrawnAsTheSystemsControls) {
  setFakeFonts(true);
  build();
  dialogrun::drawRealControls(*x, &ctl(11));
  expectGolden(x->canvas, x->clientWidth, x->clientHeight, "dialog_controls");
}

// A label in a control too narrow for it (a digit after the radio button's circle) is
// drawn whole, in the installed font; a focus rectangle goes round it and touches none
// of its pixels.
TEST_F(DialogPaint, NarrowLabelsAreWholeAndTheFocusGoesRoundThem) {
  for (bool fake : {true, false}) {
    setFakeFonts(fake);
    if (fontFaces().empty()) continue;
    FontRef f = createFont(FontDesc{12, 0, 400, false, 0x80, 0, "ＭＳ Ｐゴシック"});
    ASSERT_TRUE(f);
    for (int id : {11, 12}) {
      build();
      dialogrun::drawRealControls(*x, nullptr);
      std::set<std::pair<int, int>> glyph, drawn = labelInk(ctl(id));
      const std::string& text = ctl(id).text;
      textPixels(*f, 0, 0, text.data(), text.size(),
                 [](void* t, int px, int py) { static_cast<std::set<std::pair<int, int>>*>(t)->insert({px, py}); },
                 &glyph);
      EXPECT_EQ(drawn.size(), glyph.size()) << text << " fake " << fake;
      build();
      dialogrun::drawRealControls(*x, &ctl(id));
      int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
      for (auto [px, py] : labelInk(ctl(id))) {
        if (drawn.count({px, py})) continue;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++)
            EXPECT_FALSE(drawn.count({px + dx, py + dy})) << text << " at " << px << "," << py << " fake " << fake;
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
      }
      for (auto [px, py] : drawn) EXPECT_TRUE(px > left && px < right && py > top && py < bottom) << text;
    }
  }
}
#endif
