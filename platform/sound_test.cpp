// The software mixer and the MIDI stream device on the headless backend.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/backend/sdl/sdl_audio.h"
#include "platform/backendops.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/midi.h"
#include "platform/testing.h"

using namespace plat;

namespace {

VoiceId constantVoice(int16_t value, uint32_t frames, uint32_t rate) {
  VoiceId v = voiceCreate(PcmFormat{1, 16, rate}, frames * 2);
  std::vector<int16_t> data(frames, value);
  voiceWrite(v, 0, data.data(), frames * 2);
  return v;
}

// Mean of one channel over the last n frames of the captured output.
double tailMean(int channel, size_t n) {
  const auto& out = headless::audioOutput();
  double sum = 0;
  size_t frames = out.size() / 2;
  for (size_t i = frames - n; i < frames; i++) sum += out[2 * i + channel];
  return sum / double(n);
}

}  // namespace

TEST(Mixer, VoicePlaysItsDataAtItsRateByTheVirtualClock) {
  Sandbox sb;
  // 8-bit mono, 11025 Hz, 1102 bytes: about 100 ms.
  VoiceId v = voiceCreate(PcmFormat{1, 8, 11025}, 1102);
  ASSERT_NE(v, 0u);
  ASSERT_TRUE(voicePlay(v, false));
  headless::advanceClock(50);
  EXPECT_TRUE(voiceIsPlaying(v));
  uint32_t pos = 0;
  ASSERT_TRUE(voiceGetPosition(v, &pos));
  EXPECT_NEAR(double(pos), 551.0, 2.0);
  headless::advanceClock(51);
  EXPECT_FALSE(voiceIsPlaying(v));

  // Twice the frequency ends in half the time; a looping voice plays on.
  VoiceId fast = voiceCreate(PcmFormat{2, 16, 22050}, 22050 * 4);  // one second of stereo
  ASSERT_TRUE(voiceSetFrequency(fast, 44100));
  VoiceId loop = voiceCreate(PcmFormat{1, 8, 22050}, 100);
  voicePlay(fast, false);
  voicePlay(loop, true);
  headless::advanceClock(490);
  EXPECT_TRUE(voiceIsPlaying(fast));
  headless::advanceClock(20);
  EXPECT_FALSE(voiceIsPlaying(fast));
  EXPECT_TRUE(voiceIsPlaying(loop));
  voiceStop(loop);
  EXPECT_FALSE(voiceIsPlaying(loop));
}

