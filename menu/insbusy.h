#pragma once
// The menu window while the installer works: while an operation copies or the
// progress window is open, the menu window takes no Esc and no close, and a quit taken
// from the queue is held and posted again when the last of them ends. Counted: they
// nest. The copy and the progress window take their waiting messages through here.
void INSbeginBusy();
void INSendBusy();
void INSholdQuit(int code);
// Takes, translates and dispatches up to `most` waiting messages (all of them for a
// negative number); a quit among them is held with INSholdQuit.
void INSpumpMessages(int most);
