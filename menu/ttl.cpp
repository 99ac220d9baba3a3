/*
 * Holds the menu's title and movie tables in writable memory and looks up in the registry where
 * each title is installed and where it saves. TTLinitTables must run first to copy in the constant
 * rows; TTLreadInstallState then fills the path fields and counts the paths found. Callers receive
 * pointers to the tables themselves, so whatever they write there is what the next read works on.
 */
#include "menu/ttl.h"

#include <cstring>

#include "services/reg.h"

const char* const kTtlHtmlTop = "html\\index.htm";
const char* const kTtlIntro = "intro\\index.htm";

namespace {

TitleRecord gTitles[kTtlTitles];
MovieRecord gMovies[kTtlMovies];
int gInstalled = 0;
int gSaves = 0;

// The rows: where the disc's own names are not fixed, neutral names stand in.
const TitleRecord kRows[] = {
    {"Kyr4_1", "Kyr4_1", "Kyr4_1", "Kyr4_1", "Savedata", "Kyr4_1.exe", {48, 176, 192, 128}, 7, "Kyr4_1.gcs", 16, 128, {}, {}},
    {"連載RPG Fernel Quorra", "FernelQuorra2nd", "Fernel2", "Fernel2", "Savedata", "Fernel2.exe", {48, 304, 192, 128}, 7,
     "Fernel2.gcs", 16, 128, {}, {}},
    {"Title3", "Title3", "Title3", "Title3", "Savedata", "Title3.exe", {256, 304, 112, 64}, 7, "Title3.gcs", 16, 128, {}, {}},
    {"Title4", "Title4", "Title4", "Title4", "Savedata", "Title4.exe", {256, 368, 112, 64}, 7, "Title4.gcs", 16, 128, {}, {}},
    {"JavaGame (Java)", "JavaGame", "JavaGame", "JavaGame", nullptr, "index.htm", {384, 224, 96, 48}, 11, "JavaGame.gcs", 16,
     128, {}, {}},
    {"HtmlCorner", "HtmlCorner", "HtmlCorner", "HtmlCorner", nullptr, "index.htm", {384, 168, 96, 48}, 9, "HtmlCorner.gcs",
     16, 128, {}, {}},
    {"HTMLゲームの遊び方", nullptr, nullptr, nullptr, nullptr, nullptr, {384, 384, 96, 48}, 9, nullptr, 0, 0, {}, {}},
};

const MovieRecord kMovieRows[] = {
    {"Movie1", "movie", "movie1.avi", {18, 18, 137, 66}, "movie1.gcs", 176, 81},
    {"Movie2", "movie", "movie2.avi", {18, 90, 137, 66}, "movie2.gcs", 176, 81},
    {"Movie3", "movie", "movie3.avi", {18, 162, 137, 66}, "movie3.gcs", 176, 81},
};

// A value that cannot be read, or does not fit, leaves the field empty.
int readInto(int (*get)(const char*, char*, uint32_t*), const char* titleId, char* out) {
  out[0] = 0;
  // The capacity handed to the getter, equal to the size of instPath and savePath.
  uint32_t size = 256;
  if (!titleId || get(titleId, out, &size) != 1) {
    // Clears the whole field, as a failed read may have left part of a value in it.
    std::memset(out, 0, 256);
    return 0;
  }
  return 1;
}

}  // namespace

void TTLinitTables() {
  // The rows fill only part of each table; the zeroed rest supplies the null title that ends it.
  std::memset(gTitles, 0, sizeof gTitles);
  std::memset(gMovies, 0, sizeof gMovies);
  std::memcpy(gTitles, kRows, sizeof kRows);
  std::memcpy(gMovies, kMovieRows, sizeof kMovieRows);
  gInstalled = gSaves = 0;
}

void TTLreadInstallState() {
  // Counting starts afresh, so a repeated read does not add up, but it also replaces counts given
  // to TTLsetCounts.
  gInstalled = gSaves = 0;
  for (TitleRecord* t = gTitles; t < gTitles + kTtlTitles && t->title; t++) {
    t->instPath[0] = 0;
    // Flags 7 read both paths, 11 the install path only and 9 neither. A path that is not read is
    // still emptied, so none lingers from an earlier read.
    if (t->titleFlags & (TITLE_INSTALL | TITLE_DOSONLY)) gInstalled += readInto(REGgetInstPath, t->titleId, t->instPath);
    t->savePath[0] = 0;
    if (t->titleFlags & (TITLE_SAVEDATA | TITLE_NEEDSAVE)) gSaves += readInto(REGgetSavePath, t->titleId, t->savePath);
  }
}

TitleRecord* TTLtitles() { return gTitles; }
MovieRecord* TTLmovies() { return gMovies; }
int TTLinstalledCount() { return gInstalled; }
int TTLsaveCount() { return gSaves; }
void TTLsetCounts(int installed, int saves) {
  gInstalled = installed;
  gSaves = saves;
}
