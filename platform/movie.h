#pragma once
// Movies: a player renders a movie file (".avi") and shows it in a child rectangle
// of a window, where the owner's own drawing leaves room for it; it runs, pauses,
// stops and seeks by seconds. Its frames land in the owner's window image at each
// frame boundary.
//
// The real backend decodes the movie (platform/moviedecode.h) and scales its frames to
// the window, and keeps the desktop's screen saver off while one runs.
// Headless, the player is a stand-in that reads only the AVI's main header: the
// duration is microseconds per frame times the frame count, the position follows the
// virtual clock while running, and each frame fills the rectangle with the grey level
// of its number (so --frames-out shows the playback). A file without that header does
// not render. With GP25_MOVIE=decode headless decodes as the real backend does.
// --no-movies makes every creation fail.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

// What the AVI main header says.
struct AviHeader {
  uint32_t microsPerFrame = 0;
  uint32_t frames = 0;
  uint32_t streams = 0;
  uint32_t width = 0, height = 0;
  double seconds() const { return double(microsPerFrame) * frames / 1e6; }
};
// Reads the main header out of an AVI file's first bytes; false when it has none.
bool readAviHeader(const std::string& bytes, AviHeader& out);

struct Movie;
enum class MovieState { Stopped, Paused, Running };

// A new player with nothing rendered; null when none can be made.
Movie* movieCreate();
void movieRelease(Movie* m);
// Renders a file (Windows path); false when it is missing or no movie.
bool movieRender(Movie* m, const std::string& winPath);
// The video window: reachable once a movie with a picture is rendered.
bool movieHasVideo(const Movie* m);
void movieSetOwner(Movie* m, Hwnd owner);  // Hwnd::None detaches it
void movieSetRect(Movie* m, int x, int y, int width, int height);
void movieSetVisible(Movie* m, bool on);
bool movieRun(Movie* m);
bool moviePause(Movie* m);
bool movieStop(Movie* m);
// Waits up to waitMs for the last state change to complete; false when it has not.
bool movieWaitState(Movie* m, uint32_t waitMs, MovieState* state);
double movieDuration(const Movie* m);
double moviePosition(const Movie* m);
bool movieSeek(Movie* m, double seconds);

struct MovieWindow {
  Hwnd owner = Hwnd::None;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
};
MovieWindow movieWindow(const Movie* m);

// What was asked of the players, one line a call: "create N", "render N PATH", "run N",
// "pause N", "stop N", "seek N SECONDS", "owner N WINDOW", "rect N X,Y,W,H",
// "visible N 0|1", "release N" (N the player's number, from 1 in a run). A pause that
// never completes (a stuck player); no player made, as with --no-movies; and all of
// it, with the players, forgotten.
const std::vector<std::string>& movieCallLog();
void setMoviePauseStuck(bool on);
void setMoviesRefused(bool on);
void clearMovies();

}  // namespace plat
