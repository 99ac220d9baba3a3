// Input of both games, driven by headless input tracks.
#include "engine/inp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/headless/headless_input.h"
#include "platform/debug.h"
#include "platform/testing.h"
#include "services/reg.h"

namespace {

// What a test changes about the start of a game. The defaults give the 2D game in a window with
// every setting missing; Game stores the settings before INPinit runs, so a device switched off
// there is off from the first frame.
struct GameSetup {
  int build = INP_FERNEL2;
  int fullScreen = 0;
  uint32_t mask = 7;
  std::vector<std::pair<const char*, uint8_t>> settings;  // SystemInfo bytes
};

// A game's input started on a fresh platform with a track; each INPscan plays one frame.
struct Game {
  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so INPinit and INPterm both run while the sandbox exists.
  plat::Sandbox sb;
  explicit Game(const std::string& track, const GameSetup& setup = {}) {
    for (auto& [name, value] : setup.settings) REGsetSysByte(name, value);
    std::string err;
    // The track has to be loaded before INPinit, because the joysticks it names are looked for
    // during the start and not at the first scan.
    EXPECT_TRUE(plat::headless::loadInputTrack(track, &err)) << err;
    // Keys, mouse and the last-input mark are globals that outlive a Game, so they are reset by
    // hand or a key held at the end of one test would still be down in the next.
    std::memset(inpKeys, 0, sizeof inpKeys);
    inpMouse = InpMouse{0, 0, 0, 0, {0, 0, 640, 480}, 1, 0};
    inpLastInputKeys = 0;
    INPsetBuild(setup.build);
    EXPECT_EQ(INPinit(nullptr, plat::Hwnd::None, setup.mask, setup.fullScreen), 1);
    INPactiveKeyboard(1);
    INPactiveMouse(1);
    INPactiveJoystick(1);
  }
  ~Game() { INPterm(); }
  void scan(int n = 1) {
    for (int i = 0; i < n; i++) INPscan();
  }
};

GameSetup build(int b) {
  GameSetup s;
  s.build = b;
  return s;
}

}  // namespace

TEST(InpSettings, DefaultsAndStoredValues) {
  plat::Sandbox sb;
  INPsetBuild(INP_KYR4_1);
  INPloadSettings();
  EXPECT_EQ(inpSettings.diKeyboard, 1);
  EXPECT_EQ(inpSettings.diMouse, 1);
  EXPECT_EQ(inpSettings.diJoypad, 1);
  EXPECT_EQ(inpSettings.xLow, 16384u);
  EXPECT_EQ(inpSettings.xHi, 49152u);
  EXPECT_EQ(inpSettings.yLow, 16384u);
  EXPECT_EQ(inpSettings.yHi, 49152u);
  // Only three values are stored before the second load. The others must keep their defaults one
  // by one, which the unchanged xHi shows.
  REGsetSysByte("DI_MOUSE", 0);
  REGsetSysDword("DI_XLOW", 1000);
  REGsetSysDword("DI_YHI", 60000);
  INPloadSettings();
  EXPECT_EQ(inpSettings.diMouse, 0);
  EXPECT_EQ(inpSettings.xLow, 1000u);
  EXPECT_EQ(inpSettings.yHi, 60000u);
  EXPECT_EQ(inpSettings.xHi, 49152u);
}

// The stored value and the loaded one are opposites: 0 gives 1 and the non-zero 2 gives 0. A
// missing value counts like a stored 0.
TEST(InpSettings, MenuKeepsTheInvertedDdMode) {
  plat::Sandbox sb;
  INPsetBuild(INP_MENU);
  INPloadSettings();
  EXPECT_EQ(inpSettings.ddMode, 1);  // missing
  REGsetSysByte("DDmode", 0);
  INPloadSettings();
  EXPECT_EQ(inpSettings.ddMode, 1);
  REGsetSysByte("DDmode", 2);
  INPloadSettings();
  EXPECT_EQ(inpSettings.ddMode, 0);
}

