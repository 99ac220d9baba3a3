// The menu's sound front end and wave player on the headless wave-out device.
#include "services/wav.h"

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/backend/headless/headless_audio.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/testing.h"
#include "services/msd.h"
#include "services/reg.h"
#include "services/sound.h"
#include "tools/writers/wlkwriter.h"

namespace {

const char kBank[] = "C:\\GPmenu.wlk";

// With flags 0 a sample is 8-bit mono, one byte for each step at 11025 a second: 11025 bytes play
// for a second, 1102 for about 100 ms.
WlkEntry sample(uint32_t bytes, uint8_t flags = 0) {
  WlkEntry e;
  e.rate = 11025;
  e.flags = flags;
  e.data.assign(bytes, 0xC0);
  return e;
}

struct Menu {
  plat::Sandbox sb;
  // The percentages go into the registry before MSDinit, because WAVinit has them read as soon as
  // it has a device.
  explicit Menu(uint32_t wave = 100) {
    REGsetSysByte("WavVolume", wave);
    REGsetSysByte("MidiVolume", 100);
    EXPECT_EQ(MSDinit(0, MSD_MIDI | MSD_WAVE), 1);
  }
  ~Menu() { MSDterm(); }
  int load(const std::vector<uint8_t>& bytes, uint32_t bank = 0) {
    plat::writeHostFile(sb.driveC() + "/GPmenu.wlk", std::string(bytes.begin(), bytes.end()));
    return WAVloadBank(bank, kBank);
  }
};

}  // namespace

TEST(MenuWave, ANewSampleCutsOffTheOneThatPlays) {
  Menu m;
  ASSERT_EQ(m.load(WLKbuild(WlkLayout::V0200, {sample(11025), sample(1102), sample(1102, 0x20)})), 1);
  EXPECT_EQ(WAVplay(0, 0), 0u);
  plat::headless::advanceClock(10);
  EXPECT_EQ(WAVplay(0, 1), 0u);
  EXPECT_EQ(plat::headless::playingVoices(), 1);
  // At 160 ms the short sample is over, while the long one would have 840 ms left and would show
  // up if it were resumed.
  plat::headless::advanceClock(150);
  EXPECT_EQ(plat::headless::playingVoices(), 0);  // the long one did not come back
  // A looping entry plays once.
  EXPECT_EQ(WAVplay(0, 2), 0u);
  plat::headless::advanceClock(150);
  EXPECT_EQ(plat::headless::playingVoices(), 0);
  // Cleared so that the status checked below comes from this failure. Entry 3 is one past the
  // bank's three.
  midStatus = 0;
  EXPECT_EQ(WAVplay(0, 3), 0xFFu);
  EXPECT_EQ(MSDgetStatus(), 0xFFFFu);
  midStatus = 0;
  EXPECT_EQ(WAVplay(17, 0), 0xFFu);
  EXPECT_EQ(MSDgetStatus(), 0xFFFFu);
  // Freeing bank 0 closes the device.
  EXPECT_EQ(WAVplay(0, 0), 0u);
  WAVfreeBank(0);
  EXPECT_EQ(plat::headless::playingVoices(), 0);
}

TEST(MenuWave, DeviceVolumeFromTheWavePercentage) {
  Menu m(50);
  ASSERT_EQ(m.load(WLKbuild(WlkLayout::Old, {sample(100)})), 1);
  EXPECT_EQ(WAVplay(0, 0), 0u);
  // 50 percent at 655 a percent is 32750, the same in the low and the high half.
  EXPECT_EQ(plat::headless::waveOutVolume(), 32750u | 32750u << 16);
  MSDterm();
  EXPECT_EQ(plat::headless::waveOutVolume(), 0xFFFFFFFFu);  // given back at the end
}

TEST(MenuWave, BanksAreCheckedAndAllFreedAtTheEnd) {
  Menu m;
  EXPECT_EQ(m.load(WLKbuild(WlkLayout::V0200, {sample(10)}, 0, "0201")), 0);
  EXPECT_EQ(MSDgetStatus(), 0xFD01u);
  // 300 entries are more than the 256 a bank has room for.
  std::vector<WlkEntry> many(300, sample(2));
  EXPECT_EQ(m.load(WLKbuild(WlkLayout::Old, many)), 0);
  EXPECT_EQ(MSDgetStatus(), 0xFD00u);
  // Bank 16 is the last one, so a clean-up that stopped short of it would leave a sample that
  // still plays.
  ASSERT_EQ(m.load(WLKbuild(WlkLayout::V0200, {sample(10)}), 16), 1);
  WAVterm();
  WAVinit(0);
  EXPECT_EQ(WAVplay(16, 0), 0xFFu);
}

TEST(MenuWave, NoWaveDevice) {
  plat::Sandbox sb;
  plat::headless::setSoundDevices(false, true);
  EXPECT_EQ(MSDinit(0, MSD_MIDI | MSD_WAVE), 1);
  // Without a device the answer is 1, neither the 0 of a playing sample nor the 0xFF of a refused
  // one.
  EXPECT_EQ(WAVplay(0, 0), 1u);
  EXPECT_EQ(MSDgetStatus(), 0xFFFFu);
  EXPECT_EQ(WAVloadBank(0, kBank), 1);
  EXPECT_EQ(MIDisEnabled(), 1);  // the MIDI player started all the same
  MSDterm();
}
