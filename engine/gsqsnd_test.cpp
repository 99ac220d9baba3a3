// The sound instructions on the headless mixer and MIDI device.
#include "engine/gsqsnd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gsq.h"
#include "engine/ovl.h"
#include "engine/snd.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/debug.h"
#include "platform/midi.h"
#include "platform/testing.h"
#include "services/sound.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {

// Group 0x11: an instruction of the test's own that ends every turn where it is.
void tHold(ActTask*) { gsqYield = 1; }
const GsqHandler kTest[] = {tHold};

std::vector<uint8_t> song(uint8_t key) {
  std::vector<uint8_t> t = {0x00, 0x90, key, 0x40, 0x60, 0x80, key, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  return SMFbuild(0, 96, {t});
}

struct SoundScripts : ::testing::Test {
  plat::Sandbox sb;
  SoundScripts() {
    SPCreset();
    ACTsetBuild(ACT_BUILD_KYR);
    ACTinit();
    OVLinit(ovlBankTable);
    GSQinstallEngineGroups();
    GSQinstallSoundGroup();
    GSQsetGroup(0x11, kTest, 1);
    GSQsndReset();
    SNDconfigure(SndBuild{});
    SNDinit(0, SND_PART_MIDI | SND_PART_WAVE);
    WlkEntry e;
    e.rate = 11025;
    e.data.assign(11025, 0xC0);
    auto wlk = WLKbuild(WlkLayout::V0200, {e, e});
    plat::writeHostFile(sb.driveC() + "/se.wlk", std::string(wlk.begin(), wlk.end()));
    auto mlk = MLKbuild({{1, song(60)}, {1, song(62)}});
    plat::writeHostFile(sb.driveC() + "/bgm.mlk", std::string(mlk.begin(), mlk.end()));
    SNDloadBank(0, "C:\\se.wlk");
  }
  ~SoundScripts() override {
    SNDterm();
    GSQclearGroup(0x11);
    GSQfreeBanks();
    SPCreset();
  }
  ActTask* start(GsqAsm& a) {
    a.label("lib").text("C:\\bgm.mlk");
    std::vector<uint8_t> img = a.image(GsqAsm::FSQ, 0x10, ovlBankTable[1].committed);
    std::memcpy(SPCptr(ovlBankTable[1].committed, uint32_t(img.size())), img.data(), img.size());
    ActTask* t = ACTcreate(&GSQrun, 0);
    t->ip = ovlBankTable[1].committed + a.offsetOf("main");
    return t;
  }
  uint32_t at(const GsqAsm& a, const std::string& label) { return ovlBankTable[1].committed + a.offsetOf(label); }
  // Runs one frame of the task: its turn, then the sound devices catch up.
  void frame(ActTask* t) {
    GSQrun(t);
    plat::headless::advanceClock(16);
    plat::pumpEvents();
  }
};

// The 12-byte music instruction: mode, song slot, song number (a byte), library.
GsqAsm& bgm(GsqAsm& a, uint8_t mode, uint16_t slot, uint8_t number) {
  return a.op(0x12, 63, mode).word(slot | uint32_t(number) << 24).addr("lib");
}

size_t noteOns(uint8_t key) {
  size_t n = 0;
  for (const auto& e : plat::headless::midiEvents())
    if ((e.event & 0xFFFFFF) == (0x400090u | uint32_t(key) << 8)) n++;
  return n;
}

}  // namespace

TEST_F(SoundScripts, WaveFadeReachesItsTargetInItsFrames) {
  GsqAsm a;
  a.entry("main");
  a.label("main").op16(0x12, 0, 0).op(0x12, 20).label("after").op(0x11, 0);
  ActTask* t = start(a);
  t->result = 0;        // entry 0, then the target level 0
  t->word36 = 0x80000;  // 8 levels a frame
  int yields = 0;
  while (t->ip != at(a, "after") && yields < 40) {
    frame(t);
    if (t->ip != at(a, "after")) yields++;
  }
  EXPECT_EQ(yields, 16);
  EXPECT_EQ(SNDgetVolume(t->word52), 0u);
}