TEST(Mixer, VolumePanAndDeviceVolumeShapeTheOutput) {
  Sandbox sb;
  headless::captureAudio(true);
  struct Case {
    int32_t volume, pan;
    uint32_t device;
    double left, right;  // expected fraction of the sample
  } cases[] = {
      {0, 0, 0xFFFFFFFF, 1.0, 1.0},
      {-600, 0, 0xFFFFFFFF, 0.501, 0.501},
      {0, 10000, 0xFFFFFFFF, 0.0, 1.0},
      {0, -600, 0xFFFFFFFF, 1.0, 0.501},
      {0, 0, 0xFFFF8000, 0.5, 1.0},
      {-10000, 0, 0xFFFFFFFF, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    VoiceId v = constantVoice(16384, 44100, 44100);
    voiceSetVolume(v, c.volume);
    voiceSetPan(v, c.pan);
    voiceSetDeviceVolume(v, c.device);
    voicePlay(v, true);
    headless::advanceClock(20);
    EXPECT_NEAR(tailMean(0, 400), 16384 * c.left, 60) << c.volume << " " << c.pan;
    EXPECT_NEAR(tailMean(1, 400), 16384 * c.right, 60) << c.volume << " " << c.pan;
    voiceDestroy(v);
  }
}

TEST(Mixer, NoDeviceMeansNoVoices) {
  Sandbox sb;
  headless::setSoundDevices(false, false);
  EXPECT_FALSE(audioAvailable());
  EXPECT_EQ(voiceCreate(PcmFormat{1, 8, 11025}, 100), 0u);
  MidiStream* s = nullptr;
  EXPECT_EQ(midiStreamOpen(&s, MIDI_MAPPER, nullptr, 0), uint32_t(MMSYSERR_NODRIVER));
}

namespace {

struct Ev {
  uint32_t delta, id, event;
};

std::vector<uint8_t> events(std::initializer_list<Ev> list) {
  std::vector<uint8_t> b;
  for (const Ev& e : list) {
    uint32_t w[3] = {e.delta, e.id, e.event};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(w);
    b.insert(b.end(), p, p + 12);
  }
  return b;
}

std::atomic<int> gDone{0};
std::atomic<bool> gOtherThread{false};
std::thread::id gMain;

void countDone(MidiStream*, uint32_t msg, uintptr_t, MidiHdr*) {
  if (msg != MOM_DONE) return;
  gDone++;
  if (std::this_thread::get_id() != gMain) gOtherThread = true;
}

}  // namespace

TEST(MidiDevice, PlaysEventsByTheVirtualClockAndCallsBackFromItsThread) {
  Sandbox sb;
  gDone = 0;
  gOtherThread = false;
  gMain = std::this_thread::get_id();
  MidiStream* s = nullptr;
  ASSERT_EQ(midiStreamOpen(&s, MIDI_MAPPER, countDone, 0), 0u);
  ASSERT_EQ(midiStreamTimeDiv(s, 96), 0u);
  // Note on, off a quarter later at 120 bpm (500 ms), tempo doubled, a quarter (250 ms).
  auto a = events({{0, 0, 0x7F3C90}, {96, 0, 0x003C80}, {0, 0xFFFFFFFF, 0x01000000 | 250000}});
  auto b = events({{96, 0, 0x7F4090}});
  MidiHdr ha{a.data(), uint32_t(a.size()), uint32_t(a.size())};
  MidiHdr hb{b.data(), uint32_t(b.size()), uint32_t(b.size())};
  EXPECT_EQ(midiStreamOut(s, &ha), uint32_t(MIDIERR_UNPREPARED));
  midiOutPrepareHeader(s, &ha);
  midiOutPrepareHeader(s, &hb);
  ASSERT_EQ(midiStreamOut(s, &ha), 0u);
  ASSERT_EQ(midiStreamOut(s, &hb), 0u);
  headless::advanceClock(100);
  headless::midiSync();
  EXPECT_TRUE(headless::midiEvents().empty());  // paused until restarted
  midiStreamRestart(s);
  headless::midiSync();
  headless::advanceClock(499);
  headless::midiSync();
  ASSERT_EQ(headless::midiEvents().size(), 1u);
  headless::advanceClock(1);
  headless::midiSync();
  EXPECT_EQ(gDone.load(), 1);  // the first buffer is played out at 600 ms
  headless::advanceClock(250);
  headless::midiSync();
  const auto& ev = headless::midiEvents();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].timeMs, 100u);
  EXPECT_EQ(ev[1].timeMs, 600u);
  EXPECT_EQ(ev[2].event, 0x01000000u | 250000);
  EXPECT_EQ(ev[3].timeMs, 850u);
  EXPECT_EQ(ev[3].event, 0x7F4090u);
  EXPECT_EQ(gDone.load(), 2);
  EXPECT_TRUE(gOtherThread.load());
  EXPECT_TRUE(ha.flags & MHDR_DONE);
  EXPECT_EQ(midiStreamClose(s), 0u);
}

