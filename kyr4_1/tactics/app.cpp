/*
 * Takes the program from the launcher dialog to its exit code. APPmain checks the environment,
 * opens the archives and runs the launcher, which moves app.state to APP_APPLY; the loop then
 * steps through start-up and first present to APP_RUNNING, handling waiting messages before each
 * step. The dialogs edit appBoard, and APPapplySettings turns it into the renderer's settings,
 * which must happen before APPinit. The window begins with APPlauncherWndProc and changes to
 * APPwndProc in APPshowWindow, so destroying it posts a quit message before play but sets app.quit
 * and shuts the game down during play. The program's main calls APPsetUp before APPmain and ends
 * when it returns 0.
 */
#include "kyr4_1/tactics/app.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "kyr4_1/tactics/btlctrl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/cfg.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/gsqsnd.h"
#include "engine/gsqsys.h"
#include "engine/inp.h"
#include "engine/kyrtactics.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/snd.h"
#include "engine/svd.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/dglblt.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpcmd.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunexp.h"
#include "kyr4_1/tactics/dunexpgoal.h"
#include "kyr4_1/tactics/dunmap.h"
#include "kyr4_1/tactics/dunwalk.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/debug.h"
#include "platform/dib.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/msgbox.h"
#include "services/lang.h"
#include "services/reg.h"