TEST_F(SoundScripts, AFadeTowardAFarOffLevelStillEnds) {
  GsqAsm a;
  a.entry("main");
  a.label("main").op(0x12, 20).label("after").op(0x11, 0);
  ActTask* t = start(a);
  t->word52 = SNDplay(0, 0);
  t->result = 32768;  // level << 16 wraps to the lowest 16.16 value
  t->word36 = 0x40000000;
  int frames = 0;
  while (t->ip != at(a, "after") && frames < 10) {
    frame(t);
    frames++;
  }
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(SNDgetVolume(t->word52), 0u);
}

TEST_F(SoundScripts, FadeOfAGoneVoiceOrWithoutAStepGoesOnAtOnce) {
  struct Case {
    const char* what;
    int32_t step;
    bool stopFirst;
  } cases[] = {{"voice stopped", 0x10000, true}, {"step 0", 0, false}, {"negative step", -5, false}};
  for (const auto& c : cases) {
    GsqAsm a;
    a.entry("main");
    a.label("main").op16(0x12, 0, 0);
    if (c.stopFirst) a.op(0x12, 1);
    a.op(0x12, 20).label("after").op(0x11, 0);
    ActTask* t = start(a);
    t->result = 0;
    t->word36 = uint32_t(c.step);
    frame(t);
    EXPECT_EQ(t->ip, at(a, "after")) << c.what;
    ACTdelete(t);
  }
  // Without a step the target is set at once.
  EXPECT_EQ(SNDgetVolume(SNDplay(0, 1)), 127u);
}

TEST_F(SoundScripts, EffectGuards) {
  GsqAsm a;
  a.entry("main");
  // Mode 16: bank 0, entry r, guarded for 3 ticks; then a tick of the guards.
  a.label("main").op(0x12, 62, 16).word(0 | 3u << 16).op(0x11, 0);
  a.label("tick").op(0x12, 62, 1).op(0x11, 0);
  a.label("free").op(0x12, 62, 17).op(0x11, 0);
  a.label("unguarded").op(0x12, 62, 16).word(0).op(0x11, 0);
  ActTask* t = start(a);
  t->result = 1;
  auto run = [&](const char* label) {
    t->ip = at(a, label);
    frame(t);
  };
  run("main");
  uint32_t first = t->word52;
  EXPECT_EQ(first & 0xFFFF, 0u);
  run("main");
  EXPECT_EQ(t->word52, SFX_GUARDED);
  EXPECT_EQ(SNDgetBank(first), 0u);  // the first sound plays on
  for (int i = 0; i < 2; i++) run("tick");
  run("main");
  EXPECT_EQ(t->word52, SFX_GUARDED);
  run("tick");
  run("main");
  EXPECT_NE(t->word52, SFX_GUARDED);
  // Mode 17 frees the guard and stops the voice.
  uint32_t h = t->word52;
  run("free");
  EXPECT_EQ(SFXfindGuard(0, 1), -1);
  EXPECT_EQ(SNDgetBank(h), 0xFFFFu);
  // 0 frames: no guard at all.
  run("unguarded");
  run("unguarded");
  EXPECT_NE(t->word52, SFX_GUARDED);
  EXPECT_EQ(SFXfindGuard(0, 1), -1);
}

