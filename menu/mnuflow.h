#pragma once
// The set-up flows behind the pages' buttons: the batch set-up and input settings of
// the top page, and the detail page's install, uninstall, save folder and save-data
// utility for a title row. Each runs its dialog and then the installer's operations
// (with the progress window around installs); a Cancel leaves everything as it was.
int MNUbatchSetup();
int MNUinputSettings();
// Writes the input settings (SystemInfo's DI_* values and "DDmode").
void MNUsaveInputSettings();
int MNUinstallTitle(int row);
int MNUuninstallTitle(int row);
int MNUmakeSaveFolder(int row);
int MNUsaveUtility(int row);
