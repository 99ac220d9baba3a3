/*
 * Plays AVI movies into windows, with the program's clock as the timekeeper. movieRender reads the
 * headers and, when decoding, opens the decoder and loads the sound; until it has succeeded, run,
 * pause, stop and seek return false. After that showFrames, installed as a frame hook, works out
 * each visible movie's position and copies the due frame to its owner when the frame has changed.
 * Without a decoder the frames are flat greys that encode their number. gMovies owns the movies,
 * and gCalls records the calls made on them.
 */
#include "platform/movie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/lebytes.h"
#include "platform/moviedecode.h"

namespace plat {

// The position of a running movie is not stored: it is base plus the clock time since the reading
// in since. Code that leaves the Running state must first fold that time into base. Destroying the
// movie also frees its decoder and its voice.
struct Movie {
  ~Movie() {
    decoderClose(decoder);
    if (voice) voiceDestroy(voice);
  }
  int number = 0;
  bool rendered = false;
  AviHeader header;
  MovieDecoder* decoder = nullptr;  // the real pictures, when decoding
  VoiceId voice = 0;                // and the sound track, 16-bit stereo at the mix rate
  double duration = 0;
  MovieState state = MovieState::Stopped;
  // False only after a pause made while gStuck is on; movieWaitState reports it.
  bool settled = true;
  double base = 0;       // the position when the clock last started counting
  uint32_t since = 0;    // the clock's reading then
  MovieWindow window;
  // -1 matches no frame, so the next showFrames draws whatever is due.
  int64_t shownFrame = -1;  // the frame last put into the owner's image
  std::string path;         // the file rendered (Windows path), told of when damaged
  bool toldDamaged = false;  // its decoder's damage reported (once, not every frame)
};

namespace {

std::vector<std::unique_ptr<Movie>> gMovies;
std::vector<std::string> gCalls;
int gNumber = 0;
bool gStuck = false;
bool gNoMovies = false;

// The real backend decodes; headless only when asked to, for tests of decoded pixels.
bool decoding() {
  const char* e = std::getenv("GP25_MOVIE");
  return !backendOps().scripted || (e && std::string(e) == "decode");
}

// An entry is the call, the movie's number and any details, such as "rect 1 0,0,640,480".
void log(const Movie* m, const std::string& what, const std::string& rest = "") {
  gCalls.push_back(what + " " + std::to_string(m->number) + (rest.empty() ? "" : " " + rest));
}

// Does no bounds check: the caller makes sure that four bytes exist at the offset.
uint32_t le32(const std::string& b, size_t at) { return LEget32(reinterpret_cast<const uint8_t*>(b.data()) + at); }

// Keeps the desktop's saver off while any movie runs.
void holdSaver() {
  bool running = false;
  for (const auto& m : gMovies) running = running || m->state == MovieState::Running;
  backendOps().holdScreenSaver(running);
}

// The frame due now and its pixels at the window's size; false when there is none.
bool frameOf(Movie& m, int64_t* number, std::vector<uint32_t>& pixels) {
  const MovieWindow& w = m.window;
  if (m.decoder) return decoderFrameAt(m.decoder, moviePosition(&m), w.width, w.height, pixels, number);
  if (!m.header.microsPerFrame || !m.header.frames) return false;
  // At 40000 microseconds a frame, position 1.0 s is frame 25. The position can equal the
  // duration, which would be one past the end, hence the limit to the last frame.
  int64_t f = int64_t(std::floor(moviePosition(&m) * 1e6 / m.header.microsPerFrame));
  if (f >= int64_t(m.header.frames)) f = m.header.frames - 1;
  *number = f < 0 ? 0 : f;
  // Only the low byte shows: frame 300 becomes grey 44, the same as frame 44.
  uint8_t grey = uint8_t(*number & 0xFF);
  pixels.assign(size_t(w.width) * w.height, uint32_t(grey) << 16 | uint32_t(grey) << 8 | grey);
  return true;
}

// Each visible movie's current frame into its owner's image.
void showFrames() {
  for (const auto& p : gMovies) {
    Movie& m = *p;
    const MovieWindow& w = m.window;
    if (!m.rendered || !w.visible || w.owner == Hwnd::None || w.width <= 0 || w.height <= 0) continue;
    std::vector<uint32_t> pixels;
    int64_t f = 0;
    bool shown = frameOf(m, &f, pixels);
    // Asked after the decoding, and before the early exit below, so that damage is reported even
    // when no picture came out.
    if (m.decoder && !m.toldDamaged && decoderDamaged(m.decoder)) {
      reportBadFile(m.path, FileFault::NotItsKind);
      m.toldDamaged = true;
    }
    if (!shown || f == m.shownFrame) continue;
    m.shownFrame = f;
    putWindowPixels(w.owner, w.x, w.y, w.width, w.height, pixels.data());
  }
}

void repaint(Movie* m) { m->shownFrame = -1; }

// The sound follows the picture's position.
void soundTo(Movie* m, bool playing) {
  if (!m->voice) return;
  voiceStop(m->voice);
  // Cut to a whole sample frame before multiplying by its 4 bytes, so that the channels stay in
  // step: 1000.7 sample frames gives byte 4000.
  voiceSetPosition(m->voice, uint32_t(moviePosition(m) * kMixRate) * 4);
  if (playing && moviePosition(m) < m->duration) voicePlay(m->voice, false);
}

void loadSound(Movie* m, const std::string& hostPath) {
  std::vector<int16_t> pcm;
  // The voice's length is a 32-bit byte count. Any failure here leaves voice at 0 and the movie
  // plays silently; the audio is started only once there is sound to play.
  if (!decoderSound(hostPath, kMixRate, pcm) || pcm.size() * 2 > 0xFFFFFFFFu || !audioStart()) return;
  PcmFormat fmt;
  fmt.channels = 2, fmt.bits = 16, fmt.rate = kMixRate;
  m->voice = voiceCreate(fmt, uint32_t(pcm.size() * 2));
  if (m->voice) voiceWrite(m->voice, 0, pcm.data(), uint32_t(pcm.size() * 2));
}

// Whether the file holds all that its RIFF header and its top-level chunks (the
// headers' list, the frames' list, the index) say they hold.
bool chunksFit(File* f, const std::string& head) {
  uint64_t size = fileSize(f);
  // The RIFF size leaves out its own 8-byte header: a whole file of 1000 bytes says 992.
  if (uint64_t(le32(head, 4)) + 8 > size) return false;
  for (uint64_t at = 12; at + 8 <= size;) {
    std::string chunk(8, '\0');
    size_t got = 0;
    if (!fileSeek(f, at) || !fileRead(f, chunk.data(), 8, &got) || got != 8) return false;
    uint64_t length = le32(chunk, 4);
    if (at + 8 + length > size) return false;
    // Chunks start on even offsets: one of 5 bytes takes 8 + 5 + 1 = 14. The pad byte itself may
    // be missing at the end of the file.
    at += 8 + length + (length & 1);
  }
  return true;
}

}  // namespace

// Needs only the start of the file, and writes to out only when it returns true.
bool readAviHeader(const std::string& b, AviHeader& out) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "AVI ") != 0) return false;
  // The main header is the first chunk of the header list, the file's first list.
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = le32(b, at + 4);
    if (b.compare(at, 4, "LIST") == 0 && at + 12 <= b.size() && b.compare(at + 8, 4, "hdrl") == 0) {
      size_t h = at + 12;
      // The fields read below end 40 bytes into the chunk's body, after its 8-byte header, so both
      // the buffer and the chunk's stated size must reach that far.
      if (h + 8 + 40 > b.size() || b.compare(h, 4, "avih") != 0 || le32(b, h + 4) < 40) return false;
      out.microsPerFrame = le32(b, h + 8);
      out.frames = le32(b, h + 8 + 16);
      out.streams = le32(b, h + 8 + 24);
      out.width = le32(b, h + 8 + 32);
      out.height = le32(b, h + 8 + 36);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

Movie* movieCreate() {
  if (options().noMovies || gNoMovies) return nullptr;
  addFrameHook(showFrames);
  gMovies.push_back(std::make_unique<Movie>());
  // The vector holds pointers, so this address stays good when gMovies grows or loses another
  // movie.
  Movie* m = gMovies.back().get();
  m->number = ++gNumber;
  log(m, "create");
  return m;
}

void movieRelease(Movie* m) {
  if (!m) return;
  log(m, "release");
  for (size_t i = 0; i < gMovies.size(); i++)
    if (gMovies[i].get() == m) gMovies.erase(gMovies.begin() + long(i));
  // Comes after the erase, so that a movie released while running no longer keeps the saver off.
  holdSaver();
}

bool movieRender(Movie* m, const std::string& winPath) {
  log(m, "render", winPath);
  File* f = fileOpen(winPath);
  if (!f) return false;
  // The headers come first; what follows is frames.
  std::string bytes(4096, '\0');
  size_t got = 0;
  bool read = fileRead(f, bytes.data(), bytes.size(), &got);
  // Trimmed to what was read, so that a short file's zero padding is not taken for its content.
  bytes.resize(read ? got : 0);
  AviHeader h;
  bool avi = readAviHeader(bytes, h);
  // A file that is no AVI is not checked further: it is refused below and not reported as cut
  // short.
  bool whole = !avi || chunksFit(f, bytes);
  fileClose(f);
  if (!avi) return false;
  // What there is plays, and the person is told.
  if (!whole) reportBadFile(winPath, FileFault::CutShort);
  m->path = winPath;
  decoderClose(m->decoder);
  m->decoder = nullptr;
  m->toldDamaged = false;
  if (m->voice) voiceDestroy(m->voice);
  m->voice = 0;
  m->duration = h.seconds();
  if (decoding()) {
    std::string host = resolvePath(winPath);
    m->decoder = decoderOpen(host);
    if (!m->decoder) return false;
    // The decoder's own duration replaces the one worked out from the header.
    m->duration = decoderDuration(m->decoder);
    loadSound(m, host);
  }
  m->header = h;
  m->rendered = true;
  m->state = MovieState::Stopped;
  m->base = 0;
  repaint(m);
  return true;
}

bool movieHasVideo(const Movie* m) {
  return m && m->rendered && (m->decoder || (m->header.width && m->header.height));
}

void movieSetOwner(Movie* m, Hwnd owner) {
  log(m, "owner", std::to_string(uint32_t(owner)));
  m->window.owner = owner;
  repaint(m);
}

void movieSetRect(Movie* m, int x, int y, int width, int height) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", x, y, width, height);
  log(m, "rect", text);
  m->window.x = x, m->window.y = y, m->window.width = width, m->window.height = height;
  repaint(m);
}