TEST(MidiDevice, PauseHoldsTimeAndResetHandsBuffersBack) {
  Sandbox sb;
  gDone = 0;
  MidiStream* s = nullptr;
  ASSERT_EQ(midiStreamOpen(&s, MIDI_MAPPER, countDone, 0), 0u);
  midiStreamTimeDiv(s, 96);
  auto a = events({{96, 0, 0x7F3C90}, {96, 0, 0x003C80}});
  MidiHdr h{a.data(), uint32_t(a.size()), uint32_t(a.size())};
  midiOutPrepareHeader(s, &h);
  midiStreamOut(s, &h);
  midiStreamRestart(s);
  headless::advanceClock(300);
  midiStreamPause(s);
  headless::advanceClock(1000);
  midiStreamRestart(s);
  headless::advanceClock(199);
  headless::midiSync();
  size_t before = headless::midiEvents().size();
  headless::advanceClock(1);
  headless::midiSync();
  ASSERT_EQ(headless::midiEvents().size(), before + 1);
  EXPECT_EQ(headless::midiEvents().back().timeMs, 1500u);  // 500 ms of play plus the pause
  EXPECT_EQ(midiStreamClose(s), uint32_t(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiOutUnprepareHeader(s, &h), uint32_t(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiOutReset(s), 0u);
  EXPECT_EQ(gDone.load(), 1);  // back before the reset returned
  EXPECT_EQ(midiOutUnprepareHeader(s, &h), 0u);
  midiOutSetVolume(s, 0x80004000);
  uint32_t vol = 0;
  midiOutGetVolume(s, &vol);
  EXPECT_EQ(vol, 0x80004000u);
  EXPECT_EQ(headless::midiVolume(), 0x80004000u);
  EXPECT_EQ(midiStreamClose(s), 0u);
}

TEST(MidiDevice, SmpteTimeDivisionCountsTicksPerFrame) {
  // The high byte is minus the frames per second (29: 29.97 drop frame), the low
  // byte the ticks per frame; tempo events do not change the time then.
  struct Case {
    uint32_t division;
    uint32_t atMs;  // of an event 1000 ticks after the start
  } cases[] = {
      {0xE728, 1000},  // 25 fps x 40
      {0xE850, 520},   // 24 fps x 80: 1000 / 1920 s
      {0xE364, 333},   // 29.97 fps x 100: 1000 x 1001 / 3000000 s
  };
  for (const auto& c : cases) {
    Sandbox sb;
    MidiStream* s = nullptr;
    ASSERT_EQ(midiStreamOpen(&s, MIDI_MAPPER, nullptr, 0), 0u);
    ASSERT_EQ(midiStreamTimeDiv(s, c.division), 0u) << std::hex << c.division;
    auto a = events({{0, 0xFFFFFFFF, 0x01000000 | 250000}, {1000, 0, 0x7F3C90}});
    MidiHdr h{a.data(), uint32_t(a.size()), uint32_t(a.size())};
    midiOutPrepareHeader(s, &h);
    midiStreamOut(s, &h);
    midiStreamRestart(s);
    headless::advanceClock(2000);
    headless::midiSync();
    auto ev = headless::midiEvents();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].timeMs, c.atMs) << std::hex << c.division;
    midiOutReset(s);
    midiStreamClose(s);
  }
  Sandbox sb;
  MidiStream* s = nullptr;
  ASSERT_EQ(midiStreamOpen(&s, MIDI_MAPPER, nullptr, 0), 0u);
  for (uint32_t bad : {0u, 0xE700u, 0xE628u, 0x10000u})  // no ticks, 26 fps, more than 16 bits
    EXPECT_EQ(midiStreamTimeDiv(s, bad), uint32_t(MMSYSERR_INVALPARAM)) << std::hex << bad;
  midiStreamClose(s);
}

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
TEST(RealSound, TheSoundFontIsTheChosenOneThenTheSystemsGeneralMidiFonts) {
  const char* kSystem[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2"};
  struct Case {
    const char* env;  // null: unset
    std::vector<std::string> want;
  } cases[] = {
      {nullptr, {kSystem[0], kSystem[1], kSystem[2]}},
      {"", {kSystem[0], kSystem[1], kSystem[2]}},
      {"/home/me/My.sf2", {"/home/me/My.sf2", kSystem[0], kSystem[1], kSystem[2]}},
  };
  for (const auto& c : cases) {
    if (c.env)
      setenv("GP25_SOUNDFONT", c.env, 1);
    else
      unsetenv("GP25_SOUNDFONT");
    EXPECT_EQ(sdl::soundFontCandidates(), c.want) << (c.env ? c.env : "unset");
  }
  unsetenv("GP25_SOUNDFONT");
}
#endif

namespace {

// A dense song: a note on or off every half millisecond, queued again as it ends.
std::vector<uint8_t> gDense;
MidiHdr gDenseHdr;

void requeue(MidiStream* s, uint32_t msg, uintptr_t, MidiHdr* h) {
  if (msg == MOM_DONE) midiStreamOut(s, h);
}

// In a child: the dense song on the MIDI device, playing (exit code 3 without a
// device, 4 when the song cannot be queued).
MidiStream* playDenseSong() {
  MidiStream* s = nullptr;
  if (midiStreamOpen(&s, MIDI_MAPPER, requeue, 0) != MMSYSERR_NOERROR) _exit(3);
  midiStreamTimeDiv(s, 960);
  for (uint32_t i = 0; i < 2000; i++) {
    uint32_t ev[3] = {1, 0, i % 2 ? 0x003C80u : 0x7F3C90u};
    gDense.insert(gDense.end(), reinterpret_cast<uint8_t*>(ev), reinterpret_cast<uint8_t*>(ev) + 12);
  }
  gDenseHdr = MidiHdr{gDense.data(), uint32_t(gDense.size()), uint32_t(gDense.size())};
  midiOutPrepareHeader(s, &gDenseHdr);
  if (midiStreamOut(s, &gDenseHdr) != MMSYSERR_NOERROR) _exit(4);
  midiStreamRestart(s);
  return s;
}

}  // namespace

#if __has_include(<SDL.h>)  // the real backend is built only with SDL2
namespace {

// Plays the dense song on the real backend with SDL's dummy sound output, in a child
// (the sound libraries keep memory to the end), and shuts the platform down while it
// plays. The child's exit code: 0 when all went well, 3 no synthesizer, 4 not queued.
int playUntilShutdown(const std::string& prefix, const char* soundFont) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("GP25_BACKEND");
    if (soundFont)
      setenv("GP25_SOUNDFONT", soundFont, 1);
    else
      unsetenv("GP25_SOUNDFONT");
    Options o;
    o.prefix = prefix;
    if (!init(o, nullptr)) _exit(2);
    playDenseSong();
    if (!sdl::synthOpen()) _exit(3);  // the song would play into nothing
    // Let the device's thread and the sound thread run before the shutdown.
    timespec pause{0, 300 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    shutdown();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// The device's thread plays into the synthesizer until the shutdown; the shutdown
// ends the stream before the synthesizer goes (ThreadSanitizer watches the run).
TEST(RealSound, ShuttingDownWithMusicPlaying) {
  Sandbox sb;
  EXPECT_EQ(playUntilShutdown(sb.prefix(), nullptr), 0) << "2 no start, 3 no synthesizer, 4 not queued";
}

// A sound font that is not there gives way to the system's.
TEST(RealSound, AMissingSoundFontFallsBackToTheSystemsFonts) {
  Sandbox sb;
  EXPECT_EQ(playUntilShutdown(sb.prefix(), "/nonexistent/Chosen.sf2"), 0) << "3: no synthesizer";
}
#endif

namespace {

// An exit handler that finds the stream still open, or the synthesizer still the
// sound output's source: the device's thread or the sound thread would be running
// while the exit handlers destroy what they play into.
MidiStream* gFatalStream = nullptr;
void checkDeviceClosed() {
  if (midiStreamClose(gFatalStream) != MMSYSERR_INVALHANDLE || audioBusy()) _exit(5);
}

// Music plays, then the program ends as a fatal box ends it; in a child, since the
// exit is the process's. The child's code: 1 (the program's) when the device had
// stopped before the exit handlers ran, 5 when it had not, 2-4 set-up failures.
int fatalExitWithMusicPlaying(const std::string& prefix, bool headless) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("GP25_BACKEND");
    Options o;
    o.prefix = prefix;
    o.headless = headless;
    if (!init(o, nullptr)) _exit(2);
    setExitHook(nullptr);
    gFatalStream = playDenseSong();
    if (headless) {
      headless::advanceClock(50);
      headless::midiSync();
    } else {
      timespec pause{0, 100 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    std::atexit(checkDeviceClosed);
    exitProcess(1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(MidiDevice, AFatalExitEndsTheMusicBeforeTheExitHandlersRun) {
  Sandbox sb;
  EXPECT_EQ(fatalExitWithMusicPlaying(sb.prefix(), true), 1) << "5: still playing, 2-4: no start";
}

TEST(RealSound, AFatalExitEndsTheMusicBeforeTheExitHandlersRun) {
  if (!sdlOps()) GTEST_SKIP() << "a headless-only build has no sound device";
  Sandbox sb;
  EXPECT_EQ(fatalExitWithMusicPlaying(sb.prefix(), false), 1) << "5: still playing, 2-4: no start";
}

namespace {

// In a child: the real backend started where the sound card is one no machine has.
bool initWithoutSoundDevice(const std::string& prefix) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "hw:99,0", 1);  // no machine has a hundredth card
  unsetenv("GP25_BACKEND");
  Options o;
  o.prefix = prefix;
  return init(o, nullptr);
}

}  // namespace

// Without a sound device a program says so in one line of its own, not the sound
// library's (ALSA's library writes every step of a failed open otherwise).
TEST(RealSound, NoSoundDeviceIsOneLineOnStandardError) {
  if (!sdlOps()) GTEST_SKIP() << "a headless-only build has no sound device";
  Sandbox sb;
  std::string errFile = sb.scratch() + "/err.txt";
  ASSERT_TRUE(writeHostFile(errFile, ""));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(errFile.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(2);
    if (!initWithoutSoundDevice(sb.prefix())) _exit(3);
    if (audioStart()) _exit(4);
    audioStop();
    if (audioStart()) _exit(4);  // a second try is not told again
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2 no stderr file, 3 no start, 4 a sound device";
  std::string err;
  ASSERT_TRUE(readHostFile(errFile, err));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("no sound device", 0), 0u) << err;
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
}

namespace {

std::atomic<int> gSilentDone{0};
void silentDone(MidiStream*, uint32_t msg, uintptr_t, MidiHdr*) {
  if (msg == MOM_DONE) gSilentDone++;
}

}  // namespace

// Without a sound device the music still plays, silently, by the clock: its buffers
// come back as they end, so a program waiting for its song to end (the 2D game's
// press-start screen) waits as it would with sound, instead of going on at once.
TEST(RealSound, NoSoundDevicePlaysTheMusicSilentlyByTheClock) {
  if (!sdlOps()) GTEST_SKIP() << "a headless-only build has no sound device";
  Sandbox sb;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!initWithoutSoundDevice(sb.prefix())) _exit(2);
    if (audioStart()) _exit(3);
    MidiStream* s = nullptr;
    if (midiStreamOpen(&s, MIDI_MAPPER, silentDone, 0) != MMSYSERR_NOERROR) _exit(4);
    midiStreamTimeDiv(s, 960);
    // Two notes 20 ticks apart at the default tempo: about 10 ms of music.
    static std::vector<uint8_t> song = events({{0, 0, 0x7F3C90u}, {20, 0, 0x003C80u}});
    static MidiHdr h{song.data(), uint32_t(song.size()), uint32_t(song.size())};
    midiOutPrepareHeader(s, &h);
    if (midiStreamOut(s, &h) != MMSYSERR_NOERROR) _exit(5);
    midiStreamRestart(s);
    for (int i = 0; i < 1000 && gSilentDone == 0; i++) {
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    if (gSilentDone == 0) _exit(6);
    shutdown();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no start, 3 a sound device, 4 no MIDI device, 5 not queued, 6 never played";
}
