// Modal dialogs headless: answers in order, Enter and Esc, a nested dialog, the
// record of every state and of the picture painted.
#include "platform/dialog.h"

#include <gtest/gtest.h>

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
