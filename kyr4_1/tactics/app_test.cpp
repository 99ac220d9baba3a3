// The shell of the 3D game headless: the launcher and the settings dialog with the
// registry, the language rule, the save folder, the window procedure's keys and the
// keyboard hook, and whole runs from the launcher to the shutdown.
#include "kyr4_1/tactics/app.h"

#include <gtest/gtest.h>

#include "engine/cfg.h"
#include "engine/gsqsys.h"
#include "engine/kyrtactics.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/tactics/apptesting.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/backend/input_live.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/locale.h"
#include "platform/backend/headless/headless_boxes.h"
#include "services/reg.h"
#include "tools/writers/imgwriter.h"

using namespace kyr::tac;
using namespace plat;

namespace {

// The order of BoardOption's fields, and so of every row of five values in these tests.
const char* const kNames[5] = {"BoardNo", "Transparency", "AlphaMode", "Secondary", "Linear"};

// The five stored values, -1 for a missing one.
std::vector<int64_t> stored() {
  std::vector<int64_t> v;
  for (const char* n : kNames) {
    uint32_t x = 0;
    // Widened to 64 bits so that -1 cannot be mistaken for a stored 32-bit value.
    v.push_back(CFGgetValue("GraphicBoardOption", n, &x) ? int64_t(x) : -1);
  }
  CFGclose(3);
  return v;
}

void store(const std::vector<uint32_t>& v) {
  // Reads five elements without a check, so a caller must pass at least that many.
  for (size_t i = 0; i < 5; i++) CFGsetValue("GraphicBoardOption", kNames[i], v[i]);
  CFGclose(3);
}

// Queues the answers and then runs the program from launcher to exit. An answer names the dialog,
// the action and the control, as in "111 click 1011". The frame limit ends a run that gets as far
// as play; without answers the launcher starts the game.
int run(const std::vector<std::string>& answers, uint32_t frames = 3) {
  for (const std::string& a : answers) EXPECT_TRUE(headless::queueDialogAnswer(a)) << a;
  setFrameLimit(frames);
  return APPmain("");
}

const ShownDialog* lastDialog(int id) {
  const auto& all = headless::shownDialogs();
  // Searches from the newest backwards, since a dialog may be shown more than once in a run. The
  // decrement inside the condition lets the unsigned index stop after 0.
  for (size_t i = all.size(); i-- > 0;)
    if (all[i].id == id) return &all[i];
  return nullptr;
}

}  // namespace

TEST(App, FirstStartWritesTheAutomaticSettingsAndPlays) {
  KyrGame game;
  EXPECT_EQ(run({}), 0);
  // The registry began empty, so this row was written by the launcher's WM_INITDIALOG and not by a
  // click.
  EXPECT_EQ(stored(), (std::vector<int64_t>{0, 0, 2, 1, 1}));
  const ShownDialog* d = lastDialog(111);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->result, 1);
  // The client area and the picture painted into it from "grp\start.cnx".
  EXPECT_EQ(d->picture.width, 240);
  // 180 rows of picture plus the 24 of the buttons.
  EXPECT_EQ(d->picture.height, 204);
  const DlgSnapshot& s = d->snapshots.front();
  EXPECT_EQ(s.control(1012)->width, 240);
  EXPECT_EQ(s.control(1010)->y, 180);
  EXPECT_EQ(s.control(1011)->x, 180);
  // Pixel (17, 25) is palette entry 16 + 1 of the fixture: (17, 238, 51).
  const uint8_t* p = &d->picture.rgb[(25 * 240 + 17) * 3];
  // Red comes first: the fixture's blue, green, red bytes must have been swapped, and the rows put
  // in order, for this pixel to match.
  EXPECT_EQ(p[0], 17);
  EXPECT_EQ(p[1], 238);
  EXPECT_EQ(p[2], 51);
  // The normal shutdown ran, the frames were presented, the window is gone.
  EXPECT_EQ(app.state, APP_RUNNING);
  EXPECT_EQ(appClock.running, 0);
  EXPECT_EQ(app.quit, 1);
  EXPECT_FALSE(isWindow(app.window));
  EXPECT_GE(framesPresented(), 3u);
  EXPECT_EQ(std::string(kyr::appSaveFolder), "");  // the program lies on the CD-ROM
  EXPECT_EQ(gsqLanguage, 17u);
}