void movieSetVisible(Movie* m, bool on) {
  log(m, "visible", on ? "1" : "0");
  m->window.visible = on;
  repaint(m);
}

bool movieRun(Movie* m) {
  log(m, "run");
  if (!m->rendered) return false;
  // Running an already running movie must not restart the clock, or the time since the last start
  // would be lost from the position.
  if (m->state != MovieState::Running) {
    m->since = clockMs();
    m->state = MovieState::Running;
    soundTo(m, true);
  }
  m->settled = true;
  holdSaver();
  return true;
}

bool moviePause(Movie* m) {
  log(m, "pause");
  if (!m->rendered) return false;
  // Must come before the state changes, because moviePosition adds the clock time only while
  // Running: base 2.0 with 1500 ms gone is kept as 3.5.
  m->base = moviePosition(m);
  m->state = MovieState::Paused;
  m->settled = !gStuck;
  soundTo(m, false);
  holdSaver();
  return true;
}

bool movieStop(Movie* m) {
  log(m, "stop");
  if (!m->rendered) return false;
  // Stopping does not rewind: the next run goes on from here unless the owner seeks.
  m->base = moviePosition(m);
  m->state = MovieState::Stopped;
  m->settled = true;
  soundTo(m, false);
  holdSaver();
  return true;
}