namespace kyr::tac {

using namespace plat;

// Edited in place by both dialogs, so between a click and OK it can differ from the registry.
BoardOption appBoard;
RenderSettings appRender;

namespace {

// Also the key of the one-instance check: APPmain looks for an existing window of this class.
const char kClass[] = "TALVERO_GAME";
const char kSubkey[] = "GraphicBoardOption";
const char kCaption[] = "Kyrmarch4First";
// Kept outside APPcreateWindow because a class name can be registered once; a later APPmain in the
// same process must not try again.
bool gClassRegistered = false;

// Filled by APPtakeRunOptions, which therefore has to run before APPmain; empty means no trace.
std::string gTracePath;
FILE* gTrace;
uint32_t gTraceTicks;

// Installed as appTickHook only when gTrace was opened, so it needs no null test. The count rises
// before printing, so the first line says tick 1.
void traceTick(int frames) {
  std::fprintf(gTrace, "tick %u frames %d lateness", ++gTraceTicks, frames);
  for (int32_t l : appClock.lateness) std::fprintf(gTrace, " %d", l);
  std::fprintf(gTrace, "\n");
}

// The automatic row: Secondary, Transparency, AlphaMode, Linear.
constexpr BoardOption kAutomatic = {0, 0, 2, 1, 1};

// Values out of range count as their automatic values, so no radio id leaves its group.
void bound(BoardOption& b) {
  // The fields are unsigned, so one upper test covers each range: a transparency of 9 becomes 0,
  // an alphaMode of 7 becomes 2.
  if (b.boardNo > 1) b.boardNo = 0;
  if (b.transparency > 1) b.transparency = kAutomatic.transparency;
  if (b.alphaMode > 2) b.alphaMode = kAutomatic.alphaMode;
  if (b.secondary > 1) b.secondary = kAutomatic.secondary;
  if (b.linear > 1) b.linear = kAutomatic.linear;
}

// BoardNo is not read here because its callers read it first; the launcher uses its presence to
// tell whether settings were stored at all.
void readOthers() {
  CFGgetValue(kSubkey, "Transparency", &appBoard.transparency);
  CFGgetValue(kSubkey, "AlphaMode", &appBoard.alphaMode);
  CFGgetValue(kSubkey, "Secondary", &appBoard.secondary);
  CFGgetValue(kSubkey, "Linear", &appBoard.linear);
}

void writeAll() {
  CFGsetValue(kSubkey, "BoardNo", appBoard.boardNo);
  CFGsetValue(kSubkey, "Transparency", appBoard.transparency);
  CFGsetValue(kSubkey, "AlphaMode", appBoard.alphaMode);
  CFGsetValue(kSubkey, "Secondary", appBoard.secondary);
  CFGsetValue(kSubkey, "Linear", appBoard.linear);
}

// Leaves boardNo alone: the callers have already set it, and it is what selected this row.
void copyAutomatic() {
  appBoard.secondary = kAutomatic.secondary;
  appBoard.transparency = kAutomatic.transparency;
  appBoard.alphaMode = kAutomatic.alphaMode;
  appBoard.linear = kAutomatic.linear;
}

// A radio's id is the first id of its group plus the stored value, so alphaMode 2 checks 1004 + 2
// = 1006. Choosing automatic also overwrites the four values in memory, so going back to manual
// shows the automatic row, not the earlier manual choices.
void applyBoardChoice(Hdlg d) {
  if (appBoard.boardNo == 1) {
    checkRadioButton(d, 1002, 1003, int(1002 + appBoard.transparency));
    checkRadioButton(d, 1004, 1006, int(1004 + appBoard.alphaMode));
    checkRadioButton(d, 1007, 1008, int(1007 + appBoard.secondary));
    checkDlgButton(d, 1009, appBoard.linear != 0);
  } else {
    // Id 0 lies in none of the groups, so these calls clear the radios and check nothing.
    checkRadioButton(d, 1002, 1003, 0);
    checkRadioButton(d, 1004, 1006, 0);
    checkRadioButton(d, 1007, 1008, 0);
    checkDlgButton(d, 1009, false);
    copyAutomatic();
  }
  for (int id = 1002; id <= 1009; id++) enableDlgItem(d, id, appBoard.boardNo == 1);
}


void destroyImeWindow() {
  // No input method window is made for the game's window: nothing to destroy.
}

// A match does not end the handling: both window procedures still pass the message on to
// defWindowProc.
bool isImeMessage(uint32_t m) {
  return (m >= 0x10D && m <= 0x10F) || (m >= 0x281 && m <= 0x286) || m == 0x290 || m == 0x291;
}

// Keeps app.inputActive and the three devices in step. The menu and sizing messages in APPwndProc
// go round it because they touch the mouse alone.
void setInputActive(int on) {
  app.inputActive = on;
  INPactiveMouse(on);
  INPactiveKeyboard(on);
  INPactiveJoystick(on);
}

}  // namespace

// The places given here are provisional: at WM_INITDIALOG the dialog procedure sets the client
// size and moves these three controls in pixels.
DlgTemplate APPlauncherTemplate() {
  return {111, "Kyrmarch4", 160, 135, "ＭＳ ゴシック", 9,
          {{1010, DlgKind::DefButton, "ゲーム開始", 0, 120, 120, 16},
           {1011, DlgKind::Button, "３Ｄ設定", 120, 120, 40, 16},
           {1012, DlgKind::Picture, "", 0, 0, 160, 120}}};
}

// The ids carry meaning: APPsettingsDlgProc stores id minus the group's first id. 1008 is listed
// above 1007 but still stores 1, so renumbering a radio would change what goes into the registry.
DlgTemplate APPsettingsTemplate() {
  // Our own layout of the settings' groups and ids, 227x109 dialog units.
  return {112, "グラフィック設定", 227, 109, "ＭＳ ゴシック", 9,
          {{0, DlgKind::GroupBox, "Direct3D Mode", 7, 4, 213, 28},
           {1001, DlgKind::ComboBox, "", 14, 14, 100, 40, true},
           {0, DlgKind::GroupBox, "透明", 7, 34, 64, 48},
           {1002, DlgKind::Radio, "Color Key", 12, 46, 56, 10, true},
           {1003, DlgKind::Radio, "Alpha Key", 12, 60, 56, 10},
           {0, DlgKind::GroupBox, "半透明", 76, 34, 70, 48},
           {1004, DlgKind::Radio, "Stipple", 81, 44, 60, 10, true},
           {1005, DlgKind::Radio, "Alpha Low", 81, 56, 60, 10},
           {1006, DlgKind::Radio, "Alpha High", 81, 68, 60, 10},
           {0, DlgKind::GroupBox, "追加ボード", 151, 34, 69, 48},
           {1008, DlgKind::Radio, "使用する", 156, 46, 60, 10, true},
           {1007, DlgKind::Radio, "使用しない", 156, 60, 60, 10},
           {1009, DlgKind::CheckBox, "Linear", 12, 90, 50, 10, true},
           {1, DlgKind::DefButton, "OK", 115, 88, 50, 14, true},
           {2, DlgKind::Button, "ｷｬﾝｾﾙ", 170, 88, 50, 14}}};
}

// On failure args keeps its old content, because the shortened list is copied back only at the
// end. When --trace appears twice, the later path wins.
bool APPtakeRunOptions(std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] != "--trace") {
      rest.push_back(args[i]);
      continue;
    }
    // With "--trace" as the last argument, i + 1 equals the size and there is no value to take.
    if (i + 1 >= args.size()) {
      *error = "--trace needs a value";
      return false;
    }
    // The following argument is taken as it stands, even when it begins with dashes; the increment
    // keeps it out of rest.
    gTracePath = args[++i];
  }
  args = rest;
  return true;
}

