/*
 * Chooses the answer to a message box with nobody there. A queued answer goes first; past the
 * queue a program run cancels, and otherwise the first button is taken until the same box has
 * repeated too often.
 */
#include "platform/backend/headless/headless_boxes.h"

#include <cstdio>
#include <deque>

#include "platform/debug.h"
#include "platform/text.h"

namespace plat::headless {

namespace {
std::deque<int> gAnswers;
bool gProgramRun = false;
int gRepeats = 0;  // boxes in a row that were the same and answered by default
const int kRepeatLimit = 100;
}  // namespace

int messageBox(const std::string& caption, const std::string& text, uint32_t style) {
  int answer = firstButton(style);
  const std::vector<ShownBox>& shown = boxesShown();
  if (!gAnswers.empty()) {
    answer = gAnswers.front();
    gAnswers.pop_front();
    // A queued answer ends the row of repeats.
    gRepeats = 0;
  } else if (gProgramRun) {
    answer = cancelButton(style);
  } else {
    // A scripted run with nobody to answer must not retry the same box forever.
    bool same = !shown.empty() && shown.back().caption == caption && shown.back().text == text &&
                shown.back().style == style;
    // The count is not reset by the cancelling below, so further repeats are cancelled too, until
    // a different box comes.
    gRepeats = same ? gRepeats + 1 : 0;
    if (gRepeats >= kRepeatLimit) {
      answer = cancelButton(style);
      debugOut("messageBox : no answer to a repeated box, cancelled");
    }
  }
  if (gProgramRun) {
    // Indexed by the button's id, so 4 prints "retry".
    static const char* const kNames[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
    std::fprintf(stderr, "box [%s] %s -> %s\n", cp932ToUtf8(caption).c_str(), cp932ToUtf8(text).c_str(),
                 answer >= 0 && answer < 8 ? kNames[answer] : "?");
  }
  return answer;
}

const std::vector<ShownBox>& shownBoxes() { return boxesShown(); }
void clearShownBoxes() {
  clearBoxesShown();
  // Without a record there is nothing to repeat; queued answers stay.
  gRepeats = 0;
}
void queueAnswer(int id) { gAnswers.push_back(id); }
void clearAnswers() { gAnswers.clear(); }
void setProgramRun(bool on) { gProgramRun = on; }

}  // namespace plat::headless
