#include "platform/input.h"

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/backend/input_live.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace plat {

namespace {
live::Input gLive;

struct Acquisition {
  bool acquired = false;
  bool lost = false;
};
Acquisition gKeyboard, gMouse, gJoys[kMaxJoysticks];
bool gMouseExclusive = false;

Acquisition* acquisitionOf(InputDevice d, int index) {
  switch (d) {
    case InputDevice::Keyboard: return &gKeyboard;
    case InputDevice::Mouse: return &gMouse;
    case InputDevice::Joystick:
      return index >= 0 && index < kMaxJoysticks ? &gJoys[index] : nullptr;
  }
  return nullptr;
}

bool attached(InputDevice d, int index) {
  switch (d) {
    case InputDevice::Keyboard: return gLive.keyboard;
    case InputDevice::Mouse: return gLive.mouse;
    case InputDevice::Joystick:
      return index >= 0 && index < kMaxJoysticks && gLive.joys[index].attached;
  }
  return false;
}

// A read of a device: not acquired fails; lost input is reported until the device
// is acquired again.
InputStatus readable(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (!a || !a->acquired || !attached(d, index)) return INPUT_FAILED;
  return a->lost ? INPUT_LOST : INPUT_OK;
}

// The Japanese 106-key layout of the window system: DirectInput key code to virtual
// key (the modifiers also set their side-less virtual key, see below).
struct KeyPair {
  uint8_t code, vk;
};
constexpr KeyPair kLayout106[] = {
    {0x01, 0x1B}, {0x02, 0x31}, {0x03, 0x32}, {0x04, 0x33}, {0x05, 0x34}, {0x06, 0x35},
    {0x07, 0x36}, {0x08, 0x37}, {0x09, 0x38}, {0x0A, 0x39}, {0x0B, 0x30}, {0x0C, 0xBD},
    {0x0D, 0xDE}, {0x0E, 0x08}, {0x0F, 0x09}, {0x10, 0x51}, {0x11, 0x57}, {0x12, 0x45},
    {0x13, 0x52}, {0x14, 0x54}, {0x15, 0x59}, {0x16, 0x55}, {0x17, 0x49}, {0x18, 0x4F},
    {0x19, 0x50}, {0x1A, 0xC0}, {0x1B, 0xDB}, {0x1C, 0x0D}, {0x1D, 0xA2}, {0x1E, 0x41},
    {0x1F, 0x53}, {0x20, 0x44}, {0x21, 0x46}, {0x22, 0x47}, {0x23, 0x48}, {0x24, 0x4A},
    {0x25, 0x4B}, {0x26, 0x4C}, {0x27, 0xBB}, {0x28, 0xBA}, {0x29, 0x19}, {0x2A, 0xA0},
    {0x2B, 0xDD}, {0x2C, 0x5A}, {0x2D, 0x58}, {0x2E, 0x43}, {0x2F, 0x56}, {0x30, 0x42},
    {0x31, 0x4E}, {0x32, 0x4D}, {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF}, {0x36, 0xA1},
    {0x37, 0x6A}, {0x38, 0xA4}, {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70}, {0x3C, 0x71},
    {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77},
    {0x43, 0x78}, {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91}, {0x47, 0x67}, {0x48, 0x68},
    {0x49, 0x69}, {0x4A, 0x6D}, {0x4B, 0x64}, {0x4C, 0x65}, {0x4D, 0x66}, {0x4E, 0x6B},
    {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x52, 0x60}, {0x53, 0x6E}, {0x57, 0x7A},
    {0x58, 0x7B}, {0x64, 0x7C}, {0x65, 0x7D}, {0x66, 0x7E}, {0x70, 0x15}, {0x73, 0xE2},
    {0x79, 0x1C}, {0x7B, 0x1D}, {0x7D, 0xDC}, {0x8D, 0x92}, {0x90, 0xDE}, {0x91, 0xC0},
    {0x92, 0xBA}, {0x93, 0xDF}, {0x94, 0x19}, {0x95, 0x03}, {0x9C, 0x0D}, {0x9D, 0xA3},
    {0xB3, 0x6C}, {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0xA5}, {0xC5, 0x13}, {0xC7, 0x24},
    {0xC8, 0x26}, {0xC9, 0x21}, {0xCB, 0x25}, {0xCD, 0x27}, {0xCF, 0x23}, {0xD0, 0x28},
    {0xD1, 0x22}, {0xD2, 0x2D}, {0xD3, 0x2E}, {0xDB, 0x5B}, {0xDC, 0x5C}, {0xDD, 0x5D},
};

struct KeyName {
  const char* name;
  uint8_t code;
};
constexpr KeyName kKeyNames[] = {
    {"ESCAPE", 0x01}, {"ESC", 0x01}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05},
    {"5", 0x06}, {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"0", 0x0B},
    {"MINUS", 0x0C}, {"EQUALS", 0x0D}, {"BACK", 0x0E}, {"BACKSPACE", 0x0E}, {"TAB", 0x0F},
    {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13}, {"T", 0x14}, {"Y", 0x15},
    {"U", 0x16}, {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"LBRACKET", 0x1A},
    {"RBRACKET", 0x1B}, {"RETURN", 0x1C}, {"ENTER", 0x1C}, {"LCONTROL", 0x1D}, {"A", 0x1E},
    {"S", 0x1F}, {"D", 0x20}, {"F", 0x21}, {"G", 0x22}, {"H", 0x23}, {"J", 0x24},
    {"K", 0x25}, {"L", 0x26}, {"SEMICOLON", 0x27}, {"APOSTROPHE", 0x28}, {"GRAVE", 0x29},
    {"LSHIFT", 0x2A}, {"BACKSLASH", 0x2B}, {"Z", 0x2C}, {"X", 0x2D}, {"C", 0x2E},
    {"V", 0x2F}, {"B", 0x30}, {"N", 0x31}, {"M", 0x32}, {"COMMA", 0x33}, {"PERIOD", 0x34},
    {"SLASH", 0x35}, {"RSHIFT", 0x36}, {"MULTIPLY", 0x37}, {"LMENU", 0x38}, {"LALT", 0x38},
    {"SPACE", 0x39}, {"CAPITAL", 0x3A}, {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D},
    {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43},
    {"F10", 0x44}, {"NUMLOCK", 0x45}, {"SCROLL", 0x46}, {"NUMPAD7", 0x47}, {"NUMPAD8", 0x48},
    {"NUMPAD9", 0x49}, {"SUBTRACT", 0x4A}, {"NUMPAD4", 0x4B}, {"NUMPAD5", 0x4C},
    {"NUMPAD6", 0x4D}, {"ADD", 0x4E}, {"NUMPAD1", 0x4F}, {"NUMPAD2", 0x50},
    {"NUMPAD3", 0x51}, {"NUMPAD0", 0x52}, {"DECIMAL", 0x53}, {"F11", 0x57}, {"F12", 0x58},
    {"KANA", 0x70}, {"CONVERT", 0x79}, {"NOCONVERT", 0x7B}, {"YEN", 0x7D},
    {"NUMPADENTER", 0x9C}, {"RCONTROL", 0x9D}, {"DIVIDE", 0xB5}, {"SYSRQ", 0xB7},
    {"RMENU", 0xB8}, {"RALT", 0xB8}, {"PAUSE", 0xC5}, {"HOME", 0xC7}, {"UP", 0xC8},
    {"PRIOR", 0xC9}, {"PGUP", 0xC9}, {"LEFT", 0xCB}, {"RIGHT", 0xCD}, {"END", 0xCF},
    {"DOWN", 0xD0}, {"NEXT", 0xD1}, {"PGDN", 0xD1}, {"INSERT", 0xD2}, {"DELETE", 0xD3},
    {"LWIN", 0xDB}, {"RWIN", 0xDC}, {"APPS", 0xDD},
};
}  // namespace

