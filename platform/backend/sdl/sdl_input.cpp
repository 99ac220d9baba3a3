/*
 * Feeds keyboard, mouse, window and joystick input from SDL into the shared state and event queue
 * of live::input(). inputEvent translates SDL events as they come, while refreshJoystick polls one
 * device and replaces its whole state, so button releases and axis moves of a joystick show only
 * after a refresh. Both find devices through gDevices, whose slot numbers are also the indexes of
 * the live joysticks. inputStart must succeed in starting SDL's joystick side before devices are
 * opened, then hot-plug events keep the slots up to date until inputStop. The cursor functions at
 * the end work on whichever window has the mouse or keyboard focus.
 */
#include "platform/backend/sdl/sdl_input.h"

#include "platform/backend/input_live.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/input.h"

#include <SDL.h>

namespace plat::sdl {

namespace {
// True only while SDL's joystick and controller subsystems are up; device arrivals are ignored
// otherwise.
bool gStarted = false;

// One open device. A non-null joy marks the slot as taken; with a pad, joy is borrowed from it and
// must not be closed on its own. The id is SDL's instance id, which stays the same while device
// indexes shift as others come and go.
struct Device {
  SDL_Joystick* joy = nullptr;
  SDL_GameController* pad = nullptr;  // when SDL knows the device as a game controller
  SDL_JoystickID id = -1;
};
Device gDevices[kMaxJoysticks];

// SDL scan codes (USB positions) to DirectInput key codes (PC scan codes), with the
// Japanese keyboard's own keys where SDL reports them.
struct ScanPair {
  SDL_Scancode sc;
  uint8_t code;
};
// Keys with an extended PC scan code have 0x80 added: Enter is 0x1C and keypad Enter 0x9C.
// Backslash and the non-US hash key share 0x2B.
constexpr ScanPair kScanMap[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},                                     // katakana/hiragana
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},                                     // yen
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},                                     // henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},                                     // muhenkan
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
};

// Moves SDL's signed range to an unsigned one: -32768 gives 0, 0 gives 32768 and 32767 gives
// 65535. Widening first keeps the sum from overflowing 16 bits.
int32_t axis(int16_t v) { return int32_t(v) + 32768; }

// A game controller's buttons in the order of the DirectInput buttons they stand for.
const SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
constexpr int kButtonCount = int(sizeof kButtons / sizeof kButtons[0]);

// The slot of an opened device by its instance id, -1 for none.
int slotOf(SDL_JoystickID id) {
  for (int i = 0; i < kMaxJoysticks; i++)
    if (gDevices[i].joy && gDevices[i].id == id) return i;
  return -1;
}

// Direction in hundredths of a degree, clockwise from up. Centred gives 0xFFFFFFFF, and so does an
// impossible mix such as up with down, which a d-pad read as four buttons can produce.
uint32_t hatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

// Opens a device by its current SDL index into the lowest free slot. With all slots taken the
// device is ignored.
void open(int deviceIndex) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // SDL also sends an added event for devices present at start, which inputStart has already
  // opened; without this check they would take a second slot.
  for (const Device& d : gDevices)
    if (d.joy && d.id == id) return;
  for (int slot = 0; slot < kMaxJoysticks; slot++) {
    if (gDevices[slot].joy) continue;
    Device& d = gDevices[slot];
    // Opening as a game controller gives SDL's standard button and axis layout; the joystick under
    // it is still needed for its instance id and its force feedback.
    if (SDL_IsGameController(deviceIndex)) {
      d.pad = SDL_GameControllerOpen(deviceIndex);
      d.joy = d.pad ? SDL_GameControllerGetJoystick(d.pad) : nullptr;
    } else {
      d.joy = SDL_JoystickOpen(deviceIndex);
    }
    // On failure the slot stays free and no other is tried.
    if (!d.joy) {
      d = Device{};
      return;
    }
    d.id = SDL_JoystickInstanceID(d.joy);
    live::Joystick& j = live::input().joys[slot];
    // Clears what an earlier device in this slot left behind, since close only takes away the
    // attached mark.
    j = live::Joystick{};
    j.attached = true;
    const char* name = d.pad ? SDL_GameControllerName(d.pad) : SDL_JoystickName(d.joy);
    j.name = name && *name ? name : "Joystick";
    // SDL_JoystickIsHaptic returns a negative number on error, so only a positive answer counts.
    j.forceFeedback = SDL_JoystickHasRumble(d.joy) || SDL_JoystickIsHaptic(d.joy) > 0;
    j.axes = d.pad ? 6 : SDL_JoystickNumAxes(d.joy);
    j.buttons = d.pad ? int(SDL_CONTROLLER_BUTTON_MAX) : SDL_JoystickNumButtons(d.joy);
    j.state = centredJoystick();
    return;
  }
}

