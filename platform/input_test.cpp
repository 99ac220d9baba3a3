// Input: the headless track, acquisition and lost input, the window system's view,
// and the SDL side's key and joystick mapping.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/input_live.h"
#include "platform/backend/sdl/sdl_input.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/input.h"
#include "platform/testing.h"

#if __has_include(<SDL.h>)
#include <SDL.h>
// Stays undefined where the SDL header is not found; VirtualDevice and the InputSdl tests then
// drop out of the build and the other tests remain.
#define INPUT_TEST_SDL 1
#endif

using namespace plat;

namespace {
// ASSERT_TRUE returns from this helper only. After a refused track the calling test is marked
// failed but runs on, so the checks that follow it may fail as well.
void load(const std::string& track) {
  std::string err;
  ASSERT_TRUE(headless::loadInputTrack(track, &err)) << err;
}

// The keyboard must be acquired first, or the status check fails. It is a real read, so in the
// Taps tests it uses up a held tap.
uint8_t keyNow(int code) {
  uint8_t keys[256];
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
  return keys[code];
}
}  // namespace

// Frames count the inputFrame() calls from 0, so the third call plays frame 2. Two lines may name
// the same frame, and that one step applies both.
TEST(InputTrack, PlaysKeysMouseAndJoysticksFrameByFrame) {
  Sandbox sb;
  load("# a comment line\n"
       "0 +Z +0x1C move=5,-2 +LMB\n"
       "2 -Z at=100,50   # keys stay held until released\n"
       "2 joy1.x=0 +joy1.b3 joy1.pov=9000 joy1.name=Pad joy1.ff=1\n");
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  ASSERT_TRUE(acquire(InputDevice::Mouse));
  MouseReading m;
  inputFrame();  // frame 0
  EXPECT_EQ(keyNow(0x2C), 0x80);
  EXPECT_EQ(keyNow(0x1C), 0x80);
  ASSERT_EQ(readMouse(m), INPUT_OK);
  EXPECT_EQ(m.dx, 5);
  EXPECT_EQ(m.dy, -2);
  EXPECT_EQ(m.buttons[0], 0x80);
  inputFrame();  // frame 1: motion belongs to its frame, keys stay
  ASSERT_EQ(readMouse(m), INPUT_OK);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(keyNow(0x2C), 0x80);
  inputFrame();  // frame 2
  EXPECT_EQ(keyNow(0x2C), 0);
  int32_t x, y;
  cursorPos(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(inputFrameCount(), 3u);

  // Naming joystick 1 attaches 0 and 1, centred.
  JoystickInfo info;
  ASSERT_TRUE(joystickInfo(0, info));
  EXPECT_EQ(info.instanceName, "Joystick 1");
  ASSERT_TRUE(joystickInfo(1, info));
  // The number added to a name is the index plus one: the track's "Pad" on joystick 1 comes back
  // as "Pad 2".
  EXPECT_EQ(info.instanceName, "Pad 2");
  EXPECT_TRUE(info.forceFeedback);
  EXPECT_FALSE(joystickInfo(2, info));
  ASSERT_TRUE(acquire(InputDevice::Joystick, 1));
  JoystickState s;
  ASSERT_EQ(readJoystick(1, s), INPUT_OK);
  EXPECT_EQ(s.x, 0);
  // The track never set y, so it keeps the centre value it was attached with.
  EXPECT_EQ(s.y, 32768);
  EXPECT_EQ(s.pov[0], 9000u);
  EXPECT_EQ(s.buttons[3], 0x80);
  // The multimedia query reads the same joystick, centred point of view as 0xFFFF.
  JoyInfoEx j;
  ASSERT_TRUE(joyGetPosEx(1, j));
  EXPECT_EQ(j.x, 0u);
  EXPECT_EQ(j.buttons, 1u << 3);
  EXPECT_EQ(j.pov, 9000u);
  // Joystick 0 was never acquired, yet it answers: the multimedia query does not depend on
  // acquisition.
  ASSERT_TRUE(joyGetPosEx(0, j));
  EXPECT_EQ(j.pov, 0xFFFFu);
  EXPECT_FALSE(joyGetPosEx(2, j));
}

TEST(InputTrack, FarOutMotionWrapsAsThirtyTwoBitWords) {
  Sandbox sb;
  load("0 at=1,-1\n1 move=2147483647,-2147483648 move=2147483647,-2147483648\n");
  ASSERT_TRUE(acquire(InputDevice::Mouse));
  inputFrame();
  inputFrame();
  MouseReading m;
  ASSERT_EQ(readMouse(m), INPUT_OK);
  // Twice 2147483647 is 4294967294, which is -2 in 32 bits; twice -2147483648 is -4294967296,
  // which is 0.
  EXPECT_EQ(m.dx, -2);
  EXPECT_EQ(m.dy, 0);
  int32_t x, y;
  cursorPos(x, y);
  // The cursor wraps the same way from its start at 1,-1: 1 - 2 gives -1, and -1 + 0 stays -1.
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

// A stall moves the clock on at its frame's step, before the frame's logic reads it;
// the frames between run on time.
TEST(InputTrack, AStallMovesTheClockAtItsFrame) {
  Sandbox sb;
  load("1 stall=250 +Z\n3 stall=0\n4 stall=40 stall=2\n");
  // Total milliseconds the clock has moved after each frame's step. Frame 1 adds 250, the zero
  // stall of frame 3 is accepted and adds nothing, and the two stalls of frame 4 add up to 42,
  // which makes 292.
  const uint32_t after[] = {0, 250, 250, 250, 292, 292};
  for (int frame = 0; frame < 6; frame++) {
    uint32_t before = clockMs();
    inputFrame();
    EXPECT_EQ(clockMs() - before, after[frame] - (frame ? after[frame - 1] : 0)) << frame;
  }
  // The +Z stood behind the stall on frame 1's line, so this also shows that a stall does not cut
  // off the rest of its line.
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  EXPECT_EQ(keyNow(0x2C), 0x80);
}

TEST(InputTrack, MalformedLinesAreRefusedWithTheirNumber) {
  Sandbox sb;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 +Z\n+X\n", "line 2: a frame number first"},
      {"5 +Z\n3 -Z\n", "line 2: frames must not go back"},
      {"0 +NOSUCHKEY\n", "line 1: cannot read '+NOSUCHKEY'"},
      {"0 joy16.x=1\n", "line 1: cannot read 'joy16.x=1'"},
      {"0 move=3\n", "line 1: cannot read 'move=3'"},
      {"0 at=1,\n", "line 1: cannot read 'at=1,'"},
      {"0 joy1.x=0x\n", "line 1: cannot read 'joy1.x=0x'"},
      {"0 stall=-1\n", "line 1: cannot read 'stall=-1'"},
      {"0 stall\n", "line 1: cannot read 'stall'"},
      {"0 stall=3600001\n", "line 1: cannot read 'stall=3600001'"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(headless::loadInputTrack(c.text, &err)) << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(InputTrack, GivenWithInputOptionAtStartUp) {
  Sandbox sb;
  std::string path = sb.scratch() + "/track.txt";
  ASSERT_TRUE(writeHostFile(path, "08 +SPACE  # frame 8: decimal, even with a leading zero\n"));
  Options o = options();
  o.inputFile = path;
  std::string err;
  ASSERT_TRUE(init(o, &err)) << err;
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  // Eight steps play frames 0 to 7, so the key of frame 8 is still up; the ninth step presses it.
  for (int i = 0; i < 8; i++) inputFrame();
  EXPECT_EQ(keyNow(0x39), 0);
  inputFrame();
  EXPECT_EQ(keyNow(0x39), 0x80);
  // The second init() reads the file again. A line without a frame number now makes the whole
  // start fail, and the error says which line.
  ASSERT_TRUE(writeHostFile(path, "x\n"));
  EXPECT_FALSE(init(o, &err));
  EXPECT_NE(err.find("input track line 1"), std::string::npos);
}

TEST(InputAcquire, LostInputUntilAcquiredAgainAndNoneInTheBackground) {
  Sandbox sb;
  load("1 lost=keyboard\n2 focus=0\n3 focus=1\n");
  uint8_t keys[256];
  EXPECT_EQ(readKeyboard(keys), INPUT_FAILED);  // not acquired
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  inputFrame();
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
  inputFrame();
  EXPECT_EQ(readKeyboard(keys), INPUT_LOST);
  // A second read gives the same answer: reading reports the loss but does not clear it.
  EXPECT_EQ(readKeyboard(keys), INPUT_LOST);
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
  inputFrame();  // background
  // Going to the background takes the acquired keyboard away just as lost=keyboard did, and
  // acquire() is refused until the focus is back.
  EXPECT_EQ(readKeyboard(keys), INPUT_LOST);
  EXPECT_FALSE(acquire(InputDevice::Keyboard));
  inputFrame();
  EXPECT_TRUE(acquire(InputDevice::Keyboard));
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
}

TEST(InputAcquire, InputTakenWhileNotAcquiredIsNotLost) {
  Sandbox sb;
  load("0 lost=keyboard\n1 lost=mouse\n");
  uint8_t keys[256];
  MouseReading mouse;
  inputFrame();  // the keyboard taken before the program acquires it
  ASSERT_TRUE(acquire(InputDevice::Keyboard));
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
  ASSERT_TRUE(acquire(InputDevice::Mouse));
  unacquire(InputDevice::Mouse);
  inputFrame();  // the mouse taken after the program let it go
  ASSERT_TRUE(acquire(InputDevice::Mouse));
  EXPECT_EQ(readMouse(mouse), INPUT_OK);
  // The keyboard was acquired when the mouse was taken and still reads well, so a loss touches its
  // own device alone.
  EXPECT_EQ(readKeyboard(keys), INPUT_OK);
}

TEST(InputWindowSystem, VirtualKeysFollowTheJapaneseLayout) {
  Sandbox sb;
  load("0 +RSHIFT +Z +YEN +LMB\n");
  inputFrame();
  uint8_t vk[256];
  // Nothing was acquired here: the window system's view shows the keys without it.
  virtualKeyState(vk);
  EXPECT_EQ(vk[0xA1], 0x80);  // right shift
  EXPECT_EQ(vk[0x10], 0x80);  // and the side-less shift
  EXPECT_EQ(vk[0xA0], 0);
  EXPECT_EQ(vk['Z'], 0x80);
  EXPECT_EQ(vk[0xDC], 0x80);  // the yen key
  EXPECT_EQ(vk[0x01], 0x80);  // left mouse button
}

TEST(InputKeyNames, NamesAndCodes) {
  EXPECT_EQ(keyCodeByName("Z"), 0x2C);
  EXPECT_EQ(keyCodeByName("numpadenter"), 0x9C);
  // Hexadecimal codes must lie in 1 to 0xFF. 0x0 is refused although it is a number, because entry
  // 0 of the key state never stands for a key.
  EXPECT_EQ(keyCodeByName("0xD3"), 0xD3);
  EXPECT_EQ(keyCodeByName("0x100"), -1);
  EXPECT_EQ(keyCodeByName("0x0"), -1);
  EXPECT_EQ(keyCodeByName("WHAT"), -1);
}

#ifdef INPUT_TEST_SDL
TEST(InputSdl, ScanCodesMapToDirectInputCodes) {
  // Keys that share a scan code differ in bit 0x80: Return is 0x1C and the keypad's Enter 0x9C,
  // keypad 4 is 0x4B and the left arrow 0xCB. A scancode without a counterpart gives 0.
  struct {
    SDL_Scancode sc;
    int code;
  } cases[] = {{SDL_SCANCODE_Z, 0x2C},          {SDL_SCANCODE_RETURN, 0x1C},
               {SDL_SCANCODE_KP_ENTER, 0x9C},   {SDL_SCANCODE_LEFT, 0xCB},
               {SDL_SCANCODE_KP_4, 0x4B},       {SDL_SCANCODE_F9, 0x43},
               {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
               {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
               {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_AUDIOPLAY, 0}};
  for (auto c : cases) EXPECT_EQ(sdl::keyCodeOfScancode(c.sc), c.code) << SDL_GetScancodeName(c.sc);

  // Key events feed the live state.
  Sandbox sb;
  // Zeroed, so the event's repeat field says a first press and not an auto-repeat.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_X;
  sdl::inputEvent(e);
  EXPECT_EQ(live::input().keys[0x2D], 0x80);
  e.type = SDL_KEYUP;
  sdl::inputEvent(e);
  EXPECT_EQ(live::input().keys[0x2D], 0);
}

// A virtual SDL device plugged in while input runs; slot -1 when SDL has none.
struct VirtualDevice {
  int slot = -1;
  SDL_Joystick* joy = nullptr;
  // A step that fails returns early and leaves slot at -1, which the tests turn into a skip with
  // SDL's error text instead of a failure.
  VirtualDevice(SDL_JoystickType type, int axes, int buttons, int hats) {
    if (SDL_Init(SDL_INIT_EVENTS) != 0 || !sdl::inputStart()) return;
    int dev = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    if (dev < 0) return;
    // The event is built by hand and passed on directly, so no event loop has to run. For an added
    // device, SDL's which field is the device index, not the instance id.
    SDL_Event e{};
    e.type = SDL_JOYDEVICEADDED;
    e.jdevice.which = dev;
    sdl::inputEvent(e);
    // SDL finds a joystick by instance id only once it has been opened, so this stays null unless
    // the event above opened it. The pointer is borrowed and not closed here.
    joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(dev));
    for (int i = 0; i < kMaxJoysticks && slot < 0; i++)
      if (live::input().joys[i].attached) slot = i;
  }
  // Runs after an early return of the constructor too. The input side is stopped first, while SDL
  // is still up.
  ~VirtualDevice() {
    sdl::inputStop();
    SDL_Quit();
  }
  // Needs a slot of 0 or more. The result refers to the live state and is no copy, so a later read
  // changes what an earlier caller still holds.
  const JoystickState& read() {
    sdl::refreshJoystick(slot);
    return live::input().joys[slot].state;
  }
};

TEST(InputSdl, JoystickAxesHatAndButtonsInTheDirectInputLayout) {
  Sandbox sb;
  VirtualDevice v(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 12, 1);
  if (v.slot < 0 || !v.joy) GTEST_SKIP() << SDL_GetError();
  SDL_JoystickSetVirtualAxis(v.joy, 0, -32768);
  SDL_JoystickSetVirtualAxis(v.joy, 1, 32767);
  SDL_JoystickSetVirtualHat(v.joy, 0, SDL_HAT_LEFTUP);
  SDL_JoystickSetVirtualButton(v.joy, 11, SDL_PRESSED);
  const JoystickState& s = v.read();
  // SDL's signed axis values are moved up by 32768: -32768 becomes 0, 32767 becomes 65535, and the
  // untouched third axis at 0 becomes 32768.
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 65535);
  EXPECT_EQ(s.z, 32768);
  EXPECT_EQ(s.rx, 32768);  // no such axis: centred
  // Left and up together point 315 degrees clockwise from up, in hundredths 31500.
  EXPECT_EQ(s.pov[0], 31500u);
  EXPECT_EQ(s.buttons[11], 0x80);
  EXPECT_EQ(s.buttons[0], 0);
  SDL_JoystickSetVirtualHat(v.joy, 0, SDL_HAT_CENTERED);
  EXPECT_EQ(v.read().pov[0], 0xFFFFFFFFu);
  JoystickInfo info;
  ASSERT_TRUE(joystickInfo(v.slot, info));
  EXPECT_EQ(info.instanceName.back(), char('1' + v.slot));
}

TEST(InputSdl, GameControllerInTheLayoutOfItsDirectInputDriver) {
  Sandbox sb;
  VirtualDevice v(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  if (v.slot < 0 || !v.joy) GTEST_SKIP() << SDL_GetError();
  // The virtual controller's mapping: buttons and axes in SDL's own order.
  SDL_JoystickSetVirtualAxis(v.joy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(v.joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualButton(v.joy, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(v.joy, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(v.joy, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(v.joy, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
  const JoystickState& s = v.read();
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 32768);
  // The left trigger moves z up from the centre by half its travel: 32768 + 16383 = 49151.
  EXPECT_EQ(s.z, 32768 + 32767 / 2);
  EXPECT_EQ(s.buttons[0], 0x80);
  // Start is button 6 in SDL's order but 7 here, so the buttons are mapped and not just copied.
  EXPECT_EQ(s.buttons[7], 0x80);
  EXPECT_EQ(s.buttons[1], 0);
  // The device has no hat; the point of view is made from the direction buttons, right and down
  // giving 135 degrees.
  EXPECT_EQ(s.pov[0], 13500u);
}
#endif

TEST(Input, JoystickCapsFromTheTrack) {
  plat::Sandbox sb;
  // No inputFrame() follows: the attached joysticks and their caps can be queried as soon as the
  // track is loaded. Joystick 0 is attached along with 1 and shows the default caps.
  ASSERT_TRUE(plat::headless::loadInputTrack("0 joy1.axes=1 joy1.buttons=4\n", nullptr));
  EXPECT_EQ(plat::joyGetNumDevs(), 16u);
  plat::JoyCaps caps{};
  ASSERT_TRUE(plat::joyGetDevCaps(0, caps));
  EXPECT_EQ(caps.numAxes, 6u);
  EXPECT_EQ(caps.numButtons, 32u);
  ASSERT_TRUE(plat::joyGetDevCaps(1, caps));
  EXPECT_EQ(caps.numAxes, 1u);
  EXPECT_EQ(caps.numButtons, 4u);
  EXPECT_EQ(caps.xMax, 65535u);
  EXPECT_EQ(caps.yMin, 0u);
  EXPECT_FALSE(plat::joyGetDevCaps(2, caps));
  std::string err;
  EXPECT_FALSE(plat::headless::loadInputTrack("0 joy0.axes=9\n", &err));
}

// Taps shorter than a scan, as the real backend's events hold them.
namespace {
// One way for a program to look at a key or button. The tap tests run through the whole table,
// since each way must show a tap and then let it go.
struct TapRead {
  const char* what;
  bool button;                  // a mouse button, else the Z key
  uint8_t (*read)();            // the state one read shows (0x80 down)
};
uint8_t byKeyboard() { return keyNow(0x2C); }
uint8_t byKeyState() {
  uint8_t vk[256];
  virtualKeyState(vk);
  return vk[0x5A];
}
uint8_t byMouse() {
  MouseReading m;
  EXPECT_EQ(readMouse(m), INPUT_OK);
  return m.buttons[0];
}
uint8_t byButtonState() {
  uint8_t vk[256];
  virtualKeyState(vk);
  return vk[0x01];
}
const TapRead kTapReads[] = {
    {"DirectInput keyboard", false, byKeyboard},
    {"key state", false, byKeyState},
    {"DirectInput mouse", true, byMouse},
    {"key state's mouse button", true, byButtonState},
};

std::vector<std::pair<int, bool>> gTold;
// Other kinds of event are left out, so the tests can compare the whole list exactly.
void record(const live::Event& e) {
  if (e.kind == live::EventKind::Key || e.kind == live::EventKind::Button) gTold.push_back({e.code, e.down});
}

void press(const TapRead& r, bool down) {
  if (r.button)
    live::buttonEvent(0, down);
  else
    live::keyEvent(0x2C, down, false);
}

struct Taps : ::testing::Test {
  // As a member it is set up before the constructor's body touches the input, and goes only after
  // the destructor's body has removed the listener.
  Sandbox sb;
  Taps() {
    live::setHoldTaps(true);
    live::setEventListener(record);
    gTold.clear();
    EXPECT_TRUE(acquire(InputDevice::Keyboard));
    EXPECT_TRUE(acquire(InputDevice::Mouse));
  }
  ~Taps() override { live::setEventListener(nullptr); }
};
}  // namespace

TEST_F(Taps, ATapBetweenTwoReadsReadsPressedOnceAndIsToldInOrder) {
  for (const TapRead& r : kTapReads) {
    SCOPED_TRACE(r.what);
    int code = r.button ? 0 : 0x2C;
    gTold.clear();
    press(r, true);
    press(r, false);
    live::releaseTaps();  // a look at the events before the read: the release waits
    EXPECT_EQ(r.read(), 0x80);
    // The read has shown the press, but the listener has not yet heard of the release; it has by
    // the time the next releaseTaps() is done.
    EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{code, true}}));
    EXPECT_EQ(r.read(), 0);
    live::releaseTaps();
    EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{code, true}, {code, false}}));
    // Two taps before a read: two pairs of messages, in order.
    gTold.clear();
    press(r, true);
    press(r, false);
    press(r, true);
    press(r, false);
    // Two taps merge into one press for the reader, while the listener still gets both pairs.
    EXPECT_EQ(r.read(), 0x80);
    live::releaseTaps();
    EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{code, true}, {code, false}, {code, true}, {code, false}}));
    EXPECT_EQ(r.read(), 0);
  }
}

TEST_F(Taps, APressThatLastsAReadIsAsBefore) {
  for (const TapRead& r : kTapReads) {
    SCOPED_TRACE(r.what);
    int code = r.button ? 0 : 0x2C;
    gTold.clear();
    press(r, true);
    EXPECT_EQ(r.read(), 0x80);
    press(r, false);
    // No releaseTaps() was needed: once a read has seen the press, the release is told at once.
    EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{code, true}, {code, false}}));
    EXPECT_EQ(r.read(), 0);
  }
}