bool movieWaitState(Movie* m, uint32_t waitMs, MovieState* state) {
  if (state) *state = m->state;
  if (m->settled) return true;
  // One sleep of the full wait, then a second look at settled; the state handed out is the one
  // from before the sleep.
  sleepMs(waitMs);
  return m->settled;
}

double movieDuration(const Movie* m) { return m->rendered ? m->duration : 0; }

double moviePosition(const Movie* m) {
  if (!m->rendered) return 0;
  double p = m->base;
  // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (m->state == MovieState::Running) p += double(uint32_t(clockMs() - m->since)) / 1000.0;
  double d = movieDuration(m);
  // Held at the end: a movie that has played out stays Running at its duration until it is paused
  // or stopped.
  return p > d ? d : p;
}

bool movieSeek(Movie* m, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  log(m, "seek", text);
  if (!m->rendered) return false;
  double d = movieDuration(m);
  // In a 60 second movie, -3 goes to 0 and 90 goes to 60.
  m->base = seconds < 0 ? 0 : seconds > d ? d : seconds;
  // The clock counts afresh from the new base, or a running movie would add the time played before
  // the seek.
  m->since = clockMs();
  soundTo(m, m->state == MovieState::Running);
  return true;
}

MovieWindow movieWindow(const Movie* m) { return m ? m->window : MovieWindow{}; }

const std::vector<std::string>& movieCallLog() { return gCalls; }
void setMoviePauseStuck(bool on) { gStuck = on; }
void setMoviesRefused(bool on) { gNoMovies = on; }
// Destroys every movie, so pointers from movieCreate are dead afterwards, and numbering starts
// again at 1.
void clearMovies() {
  gMovies.clear();
  gCalls.clear();
  gNumber = 0;
  gStuck = false;
  gNoMovies = false;
}

}  // namespace plat
