// The system screens by their effects: the main menu's wrap and close, the status
// lines, the lists with empty slots, no and yes, the options' steps, limits, reset and
// when they write the settings file.
#include "fernel2/field/uisys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gsq.h"
#include "fernel2/field/cmdscr.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/uiitem.h"
#include "fernel2/field/uitesting.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/pad.h"
#include "fernel2/gfx/scr.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {

int32_t& gv(int n) { return gsqGame.vars[n]; }

// Starts each test with three known items, empty records and no equipment, so that expected lines
// depend only on what the test sets.
struct Sys : uitest::Screens {
  Sys() {
    items("fixed 0x101 icon=40 attack=5 maxdur=100 value=100 name=Sword\nfixed 0x501 icon=50 attack=3 "
          "maxdur=0xFFFF value=80 name=Mail\nfixed 0x900 icon=7 name=Gold\n");
    for (int i = 0; i < 80; i++) ITMclear(i);
    // -1 lies outside the record range and makes a slot print the empty line.
    for (int s = 0; s < 4; s++) gv(GV_EQUIP_SLOTS + s) = -1;
    gmMode = 0, gmLoadChoice = 0;
  }
  bool exists(const std::string& path) {
    std::string bytes;
    return plat::readHostFile(path, bytes);
  }
  std::string line(int n) {
    char out[192];
    UIstatusLine(n, out, sizeof out);
    return out;
  }
  std::string value(int row) {
    char out[32];
    UIoptionValue(row, 0, out, sizeof out);
    return out;
  }
};

TEST_F(Sys, MainMenuWrapsAndCloses) {
  actFreezeMask = 0x100;
  ActRecord* m = UImainMenu();
  // Four frames bring the state from 0 to 4, the first one that reads keys, and the fifth runs
  // there.
  frames(5);
  // The menu adds 0xFF to the 0x100 already set; closing must remove only its own bits.
  EXPECT_EQ(actFreezeMask, 0x1FFu);
  key(UI_UP);
  EXPECT_EQ(ACTwordRef(m, 664 / 4), 3);  // up from the status selects the load list
  frames(3);
  key(UI_DOWN);
  EXPECT_EQ(ACTwordRef(m, 664 / 4), 0);
  frames(3);
  key(UI_ESC);
  EXPECT_FALSE(live(m));
  EXPECT_EQ(actFreezeMask, 0x100u);

  // The status screen opens, a key closes it, the menu chooses again.
  m = UImainMenu();
  frames(5);
  key(UI_Z);
  EXPECT_EQ(ACTwordRef(m, UI_STATE / 4), 5);
  // The status screen ignores keys until its state reaches 16, so a shorter wait would lose the
  // next press.
  frames(20);
  key(UI_X);
  EXPECT_EQ(ACTwordRef(m, UI_STATE / 4), 4);
  key(UI_X);
  EXPECT_FALSE(live(m));
}

TEST_F(Sys, StatusLines) {
  gv(22) = 45, gv(20) = 50, gv(28) = 1234, gv(27) = 3, gv(25) = 7, gv(23) = 20, gv(29) = 32;
  gv(44) = 25, gv(45) = 0, gv(46) = 75, gv(56) = 216000;
  ITMaddGold(300);
  EXPECT_EQ(line(0), "HP  45/ 50      EXP     1234      LV         3");
  EXPECT_EQ(line(1), "MP   7/ 20      NEXT      32      GOLD     300");
  EXPECT_EQ(line(2), "炎 25%   氷  0%   雷 75%              01:00:00");
  for (int s = 3; s < 7; s++) EXPECT_EQ(line(s), "                   －　－　－") << s;
  ITMdecode(0x101, ITMrecord(1));
  ITMrecord(1)->dur = 50;
  ITMdecode(0x501, ITMrecord(2));
  // Slot 1 points at record 0, where the gold added above lies. The sword is in both slot 0 and
  // slot 3 to show that slot 3 drops the attack and durability columns.
  gv(GV_EQUIP_SLOTS) = 1, gv(GV_EQUIP_SLOTS + 1) = 0, gv(GV_EQUIP_SLOTS + 2) = 2, gv(GV_EQUIP_SLOTS + 3) = 1;
  EXPECT_EQ(line(3), "AT   5  DUR  5/10  Sword");
  EXPECT_EQ(line(4), "         300 GOLD  Gold");
  EXPECT_EQ(line(5), "AC   3  DUR --/--  Mail");
  EXPECT_EQ(line(6), "                   Sword");
}

