// Wave sound on the headless mixer: banks of both layouts, voices and handles, and
// the conversions of both builds.
#include "engine/snd.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"
#include "services/reg.h"
#include "services/sound.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {

const char kBank[] = "C:\\se.wlk";

// An entry of n bytes of 8-bit mono at the rate, every sample at the value.
WlkEntry wave(uint32_t rate, uint32_t bytes, uint8_t flags = 0, uint8_t value = 0xC0) {
  WlkEntry e;
  e.rate = rate;
  e.flags = flags;
  e.data.assign(bytes, value);
  return e;
}

struct Fixture {
  plat::Sandbox sb;
  explicit Fixture(SndProgram program = SND_KYR4_1) {
    SndBuild b;
    b.program = program;
    SNDconfigure(b);
    EXPECT_EQ(SNDinit(0, SND_PART_WAVE), 1);
  }
  ~Fixture() { SNDterm(); }
  void write(const std::vector<uint8_t>& bytes) {
    plat::writeHostFile(sb.driveC() + "/se.wlk", std::string(bytes.begin(), bytes.end()));
  }
  int load(const std::vector<uint8_t>& bytes, uint32_t bank = 0) {
    write(bytes);
    return SNDloadBank(bank, kBank);
  }
};

}  // namespace

TEST(Snd, BothLayoutsAndTheirFaults) {
  std::vector<WlkEntry> four = {wave(11025, 10), wave(22050, 10), wave(8000, 10), wave(44100, 10)};
  std::vector<WlkEntry> many(257, wave(11025, 2));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int result;
    uint32_t status;
    uint32_t entries;  // entries whose rates come back
  } cases[] = {
      {"layout 0200", WLKbuild(WlkLayout::V0200, four), 1, 0, 4},
      {"layout 0200, flags 3: entries at 12, 46, 80", WLKbuild(WlkLayout::V0200, four, 3), 1, 0, 4},
      {"layout 0200, flag 1", WLKbuild(WlkLayout::V0200, four, 1), 1, 0, 4},
      {"old layout: count less one", WLKbuild(WlkLayout::Old, four), 1, 0, 4},
      {"WLKF with another version", WLKbuild(WlkLayout::V0200, four, 0, "0100"), 0, 0xFD01, 0},
      {"more entries than a bank holds", WLKbuild(WlkLayout::V0200, many), 0, 0xFD00, 0},
  };
  for (const auto& c : cases) {
    Fixture f(SND_FERNEL2);
    EXPECT_EQ(f.load(c.file), c.result) << c.what;
    EXPECT_EQ(midStatus.load(), c.status) << c.what;
    for (uint32_t i = 0; i < c.entries; i++) EXPECT_EQ(SNDgetWaveRate(i), four[i].rate) << c.what << " " << i;
    if (!c.entries) {
      EXPECT_EQ(SNDgetWaveRate(0), 0u) << c.what;
    }
  }
  // Data beyond the end of the file: refused; the entries before it stay loaded.
  Fixture f(SND_FERNEL2);
  auto file = WLKbuild(WlkLayout::V0200, four);
  file.resize(file.size() - 5);
  EXPECT_EQ(f.load(file), 0);
  EXPECT_EQ(midStatus.load(), 0xFD00u);
  EXPECT_EQ(SNDgetWaveRate(2), 8000u);
  EXPECT_EQ(SNDplay(0, 3), SND_PLAY_FAILED);
  EXPECT_EQ(midStatus.load(), 0xFF10u);  // the entry stayed empty
}

TEST(Snd, HandlesAndVoiceChoice) {
  Fixture f;
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 11025), wave(11025, 11025, SND_OVERLAP), wave(11025, 110)})), 1);
  // Without the overlap flag the same voice restarts under a new handle.
  uint32_t a = SNDplay(0, 0);
  uint32_t b = SNDplay(0, 0);
  EXPECT_EQ(a & 0xFFFF, 0u);
  EXPECT_EQ(b & 0xFFFF, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(SNDstop(a), 0);
  EXPECT_EQ(midStatus.load(), 0xFEF0u);
  EXPECT_EQ(SNDgetEntry(b), 0u);
  // With it, every start takes a voice; the seventeenth takes voice 15 again.
  std::vector<uint32_t> voices;
  for (int i = 0; i < 16; i++) voices.push_back(SNDplay(0, 1) & 0xFFFF);
  std::vector<uint32_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
  EXPECT_EQ(voices, want);
  SNDstopAll();
  // A sound that has played out frees its voice for the next start.
  uint32_t shortOne = SNDplay(0, 2);
  EXPECT_EQ(shortOne & 0xFFFF, 0u);
  plat::headless::advanceClock(20);
  EXPECT_EQ(SNDplay(0, 0) & 0xFFFF, 0u);
  EXPECT_EQ(SNDgetBank(shortOne), 0xFFFFu);
  EXPECT_EQ(SNDplay(16, 0), SND_PLAY_FAILED);  // bank 16 is not for playing in the 3D game
}