namespace live {
namespace {
EventListener gListener = nullptr;
}

Input& input() { return gLive; }

void setEventListener(EventListener listener) { gListener = listener; }
void notify(const Event& e) {
  if (gListener) gListener(e);
}

namespace {
struct Tap {
  bool unseen = false;   // down, and no read has seen it yet
  bool held = false;     // its release is held back
  bool let = false;      // released by a read; the release is still to be told
  uint32_t heldAt = 0;
};
bool gHoldTaps = false;
Tap gKeyTaps[256], gButtonTaps[3];
bool gPadTapped[kMaxJoysticks][32];
bool gPadShown[kMaxJoysticks][32];  // what the last read of the pad showed down

void tellKey(int code, bool down, bool repeat) {
  Event e{EventKind::Key};
  e.code = code;
  e.down = down;
  e.repeat = repeat;
  notify(e);
}

void tellButton(int button, bool down) {
  Event e{EventKind::Button};
  e.code = button;
  e.down = down;
  notify(e);
}

// A press: a release held or let go for the key's or button's last press is told
// first, so that two taps between reads still make two pairs of messages in order.
void flush(Tap& t, uint8_t& state, bool isKey, int code) {
  if (!t.held && !t.let) return;
  t.held = t.let = false;
  state = 0;
  isKey ? tellKey(code, false, false) : tellButton(code, false);
}

// A release: held while no read has seen the press.
bool holdsRelease(Tap& t) {
  if (!gHoldTaps || !t.unseen) return false;
  t.held = true;
  t.heldAt = clockMs();
  return true;
}

void read(Tap* taps, uint8_t* state, int n) {
  for (int i = 0; i < n; i++) {
    taps[i].unseen = false;
    if (!taps[i].held) continue;
    taps[i].held = false;
    taps[i].let = true;
    state[i] = 0;
  }
}

void release(Tap* taps, uint8_t* state, int n, bool isKey) {
  uint32_t now = clockMs();
  for (int i = 0; i < n; i++) {
    Tap& t = taps[i];
    if (t.held && now - t.heldAt >= kTapHoldMs) {
      t.held = false;
      t.let = true;
      state[i] = 0;
    }
    if (!t.let) continue;
    t.let = false;
    isKey ? tellKey(i, false, false) : tellButton(i, false);
  }
}
}  // namespace

void keyEvent(int code, bool down, bool repeat) {
  if (code <= 0 || code > 255) return;
  Tap& t = gKeyTaps[code];
  if (down) flush(t, gLive.keys[code], true, code);
  bool was = (gLive.keys[code] & 0x80) != 0;
  if (down && !was) t.unseen = true;
  if (!down && was && holdsRelease(t)) return;
  gLive.keys[code] = down ? 0x80 : 0;
  if (was == down && !repeat) return;
  tellKey(code, down, repeat && was && down);
}

void buttonEvent(int button, bool down) {
  if (button < 0 || button > 2) return;
  Tap& t = gButtonTaps[button];
  if (down) flush(t, gLive.buttons[button], false, button);
  bool was = (gLive.buttons[button] & 0x80) != 0;
  if (down && !was) t.unseen = true;
  if (!down && was && holdsRelease(t)) return;
  gLive.buttons[button] = down ? 0x80 : 0;
  if (was == down) return;
  tellButton(button, down);
}

void setHoldTaps(bool on) { gHoldTaps = on; }
void keysRead() { read(gKeyTaps, gLive.keys, 256); }
void buttonsRead() { read(gButtonTaps, gLive.buttons, 3); }

void releaseTaps() {
  release(gKeyTaps, gLive.keys, 256, true);
  release(gButtonTaps, gLive.buttons, 3, false);
}

void padPressed(int index, int button) {
  if (index < 0 || index >= kMaxJoysticks || button < 0 || button >= 32) return;
  if (!gPadShown[index][button]) gPadTapped[index][button] = true;
}

void padRead(int index, JoystickState& state) {
  if (index < 0 || index >= kMaxJoysticks) return;
  for (int b = 0; b < 32; b++) {
    if (gPadTapped[index][b]) state.buttons[b] = 0x80;
    gPadTapped[index][b] = false;
    gPadShown[index][b] = (state.buttons[b] & 0x80) != 0;
  }
}

void reset() {
  gLive = Input{};
  gHoldTaps = false;
  for (Tap& t : gKeyTaps) t = Tap{};
  for (Tap& t : gButtonTaps) t = Tap{};
  for (int i = 0; i < kMaxJoysticks; i++)
    for (int b = 0; b < 32; b++) gPadTapped[i][b] = gPadShown[i][b] = false;
  gKeyboard = gMouse = Acquisition{};
  for (Acquisition& a : gJoys) a = Acquisition{};
  gMouseExclusive = false;
}

void loseInput(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (a && a->acquired) a->lost = true;
}

void setForeground(bool on) {
  bool was = gLive.foreground;
  gLive.foreground = on;
  if (was != on) {
    Event e{EventKind::Focus};
    e.down = on;
    notify(e);
  }
  if (on) return;
  loseInput(InputDevice::Keyboard, 0);
  loseInput(InputDevice::Mouse, 0);
  for (int i = 0; i < kMaxJoysticks; i++) loseInput(InputDevice::Joystick, i);
}
}  // namespace live

