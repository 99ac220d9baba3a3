/*
 * Gathers keyboard, mouse and joystick state into inpKeys and the device records once per INPscan,
 * and answers queries from that snapshot until the next scan. INPinit loads the settings, starts
 * the platform layer, enumerates devices and hands over to INPsetHwnd, which marks the wanted ones
 * created. A DirectInput device then delivers data only after its INPactive call has acquired it,
 * while the fallback paths need no acquiring. INPsetBuild selects the row of kBuilds that decides
 * the key maps and the per-program rules, so it has to come first. INPterm gives the devices back
 * and stops the layer.
 */
#include "engine/inp.h"

#include <cstdio>
#include <cstring>

#include "platform/debug.h"
#include "services/reg.h"

using plat::InputDevice;

uint8_t inpKeys[INP_KEY_COUNT];
// Same values as the fallbacks in INPloadSettings, so code that runs before loading sees the
// defaults.
InpSettings inpSettings = {1, 1, 1, 16384, 49152, 16384, 49152, 1};
InpMouse inpMouse = {0, 0, 0, 0, {0, 0, 640, 480}, 1, 0};
int inpLastInputKeys = 0;
// A device record passes through three stages: found is set by INPenumDevices, created by
// INPsetHwnd, acquired by the INPactive calls. releaseDevices undoes the last two and leaves found
// alone, so a new window can reuse the enumeration.
InpDevice inpKeyboard;
InpDevice inpMouseDevice;
InpJoystick inpJoysticks[16];