// The default limits 16384 and 49152 still belong to the middle, on both axes: x = 16383 is left
// and 49153 is right, while the limits themselves set nothing. Case i is played as frame i, so one
// scan per case keeps the track and the table in step.
TEST(InpJoystick, AxisThresholds) {
  struct Case {
    int x, y;
    bool left, right, up, down;
  } cases[] = {
      {32768, 32768, false, false, false, false}, {16383, 32768, true, false, false, false},
      {49153, 32768, false, true, false, false},  {16384, 49152, false, false, false, false},
      {49152, 16384, false, false, false, false}, {32768, 16383, false, false, true, false},
      {0, 65535, true, false, false, true},
  };
  std::string track;
  for (size_t i = 0; i < std::size(cases); i++)
    track += std::to_string(i) + " joy0.x=" + std::to_string(cases[i].x) + " joy0.y=" + std::to_string(cases[i].y) + "\n";
  Game g(track);
  for (const Case& c : cases) {
    g.scan();
    EXPECT_EQ(inpKeys[INPjoyEntry(0, INP_JOY_LEFT)] != 0, c.left) << c.x;
    EXPECT_EQ(inpKeys[INPjoyEntry(0, INP_JOY_RIGHT)] != 0, c.right) << c.x;
    EXPECT_EQ(inpKeys[INPjoyEntry(0, INP_JOY_UP)] != 0, c.up) << c.y;
    EXPECT_EQ(inpKeys[INPjoyEntry(0, INP_JOY_DOWN)] != 0, c.down) << c.y;
  }
}

// The point of view comes in hundredths of a degree and goes out as a direction from 1 to 8 in
// steps of 4500: 9000 / 4500 + 1 = 3 and 31500 / 4500 + 1 = 8. Both -1 and 0x8000 mean centred and
// give 0.
TEST(InpJoystick, StateWithPointOfViewAndButtons) {
  struct Case {
    int64_t pov;
    int32_t expected;
  } cases[] = {{0, 1}, {9000, 3}, {31500, 8}, {-1, 0}, {0x8000, 0}};
  // Frame 0 gets two track lines, this one and the first of the loop. Values set here hold through
  // the later frames, so they can be checked after the last scan; the y axis is never set and
  // rests at 32768.
  std::string track = "0 joy0.x=100 joy0.rz=7 joy0.s0=5 +joy0.b0 +joy0.b31\n";
  for (size_t i = 0; i < std::size(cases); i++)
    track += std::to_string(i) + " joy0.pov=" + std::to_string(cases[i].pov) + "\n";
  Game g(track, build(INP_KYR4_1));
  InpJoyState s;
  for (const Case& c : cases) {
    g.scan();
    // Joysticks are asked for by their number, which starts at 1, whereas INPjoyEntry and
    // inpJoysticks count from 0.
    INPgetJoystick(1, &s);
    EXPECT_EQ(s.pov, c.expected) << c.pov;
  }
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 32768);
  EXPECT_EQ(s.rz, 7);
  EXPECT_EQ(s.slider, 5);
  EXPECT_EQ(s.buttons, 0x80000001u);
  // An unknown number gives zeros; no record, nothing written.
  std::memset(&s, 0x55, sizeof s);
  INPgetJoystick(3, &s);
  InpJoyState zero{};
  EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
  INPgetJoystick(1, nullptr);
}

// The number is the run of digits at the end of the name, read as decimal: "Pad 07" is 7 and "Pad
// 12" is 12, not 2. No space is needed before it, and a name without digits gives 0.
TEST(InpJoystick, NumberFromTheInstanceName) {
  struct {
    const char* name;
    int number;
  } cases[] = {{"Joystick 1", 1}, {"Pad 2", 2}, {"Pad 12", 12}, {"Pad 10", 10},
               {"Pad 07", 7},     {"X9", 9},    {"Pad", 0},     {"", 0}};
  for (auto c : cases) EXPECT_EQ(INPjoystickNumber(c.name), c.number) << c.name;
}

// With 300 characters of product name the joystick must still get number 1. The pad value 0x0101
// is left (0x0001) plus button 0 (0x0100), and the lookup by number finds the same record.
TEST(InpJoystick, ALongProductNameKeepsItsNumber) {
  Game g("0 joy0.name=" + std::string(300, 'P') + " joy0.x=0 +joy0.b0\n", build(INP_KYR4_1));
  g.scan();
  EXPECT_EQ(inpJoysticks[0].number, 1);
  EXPECT_EQ(INPgetPad(0), 0x0101);
  InpJoyState s;
  INPgetJoystick(1, &s);
  EXPECT_EQ(s.buttons, 1u);
}

