// The MIDI player on the headless MIDI device.
#include "services/sound.h"

#include <gtest/gtest.h>

#include "engine/cnx.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/headless/headless_midi.h"
#include "platform/midi.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/mlkwriter.h"

using plat::headless::midiEvents;

namespace {

// Track bytes from (delta, event bytes) pairs; the end of track is added unless told.
std::vector<uint8_t> track(std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> events,
                           bool endOfTrack = true) {
  // Each delta counts ticks from the event before it, so the pairs must come in playing order.
  std::vector<uint8_t> t;
  for (const auto& [delta, bytes] : events) {
    SMFvarLen(t, delta);
    t.insert(t.end(), bytes.begin(), bytes.end());
  }
  // A delta of 0 and the end-of-track meta event; leaving it out makes a song that MIDload must
  // refuse.
  if (endOfTrack) t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return t;
}

std::vector<uint8_t> on(uint8_t key) { return {0x90, key, 0x40}; }
std::vector<uint8_t> off(uint8_t key) { return {0x80, key, 0x00}; }

// The build is set before MIDinit, which each test calls itself and so can also look at the state
// before it. The destructor ends the player while the sandbox still exists, because members are
// destroyed after the destructor's body.
struct Fixture {
  plat::Sandbox sb;
  explicit Fixture(MidProgram program = MID_KYR4_1) {
    MidBuild b;
    b.program = program;
    MIDconfigure(b);
  }
  ~Fixture() { MIDterm(); }
  // Replaces the library file whole. The number before a song's bytes is its loop flag: 1 repeats
  // the song, 0 plays it once.
  void library(const std::vector<MlkSong>& songs) {
    plat::writeHostFile(sb.driveC() + "/music.mlk", [&] {
      auto v = MLKbuild(songs);
      return std::string(v.begin(), v.end());
    }());
  }
};

// Moves the virtual clock in frames of 10 ms, pumping events as a program does.
void runFor(uint32_t ms) {
  // The pump after each step reaches MIDservice, which finishes the stop of a song that has ended.
  for (uint32_t t = 0; t < ms; t += 10) {
    plat::headless::advanceClock(10);
    plat::pumpEvents();
  }
}

// Notes played so far: (time, key, on).
std::vector<std::tuple<uint32_t, int, bool>> notes() {
  std::vector<std::tuple<uint32_t, int, bool>> out;
  for (const auto& e : midiEvents()) {
    // An event holds the status in its low byte, then the key, then the velocity: 0x00403C90 is
    // note on for channel 0, key 60, velocity 0x40.
    uint32_t st = e.event & 0xF0;
    // A nonzero top byte marks something other than a short message and is passed over. A note on
    // with velocity 0 is reported as a release.
    if ((e.event >> 24) == 0 && (st == 0x90 || st == 0x80))
      out.emplace_back(e.timeMs, int((e.event >> 8) & 0x7F), st == 0x90 && (e.event >> 16) != 0);
  }
  return out;
}

// Counts control change 7 (channel volume) with value 0. The mask drops the channel's four bits,
// so one message to each of the 16 channels counts 16.
size_t channelVolumeZeros() {
  size_t n = 0;
  for (const auto& e : midiEvents())
    if ((e.event & 0xFFFFF0) == 0x0007B0) n++;
  return n;
}

const char kLib[] = "C:\\music.mlk";

}  // namespace

// The result 1 is no success here but the failure result of the start-up check. The status word
// tells the two apart, so it is cleared before each call.
TEST(Midi, StatusBeforeInitAndAfterDisable) {
  Fixture f;
  struct Op {
    const char* name;
    int (*run)();
  } ops[] = {
      {"stop", [] { return MIDstop(); }},
      {"pause", [] { return MIDpause(); }},
      {"play", [] { return MIDplay(0); }},
      {"load", [] { return MIDload(0, kLib, 0); }},
      {"setLoop", [] { return MIDsetLoop(1); }},
  };
  for (const auto& op : ops) {
    midStatus = 0;
    EXPECT_EQ(op.run(), 1) << op.name;
    EXPECT_EQ(midStatus.load(), 0xFFFFu) << op.name;
  }
  EXPECT_EQ(MIDgetVolume(), 127);
  EXPECT_EQ(MIDqueryState(), 1);
  ASSERT_EQ(MIDinit(), 1);
  EXPECT_EQ(MIDinit(), 1);
  EXPECT_EQ(midStatus.load(), 0xFFFFu);
  MIDsetEnable(0);
  for (const auto& op : ops) {
    if (std::string(op.name) == "load") continue;  // loading needs only the start-up
    midStatus = 0;
    EXPECT_EQ(op.run(), 1) << op.name;
    EXPECT_EQ(midStatus.load(), 0xFFFEu) << op.name;
  }
  EXPECT_EQ(MIDisEnabled(), 0);
}