// Closing a controller also releases its joystick, hence one call or the other. On an empty slot
// this just resets it, so inputStop can run over all of them.
void close(int slot) {
  Device& d = gDevices[slot];
  if (d.pad)
    SDL_GameControllerClose(d.pad);
  else if (d.joy)
    SDL_JoystickClose(d.joy);
  d = Device{};
  live::input().joys[slot].attached = false;
}

// The window under the mouse, else the one with the keyboard; null when the program has neither
// focus.
SDL_Window* window() {
  SDL_Window* w = SDL_GetMouseFocus();
  return w ? w : SDL_GetKeyboardFocus();
}
}  // namespace

// Returns true even when joysticks can't be started: gStarted then stays false, no slot is filled
// and refreshJoystick does nothing.
bool inputStart() {
  if (gStarted) return true;
  // The keyboard and the mouse come with the event pump; joysticks are a bonus.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return true;
  gStarted = true;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) open(i);
  return true;
}

void inputStop() {
  if (!gStarted) return;
  // Devices are closed while their subsystem is still running.
  for (int i = 0; i < kMaxJoysticks; i++) close(i);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  gStarted = false;
}

void inputEvent(const SDL_Event& e) {
  live::Input& in = live::input();
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      // With a logical render size SDL has already scaled these to the client area
      // (a window with a caption bar of its own maps them itself).
      int x = e.motion.x, y = e.motion.y, dx = e.motion.xrel, dy = e.motion.yrel;
      clientPoint(e.motion.windowID, x, y, dx, dy);
      // Relative motion adds up until a reader takes it, while the cursor's place is simply
      // replaced.
      in.dx += dx;
      in.dy += dy;
      in.cursorX = x;
      in.cursorY = y;
      live::notify(live::Event{live::EventKind::Motion});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL counts left, middle, right; here right is 1 and middle 2. Other buttons are dropped.
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
            : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (b >= 0) live::buttonEvent(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Keys missing from the table give code 0 and are dropped.
      if (int code = keyCodeOfScancode(e.key.keysym.scancode))
        live::keyEvent(code, e.type == SDL_KEYDOWN, e.key.repeat != 0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) live::setForeground(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) live::setForeground(false);
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
        live::Event m{live::EventKind::Minimise};
        // down tells the two apart: true for minimised, false for restored.
        m.down = e.window.event == SDL_WINDOWEVENT_MINIMIZED;
        live::notify(m);
      }
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        // The window is not closed here; the request is passed on under the program's own window
        // id.
        live::closeEvent(int(programWindow(e.window.windowID)));
      }
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        live::Event d{live::EventKind::Drop};
        d.path = e.drop.file;
        // SDL hands the path's memory to whoever receives the event, so it is freed here once
        // taken.
        SDL_free(e.drop.file);
        live::notify(d);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN: {
      // A press the next read must show, however short (the reads take the pad's
      // state at that moment).
      int slot = slotOf(e.cbutton.which);
      // The position in kButtons is the button number, as in refreshJoystick. D-pad buttons are
      // not in the list and match nothing; they are read as a hat.
      for (int b = 0; slot >= 0 && b < kButtonCount; b++)
        if (kButtons[b] == e.cbutton.button) live::padPressed(slot, b);
      break;
    }
    case SDL_JOYBUTTONDOWN: {
      int slot = slotOf(e.jbutton.which);
      // SDL sends joystick events for a controller too. They are skipped for pads, because their
      // raw button numbers differ from the order in kButtons.
      if (slot >= 0 && !gDevices[slot].pad) live::padPressed(slot, e.jbutton.button);
      break;
    }
    case SDL_JOYDEVICEADDED:
      // Here which is a device index, but in the removed event below it is an instance id.
      if (gStarted) open(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      for (int i = 0; i < kMaxJoysticks; i++)
        if (gDevices[i].joy && gDevices[i].id == e.jdevice.which) close(i);
      break;
    default: break;
  }
}