namespace {

// First entries of joystick slots 0 and 1, 272 and 288. With B added, J0 + B + 1 is 277, button 1
// of the first slot. These exceed 255, which is why map entries are 16 bits wide.
constexpr int J0 = INP_JOY_BASE, J1 = INP_JOY_BASE + 16;
constexpr int L = 0, R = 1, U = 2, D = 3, B = 4;  // slot entries; B + n is button n
constexpr int M_L = INP_MOUSE_LEFT, M_R = INP_MOUSE_RIGHT, M_M = INP_MOUSE_MIDDLE;

// Key maps: per pad bit up to 8 entries of the key-state array, a 0 ends the list.
using KeyMap = uint16_t[16][8];

// Fills pad bits 0 to 3 in the order left, right, up, down, each from the arrow key, the numeric
// pad key and the stick direction of the slot starting at s.
#define INP_ARROWS(s) {0xCB, 0x4B, (s) + L}, {0xCD, 0x4D, (s) + R}, {0xC8, 0x48, (s) + U}, {0xD0, 0x50, (s) + D}
// Bits 4-7 of the second map, the same in both games.
#define INP_MAP1_CONFIRM                                                                              \
  {0x1C, 0x9C, 0x39, J1 + B + 0, J1 + B + 2}, {0x01, 0x52, J1 + B + 1}, {0x1C, 0x9C, 0x39, J1 + B + 8, 0x2C}, \
      {0x01, J1 + B + 8}

constexpr KeyMap kKyrMap0 = {
    INP_ARROWS(J0),
    {}, {}, {}, {},
    {0x2C, 0x1C, 0x9C, 0x39, M_L, J0 + B + 0},
    {0x2D, 0xD3, 0x52, 0x01, M_R, J0 + B + 1},
    {0x2E, 0xCF, 0x4E, M_M, J0 + B + 2, J0 + B + 9},
    {0x1E, 0x0E, 0x4A, J0 + B + 3, J0 + B + 8},
    {0x1F, 0xD2, 0xB5, J0 + B + 4},
    {0x20, 0xC7, 0x37, J0 + B + 5},
    {0x11, 0xC9, J0 + B + 6},
    {0x12, 0xD1, J0 + B + 7},
};
// One key may sit in several lists: 0x21 is in those of bits 11 and 15, so pressing it sets both.
constexpr KeyMap kKyrMap1 = {
    {0x24, J1 + L}, {0x26, J1 + R}, {0x17, J1 + U}, {0x32, J1 + D},
    INP_MAP1_CONFIRM,
    {0x39, J1 + B + 0, 0x2F},
    {0x30, J1 + B + 1},
    {0x31, J1 + B + 2},
    {0x21}, {0x22}, {0x23}, {0x20}, {0x21},
};
// Shared keys are deliberate in the lookup: 0x2C is listed for bits 4 and 8, so that key alone
// gives the pad word 0x0110, and 0x1C gives bits 4 and 6, 0x0050.
constexpr KeyMap kFrnMap0 = {
    INP_ARROWS(J0),
    {0x1C, 0x9C, 0x39, J0 + B + 0, 0x2C},
    {0x01, 0x52, J0 + B + 1, 0x2D},
    {0x1C, 0x9C, 0x39, J0 + B + 8},
    {0x01, 0x3B, J0 + B + 8},
    {J0 + B + 0, 0x2C},
    {J0 + B + 1, 0x2D},
    {J0 + B + 2, 0x2E},
    {J0 + B + 3, 0x1E, 0x2F, 0x2A, J0 + B + 7},
    {},
    {0x3D}, {0x3F}, {0x43},
};
constexpr KeyMap kFrnMap1 = {
    INP_ARROWS(J1),
    INP_MAP1_CONFIRM,
    {0x39, J1 + B + 0, 0x2C},
    {0x2D, J1 + B + 1},
    {0x2E, J1 + B + 2},
    {}, {}, {},
    {0x20}, {0x21},
};

struct BuildParams {
  const KeyMap* maps[2];
  bool lastInputRule;  // inpLastInputKeys and the 10000, 10000 position
  bool mouseButtons;   // INPsetMouseButton
  bool ddMode;         // the menu's settings reader
};
// Indexed by the InpBuild value, so the rows must stay in the order of that enum. The menu row
// carries maps too, which keeps the pointers valid in INPgetPad.
constexpr BuildParams kBuilds[] = {
    {{&kFrnMap0, &kFrnMap1}, false, false, false},
    {{&kKyrMap0, &kKyrMap1}, true, true, false},
    {{&kFrnMap0, &kFrnMap1}, false, false, true},
};
const BuildParams* build = &kBuilds[INP_FERNEL2];

// The keyboard fallback: virtual key to DirectInput key code, after the Japanese
// 106-key layout (pairs virtual key, key code).
constexpr uint8_t kVkPairs[][2] = {
    {0x03, 0x95}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0x10, 0x2A}, {0x11, 0x1D}, {0x12, 0x38},
    {0x14, 0x3A}, {0x15, 0x70}, {0x19, 0x94}, {0x1B, 0x01}, {0x1D, 0x7B}, {0x20, 0x39}, {0x21, 0xC9},
    {0x22, 0xD1}, {0x23, 0xCF}, {0x24, 0xC7}, {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},
    {0x2C, 0xB7}, {0x2D, 0xD2}, {0x2E, 0xD3}, {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04},
    {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07}, {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A}, {0x41, 0x1E},
    {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22}, {0x48, 0x23},
    {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31}, {0x4F, 0x18},
    {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16}, {0x56, 0x2F},
    {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C}, {0x5B, 0xDB}, {0x5C, 0xDC}, {0x5D, 0xDD},
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D},
    {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6C, 0xB3}, {0x6D, 0x4A},
    {0x6E, 0x53}, {0x6F, 0xB5}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F},
    {0x75, 0x40}, {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
    {0x7C, 0x64}, {0x7D, 0x65}, {0x7E, 0x66}, {0x90, 0x45}, {0x91, 0x46}, {0x92, 0x8D}, {0xA0, 0x2A},
    {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0xA4, 0x38}, {0xA5, 0xB8}, {0xBA, 0x92}, {0xBB, 0x27},
    {0xBC, 0x33}, {0xBD, 0x0C}, {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x91}, {0xDB, 0x1A}, {0xDC, 0x7D},
    {0xDD, 0x1B}, {0xDE, 0x90}, {0xDF, 0x93}, {0xE1, 0x2B},
};

bool inpCreated = false;  // "DirectInput" exists
uint32_t inpDeviceMask = 0;
int inpActive[3];  // keyboard, mouse, joysticks as last asked

void diag(const char* line) { plat::debugOut(line); }