TEST(App, SettingsDialogAutomaticManualAndCancel) {
  // The cases end with Esc in the launcher, so run returns 1 and no play follows. In the first,
  // 1003, 1005 and 1007 store 1, 1 and 0, and the click on 1009 flips linear from 1 to 0, giving
  // 1, 1, 1, 0, 0. In the Cancel case the first visit stores transparency 1 with OK and the second
  // visit's changes are dropped.
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::vector<int64_t> after;
  } cases[] = {
      {"manual choices kept by OK",
       {"111 click 1011", "112 select 1001 1", "112 click 1003", "112 click 1005", "112 click 1007", "112 click 1009",
        "112 click 1", "111 key esc"},
       {1, 1, 1, 0, 0}},
      {"Enter is OK", {"111 click 1011", "112 select 1001 1", "112 click 1004", "112 key enter", "111 key esc"},
       {1, 0, 0, 1, 1}},
      {"Cancel restores the stored values",
       {"111 click 1011", "112 select 1001 1", "112 click 1003", "112 click 1", "111 click 1011",
        "112 click 1002", "112 select 1001 0", "112 click 2", "111 key esc"},
       {1, 1, 2, 1, 1}},
      {"Esc cancels", {"111 click 1011", "112 select 1001 1", "112 click 1006", "112 key esc", "111 key esc"},
       {0, 0, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh game for each case, so that settings stored by one do not reach the next.
    KyrGame game;
    EXPECT_EQ(run(c.answers), 1);
    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(app.state, APP_LAUNCHER);
  }
  // Automatic and back to manual shows the automatic row that was copied into memory.
  KyrGame game;
  // Chosen to differ from the automatic row in all four values, so that a mix-up of the two shows
  // in the controls.
  store({1, 1, 0, 0, 0});
  run({"111 click 1011", "112 select 1001 0", "112 select 1001 1", "112 click 2", "111 key esc"});
  const ShownDialog* d = lastDialog(112);
  ASSERT_NE(d, nullptr);
  // The dialog as it opened: transparency 1 checks 1003, alphaMode 0 checks 1004, secondary 0
  // checks 1007, and linear is off.
  const DlgSnapshot& init = d->snapshots[0];
  EXPECT_TRUE(init.control(1003)->checked);
  EXPECT_TRUE(init.control(1004)->checked);
  EXPECT_TRUE(init.control(1007)->checked);
  EXPECT_FALSE(init.control(1009)->checked);
  // After the switch to automatic, the group is disabled and cleared as well, not merely greyed
  // out.
  const DlgSnapshot& automatic = d->snapshots[1];
  for (int id = 1002; id <= 1009; id++) {
    EXPECT_FALSE(automatic.control(id)->enabled) << id;
    EXPECT_FALSE(automatic.control(id)->checked) << id;
  }
  // Back on manual, the automatic values 0, 2, 1, 1 appear as 1002, 1006, 1008 and a checked 1009;
  // the stored manual row does not come back by itself.
  const DlgSnapshot& manual = d->snapshots[2];
  EXPECT_TRUE(manual.control(1002)->checked);
  EXPECT_TRUE(manual.control(1006)->checked);
  EXPECT_TRUE(manual.control(1008)->checked);
  EXPECT_TRUE(manual.control(1009)->checked);
  EXPECT_TRUE(manual.control(1009)->enabled);
  // Neither switch reached the registry, because the dialog was left by Cancel.
  EXPECT_EQ(stored(), (std::vector<int64_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(appBoard.transparency, 1u);  // read back by Cancel
}

TEST(App, ValuesOutOfRangeCountAsAutomatic) {
  KyrGame game;
  // Each value lies above its range, so all five have to be replaced.
  store({5, 9, 7, 3, 4});
  run({"111 click 1011", "112 key esc", "111 key esc"});
  EXPECT_EQ(appBoard.boardNo, 0u);
  // 7 is above 2, so the automatic alphaMode applies.
  EXPECT_EQ(appBoard.alphaMode, 2u);
  const DlgSnapshot& s = lastDialog(112)->snapshots[0];
  EXPECT_EQ(s.control(1001)->selection, 0);
  // A boardNo of 5 was taken as 0, automatic, which disables the radios.
  EXPECT_FALSE(s.control(1002)->enabled);
}

TEST(App, LauncherCancelEndsWithCodeOneBeforeStateOne) {
  KyrGame game;
  EXPECT_EQ(run({"111 key esc"}), 1);
  EXPECT_EQ(app.state, APP_LAUNCHER);
  // The quit message ended the loop before start-up, so nothing was presented.
  EXPECT_EQ(framesPresented(), 0u);
  // Cancelling does not take back the row that the launcher wrote when it opened.
  EXPECT_EQ(stored(), (std::vector<int64_t>{0, 0, 2, 1, 1}));
}

TEST(App, LanguageRule) {
  // The registry value wins when there is one. Host 0x0412 gives 0x12 = 18 and is refused, but
  // passes with 9 in the registry; host 0x0411 gives 17 and would pass, but is refused with 18
  // there.
  struct Case {
    uint16_t host;
    int registry;  // -1 none
    bool accepted;
  } cases[] = {{0x0409, -1, true}, {0x0411, -1, true}, {0x0409, 17, true}, {0x0411, 18, false},
               {0x0412, -1, false}, {0x0412, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << " " << c.registry);
    KyrGame game;
    setUserDefaultLangId(c.host);
    if (c.registry >= 0) REGsetSysByte("Language", uint32_t(c.registry));
    EXPECT_EQ(APPcheckEnvironment(), c.accepted ? 1 : 0);
    const auto& boxes = headless::shownBoxes();
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      // The low ten bits of the host's id are its primary language: 0x0409 gives 9.
      EXPECT_EQ(gsqLanguage, c.registry >= 0 ? uint32_t(c.registry) : uint32_t(c.host & 0x3FF));
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Kyrmarch4First");
      EXPECT_EQ(boxes[0].text, "This game is not support your selected language");
      EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
      // The same refusal through APPmain: code 0, and the launcher never opens.
      EXPECT_EQ(run({}), 0);
      EXPECT_TRUE(headless::shownDialogs().empty());
    }
  }
}

TEST(App, SaveFolderOnHardDiskAndCdRom) {
  {
    KyrGame game(KYRdefaultDisc(), "C:\\Games\\Kyr4_1\\Kyr4_1.exe");
    // The folder has to exist, since APPcheckEnvironment makes it the current directory.
    std::filesystem::create_directories(game.box().driveC() + "/Games/Kyr4_1");
    ASSERT_EQ(APPcheckEnvironment(), 1);
    EXPECT_EQ(std::string(kyr::appSaveFolder), "C:\\Games\\Kyr4_1\\savedata");
    EXPECT_EQ(std::string(app.programFolder), "C:\\Games\\Kyr4_1");
    EXPECT_EQ(currentDir(), "C:\\Games\\Kyr4_1");
  }
  {
    KyrGame game;
    ASSERT_EQ(APPcheckEnvironment(), 1);
    // The default game starts from drive D, the CD-ROM, where no folder beside the program is
    // chosen for saves.
    EXPECT_EQ(std::string(kyr::appSaveFolder), "");
    EXPECT_EQ(std::string(app.programFolder), "D:\\Kyr4_1");
  }
  {
    KyrGame game;
    // The program is still on the CD-ROM here, so the result shows that the registry path goes
    // before the drive rule.
    REGsetSavePath("Kyr4_1", "C:\\Saves\\K");
    ASSERT_EQ(APPcheckEnvironment(), 1);
    EXPECT_EQ(std::string(kyr::appSaveFolder), "C:\\Saves\\K");
  }
}

TEST(App, KeyboardHookSwallowsTheDesktopsKeys) {
  KyrGame game;
  // Pairs that differ in the modifier alone, such as Tab with and without Alt, show that the
  // combination is swallowed and not the key.
  struct Case {
    int vk;
    bool alt, ctrl, swallowed;
  } cases[] = {{VK_TAB, true, false, true},     {VK_TAB, false, false, false}, {VK_ESCAPE, false, true, true},
               {VK_ESCAPE, true, false, true},  {VK_ESCAPE, false, false, false}, {VK_LWIN, false, false, true},
               {VK_RWIN, false, false, true},   {VK_APPS, false, false, true},  {VK_F1, false, false, true},
               {VK_F10, false, false, true},    {VK_F9, false, false, false},   {'A', true, false, false}};
  for (const Case& c : cases) {
    // The hook asks for the current state of Ctrl, so it is set in the live input; Alt travels in
    // bit 29 of the flags instead.
    live::input().keys[0x1D] = c.ctrl ? 0x80 : 0;  // left Ctrl
    LParam flags = c.alt ? LParam(1) << 29 : 0;
    EXPECT_EQ(APPkeyboardHook(HC_ACTION, WParam(c.vk), flags) != 0, c.swallowed) << c.vk;
    // Released again so that Ctrl does not leak into a later check.
    live::input().keys[0x1D] = 0;
  }
  // Alt+Tab would be swallowed under HC_ACTION; with a negative code it goes to the next hook,
  // which answers 0.
  EXPECT_EQ(APPkeyboardHook(-1, WParam(VK_TAB), LParam(1) << 29), 0);
}

TEST(App, F8CapturesOnlyWhenAllowedAndF9Closes) {
  for (uint8_t capture : {0, 1}) {
    SCOPED_TRACE(int(capture));
    // Installed on the hard disk, where the capture can be written.
    KyrGame game(KYRdefaultDisc(), "C:\\K\\Kyr4_1.exe");
    // Copies the files of the disc's folder but not its subfolders, so a Capture folder found
    // later was made by this run.
    std::filesystem::copy(game.disc() + "/Kyr4_1", game.box().driveC() + "/K");
    startGame();
    // Set directly in the state, so the registry value plays no part here.
    app.capture = capture;
    sendMessage(app.window, WM_KEYDOWN, VK_F8, 0);
    const auto& boxes = headless::shownBoxes();
    if (capture) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Facefold");
      EXPECT_EQ(boxes[0].text, "Capture");
      EXPECT_TRUE(std::filesystem::exists(game.box().driveC() + "/K/Capture/TLVR000.BMP") ||
                  std::filesystem::exists(game.box().driveC() + "/K/Capture/TLVR001.BMP"));
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_FALSE(std::filesystem::exists(game.box().driveC() + "/K/Capture"));
    }
    // sendMessage returns after the whole chain has run: F9 sends WM_CLOSE, the window is
    // destroyed and WM_DESTROY shuts the game down. The checks can follow at once.
    sendMessage(app.window, WM_KEYDOWN, VK_F9, 0);
    EXPECT_FALSE(isWindow(app.window));
    EXPECT_EQ(app.quit, 1);
    EXPECT_EQ(appClock.running, 0);
  }
}

TEST(App, WindowMessagesOfPlay) {
  KyrGame game;
  startGame();
  // The caption bits must be gone, not just the popup bit set: APPshowWindow replaces the
  // launcher-time style.
  EXPECT_EQ(windowStyle(app.window) & (WS_POPUP | WS_CAPTION), WS_POPUP);
  EXPECT_EQ(sendMessage(app.window, WM_SYSKEYDOWN, VK_F10, 0), 1);
  EXPECT_EQ(sendMessage(app.window, WM_SETCURSOR, 0, HTCLIENT), 1);
  // Losing activation is answered with 0 and must switch the input off; the next message switches
  // it on again.
  EXPECT_EQ(sendMessage(app.window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
  EXPECT_EQ(app.inputActive, 0);
  sendMessage(app.window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(app.inputActive, 1);
  // Starting to size the window releases the input although the window stays active.
  sendMessage(app.window, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_EQ(app.inputActive, 0);
  // Destroying the window directly, without WM_CLOSE, has to run the same shutdown.
  destroyWindow(app.window);
  EXPECT_EQ(appClock.running, 0);
}

TEST(App, LoadBitmapKeepsInsideItsImage) {
  IndexedImage img;
  img.width = 4, img.height = 2;
  img.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  // Palette entry i is (10 * i, i, 0), so a pixel's red value tells which index was read.
  for (int i = 0; i < 4; i++) img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(i * 10), uint8_t(i), 0});
  std::vector<uint8_t> good = BMPwrite(img, 8);
  DlgBitmap b;
  int w = 0, h = 0;
  ASSERT_TRUE(APPloadBitmap(good.data(), uint32_t(good.size()), &b, &w, &h));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // The first row's pixel 3 has index 3, so red is 30. The second row holds index 0 there, so rows
  // in the wrong order would give 0.
  EXPECT_EQ(b.rgb[3 * 3], 30);  // top row, pixel 3
  std::vector<uint8_t> rgb24 = BMPwrite24(2, 1, {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(APPloadBitmap(rgb24.data(), uint32_t(rgb24.size()), &b, nullptr, nullptr));
  // Input and output are both red, green, blue, so equality shows that the file's blue-first order
  // was undone. Null width and height are accepted.
  EXPECT_EQ(b.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // Each entry spoils one property of the good file. In the BMP layout byte 10 starts the pixel
  // offset, byte 22 the height and byte 50 the count of important colours.
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
  } bad[] = {{"not BM", [&] { auto v = good; v[0] = 'X'; return v; }()},
             {"cut pixels", std::vector<uint8_t>(good.begin(), good.end() - 4)},
             {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
             {"pixels past the end", [&] { auto v = good; v[10] = 0xF0, v[11] = 0xFF; return v; }()},
             {"height -2^31", [&] {
                auto v = good;
                // The bytes 0, 0, 0, 0x80 make the lowest 32-bit value, which has no positive
                // counterpart in 32 bits, so it cannot serve as a top-down height.
                v[22] = 0, v[23] = 0, v[24] = 0, v[25] = 0x80;
                return v;
              }()},
             {"palette past the end", [&] {
                // 0xFFFFFF important colours are bounded to 256, which the cut file lacks.
                auto v = std::vector<uint8_t>(good.begin(), good.begin() + 54 + 200);
                // The cut leaves 54 header bytes and 200 palette bytes, which is 50 entries of
                // four, while 256 entries need 1024 bytes.
                v[50] = 0xFF, v[51] = 0xFF, v[52] = 0xFF;
                return v;
              }()}};
  for (const Bad& x : bad) EXPECT_FALSE(APPloadBitmap(x.bytes.data(), uint32_t(x.bytes.size()), &b, &w, &h)) << x.name;
  // The picture from the earlier successful load is gone too, because APPloadBitmap empties its
  // output before reading.
  EXPECT_TRUE(b.rgb.empty());
  std::vector<uint8_t> huge = good;
  // The same oversized count in the uncut file is accepted: it is limited, and the limited table
  // lies within the file.
  huge[50] = 0xFF, huge[51] = 0xFF, huge[52] = 0xFF;
  EXPECT_TRUE(APPloadBitmap(huge.data(), uint32_t(huge.size()), &b, &w, &h));
}

TEST(App, ARefusedClassEndsLikeARefusedStart) {
  KyrGame game;
  WindowClass other;
  other.name = "TALVERO_GAME";
  other.proc = defWindowProc;
  // Takes the name first, so the game's own registration fails. No window of the class exists yet,
  // so the one-instance check lets the run go on to that point.
  ASSERT_TRUE(registerClass(other));
  clearDebugLog();
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(headless::shownDialogs().empty());
  EXPECT_TRUE(debugLogHas("TALVERO_GAME cannot be registered"));
  // With a window of the class there, a second game ends silently.
  ASSERT_NE(createWindow(0, "TALVERO_GAME", "Kyr4_1", WS_POPUP, 0, 0, 10, 10, Hwnd::None), Hwnd::None);
  // The log is emptied again so that the last check speaks for the second run alone, which has to
  // stop at the window search before it tries to register.
  clearDebugLog();
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(headless::shownDialogs().empty());
  EXPECT_TRUE(headless::shownBoxes().empty());
  EXPECT_FALSE(debugLogHas("cannot be registered"));
}