// With DI_JOYPAD at 0 the joysticks are read without DirectInput. Each one is given a different
// direction, so the checks for a clear entry show that no state leaks from one slot into the
// other.
TEST(InpJoystick, FallbackQueriesJoysticksByIdIntoTheirSlots) {
  GameSetup fallback;
  fallback.settings = {{"DI_JOYPAD", 0}};
  Game g("0 joy0.x=0 joy1.y=65535 +joy1.b2\n1 joys=1\n", fallback);
  g.scan();
  EXPECT_TRUE(inpKeys[INPjoyEntry(0, INP_JOY_LEFT)]);
  EXPECT_FALSE(inpKeys[INPjoyEntry(0, INP_JOY_DOWN)]);
  EXPECT_TRUE(inpKeys[INPjoyEntry(1, INP_JOY_DOWN)]);
  EXPECT_EQ(inpKeys[INPjoyEntry(1, INP_JOY_BUTTON0 + 2)], 0x80);
  EXPECT_FALSE(inpKeys[INPjoyEntry(1, INP_JOY_LEFT)]);
  InpJoyState s;
  INPgetJoystick(2, &s);
  EXPECT_EQ(s.y, 65535);
  // Button 2 is bit 2 of the mask, hence 4, and at the same time its own entry in inpKeys.
  EXPECT_EQ(s.buttons, 4u);
  // A joystick pulled out leaves nothing held.
  g.scan();
  EXPECT_FALSE(inpKeys[INPjoyEntry(1, INP_JOY_DOWN)]);
}

TEST(InpJoystick, SecondJoystickFeedsKeyMapOne) {
  Game g("0 joy1.x=0 +joy1.b1\n", build(INP_KYR4_1));
  g.scan();
  // Left is 0x0001 and button 1 sets both 0x0020 and 0x0200. Key map 0 stays empty because the
  // second joystick feeds map 1 alone.
  EXPECT_EQ(INPgetPad(1), 0x0001 | 0x0020 | 0x0200);
  EXPECT_EQ(INPgetPad(0), 0);
}

// Each row gives the bits one press sets in both key maps. The same key often differs by game: Z
// is 0x0100 in the 3D game and 0x0110 in the 2D game, and the left mouse button counts only in the
// 3D game.
TEST(InpKeyMaps, BothGamesBothMaps) {
  struct Case {
    int build;
    const char* press;
    uint16_t map0, map1;
  } cases[] = {
      {INP_KYR4_1, "+Z", 0x0100, 0x0040},
      {INP_FERNEL2, "+Z", 0x0110, 0x0140},
      {INP_KYR4_1, "+LEFT", 0x0001, 0},
      {INP_FERNEL2, "+NUMPAD4", 0x0001, 0x0001},
      {INP_KYR4_1, "+J", 0, 0x0001},
      {INP_KYR4_1, "+RETURN", 0x0100, 0x0050},
      {INP_FERNEL2, "+RETURN", 0x0050, 0x0050},
      {INP_FERNEL2, "+ESCAPE", 0x00A0, 0x00A0},
      {INP_KYR4_1, "+ESCAPE", 0x0200, 0x00A0},
      {INP_FERNEL2, "+F1", 0x0080, 0},
      {INP_KYR4_1, "+F1", 0, 0},
      {INP_FERNEL2, "+LSHIFT", 0x0800, 0},
      {INP_FERNEL2, "+F5 +F9 +F3", 0xE000, 0},
      {INP_KYR4_1, "+D", 0x2000, 0x4000},
      {INP_FERNEL2, "+D +F", 0, 0xC000},
      {INP_KYR4_1, "+LMB", 0x0100, 0},
      {INP_KYR4_1, "+MMB", 0x0400, 0},
      {INP_FERNEL2, "+LMB", 0, 0},
      {INP_KYR4_1, "+joy0.b9", 0x0400, 0},
      {INP_KYR4_1, "+joy0.b8", 0x0800, 0},
      {INP_FERNEL2, "+joy0.b8", 0x00C0, 0},
      {INP_FERNEL2, "+joy0.b7", 0x0800, 0},
      {INP_KYR4_1, "+joy1.b8", 0, 0x00C0},
      {INP_FERNEL2, "+joy1.b0", 0, 0x0110},
  };
  for (const Case& c : cases) {
    // A new Game for every row, so no key of an earlier row is still held when the maps are read.
    Game g(std::string("0 ") + c.press + "\n", build(c.build));
    g.scan();
    EXPECT_EQ(INPgetPad(0), c.map0) << c.build << c.press;
    EXPECT_EQ(INPgetPad(1), c.map1) << c.build << c.press;
    // There are two maps; any check beyond them, here number 2, reads as nothing pressed.
    EXPECT_EQ(INPgetPad(2), 0);
  }
}

