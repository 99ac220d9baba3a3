/*
 * Hands the calls of scripted runs and tests straight on to the dialog code under other names, and
 * keeps no answers or records itself.
 */
#include "platform/backend/headless/headless_dialogs.h"

namespace plat::headless {

bool queueDialogAnswer(const std::string& answer) { return addDialogAnswer(answer); }
bool isDialogAnswer(const std::string& answer) { return validDialogAnswer(answer); }
void clearDialogAnswers() { dropDialogAnswers(); }
const std::vector<ShownDialog>& shownDialogs() { return dialogsShown(); }
void clearShownDialogs() { clearDialogsShown(); }
void setDialogLog(bool on) { setDialogTranscript(on); }

}  // namespace plat::headless