// Cuts a longer name to 259 characters and still ends it with a zero, which INPjoystickNumber
// relies on.
void copyName(char* dst, const std::string& src) {
  std::snprintf(dst, INP_NAME_SIZE, "%s", src.c_str());
}

// The last allowed value is lo + size - 1, so 0 and 640 give 0 to 639. The lower bound is tested
// second and therefore wins when size is zero or negative: the result is then lo.
void clamp(int32_t& v, int32_t lo, int32_t size) {
  if (v > lo + size - 1) v = lo + size - 1;
  if (v < lo) v = lo;
}

void clampToArea() {
  clamp(inpMouse.x, inpMouse.area.left, inpMouse.area.width);
  clamp(inpMouse.y, inpMouse.area.top, inpMouse.area.height);
}

// Unacquires by the created flag before clearing it, and takes the mouse out of exclusive mode so
// the desktop gets it back. All devices end up unacquired, so the INPactive calls are needed again
// afterwards.
void releaseDevices() {
  if (inpMouseDevice.created) {
    plat::unacquire(InputDevice::Mouse);
    plat::setMouseExclusive(false);
  }
  if (inpKeyboard.created) plat::unacquire(InputDevice::Keyboard);
  inpMouseDevice.created = inpMouseDevice.acquired = 0;
  inpKeyboard.created = inpKeyboard.acquired = 0;
  for (InpJoystick& j : inpJoysticks) {
    if (j.created) plat::unacquire(InputDevice::Joystick, j.device);
    j.created = j.acquired = 0;
  }
}

// Writes joystick slot s from a state in the DirectInput layout.
void writeSlot(int s, const plat::JoystickState& st) {
  uint8_t* e = &inpKeys[INPjoyEntry(s, 0)];
  // The unsigned comparison makes a negative axis value count as very large, thus as right or
  // down. Both tests are strict: with the defaults, 16384 to 49152 inclusive is the neutral zone.
  e[INP_JOY_LEFT] = uint32_t(st.x) < inpSettings.xLow;
  e[INP_JOY_RIGHT] = uint32_t(st.x) > inpSettings.xHi;
  e[INP_JOY_UP] = uint32_t(st.y) < inpSettings.yLow;
  e[INP_JOY_DOWN] = uint32_t(st.y) > inpSettings.yHi;
  // A slot holds only ten buttons; the full 32 stay in the joystick's state record for
  // INPgetJoystick.
  for (int b = 0; b < 10; b++) e[INP_JOY_BUTTON0 + b] = st.buttons[b] & 0x80;
}

// One device read with the re-acquire on lost input.
template <class Read>
bool readWithReacquire(InputDevice d, int index, Read read) {
  // Tries one acquire and one second read, and only for INPUT_LOST; a different failure is
  // reported at once. The acquired flag is not touched, so the next scan tries again.
  plat::InputStatus s = read();
  if (s == plat::INPUT_LOST && plat::acquire(d, index)) s = read();
  return s == plat::INPUT_OK;
}

void scanKeyboard() {
  if (!inpSettings.diKeyboard) {
    uint8_t vk[256];
    plat::virtualKeyState(vk);
    INPkeysFromVirtualKeys(vk, inpKeys);
    return;
  }
  // Leaving here, or after a failed read, keeps the 256 keyboard entries as the last successful
  // scan wrote them.
  if (!inpKeyboard.created || !inpKeyboard.acquired) return;
  uint8_t state[256];
  if (!readWithReacquire(InputDevice::Keyboard, 0, [&] { return plat::readKeyboard(state); })) {
    diag("INPscan : DirectInputDevice_GetDeviceState error(KEYBOARD)\n");
    return;
  }
  // The device is read into a local buffer first, so a failed read cannot disturb inpKeys.
  std::memcpy(inpKeys, state, 256);
  inpKeys[0] = 0;
}

