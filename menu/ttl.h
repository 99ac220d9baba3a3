#pragma once
// The disc's contents as the menu knows them: the title table (games and pages that
// it can play, install, uninstall and give a save folder) with each title's install
// state from the registry, and the movie table.
#include <cstdint>

enum : uint32_t {
  TITLE_CDRUN = 0x1,
  TITLE_INSTALL = 0x2,
  TITLE_SAVEDATA = 0x4,
  TITLE_HTML = 0x8,
  TITLE_JAVA = 0x20,
  TITLE_NEEDSAVE = 0x40,
  TITLE_INSTRUN = 0x80,
  TITLE_DOSONLY = 0x100,
};

struct TtlRect {
  int32_t x, y, width, height;
};

struct TitleRecord {
  const char* title;  // null ends the table
  const char* titleId;
  const char* installFolder;
  const char* cdFolder;
  const char* saveFolder;
  const char* program;
  TtlRect buttonRect;
  uint32_t titleFlags;
  const char* iconImage;
  int32_t iconX, iconY;
  char instPath[256];
  char savePath[256];
};

struct MovieRecord {
  const char* title;  // null ends the table
  const char* folder;
  const char* file;
  TtlRect buttonRect;
  const char* stillImage;
  int32_t stillX, stillY;
};

constexpr int kTtlTitles = 16;
constexpr int kTtlMovies = 4;

// The two fixed pages under the CD root.
extern const char* const kTtlHtmlTop;  // "html\index.htm"
extern const char* const kTtlIntro;    // "intro\index.htm"

void TTLinitTables();
void TTLreadInstallState();

// The tables as they stand (a test may write its own rows over them).
TitleRecord* TTLtitles();
MovieRecord* TTLmovies();
int TTLinstalledCount();
int TTLsaveCount();
// The installer and the uninstaller keep the counters up to date as they go.
void TTLsetCounts(int installed, int saves);
