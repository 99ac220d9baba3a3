#include "tools/discs/sampledisc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "menu/mnu_fixture.h"
#include "menu/mnupage.h"
#include "menu/ttl.h"
#include "platform/backend.h"
#include "platform/png.h"
#include "platform/testing.h"
#include "tools/discs/menudisc.h"

namespace {

// Every "@NAME@" of a text replaced.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values)
    for (size_t at; (at = text.find("@" + name + "@")) != std::string::npos;) text.replace(at, name.size() + 2, value);
  return text;
}

// The programs of the run: GPmenu itself, and the games as our own programs behind a
// script that gives the n-th start its frame count, frame folder runN and log runN.err,
// and notes the game's Windows path, how many frames the menu had shown when it
// started, and its exit code.
struct Programs {
  std::string real = plat::programsDir();
  std::string dir, menuFrames, log;
  explicit Programs(const plat::Sandbox& sb)
      : dir(sb.scratch() + "/bin"), menuFrames(sb.scratch() + "/menu"), log(sb.scratch() + "/starts.txt") {
    std::filesystem::create_directories(dir);
    EXPECT_EQ(symlink((real + "/GPmenu").c_str(), (dir + "/GPmenu").c_str()), 0);
    const char* script = R"(#!/bin/sh
n=$(($(grep -c start '@LOG@' 2>/dev/null || echo 0) + 1))
printf 'start\t%s\t%s\n' "$GP25_MODULE_PATH" $(ls '@MENU@' | grep -c '^window') >> '@LOG@'
'@PROGRAM@' --frames @FRAMES@ --frames-out '@RUNS@'$n "$@" 2>'@RUNS@'$n.err
code=$?
printf 'end\t%s\n' $code >> '@LOG@'
exit $code
)";
    for (const char* game : {"Fernel2", "Kyr4_1"}) {
      std::string path = dir + "/" + game;
      EXPECT_TRUE(plat::writeHostFile(path, fill(script, {{"LOG", log}, {"MENU", menuFrames},
                                                          {"PROGRAM", real + "/" + game},
                                                          {"FRAMES", game[0] == 'F' ? "100" : "40"},
                                                          {"RUNS", sb.scratch() + "/run"}})));
      chmod(path.c_str(), 0755);
    }
    setenv("GP25_PROGRAMS_DIR", dir.c_str(), 1);
  }
  ~Programs() { unsetenv("GP25_PROGRAMS_DIR"); }
};

std::vector<std::string> pngs(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> v;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) v.push_back(e.path().string());
  std::sort(v.begin(), v.end());
  return v;
}