TEST_F(Taps, WithoutAReadTheReleaseIsToldOnceTheHoldIsOver) {
  live::keyEvent(0x2C, true, false);
  live::keyEvent(0x2C, false, false);
  // One millisecond short of the hold, the release still waits; at exactly kTapHoldMs it is told,
  // and the tap no longer shows in a later read.
  headless::advanceClock(live::kTapHoldMs - 1);
  live::releaseTaps();
  EXPECT_EQ(gTold.size(), 1u);
  headless::advanceClock(1);
  live::releaseTaps();
  EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{0x2C, true}, {0x2C, false}}));
  EXPECT_EQ(keyNow(0x2C), 0);
}

TEST_F(Taps, TheHeadlessTrackIsNotHeld) {
  // Undoes the fixture's setting: without the hold, a tap between two reads leaves no trace in the
  // key state.
  live::setHoldTaps(false);
  live::keyEvent(0x2C, true, false);
  live::keyEvent(0x2C, false, false);
  EXPECT_EQ(keyNow(0x2C), 0);
}

TEST_F(Taps, APadButtonTappedBetweenReadsReadsPressedOnce) {
  load("0 joy0.name=Pad\n");
  inputFrame();
  ASSERT_TRUE(acquire(InputDevice::Joystick, 0));
  JoystickState s;
  JoyInfoEx info;
  // A press is noted without any release. The first read shows it and uses it up, and the
  // multimedia query below does the same with the next one.
  live::padPressed(0, 3);
  ASSERT_EQ(readJoystick(0, s), INPUT_OK);
  EXPECT_EQ(s.buttons[3], 0x80);
  ASSERT_EQ(readJoystick(0, s), INPUT_OK);
  EXPECT_EQ(s.buttons[3], 0);
  live::padPressed(0, 3);
  ASSERT_TRUE(joyGetPosEx(0, info));
  EXPECT_EQ(info.buttons, 1u << 3);
  ASSERT_TRUE(joyGetPosEx(0, info));
  EXPECT_EQ(info.buttons, 0u);
  // A press a read has shown down already is no tap when its event comes late.
  live::input().joys[0].state.buttons[3] = 0x80;
  ASSERT_EQ(readJoystick(0, s), INPUT_OK);
  live::padPressed(0, 3);
  live::input().joys[0].state.buttons[3] = 0;
  // If the late event were held for this read, one push of the button would show as two.
  ASSERT_EQ(readJoystick(0, s), INPUT_OK);
  EXPECT_EQ(s.buttons[3], 0);
}

// A program whose buttons come from the window messages looks at the cursor once a
// scan: that look lets a held release go, so the button message's press lasts one scan.
TEST_F(Taps, ALookAtTheCursorLetsAHeldButtonGo) {
  live::buttonEvent(0, true);
  live::buttonEvent(0, false);
  live::releaseTaps();
  EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{0, true}}));
  int32_t x, y;
  // The position is not checked; the call is made for its effect on the held release.
  cursorPos(x, y);
  live::releaseTaps();
  EXPECT_EQ(gTold, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
}