TEST(InpKeyboard, WindowSystemFallbackByTheTranslationTable) {
  GameSetup fallback;
  fallback.settings = {{"DI_KEYBOARD", 0}};
  Game g("0 +Z +RSHIFT +LBRACKET +CONVERT\n1 -Z\n", fallback);
  g.scan();
  EXPECT_EQ(inpKeys[0x2C], 0x80);
  EXPECT_EQ(inpKeys[0x36], 0x80);
  EXPECT_EQ(inpKeys[0x2A], 0x80);  // the side-less shift pairs with the left one
  EXPECT_EQ(inpKeys[0x91], 0x80);  // the Japanese '@' key
  EXPECT_EQ(inpKeys[0x79], 0);     // its virtual key has no pair
  // Keys without a pair must not be collected in entry 0.
  EXPECT_EQ(inpKeys[0], 0);
  EXPECT_EQ(INPgetPad(0), 0x0910);  // Z, and the left shift through the side-less one
  g.scan();
  EXPECT_EQ(inpKeys[0x2C], 0);
}

// Plays every key code that has a virtual key, one at a time, through the keyboard fallback and
// looks at which entries of inpKeys come up.
TEST(InpKeyboard, WindowSystemVirtualKeysMeetTheTranslationTable) {
  // Each key alone: the fallback finds its virtual key again, as the same key or as
  // a key of the same virtual key (the two Enter keys, the side-less modifiers), or
  // nothing where the table has no pair for it. The table pairs the two bracket keys
  // of the 106-key layout by their characters, the layout by their positions.
  std::string track;
  std::vector<int> codes;
  for (int c = 1; c < 256; c++)
    if (plat::virtualKeyOf(c)) codes.push_back(c);
  for (size_t i = 0; i < codes.size(); i++) {
    char line[64];
    // Key i goes down on frame 2i and up on frame 2i + 1, so each pass of the loop below has to
    // scan exactly twice. With at most 255 codes both lines take about 20 characters, well within
    // the buffer.
    std::snprintf(line, sizeof line, "%zu +0x%02X\n%zu -0x%02X\n", 2 * i, codes[i], 2 * i + 1, codes[i]);
    track += line;
  }
  GameSetup fallback;
  fallback.settings = {{"DI_KEYBOARD", 0}};
  Game g(track, fallback);
  int same = 0;
  for (int c : codes) {
    g.scan();
    int vk = plat::virtualKeyOf(c);
    int found = 0;
    // Leaves 0 when no entry is down, the entry when there is one, and -1 when there are several;
    // once it is -1 it stays so.
    for (int k = 1; k < 256; k++)
      if (inpKeys[k] & 0x80) found = found ? -1 : k;
    // Turns a left or right modifier into its side-less virtual key: 0xA3, the right Ctrl, gives
    // 0x10 + 3 / 2 = 0x11. Other keys stay as they are, so sideless differs from vk only for these
    // six.
    int sideless = vk >= 0xA0 && vk <= 0xA5 ? 0x10 + (vk - 0xA0) / 2 : vk;
    if (c == 0x1B || c == 0x2B) {
      EXPECT_EQ(found, c == 0x1B ? 0x1A : 0x1B) << std::hex << c;
    } else if (found > 0) {
      int back = plat::virtualKeyOf(found);
      // Accepts the same virtual key, or a sided modifier found for a side-less one.
      EXPECT_TRUE(back == vk || (back >= 0xA0 && back <= 0xA5 && 0x10 + (back - 0xA0) / 2 == sideless))
          << std::hex << c << " came back as " << found;
      same += found == c;
    } else if (found < 0) {
      // The side-less modifier pairs with the left key beside the key itself.
      EXPECT_NE(sideless, vk) << std::hex << c;
    }
    // Plays the release frame, so that the next key is again alone.
    g.scan();
  }
  // A key that is not found at all passes the loop unless it is a bracket key. This count keeps
  // the test from succeeding when the fallback finds next to nothing.
  EXPECT_GT(same, 100);
}