uint32_t pixel(const plat::PngImage& png, int x, int y) {
  const uint8_t* p = &png.rgb[(size_t(y) * size_t(png.width) + size_t(x)) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
// A picture's background colour as the menu's 16-bit back buffer keeps it.
bool near(uint32_t got, const char* image) {
  uint8_t rgb[3];
  MENUdiscColor(image, 2, rgb);
  for (int c = 0; c < 3; c++) {
    int g = int(got >> (16 - 8 * c) & 0xFF);
    if (std::abs(g - rgb[c]) > 8) return false;
  }
  return true;
}
plat::PngImage frame(const std::string& path) {
  plat::PngImage png;
  EXPECT_TRUE(plat::readPng(path, png, nullptr)) << path;
  if (png.rgb.empty()) png.rgb.assign(640 * 480 * 3, 0), png.width = 640, png.height = 480;
  return png;
}
// The kinds of frame a folder holds: how many differ from each other.
size_t distinct(const std::vector<std::string>& files) {
  std::set<std::string> seen;
  for (const auto& f : files) {
    const std::vector<uint8_t> rgb = frame(f).rgb;
    seen.insert(std::string(rgb.begin(), rgb.end()));
  }
  return seen.size();
}

}  // namespace

// The whole system on the sample disc, headless, by the menu's mouse: the title screen
// and the top page; Fernel2 from its button on the CD, installed through the menu and
// started again from the hard disk; Kyr4_1 the same, past its launcher; the menu back
// after each; the movie page playing the first movie; then the uninstaller.
TEST(SampleDisc, TheMenuStartsBothGamesFromTheCdAndInstalledPlaysAMovieAndTheUninstallerClearsUp) {
  plat::Sandbox host;
  std::string disc = host.scratch() + "/disc", err;
  ASSERT_EQ(SDwriteDisc(disc, &err), 1) << err;
  plat::Sandbox sb;
  Programs progs(sb);
  auto run = [&](const std::string& program, const std::string& args) {
    std::string cmd = "'" + progs.real + "/" + program + "' --prefix '" + sb.prefix() + "' " + args + " >'" +
                      sb.scratch() + "/out.txt' 2>/dev/null";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  auto disks = [&] {
    std::string tree, reg;
    run("disctool", "fs tree 'C:\\'");
    plat::readHostFile(sb.scratch() + "/out.txt", tree);
    run("disctool", "reg list");
    plat::readHostFile(sb.scratch() + "/out.txt", reg);
    return tree + reg;
  };
  std::string fresh = disks();
  ASSERT_NE(fresh.find("WINDOWS"), std::string::npos) << fresh;
  auto click = [](int frame, int x, int y) {
    return std::to_string(frame) + " " + clientAt(x, y) + " +LMB\n" + std::to_string(frame + 2) + " -LMB\n";
  };
  // The install button, then a click on no button that closes the finished progress window.
  auto install = [&](int frame) {
    return click(frame, 570, 130) + std::to_string(frame + 4) + " " + clientAt(5, 5) + " +LMB\n" +
           std::to_string(frame + 6) + " -LMB\n";
  };
  std::string track = click(2, 5, 5) +                          // past the title screen
                      click(40, 144, 368) + click(60, 570, 70) +  // Fernel2's page, Play from the CD
                      install(80) + click(100, 570, 70) +         // installed, Play from the hard disk
                      click(120, 570, 420) +                      // back to the top page
                      click(140, 144, 240) + click(160, 570, 70) + install(180) + click(200, 570, 70) +  // Kyr4_1
                      click(220, 570, 420) + click(240, 430, 300) +  // the movie page
                      click(260, 86, 50) + click(280, 225, 419);     // the first movie, Play
  MenuRun r = runGpmenu(sb, disc, track,
                        "--frames 520 --frames-out '" + progs.menuFrames +
                            "' --answer ok --answer ok --dialog '102 click 1' --dialog '102 click 1'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::string log;
  plat::readHostFile(progs.log, log);
  // Four starts of our games, each ended: Fernel2 with 1, the end of a counted run,
  // Kyr4_1 with 0.
  std::istringstream lines(log);
  std::vector<std::string> paths, ends;
  std::vector<size_t> shown;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    for (size_t at = 0, tab = 0; at <= line.size(); at = tab + 1) {
      tab = std::min(line.find('\t', at), line.size());
      f.push_back(line.substr(at, tab - at));
    }
    if (f[0] == "start" && f.size() == 3) {
      paths.push_back(f[1]);
      shown.push_back(std::stoul(f[2]));
    } else {
      ends.push_back(line);
    }
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"end\t1", "end\t1", "end\t0", "end\t0"})) << log;
  const std::vector<std::string> want = {"D:\\Fernel2\\Fernel2.exe", "C:\\Talvero\\Gramport Vol.25\\Fernel2\\Fernel2.exe",
                                         "D:\\Kyr4_1\\Kyr4_1.exe", "C:\\Talvero\\Gramport Vol.25\\Kyr4_1\\Kyr4_1.exe"};
  ASSERT_EQ(paths, want) << log << r.err;
  std::vector<std::string> menu = pngs(progs.menuFrames, "window");
  ASSERT_GT(menu.size(), 10u);
  // The title screen, then the top page with the games' buttons.
  plat::PngImage first = frame(menu.front());
  EXPECT_TRUE(near(pixel(first, 600, 300), "wall.gcs"));
  EXPECT_TRUE(near(pixel(first, 60, 320), "wall.gcs"));
  size_t top = 1;
  while (top < shown[0] && !near(pixel(frame(menu[top]), 60, 320), "bt_game1.gcs")) top++;
  ASSERT_LT(top, shown[0]);
  // Fernel2's button carries its name in white (as 16-bit colour keeps it).
  plat::PngImage page = frame(menu[top]);
  int ink = 0;
  for (int y = 304; y < 432; y++)
    for (int x = 48; x < 240; x++) ink += (pixel(page, x, y) & 0xF0F0F0) == 0xF0F0F0;
  EXPECT_GT(ink, 100);
  // Each game: Fernel2's frames differ (it runs its title), Kyr4_1's show its room;
  // and the menu's next frame shows the game's page again.
  const char* pictures[] = {"Fernel2.gcs", "Fernel2.gcs", "Kyr4_1.gcs", "Kyr4_1.gcs"};
  for (size_t i = 0; i < shown.size(); i++) {
    SCOPED_TRACE(want[i]);
    std::string run = sb.scratch() + "/run" + std::to_string(i + 1);
    std::vector<std::string> frames = pngs(run, "frame");
    EXPECT_GT(frames.size(), 30u);
    if (i < 2) {
      EXPECT_GT(distinct(frames), 2u);
    } else {
      // The room standing still: the last frame shows it in many colours.
      plat::PngImage last = frame(frames.back());
      std::set<uint32_t> colours;
      for (int y = 0; y < last.height; y += 2)
        for (int x = 0; x < last.width; x += 2) colours.insert(pixel(last, x, y));
      EXPECT_GT(colours.size(), 40u);
    }
    ASSERT_LT(shown[i], menu.size());
    plat::PngImage back = frame(menu[shown[i]]);
    EXPECT_TRUE(near(pixel(back, 18, 130), pictures[i]));
    EXPECT_TRUE(near(pixel(back, 60, 320), "wall.gcs"));
  }
  // Kyr4_1 passed its launcher.
  std::string kyr;
  plat::readHostFile(sb.scratch() + "/run3.err", kyr);
  EXPECT_NE(kyr.find("dialog 111 ended with 1\n"), std::string::npos) << kyr;
  // The movie in the video window, changing as it plays.
  std::set<uint32_t> greys;
  for (size_t i = shown.back(); i < menu.size(); i++) {
    uint32_t p = pixel(frame(menu[i]), 300, 180);
    if (p && p == (p & 0xFF) * 0x010101u) greys.insert(p);
  }
  EXPECT_GT(greys.size(), 20u);
  // The run ends on the movie page, the movie chosen and played to its end.
  for (const char* line : {"list 4 shown running\n", "list 8 hidden paused\n", "player 4\n"})
    EXPECT_NE(r.state.find(line), std::string::npos) << line << r.state;
  // The uninstaller the first install copied from the disc and registered takes
  // everything away again.
  EXPECT_EQ(run("gpuninst", "--headless --answer ok --launches record"), 0);
  EXPECT_EQ(run("gpbat", "--headless 'C:\\TalveroGramportUninstall.bat'"), 0);
  EXPECT_EQ(disks(), fresh);
}

