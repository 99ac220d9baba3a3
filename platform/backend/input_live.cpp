#include "platform/backend/input_live.h"

#include "platform/clock.h"

namespace plat::live {

namespace {
Input gLive;
EventListener gListener = nullptr;
// The times each device's input was taken away: the keyboard, the mouse, then the joysticks.
uint32_t gLosses[2 + kMaxJoysticks];

uint32_t* lossesOf(InputDevice d, int index) {
  switch (d) {
    case InputDevice::Keyboard: return &gLosses[0];
    case InputDevice::Mouse: return &gLosses[1];
    case InputDevice::Joystick:
      return index >= 0 && index < kMaxJoysticks ? &gLosses[2 + index] : nullptr;
  }
  return nullptr;
}
}  // namespace

Input& input() { return gLive; }

void setEventListener(EventListener listener) { gListener = listener; }
void notify(const Event& e) {
  if (gListener) gListener(e);
}

void closeEvent(int window) {
  Event c{EventKind::Close};
  c.code = window;
  notify(c);
}

namespace {
struct Tap {
  bool unseen = false;   // down, and no read has seen it yet
  bool held = false;     // its release is held back
  bool let = false;      // released by a read; the release is still to be told
  bool waiting = false;  // the press's message is still in the program's queue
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

// A read before the program took the press's message is no read of it: a program
// that keeps its buttons from the messages (the menu's mouse hook) would take the
// press and the release in one look at its queue and never see the button down.
void read(Tap* taps, uint8_t* state, int n) {
  for (int i = 0; i < n; i++) {
    if (taps[i].waiting) continue;
    taps[i].unseen = false;
    if (!taps[i].held) continue;
    taps[i].held = false;
    taps[i].let = true;
    state[i] = 0;
  }
}

// A key or button goes down or up (a press first lets go a tap still held back): -1
// when the release is held back, else whether it was down.
int change(Tap& t, uint8_t& state, bool isKey, int code, bool down) {
  if (down) flush(t, state, isKey, code);
  bool was = (state & 0x80) != 0;
  if (down && !was) t.unseen = true;
  if (!down && was && holdsRelease(t)) return -1;
  state = down ? 0x80 : 0;
  return was;
}

void release(Tap* taps, uint8_t* state, int n, bool isKey) {
  uint32_t now = clockMs();
  for (int i = 0; i < n; i++) {
    Tap& t = taps[i];
    if (t.held && now - t.heldAt >= (t.waiting ? kTapWaitMs : kTapHoldMs)) {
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
  int was = change(gKeyTaps[code], gLive.keys[code], true, code, down);
  if (was < 0 || (bool(was) == down && !repeat)) return;
  tellKey(code, down, repeat && was && down);
}

void buttonEvent(int button, bool down) {
  if (button < 0 || button > 2) return;
  int was = change(gButtonTaps[button], gLive.buttons[button], false, button, down);
  if (was < 0 || bool(was) == down) return;
  tellButton(button, down);
}

void setHoldTaps(bool on) { gHoldTaps = on; }
void buttonMessageWaiting(int button, bool waiting) {
  if (button < 0 || button > 2) return;
  Tap& t = gButtonTaps[button];
  // The hold of a release begins again once the press is taken.
  if (t.waiting && !waiting) t.heldAt = clockMs();
  t.waiting = waiting;
}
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
  for (uint32_t& n : gLosses) n = 0;
}

void loseInput(InputDevice d, int index) {
  if (uint32_t* n = lossesOf(d, index)) ++*n;
}

uint32_t losses(InputDevice d, int index) {
  const uint32_t* n = lossesOf(d, index);
  return n ? *n : 0;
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
}  // namespace plat::live
