#include "platform/msgbox.h"

#include <cstdio>
#include <deque>

#include "platform/backend.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/debug.h"
#include "platform/display.h"
#include "platform/locale.h"
#include "platform/text.h"

namespace plat {

namespace {
std::vector<ShownBox> gShown;
std::deque<int> gAnswers;
bool gProgramRun = false;
int gRepeats = 0;  // boxes in a row that were the same and answered by default
const int kRepeatLimit = 100;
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
  static const int kSets[6][3] = {{IDOK},         {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
                                  {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO},   {IDRETRY, IDCANCEL}};
  uint32_t set = style & MB_BUTTONMASK;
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

std::string boxButtonText(int id) { return boxButtonText(id, (userDefaultLangId() & 0x3FF) == 0x11); }

int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  // The box waits for the user: the frame drawn before it shows first.
  presentIfChanged();
  int answer;
  if (isHeadless()) {
    answer = firstButton(style);
    if (!gAnswers.empty()) {
      answer = gAnswers.front();
      gAnswers.pop_front();
      gRepeats = 0;
    } else if (gProgramRun) {
      answer = cancelButton(style);
    } else {
      // A scripted run with nobody to answer must not retry the same box forever.
      bool same = !gShown.empty() && gShown.back().caption == caption && gShown.back().text == text &&
                  gShown.back().style == style;
      gRepeats = same ? gRepeats + 1 : 0;
      if (gRepeats >= kRepeatLimit) {
        answer = cancelButton(style);
        debugOut("messageBox : no answer to a repeated box, cancelled");
      }
    }
    if (gShown.size() >= kShownLimit) gShown.erase(gShown.begin(), gShown.begin() + kShownLimit / 2);
  } else {
    answer = sdl::messageBox(cp932ToUtf8(caption), cp932ToUtf8(text), style);
  }
  gShown.push_back({caption, text, style, answer});
  if (isHeadless() && gProgramRun) {
    static const char* const kNames[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    std::fprintf(stderr, "box [%s] %s -> %s\n", cp932ToUtf8(caption).c_str(), cp932ToUtf8(text).c_str(),
                 answer >= 0 && answer < 8 ? kNames[answer] : "?");
  }
  debugOut("messageBox : " + caption + " : " + text);
  return answer;
}

namespace headless {
const std::vector<ShownBox>& shownBoxes() { return gShown; }
void clearShownBoxes() {
  gShown.clear();
  gRepeats = 0;
}
void queueAnswer(int id) { gAnswers.push_back(id); }
void clearAnswers() { gAnswers.clear(); }
void setProgramRun(bool on) { gProgramRun = on; }
}  // namespace headless

}  // namespace plat
