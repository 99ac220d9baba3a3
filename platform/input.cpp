/*
 * Gives the programs DirectInput-style device reads, virtual-key states, cursor calls and joystick
 * calls in the manner of winmm, all drawn from one shared live input state. The backend is stepped
 * and started through its operations table, while this code keeps which devices are acquired and
 * whether the mouse is exclusive. A device must be attached and acquired before a
 * DirectInput-style read succeeds, and acquired again after a loss. The virtual-key, cursor and
 * joyGetPosEx calls skip that acquisition. Reads also notify the live state that keys, buttons or
 * a pad were looked at; peekVirtualKeyState does not.
 */
#include "platform/input.h"

#include <cstdlib>
#include <cstring>

#include "platform/backend/input_live.h"
#include "platform/backendops.h"
#include "platform/text.h"

namespace plat {

namespace {
// A device the program acquired, and the losses of its input counted when it was:
// one lost since then reports lost input until it is acquired again.
struct Acquisition {
  bool acquired = false;
  uint32_t losses = 0;
};
Acquisition gKeyboard, gMouse, gJoys[kMaxJoysticks];
// A setting that outlives acquisition: acquire applies it to the backend and unacquire lifts it
// there, but the flag itself stays for the next acquire.
bool gMouseExclusive = false;

// The index matters only for joysticks; one outside 0 to kMaxJoysticks - 1 gives null, which
// callers must check.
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
    case InputDevice::Keyboard: return live::input().keyboard;
    case InputDevice::Mouse: return live::input().mouse;
    case InputDevice::Joystick:
      return index >= 0 && index < kMaxJoysticks && live::input().joys[index].attached;
  }
  return false;
}

// A read of a device: not acquired fails; lost input is reported until the device
// is acquired again.
InputStatus readable(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  // Checked before the losses, so a device that was unplugged reports failure rather than lost
  // input.
  if (!a || !a->acquired || !attached(d, index)) return INPUT_FAILED;
  // Any difference counts as a loss. Acquired at count 2, a device reads as lost once the count is
  // 3, until acquire stores the 3.
  return a->losses != live::losses(d, index) ? INPUT_LOST : INPUT_OK;
}

// The Japanese 106-key layout of the window system: DirectInput key code to virtual
// key (the modifiers also set their side-less virtual key, see below).
struct KeyPair {
  uint8_t code, vk;
};
// Each code appears once, but several codes may share a virtual key, such as 0x1C and 0x9C, which
// both give 0x0D. Looking up by code is therefore unique, while the reverse is not. The number pad
// gives its digit keys whatever the state of NumLock.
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
// Several names may stand for one code, such as RETURN and ENTER. The digit names mean the keys,
// not numbers: "1" is code 0x02.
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

// Clears the acquisitions directly instead of through unacquire, so relative mouse mode is not
// switched off from here as it is in inputStop.
void inputReset() {
  live::reset();
  gKeyboard = gMouse = Acquisition{};
  for (Acquisition& a : gJoys) a = Acquisition{};
  gMouseExclusive = false;
}

bool inputStart() { return backendOps().inputStart(); }

bool inputMayPress(int button) { return backendOps().inputMayPress(button); }

// The devices are released before the backend stops, because releasing an exclusive mouse still
// calls the backend to end relative mode. The exclusive setting itself is kept.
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

bool keyboardPresent() { return live::input().keyboard; }
bool mousePresent() { return live::input().mouse; }

bool joystickInfo(int index, JoystickInfo& out) {
  if (!attached(InputDevice::Joystick, index)) return false;
  const live::Joystick& j = live::input().joys[index];
  // A long product name is cut, never the number: instance names stay within a path's
  // length (259 characters), as the programs keep them.
  std::string number = " " + std::to_string(index + 1);
  std::string name = j.name.empty() ? std::string("Joystick") : j.name;
  // The number counts from 1, so a nameless pad at index 0 becomes "Joystick 1". There the number
  // with its space takes 2 bytes, leaving 257 for the name.
  out.instanceName = name.substr(0, 259 - number.size()) + number;
  out.forceFeedback = j.forceFeedback;
  return true;
}

// The backend is asked only while the mouse is acquired; otherwise the choice waits for acquire.
// If the backend refuses, the old setting stays.
bool setMouseExclusive(bool on) {
  if (gMouse.acquired && !backendOps().setRelativeMouse(on)) return false;
  gMouseExclusive = on;
  return true;
}

// Fails for a missing device or while the program is not in the foreground. Calling it again on an
// acquired device is how lost input is cleared, since it stores the current loss count.
bool acquire(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (!a || !attached(d, index) || !live::input().foreground) return false;
  // Done before the record is touched, so a refusal leaves the mouse's acquisition as it was.
  if (d == InputDevice::Mouse && gMouseExclusive && !backendOps().setRelativeMouse(true)) return false;
  a->acquired = true;
  a->losses = live::losses(d, index);
  return true;
}

void unacquire(InputDevice d, int index) {
  Acquisition* a = acquisitionOf(d, index);
  if (!a) return;
  // Needs the acquired flag as it was, so it comes before the flag is cleared; a second unacquire
  // then leaves the backend alone.
  if (d == InputDevice::Mouse && a->acquired && gMouseExclusive) backendOps().setRelativeMouse(false);
  a->acquired = false;
}

// On failure or lost input the caller's array is left unwritten, so the status must be checked
// before the keys are used.
InputStatus readKeyboard(uint8_t keys[256]) {
  InputStatus s = readable(InputDevice::Keyboard, 0);
  if (s != INPUT_OK) return s;
  std::memcpy(keys, live::input().keys, 256);
  keys[0] = 0;
  live::keysRead();
  return INPUT_OK;
}