TEST_F(Sys, LoadListSkipsEmptySlotsAndLoadsOnYes) {
  // Fills only the middle slot, leaving slot 0 empty for the refusal and slot 1 for the load.
  ASSERT_EQ(SAVwriteSlot(1), 1);
  cmdWipe = SCRcreateWipe();
  ActRecord* parent = ACTcreate(cmdtest::idle, 0);
  // 5 is the main menu's waiting state, so the list's +1 must show up as 6.
  ACTwordRef(parent, UI_STATE / 4) = 5;
  ActRecord* l = UIloadList();
  l->parent = ACTaddr(parent);
  frames(4);
  key(UI_Z);  // slot 0 is empty: only the sound
  EXPECT_EQ(ACTwordRef(l, UI_STATE / 4), 3);
  key(UI_DOWN);
  frames(3);
  key(UI_Z);
  EXPECT_EQ(ACTwordRef(l, UI_STATE / 4), 4);
  frames(6);
  key(UI_Z);  // "no" is first
  frames(2);
  EXPECT_EQ(ACTwordRef(l, UI_STATE / 4), 3);
  EXPECT_EQ(ACTwordRef(l, 664 / 4), 1);  // the same slot selected
  key(UI_Z);
  frames(6);
  key(UI_DOWN);
  frames(4);
  key(UI_Z);  // yes
  frames(2);
  EXPECT_EQ(ACTwordRef(parent, UI_STATE / 4), 6);
  EXPECT_EQ(ACTwordRef(parent, UI_ANSWER / 4), 1);
  EXPECT_EQ(actFreezeMask, 15u);
  EXPECT_EQ(ACTwordRef(cmdWipe, SCRW_COUNTER / 4), 25);
  EXPECT_EQ(ACTwordRef(cmdWipe, SCRW_PHASE / 4), 1);
  // The parent already has its answer, but the mode must not change until the 22-frame delay has
  // run; the 25 frames below cover it.
  EXPECT_EQ(gmMode, 0u);
  frames(25);
  EXPECT_FALSE(live(l));
  EXPECT_EQ(gmMode, uint32_t(GM_MODE_CONTINUE));
  EXPECT_EQ(gmLoadChoice, 1u);
  // cmdWipe is a global that outlives this test, so it must not keep pointing at this test's
  // actor.
  cmdWipe = nullptr;
}

TEST_F(Sys, SaveListAnswersOnlyAWrittenSave) {
  // The second pass empties the save folder so that the write fails: the answer must then be 0
  // although the player chose yes.
  for (bool folder : {true, false}) {
    if (!folder) gmSaveFolder[0] = 0;
    ActRecord* parent = ACTcreate(cmdtest::idle, 0);
    // Starting from -1 makes an answer of 0 distinguishable from no answer at all.
    ACTwordRef(parent, UI_ANSWER / 4) = -1;
    ActRecord* l = UIsaveList();
    l->parent = ACTaddr(parent);
    frames(4);
    key(UI_Z);  // an empty slot asks like any other
    frames(6);
    key(UI_DOWN);
    frames(4);
    key(UI_Z);
    frames(3);
    EXPECT_FALSE(live(l));
    EXPECT_EQ(ACTwordRef(parent, UI_ANSWER / 4), folder ? 1 : 0);
    EXPECT_EQ(ACTwordRef(parent, UI_STATE / 4), 1);
    SavHeader h;
    EXPECT_EQ(SAVslotHeader(0, &h), folder ? 1 : 0);
    ACTdelete(parent);
  }
}