// Returns 0 for a start that is refused early, the quit message's code when one arrives, and
// otherwise 0, or 1 when start-up failed on a bad file. Cancelling the launcher gives 1 through
// its posted quit message.
int APPmain(const char* cmdLine) {
  // Comes first so that a second instance ends before it shows a box, changes the directory or
  // touches the archives.
  if (findWindow(kClass, "") != Hwnd::None) return 0;
  if (!APPcheckEnvironment()) return 0;
  // A trace file that cannot be opened is reported and the game runs on untraced, with the tick
  // hook left null.
  if (!gTracePath.empty() && !gTrace) {
    gTrace = std::fopen(gTracePath.c_str(), "w");
    if (!gTrace) std::perror(gTracePath.c_str());
    gTraceTicks = 0;
    appTickHook = gTrace ? traceTick : nullptr;
  }
  // Reads switches of one letter from the start of the text and stops at the first other text. In
  // "/s -x" it takes s, skips the blank, then takes x; in "-stop" it takes s and stops at "top".
  for (const char* p = cmdLine ? cmdLine : ""; *p == '-' || *p == '/';) {
    char sw = p[1];
    // For a lone '-' at the end, p[1] is the terminator, and advancing by two would step past the
    // string.
    if (!sw) break;
    p += 2;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (sw == 's') app.noSecondDisplay = true;
  }
  app.displayFlags |= dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE;
  app.state = APP_LAUNCHER;
  APPopenArchives();
  // The launcher runs inside this call, so on return the state is already APP_APPLY, or still
  // APP_LAUNCHER with a quit message waiting.
  app.window = APPcreateWindow();
  if (app.window == Hwnd::None) return 0;
  dgl::dglLayer.modeIndex = -1;
  uint8_t capture = 0;
  // Without the registry value the F8 capture stays off.
  app.capture = REGgetCapture(&capture) ? capture : 0;

  int code = 0;
  // A start-up that ends on a file it gave up on ends the program with a failure.
  uint32_t badFiles = badFileReports();
  bool startFailed = false;
  while (!app.quit) {
    Msg m;
    // The message is only looked at here and left in the queue, so that getMessage can take it and
    // report a quit message by returning 0.
    if (peekMessage(m, Hwnd::None, 0, 0, PM_NOREMOVE)) {
      if (!getMessage(m, Hwnd::None, 0, 0)) {
        code = int(m.wParam);
        break;
      }
      translateMessage(m);
      dispatchMessage(m);
      continue;
    }
    switch (app.state) {
      case APP_APPLY:
        // The settings go first because APPinit, in the next state, starts the renderer from them.
        // The hook is installed once, after the window is shown.
        APPapplySettings();
        APPshowWindow(app.window);
        if (!app.hook) app.hook = hookKeyboard(APPkeyboardHook);
        app.state = APP_STARTUP;
        break;
      case APP_STARTUP:
        if (APPinit()) {
          app.state = APP_FIRST_PRESENT;
        } else {
          startFailed = true;
          // By now the window uses APPwndProc: the default handling of WM_CLOSE destroys the
          // window, and WM_DESTROY sets app.quit, which ends the loop.
          sendMessage(app.window, WM_CLOSE, 0, 0);
          // A window that will not close leaves nothing to wait for.
          if (!app.quit && isWindow(app.window)) destroyWindow(app.window);
        }
        break;
      case APP_FIRST_PRESENT:
        dgl::DGLclearScreen();
        dgl::DGLcheckVideoMemory(
            1966080,
            "Video Memoryが不足しているために、テクスチャが正常に表示されません。起動Windowのグラフィック設定で画面"
            "サイズを320x240してください。");
        // The clock is reset as the last step before play, so the time spent in start-up and in
        // the memory check lies before the first tick.
        APPresetClock();
        app.state = APP_RUNNING;
        break;
      case APP_RUNNING: {
        // An unchanged lastTick shows that APPtick had nothing due. app.quit is tested as well,
        // since a tick may have closed the game and waiting would then delay the exit.
        uint32_t before = appClock.lastTick;
        APPtick();
        // No tick due: wait for a message or for the next tick, as polling would find.
        if (!app.quit && appClock.lastTick == before) waitMessageUntil(APPnextTickTime());
        break;
      }
      default:
        // APP_LAUNCHER has no step of its own, so after a cancelled launcher the loop ends through
        // the quit message.
        waitMessage();
        break;
    }
  }
  // The hook is cleared along with the file so that a later run in the same process cannot write
  // to a closed trace.
  if (gTrace) std::fclose(gTrace);
  gTrace = nullptr;
  appTickHook = nullptr;
  // The counter is compared with its value from before the loop, so older reports do not count. A
  // start-up that failed without a new report still returns code, and a code other than 0 is never
  // replaced.
  if (startFailed && code == 0 && badFileReports() != badFiles) return 1;
  return code;
}

