// Sound effects with their repeat guards and the background music with its fades,
// on the headless mixer and MIDI device.
#include "fernel2/gfx/sfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/snd.h"
#include "fernel2/gfx/gfxtesting.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/midi.h"
#include "platform/testing.h"
#include "services/sound.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {

// One long note of the key.
std::vector<uint8_t> song(uint8_t key) {
  std::vector<uint8_t> t = {0x00, 0x90, key, 0x40, 0x8F, 0x00, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  return SMFbuild(0, 96, {t});
}

struct Sound : ::testing::Test {
  plat::Sandbox sb;
  GfxScreen screen;
  Sound() {
    SndBuild b;
    b.program = SND_FERNEL2;
    SNDconfigure(b);
    EXPECT_EQ(SNDinit(0, SND_PART_MIDI | SND_PART_WAVE), 1);
    WlkEntry e;
    e.rate = 11025;
    e.data.assign(11025, 0xC0);
    auto wlk = WLKbuild(WlkLayout::V0200, {e, e});
    plat::writeHostFile(sb.driveC() + "/se.wlk", std::string(wlk.begin(), wlk.end()));
    auto mlk = MLKbuild({{0, song(60)}, {0, song(62)}});
    plat::writeHostFile(sb.driveC() + "/bgm.mlk", std::string(mlk.begin(), mlk.end()));
    EXPECT_EQ(SNDloadBank(0, "C:\\se.wlk"), 1);
    EXPECT_EQ(MIDload(0, "C:\\bgm.mlk", 0), 1);
    EXPECT_EQ(MIDload(1, "C:\\bgm.mlk", 1), 1);
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    bgmSong = -1;
    bgmFadeLevel = 0;
    gmSeOn = gmBgmOn = 1;
    gmSeVolume = gmBgmVolume = 127;
    plat::headless::clearMidiEvents();
  }
  ~Sound() override { SNDterm(); }
  // One logic frame: the guards count down, the actors run, the devices catch up.
  void frame() {
    SFXtickSE();
    ACTexecLists(0, 8);
    plat::headless::advanceClock(16);
    plat::pumpEvents();
  }
  size_t noteOns(uint8_t key) {
    plat::headless::midiSync();
    size_t n = 0;
    for (const auto& e : plat::headless::midiEvents())
      if ((e.event & 0xFFFFFF) == (0x400090u | uint32_t(key) << 8)) n++;
    return n;
  }
  int fadeActors() {
    int n = 0, w = ACTwalkBegin(5);
    while (ACTwalkNext(w)) n++;
    ACTwalkEnd(w);
    return n;
  }
};

}  // namespace

TEST_F(Sound, AnEffectSoundsAgainOnlyAfterItsGuard) {
  gmSeVolume = 64;
  std::string heard;
  for (int f = 1; f <= 12; f++) {
    SFXtickSE();
    heard += SFXplaySE(1) >= 0 ? 'x' : '.';
  }
  EXPECT_EQ(heard, "x.........x.");
  EXPECT_EQ(sfxSeGuards[1].frames, 9u);
  EXPECT_LT(sfxSeGuards[1].voice, SND_VOICES);
  EXPECT_EQ(SNDgetVolume(sfxSeGuards[1].voice), 63u);  // the 2D build's level step
  // A failed play is guarded too, with the voice number every operation refuses.
  EXPECT_EQ(SFXplaySE(0x0105), 255);
  EXPECT_EQ(SFXplaySE(0x0105), -1);
  EXPECT_EQ(sfxSeGuards[0x105].voice, 255u);
  // Ids past the table play unguarded and touch no guard.
  EXPECT_EQ(SFXplaySE(600), 255);
  EXPECT_EQ(SFXplaySE(600), 255);
  EXPECT_EQ(SFXplaySE(0x200), 255);
  for (int f = 0; f < 10; f++) SFXtickSE();
  EXPECT_EQ(sfxSeGuards[0x105].frames, 0u);
  EXPECT_EQ(sfxSeGuards[0x105].voice, 0u);
  // With effects off nothing plays and no guard is set.
  gmSeOn = 0;
  EXPECT_EQ(SFXplaySE(0), 0);
  EXPECT_EQ(sfxSeGuards[0].frames, 0u);
}

