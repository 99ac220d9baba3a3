#pragma once
// The outer shell of the 3D game: the program entry with its start-up checks (one
// instance, program and save folders, language), the four archives, the main window
// and its two procedures, the launcher dialog with its picture, the graphics-settings
// dialog that keeps the display choices in the registry, the message loop driving the
// start-up states, and the keyboard hook of full-screen play.
#include <cstdint>
#include <string>
#include <vector>

#include "kyr4_1/tactics/appstate.h"
#include "platform/dialog.h"
#include "platform/window.h"

// The tactical game lives in namespace kyr::tac, beside the display layer's kyr::dgl.
namespace kyr::tac {

// The GraphicBoardOption values, in memory as in the registry.
struct BoardOption {
  uint32_t boardNo, transparency, alphaMode, secondary, linear;
};
extern BoardOption appBoard;

// The settings handed to the renderer at state 1.
struct RenderSettings {
  uint32_t board, transparency, alphaMode;
  bool noSecondDisplay;
  uint32_t linear;
  uint32_t systemTexture;
  float viewLeft, viewTop, viewWidth, viewHeight;
};
extern RenderSettings appRender;

// WinMain: the argument text, the exit code.
int APPmain(const char* cmdLine);
// A scripted run's trace: APPmain writes to FILE one line a tick that runs frames,
// "tick T frames N lateness L0 ... L7", the lateness history as the tick left it.
// Takes --trace FILE out of the program's arguments; false with *error when the file
// is missing.
bool APPtakeRunOptions(std::vector<std::string>& args, std::string* error);
int APPcheckEnvironment();
// The four archives, each in the slots after those the earlier ones filled.
void APPopenArchives();
plat::Hwnd APPcreateWindow();
plat::LResult APPlauncherWndProc(plat::Hwnd w, uint32_t m, plat::WParam wp, plat::LParam lp);
plat::LResult APPwndProc(plat::Hwnd w, uint32_t m, plat::WParam wp, plat::LParam lp);
intptr_t APPlauncherDlgProc(plat::Hdlg d, uint32_t m, plat::WParam wp, plat::LParam lp);
intptr_t APPsettingsDlgProc(plat::Hdlg d, uint32_t m, plat::WParam wp, plat::LParam lp);
// The BMP image in memory as a picture; false (no picture) when it does not begin with
// "BM" or does not fit in its bytes.
bool APPloadBitmap(const uint8_t* image, uint32_t size, plat::DlgBitmap* out, int* width, int* height);
void APPapplySettings();
void APPshowWindow(plat::Hwnd w);
plat::LResult APPkeyboardHook(int code, plat::WParam vk, plat::LParam flags);

// The two dialogs' templates.
plat::DlgTemplate APPlauncherTemplate();
plat::DlgTemplate APPsettingsTemplate();

// The engine's builds of the 3D game, its instruction groups and the overlay banks;
// 0 when the banks cannot be committed.
int APPsetUp();
// Back to the state before WinMain (a test's fresh run).
void APPreset();

}  // namespace kyr::tac