void APPopenArchives() {
  static const char* const kArchives[] = {"Kyr4_1_s.fld", "Kyr4_1_g.fld", "Kyr4_1_p.fld", "Kyr4_1_m.fld"};
  // The next free slot is the running sum of the results: if the first call returned 2, the second
  // archive would start at slot 2.
  int slot = 0;
  for (const char* a : kArchives) slot += FLDopenArchive(a, slot);
}

// The folders are settled before the language is tested, so programFolder, appSaveFolder and the
// current directory are changed even when it returns 0.
int APPcheckEnvironment() {
  std::string exe = moduleFileName();
  size_t cut = exe.rfind('\\');
  // A path without a backslash gives an empty folder, and then the current directory is left as it
  // is.
  std::string folder = cut == std::string::npos ? std::string() : exe.substr(0, cut);
  std::snprintf(app.programFolder, sizeof app.programFolder, "%s", folder.c_str());
  // A bare "D:" means the drive's current directory, not its root, so a folder of two characters
  // gets a backslash.
  if (!folder.empty()) setCurrentDir(folder.size() == 2 ? folder + "\\" : folder);
  char save[260] = {0};
  uint32_t size = sizeof save;
  // The save folder comes from the registry if a path that is not empty is stored there, and
  // otherwise depends on the drive. Type 3 leaves it empty, as in the test that starts from the
  // CD-ROM; a start from the hard disk gets "savedata" under the program folder.
  if (REGgetSavePath("Kyr4_1", save, &size) && save[0]) {
    std::snprintf(appSaveFolder, sizeof appSaveFolder, "%s", save);
  } else if (FLDdriveType(app.programFolder) == 3) {
    appSaveFolder[0] = 0;
  } else {
    std::string s = std::string(app.programFolder) + "\\savedata";
    std::snprintf(appSaveFolder, sizeof appSaveFolder, "%s", s.c_str());
  }
  uint32_t lang = SYSgetLanguage();
  uint8_t byte = 0;
  // A registry byte overrides the system's language, in both directions: it can admit a refused
  // system or refuse an accepted one.
  if (REGgetSysByte("Language", &byte)) lang = byte;
  app.language = lang;
  // 9 and 17 are the primary language ids of English and Japanese. app.language already holds the
  // refused value here, while gsqLanguage is set only after acceptance.
  if (lang != 9 && lang != 17) {
    messageBox(kCaption, "This game is not support your selected language", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  gsqLanguage = lang;
  return 1;
}

// Makes the main window hidden and runs the launcher as a modal dialog owned by it. On Hwnd::None
// the caller ends at once.
Hwnd APPcreateWindow() {
  if (!gClassRegistered) {
    WindowClass c;
    c.name = kClass;
    c.style = 0;
    c.proc = APPlauncherWndProc;
    c.hasCursor = true;
    if (!registerClass(c)) {
      debugOut("APPcreateWindow : the class TALVERO_GAME cannot be registered\n");
      return Hwnd::None;
    }
    gClassRegistered = true;
  }
  Hwnd w = createWindow(0, kClass, "Kyr4_1", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 100, 100,
                        100, 100, Hwnd::None);
  if (w == Hwnd::None) {
    debugOut("APPcreateWindow : the window cannot be made\n");
    return Hwnd::None;
  }
  // Hidden while the launcher runs, so the dialog is what the player sees first.
  showWindow(w, SW_HIDE);
  updateWindow(w);
  intptr_t r = dialogBox(APPlauncherTemplate(), w, APPlauncherDlgProc);
  if (r < 0) {
    debugOut("APPcreateWindow : the launcher dialog cannot run\n");
    destroyWindow(w);
    return Hwnd::None;
  }
  // Start and cancel both end the launcher with 1, so the window is shown in either case;
  // app.state and the quit message tell them apart.
  if (r) {
    showWindow(w, SW_SHOW);
    updateWindow(w);
  } else {
    destroyWindow(w);
  }
  return w;
}

// Serves the window until APPshowWindow replaces it. Destruction here posts a quit message with
// code 1, and no game shutdown runs because APPinit has not been called yet.
LResult APPlauncherWndProc(Hwnd w, uint32_t m, WParam wp, LParam lp) {
  switch (m) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      CFGclose(3);
      postQuitMessage(1);
      break;
    default:
      if (isImeMessage(m)) destroyImeWindow();
      break;
  }
  return defWindowProc(w, m, wp, lp);
}

intptr_t APPlauncherDlgProc(Hdlg d, uint32_t m, WParam wp, LParam) {
  switch (m) {
    case WM_INITDIALOG: {
      // The presence of BoardNo stands for the whole set. On a first start it is missing, and the
      // automatic row 0, 0, 2, 1, 1 is written at once, before the player chooses anything.
      if (CFGgetValue(kSubkey, "BoardNo", &appBoard.boardNo)) {
        readOthers();
        CFGclose(1);
      } else {
        appBoard.boardNo = 0;
        copyAutomatic();
        writeAll();
        CFGclose(2);
      }
      // Corrects memory alone: a stored value out of range stays in the registry until OK in the
      // settings dialog writes over it.
      bound(appBoard);
      // The parts fill the client area exactly: a picture 180 high over buttons 24 high makes 204,
      // and buttons 180 and 60 wide make 240.
      setDialogClientSize(d, 240, 204);
      moveDlgItem(d, 1012, 0, 0, 240, 180);
      moveDlgItem(d, 1010, 0, 180, 180, 24);
      moveDlgItem(d, 1011, 180, 180, 60, 24);
      uint32_t size = 0;
      uint8_t* image = FLDloadFile("grp\\start.cnx", &size);
      app.picture = DlgBitmap{};
      app.palette = false;
      if (image) {
        int pw = 0, ph = 0;
        if (!APPloadBitmap(image, size, &app.picture, &pw, &ph))
          FLDreportBad("grp\\start.cnx", plat::FileFault::NotItsKind);
        // The pixels have been copied into app.picture, so the file's bytes can go. If the file
        // was not loaded, the launcher simply appears without a picture.
        std::free(image);
      }
      showDialog(d, true);
      return 1;
    }
    case WM_PAINT:
      if (!app.picture.rgb.empty()) dialogDrawBitmap(d, app.picture, 0, 0);
      return 0;
    case WM_COMMAND: {
      int id = int(wp & 0xFFFF);
      // 1 is the standard OK id, which Enter sends, and 2 below is the Cancel id, which Esc sends.
      if (id == 1010 || id == 1) {
        app.state = APP_APPLY;
        app.picture = DlgBitmap{};
        app.palette = false;
        endDialog(d, 1);
      } else if (id == 2) {
        // The state stays APP_LAUNCHER, so this message alone makes APPmain's loop end, with code
        // 1.
        postQuitMessage(1);
        app.picture = DlgBitmap{};
        app.palette = false;
        endDialog(d, 1);
      } else if (id == 1011) {
        showDialog(d, false);
        // The result is not needed: by the time the dialog returns, OK has stored appBoard or
        // Cancel has read it back.
        dialogBox(APPsettingsTemplate(), Hwnd::None, APPsettingsDlgProc);
        showDialog(d, true);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Writes each click straight into appBoard, which is why Cancel has to read the registry again.
intptr_t APPsettingsDlgProc(Hdlg d, uint32_t m, WParam wp, LParam) {
  if (m == WM_INITDIALOG) {
    comboAddString(d, 1001, "自動設定");
    comboAddString(d, 1001, "手動設定");
    comboSetCurSel(d, 1001, int(appBoard.boardNo));
    applyBoardChoice(d);
    return 1;
  }
  if (m != WM_COMMAND) return 0;
  int id = int(wp & 0xFFFF);
  uint32_t note = uint32_t(wp >> 16);
  if (id >= 1002 && id <= 1003) {
    checkRadioButton(d, 1002, 1003, id);
    appBoard.transparency = uint32_t(id - 1002);
  } else if (id >= 1004 && id <= 1006) {
    checkRadioButton(d, 1004, 1006, id);
    appBoard.alphaMode = uint32_t(id - 1004);
  } else if (id >= 1007 && id <= 1008) {
    checkRadioButton(d, 1007, 1008, id);
    appBoard.secondary = uint32_t(id - 1007);
  } else if (id == 1009) {
    // Swaps 0 and 1. It relies on bound having run, since a stored 4 would otherwise flip to 5 and
    // still count as on.
    appBoard.linear ^= 1;
  } else if (id == 1001 && note == CBN_SELCHANGE) {
    int sel = comboGetCurSel(d, 1001);
    // Any selection other than 1, including none, counts as automatic.
    appBoard.boardNo = sel == 1 ? 1 : 0;
    applyBoardChoice(d);
  } else if (id == 1) {
    writeAll();
    CFGclose(2);
    endDialog(d, 1);
  } else if (id == 2) {
    // Undoes the edits made in place. bound is needed again because the registry may still hold
    // values out of range.
    CFGgetValue(kSubkey, "BoardNo", &appBoard.boardNo);
    readOthers();
    bound(appBoard);
    CFGclose(1);
    endDialog(d, 0);
  }
  return 1;
}

// The launcher's picture: either row order, no compression, a palette of the
// important colours (else as many as fit before the pixels).
const plat::DibRules kBitmapRules = {plat::dibDepth(1) | plat::dibDepth(4) | plat::dibDepth(8) | plat::dibDepth(24) |
                                         plat::dibDepth(32),
                                     40, 4096, true, false, plat::DibTable::Important, plat::DibRows::AtOffset};

// Gives rows from the top down as red, green, blue bytes, whatever the file's row order and depth.
// width and height may be null; they are filled once the header is read, even if the image is then
// refused. height is the header's signed value, while out->height is the row count.
bool APPloadBitmap(const uint8_t* image, uint32_t size, DlgBitmap* out, int* width, int* height) {
  *out = DlgBitmap{};
  plat::DibFile d;
  bool ok = plat::dibRead(image, size, kBitmapRules, &d);
  if (d.headerRead) {
    if (width) *width = d.header.biWidth;
    if (height) *height = d.header.biHeight;
  }
  if (!ok) return false;
  int32_t w = d.header.biWidth;
  int bits = d.header.biBitCount;
  bool topDown = d.topDown;
  int64_t rows = d.height;
  // Zeroed and full size, so an index beyond the file's colours gives black and cannot leave the
  // array.
  uint8_t pal[256][3] = {};
  if (bits < 16) {
    for (uint32_t i = 0; i < d.colors; i++) {
      const uint8_t* q = d.table + 4 * i;
      // Table entries are four bytes, blue, green, red and one unused, and are turned into red,
      // green, blue.
      pal[i][0] = q[2], pal[i][1] = q[1], pal[i][2] = q[0];
    }
    app.palette = true;
  }
  size_t stride = d.stride;
  out->width = w;
  out->height = int(rows);
  out->rgb.assign(size_t(w) * size_t(rows) * 3, 0);
  for (int32_t y = 0; y < int32_t(rows); y++) {
    // A bottom-up file stores its last row first: with two rows, output row 0 reads stored row 1.
    const uint8_t* src = d.rows + stride * size_t(topDown ? y : int32_t(rows) - 1 - y);
    uint8_t* dst = &out->rgb[size_t(y) * size_t(w) * 3];
    for (int32_t x = 0; x < w; x++, dst += 3) {
      if (bits >= 24) {
        const uint8_t* p = src + size_t(x) * (bits / 8);
        dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        continue;
      }
      uint32_t bit = uint32_t(x) * bits;
      // The leftmost pixel sits in a byte's high bits. At 4 bits, x = 2 starts at bit 8, so byte 1
      // is shifted by 4 for its high half; x = 3 starts at bit 12, so the shift is 0 and the mask
      // keeps the low half.
      uint32_t index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      dst[0] = pal[index][0], dst[1] = pal[index][1], dst[2] = pal[index][2];
    }
  }
  return true;
}

void APPapplySettings() {
  // The sound settings of "Config" are read here and used by nothing: the options
  // block's sound byte switches music and effects.
  uint32_t unused = 0;
  CFGgetValue("Config", "SE", &unused);
  CFGgetValue("Config", "BGM", &unused);
  CFGclose(1);
  dgl::dglLayer.modeIndex = 0;
  app.displayFlags |= dgl::DGL_FULLSCREEN;
  // The "s" switch gives way to the setting: there is never a secondary board here.
  app.noSecondDisplay = appBoard.secondary == 0;
  dgl::dglLayer.noSecondDisplay = app.noSecondDisplay;
  appRender = RenderSettings{appBoard.boardNo, appBoard.transparency, appBoard.alphaMode, app.noSecondDisplay,
                             appBoard.linear, 1, 0.0f, 0.0f, 1.0f, 1.0f};
  // The renderer's start-up reads them from its own settings.
  rdr::RenderSettings& r = rdr::rdrSettings;
  r.boardNo = int32_t(appRender.board), r.transparencyMode = int32_t(appRender.transparency);
  r.alphaMode = int32_t(appRender.alphaMode), r.linearFilter = int32_t(appRender.linear);
  r.systemTexture = int32_t(appRender.systemTexture);
  r.viewLeft = appRender.viewLeft, r.viewTop = appRender.viewTop;
  r.viewWidth = appRender.viewWidth, r.viewHeight = appRender.viewHeight;
}

// The new procedure is set before the window is shown, so the activation and focus messages this
// causes already reach APPwndProc. Input is then switched on explicitly and does not depend on
// such a message arriving.
void APPshowWindow(Hwnd w) {
  setWindowStyle(w, WS_POPUP);
  setWindowProc(w, APPwndProc);
  showWindow(w, SW_SHOW);
  updateWindow(w);
  showWindow(w, SW_SHOW);
  updateWindow(w);
  setFocus(w);
  setInputActive(1);
}

LResult APPwndProc(Hwnd w, uint32_t m, WParam wp, LParam lp) {
  switch (m) {
    case WM_DESTROY:
      // Set first so that the loop ends whatever follows. The flip to the GDI surface comes before
      // the shutdown, and a deferred error is shown after it.
      app.quit = 1;
      CFGclose(3);
      if (ddIsOpen()) ddFlipToGDI();
      APPterm();
      if (const char* text = dgl::DGLdeferredError()) messageBox(kCaption, text, MB_OK);
      return 1;
    case WM_ACTIVATE:
      // The low word of wp is 0 when the window loses activation; the high word is masked off
      // because it tells whether the window is minimized.
      setInputActive((wp & 0xFFFF) != 0 ? 1 : 0);
      if ((wp & 0xFFFF) == 0) {
        setFocus(w);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // Answered without a class cursor: the system hides it over the window.
      return 1;
    case WM_KEYDOWN:
      if (wp == WParam(VK_F8) && app.capture) {
        // Makes the GDI surface the visible one, without which the box could stay hidden behind
        // the game's picture.
        ddFlipToGDI();
        messageBox("Facefold", "Capture", MB_OK);
        dgl::DGLcapture(1);
      } else if (wp == WParam(VK_F9)) {
        sendMessage(w, WM_CLOSE, 0, 0);
      }
      break;
    case WM_SYSKEYDOWN:
      // By default F10 opens the window's menu mode, which would interrupt play; answering here
      // prevents that.
      if (wp == WParam(VK_F10)) return 1;
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wp itself, hence the mask. The default handling may
      // run a whole move or close, so the window is tested before the mouse is set again.
      if ((wp & 0xFFF0) != SC_SCREENSAVE) {
        LResult r = defWindowProc(w, m, wp, lp);
        if (isWindow(w)) INPactiveMouse(app.inputActive);
        return r;
      }
      break;
    case WM_LBUTTONDOWN: INPsetMouseButton(257, 1); break;
    case WM_LBUTTONUP: INPsetMouseButton(257, 0); break;
    case WM_RBUTTONDOWN: INPsetMouseButton(258, 1); break;
    case WM_RBUTTONUP: INPsetMouseButton(258, 0); break;
    case WM_MBUTTONDOWN: INPsetMouseButton(260, 1); break;
    case WM_MBUTTONUP: INPsetMouseButton(260, 0); break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      // Moving, sizing and menus run a loop of their own that needs the mouse, so the game lets go
      // of it until the matching exit message.
      app.inputActive = 0;
      INPactiveMouse(0);
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      // Worked out afresh instead of restoring the old value, because the window may have lost
      // activation or been minimized meanwhile.
      app.inputActive = activeWindow() == w && !isIconic(w) ? 1 : 0;
      INPactiveMouse(app.inputActive);
      break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      // A palette change made by this window itself is ignored, since repainting for it could set
      // off the next change without end.
      if ((m == WM_QUERYNEWPALETTE || Hwnd(wp) != w) && app.state == APP_RUNNING) {
        invalidateWindow(w);
        updateWindow(w);
      }
      break;
    case WM_USER:
      INPactiveMouse(app.inputActive);
      break;
    default:
      if (isImeMessage(m)) destroyImeWindow();
      break;
  }
  return defWindowProc(w, m, wp, lp);
}

LResult APPkeyboardHook(int code, WParam vk, LParam flags) {
  // The hook rules require a negative code to be passed on without being handled.
  if (code < 0) return callNextKeyboardHook(app.hook, code, vk, flags);
  // Bit 29 of the key's flags is set while Alt is held.
  bool alt = (uint32_t(flags) >> 29) & 1;
  bool ctrl = getAsyncKeyState(VK_CONTROL) < 0;
  int key = int(vk);
  // Returning 1 swallows the key. Tab and Esc are swallowed only in combination, so plain Esc and
  // Tab still reach the game, as does F9.
  if ((key == VK_TAB && alt) || (key == VK_ESCAPE && (ctrl || alt)) || key == VK_LWIN || key == VK_RWIN ||
      key == VK_APPS || key == VK_F1 || key == VK_F10)
    return 1;
  return callNextKeyboardHook(app.hook, code, vk, flags);
}

int APPsetUp() {
  BLDselect(BLD_KYR4_1);
  // Ends before anything is installed or registered when the banks cannot be set up.
  if (!OVLinit(ovlBankTable)) return 0;
  ACTinit();
  GSQinstallEngineGroups();
  GSQinstallSoundGroup();
  GSQsysReset();
  dgl::DGLregister();
  tex::TEXregister();
  mdl::MDLregister();
  anm::ANMregister();
  cam::CAMregister();
  msq::MSQresetSlots();
  msq::MSQregister();
  CRPregisterMessageQueries();
  // Hands the engine a callback into this game, so the engine can reset the clock.
  KYRsetTactics(KyrTactics{tac::APPresetClock});
  CRPinstallGroup();
  BTLinstallControl();
  BTLinstallCommands();
  dun::DUNinstallMapGroup();
  dun::DUNinstallExploreGroup();
  BTLclearCommands();
  SVDinitKyr();
  return 1;
}

void APPreset() {
  app = AppState{};
  appBoard = BoardOption{};
  appRender = RenderSettings{};
  rdr::RDRreset();
  cam::CAMreset();
  // Has to follow the assignment of a fresh AppState, which would wipe the flag.
  app.displayFlags = dgl::DGL_SECONDARY;
  // Makes the next APPcreateWindow register the class again, which works only if the class is no
  // longer registered; otherwise registerClass refuses the name.
  gClassRegistered = false;
  APPframeReset();
  CRPresetCommands();
  CRPresetManagement();
  dun::DUNresetMapCommands();
  dun::DUNresetAutoWalk();
  dun::DUNresetWalkers();
  dun::DUNresetAutomap();
}

}  // namespace kyr::tac
