#pragma once
// The message panel (one record of list 1 carrying the panel picture with the chosen
// message, drifting and bouncing), the settings in "FRNQUO.INI" and the settings
// dialog.
#include <cstddef>
#include <cstdint>

#include "menu/tsk.h"
#include "platform/dialog.h"
#include "platform/gdi.h"

extern const char* const kSvrIni;      // "FRNQUO.INI"
extern const char* const kSvrSection;  // the settings' section
extern const char* const kSvrDefaultMessages[5];

// The INI keys: the walker count, the message switch, the message number, message n,
// the text colour, font field n (13: the face).
const char* SVRkeyCount();
const char* SVRkeySwitch();
const char* SVRkeyNumber();
const char* SVRkeyMessage(int n);
const char* SVRkeyColour();
const char* SVRkeyFont(int n);

// What the saver window reads at creation: count, number and its text, font and
// colour, switch.
void SVRreadWindowSettings();
// The font fields, face and colour.
void SVRreadSettings();
void SVRwriteSettings();

void SVRspawnPanel();
void SVRpanelTick(TaskRecord* r);
void SVRpreparePanel(TaskRecord* r);
// Splits the panel text into at most six lines of at most 368 pixels in the DC's font;
// a line break of the text ends its line.
void SVRwrapText(plat::GdiDc* dc);
struct SvrLine {
  size_t offset, length;
};
constexpr int kSvrLines = 6;
// The wrapped lines (byte ranges of the panel text); wrapped once a process until reset.
extern SvrLine svrLines[kSvrLines];
void SVRresetPanelText();

// Dialog 2003 and its procedure.
const plat::DlgTemplate& SVRdialogTemplate();
intptr_t ScreenSaverConfigureDialog(plat::Hdlg dialog, uint32_t message, plat::WParam wParam, plat::LParam lParam);