InputStatus readMouse(MouseReading& out) {
  InputStatus s = readable(InputDevice::Mouse, 0);
  if (s != INPUT_OK) return s;
  live::Input& in = live::input();
  out.dx = in.dx;
  out.dy = in.dy;
  // Motion is handed out once: a read that returns 5 is followed by one that returns 0 if the
  // mouse rested. A failed read returns earlier and leaves the motion in place.
  in.dx = in.dy = 0;
  std::memcpy(out.buttons, in.buttons, 3);
  live::buttonsRead();
  return INPUT_OK;
}

InputStatus readJoystick(int index, JoystickState& out) {
  InputStatus s = readable(InputDevice::Joystick, index);
  if (s != INPUT_OK) return s;
  // The pad is refreshed before its state is copied; the other way round the caller would get the
  // state from before the refresh.
  backendOps().refreshJoystick(index);
  out = live::input().joys[index].state;
  live::padRead(index, out);
  return INPUT_OK;
}

JoystickState centredJoystick() {
  JoystickState s{};
  // 32768 is the middle of the 0 to 65535 range that joyGetDevCaps reports. A hat at rest is all
  // ones, since 0 would mean pushed up.
  s.x = s.y = s.z = s.rx = s.ry = s.rz = 32768;
  for (uint32_t& p : s.pov) p = 0xFFFFFFFFu;
  return s;
}

void virtualKeyState(uint8_t vk[256]) {
  peekVirtualKeyState(vk);
  live::keysRead();
  live::buttonsRead();
}

void peekVirtualKeyState(uint8_t vk[256]) {
  const live::Input& in = live::input();
  std::memset(vk, 0, 256);
  // Combined with OR because keys share virtual keys: with Enter held and the number pad's Enter
  // up, a plain assignment would let the second clear the first. The mask leaves each entry 0 or
  // 0x80.
  for (const KeyPair& p : kLayout106) vk[p.vk] |= in.keys[p.code] & 0x80;
  // The side-less modifiers follow either side.
  vk[0x10] = vk[0xA0] | vk[0xA1];
  vk[0x11] = vk[0xA2] | vk[0xA3];
  vk[0x12] = vk[0xA4] | vk[0xA5];
  vk[0x01] = in.buttons[0] & 0x80;
  vk[0x02] = in.buttons[1] & 0x80;
  vk[0x04] = in.buttons[2] & 0x80;
}

// Gives the sided key for a modifier, so code 0x2A yields 0xA0 and not 0x10. Zero means the layout
// has no such key; no entry maps to 0.
int virtualKeyOf(int keyCode) {
  for (const KeyPair& p : kLayout106)
    if (p.code == keyCode) return p.vk;
  return 0;
}

void cursorPos(int32_t& x, int32_t& y) {
  const live::Input& in = live::input();
  x = in.cursorX;
  y = in.cursorY;
  // A program that takes its buttons from the window messages (the games without the
  // DirectInput mouse) looks at the mouse through the cursor once a scan.
  live::buttonsRead();
}

void setCursorPos(int32_t x, int32_t y) {
  live::Input& in = live::input();
  // The stored position changes at once, so a cursorPos right after this call does not depend on
  // the backend reporting the move. The values are not clamped here.
  in.cursorX = x;
  in.cursorY = y;
  backendOps().warpCursor(x, y);
}

// Needs the pad attached but not acquired, unlike readJoystick. The three rotation axes go out as
// r, u and v.
bool joyGetPosEx(int id, JoyInfoEx& out) {
  if (!attached(InputDevice::Joystick, id)) return false;
  backendOps().refreshJoystick(id);
  JoystickState s = live::input().joys[id].state;
  live::padRead(id, s);
  out.x = uint32_t(s.x);
  out.y = uint32_t(s.y);
  out.z = uint32_t(s.z);
  out.r = uint32_t(s.rx);
  out.u = uint32_t(s.ry);
  out.v = uint32_t(s.rz);
  out.buttons = 0;
  // Button b becomes bit b, so buttons 0 and 2 held give 0x5; only the first 32 are looked at.
  for (int b = 0; b < 32; b++)
    if (s.buttons[b] & 0x80) out.buttons |= 1u << b;
  // Angles run from 0 to 35999 in hundredths of a degree. Anything above, such as the all-ones
  // value of a centred hat, becomes 0xFFFF, while 9000 passes unchanged.
  out.pov = s.pov[0] > 35999 ? 0xFFFF : s.pov[0];
  return true;
}

// Counts the slots, not the pads plugged in; joyGetDevCaps tells which ids are attached.
uint32_t joyGetNumDevs() { return kMaxJoysticks; }

bool joyGetDevCaps(int id, JoyCaps& out) {
  if (!attached(InputDevice::Joystick, id)) return false;
  const live::Joystick& j = live::input().joys[id];
  out = JoyCaps{0, 65535, 0, 65535, 0, 65535, uint32_t(j.buttons), uint32_t(j.axes)};
  return true;
}

int keyCodeByName(const std::string& name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    char* end = nullptr;
    long v = std::strtol(name.c_str() + 2, &end, 16);
    // The whole rest must be hex and lie within 1 to 255: "0x1C" gives 28, while "0x0", "0x100"
    // and "0x1G" give -1.
    return (*end == 0 && v > 0 && v < 256) ? int(v) : -1;
  }
  for (const KeyName& k : kKeyNames)
    if (equalNoCase(name, k.name)) return k.code;
  return -1;
}


}  // namespace plat