TEST_F(Sys, OptionsStepsLimitsAndReset) {
  ActRecord* o = UIoptions(1);
  frames(5);
  struct Step {
    int32_t from;
    uint16_t dir;
    const char* shown;
    int32_t to;
  } volume[] = {{127, UI_LEFT, "9", 115}, {19, UI_LEFT, "OFF", 0}, {0, UI_RIGHT, "1", 12}, {108, UI_RIGHT, "10", 127}};
  for (const Step& s : volume) {
    // Set after UIoptions has opened, since opening loads the stored settings; the flag is kept in
    // step with the volume.
    gmBgmVolume = s.from, gmBgmOn = s.from != 0;
    key(s.dir);
    EXPECT_EQ(gmBgmVolume, s.to) << s.from;
    EXPECT_EQ(value(0), s.shown) << s.from;
    EXPECT_EQ(gmBgmOn, s.to != 0 ? 1u : 0u);
    frames(3);
  }
  gmBgmVolume = 127;
  EXPECT_EQ(value(0), "10");
  // Writing the selection word directly picks a row without pressing down repeatedly.
  ACTwordRef(o, 664 / 4) = 2, gmSkipLimit = 1;  // skip: no lower than OFF
  key(UI_LEFT);
  frames(3);
  EXPECT_EQ(gmSkipLimit, 1u);
  EXPECT_EQ(value(2), "OFF");
  ACTwordRef(o, 664 / 4) = 5, gmSpeedOption = 4;  // speed wraps
  key(UI_RIGHT);
  frames(3);
  // (4 + 5 + 1) % 5 is 0, which shows as 16 ms.
  EXPECT_EQ(value(5), "16ms");
  ACTwordRef(o, 664 / 4) = 3, gmEffectsLevel = 1;
  key(UI_LEFT);
  frames(3);
  EXPECT_EQ(value(3), "LOW");
  bltEnabled = 1;
  key(UI_X);  // leaving after LOW turns translucency off, after MID on
  EXPECT_FALSE(live(o));
  EXPECT_EQ(bltEnabled, 0u);
  // Opened with 0, so a final 1 can only come from the step from LOW to MID.
  o = UIoptions(0);
  frames(5);
  ACTwordRef(o, 664 / 4) = 3, gmEffectsLevel = 0;
  key(UI_RIGHT);
  frames(3);
  EXPECT_EQ(value(3), "MID");
  key(UI_X);
  EXPECT_EQ(bltEnabled, 1u);

  // No change: the settings file is not written; a reset restores and writes.
  std::string file = sb.driveC() + "/saves/system.sav";
  o = UIoptions(1);
  // Removing the file makes its later absence proof that an unchanged exit writes nothing.
  std::remove(file.c_str());
  frames(5);
  key(UI_X);
  EXPECT_FALSE(exists(file));
  o = UIoptions(0);
  gmSeVolume = 12, gmSkipLimit = 2, gmGaugeType = 1;
  frames(5);
  ACTwordRef(o, 664 / 4) = 7;
  // This press both selects the reset and marks the settings as changed, which is what makes the
  // exit write the file.
  key(UI_RIGHT);
  frames(3);
  key(UI_Z);
  EXPECT_FALSE(live(o));
  EXPECT_EQ(gmSeVolume, 127);
  EXPECT_EQ(gmSkipLimit, 5u);
  EXPECT_EQ(gmGaugeType, 0u);
  EXPECT_EQ(bltEnabled, 1u);
  EXPECT_TRUE(exists(file));
}

}  // namespace

namespace {

// The grid has no parent link to the menu, so this follows the polled exchange: the grid reaches
// 99, the menu sets 102, the grid goes and the menu returns to choosing.
TEST_F(Sys, MainMenuClosesTheArrangeGridItWaitsOn) {
  ActRecord* m = UImainMenu();
  frames(5);
  key(UI_DOWN);
  frames(3);
  key(UI_Z);
  EXPECT_EQ(ACTwordRef(m, UI_STATE / 4), 5);
  ActRecord* g = UIactor(uint32_t(ACTwordRef(m, 668 / 4)));
  ASSERT_NE(g, nullptr);
  frames(2);
  key(UI_X);
  EXPECT_EQ(ACTwordRef(g, UIG_STATE / 4), 99);
  frames(2);
  EXPECT_FALSE(live(g));
  frames(3);
  EXPECT_EQ(ACTwordRef(m, UI_STATE / 4), 4);
  key(UI_X);
  EXPECT_FALSE(live(m));
  // Both screens are gone, so no freeze bit may remain from either.
  EXPECT_EQ(actFreezeMask, 0u);
}

}  // namespace
