#pragma once
// The DirectX set-up: the start-up check that offers it when the system needs it,
// and the set-up itself behind its dialog (101), which chooses whether the display
// and sound drivers are updated, with the boxes for each outcome and the restart.
// Both return 1 when nothing was needed or the set-up ran its course, 0 when it was
// declined or failed (and 0 after a restart was asked for); the menu goes on either way.
#include <cstdint>

#include "platform/dialog.h"

int INScheckDirectX();
int INSsetupDirectX();
// The dialog's template: its static text (1009), the two driver checks, install and cancel.
plat::DlgTemplate INSdirectXTemplate();
intptr_t INSdirectXDlgProc(plat::Hdlg dialog, uint32_t message, plat::WParam wParam, plat::LParam lParam);
// The dialog's result as the set-up call's flag word.
uint32_t INSdirectXFlags(int dialogResult);
