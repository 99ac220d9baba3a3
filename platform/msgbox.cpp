/*
 * Shows message boxes through the backend, keeps a list of them, and tells which buttons a style
 * has and what they say. messageBox presents the pending frame, waits for the backend's answer and
 * then records the box in gShown, which boxesShown hands out by reference.
 */
#include "platform/msgbox.h"

#include "platform/backendops.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/locale.h"
#include "platform/window.h"

namespace plat {

namespace {
std::vector<ShownBox> gShown;  // the latest boxes, for a look at what was asked
const size_t kShownLimit = 10000;
}  // namespace

int firstButton(uint32_t style) {
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDYES;
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

int cancelButton(uint32_t style) {
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int boxButtons(uint32_t style, int ids[3]) {
  // Indexed by the button set. Shorter rows are filled up with 0, which is no button's id, and the
  // copy below skips those.
  static const int kSets[6][3] = {{IDOK},         {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
                                  {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO},   {IDRETRY, IDCANCEL}};
  uint32_t set = style & MB_BUTTONMASK;
  // An unknown set gets OK alone, in line with the default cases of firstButton and cancelButton.
  if (set > 5) set = 0;
  int n = 0;
  for (int id : kSets[set])
    if (id) ids[n++] = id;
  return n;
}

std::string boxButtonText(int id, bool japanese) {
  static const struct {
    int id;
    const char* japanese;
    const char* english;
  } kWords[] = {
      {IDOK, "OK", "OK"},           {IDCANCEL, "ｷｬﾝｾﾙ", "Cancel"},   {IDABORT, "中止(&A)", "&Abort"},
      {IDRETRY, "再試行(&R)", "&Retry"}, {IDIGNORE, "無視(&I)", "&Ignore"}, {IDYES, "はい(&Y)", "&Yes"},
      {IDNO, "いいえ(&N)", "&No"},
  };
  for (const auto& w : kWords)
    if (w.id == id) return japanese ? w.japanese : w.english;
  return "?";
}

// The low ten bits of a language id are its primary language: 0x411 gives 0x11, Japanese, while
// 0x409 gives 0x09 and so the English words.
std::string boxButtonText(int id) { return boxButtonText(id, (userDefaultLangId() & 0x3FF) == 0x11); }

int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  // The box waits for the user: the frame drawn before it shows first.
  presentIfChanged();
  bool overMain = mainWindow() != Hwnd::None && isWindowVisible(mainWindow());
  int answer = backendOps().messageBox(caption, text, style);
  // Dropping half at once spares shifting the list for each further box: 10000 entries become
  // 5000, and this box makes 5001.
  if (gShown.size() >= kShownLimit) gShown.erase(gShown.begin(), gShown.begin() + kShownLimit / 2);
  gShown.push_back({caption, text, style, answer, overMain});
  debugOut("messageBox : " + caption + " : " + text);
  return answer;
}

const std::vector<ShownBox>& boxesShown() { return gShown; }
void clearBoxesShown() { gShown.clear(); }

}  // namespace plat