// Losing the device in the foreground is repaired within the scan and logs nothing. Without focus
// the read fails, is logged, and leaves the old key state; once focus is back a plain scan is
// enough to recover.
TEST(InpKeyboard, LostInputIsAcquiredAgain) {
  Game g("0 +Z\n1 lost\n2 focus=0\n3 focus=1 -Z\n");
  g.scan(2);
  EXPECT_EQ(inpKeys[0x2C], 0x80);
  EXPECT_FALSE(plat::debugLogHas("GetDeviceState"));
  g.scan();  // in the background the read fails and the state stays
  EXPECT_TRUE(plat::debugLogHas("INPscan : DirectInputDevice_GetDeviceState error(KEYBOARD)"));
  EXPECT_TRUE(plat::debugLogHas("INPscan : DirectInputDevice_GetDeviceState error(MOUSE)"));
  EXPECT_EQ(inpKeys[0x2C], 0x80);
  // Still in the background, so acquiring fails here too and is logged under this function's own
  // name.
  INPactiveKeyboard(1);
  EXPECT_TRUE(plat::debugLogHas("INPactiveKeyboard : DirectInputDevice_Acquire"));
  g.scan();
  EXPECT_EQ(inpKeys[0x2C], 0);
}

// Follows one cursor through the two ways of clipping. The clipped position is in inpMouse and
// under mode 0 of INPgetMousePos, while mode 1 gives the position before clipping, here x = -1000.
TEST(InpMouse, FullScreenClipping) {
  GameSetup full;
  full.fullScreen = 1;
  Game g("0 move=-1000,20\n1 move=50,5000\n2 move=-100,0\n", full);
  g.scan();
  EXPECT_EQ(inpMouse.x, 0);
  EXPECT_EQ(inpMouse.y, 20);
  int32_t x, y;
  INPgetMousePos(&x, &y, 1);
  EXPECT_EQ(x, -1000);
  EXPECT_EQ(y, 20);
  // The last two values are width and height, so the largest y inside is 50 + 100 - 1 = 149.
  InpRect area{100, 50, 200, 100};
  INPsetMouseArea(&area, 1);
  g.scan();
  INPgetMousePos(&x, &y, 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 149);
  // A null area with flag 0 stops the clipping to the area but keeps the stored rectangle, whose
  // left edge is still 100 afterwards.
  INPsetMouseArea(nullptr, 0);
  g.scan();
  EXPECT_EQ(inpMouse.x, 0);  // below left now
  EXPECT_EQ(inpMouse.area.left, 100);
  x = y = 7;
  // An unknown mode writes nothing, so x keeps the 7 put there before.
  INPgetMousePos(&x, &y, 2);
  EXPECT_EQ(x, 7);
  INPsetMousePos(30, 40);
  EXPECT_EQ(inpMouse.x, 30);
}

