#pragma once
// What the application tests share: a fresh game over a fixture disc made by our
// writers, mounted as the CD-ROM with the program at D:\Kyr4_1\Kyr4_1.exe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/spc.h"
#include "kyr4_1/tactics/app.h"
#include "kyr4_1/tactics/apparts.h"
#include "kyr4_1/tactics/appframe.h"
#include "platform/drives.h"
#include "platform/testing.h"
#include "tools/discs/kyrdisc.h"

inline std::string writeDiscFolder(const KyrDisc& disc) {
  static int n = 0;
  std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/gp25-kyrdisc-" +
                    std::to_string(getpid()) + "-" + std::to_string(n++);
  std::string err;
  if (!KYRwriteDisc(dir, disc, &err)) ADD_FAILURE() << err;
  return dir;
}

// Starts the game as states 0 to 2 do, without the loop.
inline void startGame() {
  using namespace kyr::tac;
  ASSERT_EQ(APPcheckEnvironment(), 1);
  APPopenArchives();
  app.window = APPcreateWindow();
  ASSERT_NE(app.window, plat::Hwnd::None);
  APPapplySettings();
  APPshowWindow(app.window);
  ASSERT_EQ(APPinit(), 1);
  app.state = APP_RUNNING;
}

class KyrGame {
 public:
  explicit KyrGame(const KyrDisc& disc = KYRdefaultDisc(), const char* exe = "D:\\Kyr4_1\\Kyr4_1.exe")
      : dir_(writeDiscFolder(disc)), box_({dir_}) {
    SPCreset();
    kyr::tac::APPreset();
    plat::setModuleFileName(exe);
    EXPECT_EQ(kyr::tac::APPsetUp(), 1);
  }
  ~KyrGame() {
    kyr::tac::APPsetParts(kyr::tac::AppParts{});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    SPCreset();
  }
  const std::string& disc() const { return dir_; }
  plat::Sandbox& box() { return box_; }

 private:
  std::string dir_;
  plat::Sandbox box_;
};