TEST(Snd, TheTwoDGameTakesVoiceNumbers) {
  Fixture f(SND_FERNEL2);
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 11025)}), 16), 1);
  uint32_t h = SNDplay(16, 0);
  ASSERT_NE(h, SND_PLAY_FAILED);
  ASSERT_GE(h, 0x10000u);
  EXPECT_EQ(SNDsetVolume(h, 64), 0);  // the full handle is refused
  EXPECT_EQ(midStatus.load(), 0xFEF0u);
  EXPECT_EQ(SNDsetVolume(h & 0xFFFF, 64), 1);
  EXPECT_EQ(SNDgetVolume(h & 0xFFFF), 63u);
}

TEST(Snd, VolumeAndPanConversionsOfBothBuilds) {
  struct Case {
    SndProgram program;
    int32_t level;
    uint32_t volume;  // read back
    int32_t pan;
    int32_t panBack;
  } cases[] = {
      {SND_KYR4_1, 127, 127, -127, -127}, {SND_KYR4_1, 0, 0, 64, 64},
      {SND_KYR4_1, 64, 64, 127, 128},     {SND_KYR4_1, 500, 127, 0, 0},
      {SND_FERNEL2, 127, 126, -127, -127}, {SND_FERNEL2, 0, 0, 64, 64},
      {SND_FERNEL2, 64, 63, 127, 127},
  };
  for (const auto& c : cases) {
    Fixture f(c.program);
    ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 11025)})), 1);
    uint32_t h = SNDplay(0, 0);
    if (c.program == SND_FERNEL2) h &= 0xFFFF;
    EXPECT_EQ(SNDsetVolume(h, c.level), 1);
    EXPECT_EQ(SNDgetVolume(h), c.volume) << c.program << " level " << c.level;
    EXPECT_EQ(SNDsetPan(h, c.pan), 1);
    EXPECT_EQ(SNDgetPan(h), c.panBack) << c.program << " pan " << c.pan;
  }
}

TEST(Snd, APanFarOutsideItsRangeIsRefused) {
  for (SndProgram program : {SND_KYR4_1, SND_FERNEL2}) {
    Fixture f(program);
    ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 11025)})), 1);
    uint32_t h = SNDplay(0, 0);
    if (program == SND_FERNEL2) h &= 0xFFFF;
    for (int32_t value : {300000, -300000, 2000000000}) {
      EXPECT_EQ(SNDsetPan(h, value), 0) << program << " " << value;
      EXPECT_EQ(midStatus.load(), 0xFEF0u);
    }
  }
}

TEST(Snd, MasterVolumeThroughTheTable) {
  Fixture f;
  plat::headless::captureAudio(true);
  // 16-bit mono at the mixing rate, every sample 16384.
  WlkEntry e;
  e.rate = 44100;
  e.flags = SND_16BIT | SND_LOOP;
  for (int i = 0; i < 4410; i++) e.data.insert(e.data.end(), {0x00, 0x40});
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {e})), 1);
  SNDsetMasterVolume(50);  // with "WavVolume" 100: table[50] = -1000
  SNDplay(0, 0);
  plat::headless::advanceClock(50);
  const auto& out = plat::headless::audioOutput();
  ASSERT_GE(out.size(), 200u);
  EXPECT_NEAR(out[out.size() - 2], 16384 * std::pow(10.0, -1000 / 2000.0), 40);
}