namespace {
bool gInputFails;
}

namespace headless {
void setInputFails(bool fails) { gInputFails = fails; }
}  // namespace headless

bool inputStart() {
  // A test may make the devices fail.
  return !gInputFails && backendOps().inputStart();
}

void inputStop() {
  unacquire(InputDevice::Keyboard);
  unacquire(InputDevice::Mouse);
  for (int i = 0; i < kMaxJoysticks; i++) unacquire(InputDevice::Joystick, i);
  backendOps().inputStop();
}

void inputFrame() {
  backendOps().inputStep();
}

uint32_t inputFrameCount() { return backendOps().inputSteps(); }

bool keyboardPresent() { return gLive.keyboard; }
bool mousePresent() { return gLive.mouse; }

bool joystickInfo(int index, JoystickInfo& out) {
  if (!attached(InputDevice::Joystick, index)) return false;
  const live::Joystick& j = gLive.joys[index];
  // A long product name is cut, never the number: instance names stay within a path's
  // length (259 characters), as the programs keep them.
  std::string number = " " + std::to_string(index + 1);
  std::string name = j.name.empty() ? std::string("Joystick") : j.name;
  out.instanceName = name.substr(0, 259 - number.size()) + number;
  out.forceFeedback = j.forceFeedback;
  return true;
}