void scanMouse() {
  // Set before the early returns below, so 65535 in both fields remains as the mark for a scan
  // without mouse data.
  inpMouse.dx = inpMouse.dy = 0xFFFF;
  if (!inpSettings.diMouse) {
    int32_t x, y;
    plat::cursorPos(x, y);
    // The motion is the difference from the stored position, so it must be taken before x and y
    // are overwritten. Buttons are not read on this path; they arrive through INPsetMouseButton.
    inpMouse.dx = x - inpMouse.x;
    inpMouse.dy = y - inpMouse.y;
    inpMouse.x = x;
    inpMouse.y = y;
    if (inpMouse.fullScreen && inpMouse.clip) clampToArea();
    return;
  }
  if (!inpMouseDevice.created || !inpMouseDevice.acquired) return;
  plat::MouseReading m;
  if (!readWithReacquire(InputDevice::Mouse, 0, [&] { return plat::readMouse(m); })) {
    diag("INPscan : DirectInputDevice_GetDeviceState error(MOUSE)\n");
    return;
  }
  inpKeys[INP_MOUSE_LEFT] = m.buttons[0];
  inpKeys[INP_MOUSE_RIGHT] = m.buttons[1];
  inpKeys[INP_MOUSE_MIDDLE] = m.buttons[2];
  inpMouse.dx = m.dx;
  inpMouse.dy = m.dy;
  // In a window the position follows the system cursor, while in full screen it is the running sum
  // of the device's motion, which would drift out of the area without the clamp.
  if (!inpMouse.fullScreen) {
    plat::cursorPos(inpMouse.x, inpMouse.y);
  } else {
    inpMouse.x += m.dx;
    inpMouse.y += m.dy;
    if (inpMouse.clip) clampToArea();
  }
}

void scanJoysticks() {
  for (int i = 0; i < 16; i++) {
    InpJoystick& j = inpJoysticks[i];
    if (inpSettings.diJoypad) {
      // Only numbers 1 and 2 pass, since the slot written below is number - 1 and the key maps
      // refer to slots 0 and 1 alone.
      if (!j.found || !j.acquired || (j.number != 1 && j.number != 2)) continue;
      plat::JoystickState st;
      if (!readWithReacquire(InputDevice::Joystick, j.device, [&] { return plat::readJoystick(j.device, st); })) {
        diag("INPscan : DirectInputDevice_GetDeviceState error(JOYSTICK)\n");
        continue;
      }
      j.state = st;
      writeSlot(j.number - 1, st);
    } else {
      if (!j.found) continue;
      plat::JoyInfoEx info;
      if (!plat::joyGetPosEx(i, info)) {
        // A joystick pulled out must not leave its directions held.
        std::memset(&inpKeys[INPjoyEntry(i, 0)], 0, 16);
        continue;
      }
      // The multimedia reading is converted to the DirectInput layout so that writeSlot and
      // INPgetJoystick handle both sources alike. Button bits become 0x80 bytes because both test
      // that bit, and the unused hats get 0xFFFFFFFF, the DirectInput value for centred.
      plat::JoystickState st{};
      st.x = int32_t(info.x);
      st.y = int32_t(info.y);
      st.z = int32_t(info.z);
      st.rx = int32_t(info.r);
      st.ry = int32_t(info.u);
      st.rz = int32_t(info.v);
      for (int b = 0; b < 32; b++) st.buttons[b] = (info.buttons >> b) & 1 ? 0x80 : 0;
      st.pov[0] = info.pov;
      st.pov[1] = st.pov[2] = st.pov[3] = 0xFFFFFFFFu;
      j.state = st;
      writeSlot(i, st);
    }
  }
}

// Both ends of the range are included.
bool anySet(int from, int to) {
  for (int k = from; k <= to; k++)
    if (inpKeys[k]) return true;
  return false;
}

}  // namespace

// A value outside the enum leaves the current choice in place. It must precede INPloadSettings,
// which looks at the chosen row to decide whether to read "DDmode".
void INPsetBuild(int b) {
  if (b >= INP_FERNEL2 && b <= INP_MENU) build = &kBuilds[b];
}