// The install progress window's background, as the menu reads it: its title leaves
// the place of the finished message (160 x 48 at 60, 5) to it, and stands above the bar.
TEST(SampleDisc, TheProgressBackgroundLeavesTheFinishedMessageItsPlace) {
  plat::Sandbox sb;
  std::string disc = sb.scratch() + "/disc", err, png = sb.scratch() + "/instbg.png";
  MenuDiscOptions sample;
  sample.sample = true;
  ASSERT_TRUE(MENUwriteDisc(disc, &err, sample)) << err;
  std::string cmd = "'" + plat::programsDir() + "/disctool' img topng '" + disc + "/gpmenu/instbg.gcs' '" + png +
                    "' --menu >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  plat::PngImage img = frame(png);
  ASSERT_EQ(img.width, 320);
  uint32_t ground = pixel(img, 0, 0);
  int message = 0, title = 0;
  for (int y = 0; y < 188; y++)
    for (int x = 0; x < 320; x++) {
      bool ink = pixel(img, x, y) != ground;
      if (x >= 60 && x < 220 && y >= 5 && y < 53) message += ink;
      else title += ink;
    }
  EXPECT_EQ(message, 0);
  EXPECT_GT(title, 100);
}

// On the sample disc's detail page the mouse resting on each right-hand button brings up
// its hint, which leaves the button itself in sight: the button's inside (its hover
// outline aside) looks the same before and after the hint comes.
TEST(SampleDisc, TheDetailPagesHintsLeaveTheirButtonsInSight) {
  plat::Sandbox host;
  std::string disc = host.scratch() + "/disc", err;
  ASSERT_EQ(SDwriteDisc(disc, &err), 1) << err;
  plat::Sandbox sb;
  int count = 0, bw = 0, bh = 0;
  const MnuPlace* places = MNUbuttonPlaces(MNU_LIST_DETAIL, &count, &bw, &bh);
  ASSERT_NE(places, nullptr);
  // Past the title, Fernel2's page, then the mouse resting on Play, Install and Save
  // folder in turn (a hint comes after 700 ms).
  const int shown[] = {0, 1, 3};
  std::string track = "2 " + clientAt(5, 5) + " +LMB\n4 -LMB\n40 " + clientAt(144, 368) + " +LMB\n42 -LMB\n";
  for (int i = 0; i < 3; i++) {
    const MnuPlace& p = places[shown[i]];
    track += std::to_string(60 + 60 * i) + " " + clientAt(p.x + bw / 2, p.y + bh / 2) + "\n";
  }
  std::string out = sb.scratch() + "/frames";
  MenuRun r = runGpmenu(sb, disc, track, "--frames 250 --frames-out '" + out + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  std::vector<plat::PngImage> png;
  for (const auto& f : pngs(out, "window")) png.push_back(frame(f));
  ASSERT_GT(png.size(), 20u);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const MnuPlace& p = places[shown[i]];
    auto inside = [&](const plat::PngImage& img) {
      std::vector<uint32_t> v;
      for (int y = p.y + 4; y < p.y + bh - 4; y++)
        for (int x = p.x + 4; x < p.x + bw - 4; x++) v.push_back(pixel(img, x, y));
      return v;
    };
    // The first picture with the hint's balloon up, and the one before it, with the
    // mouse already on the button.
    size_t up = 1;
    while (up < png.size() && !near(pixel(png[up], p.hintX + 3, p.hintY + 3), "hp_sys2.gcs")) up++;
    ASSERT_LT(up, png.size());
    EXPECT_EQ(inside(png[up - 1]), inside(png[up]));
  }
}