TEST(Midi, NoDeviceFailsStartUp) {
  Fixture f;
  plat::headless::setSoundDevices(true, false);
  EXPECT_EQ(MIDinit(), 0);
  EXPECT_EQ(midStatus.load(), 0xF000u);
}

TEST(Midi, UnreadableSongsLeaveTheSlotEmpty) {
  Fixture f;
  ASSERT_EQ(MIDinit(), 1);
  auto good = SMFbuild(0, 96, {track({{0, on(60)}, {96, off(60)}})});
  auto noEnd = SMFbuild(0, 96, {track({{0, on(60)}, {96, off(60)}}, false)});
  // The header chunk is 14 bytes long (4 of tag, 4 of length, 6 of data), so byte 14 is the first
  // letter of the track's tag.
  auto badChunk = good;
  badChunk[14] = 'X';  // "MTrk" spelled otherwise
  struct Case {
    const char* what;
    std::vector<MlkSong> songs;
    uint32_t songNo;
  } cases[] = {
      {"song number at the count", {{0, good}}, 1},
      {"track without end of track", {{0, noEnd}}, 0},
      {"another chunk for a track", {{0, badChunk}}, 0},
      {"system common status", {{0, SMFbuild(0, 96, {track({{0, {0xF2, 0, 0}}})})}}, 0},
      {"running status with none stored", {{0, SMFbuild(0, 96, {track({{0, {0x40, 0x40}}})})}}, 0},
  };
  // The failed MIDplay after each load shows through 0xFFE1 that the refused song left nothing in
  // the slot.
  for (const auto& c : cases) {
    f.library(c.songs);
    EXPECT_EQ(MIDload(2, kLib, c.songNo), 0) << c.what;
    EXPECT_EQ(midStatus.load(), 0xFD00u) << c.what;
    EXPECT_EQ(MIDplay(2), 0) << c.what;
    EXPECT_EQ(midStatus.load(), 0xFFE1u) << c.what;
  }
  // A count of 0, and an entry whose size runs past the end of the file.
  plat::writeHostFile(f.sb.driveC() + "/music.mlk", std::string(1, '\0'));
  EXPECT_EQ(MIDload(2, kLib, 0), 0);
  auto lib = MLKbuild({{0, good}});
  lib[6] = 0x10;  // size + 4096
  plat::writeHostFile(f.sb.driveC() + "/music.mlk", std::string(lib.begin(), lib.end()));
  EXPECT_EQ(MIDload(2, kLib, 0), 0);
  EXPECT_EQ(midStatus.load(), 0xFD00u);
}

TEST(Midi, PlaysInTimeAndStopsAtTheEndWithChannelVolumesAtZero) {
  Fixture f;
  // Two tracks merged by time; running status; a text event between notes does
  // not shift what follows; a tempo change halves the quarter note.
  auto t0 = track({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},  // 500000
                   {0, on(60)},
                   {96, {60, 0}},                              // running status: note off
                   {0, {0xFF, 0x01, 0x02, 'h', 'i'}},
                   {96, on(62)},
                   {0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}},  // 250000
                   {96, off(62)}});
  // At 96 ticks to 500 ms, key 64 lasts from tick 48 (250 ms) to tick 144 (750 ms). Key 62 starts
  // at tick 192 (1000 ms), where the tempo doubles, so its 96 ticks take 250 ms.
  auto t1 = track({{48, {0x91, 64, 0x40}}, {96, {0x81, 64, 0}}});
  f.library({{0, SMFbuild(1, 96, {t0, t1})}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(0, kLib, 0), 1);
  // Drops what came before, so the 16 zeros counted next are those of MIDplay, one for each
  // channel; the stop at the end must add 16 more.
  plat::headless::clearMidiEvents();
  ASSERT_EQ(MIDplay(0), 1);
  EXPECT_EQ(channelVolumeZeros(), 16u);
  EXPECT_EQ(MIDqueryState(), 0);
  EXPECT_EQ(MIDgetCurrent(), 0);
  runFor(2000);
  using N = std::tuple<uint32_t, int, bool>;
  std::vector<N> want = {N{0, 60, true}, N{250, 64, true}, N{500, 60, false},
                         N{750, 64, false}, N{1000, 62, true}, N{1250, 62, false}};
  EXPECT_EQ(notes(), want);
  EXPECT_EQ(MIDqueryState(), 1);  // the song ended and was stopped
  EXPECT_EQ(MIDgetCurrent(), 0xFF);
  EXPECT_GE(channelVolumeZeros(), 32u);
}

