#pragma once
// The scripted run's message boxes: answered from a queue, by default with the first
// button, and logged on standard error in a program run.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace plat {

namespace headless {
// Boxes shown so far and the answers for the next ones; with the queue empty a box
// is answered with its first button, but the same box shown unanswered a hundred
// times in a row gets its cancelling button (a Retry loop with nobody there ends).
const std::vector<ShownBox>& shownBoxes();
void clearShownBoxes();
void queueAnswer(int id);
void clearAnswers();
// A program run (platform/program.h): past the queued answers every box takes its
// cancelling button at once, and each box is logged on standard error.
void setProgramRun(bool on);

// The backend's answer to a box (caption and text in code page 932).
int messageBox(const std::string& caption, const std::string& text, uint32_t style);
}  // namespace headless

}  // namespace plat