TEST(Snd, ARegistryWavePercentAbove100RaisesTheFactor) {
  plat::Sandbox sb;
  REGsetSysByte("WavVolume", 150);
  REGsetSysByte("MidiVolume", 100);
  {
    SndBuild b;
    b.program = SND_FERNEL2;
    SNDconfigure(b);
    ASSERT_EQ(SNDinitWave(0), 1);
    EXPECT_EQ(SNDgetMasterVolume(), 150u);  // the 2D game's master starts at the registry value
    SNDtermWave();
  }
  SNDconfigure(SndBuild{});
  ASSERT_EQ(SNDinitWave(0), 1);
  plat::headless::captureAudio(true);
  WlkEntry e;  // 16-bit mono at the mixing rate, every sample 16384
  e.rate = 44100;
  e.flags = SND_16BIT | SND_LOOP;
  for (int i = 0; i < 4410; i++) e.data.insert(e.data.end(), {0x00, 0x40});
  e.volume = -5000;  // factor 150: table[5000 * 150 / 10000] = table[75] = -415
  auto file = WLKbuild(WlkLayout::V0200, {e});
  plat::writeHostFile(sb.driveC() + "/se.wlk", std::string(file.begin(), file.end()));
  ASSERT_EQ(SNDloadBank(0, kBank), 1);
  SNDplay(0, 0);
  plat::headless::advanceClock(50);
  const auto& out = plat::headless::audioOutput();
  ASSERT_GE(out.size(), 200u);
  EXPECT_NEAR(out[out.size() - 2], 16384 * std::pow(10.0, -415 / 2000.0), 40);
  SNDtermWave();
}

TEST(Snd, PauseResumeLoopAndStatusBeforeStart) {
  {
    plat::Sandbox sb;
    SNDconfigure(SndBuild{});
    midStatus = 0;
    EXPECT_EQ(SNDplay(0, 0), 1u);  // not started: success that does nothing
    EXPECT_EQ(midStatus.load(), 0xFFFFu);
    EXPECT_EQ(SNDloadBank(0, kBank), 1);
    // The getters too report the failure result, not a value of some voice.
    EXPECT_EQ(SNDgetVolume(0), 1u);
    EXPECT_EQ(SNDgetPan(0), 1);
    EXPECT_EQ(SNDgetFrequency(0), 1u);
    EXPECT_EQ(SNDgetPosition(0), 1);
    EXPECT_EQ(SNDgetBank(0), 1u);
    EXPECT_EQ(SNDgetEntry(0), 1u);
  }
  Fixture f;
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 1102)})), 1);
  uint32_t h = SNDplay(0, 0);
  plat::headless::advanceClock(50);
  EXPECT_EQ(SNDpause(h), 1);
  int32_t at = SNDgetPosition(h);
  EXPECT_NEAR(at, 551, 2);
  plat::headless::advanceClock(500);
  EXPECT_EQ(SNDgetPosition(h), at);
  SNDreap();
  EXPECT_EQ(SNDgetBank(h), 0u);  // paused sounds are not reaped
  EXPECT_EQ(SNDresume(h), 1);
  EXPECT_EQ(SNDresume(h), 0);
  EXPECT_EQ(SNDsetLoop(h, 1), 1);
  plat::headless::advanceClock(500);
  SNDreap();
  EXPECT_EQ(SNDisLooping(h), 1u);
  EXPECT_EQ(SNDsetLoop(h, 0), 1);
  plat::headless::advanceClock(200);
  SNDreap();
  EXPECT_EQ(SNDgetBank(h), 0xFFFFu);
  EXPECT_EQ(SNDenable(0), 1);
  EXPECT_EQ(SNDplay(0, 0), 1u);
  EXPECT_EQ(midStatus.load(), 0xFFFEu);
}

TEST(Snd, AllBanksAreFreedAtTheEnd) {
  Fixture f(SND_FERNEL2);
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 100)}), 16), 1);
  SNDtermWave();
  SNDinitWave(0);
  EXPECT_EQ(SNDplay(16, 0), SND_PLAY_FAILED);
}

TEST(Snd, NoSoundDevice) {
  plat::Sandbox sb;
  plat::headless::setSoundDevices(false, false);
  SNDconfigure(SndBuild{});
  EXPECT_EQ(SNDinitWave(0), 0);
  EXPECT_EQ(SNDisEnabled(), 0u);
}