// At the default tempo 48 ticks last 250 ms, so a key is struck every quarter second. The mark
// stands after key 60: with it later passes start at 62, without it at 60. A run of 1990 ms holds
// the eight strikes from 0 to 1750 ms and stops short of the one at 2000 ms.
TEST(Midi, LoopRangeFromTheMarkOrFromTheStart) {
  struct Case {
    const char* what;
    std::vector<uint8_t> mark;
    std::vector<int> keys;  // the keys struck in the first two seconds
  } cases[] = {
      {"key signature", {0xFF, 0x59, 0x02, 0x00, 0x00}, {60, 62, 64, 62, 64, 62, 64, 62}},
      {"control change 31", {0xB0, 31, 1}, {60, 62, 64, 62, 64, 62, 64, 62}},
      {"no mark", {0xFF, 0x01, 0x01, 'x'}, {60, 62, 64, 60, 62, 64, 60, 62}},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto t = track({{0, on(60)}, {48, off(60)}, {0, c.mark}, {0, on(62)}, {48, off(62)}, {0, on(64)}, {48, off(64)}});
    f.library({{1, SMFbuild(0, 96, {t})}});
    ASSERT_EQ(MIDinit(), 1);
    ASSERT_EQ(MIDload(0, kLib, 0), 1);
    ASSERT_EQ(MIDplay(0), 1);
    EXPECT_EQ(MIDgetLoop(), 1);
    runFor(1990);
    std::vector<int> keys;
    for (auto& [time, key, isOn] : notes())
      if (isOn) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(MIDqueryState(), 0) << c.what;
  }
}

