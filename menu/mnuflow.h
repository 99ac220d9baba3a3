#pragma once
// The set-up flows behind the pages' buttons: DirectX set-up, the batch set-up and
// input settings of the top page, and the detail page's install, uninstall, save
// folder and save-data utility for a title row. Until their dialogs exist each one
// does nothing and returns 0.
int INSsetupDirectX();
int MNUbatchSetup();
int MNUinputSettings();
int MNUinstallTitle(int row);
int MNUuninstallTitle(int row);
int MNUmakeSaveFolder(int row);
int MNUsaveUtility(int row);
