#include "menu/mnuflow.h"

int INSsetupDirectX() { return 0; }
int MNUbatchSetup() { return 0; }
int MNUinputSettings() { return 0; }
int MNUinstallTitle(int) { return 0; }
int MNUuninstallTitle(int) { return 0; }
int MNUmakeSaveFolder(int) { return 0; }
int MNUsaveUtility(int) { return 0; }