void INPloadSettings() {
  uint8_t b;
  uint32_t d;
  // Each setting falls back to its default separately, so a partly filled registry is fine.
  inpSettings.diKeyboard = REGgetSysByte("DI_KEYBOARD", &b) ? b : 1;
  inpSettings.diMouse = REGgetSysByte("DI_MOUSE", &b) ? b : 1;
  inpSettings.diJoypad = REGgetSysByte("DI_JOYPAD", &b) ? b : 1;
  inpSettings.xLow = REGgetSysDword("DI_XLOW", &d) ? d : 16384;
  inpSettings.xHi = REGgetSysDword("DI_XHI", &d) ? d : 49152;
  inpSettings.yLow = REGgetSysDword("DI_YLOW", &d) ? d : 16384;
  inpSettings.yHi = REGgetSysDword("DI_YHI", &d) ? d : 49152;
  // Inverted on reading: a stored 0 gives 1, another value gives 0, and a missing one gives 1.
  if (build->ddMode) inpSettings.ddMode = REGgetSysByte("DDmode", &b) ? (b == 0) : 1;
}

// Reads at most the last two characters. "Joystick 12" gives 10 + 2 = 12; "Joystick 05" gives 5,
// because a leading 0 is not taken as tens; a name that is empty or does not end in a digit gives
// 0.
int INPjoystickNumber(const char* instance) {
  size_t n = std::strlen(instance);
  if (n == 0) return 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  char last = instance[n - 1];
  if (!digit(last)) return 0;
  if (n >= 2 && instance[n - 2] >= '1' && instance[n - 2] <= '9') return (instance[n - 2] - '0') * 10 + (last - '0');
  return last - '0';
}

void INPenumDevices() {
  if (plat::mousePresent()) {
    inpMouseDevice.found = 1;
    copyName(inpMouseDevice.instance, "Mouse");
  }
  if (plat::keyboardPresent()) {
    inpKeyboard.found = 1;
    copyName(inpKeyboard.instance, "Keyboard");
  }
  if (inpSettings.diJoypad) {
    int r = 0;
    for (int dev = 0; dev < plat::kMaxJoysticks && r < 16; dev++) {
      plat::JoystickInfo info;
      if (!plat::joystickInfo(dev, info)) continue;
      // Found joysticks are packed to the front of the array, so the array index can differ from
      // the platform's; device keeps the latter for later calls.
      InpJoystick& j = inpJoysticks[r++];
      j.found = 1;
      j.device = dev;
      copyName(j.instance, info.instanceName);
      j.number = INPjoystickNumber(j.instance);
    }
  } else {
    plat::JoyInfoEx info;
    // Here the array index must equal the system's joystick index, because scanJoysticks queries
    // by i, so gaps stay as unfound records.
    for (int i = 0; i < 16; i++) {
      if (!plat::joyGetPosEx(i, info)) continue;
      inpJoysticks[i].found = 1;
      inpJoysticks[i].device = i;
      // Numbered as the device path numbers them, so INPgetJoystick(1) is the first.
      inpJoysticks[i].number = i + 1;
    }
  }
}

// The order matters: the settings decide how joysticks are enumerated, the records are cleared
// before enumeration fills them, and inpCreated must be true or INPsetHwnd returns early. The
// result is 0 only when the platform layer does not start; having no devices still counts as
// success.
int INPinit(void* /*instance*/, plat::Hwnd window, uint32_t deviceMask, int fullScreen) {
  INPloadSettings();
  if (!plat::inputStart()) return 0;
  inpCreated = true;
  inpDeviceMask = deviceMask;
  inpKeyboard = InpDevice{};
  inpMouseDevice = InpDevice{};
  for (InpJoystick& j : inpJoysticks) j = InpJoystick{};
  INPenumDevices();
  INPsetHwnd(window, fullScreen);
  return 1;
}

