#include "platform/msgbox.h"

#include <cstdio>
#include <deque>

#include "platform/backend.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/debug.h"
#include "platform/text.h"

namespace plat {

namespace {
std::vector<ShownBox> gShown;
std::deque<int> gAnswers;
}  // namespace

int firstButton(uint32_t style) {
  switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL: return IDOK;
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  int answer;
  if (isHeadless()) {
    answer = firstButton(style);
    if (!gAnswers.empty()) {
      answer = gAnswers.front();
      gAnswers.pop_front();
    }
  } else {
    answer = sdl::messageBox(cp932ToUtf8(caption), cp932ToUtf8(text), style);
  }
  gShown.push_back({caption, text, style, answer});
  debugOut("messageBox : " + caption + " : " + text);
  return answer;
}

namespace headless {
const std::vector<ShownBox>& shownBoxes() { return gShown; }
void clearShownBoxes() { gShown.clear(); }
void queueAnswer(int id) { gAnswers.push_back(id); }
void clearAnswers() { gAnswers.clear(); }
}  // namespace headless

}  // namespace plat
