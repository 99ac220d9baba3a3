// The real backend under a virtual X server: the launcher in a window of its own,
// then the game's window with the frames it presents.
#include <gtest/gtest.h>

#include "engine/spc.h"
#include "kyr4_1/tactics/app.h"
#include "kyr4_1/tactics/apptesting.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "platform/window.h"

using namespace kyr::tac;

TEST(AppWindow, LauncherAndGameWindowOnTheRealBackend) {
  plat::XDisplay x;
  GP25_START_XVFB(x);
  // The body runs in a child without captures: the folders go through statics.
  static std::string disc, prefix;
  disc = writeDiscFolder(KYRdefaultDisc());
  plat::Sandbox box;
  prefix = box.prefix();
  int rc = plat::runWithDisplay(x.name(), [] {
    plat::shutdown();
    plat::Options o;
    o.prefix = prefix;
    o.discs = {disc};
    o.windowed = true;
    if (!plat::init(o, nullptr)) return 2;
    plat::setModuleFileName("D:\\Kyr4_1\\Kyr4_1.exe");
    // Into the settings, back, and start: each answer once its dialog is drawn.
    for (const char* a : {"111 click 1011", "112 select 1001 1", "112 click 1", "111 key enter"})
      if (!plat::headless::queueDialogAnswer(a)) return 3;
    SPCreset();
    APPreset();
    if (!APPsetUp()) return 4;
    plat::setFrameLimit(3);
    if (APPmain("") != 0) return 5;
    const auto& shown = plat::headless::shownDialogs();
    if (shown.size() != 2 || shown[0].id != 111 || shown[1].id != 112) return 6;
    if (!shown[0].onScreen || !shown[1].onScreen) return 7;
    if (shown[0].picture.width != 240 || shown[0].picture.height != 204) return 8;
    // The caption of button 1011 is drawn in ink inside its frame.
    int ink = 0;
    const std::vector<uint8_t>& px = shown[0].picture.rgb;
    for (int y = 184; y < 201; y++)
      for (int x = 184; x < 237; x++) {
        const uint8_t* p = &px[(size_t(y) * 240 + size_t(x)) * 3];
        ink += p[0] == 0 && p[1] == 0 && p[2] == 0;
      }
    if (ink < 20) return 8;
    if (appBoard.boardNo != 1) return 9;
    if (plat::framesPresented() < 3 || plat::lastFrame().width != 640) return 10;
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2 no platform, 3 bad answer, 4 no set-up, 5 exit code, 6/7 dialogs not shown, "
                      "8 picture or captions, 9 settings, 10 frames";
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
}