int keyCodeOfScancode(int sc) {
  for (const ScanPair& p : kScanMap)
    if (int(p.sc) == sc) return p.code;
  return 0;
}

void refreshJoystick(int index) {
  if (index < 0 || index >= kMaxJoysticks || !gDevices[index].joy) return;
  Device& d = gDevices[index];
  // Brings SDL's stored device values up to date, so the reads below don't depend on the event
  // pump having just run.
  SDL_JoystickUpdate();
  // Whatever the device lacks keeps its centred value.
  JoystickState s = centredJoystick();
  if (d.pad) {
    SDL_GameController* p = d.pad;
    s.x = axis(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTX));
    s.y = axis(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_LEFTY));
    // The triggers share the z axis, as the DirectInput driver of such pads does.
    s.z = 32768 + (SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
                   SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) / 2;
    s.rx = axis(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTX));
    s.ry = axis(SDL_GameControllerGetAxis(p, SDL_CONTROLLER_AXIS_RIGHTY));
    for (int b = 0; b < kButtonCount; b++)
      s.buttons[b] = SDL_GameControllerGetButton(p, kButtons[b]) ? 0x80 : 0;
    // SDL's hat values are bits, so up and right together make SDL_HAT_RIGHTUP, which becomes
    // 4500.
    Uint8 hat = (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_UP) ? SDL_HAT_UP : 0) |
                (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? SDL_HAT_RIGHT : 0) |
                (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? SDL_HAT_DOWN : 0) |
                (SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? SDL_HAT_LEFT : 0);
    s.pov[0] = hatToPov(hat);
  } else {
    SDL_Joystick* j = d.joy;
    // The order in which a plain joystick's axes fill the state; axes past the eighth are ignored.
    int32_t* axes[] = {&s.x, &s.y, &s.z, &s.rx, &s.ry, &s.rz, &s.slider[0], &s.slider[1]};
    int na = SDL_JoystickNumAxes(j);
    for (int a = 0; a < 8 && a < na; a++) *axes[a] = axis(SDL_JoystickGetAxis(j, a));
    // With six axes or fewer neither slider has a source, and both read 0.
    if (na < 7) s.slider[0] = s.slider[1] = 0;
    int nh = SDL_JoystickNumHats(j);
    for (int h = 0; h < 4 && h < nh; h++) s.pov[h] = hatToPov(SDL_JoystickGetHat(j, h));
    int nb = SDL_JoystickNumButtons(j);
    for (int b = 0; b < 32 && b < nb; b++) s.buttons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
  }
  live::input().joys[index].state = s;
}

// False when SDL can't switch the mode.
bool setRelativeMouse(bool on) { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0; }

// Takes a point in the picture's pixels and does nothing without a focused window.
void warpCursor(int32_t x, int32_t y) {
  SDL_Window* w = window();
  if (!w) return;
  float sx = 1, sy = 1;
  SDL_Rect vp{0, 0, 0, 0};
  if (SDL_Renderer* r = SDL_GetRenderer(w)) {
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_RenderGetViewport(r, &vp);
  }
  int top = captionHeight(SDL_GetWindowID(w));
  // Turns picture pixels into window pixels. At scale 2 with the viewport 50 in from the left, x
  // 100 becomes (100 + 50) * 2 = 300. The caption bar is added after scaling, as its height is in
  // window pixels. Without a renderer the scale is 1 and the offset 0.
  SDL_WarpMouseInWindow(w, int((x + vp.x) * sx), int((y + vp.y) * sy) + top);
}

// True only with mouse focus: when window() falls back to the keyboard's window, the comparison
// fails.
bool cursorInWindow() {
  SDL_Window* w = window();
  return w && SDL_GetMouseFocus() == w;
}

// The desktop position of the client area, below the window's own caption bar if it draws one; 0,
// 0 without a focused window.
void windowOrigin(int32_t& x, int32_t& y) {
  int wx = 0, wy = 0;
  if (SDL_Window* w = window()) {
    SDL_GetWindowPosition(w, &wx, &wy);
    wy += captionHeight(SDL_GetWindowID(w));
  }
  x = wx;
  y = wy;
}

}  // namespace plat::sdl
