#pragma once
// The dialogs' answers and record, as the scripted run and the tests name them.
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace plat {

namespace headless {
// Parses an answer ("112 select 1001 1"); false when it is malformed.
bool queueDialogAnswer(const std::string& answer);
// Whether the text is such an answer (nothing queued).
bool isDialogAnswer(const std::string& answer);
void clearDialogAnswers();
const std::vector<ShownDialog>& shownDialogs();
void clearShownDialogs();
// A program run: every dialog and answer is logged on standard error.
void setDialogLog(bool on);
}  // namespace headless

}  // namespace plat