bool setMouseExclusive(bool on) {
  if (gMouse.acquired && !backendOps().setRelativeMouse(on)) return false;
  gMouseExclusive = on;
  return true;
}

bool acquire(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (!a || !attached(d, index) || !gLive.foreground) return false;
  if (d == InputDevice::Mouse && gMouseExclusive && !backendOps().setRelativeMouse(true)) return false;
  a->acquired = true;
  a->lost = false;
  return true;
}

void unacquire(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (!a) return;
  if (d == InputDevice::Mouse && a->acquired && gMouseExclusive) backendOps().setRelativeMouse(false);
  a->acquired = false;
  a->lost = false;
}

InputStatus readKeyboard(uint8_t keys[256]) {
  InputStatus s = readable(InputDevice::Keyboard, 0);
  if (s != INPUT_OK) return s;
  std::memcpy(keys, gLive.keys, 256);
  keys[0] = 0;
  live::keysRead();
  return INPUT_OK;
}

InputStatus readMouse(MouseReading& out) {
  InputStatus s = readable(InputDevice::Mouse, 0);
  if (s != INPUT_OK) return s;
  out.dx = gLive.dx;
  out.dy = gLive.dy;
  gLive.dx = gLive.dy = 0;
  std::memcpy(out.buttons, gLive.buttons, 3);
  live::buttonsRead();
  return INPUT_OK;
}