TEST(Snd, ARefusedArchiveEndsTheTwoDGameAndFailsTheThreeD) {
  {
    Fixture f;
    plat::headless::queueAnswer(plat::IDCANCEL);
    EXPECT_EQ(SNDloadBank(0, "C:\\missing.wlk"), 0);
    EXPECT_EQ(midStatus.load(), 0xFD00u);
  }
  Fixture f(SND_FERNEL2);
  plat::headless::queueAnswer(plat::IDCANCEL);
  try {
    SNDloadBank(0, "C:\\missing.wlk");
    ADD_FAILURE() << "the program went on";
  } catch (const plat::ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST(Snd, OneEntryAndStreamingVoices) {
  Fixture f;
  WlkEntry loud = wave(22050, 2205, SND_LOOP);
  loud.volume = -600;
  f.write(WLKbuild(WlkLayout::V0200, {wave(11025, 10), loud}));
  ASSERT_EQ(SNDloadEntry(3, kBank, 1), 1);
  EXPECT_EQ(SNDloadEntry(3, kBank, 2), 0);  // no such entry
  ASSERT_EQ(SNDloadEntry(3, kBank, 1), 1);
  uint32_t h = SNDplay(3, 0);
  ASSERT_NE(h, SND_PLAY_FAILED);
  EXPECT_EQ(SNDgetVolume(h), 127u);  // volume and pan are not read for one entry
  EXPECT_EQ(SNDisLooping(h), 1u);
  EXPECT_EQ(SNDgetFrequency(h), 22050u);
  // Streaming: prepared silent, written, started.
  uint32_t s = SNDprepare(3, 0);
  EXPECT_EQ(s, h);  // the entry may not overlap and already sounds
  SNDstop(h);
  s = SNDprepare(3, 0);
  ASSERT_NE(s, SND_PLAY_FAILED);
  std::vector<uint8_t> data(100, 0x90);
  EXPECT_EQ(SNDwrite(s & 0xFFFF, 2200, data.data(), 100), 100u);  // wraps at the end
  EXPECT_EQ(SNDstart(s & 0xFFFF), 1);
  plat::headless::advanceClock(20);
  EXPECT_GT(SNDgetPosition(s), 0);
}

TEST(Snd, AVoicePreparedForStreamingIsKeptForItsCaller) {
  Fixture f;
  ASSERT_EQ(f.load(WLKbuild(WlkLayout::V0200, {wave(11025, 110), wave(11025, 11025)})), 1);
  uint32_t s = SNDprepare(0, 1);
  ASSERT_EQ(s & 0xFFFF, 0u);
  // A play before the start takes another voice and leaves the prepared one alone.
  EXPECT_EQ(SNDplay(0, 0) & 0xFFFF, 1u);
  // Nor does a play of the prepared entry start the buffer that is still being filled.
  EXPECT_EQ(SNDplay(0, 1) & 0xFFFF, 2u);
  EXPECT_EQ(SNDstart(s & 0xFFFF), 1);
  EXPECT_EQ(SNDgetEntry(s), 1u);
  SNDstopAll();
  // A sound that has played out is not the one a prepare of its entry hands back.
  uint32_t old = SNDplay(0, 0);
  plat::headless::advanceClock(20);
  uint32_t p = SNDprepare(0, 0);
  ASSERT_NE(p, SND_PLAY_FAILED);
  EXPECT_NE(p, old);
  EXPECT_EQ(SNDgetBank(old), 0xFFFFu);
  EXPECT_EQ(SNDwrite(p & 0xFFFF, 0, "\x90\x90", 2), 2u);
  EXPECT_EQ(SNDstart(p & 0xFFFF), 1);
  EXPECT_EQ(SNDgetEntry(p), 0u);
}

TEST(Snd, APackedSongClaimingMoreThanItsBytesCanYieldIsRefused) {
  Fixture f(SND_FERNEL2);
  std::vector<uint8_t> lib = MLKbuild({{0, CNXwrap({0xFF, 0xFF, 0xFF}, 0xFFFFFFFF)}});
  plat::writeHostFile(f.sb.driveC() + "/a.mlk", std::string(lib.begin(), lib.end()));
  ASSERT_EQ(MIDinit(), 1);
  EXPECT_EQ(MIDload(0, "C:\\a.mlk", 0), 0);
  MIDterm();
}
