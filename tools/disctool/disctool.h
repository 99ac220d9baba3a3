#pragma once
// The subcommands of disctool. Each takes the words after its name, prints its
// result on standard output and returns the exit code (0 success, 1 failure with a
// one-line message on standard error).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
namespace plat {
struct PngImage;
}
struct IndexedImage;
namespace kyr::rdr {
struct DrawCall;
}

using DtArgs = std::vector<std::string>;

int dtReg(const DtArgs& args);
int dtGcs(const DtArgs& args);
int dtWlk(const DtArgs& args);
int dtMlk(const DtArgs& args);
int dtCnx(const DtArgs& args);
int dtSave(const DtArgs& args);
int dtFld(const DtArgs& args);
int dtImg(const DtArgs& args);
int dtCel(const DtArgs& args);
int dtGsq(const DtArgs& args);
int dtText(const DtArgs& args);
// disctool img with --menu (taken out of args): the menu's own image reader and writer.
int dtImgMenu(const DtArgs& args);
int dtSq(const DtArgs& args);
int dtTex(const DtArgs& args);
int dtKtext(const DtArgs& args);
int dtRdr(const DtArgs& args);
int dtBlend(const DtArgs& args);
int dtFrn2(const DtArgs& args);
int dtMap(const DtArgs& args);
int dtSav(const DtArgs& args);
int dtItem(const DtArgs& args);
int dtMenu(const DtArgs& args);
int dtFs(const DtArgs& args);
int dtLnk(const DtArgs& args);
int dtField(const DtArgs& args);
int dtFieldEffect(const DtArgs& args);
int dtFieldHit(const DtArgs& args);
int dtFieldReward(const DtArgs& args);
int dtTac(const DtArgs& args);
int dtWnd(const DtArgs& args);
int dtCxf(const DtArgs& args);
int dtAnm(const DtArgs& args);
int dtBtl(const DtArgs& args);
int dtKmap(const DtArgs& args);
int dtKyr(const DtArgs& args);
int dtAvi(const DtArgs& args);
int dtPanel(const DtArgs& args);
int dtEnemy(const DtArgs& args);
int dtDisc(const DtArgs& args);

// Shared by the subcommands.
int dtFail(const std::string& message);
bool dtReadFile(const std::string& path, std::vector<uint8_t>& out);
// Writes through a temporary file and a rename.
bool dtWriteFile(const std::string& path, const std::vector<uint8_t>& data);
bool dtWantsHelp(const DtArgs& args);
// An image file as disctool img reads it (BMP, GMP-200, CNX-packed, .gcs by its name),
// as a packed DIB; false with the reason when it is none of them or does not fit.
struct DtImage {
  std::string format;
  std::unique_ptr<uint8_t, decltype(&std::free)> dib{nullptr, &std::free};
  const uint8_t* bits = nullptr;
  plat::BitmapInfoHeader h{};
  int colors = 0;  // entries of the colour table that count
};
bool dtDecodeImage(const std::string& path, DtImage& out, std::string& why);
// A PNG as palette indexes: a palette PNG as it is, else its own colours in order of
// first appearance; false (why: the rest of a sentence after the file name) beyond 256.
bool dtIndexedFromPng(const plat::PngImage& png, IndexedImage& img, std::string& why);
// Makes a host file reachable by Windows path: its folder becomes a spare drive letter
// for the run. The file's Windows path, or empty when it does not exist.
std::string dtMountHostFile(const std::string& hostPath);
// "--frames N" (a count) from args[from] on, the only option the script runs take.
bool dtFramesOption(const DtArgs& args, size_t from, long* frames, std::string* error);
// The script runs' result: every non-zero variable as "var[N] = V", then every flag
// set (as the running build's GSQtestFlag reads them) as "flag[N]".
// One draw call of the 3D pass as disctool rdr frame --log prints it.
void dtPrintDrawCall(const kyr::rdr::DrawCall& call);
void dtPrintScriptState(const int32_t* vars, int varCount, int flagCount);
// The 2D game's builds and actors, its script groups with the field commands, cleared
// variables and the 640x480 screen, as the field runs start; false after the message
// when the screen cannot start.
bool dtStartFieldScreen();

// disctool gsq run with the words of its command line (args[0] "run"). With untilQuit
// the frames end once a script asks to quit (not quitting within the frame count is a
// failure); a battle hook sees every battle command (group 0x1D) before it runs.
struct ActTask;
int dtGsqRun(const DtArgs& args, bool untilQuit, void (*battleHook)(ActTask*));
// The battle fixtures: disctool btl fixture and btl run, and tac fn scale and exp.
int dtBtlFixture(const DtArgs& args);
int dtBtlRun(const DtArgs& args);
int dtTacBattleFn(const DtArgs& args);