InputStatus readJoystick(int index, JoystickState& out) {
  InputStatus s = readable(InputDevice::Joystick, index);
  if (s != INPUT_OK) return s;
  backendOps().refreshJoystick(index);
  out = gLive.joys[index].state;
  live::padRead(index, out);
  return INPUT_OK;
}

JoystickState centredJoystick() {
  JoystickState s{};
  s.x = s.y = s.z = s.rx = s.ry = s.rz = 32768;
  for (uint32_t& p : s.pov) p = 0xFFFFFFFFu;
  return s;
}

void virtualKeyState(uint8_t vk[256]) {
  live::virtualKeys(vk);
  live::keysRead();
  live::buttonsRead();
}

void live::virtualKeys(uint8_t vk[256]) {
  std::memset(vk, 0, 256);
  for (const KeyPair& p : kLayout106) vk[p.vk] |= gLive.keys[p.code] & 0x80;
  // The side-less modifiers follow either side.
  vk[0x10] = vk[0xA0] | vk[0xA1];
  vk[0x11] = vk[0xA2] | vk[0xA3];
  vk[0x12] = vk[0xA4] | vk[0xA5];
  vk[0x01] = gLive.buttons[0] & 0x80;
  vk[0x02] = gLive.buttons[1] & 0x80;
  vk[0x04] = gLive.buttons[2] & 0x80;
}

int virtualKeyOf(int keyCode) {
  for (const KeyPair& p : kLayout106)
    if (p.code == keyCode) return p.vk;
  return 0;
}

void cursorPos(int32_t& x, int32_t& y) {
  x = gLive.cursorX;
  y = gLive.cursorY;
  // A program that takes its buttons from the window messages (the games without the
  // DirectInput mouse) looks at the mouse through the cursor once a scan.
  live::buttonsRead();
}

void setCursorPos(int32_t x, int32_t y) {
  gLive.cursorX = x;
  gLive.cursorY = y;
  backendOps().warpCursor(x, y);
}

bool joyGetPosEx(int id, JoyInfoEx& out) {
  if (!attached(InputDevice::Joystick, id)) return false;
  backendOps().refreshJoystick(id);
  JoystickState s = gLive.joys[id].state;
  live::padRead(id, s);
  out.x = uint32_t(s.x);
  out.y = uint32_t(s.y);
  out.z = uint32_t(s.z);
  out.r = uint32_t(s.rx);
  out.u = uint32_t(s.ry);
  out.v = uint32_t(s.rz);
  out.buttons = 0;
  for (int b = 0; b < 32; b++)
    if (s.buttons[b] & 0x80) out.buttons |= 1u << b;
  out.pov = s.pov[0] > 35999 ? 0xFFFF : s.pov[0];
  return true;
}

uint32_t joyGetNumDevs() { return kMaxJoysticks; }

bool joyGetDevCaps(int id, JoyCaps& out) {
  if (!attached(InputDevice::Joystick, id)) return false;
  const live::Joystick& j = gLive.joys[id];
  out = JoyCaps{0, 65535, 0, 65535, 0, 65535, uint32_t(j.buttons), uint32_t(j.axes)};
  return true;
}

int keyCodeByName(const std::string& name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    char* end = nullptr;
    long v = std::strtol(name.c_str() + 2, &end, 16);
    return (*end == 0 && v > 0 && v < 256) ? int(v) : -1;
  }
  for (const KeyName& k : kKeyNames)
    if (equalNoCase(name, k.name)) return k.code;
  return -1;
}


}  // namespace plat