TEST(Midi, SongOfManyEventsSpreadsOverBuffers) {
  Fixture f;
  std::vector<uint8_t> t;
  for (int i = 0; i < 2000; i++) {
    SMFvarLen(t, 1);
    t.insert(t.end(), {0x90, uint8_t(i % 128), 0x40});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  f.library({{0, SMFbuild(0, 96, {t})}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(0, kLib, 0), 1);
  plat::headless::clearMidiEvents();
  ASSERT_EQ(MIDplay(0), 1);
  runFor(12000);  // 2000 ticks of 5.2 ms
  auto n = notes();
  ASSERT_EQ(n.size(), 2000u);
  // Neighbouring notes have to carry on the count, 84 and then 85; an event lost or repeated where
  // one buffer follows another would shift the key.
  EXPECT_EQ(std::get<1>(n[1364]), 1364 % 128);
  EXPECT_EQ(std::get<1>(n[1365]), 1365 % 128);
  // The last note is at tick 2000: 2000 x 500000 / 96 is 10416666 microseconds, cut down to 10416
  // ms.
  EXPECT_EQ(std::get<0>(n[1999]), uint32_t(2000 * 500000 / 96 / 1000));
  EXPECT_EQ(MIDqueryState(), 1);
}

// The expected values fit this reckoning: level 64 gives index 64 x 100 / 127 = 50, the entry
// -1000, and 65535 x 9000 / 10000 = 58981. A master of 50 gives 50 x 655 = 32750, which is 49
// percent of 65535 when rounded down; the entry -1029 then gives 65535 x 8971 / 10000 = 58791.
TEST(Midi, VolumeThroughTheDecibelTable) {
  struct Case {
    uint32_t master, registry;
    int level;
    uint32_t device;
  } cases[] = {
      {100, 100, 0, 0},
      {100, 100, 127, 0xFFFF},
      {100, 100, 200, 0xFFFF},
      {100, 100, -1, 0xFFFF},  // a negative level is above 127 when compared unsigned
      {100, 100, 64, 58981},  // table[50] = -1000
      {50, 100, 127, 58791},  // scale 32750, table[49]
      {100, 50, 127, 58791},  // the 3D game multiplies the registry's percentage in
      {100, 100, 1, 0},       // table[0]: far below 0
      {300, 100, 127, 0xFFFF},  // counts as 100; read back as the byte 44
  };
  for (const auto& c : cases) {
    Fixture f;
    f.library({{1, SMFbuild(0, 96, {track({{0, on(60)}})})}});
    ASSERT_EQ(MIDinit(), 1);
    midRegistryPercent = c.registry;
    ASSERT_EQ(MIDload(0, kLib, 0), 1);
    ASSERT_EQ(MIDplay(0), 1);
    MIDsetMasterVolume(c.master);
    MIDsetVolume(c.level);
    EXPECT_EQ(plat::headless::midiVolume(), c.device | c.device << 16) << c.level << " " << c.master;
    EXPECT_EQ(MIDgetMasterVolume(), uint8_t(c.master));
    MIDstop();
    EXPECT_EQ(plat::headless::midiVolume(), 0xFFFFFFFFu);  // the saved volume is given back
    // The fixture doesn't reset this global, so it goes back to 100 for the tests that follow.
    midRegistryPercent = 100;
  }
}

// The clock never moves here, so each change of state comes from a call and not from the song's
// end. Slot 1 holds song 2, which keeps slot and song numbers apart.
TEST(Midi, PlayAgainPauseResumeAndAnotherSlot) {
  Fixture f(MID_GPMENU);
  auto song = SMFbuild(0, 96, {track({{0, on(60)}, {960, off(60)}})});
  f.library({{1, song}, {1, song}, {1, song}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(0, kLib, 0), 1);
  ASSERT_EQ(MIDload(1, kLib, 2), 1);
  EXPECT_EQ(MIDgetSongCount(1), 3);
  ASSERT_EQ(MIDplay(0), 1);
  // Playing the current slot again succeeds both times, and the status tells what happened: 0xFF02
  // while it already plays, 0xFF01 when it resumes from a pause.
  EXPECT_EQ(MIDplay(0), 1);
  EXPECT_EQ(midStatus.load(), 0xFF02u);
  EXPECT_EQ(MIDpause(), 1);
  EXPECT_EQ(MIDgetState(), 2);
  EXPECT_EQ(MIDplay(0), 1);
  EXPECT_EQ(midStatus.load(), 0xFF01u);
  EXPECT_EQ(MIDgetState(), 1);
  // Another slot: the current song stops first, so the device is free for it.
  ASSERT_EQ(MIDplay(1), 1);
  EXPECT_EQ(MIDgetCurrent(), 1);
  EXPECT_EQ(MIDgetSongNo(), 2);
  EXPECT_EQ(MIDdisable(), 1);
  EXPECT_EQ(MIDgetState(), 0);
  EXPECT_EQ(MIDenable(), 1);
  EXPECT_EQ(MIDgetCurrent(), 1);
  // Unloading the current slot also stops its song. A second unload finds the slot empty (0xFFE1),
  // while 16 is past the menu's slots (0xFFE0).
  EXPECT_EQ(MIDunload(1), 1);
  EXPECT_EQ(MIDqueryState(), 1);
  EXPECT_EQ(MIDunload(1), 0);
  EXPECT_EQ(midStatus.load(), 0xFFE1u);
  EXPECT_EQ(MIDunload(16), 0);
  EXPECT_EQ(midStatus.load(), 0xFFE0u);
}

TEST(Midi, SwitchingMusicBackOnReplaysOnlyWhatSwitchingItOffStopped) {
  struct Case {
    const char* before;  // what became of the song before music went off
    void (*run)();
    uint8_t stateAfterEnable;
  } cases[] = {
      {"playing", [] {}, 0},
      {"stopped by the program", [] { MIDstop(); }, 1},
      {"ended by itself", [] { runFor(2000); }, 1},
  };
  for (const auto& c : cases) {
    Fixture f(MID_GPMENU);
    f.library({{0, SMFbuild(0, 96, {track({{0, on(60)}, {96, off(60)}})})}});
    ASSERT_EQ(MIDinit(), 1);
    ASSERT_EQ(MIDload(0, kLib, 0), 1);
    ASSERT_EQ(MIDplay(0), 1);
    c.run();
    EXPECT_EQ(MIDdisable(), 1);
    // From here the list shows only what MIDenable starts; the note at tick 0 falls well within
    // the 100 ms.
    plat::headless::clearMidiEvents();
    EXPECT_EQ(MIDenable(), 1);
    EXPECT_EQ(MIDqueryState(), c.stateAfterEnable) << c.before;
    runFor(100);
    EXPECT_EQ(notes().empty(), c.stateAfterEnable != 0) << c.before;
  }
}

TEST(Midi, TheTwoDGameUnpacksCnxSongs) {
  Fixture f(MID_FERNEL2);
  MidBuild b;
  b.program = MID_FERNEL2;
  b.unpack = [](std::vector<uint8_t>& bytes) {
    // Size 0 means that the data carries no CNX header, which is no failure: the song is then used
    // as it is.
    uint32_t size = CNXgetSize(bytes.data(), bytes.size());
    if (!size) return true;
    std::vector<uint8_t> out(size);
    // Decoding goes to a second buffer, so the song's bytes are replaced only after it succeeded.
    if (!CNXdecode(out.data(), out.size(), bytes.data(), bytes.size())) return false;
    bytes.swap(out);
    return true;
  };
  MIDconfigure(b);
  auto song = SMFbuild(0, 96, {track({{0, on(60)}, {96, off(60)}})});
  auto packed = CNXencode(song.data(), song.size());
  f.library({{0, packed}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(23, kLib, 0), 1);
  ASSERT_EQ(MIDplay(23), 1);
  runFor(600);
  EXPECT_EQ(notes().size(), 2u);
  EXPECT_EQ(MIDgetLoop(), 0);
}

// The clock stands still, so a state of 1 can only come from MIDsetEnable. Switching off stops the
// song in all three builds.
TEST(Midi, SwitchingOnAgainStopsTheSongOnlyInTheThreeDGame) {
  for (MidProgram p : {MID_GPMENU, MID_FERNEL2, MID_KYR4_1}) {
    Fixture f(p);
    f.library({{1, SMFbuild(0, 96, {track({{0, on(60)}, {960, off(60)}})})}});
    ASSERT_EQ(MIDinit(), 1);
    ASSERT_EQ(MIDload(0, kLib, 0), 1);
    ASSERT_EQ(MIDplay(0), 1);
    EXPECT_EQ(MIDsetEnable(1), 1);
    EXPECT_EQ(MIDqueryState(), p == MID_KYR4_1 ? 1 : 0) << p;
    EXPECT_EQ(MIDsetEnable(0), 1);
    EXPECT_EQ(MIDqueryState(), 1) << p;
  }
}

TEST(Midi, ALoopStartsWhenThePassBeforeItEnds) {
  Fixture f;
  // A pass of 31 ticks (161.458 ms) ends between two frames of the program.
  f.library({{1, SMFbuild(0, 96, {track({{0, on(60)}, {31, off(60)}})})}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(0, kLib, 0), 1);
  ASSERT_EQ(MIDplay(0), 1);
  runFor(1000);
  std::vector<uint32_t> starts;
  for (auto& [time, key, isOn] : notes())
    if (isOn) starts.push_back(time);
  // Each start is a multiple of the pass with the fraction dropped: 3 x 161.458 = 484.375 gives
  // 484. A loop that waited for the next pump would start its second pass at 170.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 161, 322, 484, 645, 807, 968}));
}

TEST(Midi, TheEndOfASongCountsBeforeTheProgramPumps) {
  // The device has played the song out; the program has not pumped since. Every
  // operation that needs a current song finds none, as when the device stopped it.
  struct Op {
    const char* name;
    int (*run)();
    int result;
  } ops[] = {
      {"setLoop", [] { return MIDsetLoop(1); }, 0},
      {"stop", [] { return MIDstop(); }, 0},
      {"pause", [] { return MIDpause(); }, 0},
      {"restart", [] { return MIDrestart(); }, 0},
      {"getSongNo", [] { return int(MIDgetSongNo()); }, 0xFF},
      {"queryState", [] { return int(MIDqueryState()); }, 1},
      {"getCurrent", [] { return int(MIDgetCurrent()); }, 0xFF},
  };
  for (const auto& op : ops) {
    Fixture f;
    f.library({{0, SMFbuild(0, 96, {track({{0, on(60)}, {96, off(60)}})})}});
    ASSERT_EQ(MIDinit(), 1);
    ASSERT_EQ(MIDload(0, kLib, 0), 1);
    ASSERT_EQ(MIDplay(0), 1);
    // The song's 500 ms are over, but pumpEvents isn't called, so each operation has to run
    // MIDservice first itself.
    plat::headless::advanceClock(1000);
    plat::headless::midiSync();
    EXPECT_EQ(op.run(), op.result) << op.name;
    EXPECT_EQ(midStatus.load(), 0xFFF0u) << op.name;
  }
}

TEST(Midi, ALoopThatTakesNoTimeLeavesTheProgramRunning) {
  // Every event at tick 0 and the loop bit set: each pass ends the moment it starts.
  Fixture f;
  f.library({{1, SMFbuild(0, 96, {track({{0, on(60)}})})}});
  ASSERT_EQ(MIDinit(), 1);
  ASSERT_EQ(MIDload(0, kLib, 0), 1);
  ASSERT_EQ(MIDplay(0), 1);
  runFor(100);
  // One strike is one pass, so the count shows that passes of no length are still spaced out in
  // time. Otherwise a single clock step could hold them without end.
  size_t passes = notes().size();
  EXPECT_GE(passes, 50u);
  EXPECT_LE(passes, 102u);  // about one pass a millisecond
  EXPECT_EQ(MIDqueryState(), 0);
  EXPECT_EQ(MIDstop(), 1);
}
