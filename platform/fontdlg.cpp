/*
 * Runs the dialog that asks for a face, a point size and a colour, and writes the answer into the
 * caller's FontChoice. chooseFont puts the face list and the choice into two globals; the dialog
 * procedure fills the controls from them and writes through them on OK. Because these globals are
 * shared, only one chooser can run at a time.
 */
#include "platform/fontdlg.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/text.h"

namespace plat {

namespace {

// The 16 colours of the chooser, COLORREF.
const uint32_t kColors[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                              0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// Runs parallel to kColors, where red sits in the low byte: index 9 is 0x0000FF, "赤".
const char* const kColorNames[16] = {"黒", "栗色", "緑", "オリーブ", "紺", "紫", "青緑", "灰色",
                                     "銀", "赤", "ライム", "黄", "青", "赤紫", "水色", "白"};

// Set only while chooseFont runs; proc dereferences it unchecked.
FontChoice* gChoice = nullptr;
std::vector<std::string> gFaces;

// Points to a character height in pixels at 96 dots an inch, and back.
int pixelsOf(int points) { return -(points * 96 + 36) / 72; }
// Adding half the divisor rounds to the nearest: 12 points give -(1152 + 36) / 72 = -16, and 16
// pixels give (1152 + 48) / 96 = 12.
int pointsOf(int height) { return ((height < 0 ? -height : height) * 72 + 48) / 96; }

intptr_t proc(Hdlg d, uint32_t message, WParam wParam, LParam) {
  FontChoice& c = *gChoice;
  if (message == WM_INITDIALOG) {
    int face = 0;
    for (size_t i = 0; i < gFaces.size(); i++) {
      comboAddString(d, IDC_FONT_FACE, gFaces[i]);
      if (equalNoCase(gFaces[i], c.desc.face)) face = int(i);
    }
    // With no faces the selection is -1, which OK refuses, so only Cancel ends the dialog.
    comboSetCurSel(d, IDC_FONT_FACE, gFaces.empty() ? -1 : face);
    int pt = c.desc.height ? pointsOf(c.desc.height) : 12;
    setDlgItemText(d, IDC_FONT_SIZE, std::to_string(pt));
    int color = 15;
    for (int i = 0; i < 16; i++) {
      comboAddString(d, IDC_FONT_COLOR, kColorNames[i]);
      if (kColors[i] == (c.color & 0xFFFFFF)) color = i;
    }
    comboSetCurSel(d, IDC_FONT_COLOR, color);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = int(wParam & 0xFFFF);
  if (id == 2) {
    endDialog(d, 0);
    return 1;
  }
  if (id != 1) return 0;
  int face = comboGetCurSel(d, IDC_FONT_FACE);
  // Text that is not a number reads as 0, which the default minimum of 8 turns away.
  int pt = std::atoi(getDlgItemText(d, IDC_FONT_SIZE).c_str());
  if (face < 0 || pt < c.minSize || pt > c.maxSize) return 1;  // stays open, as the system's does
  c.desc.face = gFaces[size_t(face)];
  c.desc.height = pixelsOf(pt);
  c.desc.width = 0;
  int color = comboGetCurSel(d, IDC_FONT_COLOR);
  // Without a selected colour the caller's stays.
  if (color >= 0 && color < 16) c.color = kColors[color];
  endDialog(d, 1);
  return 1;
}

}  // namespace

bool chooseFont(FontChoice& choice) {
  gFaces = fontFaces();
  gChoice = &choice;
  DlgTemplate t{kFontDialogId,
                "フォント",
                200,
                100,
                "ＭＳ Ｐゴシック",
                9,
                {
                    {-1, DlgKind::Static, "フォント名", 7, 7, 60, 8},
                    {IDC_FONT_FACE, DlgKind::ComboBox, "", 7, 17, 100, 60},
                    {-1, DlgKind::Static, "サイズ", 115, 7, 40, 8},
                    {IDC_FONT_SIZE, DlgKind::Edit, "", 115, 17, 30, 12},
                    {-1, DlgKind::Static, "色", 7, 40, 40, 8},
                    {IDC_FONT_COLOR, DlgKind::ComboBox, "", 7, 50, 100, 60},
                    {1, DlgKind::DefButton, "OK", 150, 7, 43, 14},
                    {2, DlgKind::Button, "キャンセル", 150, 25, 43, 14},
                }};
  t.cancelUnanswered = true;
  bool ok = dialogBox(t, Hwnd::None, proc) == 1;
  gChoice = nullptr;
  return ok;
}

}  // namespace plat
