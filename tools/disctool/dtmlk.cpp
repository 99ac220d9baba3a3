/*
 * Lists, builds and plays music libraries of Standard MIDI Files. List and build work on whole
 * files in memory through the library reader and writer. Play instead goes through the game's MIDI
 * service, which takes a drive path, so the file's folder is mounted as a disc first; it then
 * polls until the song ends, a key comes or the event pump stops.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "services/sound.h"
#include "tools/disctool/disctool.h"
#include "tools/writers/mlkwriter.h"

namespace {

int list(const std::string& path) {
  std::vector<uint8_t> file;
  if (!dtReadFile(path, file)) return dtFail("cannot read " + path);
  std::vector<MlkEntryInfo> songs;
  std::string err;
  if (!MLKread(file, songs, &err)) return dtFail(path + ": " + err);
  std::printf("index loop size     tracks division\n");
  for (size_t i = 0; i < songs.size(); i++) {
    const MlkEntryInfo& s = songs[i];
    // An entry that is no MIDI file still gets its row, so the printed indexes stay the numbers
    // that play takes.
    if (s.smf)
      std::printf("%5zu %4s %8u %6u %8u\n", i, (s.flags & 1) ? "yes" : "no", s.size, s.tracks, s.division);
    else
      std::printf("%5zu %4s %8u (not a Standard MIDI File inside the library)\n", i, (s.flags & 1) ? "yes" : "no",
                  s.size);
  }
  return 0;
}

int build(const DtArgs& args) {
  std::vector<MlkSong> songs;
  // Holds the flag for the next song only: in "a.mid --loop b.mid" a gets 0 and b gets 1.
  uint8_t pending = 0;
  for (size_t i = 2; i < args.size(); i++) {
    if (args[i] == "--loop") {
      pending = 1;
      continue;
    }
    MlkSong s;
    if (!dtReadFile(args[i], s.data)) return dtFail("cannot read " + args[i]);
    // A MIDI header chunk is 14 bytes: the MThd tag, a 4-byte length and 6 bytes of data. The size
    // test comes first so that the tag bytes exist.
    if (s.data.size() < 14 || s.data[0] != 'M' || s.data[1] != 'T' || s.data[2] != 'h' || s.data[3] != 'd')
      return dtFail(args[i] + " is not a Standard MIDI File");
    s.flags = pending;
    pending = 0;
    songs.push_back(std::move(s));
  }
  if (songs.empty() || songs.size() > 255) return dtFail("a music library holds 1 to 255 songs");
  if (!dtWriteFile(args[1], MLKbuild(songs))) return dtFail("cannot write " + args[1]);
  return 0;
}

// The terminal hands over single keys while a song plays.
struct RawTerminal {
  termios saved{};
  // True only if the mode was really changed, so the destructor restores nothing it did not set.
  bool active = false;
  RawTerminal() {
    if (!isatty(0) || tcgetattr(0, &saved) != 0) return;
    termios raw = saved;
    // Without ICANON a key arrives before Enter, and without ECHO it is not shown. The two zeros
    // below let a read return at once even if no byte is there.
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active = tcsetattr(0, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active) tcsetattr(0, TCSANOW, &saved);
  }
  // Without a terminal the song plays to its end.
  bool keyPressed() {
    if (!active) return false;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    // Reading takes the key out of the input, so it does not turn up at the shell prompt later.
    return read(0, &c, 1) > 0;
  }
};

int play(const std::string& path, const std::string& number) {
  char* end = nullptr;
  unsigned long n = std::strtoul(number.c_str(), &end, 10);
  // 255 songs at most make 254 the highest index.
  if (number.empty() || *end || n > 254) return dtFail("song number must be 0-254");
  std::string host = path;
  // "music/a.mlk" becomes folder "music" and name "a.mlk"; with drive D the service is given
  // D:\a.mlk. A bare name uses the current folder.
  size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? "." : host.substr(0, slash);
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  char letter = plat::mountDisc(dir);
  if (!letter) return dtFail("no free drive letter for " + dir);
  std::string winPath = std::string(1, letter) + ":\\" + name;
  MidBuild b;
  b.program = MID_KYR4_1;
  MIDconfigure(b);
  if (!MIDinit()) return dtFail("no MIDI device (no sound device or no sound font; GP25_SOUNDFONT names one)");
  if (!MIDload(0, winPath.c_str(), uint32_t(n))) {
    MIDterm();
    return dtFail(path + ": song " + number + " cannot be read");
  }
  if (!MIDplay(0)) {
    MIDterm();
    return dtFail("the song could not be started");
  }
  std::printf("playing song %lu of %s; any key stops\n", n, path.c_str());
  std::fflush(stdout);
  // Made only once the song plays, so the error returns above leave the terminal as it was; its
  // destructor restores the mode on return.
  RawTerminal term;
  while (plat::pumpEvents() && MIDqueryState() == 0 && !term.keyPressed()) plat::sleepMs(20);
  MIDterm();
  return 0;
}

}  // namespace

int dtMlk(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "disctool mlk list FILE\n"
        "    the songs of a .mlk music library: index, loop flag, size, tracks, division\n"
        "disctool mlk build OUT [--loop] MID ...\n"
        "    a music library of Standard MIDI Files; --loop marks the song after it\n"
        "disctool mlk play FILE N\n"
        "    plays song N through the sound device until it ends or a key is pressed\n");
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") return list(args[1]);
  if (args.size() >= 3 && args[0] == "build") return build(args);
  if (args.size() == 3 && args[0] == "play") return play(args[1], args[2]);
  return dtFail("usage: disctool mlk list FILE | build OUT [--loop] MID... | play FILE N");
}