// Can be called again for a new window or a change of screen mode. It releases everything first,
// so the caller has to repeat the INPactive calls.
void INPsetHwnd(plat::Hwnd /*window*/, int fullScreen) {
  if (!inpCreated) {
    diag("INPsetHwnd : DirectInput no initialized\n");
    return;
  }
  releaseDevices();
  inpMouse.fullScreen = fullScreen;
  if (inpSettings.diMouse && (inpDeviceMask & INP_DEV_MOUSE) && inpMouseDevice.found) {
    if (!plat::mousePresent()) {
      diag("INPsetHwnd : DirectInput_CreateDevice error(Mouse)\n");
    } else if (!plat::setMouseExclusive(fullScreen != 0)) {
      // Exclusive in full screen, shared with the desktop in a window.
      diag("INPsetHwnd : DirectInputDevice_SetCooperativeLevel error(Mouse)\n");
    } else {
      inpMouseDevice.created = 1;
    }
  }
  if (inpSettings.diKeyboard && (inpDeviceMask & INP_DEV_KEYBOARD) && inpKeyboard.found) {
    if (!plat::keyboardPresent())
      diag("INPsetHwnd : DirectInput_CreateDevice error(Keyboard)\n");
    else
      inpKeyboard.created = 1;
  }
  if (inpSettings.diJoypad && (inpDeviceMask & INP_DEV_JOYSTICK)) {
    for (InpJoystick& j : inpJoysticks) {
      // Both joysticks the scan reads get a device (the second pad feeds key map 1).
      if (!j.found || (j.number != 1 && j.number != 2)) continue;
      plat::JoystickInfo info;
      if (!plat::joystickInfo(j.device, info)) {
        diag("INPsetHwnd : DirectInput_CreateDevice error(Joystick)\n");
        continue;
      }
      j.created = 1;
      // The force feedback bit counts only together with the joystick bit, for example a mask of 4
      // + 8 = 12.
      if ((inpDeviceMask & INP_DEV_FORCEFEEDBACK) && info.forceFeedback) {
        j.forceFeedback = 1;
        diag("INPsetHwnd : ForceFeedback device found\n");
      }
    }
  }
}

// Devices are released while the platform layer still runs. A second call finds nothing created
// and skips inputStop.
void INPterm() {
  releaseDevices();
  if (inpCreated) plat::inputStop();
  inpCreated = false;
}

// Without a created device, as in fallback mode, only the request is recorded and scanning carries
// on unchanged.
void INPactiveKeyboard(int on) {
  inpActive[0] = on;
  if (!inpKeyboard.created) return;
  if (!on) {
    plat::unacquire(InputDevice::Keyboard);
    inpKeyboard.acquired = 0;
  } else if (plat::acquire(InputDevice::Keyboard)) {
    inpKeyboard.acquired = 1;
  } else {
    diag("INPactiveKeyboard : DirectInputDevice_Acquire\n");
  }
}

void INPactiveMouse(int on) {
  inpActive[1] = on;
  if (!inpMouseDevice.created) return;
  if (!on) {
    plat::unacquire(InputDevice::Mouse);
    inpMouseDevice.acquired = 0;
  } else {
    // A failed acquire clears the flag here, so scanMouse reports no motion until a later call
    // succeeds.
    inpMouseDevice.acquired = plat::acquire(InputDevice::Mouse) ? 1 : 0;
  }
}

void INPactiveJoystick(int on) {
  inpActive[2] = on;
  for (InpJoystick& j : inpJoysticks) {
    if (!j.created) continue;
    if (!on) {
      plat::unacquire(InputDevice::Joystick, j.device);
      j.acquired = 0;
    } else if (plat::acquire(InputDevice::Joystick, j.device)) {
      j.acquired = 1;
    } else {
      diag("INPactiveJoystick : DirectInputDevice_Acquire\n");
    }
  }
}

void INPscan() {
  if (!inpCreated) {
    diag("INPscan : DirectInput no initialized\n");
    return;
  }
  plat::inputFrame();
  // Remembered before scanMouse changes the position, for the movement test below.
  int32_t oldX = inpMouse.x, oldY = inpMouse.y;
  scanKeyboard();
  scanMouse();
  scanJoysticks();
  if (build->lastInputRule) {
    // Entry 148 is skipped, the code 0x94 that kVkPairs gives virtual key 0x19, so that key alone
    // does not count as keyboard input. The mouse test runs second and wins when both are active;
    // with neither, the old value stays.
    if (anySet(0, 147) || anySet(149, 255) || anySet(INPjoyEntry(0, 0), INPjoyEntry(0, 15))) inpLastInputKeys = 1;
    if (anySet(256, 271) || inpMouse.x != oldX || inpMouse.y != oldY) inpLastInputKeys = 0;
  }
}