TEST_F(Sound, MusicPlayKeepResumeAndStop) {
  EXPECT_EQ(SFXplayBgm(0, 0), 0);
  frame();
  EXPECT_EQ(noteOns(60), 1u);
  EXPECT_EQ(bgmSong, 0);
  EXPECT_EQ(bgmFadeLevel, 127);
  SFXplayBgm(0, 1);  // kept: not restarted
  frame();
  EXPECT_EQ(noteOns(60), 1u);
  SFXplayBgm(0, 0);  // restarted from the beginning
  frame();
  EXPECT_EQ(noteOns(60), 2u);
  // Chosen while the music is off: known, and played by a resume.
  gmBgmOn = 0;
  SFXplayBgm(1, 0);
  frame();
  EXPECT_EQ(noteOns(62), 0u);
  EXPECT_EQ(bgmSong, 1);
  bgmFadeLevel = 40;
  EXPECT_EQ(SFXresumeBgm(), 127);  // the switch is not read
  frame();
  EXPECT_EQ(noteOns(62), 1u);
  SFXstopBgm();
  EXPECT_EQ(bgmSong, -1);
  EXPECT_EQ(bgmFadeLevel, 0);
  EXPECT_EQ(SFXresumeBgm(), 0);  // nothing to resume
  frame();
  EXPECT_EQ(noteOns(62), 1u);
}

TEST_F(Sound, FadesStopShortOfTheirTarget) {
  struct Case {
    int32_t from, to, frames, volume;
    std::vector<int32_t> firstLevels;
    int32_t lastLevel;
    bool stopped;
  } cases[] = {
      {127, 0, 60, 127, {127, 125, 123, 121}, 3, true},
      {0, 127, 60, 127, {0, 2, 4, 6}, 124, false},
      {127, 0, 60, 64, {127, 125, 123, 121}, 3, true},
      {100, 0, -4, 127, {}, 100, true},  // fewer than 0 frames act as 0
      {100, 50, 0, 127, {}, 100, false},
  };
  for (const auto& c : cases) {
    gmBgmVolume = c.volume;
    SFXplayBgm(0, 0);
    bgmFadeLevel = c.from;
    ActRecord* a = SFXfadeBgm(c.to, c.frames);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->flags, ACT_RUNPAUSED);
    int32_t n = c.frames < 0 ? 0 : c.frames;
    std::vector<int32_t> levels;
    for (int32_t f = 0; f < n; f++) {
      frame();
      levels.push_back(bgmFadeLevel);
      EXPECT_EQ(MIDgetVolume(), bgmFadeLevel * c.volume / 127) << c.from << "->" << c.to;
    }
    EXPECT_EQ(fadeActors(), 1);
    if (n) {
      EXPECT_EQ(std::vector<int32_t>(levels.begin(), levels.begin() + 4), c.firstLevels);
      EXPECT_EQ(levels.back(), c.lastLevel);
    }
    frame();  // the frame after the last step ends it
    EXPECT_EQ(fadeActors(), 0);
    EXPECT_EQ(bgmSong, c.stopped ? -1 : 0) << c.from << "->" << c.to;
    if (!c.stopped) {
      EXPECT_EQ(bgmFadeLevel, c.lastLevel);
    }
  }
}

TEST_F(Sound, TwoFadesWriteOneLevelAndTheLaterWins) {
  SFXplayBgm(0, 0);
  SFXfadeBgm(0, 10);
  SFXfadeBgm(127, 10);
  frame();
  frame();
  EXPECT_EQ(bgmFadeLevel, 127);
  EXPECT_EQ(MIDgetVolume(), 127);
}