TEST_F(SoundScripts, BackgroundMusicAndTheSongToReturnTo) {
  GsqAsm a;
  a.entry("main");
  a.label("main");
  bgm(a, 0, 0, 0).op(0x11, 0);  // resume song: slot 0, song 0
  a.label("bgmKeep");
  bgm(a, 17, 1, 1).op(0x11, 0);  // background song, kept: slot 1, song 1
  a.label("bgm");
  bgm(a, 16, 1, 1).op(0x11, 0);
  a.label("back").op(0x12, 63, 18).op(0x11, 0);
  a.label("toggle").op(0x12, 63, 32, 255).op(0x11, 0);
  a.label("bad").op(0x12, 63, 77).op(0x11, 0);
  ActTask* t = start(a);
  auto run = [&](const char* label) {
    t->ip = at(a, label);
    frame(t);
  };
  run("main");
  EXPECT_EQ(MIDgetSongNo(), 0);
  run("bgmKeep");
  EXPECT_EQ(MIDgetSongNo(), 1);
  EXPECT_EQ(noteOns(62), 1u);
  run("bgmKeep");  // already playing and kept: left alone
  EXPECT_EQ(noteOns(62), 1u);
  run("bgm");  // not kept: started again
  EXPECT_EQ(noteOns(62), 2u);
  run("back");  // back to the resume song
  EXPECT_EQ(MIDgetSongNo(), 0);
  run("toggle");
  EXPECT_EQ(MIDisEnabled(), 0);
  run("toggle");
  EXPECT_EQ(MIDisEnabled(), 1);
  EXPECT_EQ(MIDgetSongNo(), 0);  // the resume song plays again
  // Without a resume song, leaving the background song stops the music.
  t->ip = at(a, "bgm");
  frame(t);
  GsqAsm none;
  none.entry("main");
  none.label("main").op(0x12, 33).op(0x12, 63, 18).op(0x11, 0);
  ActTask* u = start(none);
  run("bgm");
  frame(u);
  EXPECT_EQ(MIDqueryState(), 1);
  // A mode that does not exist steps over its word with a diagnostic.
  run("bad");
  EXPECT_EQ(t->ip, at(a, "bad") + 4);
  EXPECT_TRUE(plat::debugLogHas("GSQrun : sound instruction mode that does not exist"));
}

TEST_F(SoundScripts, TheTwoDBuildKeepsTheVoiceNumber) {
  SNDterm();
  SndBuild b;
  b.program = SND_FERNEL2;
  SNDconfigure(b);
  SNDinit(0, SND_PART_MIDI | SND_PART_WAVE);
  SNDloadBank(0, "C:\\se.wlk");
  uint8_t rec[724] = {};
  auto run = [&](std::vector<uint8_t> ins) { return GSQsnd2D(rec, ins.data(), ins.size(), nullptr); };
  int32_t one = 1;
  std::memcpy(rec + 144, &one, 4);
  EXPECT_EQ(run({0x12, 0, 0, 0}), 4u);  // play bank 0, entry 1
  uint32_t voice;
  std::memcpy(&voice, rec + 368, 4);
  EXPECT_EQ(voice, 0u);
  int32_t level = 64;
  std::memcpy(rec + 144, &level, 4);
  EXPECT_EQ(run({0x12, 6, 0, 0}), 4u);  // volume of the task's voice
  EXPECT_EQ(run({0x12, 7, 0, 0}), 4u);
  int32_t got;
  std::memcpy(&got, rec + 148, 4);
  EXPECT_EQ(got, 63);  // level 64 at the 2D game's steps, read back
  EXPECT_EQ(run({0x12, 62, 16, 0, 0, 0, 3, 0}), 4u);  // no guards in this build
  EXPECT_EQ(GSQsndLength(16, 0), 8u);
}

TEST_F(SoundScripts, MidiFadeAndTheSettingsSwitch) {
  GsqAsm a;
  a.entry("main");
  a.label("main");
  bgm(a, 16, 0, 0).op(0x12, 52).label("after").op(0x11, 0);
  ActTask* t = start(a);
  t->result = 27;         // target level
  t->word36 = 0x140000;  // 20 levels a frame: 127 -> 27 in 5 frames
  int yields = 0;
  while (t->ip != at(a, "after") && yields < 40) {
    frame(t);
    if (t->ip != at(a, "after")) yields++;
  }
  EXPECT_EQ(yields, 5);
  EXPECT_EQ(MIDgetVolume(), 27);
  SFXenableBgm(0);
  EXPECT_EQ(MIDisEnabled(), 0);
  EXPECT_EQ(MIDqueryState(), 1);
  SFXenableBgm(1);  // the background song comes back
  EXPECT_EQ(MIDisEnabled(), 1);
  EXPECT_EQ(MIDgetSongNo(), 0);
}