int INPsetMouseButton(int index, int value) {
  // Refused when DirectInput supplies the mouse, since scanMouse would overwrite the entry. In
  // fallback mode no scan writes it, so a press lasts until the caller passes 0.
  if (!build->mouseButtons || inpSettings.diMouse == 1) return 0;
  if (index < 256 || index > 271) return 0;
  inpKeys[index] = value ? 0x80 : 0;
  return 1;
}

uint16_t INPgetPad(int map) {
  if (map != 0 && map != 1) return 0;
  const KeyMap& m = *build->maps[map];
  uint16_t pad = 0;
  for (int bit = 0; bit < 16; bit++) {
    // The first pressed entry settles the bit. The limit of 8 comes before the test for 0, so a
    // full list needs no terminator.
    for (int k = 0; k < 8 && m[bit][k]; k++) {
      if (m[bit][k] < INP_KEY_COUNT && inpKeys[m[bit][k]]) {
        pad |= uint16_t(1u << bit);
        break;
      }
    }
  }
  return pad;
}

void INPgetMousePos(int32_t* x, int32_t* y, int mode) {
  if (!x || !y) return;
  if (mode == 0) {
    // While keyboard or joystick was used last, the position reported is far outside a 640 by 480
    // screen, so it hits nothing there. Mode 1 ignores this rule.
    if (build->lastInputRule && inpLastInputKeys == 1) {
      *x = *y = 10000;
    } else {
      *x = inpMouse.x;
      *y = inpMouse.y;
    }
  } else if (mode == 1) {
    *x = inpMouse.dx;
    *y = inpMouse.dy;
  }
}

// In full screen the stored position is changed directly; in a window only the cursor moves, and
// inpMouse follows at the next scan.
void INPsetMousePos(int32_t x, int32_t y) {
  if (inpMouse.fullScreen) {
    inpMouse.x = x;
    inpMouse.y = y;
  } else {
    plat::setCursorPos(x, y);
  }
}

// A null area keeps the old rectangle and changes just the clip flag. The limits take effect at
// the next scan, and only in full screen.
void INPsetMouseArea(const InpRect* area, int clip) {
  if (area) inpMouse.area = *area;
  inpMouse.clip = clip;
}

void INPgetJoystick(int number, InpJoyState* out) {
  if (!out) return;
  *out = InpJoyState{};
  for (const InpJoystick& j : inpJoysticks) {
    // Matches the joystick's number, not its array index, and the first match ends the search.
    if (!j.found || j.number != number) continue;
    const plat::JoystickState& s = j.state;
    out->x = s.x;
    out->y = s.y;
    out->z = s.z;
    out->rx = s.rx;
    out->ry = s.ry;
    out->rz = s.rz;
    out->slider = s.slider[0];
    for (int b = 0; b < 32; b++)
      if (s.buttons[b] & 0x80) out->buttons |= 1u << b;
    // The hat angle is in hundredths of a degree, one step per 4500: 0 gives 1, 9000 gives 3,
    // 31500 gives 8. Values above 0x7FFF mean centred, which covers both 0xFFFF and 0xFFFFFFFF.
    out->pov = s.pov[0] > 0x7FFF ? 0 : int32_t(s.pov[0] / 4500 + 1);
    return;
  }
}

void INPkeysFromVirtualKeys(const uint8_t vk[256], uint8_t keys[256]) {
  uint8_t code[256] = {};  // a virtual key without a pair goes to entry 0
  for (const auto& p : kVkPairs) code[p[0]] = p[1];
  std::memset(keys, 0, 256);
  // Combined with OR because several virtual keys share a code: 0x10 and 0xA0 both lead to 0x2A,
  // and a released one must not erase a pressed one. The mask drops the toggle bit that the system
  // keeps in the low bit.
  for (int v = 0; v < 256; v++) keys[code[v]] |= vk[v] & 0x80;
  // Entry 0 collected the virtual keys without a pair and has to be cleared, as 0 ends the lists
  // in the key maps and stands for no key.
  keys[0] = 0;
}
