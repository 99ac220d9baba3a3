#pragma once
// A small disc for the installer and the uninstaller: the menu folder "gpmenu" with
// "gpuninst.exe" and the progress window's four images ("instbg.gcs", "instfont.gcs",
// "mater.gcs", "instcha.gcs"), and the folders of the first two titles ("Kyr4_1" with
// a subfolder and a read-only file, "Fernel2" with the save folder "Savedata" the
// installer copies into a new save folder). Made for tests and for trying the programs.
#include <string>

#include "platform/testing.h"

// The progress images' colours: background, font, bar, figure (index 1 of each).
constexpr unsigned kInsDiscBackground = 0x204080, kInsDiscBar = 0xF0C000, kInsDiscFigure = 0x30C030;

// Writes the disc below the host folder dir; false with a message on failure.
bool INSDwriteDisc(const std::string& dir, std::string* error = nullptr);

// The menu's state an installer test starts from: the disc (mounted as D:) holding the
// menu folder, which is current, the drive table and the title table read.
bool INSDprepareMenu();

// A title's "InstPath" or "SavePath" in the registry ("-" when none is recorded).
std::string INSDrecorded(const char* titleId, const char* name);

// The disc in a scratch folder of its own, for a test's Sandbox made after it to mount.
struct InsDiscDir {
  plat::Sandbox host;
  std::string path = host.scratch() + "/disc";
  bool written = INSDwriteDisc(path);
};