// In a window the position is read from the system cursor, and dx holds the motion of the one
// frame: 300 - 400 = -100 with dx = -400, then dx = 0 on frame 2, for which the track has no line.
TEST(InpMouse, WindowedPositionFromTheCursorAndMotionFromTheDevice) {
  Game g("0 at=300,200\n1 move=-400,0 +RMB\n3 lost=mouse\n");
  g.scan();
  EXPECT_EQ(inpMouse.x, 300);
  g.scan();
  EXPECT_EQ(inpMouse.x, -100);  // a window does not clip
  EXPECT_EQ(inpMouse.dx, -400);
  EXPECT_EQ(inpKeys[INP_MOUSE_RIGHT], 0x80);
  g.scan();
  EXPECT_EQ(inpMouse.dx, 0);
  INPsetMousePos(10, 20);
  int32_t x, y;
  // Asks the platform itself, since in a window setting the position must move the real cursor;
  // the next scan reads it back from there.
  plat::cursorPos(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  g.scan();
  EXPECT_EQ(inpMouse.x, 10);
  EXPECT_FALSE(plat::debugLogHas("error(MOUSE)"));
}

// Without the mouse device the motion is the difference of two cursor positions, taken before
// clipping: -50 - 10 = -60 and 700 - 10 = 690, although the position stops at 0 and 479.
TEST(InpMouse, FallbackCursorMotionAndClipping) {
  GameSetup s;
  s.fullScreen = 1;
  s.settings = {{"DI_MOUSE", 0}};
  Game g("0 at=10,10\n1 at=-50,700\n", s);
  g.scan(2);
  EXPECT_EQ(inpMouse.x, 0);
  EXPECT_EQ(inpMouse.y, 479);
  EXPECT_EQ(inpMouse.dx, -60);
  EXPECT_EQ(inpMouse.dy, 690);
}

// Buttons are taken from the window procedure only when the 3D game runs with DI_MOUSE at 0. The
// call returns 1 when it took the button and 0 when it refused, as for the entry 300; a button
// taken shows in the pad without a scan.
TEST(InpMouse, ButtonsFromTheWindowProcedureIn3DBuildOnly) {
  GameSetup s = build(INP_KYR4_1);
  s.settings = {{"DI_MOUSE", 0}};
  {
    Game g("", s);
    EXPECT_EQ(INPsetMouseButton(INP_MOUSE_LEFT, 1), 1);
    EXPECT_EQ(INPgetPad(0), 0x0100);
    EXPECT_EQ(INPsetMouseButton(INP_MOUSE_LEFT, 0), 1);
    EXPECT_EQ(INPgetPad(0), 0);
    EXPECT_EQ(INPsetMouseButton(300, 1), 0);
  }
  {
    // The blocks end each Game, and with it the input, before the next one starts. This one has
    // the device in use, so the call is refused.
    Game g("", build(INP_KYR4_1));
    EXPECT_EQ(INPsetMouseButton(INP_MOUSE_LEFT, 1), 0);
  }
  // DI_MOUSE is still 0 in s, so it is the build alone that refuses here.
  s.build = INP_FERNEL2;
  Game g("", s);
  EXPECT_EQ(INPsetMouseButton(INP_MOUSE_LEFT, 1), 0);
}

// A hidden position reads as 10000. Releasing Z on frame 2 does not bring it back; only the mouse
// motion of frame 4 does. X hides it again on frame 6 and the button on frame 7 shows it.
TEST(InpMouse, ThreeDGameHidesThePositionAfterAKeyPress) {
  Game g("0 at=5,6\n1 +Z\n2 -Z\n4 move=1,0\n5 +0x94\n6 -0x94 +X\n7 +LMB\n", build(INP_KYR4_1));
  int32_t x, y;
  // Entry 148 does not count as a key; a mouse button wins over a key held with it.
  const int32_t expected[] = {5, 10000, 10000, 10000, 6, 6, 10000, 6};
  for (int32_t want : expected) {
    g.scan();
    INPgetMousePos(&x, &y, 0);
    EXPECT_EQ(x, want) << "frame " << plat::inputFrameCount() - 1;
  }
  EXPECT_EQ(y, 6);
}

TEST(InpMouse, TwoDGameAlwaysGivesThePosition) {
  Game g("0 at=5,6 +Z\n");
  g.scan();
  int32_t x, y;
  INPgetMousePos(&x, &y, 0);
  EXPECT_EQ(x, 5);
  // The mark that hides the position in the 3D game stays 0 even with Z held.
  EXPECT_EQ(inpLastInputKeys, 0);
}

TEST(InpDiagnostics, UninitializedAndDevices) {
  plat::Sandbox sb;
  INPterm();
  INPscan();
  INPsetHwnd(plat::Hwnd::None, 0);
  EXPECT_TRUE(plat::debugLogHas("INPscan : DirectInput no initialized"));
  EXPECT_TRUE(plat::debugLogHas("INPsetHwnd : DirectInput no initialized"));
  // The message is also the last one, so INPsetHwnd logs nothing after finding that there is no
  // DirectInput.
  EXPECT_EQ(plat::debugLog().back(), "INPsetHwnd : DirectInput no initialized");
}

TEST(InpDiagnostics, ForceFeedbackAndAJoystickGoneBeforeItsDevice) {
  GameSetup s;
  s.mask = 15;
  Game g("0 joy0.ff=1 joy1.x=0\n1 joys=0\n", s);
  // Logged during the start of Game, before any scan, so the track's frame 0 already describes the
  // joysticks then.
  EXPECT_TRUE(plat::debugLogHas("INPsetHwnd : ForceFeedback device found"));
  EXPECT_EQ(inpJoysticks[0].forceFeedback, 1);
  EXPECT_EQ(inpJoysticks[1].forceFeedback, 0);
  g.scan(2);
  EXPECT_TRUE(plat::debugLogHas("INPscan : DirectInputDevice_GetDeviceState error(JOYSTICK)"));
  // Both joysticks went away on frame 1 but are still listed, so making their devices anew fails
  // and is logged.
  INPsetHwnd(plat::Hwnd::None, 0);
  EXPECT_TRUE(plat::debugLogHas("INPsetHwnd : DirectInput_CreateDevice error(Joystick)"));
}
